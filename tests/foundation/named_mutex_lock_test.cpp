#include "common/foundation/named_mutex_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Another process that takes the mutex and keeps it until it is killed.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::string& name)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            CNamedMutexLock lock;
            const char said = lock.Lock(name, 5000) == 0 ? 'y' : 'n';
            if (::write(ready[1], &said, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char said = 0;
        held_ = pid_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
        ::close(ready[0]);
    }
    ~HoldingProcess() { Kill(); }

    bool Held() const { return held_; }
    // Ends the holder without letting it release anything.
    void Kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class NamedMutexLockTest : public ::testing::Test {
protected:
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
    std::thread other([&] {
        CNamedMutexLock lock;
        result = lock.Lock(kTempFolderMutexName, 0);
    });
    other.join();
    EXPECT_EQ(result, 0);
}

TEST_F(NamedMutexLockTest, TimesOutWhileAnotherProcessHoldsItAndTakesItWhenThatOneDies)
{
    HoldingProcess holder(kTempFolderMutexName);
    ASSERT_TRUE(holder.Held());

    platform::ManualClock clock;
    CNamedMutexLock lock(clock);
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
