#include "src/shared/comlib_log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_stamp.h"
#include "platform/folders.h"
#include "platform/module_loader.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "src/shared/admbase.h"

namespace comlib {

namespace {

constexpr size_t kModuleNameUnits = 259;
constexpr size_t kLevelUnits = 63;
constexpr size_t kAppIdUnits = 127;
constexpr size_t kSeparatorUnits = 2;
constexpr const char* kSettingsFileName = "admbase.ini";
constexpr const char* kLoggingSection = "logging";
// The logger's result for a record it could not write (qunbclLogger.h).
constexpr int kLoggerWriteFailed = 2;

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

template <size_t N>
bool StoreSetting(char (&field)[N], const platform::IniDocument& settings, const char* key, size_t maxUnits)
{
    return StoreText(field, settings.Get(kLoggingSection, key).value_or(field), maxUnits);
}

bool ApplyLoggingSettings(const platform::IniDocument& settings, LOGGERINFO& info)
{
    if (!StoreSetting(info.level, settings, "level", kLevelUnits)) return false;
    if (!StoreSetting(info.AppId, settings, "AppId", kAppIdUnits)) return false;

    std::string raw = settings.Get(kLoggingSection, "path").value_or(info.path);
    if (raw.size() >= LOGGERINFO_PATH_SIZE) return false;
    std::string expanded = ExpandEnvironment(raw);
    if (expanded.empty() || expanded.size() >= LOGGERINFO_PATH_SIZE) return false;
    std::string normalised = std::filesystem::path(expanded).lexically_normal().string();
    // Paths on this system are case-sensitive, so an unchanged path is an
    // equal one.
    if (normalised == info.path) return true;
    if (!StorePath(info.path, normalised)) return false;

    using platform::profile::IntValue;
    long long defaultSize = static_cast<long long>(static_cast<uint32_t>(info.maxsize));
    info.maxsize = static_cast<uint32_t>(IntValue(settings.Get(kLoggingSection, "maxsize"), defaultSize));
    info.rotation = static_cast<int32_t>(IntValue(settings.Get(kLoggingSection, "rotation"), info.rotation));
    if (!StoreSetting(info.FieldSep, settings, "FieldSep", kSeparatorUnits)) return false;
    if (!StoreSetting(info.RecordSep, settings, "RecordSep", kSeparatorUnits)) return false;
    return true;
}

// What every record would otherwise read again: the settings file and the
// bound logger. A batch writes thousands of records, and reading the file
// and finding the logger for each cost more than the work they trace. Both
// are read anew once a file they come from changes; a logger that could not
// be bound is not kept, so the next record tries again.
class LoggingCache {
public:
    // The files the settings and the logger's location are read from.
    struct Sources {
        platform::FileStamp besideProgram;
        // Only when this module lies in a folder of its own.
        platform::FileStamp besideModule;
        // Only when a settings file may send the lookup to the registry.
        std::filesystem::path machineFile;
        platform::FileStamp machine;

        bool operator==(const Sources&) const = default;
    };

    struct Current {
        Sources sources;
        // Null when there is no settings file beside the program.
        std::shared_ptr<const platform::IniDocument> settings;
        // Null until the logger is bound.
        PFN_alWrite write = nullptr;
    };

    // What holds for a record written now.
    Current Look()
    {
        Current current{LookAtSources(), nullptr, nullptr};
        std::lock_guard lock(mutex_);
        if (!known_ || current.sources != sources_) {
            settings_.reset();
            if (current.sources.besideProgram.present) {
                settings_ = std::make_shared<const platform::IniDocument>(platform::profile::Load(SettingsFile()));
            }
            write_ = nullptr;
            sources_ = current.sources;
            known_ = true;
        }
        current.settings = settings_;
        current.write = write_;
        return current;
    }

    // The logger's write function for a record that is to be written;
    // null when the logger cannot be bound now.
    PFN_alWrite Writer(const Current& current)
    {
        if (current.write != nullptr) return current.write;
        // Bound outside the lock: loading runs the library's own start-up.
        PFN_alWrite write = Bind();
        if (write != nullptr) {
            std::lock_guard lock(mutex_);
            if (current.sources == sources_) write_ = write;
        }
        return write;
    }

    static const std::filesystem::path& SettingsFile()
    {
        static const std::filesystem::path file = platform::ProgramFolder() / kSettingsFileName;
        return file;
    }

private:
    static Sources LookAtSources()
    {
        static const int anchor = 0;
        static const std::filesystem::path besideModule = platform::ModuleFolder(&anchor) / kSettingsFileName;
        Sources sources;
        sources.besideProgram = platform::StampOf(SettingsFile());
        if (besideModule != SettingsFile()) sources.besideModule = platform::StampOf(besideModule);
        if (sources.besideProgram.present || sources.besideModule.present) {
            sources.machineFile = platform::SettingsStore::Default().FileOf(platform::Hive::LocalMachine);
            sources.machine = platform::StampOf(sources.machineFile);
        }
        return sources;
    }

