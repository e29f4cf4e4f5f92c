/*
 * Exercises a lock that is known by name and shared between threads and processes. In these tests
 * Lock returns 0 when the name was taken, 1 when the wait ran out and 2 when the object already
 * holds a lock. Rival threads and a helper process compete for names in a temporary folder that
 * the fixture sets through the environment.
 */
#include "common/foundation/named_mutex_lock.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/lock_holding_process.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

using testsupport::LockHoldingProcess;

class NamedMutexLockTest : public ::testing::Test {
protected:
    // Has to stay the first member: both variables below are initialised from its path.
    testsupport::TempDir dir;
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", dir.Path().string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().string()};
};

TEST_F(NamedMutexLockTest, ASecondLockOnTheSameObjectFailsAndKeepsTheFirst)
{
    CNamedMutexLock lock;
    ASSERT_EQ(lock.Lock(kPrinterStoreMutexName, kPrinterStoreMutexWaitMs), 0);
    EXPECT_EQ(lock.Lock(kTempFolderMutexName, kTempFolderMutexWaitMs), 2);
    EXPECT_TRUE(lock.Held());

    // Still held against other threads, and the other name was never taken.
    platform::ManualClock clock;
    int printerStore = -1, tempFolder = -1;
    std::thread other([&] {
        CNamedMutexLock a(clock), b(clock);
        printerStore = a.Lock(kPrinterStoreMutexName, 100);
        tempFolder = b.Lock(kTempFolderMutexName, 100);
    });
    other.join();
    EXPECT_EQ(printerStore, 1);
    EXPECT_EQ(tempFolder, 0);
}

TEST_F(NamedMutexLockTest, ReleasedWhenTheObjectGoesAway)
{
    {
        CNamedMutexLock lock;
        ASSERT_EQ(lock.Lock(kTempFolderMutexName, 0), 0);
    }
    int result = -1;
    // With a wait of 0 the lock is only had if the first object's destructor released it.
    std::thread other([&] {
        CNamedMutexLock lock;
        result = lock.Lock(kTempFolderMutexName, 0);
    });
    other.join();
    EXPECT_EQ(result, 0);
}

TEST_F(NamedMutexLockTest, TimesOutWhileAnotherProcessHoldsItAndTakesItWhenThatOneDies)
{
    LockHoldingProcess holder(kTempFolderMutexName);
    ASSERT_TRUE(holder.Held());

    platform::ManualClock clock;
    CNamedMutexLock lock(clock);
    // Nothing in the test moves the clock, so the time measured is what Lock itself waited: at
    // least 3000 ms and less than 100 ms beyond.
    const auto start = clock.Now();
    EXPECT_EQ(lock.Lock(kTempFolderMutexName, kTempFolderMutexWaitMs), 1);
    EXPECT_GE(clock.Now() - start, 3000ms);
    EXPECT_LT(clock.Now() - start, 3100ms);
    EXPECT_FALSE(lock.Held());

    // Left behind by a process that ended holding it: acquired.
    holder.Kill();
    EXPECT_EQ(lock.Lock(kTempFolderMutexName, kTempFolderMutexWaitMs), 0);
    EXPECT_TRUE(lock.Held());
}

}  // namespace
