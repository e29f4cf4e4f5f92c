/*
 * Checks how a log that has reached its size limit is rotated, both ahead of a record and through
 * a direct RotateLog call. Mode 2 moves the whole log to ".bak", and mode 4 cuts the first line
 * off the front in the cases here. The tables give the text before and after, as UTF-8 that is
 * turned into UTF-16LE for the disk. The later tests make rotation fail on purpose and check that
 * the log keeps its content, that no work file remains and that the self log names the reason.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/atomic_file.h"
#include "src/scrivet/log_rotation.h"
#include "tests/scrivet/logger_fixture.h"

namespace {

using loggertest::ExpectedRecord;
using loggertest::SetField;
using loggertest::Utf16Le;
using testsupport::ReadFile;
using testsupport::WriteFile;
using namespace std::chrono_literals;

// A line of `units` UTF-16 units, CR LF included.
std::string Line(size_t units, char fill)
{
    // Needs at least 2 units, since a smaller size would wrap around in the subtraction. Line(50,
    // 'a') is 48 letters plus CR LF, or 100 bytes on disk.
    return std::string(units - 2, fill) + "\r\n";
}

const std::string kBom = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

class LoggerRotationTest : public loggertest::LoggerTest {
protected:
    // The hook is set through a free function and would outlive the test, making writes in later
    // tests fail. TearDown also runs when an ASSERT ends a test early.
    void TearDown() override { platform::SetWriteFaultHookForTesting(nullptr); }
};

// One log before and after a write. maxsize counts bytes on disk, which is twice the number of
// UTF-16 units in the texts.
struct RotationCase {
    const char* name;
    int rotation;
    uint64_t maxsize;
    std::string before;                 // the log before the record, UTF-8
    std::optional<std::string> backup;  // an existing ".bak"
    std::string after;                  // the log after, without the new record
    std::optional<std::string> backupAfter;
};

TEST_F(LoggerRotationTest, RotationBeforeEachRecord)
{
    const std::string a50 = Line(50, 'a');  // 100 bytes
    const std::string longLine = Line(300000, 'L');  // longer than any read buffer
    // The limit is inclusive: 100 bytes rotate at maxsize 100, 98 bytes do not. In mode 4 three
    // lines of 40 bytes make 120, and dropping the first leaves 80. The case with long lines shows
    // that just one line goes even when the rest, over 600,000 bytes, is still far above the
    // limit.
    const RotationCase cases[] = {
        {"mode 2 at the limit exactly", 2, 100, a50, std::nullopt, "", a50},
        {"mode 2 below the limit", 2, 100, Line(49, 'a'), std::nullopt, Line(49, 'a'), std::nullopt},
        {"mode 2 replaces an older backup", 2, 100, a50, "older\r\n", "", a50},
        {"mode 2 with maxsize 0 keeps 100 MiB", 2, 0, Line(5000, 'a'), std::nullopt, Line(5000, 'a'), std::nullopt},
        {"mode 4 one line at the limit", 4, 100, a50, std::nullopt, "", std::nullopt},
        {"mode 4 drops the oldest line", 4, 100, Line(20, 'a') + Line(20, 'b') + Line(20, 'c'), std::nullopt,
         Line(20, 'b') + Line(20, 'c'), std::nullopt},
        {"mode 4 skips a byte-order mark", 4, 100, kBom + Line(30, 'a') + Line(30, 'b'), std::nullopt, Line(30, 'b'),
         std::nullopt},
        {"mode 4 terminator without line feed", 4, 100, "x|y|z|" + std::string(44, 'w'), std::nullopt, "",
         std::nullopt},
        {"mode 4 last line without terminator", 4, 10, Line(10, 'a') + "tail", std::nullopt, "tail", std::nullopt},
        {"mode 4 lines longer than the buffer", 4, 100, longLine + longLine + Line(3, 'c'), std::nullopt,
         longLine + Line(3, 'c'), std::nullopt},
        {"mode 4 below the limit", 4, 1000, a50, std::nullopt, a50, std::nullopt},
        {"unknown mode rotates nothing", 3, 10, a50, std::nullopt, a50, std::nullopt},
        {"mode 0 rotates nothing", 0, 10, a50, std::nullopt, a50, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A backup left by the previous case would spoil the file list, so the folder is built
        // anew.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteFile(dir / "app.log", Utf16Le(c.before));
        if (c.backup) WriteFile(dir / "app.log.bak", Utf16Le(*c.backup));
        LOGGERINFO info = Info();
        info.rotation = c.rotation;
        info.maxsize = c.maxsize;

        ASSERT_EQ(Write(info), 0);
        // The comparison sits inside EXPECT_TRUE, so a mismatch does not print logs of more than a
        // megabyte.
        EXPECT_TRUE(ReadFile(dir / "app.log") == Utf16Le(c.after + ExpectedRecord("new")));
        if (c.backupAfter) {
            EXPECT_TRUE(ReadFile(dir / "app.log.bak") == Utf16Le(*c.backupAfter));
            EXPECT_EQ(Files(), (std::vector<std::string>{"app.log", "app.log.bak"}));
        } else {
            EXPECT_EQ(Files(), std::vector<std::string>{"app.log"});
        }
    }
    EXPECT_TRUE(SelfLog().empty());
}

TEST_F(LoggerRotationTest, RotateResults)
{
    const std::string a50 = Line(50, 'a');
    // The results are 0 for rotated, 1 for nothing to do and 2 for not possible. The log is 100
    // bytes long, so a maxsize of 101 is not reached, while 100 and 99 are.
    const struct {
        const char* name;
        bool exists;
        int rotation;
        uint64_t maxsize;
        int result;
        std::string after;
    } cases[] = {
        {"missing file", false, 2, 10, 1, ""},
        {"rotation 0", true, 0, 10, 1, a50},
        {"below the limit", true, 2, 101, 1, a50},
        {"mode 3 over the limit", true, 3, 10, 2, a50},
        {"mode 2 over the limit", true, 2, 100, 0, ""},
        {"mode 4 over the limit", true, 4, 99, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        if (c.exists) WriteFile(dir / "app.log", Utf16Le(a50));
        LOGGERINFO info = Info();
        info.rotation = c.rotation;
        info.maxsize = c.maxsize;
        EXPECT_EQ(scrivet::RotateLog(context, &info), c.result);
        if (c.exists) {
            EXPECT_EQ(Log(), c.after);
        }
    }
    EXPECT_EQ(scrivet::RotateLog(context, nullptr), 1);
}

TEST_F(LoggerRotationTest, AllWorkNamesTakenLeavesTheLogAlone)
{
    const std::string before = Line(50, 'a') + Line(50, 'b');
    WriteFile(dir / "app.log", Utf16Le(before));
    // Takes all suffixes from ".000" to ".999", so mode 4 finds no name for its work file.
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "app.log.%03d", i);
        WriteFile(dir / name, "");
    }
    LOGGERINFO info = Info();
    info.rotation = 4;
    info.maxsize = 100;
    EXPECT_EQ(scrivet::RotateLog(context, &info), 2);
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(SelfLog(), std::vector<std::string>{"e create_uniq_path: digits for unique suffix exhausted."});

    // Writing goes on without the rotation.
    EXPECT_EQ(Write(info), 0);
    EXPECT_EQ(Log(), before + ExpectedRecord("new"));
    // The 1000 placeholders and the log itself, so neither call added a file.
    EXPECT_EQ(Files().size(), 1001u);
}

TEST_F(LoggerRotationTest, WorkNameIsFreeSiblingWithThreeDigits)
{
    // The example time is a whole second, so the clock now shows 345 ms past a second and the
    // search starts at ".345". That name is taken, which leads to ".346".
    clock.Advance(12345ms);
    WriteFile(dir / "app.log.345", "");
    std::string work;
    ASSERT_TRUE(scrivet::create_uniq_path(context, (dir / "app.log").string(), work));
    EXPECT_EQ(work, (dir / "app.log.346").string());

    // The dot and three digits bring this path to exactly LOGGERINFO_PATH_SIZE characters, leaving
    // no room for the NUL.
    const std::string tooLong(LOGGERINFO_PATH_SIZE - 4, 'x');
    EXPECT_FALSE(scrivet::create_uniq_path(context, tooLong, work));
    const auto records = SelfLog();
    // Each of the 1000 suffixes is tried and logged as too long, followed by one record that the
    // digits ran out.
    ASSERT_EQ(records.size(), 1001u);
    EXPECT_EQ(records.front(), "e create_uniq_path: failed to copy or concatenate file path.");
    EXPECT_EQ(records.back(), "e create_uniq_path: digits for unique suffix exhausted.");
}

TEST_F(LoggerRotationTest, FailedCopyLeavesTheLogAndNoWorkFile)
{
    const std::string before = Line(50, 'a') + Line(50, 'b');
    WriteFile(dir / "app.log", Utf16Le(before));
    // Each write that consults the hook now fails as if the disk were full.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    LOGGERINFO info = Info();
    info.rotation = 4;
    info.maxsize = 100;
    EXPECT_EQ(scrivet::RotateLog(context, &info), 2);
    EXPECT_EQ(Log(), before);
    // The unfinished copy must be removed again, or it would occupy one of the work names.
    EXPECT_EQ(Files(), std::vector<std::string>{"app.log"});
    EXPECT_EQ(SelfLog(), std::vector<std::string>{"e rotate_mode_4: write failed or read did not reach to EOF."});
}

TEST_F(LoggerRotationTest, UnreadableLogIsNotRotated)
{
    // A folder under the log's name exists but cannot be read as a log.
    std::filesystem::create_directory(dir / "app.log");
    // Called directly, so that the size and mode checks of RotateLog play no part.
    EXPECT_FALSE(scrivet::rotate_mode_4(context, (dir / "app.log").string()));
    EXPECT_EQ(SelfLog(), std::vector<std::string>{"e rotate_mode_4: reader.start() failed."});
    EXPECT_EQ(Files(), std::vector<std::string>{"app.log"});
}

TEST_F(LoggerRotationTest, HeldLockFailsAfterOneSecond)
{
    WriteFile(dir / "app.log", Utf16Le(Line(50, 'a')));
    loggertest::LockHolder holder((dir / "app.log").string());
    LOGGERINFO info = Info();
    info.rotation = 2;
    info.maxsize = 10;
    EXPECT_EQ(scrivet::RotateLog(context, &info), 2);
    // The waiting happens on the stopped clock, which adds up the sleeps, so the second is counted
    // and not spent.
    EXPECT_GE(clock.TotalSlept(), 1000ms);
    EXPECT_LT(clock.TotalSlept(), 1010ms);
    EXPECT_EQ(Files(), std::vector<std::string>{"app.log"});
}

}  // namespace
