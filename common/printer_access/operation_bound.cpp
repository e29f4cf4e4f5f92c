/*
 * Holds one deadline for the process in atomics, which OperationBound sets and ends and
 * OperationGrace moves for a while. Passed compares it with the clock on each question, so a
 * change takes effect in calls already running. A null clock means that no bound is set.
 */
#include "common/printer_access/operation_bound.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/settings.h"

namespace {

constexpr const char* kTransportKey = "Software\\Oxlen\\Tavolin\\Transport";
constexpr uint32_t kLowestMs = 1000;
constexpr uint32_t kHighestMs = 24u * 3600u * 1000u;

// The clock and the deadline (nanoseconds of the clock's steady time); no
// clock: no bound.
std::atomic<platform::Clock*> g_clock{nullptr};
std::atomic<int64_t> g_deadline{0};
std::atomic<bool> g_lastPassed{false};

int64_t Ticks(platform::Clock::SteadyTime time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::chrono::milliseconds ConfiguredOperationTimeout()
{
    const platform::SettingsStore store = platform::SettingsStore::Default();
    for (const platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
        const std::optional<uint32_t> value = store.ReadDword(hive, kTransportKey, kOperationTimeoutName);
        // A value out of range counts as missing: 500 for the user is passed over and the
        // machine's 60000 is taken.
        if (value && *value >= kLowestMs && *value <= kHighestMs) return std::chrono::milliseconds(*value);
    }
    return kDefaultOperationTimeout;
}

OperationBound::OperationBound(platform::Clock& clock, std::chrono::milliseconds limit)
{
    g_lastPassed = false;
    g_deadline = Ticks(clock.Now() + limit);
    // Set last, because a clock tells Passed that the deadline is valid.
    g_clock = &clock;
}

OperationBound::~OperationBound()
{
    // Asked before the clock goes, since Passed is false without one.
    g_lastPassed = Passed();
    g_clock = nullptr;
}

bool OperationBound::LastPassed()
{
    return g_lastPassed.load();
}

bool OperationBound::Active()
{
    return g_clock.load() != nullptr;
}

bool OperationBound::Passed()
{
    platform::Clock* clock = g_clock.load();
    return clock != nullptr && Ticks(clock->Now()) >= g_deadline.load();
}

OperationGrace::OperationGrace(std::chrono::milliseconds grace) : kept_(g_deadline.load())
{
    platform::Clock* clock = g_clock.load();
    if (clock == nullptr) return;
    const int64_t until = Ticks(clock->Now() + grace);
    // Only ever extends: with 60 s left, a grace of 10 s changes nothing.
    if (until > kept_) g_deadline = until;
}

OperationGrace::~OperationGrace()
{
    g_deadline = kept_;
}
