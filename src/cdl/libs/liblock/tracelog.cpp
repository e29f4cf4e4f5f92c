/*
 * Formats a trace message and prints it to standard output behind a header with the local time,
 * the process id and the thread id.
 */
#include "src/cdl/libs/liblock/tracelog.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace cdl {

namespace {

const char* level_word(int level)
{
    if (level >= trace_fatal) return "Fatal:";
    if (level >= trace_error) return "Error:";
    if (level >= trace_warn) return "Warn:";
    if (level >= trace_info) return "Info:";
    return "Debug:";
}

}  // namespace

void tracelog(int level, const char* file, int line, const char* format, ...)
{
    if (level < trace_threshold) return;

    // vsnprintf cuts a longer message at 1023 characters and still terminates it, so the fixed
    // buffer cannot overflow.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char header[96];
    std::snprintf(header, sizeof header, "%02d%02d%02d.%03d p%05d t%05d %s", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(now.tv_usec / 1000), static_cast<int>(::getpid()),
                  static_cast<int>(::syscall(SYS_gettid)), "tracelog");
    std::printf("[%s][%s%s][%s %d]\n", header, level_word(level), message, file, line);
    // Flushed line by line, so the trace up to a crash is not left behind in the stdout buffer.
    std::fflush(stdout);
}

}  // namespace cdl
