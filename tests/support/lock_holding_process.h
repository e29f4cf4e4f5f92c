#pragma once

// Another process that takes a named lock and keeps it until it is killed,
// for tests of waits on a lock that is held outside the test's process.

#include <sys/types.h>

#include <string>

namespace testsupport {

class LockHoldingProcess {
public:
    // Forks; the child takes the lock (waiting up to 5 s) and reports back.
    explicit LockHoldingProcess(const std::string& name);
    ~LockHoldingProcess() { Kill(); }
    LockHoldingProcess(const LockHoldingProcess&) = delete;
    LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

    bool Held() const { return held_; }
    // Ends the holder without letting it release anything.
    void Kill();

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace testsupport
