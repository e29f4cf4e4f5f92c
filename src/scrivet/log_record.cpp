/*
 * Builds one log line from a call's arguments and the settings, and appends it to the log.
 * WriteRecord leads: it drops levels the settings do not admit, stamps the local time, lets a
 * rotation run, formats the line and appends it under the log's lock. The line is gathered as
 * UTF-16 from UTF-8 input. RotateIfOverLimit takes and gives back the log's lock by itself, so it
 * runs before WriteRecord takes that lock for the append.
 */
#include "src/scrivet/log_record.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "platform/text.h"
#include "src/scrivet/log_lock.h"
#include "src/scrivet/log_rotation.h"
#include "src/scrivet/log_streams.h"
#include "src/scrivet/self_log.h"

namespace scrivet {

namespace {

// A write that cannot get the lock within this time gives its record up with kWriteLockBusy.
constexpr std::chrono::milliseconds kWriteLockWait{50};
// Level sets hold at most 63 UTF-16 units before their NUL.
constexpr size_t kMaxLevelUnits = LOGGERINFO_LEVEL_SIZE / 3 - 1;
// A source path this long (with its NUL) is written whole.
constexpr size_t kSourcePathBuffer = 260;

// Surrogates are halves of a pair and no characters: 0xD83D is refused, 0x1F600 accepted.
bool IsCodePoint(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The UTF-16 units of one character.
std::u16string Units(char32_t c)
{
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    // For U+1F600, taking off 0x10000 leaves 0xF600: the upper bits 0x3D give 0xD83D, the lower
    // ten bits 0x200 give 0xDE00.
    return {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
            static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

void AppendUtf8(std::u16string& out, std::string_view utf8)
{
    out += platform::Utf8ToUtf16(utf8);
}

void AppendAscii(std::u16string& out, const char* ascii)
{
    for (; *ascii != '\0'; ++ascii) out += static_cast<char16_t>(*ascii);
}

// A null text shows up as "(null)", so the record keeps its number of fields.
void AppendText(std::u16string& out, const char* text)
{
    AppendUtf8(out, text != nullptr ? std::string_view(text) : std::string_view("(null)"));
}

std::string_view SourceField(const char* sourceFile)
{
    if (sourceFile == nullptr) return {};
    std::string_view path(sourceFile);
    // A path of 259 bytes or more stays whole; a shorter one is cut to what follows its last slash
    // of either kind, so "src/a/b.cpp" becomes "b.cpp".
    if (path.size() + 1 >= kSourcePathBuffer) return path;
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string FieldSeparator(const LOGGERINFO& info)
{
    std::u16string separator = platform::Utf8ToUtf16(FieldText(info.FieldSep));
    return separator.empty() ? u";" : separator;
}

// The default ends in U+000A, the unit at which CInStreamLog ends a line.
std::u16string RecordTerminator(const LOGGERINFO& info)
{
    std::u16string terminator = platform::Utf8ToUtf16(FieldText(info.RecordSep));
    return terminator.empty() ? u"\r\n" : terminator;
}

std::string FormatRfc3339(std::chrono::system_clock::time_point now)
{
    // floor rounds towards the past before 1970 as well: half a second before the epoch is second
    // -1, where plain truncation would give 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    const time_t t = static_cast<time_t>(seconds);
    // Re-read the zone each time so that a changed TZ takes effect.
    ::tzset();
    struct tm local {};
    long offset = 0;
    if (::localtime_r(&t, &local) != nullptr) {
        offset = local.tm_gmtoff;
    } else {
        // timezone counts seconds west of UTC, hence the sign change. The time is then shifted by
        // the offset and broken down as if it were UTC, which yields local wall-clock fields.
        offset = -::timezone;
        const time_t shifted = t + offset;
        if (::gmtime_r(&shifted, &local) == nullptr) local = {};
    }
    // The sign is printed on its own, so the parts must be positive: -12600 gives '-', 12600 /
    // 3600 = 3 and 1800 / 60 = 30, thus "-03:30".
    const long magnitude = offset < 0 ? -offset : offset;
    char text[96];
    std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

// The set from runtimeLevel wins when that callback returns non-zero; otherwise the fixed set in
// the settings is used. If neither can be had, the set stays empty and no level passes.
bool log_should_be_written(const LoggerContext& context, const LOGGERINFO& info, char32_t level)
{
    char set[LOGGERINFO_LEVEL_SIZE] = {};
    bool provided = false;
    if (info.runtimeLevel != nullptr && info.runtimeLevel(set, sizeof set) != 0) {
        // The callback may have filled the buffer to its last byte; the search below needs a NUL.
        set[sizeof set - 1] = '\0';
        provided = true;
    }
    if (!provided) {
        // A callback that reported failure may still have written something.
        std::memset(set, 0, sizeof set);
        const std::string_view level = FieldText(info.level);
        // A field without NUL has the full size and is refused, so a copied set leaves at least
        // one zero byte behind it.
        if (level.size() < sizeof info.level && platform::Utf16Length(level) <= kMaxLevelUnits) {
            std::memcpy(set, level.data(), level.size());
        } else {
            SelfLog(context, "log_should_be_written", U'e',
                    info.runtimeLevel != nullptr ? "failed to get runtime loglevel and to copy default loglevel."
                                                 : "failed to copy default loglevel.");
        }
    }
    const std::string_view letters(set);
    // The star admits every value, even one that is no character; that is why WriteRecord checks
    // the level again before formatting.
    if (letters.find('*') != std::string_view::npos) return true;
    // The whole UTF-8 sequence is searched for, and UTF-8 lets no match begin inside another
    // character.
    return level != 0 && IsCodePoint(level) &&
           letters.find(platform::Utf16ToUtf8(Units(level))) != std::string_view::npos;
}

// `level` must be a code point, since Units does not check it. With the default separator a line
// begins like "2023-09-27T13:04:59+09:00;I;0x000004d2;" for process 1234.
std::u16string FormatRecord(const LoggerContext& context, const LOGGERINFO& info, std::string_view time,
                            const char* sourceFile, int line, const char* text1, const char* text2,
                            unsigned int code, char32_t level, const char* message)
{
    const std::u16string fieldSep = FieldSeparator(info);
    char number[32];
    std::u16string record;
    record.reserve(256);
    AppendUtf8(record, time);
    record += fieldSep;
    record += Units(level);
    record += fieldSep;
    // The mask keeps the number to eight digits where unsigned long has 64 bits.
    std::snprintf(number, sizeof number, "0x%08lx", context.processId & 0xFFFFFFFFUL);
    AppendAscii(record, number);
    record += fieldSep;
    AppendUtf8(record, context.programName.empty() ? std::string_view("unknown") : context.programName);
    record += fieldSep;
    AppendUtf8(record, FieldText(info.AppId));
    record += fieldSep;
    AppendText(record, text1);
    record += fieldSep;
    AppendText(record, text2);
    record += fieldSep;
    std::snprintf(number, sizeof number, "%u", code);
    AppendAscii(record, number);
    record += fieldSep;
    AppendText(record, message);
    record += fieldSep;
    AppendUtf8(record, SourceField(sourceFile));
    record += fieldSep;
    // A negative line number is printed as its unsigned value, -1 as 4294967295.
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned int>(line));
    AppendAscii(record, number);
    record += RecordTerminator(info);
    return record;
}

int WriteRecord(const LoggerContext& context, const char* sourceFile, int line, const LOGGERINFO* info,
                const char* text1, const char* text2, unsigned int code, char32_t level, const char* message)
{
    if (info == nullptr) return kNoSettings;
    if (!log_should_be_written(context, *info, level)) return kFilteredOut;
    // Only now: the local time costs a look at the zone file, and most
    // records are filtered out.
    const std::string time = FormatRfc3339Now(context.clock);

    const std::string path(FieldText(info->path));
    struct stat existing {};
    // This look without the lock spares the usual first write a lock; RotateIfOverLimit examines
    // the file again once it holds the lock.
    if (info->rotation != 0 && !path.empty() && ::stat(path.c_str(), &existing) == 0) {
        // Rotation problems never keep the record from being written.
        RotateIfOverLimit(context, *info);
    }

    // The letter is one character of the line; what is no character cannot
    // be written.
    if (!IsCodePoint(level)) return kWriteFailed;
    std::u16string record;
    try {
        record = FormatRecord(context, *info, time, sourceFile, line, text1, text2, code, level, message);
    } catch (const std::bad_alloc&) {
        return kWriteFailed;
    }

    // The line is complete before the lock is asked for, so other writers wait only for the
    // append.
    std::unique_ptr<LogLock> lock;
    switch (OpenLogMutex(context, path, &lock, kWriteLockWait)) {
    case kLockOwned: break;
    case kLockTimedOut: return kWriteLockBusy;
    default: return kWriteFailed;
    }
    CLogWriter writer(context.clock);
    // Init only notes the path; write() opens the file and closes it again while the lock is still
    // held.
    writer.Init(path);
    return writer.write(record) == kStreamOk ? kWritten : kWriteFailed;
}

}  // namespace scrivet
