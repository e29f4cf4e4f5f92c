/*
 * Gives time from two sources: one reads the machine's clocks and really blocks, the other keeps a
 * count under a mutex that moves only through Sleep and Advance. Now and WallNow of the second add
 * the same elapsed_ to different starting points, so both advance in step.
 */
#include "platform/clock.h"

#include <thread>

namespace platform {

namespace {

class RealClock final : public Clock {
public:
    SteadyTime Now() override { return std::chrono::steady_clock::now(); }
    WallTime WallNow() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override
    {
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
};

}  // namespace

Clock& SystemClock()
{
    static RealClock clock;
    return clock;
}

ManualClock::ManualClock(WallTime wallStart) : wallStart_(wallStart) {}

Clock::SteadyTime ManualClock::Now()
{
    std::lock_guard lock(mutex_);
    return SteadyTime{} + elapsed_;
}

Clock::WallTime ManualClock::WallNow()
{
    std::lock_guard lock(mutex_);
    return wallStart_ + elapsed_;
}

void ManualClock::Sleep(std::chrono::milliseconds duration)
{
    std::lock_guard lock(mutex_);
    // A negative wait counts as zero, yet still as a sleep.
    if (duration.count() < 0) duration = {};
    elapsed_ += duration;
    slept_ += duration;
    ++sleeps_;
}

// Left out of slept_ and sleeps_, so those totals cover Sleep calls alone.
void ManualClock::Advance(std::chrono::milliseconds duration)
{
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
}

std::chrono::milliseconds ManualClock::TotalSlept() const
{
    std::lock_guard lock(mutex_);
    return slept_;
}

int ManualClock::SleepCount() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace platform
