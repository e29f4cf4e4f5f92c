#pragma once

// The clock through which the device command core of one library waits
// (pauses between attempts, report intervals, polls). Each library that
// carries the core has its own; tests put a platform::ManualClock in place.

#include "platform/clock.h"

namespace core {

platform::Clock& Clock();

// nullptr restores the system clock.
void SetClockForTesting(platform::Clock* clock);

}  // namespace core
