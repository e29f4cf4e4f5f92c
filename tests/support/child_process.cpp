/*
 * Spawns a helper program, reads its standard output through a pipe and reaps it. Start, ReadLine,
 * Wait and Stop share the process id and the pipe's read end, where -1 means there is none; Stop
 * is the common cleanup that Start, Wait and the destructor all go through. The port functions at
 * the end stand apart from the class and help a test pick a port and see when a server answers on
 * it.
 */
#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace testsupport {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool readOutput)
{
    Stop();
    int out[2] = {-1, -1};
    // Close-on-exec keeps both ends out of programs started elsewhere, where a stray write end
    // would hold back the end of file. The child's copy on descriptor 1, made by dup2, does not
    // carry the flag and survives the exec.
    if (readOutput && ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the call. `argv` must not be empty, as its
    // first entry names the program.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or reading would never see the end of file after the
    // child is gone.
    if (readOutput) {
        ::close(out[1]);
        output_ = out[0];
    }
    if (error != 0) {
        // The id is unspecified after a failed spawn; resetting it keeps Stop from signalling a
        // stranger, so that it just closes the pipe.
        pid_ = -1;
        Stop();
        return false;
    }
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Bytes after the line feed wait for the next call: a read of "ready\nport" returns
        // "ready" and keeps "port".
        if (size_t end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        // Checked after the buffer, so a line already received is returned even with a timeout of
        // 0. The deadline is fixed on entry, so output that trickles in does not extend it.
        if (output_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd entry{output_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        // At the end of the output a last line without a line feed is not returned; it stays in
        // the buffer until Stop.
        if (n <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

void ChildProcess::Stop()
{
    if (pid_ > 0) {
        StopProcess(pid_);
        pid_ = -1;
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    buffered_.clear();
}

int ChildProcess::Wait()
{
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    // The child is reaped, so its number may be given to another process; clearing it first limits
    // Stop to closing the pipe.
    pid_ = -1;
    Stop();
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void StopProcess(pid_t pid, std::chrono::seconds grace)
{
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    // With WNOHANG waitpid gives 0 only while the child runs. Its id (now reaped) and -1 (no such
    // child) both end the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Binding to port 0 lets the kernel choose, and getsockname tells which port it took. The
    // socket never listens and is closed before returning, so another program may take the port; 0
    // means failure.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool AcceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address = Loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace testsupport
