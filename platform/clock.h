#pragma once

#include <chrono>
#include <mutex>

namespace platform {

// Every wait of the system (polls, retries, pauses, time-outs) asks a Clock,
// so that tests can replace the passing of time.
class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual SteadyTime Now() = 0;
    virtual WallTime WallNow() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real clock of the machine.
Clock& SystemClock();

// A clock for tests: Sleep returns at once and moves time forward, so a loop
// that polls for 30 s runs in microseconds. Thread-safe.
class ManualClock : public Clock {
public:
    explicit ManualClock(WallTime wallStart = WallTime{std::chrono::seconds{1'700'000'000}});

    SteadyTime Now() override;
    WallTime WallNow() override;
    void Sleep(std::chrono::milliseconds duration) override;

    void Advance(std::chrono::milliseconds duration);
    std::chrono::milliseconds TotalSlept() const;
    int SleepCount() const;

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds elapsed_{0};
    std::chrono::milliseconds slept_{0};
    int sleeps_ = 0;
    WallTime wallStart_;
};

}  // namespace platform
