/*
 * Reads a log file record by record under the log's mutex and passes on those whose level letter
 * and time match the request. ExtractLog first compares the letter, found at a fixed position in
 * the line, and then has from_rfc3339 turn the start of the line into seconds since 1970. Matching
 * records are counted and, if a callback is given, handed to it as UTF-8. Problems are reported
 * through the self-log.
 */
#include "src/scrivet/log_extract.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "src/scrivet/log_lock.h"
#include "src/scrivet/log_record.h"
#include "src/scrivet/log_streams.h"
#include "src/scrivet/self_log.h"

namespace scrivet {

namespace {

// Longest wait for the log's mutex; when it runs out, ExtractLog returns kExtractLockBusy.
constexpr std::chrono::milliseconds kExtractLockWait{1000};
// Characters of the time field for a four-digit year.
constexpr size_t kTimeFieldLength = 25;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A decimal integer with optional leading blanks and sign. False without a
// digit; `overflow` when it does not fit 32 bits.
bool ReadNumber(const char16_t*& p, int32_t& value, bool& overflow)
{
    while (IsBlank(*p)) ++p;
    bool negative = false;
    // The sign is consumed whichever it is, so after a false return `p` may already have moved
    // past blanks and a sign.
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    if (!IsDigit(*p)) return false;
    int64_t magnitude = 0;
    overflow = false;
    for (; IsDigit(*p); ++p) {
        // The magnitude stops growing once it exceeds INT32_MAX, so it never passes 21474836479
        // and fits 64 bits. The loop still consumes the remaining digits, leaving `p` behind the
        // number.
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*p - u'0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + (negative ? 1 : 0)) overflow = true;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// ReadNumber for fields whose value is used: one marked as overflowing is refused.
bool ReadField(const char16_t*& p, int32_t& value)
{
    bool overflow = false;
    return ReadNumber(p, value, overflow) && !overflow;
}

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian
// calendar.
int64_t DaysFromCivil(int64_t year, int64_t month)
{
    // Years are counted from March so that the leap day falls at the end; January and February
    // belong to the year before.
    year -= month <= 2;
    // Division rounds toward zero, so 399 is subtracted first to round negative years down to
    // their 400-year era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Days from March 1 to the first of the month: March gives 2 / 5 = 0, April 155 / 5 = 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For January 1970 the year becomes 1969, with era 4 and day 135080 of the era: 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Logs the message and returns the -1 that callers take as failure.
int64_t Fail(const LoggerContext& context, const char* message)
{
    SelfLog(context, "from_rfc3339", U'e', message);
    return -1;
}

// The record's level letter: one unit, or a surrogate pair.
char32_t LetterAt(const std::u16string& line, size_t index)
{
    // `index` must lie within the line; ExtractLog checks the length before calling.
    const char16_t high = line[index];
    if (high >= 0xD800 && high <= 0xDBFF && index + 1 < line.size()) {
        const char16_t low = line[index + 1];
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate without
        // its partner is returned as it is.
        if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    return high;
}

// The level letters a caller asks for, one after another without separators; "*" selects all. A
// null or empty list selects none, so nothing is extracted.
struct LevelSet {
    bool all = false;
    std::vector<char32_t> letters;

    explicit LevelSet(const char* levels)
    {
        if (levels == nullptr) return;
        const std::u16string units = platform::Utf8ToUtf16(levels);
        for (size_t i = 0; i < units.size(); ++i) {
            const char32_t letter = LetterAt(units, i);
            // The letter took two units, so its second half is skipped.
            if (letter > 0xFFFF) ++i;
            if (letter == U'*') all = true;
            letters.push_back(letter);
        }
    }
    bool Holds(char32_t letter) const
    {
        return all || std::find(letters.begin(), letters.end(), letter) != letters.end();
    }
};

}  // namespace

// Seconds since 1970 in UTC, or -1 on failure. Parsing ends after the offset and ignores what
// follows, which lets ExtractLog pass a whole record.
int64_t from_rfc3339(const LoggerContext& context, const char16_t* text)
{
    if (text == nullptr) return Fail(context, "from_rfc3339() received null pointer.");
    const char16_t* p = text;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A mismatch, the terminating NUL included, returns at once, so the increment never leads to a
    // read past the end of the text.
    if (!ReadField(p, year) || *p++ != u'-') return Fail(context, "from_rfc3339() failed to read year.");
    if (!ReadField(p, month) || *p++ != u'-') return Fail(context, "from_rfc3339() failed to read month.");
    if (!ReadField(p, day) || (*p != u'T' && *p != u't' && *p != u' '))
        return Fail(context, "from_rfc3339() failed to read date.");
    ++p;
    if (!ReadField(p, hour) || *p++ != u':') return Fail(context, "from_rfc3339() failed to read hour.");
    if (!ReadField(p, minute) || *p++ != u':') return Fail(context, "from_rfc3339() failed to read minute.");
    if (!ReadField(p, second)) return Fail(context, "from_rfc3339() failed to read second.");
    if (*p == u'.') {
        ++p;
        int32_t fraction = 0;
        bool overflow = false;
        // The fraction is parsed only to move past it. ReadNumber is used directly because a long
        // fraction may overflow without harm; its value is dropped.
        if (!ReadNumber(p, fraction, overflow)) return Fail(context, "from_rfc3339() failed to read milli second.");
    }
    int64_t offset = 0;
    if (*p == u'Z' || *p == u'z') {
        offset = 0;
    } else if (*p == u'+' || *p == u'-') {
        const int64_t sign = *p++ == u'-' ? -1 : 1;
        int32_t hours = 0, minutes = 0;
        if (!ReadField(p, hours) || *p++ != u':') return Fail(context, "from_rfc3339() failed to read hour offset.");
        if (!ReadField(p, minutes)) return Fail(context, "from_rfc3339() failed to minute offset.");
        offset = sign * (int64_t{hours} * 3600 + int64_t{minutes} * 60);
    } else {
        return Fail(context, "from_rfc3339() failed to read time offset.");
    }
    // Out-of-range fields roll over: months into years, the rest linearly.
    const int64_t monthIndex = int64_t{month} - 1;
    // Rounds down for negative months as well: month 13 gives shift 1 and January of the next
    // year, month 0 gives shift -1 and December of the year before.
    const int64_t yearShift = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    const int64_t days = DaysFromCivil(int64_t{year} + yearShift, monthIndex - yearShift * 12 + 1) + day - 1;
    const int64_t time = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    // Local time minus offset is UTC: 1970-01-01T09:00:00+09:00 gives 32400 - 32400 = 0.
    return time - offset;
}

int ExtractLog(const LoggerContext& context, const LOGGERINFO* info, const char* levels, int64_t from, int64_t to,
               int* count, LOGGER_EXTRACT_CALLBACK callback, void* user)
{
    if (info == nullptr) {
        SelfLog(context, "alExtract", U'e', "NULL LOGGERINFO received in alExtract.");
        return kExtractNoSettings;
    }
    if (from > to) {
        std::swap(from, to);
        SelfLog(context, "alExtract", U'w', "swapping \"from\" and \"to\" parameter in alExtract.");
    }
    const std::string path(FieldText(info->path));
    // Lives until the function returns and is declared before the reader, so the callbacks run
    // while the mutex is held and the reader is destroyed first.
    std::unique_ptr<LogLock> lock;
    switch (OpenLogMutex(context, path, &lock, kExtractLockWait)) {
    case kLockOwned: break;
    case kLockTimedOut: return kExtractLockBusy;
    default: return kExtractFailed;
    }
    CLogReader reader(context.clock);
    if (!reader.start(path)) {
        // Here the count is cleared, while the earlier returns leave it unwritten.
        if (count != nullptr) *count = 0;
        return kExtractFailed;
    }

    const LevelSet wanted(levels);
    // The letter follows the time field and one field separator.
    const std::u16string recordSep = RecordTerminator(*info);
    // A time field such as 2024-01-02T03:04:05+09:00 has 25 characters; with a separator of one
    // unit the letter is at index 26.
    const size_t letterIndex = kTimeFieldLength + FieldSeparator(*info).size();

    int result = kExtracted;
    int passed = 0;
    int index = 0;
    std::u16string line;
    for (;;) {
        int status = 0;
        reader.read(line, status);
        if (status < 0) {
            SelfLog(context, "alExtract", U'e', "error occured while reading log.");
            // Records passed before the error remain counted, and the count is still written
            // below.
            result = kExtractFailed;
            break;
        }
        if (status == 0) break;
        // Counts all records read, skipped ones too, so the callback gets the record's position in
        // the log, starting at 1.
        ++index;
        if (line.size() <= letterIndex) {
            SelfLog(context, "log_should_be_extracted", U'd', "Record string is null or too short.");
            continue;
        }
        // Checked before the time, so records of other levels are never parsed and can't cause
        // self-log entries about their time.
        if (!wanted.Holds(LetterAt(line, letterIndex))) continue;
        const int64_t time = from_rfc3339(context, line.c_str());
        // Both limits are inclusive; a record whose time can't be read is skipped without ending
        // the extraction.
        if (time == -1 || time < from || time > to) continue;
        ++passed;
        // Without a callback the function only counts the matches.
        if (callback == nullptr) continue;
        while (line.ends_with(recordSep)) line.resize(line.size() - recordSep.size());
        // The text is a temporary that lasts for this call only, so a callback must copy what it
        // keeps. Returning 0 ends the extraction early; that record is counted and the result is
        // still kExtracted.
        if (callback(platform::Utf16ToUtf8(line).c_str(), index, user) == 0) break;
    }
    reader.stop();
    if (count != nullptr) *count = passed;
    return result;
}

}  // namespace scrivet
