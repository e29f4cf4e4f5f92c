#include "src/shared/core_clock.h"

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

void SetClockForTesting(platform::Clock* clock)
{
    g_clock.store(clock);
}

}  // namespace core
