/*
 * Checks how RFC 3339 times are read and how records are picked out of a log by level and time.
 * The time tests pass texts through Parse and compare the seconds with Python's, with those of an
 * equivalent standard text, or with -1 and a message in the self log. The extraction tests write a
 * small UTF-16LE log, run ExtractLog over it and gather what it delivers through Collect. Folder,
 * context, clock and self log come from the fixture; the self log gathers lines within a test, so
 * a test that checks it case by case removes it in between.
 */
#include <filesystem>
#include <limits>
#include <sstream>
#include <utility>

#include "src/scrivet/log_extract.h"
#include "tests/scrivet/logger_fixture.h"

namespace {

using loggertest::SetField;
using loggertest::Utf16Le;
using testsupport::WriteFile;
using namespace std::chrono_literals;

// With kMin and kMax as the window every readable time passes. A failed time is -1, which also
// lies between them, yet its line must still be left out.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

class LoggerExtractTest : public loggertest::LoggerTest {
protected:
    int64_t Parse(const std::u16string& text) { return scrivet::from_rfc3339(context, text.c_str()); }
};

// python3's own reading of standard RFC 3339 texts, one per line.
std::vector<int64_t> PythonEpochs(const std::vector<std::string>& texts)
{
    // The script splits its input at white space, so a text must not contain any. It rewrites Z as
    // +00:00 because fromisoformat in older Pythons does not take the letter.
    std::string input;
    for (const auto& text : texts) input += text + "\n";
    auto result = testsupport::RunCommand(
        {"python3", "-c",
         "import sys, datetime\n"
         "for s in sys.stdin.read().split():\n"
         "    print(int(datetime.datetime.fromisoformat(s.replace('Z', '+00:00')).timestamp()))\n"},
        input);
    // An ASSERT cannot be used in a function that returns a value. A failed script gives too few
    // numbers, which the caller's size check catches.
    EXPECT_EQ(result.exitCode, 0);
    std::vector<int64_t> epochs;
    std::istringstream lines(result.output);
    for (int64_t value; lines >> value;) epochs.push_back(value);
    return epochs;
}

TEST_F(LoggerExtractTest, TimesAgreeWithPython)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
    // Among these are times before 1970, which give negative seconds, a leap day, and
    // 2038-01-19T03:14:08Z, which is 2147483648, one more than a signed 32-bit number holds.
    const std::vector<std::string> texts = {
        "2023-09-27T13:04:59+09:00", "2023-09-27T04:04:59Z",      "2023-09-27T13:04:59-03:30",
        "2023-09-27T16:34:59Z",      "1970-01-01T00:00:00Z",      "2000-02-29T23:59:59+00:00",
        "2038-01-19T03:14:08Z",      "2100-03-01T00:00:00-12:00", "1969-07-20T20:17:40Z",
        "9999-12-31T23:59:59+14:00", "0001-01-01T00:00:00Z",      "2023-09-27T13:04:59-00:30",
    };
    const auto expected = PythonEpochs(texts);
    // Must stop the test here, since the loop indexes expected by the position in texts.
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(Parse(platform::Utf8ToUtf16(texts[i])), expected[i]);
    }
    EXPECT_EQ(Parse(u"2023-09-27T13:04:59+09:00"), Parse(u"2023-09-27T04:04:59Z"));
    EXPECT_EQ(Parse(u"2023-09-27T13:04:59-03:30"), Parse(u"2023-09-27T16:34:59Z"));
    EXPECT_TRUE(SelfLog().empty());
}

TEST_F(LoggerExtractTest, LenientFormsAndRollOver)
{
    // Fields out of range carry over: month 13 is January of the next year, month 0 December of
    // the one before, and 24:00:60 is 00:01:00 a day later. Fractions are dropped and text after
    // the offset is ignored. For -00:30 the sign must survive an hour of zero: 13:04:59 becomes
    // 13:34:59 in UTC.
    const std::pair<std::u16string, std::u16string> same[] = {
        {u"2023-09-27t13:04:59+09:00", u"2023-09-27T13:04:59+09:00"},
        {u"2023-09-27 13:04:59+09:00", u"2023-09-27T13:04:59+09:00"},
        {u"2023-09-27T04:04:59.123z", u"2023-09-27T04:04:59Z"},
        {u"2023-09-27T04:04:59.1234567890123Z", u"2023-09-27T04:04:59Z"},
        {u" 2023-09-27T13:04:59+09:00;e;0x1;more", u"2023-09-27T13:04:59+09:00"},
        {u"2023-9-7T4:4:9Z", u"2023-09-07T04:04:09Z"},
        {u"2023-13-01T00:00:00Z", u"2024-01-01T00:00:00Z"},
        {u"2023-00-01T00:00:00Z", u"2022-12-01T00:00:00Z"},
        {u"2023-02-29T00:00:00Z", u"2023-03-01T00:00:00Z"},
        {u"2023-09-27T24:00:60Z", u"2023-09-28T00:01:00Z"},
        {u"2023-09-27T13:04:59-00:30", u"2023-09-27T13:34:59Z"},
    };
    for (const auto& [text, standard] : same) {
        SCOPED_TRACE(platform::Utf16ToUtf8(text));
        // Without this, two texts that both fail would compare equal at -1.
        EXPECT_NE(Parse(standard), -1);
        EXPECT_EQ(Parse(text), Parse(standard));
    }
    EXPECT_TRUE(SelfLog().empty());
}

