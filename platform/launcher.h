#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts other programs from an argument vector, never through a shell, so
// no argument can change what runs. Injectable so that tests can see what
// would have been started.
class ProcessLauncher {
public:
    struct Result {
        bool started = false;
        int exitCode = -1;  // when waited for; -1 when killed by a signal
        int error = 0;      // errno when not started
    };

    virtual ~ProcessLauncher() = default;
    // argv[0] is looked up in PATH. With `wait` false the child is reaped in
    // the background and exitCode stays -1.
    virtual Result Launch(const std::vector<std::string>& argv, bool wait) = 0;
};

ProcessLauncher& DefaultLauncher();

// What ShellExecute "open" does: hands a URL or file to the desktop
// (xdg-open).
ProcessLauncher::Result OpenWithDesktop(const std::string& target, ProcessLauncher& launcher = DefaultLauncher());
// What ShellExecute "runas" does: runs a program with raised rights
// (pkexec) and waits for it.
ProcessLauncher::Result RunElevated(const std::vector<std::string>& argv,
                                    ProcessLauncher& launcher = DefaultLauncher());

}  // namespace platform
