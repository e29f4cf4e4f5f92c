#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "src/scrivet/log_context.h"
#include "src/scrivet/qunbclLogger.h"

namespace scrivet {

enum WriteResult : int { kWritten = 0, kFilteredOut = 1, kWriteFailed = 2, kNoSettings = 3, kWriteLockBusy = 4 };

inline constexpr uint64_t kDefaultMaxSize = 104857600;

// The text of a NUL-terminated field of the settings record; a field
// without NUL ends with the field.
template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field, length};
}

// The separators of `info`, their defaults (";" and CR LF) when empty.
std::u16string FieldSeparator(const LOGGERINFO& info);
std::u16string RecordTerminator(const LOGGERINFO& info);

// The time field of a record: local date and time of `now` with the offset
// of local wall-clock time from UTC, e.g. "2023-09-27T13:04:59+09:00".
std::string FormatRfc3339(std::chrono::system_clock::time_point now);
inline std::string FormatRfc3339Now(platform::Clock& clock)
{
    return FormatRfc3339(clock.WallNow());
}

// Whether a record of `level` passes the level set of `info`.
bool log_should_be_written(const LoggerContext& context, const LOGGERINFO& info, char32_t level);

// The record line of one call, terminator included.
std::u16string FormatRecord(const LoggerContext& context, const LOGGERINFO& info, std::string_view time,
                            const char* sourceFile, int line, const char* text1, const char* text2,
                            unsigned int code, char32_t level, const char* message);

// Appends one record to the log of `info`: the work of alWrite.
int WriteRecord(const LoggerContext& context, const char* sourceFile, int line, const LOGGERINFO* info,
                const char* text1, const char* text2, unsigned int code, char32_t level, const char* message);

}  // namespace scrivet