TEST_F(LoggerExtractTest, MalformedTimesNameTheirFault)
{
    // A field is read together with the separator after it, so 2023/09 fails at the year and
    // 2023-09/27 at the month. The messages are compared word for word, so a change of wording in
    // the parser must be repeated here.
    const std::pair<std::u16string, const char*> cases[] = {
        {u"", "failed to read year."},
        {u"2023/09/27T13:04:59Z", "failed to read year."},
        {u"99999999999-09-27T13:04:59Z", "failed to read year."},
        {u"2023-xx-27T13:04:59Z", "failed to read month."},
        {u"2023-09/27T13:04:59Z", "failed to read month."},
        {u"2023-09-27_13:04:59Z", "failed to read date."},
        {u"2023-09-27T13-04:59Z", "failed to read hour."},
        {u"2023-09-27T13:04-59Z", "failed to read minute."},
        {u"2023-09-27T13:04:xxZ", "failed to read second."},
        {u"2023-09-27T13:04:59.Z", "failed to read milli second."},
        {u"2023-09-27T13:04:59+09", "failed to read hour offset."},
        {u"2023-09-27T13:04:59+:00", "failed to read hour offset."},
        {u"2023-09-27T13:04:59+99999999999:00", "failed to read hour offset."},
        {u"2023-09-27T13:04:59+09:", "failed to minute offset."},
        {u"2023-09-27T13:04:59", "failed to read time offset."},
        {u"2023-09-27T13:04:59 +09:00", "failed to read time offset."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(text));
        // Each case expects exactly one line, so the lines of the case before must go.
        std::filesystem::remove(context.selfLogPath);
        EXPECT_EQ(Parse(text), -1);
        EXPECT_EQ(SelfLog(), std::vector<std::string>{std::string("e from_rfc3339: from_rfc3339() ") + message});
    }
    std::filesystem::remove(context.selfLogPath);
    // Called directly, because Parse takes a string object and cannot pass a null pointer.
    EXPECT_EQ(scrivet::from_rfc3339(context, nullptr), -1);
    EXPECT_EQ(SelfLog(), std::vector<std::string>{"e from_rfc3339: from_rfc3339() received null pointer."});
}

// Six lines: three errors (one with a bad time), a warning, a short line and
// an information record without terminator.
const char* const kFixture =
    "2023-09-27T13:04:59+09:00;e;0x00000001;p;A;x;y;0;first;f.cpp;1\r\n"  // 1695787499
    "2023-09-27T04:05:00+00:00;w;0x00000001;p;A;x;y;0;second;f.cpp;2\r\n"  // 1695787500
    "short\r\n"
    "2023-09-27_04:05:01+00:00;e;0x00000001;p;A;x;y;0;bad time;f.cpp;4\r\n"
    "2023-09-27T05:05:02+01:00;e;0x00000001;p;A;x;y;0;third;f.cpp;5\r\n"  // 1695787502
    "2023-09-27T04:05:03+00:00;i;0x00000001;p;A;x;y;0;last;f.cpp;6";      // 1695787503

// Receives what Collect is given. The default stopAfter of -1 never equals a number of records, so
// collecting then runs to the end.
struct Collected {
    std::vector<int> indices;
    std::vector<std::string> texts;
    int stopAfter = -1;
};

int Collect(const char* record, int index, void* user)
{
    auto* collected = static_cast<Collected*>(user);
    collected->indices.push_back(index);
    collected->texts.push_back(record);
    // Returning 0 ends the extraction. With stopAfter 3 the first two calls return 1 and the third
    // 0, after its record has been stored.
    return static_cast<int>(collected->indices.size()) == collected->stopAfter ? 0 : 1;
}

