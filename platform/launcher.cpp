/*
 * Starts programs through posix_spawnp, then either waits for the exit code or leaves the child to
 * a detached thread. The two helpers at the end only put xdg-open or pkexec in front of the
 * arguments and hand them to the launcher they are given.
 */
#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled in this process may interrupt the wait, which is then simply repeated.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpawnLauncher final : public ProcessLauncher {
public:
    Result Launch(const std::vector<std::string>& argv, bool wait) override
    {
        Result result;
        if (argv.empty() || argv.front().empty()) {
            result.error = EINVAL;
            return result;
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        // The array borrows the strings of argv and must end in a null pointer.
        args.push_back(nullptr);

        pid_t pid = 0;
        // The error comes back as the return value, not through errno.
        int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
        if (error != 0) {
            result.error = error;
            return result;
        }
        result.started = true;
        if (wait) {
            result.exitCode = WaitFor(pid);
        } else {
            // Without someone waiting for it, the finished child would remain a zombie.
            std::thread([pid] { WaitFor(pid); }).detach();
        }
        return result;
    }
};

}  // namespace

ProcessLauncher& DefaultLauncher()
{
    static SpawnLauncher launcher;
    return launcher;
}

ProcessLauncher::Result OpenWithDesktop(const std::string& target, ProcessLauncher& launcher)
{
    return launcher.Launch({"xdg-open", target}, false);
}

ProcessLauncher::Result RunElevated(const std::vector<std::string>& argv, ProcessLauncher& launcher)
{
    std::vector<std::string> elevated{"pkexec"};
    elevated.insert(elevated.end(), argv.begin(), argv.end());
    return launcher.Launch(elevated, true);
}

}  // namespace platform
