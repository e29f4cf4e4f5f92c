/*
 * Checks that the manual clock moves only when told to, and that the system clock really waits.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// 250 + 50 = 300 ms: the negative sleep moves nothing back but counts as a call. Advance moves
// time without counting as sleep.
TEST(ManualClockTest, SleepAdvancesBothClocksAndCounts)
{
    platform::ManualClock clock;
    const auto steady = clock.Now();
    const auto wall = clock.WallNow();
    clock.Sleep(std::chrono::milliseconds{250});
    clock.Sleep(std::chrono::milliseconds{-5});
    clock.Advance(std::chrono::milliseconds{50});
    EXPECT_EQ(clock.Now() - steady, std::chrono::milliseconds{300});
    EXPECT_EQ(clock.WallNow() - wall, std::chrono::milliseconds{300});
    EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds{250});
    EXPECT_EQ(clock.SleepCount(), 2);
}

TEST(SystemClockTest, SleepWaitsAtLeastTheDuration)
{
    auto& clock = platform::SystemClock();
    const auto start = clock.Now();
    clock.Sleep(std::chrono::milliseconds{2});
    // Only a lower bound, as a busy machine may wake the thread late.
    EXPECT_GE(clock.Now() - start, std::chrono::milliseconds{2});
}

}  // namespace
