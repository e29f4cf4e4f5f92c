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
    constexpr std::chrono::milliseconds kSlice{100};
    while (duration.count() > 0) {
        if (PrinterConnectStopRequested(connect)) return false;
        const std::chrono::milliseconds slice = std::min(duration, kSlice);
        const platform::Clock::SteadyTime before = Clock().Now();
        Clock().Sleep(slice);
        // A slice the system woke late from counts as long as it took, so
        // that the pause as a whole stays the duration asked for.
        duration -= std::max(slice, std::chrono::duration_cast<std::chrono::milliseconds>(Clock().Now() - before));
    }
    return !PrinterConnectStopRequested(connect);
}

void SetClockForTesting(platform::Clock* clock)
{
    g_clock.store(clock);
}

}  // namespace core
