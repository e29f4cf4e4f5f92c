/*
 * Writes lines through the process-wide SDK log and reads the file back to check level filtering,
 * line layout, the size limit, thread safety and a full disk. The log is static state, so nearly
 * every test first builds an SdkLogFile, which resets the log, points it at a new temporary file
 * and resets it again on destruction. Checks then use its stripped lines, or the raw file where
 * the prefix matters.
 */
#include "metrova/sdk_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "metrova/service_config.h"
#include "tests/metrova/metrova_test_support.h"
#include "tests/support/small_tmpfs.h"

namespace {

using Metrova::LogLevel;
using Metrova::SdkLog;
using metrovatest::SdkLogFile;

TEST(SdkLogTest, LevelFiltersLines)
{
    for (int level = 0; level <= 4; ++level) {
        SdkLogFile log(static_cast<LogLevel>(level));
        for (int line = 1; line <= 4; ++line) SdkLog::writeLog(line, "line " + std::to_string(line));
        std::vector<std::string> expected;
        for (int line = 1; line <= level; ++line)
            expected.push_back(std::to_string(line) + ": line " + std::to_string(line));
        EXPECT_EQ(log.lines(), expected) << "level " << level;
        // lines() is empty for a missing file and for an empty one, so level 0 needs this separate
        // check that nothing was created.
        if (level == 0) {
            EXPECT_FALSE(std::filesystem::exists(log.path()));
        }
    }
}

TEST(SdkLogTest, LineFormatWithAndWithoutCode)
{
    SdkLogFile log;
    SdkLog::writeLog(3, "ServiceManager::getCount 0");
    // Codes are signed 32-bit values printed as unsigned hex without padding: -1 gives ffffffff
    // and 0x2ee2 gives 2ee2.
    SdkLog::writeLog(1, "HitRequest::post Exception", static_cast<int32_t>(0x80004005));
    SdkLog::writeLog(1, "negative", -1);
    SdkLog::writeLog(1, "small", 0x2ee2);
    // No line may come of level 7, so five calls leave four lines.
    SdkLog::writeLog(7, "odd level");
    const std::string text = testsupport::ReadFile(log.path());
    size_t start = 0;
    int count = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Must stop the test: npos + 1 wraps to 0 and the loop would start over for ever.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(metrovatest::MatchesShape(line, "[99:99:99.999][tid=*]*: *")) << line;
        start = end + 1;
        ++count;
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3: ServiceManager::getCount 0",
                                                     "1: result(80004005) HitRequest::post Exception",
                                                     "1: result(ffffffff) negative", "1: result(2ee2) small"}));
}

TEST(SdkLogTest, LevelFixedByTheIniFileCannotBeChanged)
{
    SdkLogFile log(LogLevel::None);
    // Comes after the SdkLogFile, whose constructor resets the log. Starting from None shows that
    // Info was set here.
    SdkLog::fixLevel(LogLevel::Info);
    Metrova::ILogger::setLogLevel(LogLevel::Error);
    EXPECT_EQ(SdkLog::level(), LogLevel::Info);
    SdkLog::writeLog(3, "kept");
    EXPECT_TRUE(log.contains("3: kept"));
}

TEST(SdkLogTest, FileIsDeletedBeforeTheLineAfterItPassedTheLimit)
{
    SdkLogFile log;
    Metrova::ILogger::setLogSize(1000);
    Metrova::ILogger::setLogSize(0);  // ignored
    const std::string message(100, 'x');
    int written = 0;
    // The file is missing until the first write, and file_size would throw on it. With 100
    // characters and a prefix per line, fewer than ten lines pass 1000 bytes.
    while (!std::filesystem::exists(log.path()) || std::filesystem::file_size(log.path()) <= 1000) {
        SdkLog::writeLog(1, message);
        ++written;
    }
    // The line that crosses the limit is still kept; the deletion waits for the next write.
    EXPECT_EQ(log.lines().size(), static_cast<size_t>(written));
    SdkLog::writeLog(1, "after");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1: after"});
}

TEST(SdkLogTest, NullPathIsIgnored)
{
    SdkLogFile log;
    Metrova::ILogger::setLogFile(nullptr);
    SdkLog::writeLog(1, "still here");
    EXPECT_TRUE(log.contains("1: still here"));
}

TEST(SdkLogTest, DefaultFileIsInTheSdkFolder)
{
    testsupport::TempDir dir;
    // An SdkLogFile would set a path, and this test needs the log to find its own through the
    // process-wide config.
    Metrova::SdkLog::resetForTesting();
    Metrova::ServiceConfig::process().setCacheFolder((dir.Path() / "cache").string());
    Metrova::ILogger::setLogLevel(LogLevel::Error);
    SdkLog::writeLog(1, "first line");
    Metrova::SdkLog::resetForTesting();
    EXPECT_NE(testsupport::ReadFile(dir.Path() / "cache" / "Metrova4.log").find("first line"), std::string::npos);
}

TEST(SdkLogTest, ThreadsWriteWholeLines)
{
    SdkLogFile log;
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 200; ++i) SdkLog::writeLog(3, text);
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();
    auto lines = log.lines();
    // The count catches lost lines, the comparison below catches mixed ones.
    EXPECT_EQ(lines.size(), 400u);
    for (const auto& line : lines) EXPECT_TRUE(line == "3: " + a || line == "3: " + b) << line;
}

// Lines that meet a full disk are dropped whole; after it is freed, every
// line of the file is one of the lines written.
TEST(SdkLogTest, FullDiskDropsWholeLinesOnly)
{
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    SdkLogFile log;
    const std::string path = (disk / "sdk.log").string();
    // From here the log is outside the SdkLogFile's folder, so its lines() cannot be used and the
    // test splits the file itself.
    SdkLog::setFile(path);
    SdkLog::writeLog(1, "first");
    ASSERT_TRUE(disk.FillUp());
    // Lines of this length do not fill a disk block evenly, so a write may run out of space part
    // way through.
    const std::string message(700, 'm');
    for (int i = 0; i < 20; ++i) SdkLog::writeLog(1, message);
    disk.Free();
    SdkLog::writeLog(1, "last");

    const std::string text = testsupport::ReadFile(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 2u);
    // 22 would be "first", all twenty messages and "last".
    EXPECT_LT(lines.size(), 22u) << "no line was refused, so the disk never filled";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string body = i == 0 ? "first" : i + 1 == lines.size() ? "last" : message;
        // One prefix only: a line that took part of another into itself
        // would carry two.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '['), 2) << lines[i];
        // The 'f' of "first" acts as the hex digit wildcard here, which its own letter satisfies.
        EXPECT_TRUE(metrovatest::MatchesShape(lines[i], "[99:99:99.999][tid=*]1: " + body)) << lines[i];
    }
}

}  // namespace
