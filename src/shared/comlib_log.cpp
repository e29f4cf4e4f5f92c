#include "src/shared/comlib_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/folders.h"
#include "platform/module_loader.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "src/shared/admbase.h"

namespace comlib {

namespace {

constexpr size_t kModuleNameUnits = 259;
constexpr size_t kLevelUnits = 63;
constexpr size_t kAppIdUnits = 127;
constexpr size_t kSeparatorUnits = 2;

// Written once while the module is being loaded, read afterwards.
char g_thisModuleName[3 * (kModuleNameUnits + 1)] = {};

__attribute__((constructor)) void StoreThisModuleName()
{
    std::string name;
    if (!GetModuleFileBaseName(reinterpret_cast<const void*>(&StoreThisModuleName), name, false)) return;
    if (platform::Utf16Length(name) > kModuleNameUnits || name.size() >= sizeof g_thisModuleName) return;
    std::memcpy(g_thisModuleName, name.data(), name.size());
    g_thisModuleName[name.size()] = '\0';
}

template <size_t N>
bool StoreText(char (&field)[N], const std::string& text, size_t maxUnits)
{
    if (platform::Utf16Length(text) > maxUnits || text.size() >= N) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

template <size_t N>
bool StorePath(char (&field)[N], const std::string& path)
{
    if (path.size() >= N) return false;
    std::memcpy(field, path.data(), path.size());
    field[path.size()] = '\0';
    return true;
}

// %NAME% references become the variable's value; a reference to a variable
// that is not set, and a lone "%", stay as they are.
std::string ExpandEnvironment(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('%', i);
        if (open == std::string::npos) {
            out.append(text, i);
            break;
        }
        out.append(text, i, open - i);
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, open);
            break;
        }
        std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            i = close + 1;
        } else {
            out.append(text, open, close - open);
            i = close;
        }
    }
    return out;
}

bool InProgramFilter(const std::vector<std::string>& fields)
{
    if (fields.size() < 3 || fields[2].empty() || fields[2] == "*") return true;
    std::string program;
    if (!GetModuleFileBaseName(nullptr, program, true)) return false;
    for (size_t i = 2; i < fields.size(); ++i) {
        if (platform::EqualsNoCase(program, fields[i])) return true;
    }
    return false;
}

}  // namespace

const char* ThisModuleName()
{
    return g_thisModuleName;
}

bool GetModuleFileBaseName(const void* moduleAddress, std::string& out, bool dropExtension)
{
    std::filesystem::path module =
        moduleAddress != nullptr ? platform::ModulePath(moduleAddress) : platform::ProgramPath();
    if (module.empty() || !module.has_filename()) return false;
    std::string name = module.filename().string();
    if (dropExtension) {
        if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    }
    out = std::move(name);
    return true;
}

bool ReadLoggingEnvironment(std::vector<std::string>& fields)
{
    fields.clear();
    const char* value = std::getenv(kLoggingVariable);
    if (value == nullptr) return false;
    admbase::SplitString(value, ',', fields);
    return true;
}

int GetRuntimeLogLevel(char* out, int capacity)
{
    if (out == nullptr || capacity <= 0) return 0;
    out[0] = '\0';
    std::vector<std::string> fields;
    if (!ReadLoggingEnvironment(fields) || fields.empty()) return 0;
    if (fields[0].size() + 1 > static_cast<size_t>(capacity)) return 0;
    std::memcpy(out, fields[0].c_str(), fields[0].size() + 1);
    return 1;
}

bool ResolveLogPath(char (&path)[LOGGERINFO_PATH_SIZE], const std::string& value)
{
    // An empty file field means "no file given": the record keeps the log it
    // would have had, instead of aiming at the temporary folder itself.
    if (value.empty()) return true;
    std::string resolved = value;
    if (value.find('/') == std::string::npos) resolved = (platform::TempFolder() / value).string();
    return StorePath(path, resolved);
}

bool ReadLoggingSettings(const std::filesystem::path& settingsFile, LOGGERINFO& info)
{
    std::error_code error;
    if (!std::filesystem::exists(settingsFile, error)) return true;
    namespace profile = platform::profile;
    constexpr const char* section = "logging";

    if (!StoreText(info.level, profile::GetString(settingsFile, section, "level", info.level), kLevelUnits))
        return false;
    if (!StoreText(info.AppId, profile::GetString(settingsFile, section, "AppId", info.AppId), kAppIdUnits))
        return false;

    std::string raw = profile::GetString(settingsFile, section, "path", info.path);
    if (raw.size() >= LOGGERINFO_PATH_SIZE) return false;
    std::string expanded = ExpandEnvironment(raw);
    if (expanded.empty() || expanded.size() >= LOGGERINFO_PATH_SIZE) return false;
    std::string normalised = std::filesystem::path(expanded).lexically_normal().string();
    // Paths on this system are case-sensitive, so an unchanged path is an
    // equal one.
    if (normalised == info.path) return true;
    if (!StorePath(info.path, normalised)) return false;

    long long defaultSize = static_cast<long long>(static_cast<uint32_t>(info.maxsize));
    info.maxsize = static_cast<uint32_t>(profile::GetInt(settingsFile, section, "maxsize", defaultSize));
    info.rotation = static_cast<int32_t>(profile::GetInt(settingsFile, section, "rotation", info.rotation));
    if (!StoreText(info.FieldSep, profile::GetString(settingsFile, section, "FieldSep", info.FieldSep),
                   kSeparatorUnits))
        return false;
    if (!StoreText(info.RecordSep, profile::GetString(settingsFile, section, "RecordSep", info.RecordSep),
                   kSeparatorUnits))
        return false;
    return true;
}

void WriteLogRecord(const char* sourceFile, int line, wchar_t level, uint32_t code, const char* message)
{
    LOGGERINFO info{};
    StorePath(info.path, (platform::TempFolder() / kDefaultLogFileName).string());
    info.runtimeLevel = &GetRuntimeLogLevel;
    StoreText(info.level, "e", kLevelUnits);
    info.maxsize = kDefaultMaxSize;
    info.rotation = kDefaultRotation;

    std::filesystem::path program = platform::ProgramPath();
    if (program.empty()) return;
    if (!ReadLoggingSettings(program.parent_path() / "admbase.ini", info)) return;

    std::vector<std::string> fields;
    if (ReadLoggingEnvironment(fields)) {
        if (fields.size() >= 2 && !ResolveLogPath(info.path, fields[1])) return;
        if (!InProgramFilter(fields)) return;
    }

    std::filesystem::path loggerPath;
    if (!admbase::getLibPath("qunbclLogger.dll", loggerPath)) return;
    platform::DynamicLibrary logger(loggerPath);
    if (!logger.IsLoaded()) return;
    auto* write = reinterpret_cast<PFN_alWrite>(logger.Symbol("alWrite"));
    if (write == nullptr) return;
    write(sourceFile, line, &info, "comlib", ThisModuleName(), code, level, message);
}

void WriteLogMessage(const char* sourceFile, int line, wchar_t level, uint32_t code, const char* format, ...)
{
    if (format == nullptr) return;
    // Room for kMaxMessageUnits units of three bytes each: any text that
    // needs more bytes has more units and is dropped anyway.
    char message[3 * kMaxMessageUnits + 1];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<size_t>(length) >= sizeof message) return;
    if (platform::Utf16Length(std::string_view(message, static_cast<size_t>(length))) > kMaxMessageUnits) return;
    WriteLogRecord(sourceFile, line, level, code, message);
}

}  // namespace comlib
