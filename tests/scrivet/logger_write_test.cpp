/*
 * Checks what a single write puts on disk and what it returns. Most tests take settings from Info,
 * change one of them, write through Write or WriteRecord and compare the file with the full
 * expected text. The results are 0 for written, 1 for held back by the level, 2 for not writable,
 * 3 for missing settings and 4 for a lock that stayed busy. The lock tests let a LockHolder own
 * the lock on another thread, while the writer's waits are added up on the stopped clock.
 */
#include <filesystem>
#include <cstdio>
#include <functional>
#include <optional>

#include "src/scrivet/log_lock.h"
#include "src/scrivet/log_record.h"
#include "tests/scrivet/logger_fixture.h"
#include "tests/support/small_tmpfs.h"

namespace {

using loggertest::ExpectedRecord;
using loggertest::LockHolder;
using loggertest::SetField;
using loggertest::Utf16Le;
using testsupport::ReadFile;
using namespace std::chrono_literals;

class LoggerWriteTest : public loggertest::LoggerTest {};

TEST_F(LoggerWriteTest, GoldenRecordDecodesWithIconvAndHasNoByteOrderMark)
{
    if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "iconv not installed";
    // Replaces the fixture's UTC until the test ends, so 04:04:59 UTC must appear as
    // 13:04:59+09:00.
    testsupport::ScopedEnv tokyo("TZ", "Asia/Tokyo");
    LOGGERINFO info = Info();
    // Only a write that creates the file can show whether a byte-order mark is put in front.
    ASSERT_FALSE(std::filesystem::exists(dir / "app.log"));
    const char* message = "Grüße, 日本, 😀";
    ASSERT_EQ(scrivet::WriteRecord(context, "/home/dev/src/quibmedia/hmiparser.cpp", 412, &info, "ReadHmiFile",
                                   "libqunbclMedia.so", 3001, U'e', message),
              0);
    // Null texts and a null message are written as "(null)", but a null source path leaves its
    // field empty.
    ASSERT_EQ(scrivet::WriteRecord(context, nullptr, 0, &info, nullptr, nullptr, 0, U'w', nullptr), 0);

    const std::string bytes = ReadFile(dir / "app.log");
    ASSERT_GE(bytes.size(), 2u);
    // The first unit must be the '2' of the year, bytes 0x32 0x00. The explicit length keeps the
    // NUL, which would otherwise end the string.
    EXPECT_EQ(bytes.substr(0, 2), std::string("2\0", 2));
    // Decoding with iconv is independent of the fixture's own conversion, which might share a
    // mistake with the writer.
    auto decoded = testsupport::RunCommand({"iconv", "-f", "UTF-16LE", "-t", "UTF-8"}, bytes);
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output,
              "2023-09-27T13:04:59+09:00;e;0x000004d2;qunptvl;APP;ReadHmiFile;libqunbclMedia.so;3001;"
              "Grüße, 日本, 😀;hmiparser.cpp;412\r\n"
              "2023-09-27T13:04:59+09:00;w;0x000004d2;qunptvl;APP;(null);(null);0;(null);;0\r\n");
}

// One record and its expected line. The settings function changes a fresh LOGGERINFO before the
// write.
struct FieldCase {
    const char* name;
    std::function<void(LOGGERINFO&)> settings;
    std::string source;  // "<null>" for a null path
    int line;
    unsigned int code;
    std::string expected;
};

