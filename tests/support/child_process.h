#pragma once

// A helper program (a server, a proxy) run by a test and stopped when the
// object goes away.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    ChildProcess() = default;
    // SIGTERM, then SIGKILL when it does not end within 5 s.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH) with the test's environment. With
    // `readOutput` its standard output comes to ReadLine, else it is
    // dropped. False when it cannot be started.
    bool Start(const std::vector<std::string>& argv, bool readOutput = true);
    // The next line of its standard output, without the line feed; nullopt
    // when the program closed it or nothing came within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void Stop();
    // Waits until the program ends by itself; its exit code, or -1 when it
    // was not running or did not exit normally.
    int Wait();

    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// Ends a child process: SIGTERM, then SIGKILL when it has not ended after
// `grace`; reaps it either way.
void StopProcess(pid_t pid, std::chrono::seconds grace = std::chrono::seconds(5));

// A TCP port on 127.0.0.1 that was free a moment ago (and that nothing
// listens on, for tests of refused connections).
int FreeLoopbackPort();
// Something listens on that TCP port of 127.0.0.1.
bool AcceptsConnections(int port);

}  // namespace testsupport