    static PFN_alWrite Bind()
    {
        std::filesystem::path loggerPath;
        if (!admbase::getLibPath("qunbclLogger.dll", loggerPath)) return nullptr;
        // The library stays loaded for the rest of the process, and with it
        // the function.
        platform::DynamicLibrary logger(loggerPath);
        return reinterpret_cast<PFN_alWrite>(logger.Symbol("alWrite"));
    }

    std::mutex mutex_;
    bool known_ = false;
    Sources sources_;
    std::shared_ptr<const platform::IniDocument> settings_;
    PFN_alWrite write_ = nullptr;
};

// The user's state folder, where the log lies by default, as text. Finding
// it builds paths from several variables, which costs more than a record
// that the logger filters out; it is found again only when one of the
// variables it comes from changes.
struct StateFolderText {
    std::string folder;
    std::string defaultLog;
};

std::shared_ptr<const StateFolderText> CurrentStateFolder()
{
    static constexpr const char* kSources[] = {"TVL_STATE_DIR", "XDG_STATE_HOME", "HOME", "TMPDIR"};
    struct Known {
        // The variables' values the folder was found for; null for unset.
        std::array<std::optional<std::string>, std::size(kSources)> values;
        std::shared_ptr<const StateFolderText> text;
    };
    static std::mutex mutex;
    // Never destroyed, as the cache below.
    static auto* known = new Known;
    std::lock_guard lock(mutex);
    // Each record looks at the variables; only a change of one of them
    // costs more than the look.
    bool same = known->text != nullptr;
    for (size_t i = 0; i < std::size(kSources); ++i) {
        const char* value = std::getenv(kSources[i]);
        const std::optional<std::string>& had = known->values[i];
        if (value == nullptr ? had.has_value() : !had || *had != value) {
            same = false;
            known->values[i] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
        }
    }
    if (!same) {
        const std::filesystem::path folder = platform::UserStateFolder();
        known->text = std::make_shared<const StateFolderText>(
            StateFolderText{folder.string(), (folder / kDefaultLogFileName).string()});
    }
    return known->text;
}

LoggingCache& Cache()
{
    // Never destroyed: records may still be written while the process ends.
    static auto* cache = new LoggingCache;
    return *cache;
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
    if (value.find('/') == std::string::npos) resolved = (platform::UserStateFolder() / value).string();
    return StorePath(path, resolved);
}

bool ReadLoggingSettings(const std::filesystem::path& settingsFile, LOGGERINFO& info)
{
    std::error_code error;
    if (!std::filesystem::exists(settingsFile, error)) return true;
    return ApplyLoggingSettings(platform::profile::Load(settingsFile), info);
}

void WriteLogRecord(const char* sourceFile, int line, wchar_t level, uint32_t code, const char* message)
{
    LOGGERINFO info{};
    const std::shared_ptr<const StateFolderText> stateFolderKept = CurrentStateFolder();
    const StateFolderText& stateFolder = *stateFolderKept;
    StorePath(info.path, stateFolder.defaultLog);
    info.runtimeLevel = &GetRuntimeLogLevel;
    StoreText(info.level, "e", kLevelUnits);
    info.maxsize = kDefaultMaxSize;
    info.rotation = kDefaultRotation;

    // The program's folder is found once for the process; only whether
    // there is one matters here.
    static const bool programFolderKnown = !platform::ProgramFolder().empty();
    if (!programFolderKnown) return;
    const LoggingCache::Current current = Cache().Look();
    if (current.settings != nullptr && !ApplyLoggingSettings(*current.settings, info)) return;

    std::vector<std::string> fields;
    if (ReadLoggingEnvironment(fields)) {
        if (fields.size() >= 2 && !ResolveLogPath(info.path, fields[1])) return;
        if (!InProgramFilter(fields)) return;
    }

    if (PFN_alWrite write = Cache().Writer(current)) {
        // The state folder is ours to make; a folder that the settings name
        // is the user's. It is made when a record could not be written for
        // its lack: the logger filters most records out, and a look at the
        // folder before each would cost more than the record.
        if (write(sourceFile, line, &info, "comlib", ThisModuleName(), code, level, message) != kLoggerWriteFailed)
            return;
        const bool inStateFolder =
            stateFolder.defaultLog == info.path ||
            std::filesystem::path(info.path).parent_path() == std::filesystem::path(stateFolder.folder);
        std::error_code error;
        if (inStateFolder && !std::filesystem::is_directory(stateFolder.folder, error) &&
            platform::MakePrivateFolders(stateFolder.folder))
            write(sourceFile, line, &info, "comlib", ThisModuleName(), code, level, message);
    }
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
