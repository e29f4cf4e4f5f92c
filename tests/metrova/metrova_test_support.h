#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "metrova/hit_request.h"
#include "metrova/sdk_log.h"
#include "metrova/system_info.h"
#include "tests/support/test_support.h"

namespace metrovatest {

// True when `text` matches `pattern`, where '9' stands for a decimal digit,
// 'f' for a lower-case hexadecimal digit and '*' for one or more of any
// character; everything else stands for itself.
inline bool MatchesShape(std::string_view text, std::string_view pattern)
{
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (size_t skip = 1; skip <= text.size(); ++skip)
            if (MatchesShape(text.substr(skip), pattern.substr(1))) return true;
        return false;
    }
    if (text.empty()) return false;
    char c = text.front();
    bool ok = pattern.front() == '9'   ? (c >= '0' && c <= '9')
              : pattern.front() == 'f' ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
                                       : c == pattern.front();
    return ok && MatchesShape(text.substr(1), pattern.substr(1));
}

// A machine whose every fact the test chooses.
class FakeSystemInfo : public Metrova::ISystemInfo {
public:
    std::optional<Metrova::OperatingSystemFacts> os =
        Metrova::OperatingSystemFacts{"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"};
    int osError = 0;
    int osQueries = 0;
    std::string locale = "ja-JP";
    std::string zone = "Asia/Tokyo";
    Metrova::ScreenSize screen{1920, 1080};
    Metrova::NetworkState networkState = Metrova::NetworkState::Lan;
    std::optional<Metrova::ProductInfo> product = Metrova::ProductInfo{"Tavolin", "3.0.0"};

    std::optional<Metrova::OperatingSystemFacts> operatingSystem(int& error) override
    {
        ++osQueries;
        error = osError;
        return os;
    }
    std::string localeName() override { return locale; }
    std::string timeZone() override { return zone; }
    Metrova::ScreenSize screenSize() override { return screen; }
    Metrova::NetworkState network() override { return networkState; }
    std::optional<Metrova::ProductInfo> hostProduct() override { return product; }
};

// Stands in for the HTTPS post: records what would be posted and answers
// with the status `status` gives for the body (0: no answer at all). A held
// sender keeps every post waiting until released or cancelled.
class FakeSender : public Metrova::IHitSender {
public:
    struct Post {
        std::string json;
        std::string measurementId;
        std::string apiSecret;
        bool dryRun = false;
    };

    std::function<int(const std::string& json)> status = [](const std::string&) { return 204; };

    Metrova::PostOutcome post(const std::string& json, const std::string& measurementId,
                              const std::string& apiSecret, bool dryRun) override
    {
        {
            std::unique_lock lock(mutex_);
            posts_.push_back(Post{json, measurementId, apiSecret, dryRun});
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_ || cancelled_; });
            if (cancelled_) return {42, 0};  // as an aborted transfer ends
        }
        const int answer = status(json);
        if (answer == 0) return {7, 0};
        return {answer >= 200 && answer <= 299 ? 0 : Metrova::kResultFail, answer};
    }

    void cancelAll() override
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    std::vector<Post> posts()
    {
        std::lock_guard lock(mutex_);
        return posts_;
    }

    // Waits in real time, at most `limit`, until `count` posts have begun.
    bool waitForPosts(size_t count, std::chrono::milliseconds limit = std::chrono::seconds{10})
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return posts_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Post> posts_;
    bool held_ = false;
    bool cancelled_ = false;
};

// Points the process-wide SDK log at a fresh file for one test and puts the
// log back to its initial state afterwards.
class SdkLogFile {
public:
    explicit SdkLogFile(Metrova::LogLevel level = Metrova::LogLevel::Verbose)
    {
        Metrova::SdkLog::resetForTesting();
        Metrova::SdkLog::setFile(path().string());
        Metrova::SdkLog::setLevel(level);
    }
    ~SdkLogFile() { Metrova::SdkLog::resetForTesting(); }
    SdkLogFile(const SdkLogFile&) = delete;
    SdkLogFile& operator=(const SdkLogFile&) = delete;

    std::filesystem::path path() const { return dir_ / "sdk.log"; }

    // Each line as "<level>: <message>", without time and thread.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::string text = std::filesystem::exists(path()) ? testsupport::ReadFile(path()) : std::string();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            size_t tid = line.find("[tid=");
            size_t close = tid == std::string::npos ? std::string::npos : line.find(']', tid);
            result.push_back(close == std::string::npos ? line : line.substr(close + 1));
            start = end + 1;
        }
        return result;
    }

    bool contains(const std::string& levelAndMessage) const
    {
        for (const auto& line : lines())
            if (line == levelAndMessage) return true;
        return false;
    }

    bool mentions(const std::string& text) const
    {
        return std::filesystem::exists(path()) && testsupport::ReadFile(path()).find(text) != std::string::npos;
    }

private:
    testsupport::TempDir dir_;
};

}  // namespace metrovatest
