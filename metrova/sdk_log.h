#pragma once

#include <string>
#include <string_view>

#include "metrova/metrova4i.h"

namespace Metrova {

// Levels of the SDK's own log lines.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarn = 2;
inline constexpr int kLogInfo = 3;
inline constexpr int kLogVerbose = 4;

// The SDK's trace log: one text file, one line per call, filtered by a
// process-wide level and deleted once it has grown past a size limit. The
// log lock is always the last lock taken, so any code may log while holding
// its own locks.
class SdkLog {
public:
    static bool enabled(int level);
    // A code of 0 means none; others are written as 32-bit hexadecimal.
    static void writeLog(int level, std::string_view message, long long code = 0);

    static void setLevel(LogLevel level);
    // The level named by the SDK INI file; later setLevel calls are ignored.
    static void fixLevel(LogLevel level);
    static LogLevel level();
    static void setSize(unsigned long long bytes);
    static void setFile(std::string path);
    // Back to the state of a freshly loaded library.
    static void resetForTesting();
};

// Shorthand for the callers: builds the text only when the level is on.
template <class... Parts>
void Log(int level, const Parts&... parts)
{
    if (!SdkLog::enabled(level)) return;
    std::string line;
    (line.append(std::string_view(parts)), ...);
    SdkLog::writeLog(level, line);
}

template <class... Parts>
void LogCode(int level, long long code, const Parts&... parts)
{
    if (!SdkLog::enabled(level)) return;
    std::string line;
    (line.append(std::string_view(parts)), ...);
    SdkLog::writeLog(level, line, code);
}

}  // namespace Metrova
