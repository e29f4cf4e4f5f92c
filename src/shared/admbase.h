#pragma once

// Module settings and small utilities that every service library carries:
// where the outside libraries are, job UUIDs, and the splitting, trimming and
// number parsing of the file readers and response filters. Nothing here keeps
// state or writes log records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SettingsStore;
}

namespace admbase {

// Full path of the outside library to load. `libraryName` is the library's
// Windows name ("qunbclmorlet.dll") or its file name here
// ("libqunbclmorlet.so"); either way the file name N below is the latter.
//
// "admbase.ini" beside the module that holds this code, else beside the
// program, may redirect it: section N with "key"/"name" naming a string value
// under HKEY_LOCAL_MACHINE, or key N of section "library" (absolute, or
// relative to the folder of the settings file). A location that is an
// existing folder receives N; otherwise its last component is replaced by N.
// Without any "admbase.ini" the library is looked for in the program's folder.
bool getLibPath(std::string_view libraryName, std::filesystem::path& out);

// The raw location of N from the settings file: the registry value when
// "key" and "name" name a string value of at most 520 bytes (as UTF-16 with
// its NUL), else the "library" value made absolute against baseFolder.
bool ReadRegistryPathSetting(std::string_view fileName, const std::filesystem::path& baseFolder,
                             std::filesystem::path& out, const std::filesystem::path& settingsFile);

// Folder of the module that holds `moduleAddress` (the program when null)
// joined with fileName.
bool extractDirectory(const void* moduleAddress, std::string_view fileName, std::filesystem::path& out);

// A new random UUID, 36 lower-case characters. On failure `out` is the
// all-zero UUID and the result false.
bool CreateUuidString(std::string& out);

// Appends the pieces of text between separators to `out`, keeping empty ones.
void SplitString(std::string_view text, char separator, std::vector<std::string>& out);

// The text without leading and trailing white space, or nullopt when the text
// is null or has none at either end (use it as it is then).
std::optional<std::string> TrimString(const char* text);

// True, with `out` set, when the whole trimmed text is an unsigned number in
// `base` (2 to 36, or 0 for the automatic base) that fits 32 bits; `out` is
// untouched otherwise. A leading "-" is refused.
bool string10_to_uint32(const char* text, int base, uint32_t* out);

// The same for 64 bits: with `outUnsigned` an unsigned number, else with
// `outSigned` a signed one; false without either.
bool string16_to_uint64(const char* text, int base, uint64_t* outUnsigned, int64_t* outSigned);

namespace detail {

// getLibPath with the two folders and the registry given, for tests.
bool getLibPathFrom(const std::filesystem::path& moduleFolder, const std::filesystem::path& programFolder,
                    std::string_view libraryName, const platform::SettingsStore& registry,
                    std::filesystem::path& out);

bool ReadRegistryPathSettingFrom(std::string_view fileName, const std::filesystem::path& baseFolder,
                                 std::filesystem::path& out, const std::filesystem::path& settingsFile,
                                 const platform::SettingsStore& registry);

}  // namespace detail

}  // namespace admbase
