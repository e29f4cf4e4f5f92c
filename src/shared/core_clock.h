#pragma once

// The clock through which the device command core of one library waits
// (pauses between attempts, report intervals, polls). Each library that
// carries the core has its own; tests put a platform::ManualClock in place.

#include <chrono>

#include "platform/clock.h"
#include "src/shared/printer_connect_info.h"

namespace core {

platform::Clock& Clock();

// A pause of the core for a call on `connect`: in slices, when the caller
// may ask to stop, so that it is not kept waiting. False when it asked.
bool PauseUnlessStopped(const PrinterConnectInfo* connect, std::chrono::milliseconds duration);

// nullptr restores the system clock.
void SetClockForTesting(platform::Clock* clock);

}  // namespace core
