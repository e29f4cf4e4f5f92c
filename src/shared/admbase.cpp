#include "src/shared/admbase.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/module_loader.h"
#include "platform/profile.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace admbase {

namespace {

constexpr const char* kSettingsFileName = "admbase.ini";
// A path with its NUL must fit PATH_MAX.
constexpr size_t kMaxPathBytes = 4095;
// INI texts that are not paths are read up to 259 UTF-16 units, as the
// private-profile buffers of 260 units allow.
constexpr size_t kMaxValueUnits = 259;
// Registry values: 520 bytes of UTF-16 with the NUL.
constexpr size_t kMaxRegistryBytes = 520;

bool FileExists(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::exists(file, error);
}

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The private-profile read copies at most what the buffer holds; longer
// values come back cut, never split inside a character.
std::string CutToUnits(std::string text, size_t maxUnits)
{
    if (platform::Utf16Length(text) <= maxUnits) return text;
    std::string out;
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t need = length == 4 ? 2 : 1;
        if (units + need > maxUnits || i + length > text.size()) break;
        out.append(text, i, length);
        units += need;
        i += length;
    }
    return out;
}

std::string ReadText(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view defaultValue, size_t maxUnits)
{
    return CutToUnits(platform::profile::GetString(file, section, key, defaultValue), maxUnits);
}

std::string ReadPath(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view defaultValue)
{
    std::string value = platform::profile::GetString(file, section, key, defaultValue);
    return std::string(platform::Utf8PrefixByBytes(value, kMaxPathBytes));
}

bool FitsPath(const std::filesystem::path& path)
{
    return !path.empty() && path.native().size() <= kMaxPathBytes;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The registry is asked for only where a settings file sends the lookup
// there: building its store costs more than the rest of a lookup, and
// nearly every lookup finds no settings file.
template <class Registry>
bool LibPathFrom(const std::filesystem::path& moduleFolder, const std::filesystem::path& programFolder,
                 std::string_view libraryName, const Registry& registry, std::filesystem::path& out)
{
    if (libraryName.empty()) return false;
    const std::string fileName = platform::SharedLibraryName(libraryName);

    std::filesystem::path baseFolder = moduleFolder;
    std::filesystem::path settingsFile = moduleFolder / kSettingsFileName;
    if (moduleFolder.empty() || !FileExists(settingsFile)) {
        // A module beside the program has just looked for the program's
        // file: a second look, in each of the thousands of lookups a batch
        // makes, would only ask again.
        const bool looked = !moduleFolder.empty() && moduleFolder == programFolder;
        baseFolder = programFolder;
        settingsFile = programFolder / kSettingsFileName;
        if (programFolder.empty()) return false;
        if (looked || !FileExists(settingsFile)) {
            std::filesystem::path result = programFolder / fileName;
            if (!FitsPath(result)) return false;
            out = result;
            return true;
        }
    }

    std::filesystem::path location;
    if (!detail::ReadRegistryPathSettingFrom(fileName, baseFolder, location, settingsFile, registry()))
        return false;

    location = location.lexically_normal();
    // "a/b/" names the folder b; without the trailing separator the last
    // component is the one that may be replaced.
    while (location.has_relative_path() && !location.has_filename()) location = location.parent_path();
    if (!IsFolder(location)) {
        if (!location.has_relative_path()) return false;
        location = location.parent_path();
    }
    std::filesystem::path result = location / fileName;
    if (!FitsPath(result)) return false;
    out = result;
    return true;
}

}  // namespace

namespace detail {

bool ReadRegistryPathSettingFrom(std::string_view fileName, const std::filesystem::path& baseFolder,
                                 std::filesystem::path& out, const std::filesystem::path& settingsFile,
                                 const platform::SettingsStore& registry)
{
    const std::string key = ReadText(settingsFile, fileName, "key", "", kMaxValueUnits);
    const std::string name = ReadText(settingsFile, fileName, "name", "", kMaxValueUnits);
    if (!key.empty() && !name.empty()) {
        // ReadString gives only string values; other types fall through.
        if (auto value = registry.ReadString(platform::Hive::LocalMachine, key, name)) {
            if ((platform::Utf16Length(*value) + 1) * 2 <= kMaxRegistryBytes) {
                out = *value;
                return true;
            }
        }
    }

    const std::string location = ReadPath(settingsFile, "library", fileName, baseFolder.string());
    std::filesystem::path path(location);
    if (path.is_absolute()) {
        out = path;
        return true;
    }
    std::filesystem::path joined = baseFolder / path;
    if (!FitsPath(joined)) return false;
    out = joined;
    return true;
}

bool getLibPathFrom(const std::filesystem::path& moduleFolder, const std::filesystem::path& programFolder,
                    std::string_view libraryName, const platform::SettingsStore& registry,
                    std::filesystem::path& out)
{
    return LibPathFrom(moduleFolder, programFolder, libraryName, [&] { return registry; }, out);
}

}  // namespace detail

