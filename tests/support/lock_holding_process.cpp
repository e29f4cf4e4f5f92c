#include "tests/support/lock_holding_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/named_lock.h"

namespace testsupport {

LockHoldingProcess::LockHoldingProcess(const std::string& name)
{
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        platform::NamedLock lock(name);
        const char said = lock.Acquire(std::chrono::milliseconds{5000}) == platform::NamedLock::Result::Acquired
                              ? 'y'
                              : 'n';
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    held_ = pid_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
}

void LockHoldingProcess::Kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