TEST_F(LoggerWriteTest, FieldsAndSeparators)
{
    const std::string head = "2023-09-27T04:04:59+00:00;i;0x000004d2;qunptvl;APP;t1;t2;";
    const std::string long258 = "/" + std::string(249, 'd') + "/abc.cpp";  // 258 bytes: fits with its NUL
    // One byte longer than the path above, so with its NUL it needs 260 bytes. Such a path is not
    // cut down to its file name.
    const std::string long259 = "/" + std::string(249, 'd') + "/abcd.cpp";
    // Info leaves both separators zeroed, and the log then shows ";" and CR LF. Line and code are
    // printed unsigned, so line -1 becomes 4294967295.
    const FieldCase cases[] = {
        {"defaults", [](LOGGERINFO&) {}, "src/src.cpp", 7, 42, head + "42;new;src.cpp;7\r\n"},
        {"null source path", [](LOGGERINFO&) {}, "<null>", 7, 0, head + "0;new;;7\r\n"},
        {"backslash folders", [](LOGGERINFO&) {}, "C:\\work\\x.cpp", 1, 0, head + "0;new;x.cpp;1\r\n"},
        {"unsigned line and code", [](LOGGERINFO&) {}, "a.cpp", -1, 4294967295u,
         head + "4294967295;new;a.cpp;4294967295\r\n"},
        {"source that fits", [](LOGGERINFO&) {}, long258, 1, 0, head + "0;new;abc.cpp;1\r\n"},
        {"source too long is written whole", [](LOGGERINFO&) {}, long259, 1, 0,
         head + "0;new;" + long259 + ";1\r\n"},
        {"two-character separators",
         [](LOGGERINFO& info) {
             SetField(info.FieldSep, "||");
             SetField(info.RecordSep, "#\n");
         },
         "s.cpp", 3, 0,
         "2023-09-27T04:04:59+00:00||i||0x000004d2||qunptvl||APP||t1||t2||0||new||s.cpp||3#\n"},
        {"non-ASCII separator and application",
         [](LOGGERINFO& info) {
             SetField(info.FieldSep, "§");
             SetField(info.AppId, "Tavolin – 3");
         },
         "s.cpp", 3, 0, "2023-09-27T04:04:59+00:00§i§0x000004d2§qunptvl§Tavolin – 3§t1§t2§0§new§s.cpp§3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "app.log");
        LOGGERINFO info = Info();
        c.settings(info);
        // A std::string cannot hold a null pointer, so the marker text stands for it in the table.
        const char* source = c.source == "<null>" ? nullptr : c.source.c_str();
        ASSERT_EQ(scrivet::WriteRecord(context, source, c.line, &info, "t1", "t2", c.code, U'i', "new"), 0);
        EXPECT_EQ(Log(), c.expected);
    }
}

TEST_F(LoggerWriteTest, ProcessAndProgramFields)
{
    context.processId = 0x7fffffff;
    // An empty program name is written as "unknown", so the field is not left blank.
    context.programName.clear();
    LOGGERINFO info = Info();
    ASSERT_EQ(Write(info), 0);
    EXPECT_EQ(loggertest::Split(Log(), ";")[2], "0x7fffffff");
    EXPECT_EQ(loggertest::Split(Log(), ";")[3], "unknown");
}

TEST_F(LoggerWriteTest, TimeFieldMatchesDate)
{
    if (!testsupport::HaveCommand("date")) GTEST_SKIP() << "date not installed";
    // The zones cover offsets with half hours, both signs and the clock change: in Berlin
    // 1711846799 is 01:59:59+01:00, and one second later it is 03:00:00+02:00.
    const struct {
        const char* zone;
        int64_t time;
    } cases[] = {
        {"UTC", loggertest::kExampleTime},
        {"Asia/Tokyo", loggertest::kExampleTime},
        {"America/St_Johns", loggertest::kExampleTime},  // -02:30 in summer
        {"America/St_Johns", 1700000000},        // -03:30 in winter
        {"Pacific/Marquesas", 1700000000},       // -09:30
        {"Asia/Kolkata", 1700000000},            // +05:30
        {"Europe/Berlin", 1711846799},           // one second before the spring change
        {"Europe/Berlin", 1711846800},
        {"Africa/Monrovia", 0},                  // -00:44:30: the sign of an offset below one hour
        {"UTC", -86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
        // The date command serves as the reference, so no expected text is kept here. Its output
        // ends in a line feed, which the comparison below adds to the formatted time.
        auto oracle = testsupport::RunCommand(
            {"env", std::string("TZ=") + c.zone, "date", "-d", "@" + std::to_string(c.time), "+%Y-%m-%dT%H:%M:%S%:z"});
        ASSERT_EQ(oracle.exitCode, 0);
        testsupport::ScopedEnv zone("TZ", c.zone);
        EXPECT_EQ(scrivet::FormatRfc3339(std::chrono::system_clock::time_point{std::chrono::seconds{c.time}}) + "\n",
                  oracle.output);
    }
}

// Returning 0 means that no runtime level is given, so the level set in the settings decides.
int ProviderNone(char*, int)
{
    return 0;
}
// A nonzero return makes the text in the buffer replace the level set. With "ew" in the settings
// and "d" from here, 'e' is held back and 'd' is written.
int ProviderD(char* out, int capacity)
{
    return std::snprintf(out, static_cast<size_t>(capacity), "d") > 0;
}
int ProviderStar(char* out, int capacity)
{
    return std::snprintf(out, static_cast<size_t>(capacity), "*") > 0;
}

TEST_F(LoggerWriteTest, LevelFilter)
{
    // A '*' anywhere in the set passes any letter, as "x*y" does with 't', and an empty set passes
    // none. Letters are compared as whole characters and by case: 'E' does not match "e", 'e' does
    // not match "é", and an emoji of two UTF-16 units still counts as one letter.
    const struct {
        const char* set;
        LOGGER_RUNTIME_LEVEL provider;
        char32_t letter;
        int result;
    } cases[] = {
        {"ew", nullptr, U'e', 0},           {"ew", nullptr, U'w', 0},      {"ew", nullptr, U'd', 1},
        {"*", nullptr, U'd', 0},            {"x*y", nullptr, U't', 0},     {"", nullptr, U'e', 1},
        {"ew", ProviderNone, U'e', 0},      {"ew", ProviderNone, U'd', 1}, {"ew", ProviderD, U'e', 1},
        {"ew", ProviderD, U'd', 0},         {"", ProviderStar, U't', 0},   {"é", nullptr, U'é', 0},
        {"é", nullptr, U'e', 1},            {"e", nullptr, U'E', 1},       {"😀", nullptr, U'😀', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + (c.provider ? " with provider" : "") + " letter " +
                     std::to_string(static_cast<unsigned>(c.letter)));
        std::filesystem::remove(dir / "app.log");
        LOGGERINFO info = Info();
        SetField(info.level, c.set);
        info.runtimeLevel = c.provider;
        EXPECT_EQ(Write(info, c.letter), c.result);
        // A record held back by its level must not even create an empty log.
        EXPECT_EQ(std::filesystem::exists(dir / "app.log"), c.result == 0);
    }
    EXPECT_TRUE(SelfLog().empty());
}

TEST_F(LoggerWriteTest, LevelSetThatDoesNotFitPassesNothing)
{
    // 63 letters fit with their NUL and 64 do not. In the last two cases the field is filled to
    // its end without a NUL, and a provider that returns a set of its own makes its length
    // irrelevant.
    const struct {
        std::string set;
        LOGGER_RUNTIME_LEVEL provider;
        int result;
        const char* selfLog;
    } cases[] = {
        {std::string(63, 'i'), nullptr, 0, nullptr},
        {std::string(64, 'i'), nullptr, 1, "e log_should_be_written: failed to copy default loglevel."},
        {std::string(sizeof(LOGGERINFO::level), 'i'), ProviderNone, 1,
         "e log_should_be_written: failed to get runtime loglevel and to copy default loglevel."},
        {std::string(sizeof(LOGGERINFO::level), 'i'), ProviderStar, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set.size()) + " letters");
        // Each case must see just its own self log record.
        std::filesystem::remove(context.selfLogPath);
        LOGGERINFO info = Info();
        // SetField insists on room for the NUL, so the bytes are copied by hand to allow a field
        // without one.
        std::memcpy(info.level, c.set.data(), std::min(c.set.size(), sizeof info.level));
        if (c.set.size() < sizeof info.level) info.level[c.set.size()] = '\0';
        info.runtimeLevel = c.provider;
        EXPECT_EQ(Write(info), c.result);
        if (c.selfLog) {
            EXPECT_EQ(SelfLog(), std::vector<std::string>{c.selfLog});
        } else {
            EXPECT_TRUE(SelfLog().empty());
        }
    }
}

TEST_F(LoggerWriteTest, SelfLogFollowsItsVariable)
{
    LOGGERINFO info = Info();
    // A set of 64 letters is too long, so each write below returns 1 and has an 'e' message to
    // report to the self log.
    SetField(info.level, std::string(64, 'i'));
    const struct {
        std::optional<std::string> value;
        bool written;
    } cases[] = {{std::nullopt, false}, {"", false}, {"w", false}, {"we", true}, {"*", true}};
    // The self log takes the message only if the variable contains 'e' or '*'. Unset, empty and
    // "w" therefore leave no file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        std::filesystem::remove(context.selfLogPath);
        testsupport::ScopedEnv variable("SCRIVET_DOGFOOD_LEVEL", c.value);
        EXPECT_EQ(Write(info), 1);
        EXPECT_EQ(std::filesystem::exists(context.selfLogPath), c.written);
    }
}

