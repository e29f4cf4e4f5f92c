// The result log's bytes.

#include <gtest/gtest.h>

#include <ctime>

#include "common/batch/log_file_admin.h"
#include "common/batch/tavolin_admin.h"
#include "common/foundation/local_time.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"

namespace {

// Switches the process to UTC for one test, so that the local time lines have fixed text.
class LocalTimeIsUtc {
public:
    // Members are set up before the constructor body runs, so TZ already holds UTC when tzset
    // reads it.
    LocalTimeIsUtc() { ::tzset(); }
    ~LocalTimeIsUtc() { ::tzset(); }

private:
    testsupport::ScopedEnv tz_{"TZ", "UTC"};
};

TEST(ResultLog, BlocksAreAppendedWithTimeLineAndCrLf)
{
    LocalTimeIsUtc utc;
    testsupport::TempDir dir;
    platform::ManualClock clock;  // 2023-11-14 22:13:20 UTC
    CLogFileAdmin log("qunptvl -s /add -e \"a b.am1x\"", (dir / "r.log").string(), clock);
    log.AddLine("first,line");
    // Text from the first CR or LF onwards is dropped, so one added line can't become two in the
    // file.
    log.AddLine("cut here\r\nnot this");
    log.AddLine("also\ncut");
    log.AddLine("Médias ✓");
    ASSERT_TRUE(log.Write());
    // 22:13:20 plus 10:00:07 passes midnight and gives 8:13:27 on the 15th; the hour has no
    // leading zero.
    clock.Advance(std::chrono::seconds(3600 * 10 + 7));
    // Writing doesn't clear the lines, so the second block repeats them under a new time.
    ASSERT_TRUE(log.Write());
    // The literals are split after \xA9 because the d of "dias" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(testsupport::ReadFile(dir / "r.log"),
              "2023-11-14-22-13-20\r\nqunptvl -s /add -e \"a b.am1x\"\r\nfirst,line\r\ncut here\r\nalso\r\n"
              "M\xC3\xA9" "dias \xE2\x9C\x93\r\n"
              "2023-11-15-8-13-27\r\nqunptvl -s /add -e \"a b.am1x\"\r\nfirst,line\r\ncut here\r\nalso\r\n"
              "M\xC3\xA9" "dias \xE2\x9C\x93\r\n");
    EXPECT_EQ(LocalTimeLine(platform::Clock::WallTime(std::chrono::seconds(1767258307))), "2026-1-1-9-5-7");
}

TEST(ResultLog, ControlCharactersAreEscapedAndTheRestKept)
{
    // Backslashes, quotes and UTF-8 bytes pass through unchanged. CR, LF and tab get short
    // escapes, while other control bytes, DEL included, become \x and two uppercase digits. The
    // explicit length 4 is needed because the string starts with a NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"plain, text \\ \"q\"", "plain, text \\ \"q\""},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
        {"M\xC3\xA9" "dias \xE2\x9C\x93", "M\xC3\xA9" "dias \xE2\x9C\x93"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapedLogText(text), escaped);
}

TEST(ResultLog, MissingFolderFailsAndFailureLineUsesACopy)
{
    testsupport::TempDir dir;
    CLogFileAdmin lost("h", (dir / "none" / "r.log").string());
    EXPECT_FALSE(lost.Write());
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));

    CLogFileAdmin log("h", (dir / "r.log").string());
    log.AddLine("pending");
    // The failure line goes to the file after the pending line, yet the log's own list must stay
    // as it was.
    EXPECT_TRUE(WriteErrorResultLine(log, "fe80::1", "Dev", "detail", kBatchBackup));
    EXPECT_EQ(log.GetLines(), std::vector<std::string>{"pending"});
    const std::string text = testsupport::ReadFile(dir / "r.log");
    EXPECT_NE(text.find("\r\nh\r\npending\r\nfe80::1,Dev,0,backup_ng,detail\r\n"), std::string::npos) << text;
    EXPECT_EQ(FailureWord(999), "");
}

// Blocks written while the disk is full are left out whole: once it is
// freed, the file is a run of complete blocks, none joined to another.
TEST(ResultLog, FullDiskLeavesOnlyWholeBlocks)
{
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    platform::ManualClock clock;
    const std::string path = (disk / "r.log").string();
    CLogFileAdmin first("HDR", path, clock);
    first.AddLine("first");
    ASSERT_TRUE(first.Write());
    ASSERT_TRUE(disk.FillUp());
    // Long lines, so that a block meets the end of the disk part-way
    // through the last page the log already holds.
    CLogFileAdmin log("HDR", path, clock);
    // In UTC a block takes 21 + 5 + 3 * 502 = 1532 bytes, and the first one 33. With 4096-byte
    // pages two more blocks fit in the last page (3097 bytes), and the third would cross its end.
    const std::string line(500, 'x');
    for (int i = 0; i < 3; ++i) log.AddLine(line);
    int written = 1;
    int refused = 0;
    for (int i = 0; i < 20; ++i) (log.Write() ? written : refused) += 1;
    EXPECT_GT(refused, 0);
    disk.Free();
    CLogFileAdmin last("HDR", path, clock);
    last.AddLine("last");
    ASSERT_TRUE(last.Write());
    ++written;

    const std::string time = LocalTimeLine(clock.WallNow());
    std::string expected = time + "\r\nHDR\r\nfirst\r\n";
    // The count includes the first and last blocks, so written = 4 means two long ones, i = 1 and
    // 2.
    for (int i = 1; i + 1 < written; ++i) expected += time + "\r\nHDR\r\n" + line + "\r\n" + line + "\r\n" + line + "\r\n";
    expected += time + "\r\nHDR\r\nlast\r\n";
    EXPECT_EQ(testsupport::ReadFile(path), expected);
}

}  // namespace