bool getLibPath(std::string_view libraryName, std::filesystem::path& out)
{
    static const int anchor = 0;
    // A loaded module stays where it was loaded from.
    static const std::filesystem::path moduleFolder = platform::ModuleFolder(&anchor);
    return LibPathFrom(moduleFolder, platform::ProgramFolder(), libraryName,
                       [] { return platform::SettingsStore::Default(); }, out);
}

bool ReadRegistryPathSetting(std::string_view fileName, const std::filesystem::path& baseFolder,
                             std::filesystem::path& out, const std::filesystem::path& settingsFile)
{
    return detail::ReadRegistryPathSettingFrom(fileName, baseFolder, out, settingsFile,
                                               platform::SettingsStore::Default());
}

bool extractDirectory(const void* moduleAddress, std::string_view fileName, std::filesystem::path& out)
{
    if (fileName.empty()) return false;
    std::filesystem::path module =
        moduleAddress != nullptr ? platform::ModulePath(moduleAddress) : platform::ProgramPath();
    if (module.empty()) return false;
    std::filesystem::path result = module.parent_path() / fileName;
    if (!FitsPath(result)) return false;
    out = result;
    return true;
}

bool CreateUuidString(std::string& out)
{
    unsigned char probe = 0;
    // NewUuidText cannot report a failed draw; ask the source first so a
    // machine without randomness gets the all-zero UUID, not a fixed one.
    if (!platform::RandomBytes(&probe, 1)) {
        out = "00000000-0000-0000-0000-000000000000";
        return false;
    }
    std::string text = platform::NewUuidText();
    if (text.size() != 36) {
        out = "00000000-0000-0000-0000-000000000000";
        return false;
    }
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out = std::move(text);
    return true;
}

void SplitString(std::string_view text, char separator, std::vector<std::string>& out)
{
    size_t start = 0;
    while (true) {
        size_t next = text.find(separator, start);
        if (next == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return;
        }
        out.emplace_back(text.substr(start, next - start));
        start = next + 1;
    }
}

std::optional<std::string> TrimString(const char* text)
{
    if (text == nullptr) return std::nullopt;
    std::string_view view(text);
    size_t first = 0;
    while (first < view.size() && IsBlank(view[first])) ++first;
    size_t last = view.size();
    while (last > first && IsBlank(view[last - 1])) --last;
    if (first == 0 && last == view.size()) return std::nullopt;
    return std::string(view.substr(first, last - first));
}

namespace {

// Parses the trimmed text whole; `convert` is strtoull or strtoll.
template <class T, class Convert>
bool ParseWhole(const char* text, int base, T& value, Convert convert)
{
    auto trimmed = TrimString(text);
    const char* begin = trimmed ? trimmed->c_str() : text;
    char* end = nullptr;
    errno = 0;
    value = convert(begin, &end, base);
    if (errno == ERANGE || errno == EINVAL) return false;
    return end != begin && *end == '\0';
}

}  // namespace

bool string10_to_uint32(const char* text, int base, uint32_t* out)
{
    if (text == nullptr || out == nullptr) return false;
    auto trimmed = TrimString(text);
    const char* begin = trimmed ? trimmed->c_str() : text;
    if (begin[0] == '-') return false;
    unsigned long long value = 0;
    if (!ParseWhole(begin, base, value, std::strtoull)) return false;
    if (value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool string16_to_uint64(const char* text, int base, uint64_t* outUnsigned, int64_t* outSigned)
{
    if (text == nullptr) return false;
    if (outUnsigned != nullptr) {
        auto trimmed = TrimString(text);
        const char* begin = trimmed ? trimmed->c_str() : text;
        if (begin[0] == '-') return false;
        unsigned long long value = 0;
        if (!ParseWhole(begin, base, value, std::strtoull)) return false;
        *outUnsigned = value;
        return true;
    }
    if (outSigned != nullptr) {
        long long value = 0;
        if (!ParseWhole(text, base, value, std::strtoll)) return false;
        *outSigned = value;
        return true;
    }
    return false;
}

}  // namespace admbase
