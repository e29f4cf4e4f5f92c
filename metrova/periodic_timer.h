#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace Metrova {

// Periodic timers in the manner of a multimedia timer: each runs its
// callback on its own thread every period, measured on the given clock.
// The thread looks at the clock at least every `pollSlice`, so a test clock
// moved forward is noticed.
class PeriodicTimer {
public:
    using Id = unsigned;
    static constexpr std::chrono::milliseconds kLongestPeriod{1'000'000};

    explicit PeriodicTimer(platform::Clock& clock, std::chrono::milliseconds pollSlice = std::chrono::seconds{1});
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // 0 when no timer could be made; `error` then holds the reason.
    Id start(std::chrono::milliseconds period, std::function<void()> tick, int& error);
    // Stops the timer without waiting for a tick that is running, so it may
    // be called while holding a lock that the tick takes.
    void kill(Id id);
    // Stops every timer and waits for their threads; call without holding
    // any lock that a tick takes.
    void stopAll();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        bool finished = false;
    };
    struct Entry {
        Id id;
        std::shared_ptr<State> state;
        std::thread thread;
    };

    void run(std::shared_ptr<State> state, platform::Clock::SteadyTime due, std::chrono::milliseconds period,
             std::function<void()> tick);
    void reapFinished();

    platform::Clock& clock_;
    const std::chrono::milliseconds pollSlice_;
    std::mutex mutex_;
    std::vector<Entry> timers_;
    Id lastId_ = 0;
};

}  // namespace Metrova
