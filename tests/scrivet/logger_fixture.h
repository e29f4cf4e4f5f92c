#pragma once

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/text.h"
#include "src/scrivet/log_context.h"
#include "src/scrivet/qunbclLogger.h"
#include "tests/support/test_support.h"

namespace loggertest {

// 2023-09-27T04:04:59Z, the instant of the examples (13:04:59 in Tokyo).
inline constexpr int64_t kExampleTime = 1695787499;

// The bytes of a log file holding `text` (UTF-8 here, UTF-16LE on disk).
inline std::string Utf16Le(const std::string& text)
{
    std::string bytes;
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::string FromUtf16Le(const std::string& bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return platform::Utf16ToUtf8(units);
}

inline std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

template <size_t N>
void SetField(char (&field)[N], const std::string& text)
{
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

// Holds the lock of one spelling of a log path (and of the file it names,
// when there is one) on another thread until the object goes away.
class LockHolder {
public:
    explicit LockHolder(std::string path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    std::promise<void> release_;
    std::thread thread_;
};

// A private folder, lock folder and self log per test, UTC, a stopped
// clock at the example instant, and process 1234 "qunptvl".
class LoggerTest : public ::testing::Test {
protected:
    LOGGERINFO Info(const std::string& name = "app.log")
    {
        LOGGERINFO info{};
        SetField(info.path, (dir / name).string());
        SetField(info.AppId, "APP");
        SetField(info.level, "*");
        return info;
    }

    int Write(const LOGGERINFO& info, char32_t level = U'i', const char* message = "new");

    std::string Log(const std::string& name = "app.log") { return FromUtf16Le(testsupport::ReadFile(dir / name)); }

    // Records of the self log as "<level> <text1>: <message>".
    std::vector<std::string> SelfLog();

    // Files in the test folder.
    std::vector<std::string> Files();

    testsupport::TempDir dir;
    testsupport::TempDir aside;
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", aside.Path().string()};
    testsupport::ScopedEnv zone{"TZ", "UTC"};
    testsupport::ScopedEnv dogfood{"SCRIVET_DOGFOOD_LEVEL", "*"};
    platform::ManualClock clock{platform::Clock::WallTime{std::chrono::seconds{kExampleTime}}};
    scrivet::LoggerContext context{clock, 1234, "qunptvl", (aside / "ScrivetDF.log").string()};
};

// What Write produces for a record at the example instant in UTC.
inline std::string ExpectedRecord(const std::string& message, char level = 'i')
{
    return std::string("2023-09-27T04:04:59+00:00;") + level + ";0x000004d2;qunptvl;APP;t1;t2;0;" + message +
           ";src.cpp;1\r\n";
}

}  // namespace loggertest