TEST_F(LoggerWriteTest, NullSettingsAndUnopenableFile)
{
    EXPECT_EQ(scrivet::WriteRecord(context, "a.cpp", 1, nullptr, "t1", "t2", 0, U'e', "m"), 3);

    // A log whose folder is missing: every open attempt fails, 5 ms apart.
    LOGGERINFO info = Info("missing/app.log");
    EXPECT_EQ(Write(info), 2);
    // Checked before the next failing writes can add to the count: 10 sleeps of 5 ms make 50 ms.
    EXPECT_EQ(clock.SleepCount(), 10);
    EXPECT_EQ(clock.TotalSlept(), 50ms);

    LOGGERINFO noPath = Info();
    noPath.path[0] = '\0';
    EXPECT_EQ(Write(noPath), 2);
    // A letter that is no character cannot be written.
    EXPECT_EQ(Write(Info(), static_cast<char32_t>(0xD800)), 2);
    // The write with the impossible letter must not leave an empty log behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "app.log"));
}

TEST_F(LoggerWriteTest, HeldLockDropsTheRecordAfterFiftyMilliseconds)
{
    testsupport::WriteFile(dir / "app.log", Utf16Le("old\r\n"));
    LockHolder holder((dir / "app.log").string());
    EXPECT_EQ(Write(Info()), 4);
    EXPECT_GE(clock.TotalSlept(), 50ms);
    EXPECT_LT(clock.TotalSlept(), 60ms);
    // The refused record left no partial text in the log.
    EXPECT_EQ(Log(), "old\r\n");
}

