#pragma once

// The language-resource library read as a data file: its string tables are
// taken from the file's bytes, the library is never loaded and none of its
// code runs (outside/lidrsc/qunbcllidrsc.h describes the tables).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile.h"

namespace admutil {

class LanguageResources {
public:
    // nullopt when the file cannot be read or holds no string tables;
    // `error` is then an errno value (ENOEXEC for a file of the wrong form).
    static std::optional<LanguageResources> Open(const std::filesystem::path& file, int& error);
    // From the tables' text, for tests.
    static LanguageResources FromText(std::string_view text);

    // String `id` in the copy that suits `lang`: the table of that exact
    // language, else one of the same primary language, else the neutral
    // table (0000), else English (United States), else the first table.
    // nullopt when that table lacks the string.
    std::optional<std::string> LoadString(uint32_t id, uint16_t lang) const;

private:
    platform::IniDocument tables_;
};

// The bytes of the named section of a 64-bit little-endian ELF file;
// nullopt when the file is not one or lacks the section.
std::optional<std::string> ReadElfSection(std::string_view file, std::string_view sectionName);

}  // namespace admutil
