#include "common/foundation/app_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/model/model_log.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr const char* kSettingsFileName = "qunptvl.ini";
constexpr const char* kSettingsSection = "TVL";
constexpr const char* kLoggerLibrary = "qunbclLogger.dll";
constexpr size_t kAppIdMaxChars = 127;
constexpr size_t kLevelSetMaxChars = 63;
constexpr wchar_t kLevelLetters[] = {L'e', L'w', L'd', L't', L'i'};

// The UTF-8 of 2048 UTF-16 units takes at most three bytes a unit.
constexpr size_t kMessageBufferBytes = 3 * kAppLogMaxMessageChars + 1;

// Fills a text field of the settings record with the longest prefix of
// `text` that has at most `maxChars` UTF-16 units and fits the field.
template <size_t N>
void SetField(char (&field)[N], std::string_view text, size_t maxChars)
{
    std::string_view kept = platform::Utf8PrefixByBytes(text, N - 1);
    while (platform::Utf16Length(kept) > maxChars) kept = platform::Utf8PrefixByBytes(kept, kept.size() - 1);
    std::memset(field, 0, N);
    std::memcpy(field, kept.data(), kept.size());
}

// "%NAME%" references become the variable's value; a reference to a
// variable that is not set stays as written.
std::string ExpandEnvironmentReferences(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('%', at);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
        } else {
            out.append(text, open, close - open + 1);
        }
        at = close + 1;
    }
    return out;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void StripTrailingSeparators(std::string& path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// The process's binding and test observer. Never destroyed, so records
// written while other static objects go away still find it.
struct ProcessAppLog {
    std::once_flag once;
    std::shared_mutex mutex;  // exclusive only to unbind at exit and to set the observer
    AppLogBinding binding;
    AppLogObserver observer;
};

ProcessAppLog& Process()
{
    static ProcessAppLog* const state = new ProcessAppLog;
    return *state;
}

void UnbindAtExit()
{
    ProcessAppLog& state = Process();
    std::unique_lock lock(state.mutex);
    state.binding.Unbind();
}

void ModelLogToAppLog(int level, const char* sourceFile, int line, unsigned code, const std::string& message)
{
    WriteAppLog(level, sourceFile, line, code, nullptr, nullptr, "%s", message.c_str());
}

}  // namespace

void AppLogBinding::InitAppLog(const std::filesystem::path& libraryFolder,
                               const std::filesystem::path& settingsFile)
{
    Unbind();
    if (!library_.Load(libraryFolder / platform::SharedLibraryName(kLoggerLibrary))) return;
    write_ = reinterpret_cast<PFN_alWrite>(library_.Symbol("alWrite"));
    if (write_ == nullptr) return;

    auto read = [&](const char* key) -> std::optional<std::string> {
        auto value = platform::profile::Read(settingsFile, kSettingsSection, key);
        if (!value || value->empty()) return std::nullopt;
        return value;
    };
    auto readNumber = [&](const char* key) -> std::optional<int32_t> {
        auto text = read(key);
        std::string eightBit;
        int32_t number = 0;
        if (!text || !WStringToString(*text, eightBit) || !StringToNumber(eightBit.c_str(), 10, nullptr, &number))
            return std::nullopt;
        return number;
    };

    const auto version = read("file_version");
    if (!version) return;
    SetField(info_.AppId, *version, kAppIdMaxChars);

    const auto levels = read("app_log_level");
    if (!levels) return;
    SetField(info_.level, *levels, kLevelSetMaxChars);

    const auto name = read("app_log_name");
    if (!name) return;
    const auto folderSetting = read("app_log_path");
    if (!folderSetting) return;
    const std::string expanded = ExpandEnvironmentReferences(*folderSetting);
    std::string folder;
    if (expanded.size() >= sizeof info_.path || !WStringToString(expanded, folder) || !CreateLogFolder(folder))
        return;
    const std::string path = folder + "/" + *name;
    if (path.size() >= sizeof info_.path) return;
    std::memcpy(info_.path, path.c_str(), path.size() + 1);

    const auto maxSize = readNumber("app_log_max_size");
    if (!maxSize) return;
    info_.maxsize = static_cast<uint64_t>(static_cast<int64_t>(*maxSize));

    const auto rotation = readNumber("app_log_rotate_mode");
    if (!rotation) return;
    info_.rotation = *rotation;
}

int AppLogBinding::Write(const char* srcFile, int line, unsigned code, const char* text1, const char* text2,
                         wchar_t letter, const char* message)
{
    if (write_ == nullptr) return 0;
    return write_(srcFile, line, &info_, text1, text2, code, letter, message);
}

void AppLogBinding::Unbind()
{
    write_ = nullptr;
    library_.Close();
    info_ = LOGGERINFO{};
}

int WriteAppLog(int level, const char* srcFile, int line, unsigned code, const char* text1, const char* text2,
                const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VWriteAppLog(level, srcFile, line, code, text1, text2, format, args);
    va_end(args);
    return result;
}

int VWriteAppLog(int level, const char* srcFile, int line, unsigned code, const char* text1, const char* text2,
                 const char* format, va_list args)
{
    ProcessAppLog& state = Process();
    std::call_once(state.once, [&state] {
        const std::filesystem::path folder = platform::ProgramFolder();
        state.binding.InitAppLog(folder, folder / kSettingsFileName);
        std::atexit(UnbindAtExit);
    });

    if (format == nullptr) return -1;
    char message[kMessageBufferBytes];
    const int length = std::vsnprintf(message, sizeof message, format, args);
    if (length < 0 || static_cast<size_t>(length) >= sizeof message ||
        platform::Utf16Length(std::string_view(message, static_cast<size_t>(length))) > kAppLogMaxMessageChars)
        return -1;
    if (level < 0 || level > APP_LOG_INFO) return level;

    std::shared_lock lock(state.mutex);
    if (state.observer) state.observer(level, srcFile, code, text1, text2, message);
    return state.binding.Write(srcFile, line, code, text1, text2, kLevelLetters[level], message);
}

bool CreateLogFolder(const std::string& path)
{
    if (path.empty()) return false;
    std::string existing = path;
    StripTrailingSeparators(existing);
    std::vector<std::string> missing;
    while (!existing.empty() && !IsFolder(existing)) {
        const size_t slash = existing.rfind('/');
        if (existing == "/") return false;
        if (slash == std::string::npos) {
            missing.insert(missing.begin(), existing);
            existing.clear();
            break;
        }
        missing.insert(missing.begin(), existing.substr(slash + 1));
        existing.erase(slash == 0 ? 1 : slash);
        StripTrailingSeparators(existing);
    }
    if (missing.empty()) return (::mkdir(existing.c_str(), 0755) == 0 || errno == EEXIST) && IsFolder(path);

    bool created = true;
    std::string current = existing;
    for (const auto& component : missing) {
        if (!current.empty() && current.back() != '/') current += '/';
        current += component;
        if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) created = false;
    }
    return created && IsFolder(path);
}

void InstallModelLogWriter()
{
    SetModelLogWriter(&ModelLogToAppLog);
}

void SetAppLogObserverForTesting(AppLogObserver observer)
{
    ProcessAppLog& state = Process();
    std::unique_lock lock(state.mutex);
    state.observer = std::move(observer);
}
