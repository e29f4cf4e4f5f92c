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
        Clock().Sleep(slice);
        duration -= slice;
    }
    return !PrinterConnectStopRequested(connect);
}

void SetClockForTesting(platform::Clock* clock)
{
    g_clock.store(clock);
}

}  // namespace core
