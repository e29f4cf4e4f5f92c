/*
 * Keeps a log's lock busy on a second thread, writes test records, and turns the self log and the
 * test folder into lists of strings that tests compare directly. Write fixes the source path,
 * line, both texts and the code, and ExpectedRecord in the header repeats those values, so the two
 * must change together.
 */
#include "tests/scrivet/logger_fixture.h"

#include <algorithm>
#include <filesystem>

#include "platform/named_lock.h"
#include "src/scrivet/log_lock.h"
#include "src/scrivet/log_record.h"

namespace loggertest {

LockHolder::LockHolder(std::string path)
{
    std::promise<void> held;
    auto isHeld = held.get_future();
    thread_ = std::thread([this, path = std::move(path), held = std::move(held)]() mutable {
        // Uses a real clock, so waiting here adds nothing to the sleep totals that tests read from
        // the stopped clock.
        const scrivet::LoggerContext context{platform::SystemClock(), 0, {}, {}};
        std::unique_ptr<scrivet::LogLock> lock;
        EXPECT_EQ(scrivet::OpenLogMutex(context, path, &lock, std::chrono::seconds{5}), scrivet::kLockOwned);
        held.set_value();
        release_.get_future().wait();
    });
    // The constructor returns after the lock attempt, so a test may write at once and meet the
    // held lock.
    isHeld.wait();
}

LockHolder::~LockHolder()
{
    // The release must come before the join, or the thread would wait forever.
    release_.set_value();
    thread_.join();
}

int LoggerTest::Write(const LOGGERINFO& info, char32_t level, const char* message)
{
    return scrivet::WriteRecord(context, "src/src.cpp", 1, &info, "t1", "t2", 0, level, message);
}

std::vector<std::string> LoggerTest::SelfLog()
{
    std::vector<std::string> records;
    if (!std::filesystem::exists(context.selfLogPath)) return records;
    for (const std::string& line : Split(FromUtf16Le(testsupport::ReadFile(context.selfLogPath)), "\r\n")) {
        if (line.empty()) continue;
        const auto fields = Split(line, ";");
        EXPECT_EQ(fields.size(), 11u) << line;
        if (fields.size() != 11) continue;
        EXPECT_EQ(fields[4], "SCDF:1");
        EXPECT_EQ(fields[6], "(null)");
        EXPECT_EQ(fields[7], "0");
        records.push_back(fields[1] + " " + fields[5] + ": " + fields[8]);
    }
    return records;
}

std::vector<std::string> LoggerTest::Files()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace loggertest
