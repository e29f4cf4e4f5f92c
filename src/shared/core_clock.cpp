#include "src/shared/core_clock.h"

#include <algorithm>
#include <atomic>

namespace core {

namespace {

std::atomic<platform::Clock*> g_clock{nullptr};

}  // namespace

platform::Clock& Clock()
{
    platform::Clock* clock = g_clock.load();
    return clock != nullptr ? *clock : platform::SystemClock();
}

bool PauseUnlessStopped(const PrinterConnectInfo* connect, std::chrono::milliseconds duration)
{
    if (!PrinterConnectStoppable(connect)) {
        Clock().Sleep(duration);
        return true;
    }
    // A quarter of a second still answers a stop at once to the eye, and
    // each wake-up costs: a job's completion wait is slept in eight, not
    // twenty, in a run of many jobs.
    constexpr std::chrono::milliseconds kSlice{250};
    // The slices sleep up to one end: a slice the system woke late from
    // shortens the next, to the fraction of a millisecond, so that the pause
    // as a whole stays the duration asked for, and never less.
    const platform::Clock::SteadyTime until = Clock().Now() + duration;
    for (;;) {
        if (PrinterConnectStopRequested(connect)) return false;
        const platform::Clock::SteadyTime now = Clock().Now();
        if (now >= until) return true;
        Clock().Sleep(std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), kSlice));
    }
}

void SetClockForTesting(platform::Clock* clock)
{
    g_clock.store(clock);
}

}  // namespace core
