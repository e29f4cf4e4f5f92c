#pragma once

// The program's log front end. Every part of the program writes its trace
// records through WriteAppLog, which hands them to the logger library
// (libqunbclLogger.so beside the program) with the settings of section "TVL"
// of "qunptvl.ini" beside the program. Without the library or the settings
// logging is off and nothing else changes.
//
// Formats are printf formats of this platform: "%s" takes any text (all
// texts are UTF-8), "%llX" a 64-bit number. A message may hold at most 2048
// characters (UTF-16 units); a longer one is dropped.

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/module_loader.h"
#include "src/scrivet/qunbclLogger.h"

// Levels of WriteAppLog and the letters their records carry.
inline constexpr int APP_LOG_ERROR = 0;    // "e"
inline constexpr int APP_LOG_WARNING = 1;  // "w"
inline constexpr int APP_LOG_DEBUG = 2;    // "d"
inline constexpr int APP_LOG_TRACE = 3;    // "t"
inline constexpr int APP_LOG_INFO = 4;     // "i"

inline constexpr size_t kAppLogMaxMessageChars = 2048;

// Writes one record. `srcFile` and `line` name the caller (the logger keeps
// the file name only), `code` is a number written into the record, `text1`
// and `text2` two extra fields (usually null). Returns what the logger
// returned (0 written, 1 filtered out by level, 2 write error, 4 log busy),
// 0 when the logger is not bound, the level itself when it is above 4, and a
// negative number when the message cannot be formatted or is too long.
int WriteAppLog(int level, const char* srcFile, int line, unsigned code, const char* text1, const char* text2,
                const char* format, ...) __attribute__((format(printf, 7, 8)));
int VWriteAppLog(int level, const char* srcFile, int line, unsigned code, const char* text1, const char* text2,
                 const char* format, va_list args) __attribute__((format(printf, 7, 0)));

// The usual call: the caller's own file and line, no extra fields.
#define TVL_APP_LOG(level, code, ...) \
    WriteAppLog((level), __FILE__, __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

// Creates every missing folder of `path`, outermost first; true when the
// whole path is a folder afterwards. A relative path starts at the current
// folder.
bool CreateLogFolder(const std::string& path);

// Routes the media model's log records (common/model/model_log.h) into
// WriteAppLog. The program calls it once at start-up.
void InstallModelLogWriter();

// Sees every record that WriteAppLog hands on (levels 0 to 4, formatted),
// whether or not a logger is bound; null removes it. For tests that check
// what the program logs.
using AppLogObserver = std::function<void(int level, const char* srcFile, unsigned code, const char* text1,
                                          const char* text2, const std::string& message)>;
void SetAppLogObserverForTesting(AppLogObserver observer);

// The binding behind WriteAppLog: the logger library, its bound alWrite and
// the settings record. WriteAppLog holds one for the process, set up from
// the program's folder; tests set one up from any folders.
class AppLogBinding {
public:
    AppLogBinding() = default;
    AppLogBinding(const AppLogBinding&) = delete;
    AppLogBinding& operator=(const AppLogBinding&) = delete;

    // Loads the logger from `libraryFolder` and reads section "TVL" of
    // `settingsFile`, stopping at the first missing or unusable key; what
    // was filled before that stays.
    void InitAppLog(const std::filesystem::path& libraryFolder, const std::filesystem::path& settingsFile);
    // Hands one formatted record to the logger (0 when not bound).
    int Write(const char* srcFile, int line, unsigned code, const char* text1, const char* text2, wchar_t letter,
              const char* message);
    // Frees the library; later writes return 0.
    void Unbind();

    bool IsBound() const { return write_ != nullptr; }
    const LOGGERINFO& Info() const { return info_; }

private:
    platform::DynamicLibrary library_;
    PFN_alWrite write_ = nullptr;
    LOGGERINFO info_{};
};
