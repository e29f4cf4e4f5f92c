// Outside answers for the XML tests: xmllint on the same file.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace xmltest {

inline std::filesystem::path Fixture(const std::string& name)
{
    return testsupport::SourceFolder() / "tests/xmlpxd/fixtures" / name;
}

// The result of an XPath expression as xmllint prints it (one trailing line
// break dropped).
inline std::string Xmllint(const std::filesystem::path& file, const std::string& expression)
{
    auto result = testsupport::RunCommand({"xmllint", "--xpath", expression, file.string()});
    std::string text = result.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

inline int XmllintCount(const std::filesystem::path& file, const std::string& expression)
{
    return std::stoi(Xmllint(file, "count(" + expression + ")"));
}

// True when xmllint reads the file as well-formed XML.
inline bool IsWellFormed(const std::filesystem::path& file)
{
    return testsupport::RunCommand({"xmllint", "--noout", file.string()}).exitCode == 0;
}

}  // namespace xmltest
