/*
 * Tests locks that are shared between threads and processes through files whose paths derive from
 * the lock names. The fixture points both lock folders at a temporary one, so tests never meet
 * real locks. Contention comes from other threads or from a spawned holder process, and a manual
 * clock lets most timeouts pass without real waiting. The remaining tests cover entries already
 * sitting under a lock's file name and folders that are private or unusable.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

using Result = platform::NamedLock::Result;
using namespace std::chrono_literals;

// A second process that holds a lock until it is killed or its input closes.
class Holder {
public:
    Holder(const std::vector<std::string>& argv)
    {
        // Close-on-exec keeps the child from inheriting these four descriptors; the adddup2 copies
        // at 0 and 1 lose the flag and survive. If the child kept a copy of in[1], closing the
        // parent's end would never give it end of input.
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        // The pointers borrow the strings in argv, which outlive the spawn call. posix_spawnp
        // needs the null entry after them.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        EXPECT_EQ(::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ), 0);
        // The child has its own copies by now. The parent must drop its out[1], or the read in
        // WaitHeld would block forever if the holder exited without printing anything.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Holder()
    {
        Kill();
        if (stdout_ >= 0) ::close(stdout_);
    }
    // Reads until the holder says it holds the lock.
    bool WaitHeld()
    {
        // Single-byte reads take nothing beyond the word itself. End of file or an error ends the
        // loop, so a holder that failed to get the lock gives false.
        std::string said;
        char c;
        while (said.find("held") == std::string::npos && ::read(stdout_, &c, 1) == 1) said += c;
        return said.find("held") != std::string::npos;
    }
    // Can be called again, as the destructor does after a test has called it. The wait matters:
    // once it returns the process is gone, and with it the descriptors it held.
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // Clearing the id stops a second call from signalling a process that has since reused
            // it. The check for a positive id also matters because kill with -1 addresses every
            // process the user may signal.
            pid_ = -1;
        }
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

// The folder must be declared before the two variables, since their initialisers read its path and
// members are built in declaration order.
class NamedLockTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", dir.Path().string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().string()};
};

TEST_F(NamedLockTest, NamesMapToDistinctFilesInTheirFolders)
{
    auto global = platform::NamedLock::LockFileFor("Global\\FC7290E8-91D5-48F4-9EAA-BC2153C7CDC0");
    auto local = platform::NamedLock::LockFileFor("Local Tavolin 3");
    EXPECT_EQ(global.parent_path(), dir.Path());
    // The Global prefix is dropped and a name without a prefix goes to the local folder. Each
    // space becomes %20, so different names cannot fall together through replacement by one common
    // character.
    EXPECT_EQ(global.filename(), "oxlen-tavolin-FC7290E8-91D5-48F4-9EAA-BC2153C7CDC0.lock");
    EXPECT_EQ(local.filename(), "oxlen-tavolin-Local%20Tavolin%203.lock");
    // Case matters in mutex names, and odd characters cannot leave the folder.
    EXPECT_NE(platform::NamedLock::LockFileFor("Local\\a"), platform::NamedLock::LockFileFor("Local\\A"));
    EXPECT_EQ(platform::NamedLock::LockFileFor("Local\\../../etc/x").parent_path(), dir.Path());
    // Common file systems limit a name to 255 bytes, so 500 characters must be shortened. The two
    // long names differ only in the last character, so cutting off the tail alone would make them
    // collide.
    std::string longName(500, 'n');
    EXPECT_LT(platform::NamedLock::LockFileFor(longName).filename().string().size(), 255u);
    EXPECT_NE(platform::NamedLock::LockFileFor(longName), platform::NamedLock::LockFileFor(longName + "m"));
}

TEST_F(NamedLockTest, OwnerThreadMayReacquireOtherThreadsWait)
{
    // Two objects on one thread share ownership of the same name, which is what lets the second
    // zero-timeout attempt succeed.
    platform::NamedLock first("Global\\recursive");
    platform::NamedLock second("Global\\recursive");
    ASSERT_EQ(first.Acquire(0ms), Result::Acquired);
    ASSERT_EQ(second.Acquire(0ms), Result::Acquired);

    // With this clock the 30 s wait costs no real time. Its reading afterwards shows that the
    // waiter used up the whole timeout and did not give up early.
    platform::ManualClock clock;
    std::atomic<int> outcome{-1};
    std::thread other([&] {
        platform::NamedLock third("Global\\recursive", clock);
        outcome = static_cast<int>(third.Acquire(30s));
    });
    other.join();
    EXPECT_EQ(outcome, static_cast<int>(Result::TimedOut));
    EXPECT_GE(clock.Now().time_since_epoch(), 30s);

    // Released only when the last owner object lets go.
    first.Release();
    // The probe has to run on another thread, because this one still owns the lock through second
    // and would simply be let in again.
    std::thread stillHeld([&] {
        platform::NamedLock third("Global\\recursive", clock);
        outcome = static_cast<int>(third.Acquire(0ms));
    });
    stillHeld.join();
    EXPECT_EQ(outcome, static_cast<int>(Result::TimedOut));
    second.Release();
    std::thread freed([&] {
        platform::NamedLock third("Global\\recursive");
        outcome = static_cast<int>(third.Acquire(0ms));
    });
    freed.join();
    EXPECT_EQ(outcome, static_cast<int>(Result::Acquired));
}

TEST_F(NamedLockTest, WaiterGetsTheLockWhenAnotherThreadReleases)
{
    platform::NamedLock held("Local\\handover");
    ASSERT_EQ(held.Acquire(0ms), Result::Acquired);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        platform::NamedLock lock("Local\\handover");
        got = lock.Acquire(platform::NamedLock::kInfinite) == Result::Acquired;
    });
    // The pause gives the waiter time to start and block. A slow start cannot fail the check
    // below, since got stays false for as long as held owns the lock.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got);
    held.Release();
    waiter.join();
    EXPECT_TRUE(got);
}

TEST_F(NamedLockTest, LockOfAKilledProcessCountsAsAcquired)
{
    // The child gets this process's environment, with TVL_LOCK_DIR already redirected, so both
    // sides resolve the name to the same file.
    Holder holder({(testsupport::BinaryFolder() / "tvl_lock_holder").string(), "Global\\abandoned"});
    ASSERT_TRUE(holder.WaitHeld());

    platform::ManualClock clock;
    platform::NamedLock lock("Global\\abandoned", clock);
    EXPECT_EQ(lock.Acquire(3s), Result::TimedOut);

    // Kill returns only after the process has been reaped. Taking over from a dead holder gives
    // plain Acquired, with no separate result for the caller to handle.
    holder.Kill();
    EXPECT_EQ(lock.Acquire(5s), Result::Acquired);
}

TEST_F(NamedLockTest, OutsideFlockHolderIsRespected)
{
    if (!testsupport::HaveCommand("flock")) GTEST_SKIP() << "flock(1) not installed";
    auto file = platform::NamedLock::LockFileFor("Global\\outside");
    // The command runs only once flock has the lock, so seeing "held" proves ownership. After that
    // cat blocks on standard input and keeps the lock until Kill closes the pipe.
    Holder holder({"flock", file.string(), "sh", "-c", "echo held; cat >/dev/null"});
    ASSERT_TRUE(holder.WaitHeld());

    platform::ManualClock clock;
    platform::NamedLock lock("Global\\outside", clock);
    EXPECT_EQ(lock.Acquire(50ms), Result::TimedOut);
    // flock(1) runs its command in a child that holds the lock until its
    // input closes, a moment after the kill: wait in real time.
    holder.Kill();
    platform::NamedLock later("Global\\outside");
    EXPECT_EQ(later.Acquire(5s), Result::Acquired);
}

// The names are fixed and the global folder is shared: what another user put
// under a name fails the lock and is left as it was, without a hang on a pipe
// and without a file made where a dangling link points.
TEST_F(NamedLockTest, PlantedEntryUnderALockNameFails)
{
    const std::filesystem::path victim = dir / "victim.txt";
    testsupport::WriteFile(victim, "kept");
    const std::filesystem::path absent = dir / "absent.txt";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
    };
    // An ASSERT inside one of these lambdas leaves only the lambda, not the test.
    const Case cases[] = {
        {"link to a file", [&](const auto& file) { std::filesystem::create_symlink(victim, file); }},
        {"dangling link", [&](const auto& file) { std::filesystem::create_symlink(absent, file); }},
        {"pipe", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); }},
        {"folder", [](const auto& file) { std::filesystem::create_directory(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of the lock name, so each planted entry has its own path and
        // cannot collide with an earlier one.
        const std::string name = std::string("Global\\planted ") + c.name;
        c.plant(platform::NamedLock::LockFileFor(name));
        platform::NamedLock lock(name);
        EXPECT_EQ(lock.Acquire(0ms), Result::Failed);
    }
    EXPECT_EQ(testsupport::ReadFile(victim), "kept");
    EXPECT_FALSE(std::filesystem::exists(absent));
}

// Without a runtime folder the user's own locks go to his state folder, not
// to the shared temporary folder.
TEST_F(NamedLockTest, LocalLocksWithoutARuntimeFolderStayPrivate)
{
    // Hides the fixture's value for this test by unsetting the variable.
    testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    testsupport::ScopedEnv state{"TVL_STATE_DIR", (dir / "state" / "tavolin").string()};
    const auto file = platform::NamedLock::LockFileFor("Local\\mine");
    EXPECT_EQ(file.parent_path(), dir / "state" / "tavolin");
    // No lock has been taken yet, so working out the path already creates the folders. The
    // intermediate one is checked too: it must be 0700, not whatever the umask would leave.
    EXPECT_EQ(std::filesystem::status(dir / "state").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    platform::NamedLock lock("Local\\mine");
    EXPECT_EQ(lock.Acquire(0ms), Result::Acquired);
}

TEST_F(NamedLockTest, UnusableFolderFails)
{
    // The folder named here does not exist, and a global lock must fail rather than create it.
    testsupport::ScopedEnv broken{"TVL_LOCK_DIR", (dir.Path() / "missing").string()};
    platform::NamedLock lock("Global\\nowhere");
    EXPECT_EQ(lock.Acquire(0ms), Result::Failed);
    EXPECT_FALSE(lock.Owned());
}

}  // namespace
