// Shared by the HMI and HMN tests: the media library bound as the program
// binds it, the fixture set under tests/fixtures/media, and small fixtures
// made from it by text edits.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/module_loader.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/test_support.h"

namespace mediatest {

// The exports of libqunbclMedia.so, resolved by name.
struct MediaLibrary {
    explicit MediaLibrary(const std::filesystem::path& file = testsupport::BinaryFolder() / "libqunbclMedia.so")
        : library(file)
    {
        Bind("ReadHmiFile", ReadHmiFile);
        Bind("ReadHmiFileEx", ReadHmiFileEx);
        Bind("WriteHmiFile", WriteHmiFile);
        Bind("ConvertHmiMediumCategory", ConvertHmiMediumCategory);
        Bind("ReadDefaultPrintQuality", ReadDefaultPrintQuality);
        Bind("ReleaseHmiData", ReleaseHmiData);
        Bind("ReleaseHmiDataEx", ReleaseHmiDataEx);
        Bind("ReadHmnFile", ReadHmnFile);
        Bind("ReleaseHmnData", ReleaseHmnData);
        Bind("ReadHmnFile2", ReadHmnFile2);
        Bind("ReleaseHmnData2", ReleaseHmnData2);
        Bind("WriteHmnFile", WriteHmnFile);
        Bind("pmdReadMediaNames", pmdReadMediaNames);
        Bind("pmdModifyMediaNames", pmdModifyMediaNames);
        Bind("pmdReleaseMediaNames", pmdReleaseMediaNames);
    }

    platform::DynamicLibrary library;
    decltype(&::ReadHmiFile) ReadHmiFile = nullptr;
    decltype(&::ReadHmiFileEx) ReadHmiFileEx = nullptr;
    decltype(&::WriteHmiFile) WriteHmiFile = nullptr;
    decltype(&::ConvertHmiMediumCategory) ConvertHmiMediumCategory = nullptr;
    decltype(&::ReadDefaultPrintQuality) ReadDefaultPrintQuality = nullptr;
    decltype(&::ReleaseHmiData) ReleaseHmiData = nullptr;
    decltype(&::ReleaseHmiDataEx) ReleaseHmiDataEx = nullptr;
    decltype(&::ReadHmnFile) ReadHmnFile = nullptr;
    decltype(&::ReleaseHmnData) ReleaseHmnData = nullptr;
    decltype(&::ReadHmnFile2) ReadHmnFile2 = nullptr;
    decltype(&::ReleaseHmnData2) ReleaseHmnData2 = nullptr;
    decltype(&::WriteHmnFile) WriteHmnFile = nullptr;
    decltype(&::pmdReadMediaNames) pmdReadMediaNames = nullptr;
    decltype(&::pmdModifyMediaNames) pmdModifyMediaNames = nullptr;
    decltype(&::pmdReleaseMediaNames) pmdReleaseMediaNames = nullptr;

private:
    template <class Function>
    void Bind(const char* name, Function& slot)
    {
        slot = reinterpret_cast<Function>(library.Symbol(name));
        EXPECT_NE(slot, nullptr) << name << ": " << library.Error();
    }
};

inline std::filesystem::path Fixture(const std::string& name)
{
    return testsupport::SourceFolder() / "tests/fixtures/media" / name;
}

// One text replacement; `from` must occur in the text.
using Edit = std::pair<std::string, std::string>;

// The fixture with each edit applied to its first occurrence, as a new file
// in `dir`.
inline std::filesystem::path Variant(const testsupport::TempDir& dir, const std::string& fixture,
                                     const std::vector<Edit>& edits, const std::string& name = "variant.xml")
{
    std::string text = testsupport::ReadFile(Fixture(fixture));
    for (const auto& [from, to] : edits) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "not in " << fixture << ": " << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    std::filesystem::path file = dir / name;
    testsupport::WriteFile(file, text);
    return file;
}

// A copy of a fixture in `dir`, for the writers.
inline std::filesystem::path Copy(const testsupport::TempDir& dir, const std::string& fixture,
                                  const std::string& name = "copy.xml")
{
    return Variant(dir, fixture, {}, name);
}

}  // namespace mediatest