TEST_F(LoggerWriteTest, EverySpellingOfOnePathSharesOneLock)
{
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    const std::filesystem::path log = dir / "sub" / "app.log";
    // The same file by way of ".", "..", a linked folder and a doubled slash. The write below uses
    // the plain path, so it meets the lock only if both spellings lead to the same one.
    const std::string spellings[] = {
        (dir / "sub" / "." / "app.log").string(),
        (dir / "sub" / ".." / "sub" / "app.log").string(),
        (dir / "link" / "app.log").string(),
        (dir / "sub//app.log").string(),
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling);
        // The lock is taken while the file does not exist yet; the file
        // appears meanwhile. Both must still be the same lock.
        std::filesystem::remove(log);
        LockHolder holder(spelling);
        testsupport::WriteFile(log, Utf16Le("old\r\n"));
        EXPECT_EQ(Write(Info("sub/app.log")), 4);
        EXPECT_EQ(Log("sub/app.log"), "old\r\n");
    }
    // The lock of another file is another lock.
    LockHolder other((dir / "sub" / "other.log").string());
    // The log exists from the last pass and its holder is gone, so only the lock of other.log is
    // held now.
    EXPECT_EQ(Write(Info("sub/app.log")), 0);
}

TEST_F(LoggerWriteTest, RelativePathSharesTheLockOfItsAbsoluteForm)
{
    const auto old = std::filesystem::current_path();
    // The lock name of a relative path depends on the current folder, which is restored at the end
    // for the tests that follow.
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(scrivet::LogLockName("app.log"), scrivet::LogLockName((dir / "app.log").string()));
    EXPECT_NE(scrivet::LogLockName("app.log"), scrivet::LogLockName((dir / "app2.log").string()));
    std::filesystem::current_path(old);
}

