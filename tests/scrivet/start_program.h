#pragma once

// Starts programs with their standard output in a file, for the tests and
// benchmarks that run several writer processes at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace loggertest {

// The child's pid, or -1 when it could not start. argv[0] is looked up in
// PATH; `folder` (when given) becomes the child's current folder.
inline pid_t StartProgram(std::vector<std::string> argv, const std::string& out, const char* folder = nullptr)
{
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (folder != nullptr) posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code, or -1 when the child did not start or was killed.
inline int WaitProgram(pid_t pid)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace loggertest
