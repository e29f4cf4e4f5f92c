/*
 * Filters trace lines by a process-wide level and appends the ones that pass to a single text
 * file. The level, its fixed flag and the size limit are atomics, so the filter needs no lock,
 * while the path and the last known file size change only under the log lock. The path is settled
 * by the first line written, unless one was set before.
 */
#include "metrova/sdk_log.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "metrova/service_config.h"
#include "platform/atomic_file.h"
#include "platform/process.h"

namespace Metrova {

namespace {

constexpr unsigned long long kDefaultSizeLimit = 52'428'800;

struct LogState {
    std::atomic<int> level{0};
    std::atomic<bool> fixedByIni{false};
    std::atomic<unsigned long long> sizeLimit{kDefaultSizeLimit};
    std::recursive_mutex lock;
    std::string path;                     // guarded by lock
    unsigned long long recordedSize = 0;  // guarded by lock
};

// Built on first use, so code that logs during static initialization finds it ready.
LogState& State()
{
    static LogState state;
    return state;
}

// Gives local time, thread id and level, such as "[09:05:07.042][tid=1234]2: "; a level outside 1
// to 4 shows as 0.
std::string Prefix(int level)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm local{};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char digit = (level >= 1 && level <= 4) ? static_cast<char>('0' + level) : '0';
    char text[96];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d][tid=%lu]%c: ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_usec / 1000), platform::CurrentThreadId(), digit);
    return text;
}

}  // namespace

bool SdkLog::enabled(int level)
{
    // With level 2, errors (1) and warnings (2) pass and 3 and 4 do not; the initial 0 keeps all
    // four out.
    return level <= State().level.load(std::memory_order_relaxed);
}

void SdkLog::writeLog(int level, std::string_view message, long long code)
{
    LogState& state = State();
    if (!enabled(level)) return;

    // The default path asks the configuration, which takes its own lock; it
    // is worked out before the log lock so that the log lock stays last.
    bool needDefault = false;
    {
        std::lock_guard guard(state.lock);
        needDefault = state.path.empty();
    }
    std::string defaultPath = needDefault ? ServiceConfig::process().getLogFilePath() : std::string();

    std::lock_guard guard(state.lock);
    // Checked again because another thread may have set a path while the lock was free; that path
    // wins.
    if (state.path.empty()) state.path = defaultPath;

    // The size is the one left by the previous append, so the file may pass the limit by one line.
    // With a limit of 100, a 30-byte line added to 90 bytes gives 120, and the next call starts a
    // new file.
    if (state.recordedSize > state.sizeLimit.load()) {
        ::unlink(state.path.c_str());
        state.recordedSize = 0;
    }

    std::string line = Prefix(level);
    if (code != 0) {
        char text[32];
        // Only the low 32 bits are shown: 13 gives "result(d) " and -1 gives "result(ffffffff) ".
        std::snprintf(text, sizeof text, "result(%x) ", static_cast<unsigned>(static_cast<uint32_t>(code)));
        line += text;
    }
    line.append(message);
    line += '\n';
    // A line that does not fit on the disk is left out whole: a part of it
    // would take the next line into itself.
    unsigned long long size = 0;
    if (platform::AppendWholeRecord(state.path, line, 0666, nullptr, &size)) state.recordedSize = size;
}

void SdkLog::setLevel(LogLevel level)
{
    if (State().fixedByIni.load()) return;
    State().level.store(static_cast<int>(level));
}

// Does not look at the flag itself, so a second call still replaces the level.
void SdkLog::fixLevel(LogLevel level)
{
    State().level.store(static_cast<int>(level));
    State().fixedByIni.store(true);
}

LogLevel SdkLog::level()
{
    return static_cast<LogLevel>(State().level.load());
}

void SdkLog::setSize(unsigned long long bytes)
{
    if (bytes == 0) return;
    State().sizeLimit.store(bytes);
}

// An empty path brings back the default, which the next written line looks up.
void SdkLog::setFile(std::string path)
{
    LogState& state = State();
    std::lock_guard guard(state.lock);
    state.path = std::move(path);
}

void SdkLog::resetForTesting()
{
    LogState& state = State();
    std::lock_guard guard(state.lock);
    state.level.store(0);
    state.fixedByIni.store(false);
    state.sizeLimit.store(kDefaultSizeLimit);
    state.path.clear();
    state.recordedSize = 0;
}

ILogger::ILogger() = default;
ILogger::ILogger(const ILogger&) = default;
ILogger& ILogger::operator=(const ILogger&) = default;
ILogger::~ILogger() = default;

void ILogger::setLogLevel(LogLevel level)
{
    SdkLog::setLevel(level);
}

void ILogger::setLogSize(unsigned int bytes)
{
    SdkLog::setSize(bytes);
}

void ILogger::setLogFile(const char* path)
{
    // Building a std::string from a null pointer is undefined, so null has to stop here.
    if (path == nullptr) return;
    SdkLog::setFile(path);
}

}  // namespace Metrova
