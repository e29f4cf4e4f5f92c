#pragma once

// The overall bound of an operation of the program. The printer's answer
// time-out and the command core's retries after a time-out hold each
// exchange and each call; an operation is many calls, and a printer that
// answers slowly, with endless status reports or busy spells, could hold it
// for hours. While a bound is set (an OperationBound lives), every connect
// record the connectors build asks it through its stop query, so each
// printer call ends soon after the bound passes (result 27), with the job
// it opened cancelled. One bound for the process: the batch operations run
// one operation per process, on one thread.

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

// The setting: the dword "OperationTimeoutMs" under the transport's key
// "Software\Oxlen\Tavolin\Transport", the current user's value before the
// machine's; 1 s to 1 day, else the default.
inline constexpr const char* kOperationTimeoutName = "OperationTimeoutMs";
inline constexpr std::chrono::milliseconds kDefaultOperationTimeout{5 * 60 * 1000};
std::chrono::milliseconds ConfiguredOperationTimeout();

class OperationBound {
public:
    // The bound `limit` from now on `clock`.
    OperationBound(platform::Clock& clock, std::chrono::milliseconds limit);
    ~OperationBound();
    OperationBound(const OperationBound&) = delete;
    OperationBound& operator=(const OperationBound&) = delete;

    // Whether a bound is set and has passed.
    static bool Passed();
    // Whether a bound is set.
    static bool Active();
    // Whether the latest bound had passed when it ended: what the operation
    // that failed ran into.
    static bool LastPassed();
};

// Lets the closing steps of an operation past its bound (reading once more
// what the printer holds, to report it) run for `grace` more; the bound is
// as before when it ends.
class OperationGrace {
public:
    explicit OperationGrace(std::chrono::milliseconds grace);
    ~OperationGrace();
    OperationGrace(const OperationGrace&) = delete;
    OperationGrace& operator=(const OperationGrace&) = delete;

private:
    int64_t kept_ = 0;
};
