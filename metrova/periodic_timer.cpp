/*
 * Runs each timer as a loop on its own thread and stops it through a small state block shared with
 * that thread. Killing a timer sets a flag and wakes the thread, which is joined once finished, by
 * a start, a kill or the final stop. Where both locks are needed, the list lock is taken before
 * the timer's own.
 */
#include "metrova/periodic_timer.h"

#include <cerrno>
#include <system_error>

namespace Metrova {

PeriodicTimer::PeriodicTimer(platform::Clock& clock, std::chrono::milliseconds pollSlice)
    : clock_(clock), pollSlice_(pollSlice)
{
}

PeriodicTimer::~PeriodicTimer()
{
    stopAll();
}

PeriodicTimer::Id PeriodicTimer::start(std::chrono::milliseconds period, std::function<void()> tick, int& error)
{
    if (period.count() <= 0 || period > kLongestPeriod) {
        error = EINVAL;
        return 0;
    }
    std::lock_guard lock(mutex_);
    reapFinished();
    auto state = std::make_shared<State>();
    try {
        // The first tick is due one period after this call, however late the
        // thread gets going.
        std::thread thread(&PeriodicTimer::run, this, state, clock_.Now() + period, period, std::move(tick));
        // The counter skips 0 when it wraps, since 0 tells the caller that no timer was made.
        Id id = ++lastId_;
        if (id == 0) id = ++lastId_;
        timers_.push_back(Entry{id, std::move(state), std::move(thread)});
        return id;
    } catch (const std::system_error& failure) {
        error = failure.code().value();
        return 0;
    }
}

void PeriodicTimer::kill(Id id)
{
    std::lock_guard lock(mutex_);
    for (auto& entry : timers_) {
        if (entry.id != id) continue;
        {
            // Without this lock the flag could change between the thread's check and its wait, and
            // the wake-up would be lost.
            std::lock_guard stateLock(entry.state->mutex);
            entry.state->stopped = true;
        }
        entry.state->wake.notify_all();
    }
    reapFinished();
}

void PeriodicTimer::stopAll()
{
    std::vector<Entry> timers;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list first leaves mutex_ free during the joins, so a tick still running can
        // call kill without a deadlock.
        timers.swap(timers_);
    }
    for (auto& entry : timers) {
        {
            std::lock_guard stateLock(entry.state->mutex);
            entry.state->stopped = true;
        }
        entry.state->wake.notify_all();
    }
    for (auto& entry : timers) {
        if (entry.thread.get_id() == std::this_thread::get_id()) {
            entry.thread.detach();
        } else if (entry.thread.joinable()) {
            entry.thread.join();
        }
    }
}

// The caller holds mutex_. Setting finished is the loop's last step, so the join is brief, and a
// tick that calls kill never joins its own thread.
void PeriodicTimer::reapFinished()
{
    for (auto it = timers_.begin(); it != timers_.end();) {
        bool finished = false;
        {
            std::lock_guard stateLock(it->state->mutex);
            finished = it->state->finished;
        }
        if (finished) {
            it->thread.join();
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void PeriodicTimer::run(std::shared_ptr<State> state, platform::Clock::SteadyTime due,
                        std::chrono::milliseconds period, std::function<void()> tick)
{
    std::unique_lock lock(state->mutex);
    while (!state->stopped) {
        auto now = clock_.Now();
        if (now >= due) {
            lock.unlock();
            tick();
            lock.lock();
            // A tick that ran long skips the periods it covered.
            due += period;
            // With a period of 1000 ms, a tick due at 1000 but noticed at 3500 runs once; 2000 has
            // passed, so the next is due at 4500.
            if (due <= now) due = now + period;
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
        if (wait > pollSlice_) wait = pollSlice_;
        // A remainder below one millisecond is truncated to 0, which would make the loop spin.
        if (wait.count() < 1) wait = std::chrono::milliseconds{1};
        state->wake.wait_for(lock, wait);
    }
    state->finished = true;
}

}  // namespace Metrova