// Two names of one file (hard links) are one log: holding it through one
// name keeps writers through the other out.
TEST_F(LoggerWriteTest, HardLinkedNamesShareTheFilesLock)
{
    testsupport::WriteFile(dir / "app.log", Utf16Le("old\r\n"));
    std::filesystem::create_directory(dir / "other");
    std::filesystem::create_hard_link(dir / "app.log", dir / "other" / "same.log");
    {
        // The inner block ends the holder's life, so the write after it finds the lock free.
        LockHolder holder((dir / "app.log").string());
        EXPECT_EQ(Write(Info("other/same.log")), 4);
        EXPECT_EQ(Log(), "old\r\n");
    }
    EXPECT_EQ(Write(Info("other/same.log")), 0);
    // Written through one name and read through the other, which shows that both still lead to one
    // file.
    EXPECT_EQ(Log(), "old\r\n" + ExpectedRecord("new"));
}

// Records written to a disk that fills up and is freed again: the ones that
// did not fit are dropped whole, and every line of the file is a record.
TEST_F(LoggerWriteTest, FullDiskDropsWholeRecordsOnly)
{
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    // Filled by hand, because Info would place the log in the test folder and not on the small
    // disk.
    LOGGERINFO info{};
    SetField(info.path, (disk / "app.log").string());
    SetField(info.AppId, "APP");
    // A record with this message has 771 units, or 1542 bytes. With pages of 4096 bytes, two
    // records take 3084 bytes of the first page, and a third would end at 4626 and need a page
    // that the full disk cannot give.
    SetField(info.level, "*");
    // A long message, so that the last record meets the end of the disk
    // half-way through.
    const std::string message(700, 'm');
    ASSERT_EQ(Write(info, U'i', message.c_str()), 0);
    ASSERT_TRUE(disk.FillUp());
    // Starts at 1 for the record written before the disk was filled.
    int written = 1;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        const int result = Write(info, U'i', message.c_str());
        (result == 0 ? written : refused) += 1;
        EXPECT_TRUE(result == 0 || result == 2) << result;
    }
    // Without a refused record the disk was not really full and the test would show nothing.
    EXPECT_GT(refused, 0);
    disk.Free();
    // This record is appended where the last whole one ended. Remains of a refused record would
    // run into it and break the comparison below.
    ASSERT_EQ(Write(info, U'i', "after"), 0);
    ++written;

    const std::string log = loggertest::FromUtf16Le(ReadFile(disk / "app.log"));
    std::vector<std::string> lines = loggertest::Split(log, "\r\n");
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    // The log must hold as many lines as there were writes that returned 0, so a refused record
    // leaves no line and an accepted one is not lost.
    ASSERT_EQ(static_cast<int>(lines.size()), written);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string expected = ExpectedRecord(i + 1 == lines.size() ? "after" : message);
        EXPECT_EQ(lines[i] + "\r\n", expected);
    }
}

}  // namespace