TEST_F(LoggerExtractTest, SelectsByLevelAndTime)
{
    WriteFile(dir / "app.log", Utf16Le(kFixture));
    const struct {
        const char* name;
        const char* levels;
        int64_t from, to;
        std::vector<int> indices;
    } cases[] = {
        {"every level", "*", kMin, kMax, {1, 2, 5, 6}},
        {"errors", "e", kMin, kMax, {1, 5}},
        {"errors and warnings", "we", 0, kMax, {1, 2, 5}},
        {"star among letters", "q*", 0, kMax, {1, 2, 5, 6}},
        {"empty levels", "", kMin, kMax, {}},
        {"null levels", nullptr, kMin, kMax, {}},
        {"one second", "*", 1695787500, 1695787500, {2}},
        {"swapped window", "*", 1695787502, 1695787499, {1, 2, 5}},
        {"second of the bad time only", "*", 1695787501, 1695787501, {}},
        {"window before the records", "*", 0, 1695787498, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collected collected;
        // No extraction can count -7, so the check also proves that count is written when nothing
        // matches.
        int count = -7;
        LOGGERINFO info = Info();
        EXPECT_EQ(scrivet::ExtractLog(context, &info, c.levels, c.from, c.to, &count, Collect, &collected), 0);
        EXPECT_EQ(collected.indices, c.indices);
        EXPECT_EQ(count, static_cast<int>(c.indices.size()));
        // Without callback the count is the same.
        count = -7;
        EXPECT_EQ(scrivet::ExtractLog(context, &info, c.levels, c.from, c.to, &count, nullptr, nullptr), 0);
        EXPECT_EQ(count, static_cast<int>(c.indices.size()));
    }
}

TEST_F(LoggerExtractTest, CallbackGetsRecordsWithoutTerminatorAndMayStop)
{
    WriteFile(dir / "app.log", Utf16Le(kFixture));
    LOGGERINFO info = Info();
    Collected all;
    ASSERT_EQ(scrivet::ExtractLog(context, &info, "*", kMin, kMax, nullptr, Collect, &all), 0);
    ASSERT_EQ(all.texts.size(), 4u);
    EXPECT_EQ(all.texts[0], "2023-09-27T13:04:59+09:00;e;0x00000001;p;A;x;y;0;first;f.cpp;1");
    EXPECT_EQ(all.texts[3], "2023-09-27T04:05:03+00:00;i;0x00000001;p;A;x;y;0;last;f.cpp;6");

    for (int stopAfter : {1, 3}) {
        SCOPED_TRACE(stopAfter);
        Collected stopping;
        stopping.stopAfter = stopAfter;
        int count = 0;
        EXPECT_EQ(scrivet::ExtractLog(context, &info, "*", kMin, kMax, &count, Collect, &stopping), 0);
        EXPECT_EQ(count, stopAfter);
        EXPECT_EQ(static_cast<int>(stopping.indices.size()), stopAfter);
    }
}

TEST_F(LoggerExtractTest, SelfLogNotesSkippedLinesAndSwappedWindow)
{
    WriteFile(dir / "app.log", Utf16Le(kFixture));
    LOGGERINFO info = Info();
    int count = 0;
    ASSERT_EQ(scrivet::ExtractLog(context, &info, "*", 1695787503, 0, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(SelfLog(), (std::vector<std::string>{
                             "w alExtract: swapping \"from\" and \"to\" parameter in alExtract.",
                             "d log_should_be_extracted: Record string is null or too short.",
                             "e from_rfc3339: from_rfc3339() failed to read date.",
                         }));
}

TEST_F(LoggerExtractTest, ByteOrderMarkAndSurrogateLettersAndLongSeparators)
{
    // A record written with a two-character separator and one whose letter
    // lies outside the basic plane.
    LOGGERINFO info = Info();
    SetField(info.FieldSep, "||");
    ASSERT_EQ(Write(info, U'e', "one"), 0);
    ASSERT_EQ(Write(info, U'w', "two"), 0);
    ASSERT_EQ(Write(info, U'😀', "three"), 0);
    // The level has to be found after the whole separator: if only one character of "||" were
    // skipped, the letter would appear to be "|", and the last case shows that it selects nothing.
    // The emoji takes two UTF-16 units in the log and four UTF-8 bytes in the level text, and both
    // must give the same letter.
    const struct {
        const char* levels;
        std::vector<int> indices;
    } cases[] = {{"w", {2}}, {"e", {1}}, {"😀", {3}}, {"|", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        Collected collected;
        EXPECT_EQ(scrivet::ExtractLog(context, &info, c.levels, kMin, kMax, nullptr, Collect, &collected), 0);
        EXPECT_EQ(collected.indices, c.indices);
    }

    WriteFile(dir / "bom.log", "\xFF\xFE" + Utf16Le(kFixture));
    LOGGERINFO bom = Info("bom.log");
    int count = 0;
    EXPECT_EQ(scrivet::ExtractLog(context, &bom, "e", kMin, kMax, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(LoggerExtractTest, FailuresAndTheirCounts)
{
    LOGGERINFO info = Info();
    int count = 99;
    // The log does not exist yet. This sets count to 0 and leaves no line in the self log, as the
    // exact comparison further down shows.
    EXPECT_EQ(scrivet::ExtractLog(context, &info, "*", kMin, kMax, &count, nullptr, nullptr), 2);
    EXPECT_EQ(count, 0);

    count = 99;
    // Without settings the call returns 3 before it touches count, so the 99 stays.
    EXPECT_EQ(scrivet::ExtractLog(context, nullptr, "*", kMin, kMax, &count, nullptr, nullptr), 3);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(SelfLog(), std::vector<std::string>{"e alExtract: NULL LOGGERINFO received in alExtract."});

    WriteFile(dir / "app.log", Utf16Le(kFixture));
    // Holds the log's lock for the rest of the test. The extraction waits at least 1000 ms by the
    // fixture's clock, then gives up with 4 and leaves count as it was.
    loggertest::LockHolder holder((dir / "app.log").string());
    EXPECT_EQ(scrivet::ExtractLog(context, &info, "*", kMin, kMax, &count, nullptr, nullptr), 4);
    EXPECT_EQ(count, 99);
    EXPECT_GE(clock.TotalSlept(), 1000ms);
}

}  // namespace
