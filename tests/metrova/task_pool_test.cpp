/*
 * Checks that pool tasks run side by side and survive shutdown, that a TaskGroup reports its end
 * once, and that a PeriodicTimer follows a clock moved by hand.
 */
#include "metrova/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>

#include "metrova/periodic_timer.h"

namespace {

using namespace std::chrono_literals;

TEST(TaskPoolTest, BlockedTaskDoesNotHoldBackTheNext)
{
    Metrova::ManualResetEvent release;
    Metrova::ManualResetEvent secondRan;
    Metrova::TaskPool pool(4);  // joined before the events go
    // This task holds a worker until the second has run, so a pool that ran one task at a time
    // would hang here.
    pool.submit([&] { release.wait(); });
    pool.submit([&] { secondRan.set(); });
    secondRan.wait();
    release.set();
}

TEST(TaskPoolTest, GroupEndsOnceAfterTheLastMember)
{
    Metrova::TaskPool pool(4);
    std::atomic<int> ends{0};
    std::atomic<int> ran{0};
    Metrova::ManualResetEvent done;
    auto group = Metrova::TaskGroup::make([&] {
        ++ends;
        done.set();
    });
    // add() comes before submit(), so a quick task cannot call done() before it is counted. The
    // end waits for close() as well as the last done().
    for (int i = 0; i < 20; ++i) {
        group->add();
        pool.submit([&, group] {
            ++ran;
            group->done();
        });
    }
    group->close();
    done.wait();
    pool.shutdown();
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(ends.load(), 1);

    bool emptyEnded = false;
    // With no members, close() itself runs the end before it returns.
    Metrova::TaskGroup::make([&] { emptyEnded = true; })->close();
    EXPECT_TRUE(emptyEnded);
}

TEST(TaskPoolTest, ShutdownRunsWhatWasQueued)
{
    std::atomic<int> ran{0};
    {
        Metrova::TaskPool pool(1);
        // Leaving the block destroys the pool, which must first work off the queue of its single
        // worker.
        for (int i = 0; i < 50; ++i) pool.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(PeriodicTimerTest, TicksFollowTheClockAndStopWhenKilled)
{
    platform::ManualClock clock;
    Metrova::PeriodicTimer timer(clock, 1ms);
    std::atomic<int> ticks{0};
    int error = 0;
    auto id = timer.start(10s, [&] { ++ticks; }, error);
    ASSERT_NE(id, 0u);
    // Ticks arrive from another thread, so this polls in real time, for about five seconds at
    // least, before giving up.
    auto waitFor = [&](int count) {
        for (int i = 0; i < 5000 && ticks.load() < count; ++i) std::this_thread::sleep_for(1ms);
        return ticks.load();
    };
    clock.Advance(9s);
    clock.Advance(1s);
    EXPECT_EQ(waitFor(1), 1);
    clock.Advance(10s);
    EXPECT_EQ(waitFor(2), 2);
    timer.kill(id);
    // Ten periods pass here, and a timer still alive would add to the two ticks.
    clock.Advance(100s);
    timer.stopAll();
    EXPECT_EQ(ticks.load(), 2);

    EXPECT_EQ(timer.start(0ms, [] {}, error), 0u);
    EXPECT_EQ(timer.start(Metrova::PeriodicTimer::kLongestPeriod + 1ms, [] {}, error), 0u);
}

}  // namespace
