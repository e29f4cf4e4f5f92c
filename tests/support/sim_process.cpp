/*
 * Runs the printer simulator as a child process and points this process's transport at it. The
 * SimProcess constructor prepares a state folder, spawns the program with pipes on its standard
 * input and output, and waits for one line that tells the port or the pseudo-terminal. From then
 * on the open input pipe keeps the printer alive, and faults reach it through a file in the state
 * folder. Connect gives only the address; the TCP port travels through the settings that
 * TransportSettingsScope writes, so a TCP test needs both objects.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/settings.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace testsupport {

namespace {

constexpr int kStartSeconds = 10;
constexpr int kStopSeconds = 5;
// A request that stops half-way on the pseudo-terminal is dropped after this
// silence; the transport's resync wait must be longer.
constexpr const char* kPtyPartialTimeoutMs = "300";
constexpr uint32_t kDeviceResyncMs = 600;

// The first line the printer writes: its port or its device.
bool ReadFirstLine(int fd, std::string& line)
{
    // One deadline covers the whole line: each poll gets only the time that is left, so a printer
    // that writes slowly cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    char c = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = ::read(fd, &c, 1);
        // End of file before a newline means that the printer ended early; it counts as a failure,
        // as an empty line does.
        if (got <= 0) return false;
        if (c == '\n') return !line.empty();
        line.push_back(c);
    }
}

}  // namespace

std::filesystem::path SimProcess::Program()
{
    return BinaryFolder() / "tvl-printer-sim";
}

std::filesystem::path SimProcess::DefaultState()
{
    return SourceFolder() / "sim" / "default_state";
}

void SimProcess::CopyDefaultState(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy(DefaultState(), folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

SimProcess::SimProcess(SimOptions options) : options_(std::move(options)), logDir_(std::make_unique<TempDir>())
{
    // Without a folder from the caller the printer gets a private copy, so what it writes does not
    // change the default state in the source tree.
    state_ = options_.state;
    if (state_.empty()) {
        ownState_ = std::make_unique<TempDir>();
        state_ = ownState_->Path();
        CopyDefaultState(state_);
    }
    std::vector<std::string> argv = {Program().string(), "--state", state_.string(), "--exit-on-eof"};
    if (options_.pty) {
        argv.insert(argv.end(), {"--pty", "--partial-timeout", kPtyPartialTimeoutMs});
    } else {
        // Port 0 leaves the choice of a port to the printer's side; the number in use is read from
        // its first line below.
        argv.insert(argv.end(), {"--port", "0", "--bind", options_.bind});
    }
    for (const std::string& rule : options_.faults) argv.insert(argv.end(), {"--fault", rule});
    if (options_.wireLog) argv.insert(argv.end(), {"--wire-log", WireLog().string()});
    argv.insert(argv.end(), options_.extraArguments.begin(), options_.extraArguments.end());

    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited in[1],
    // it would hold its own input open and never see the end of file. The copies that dup2 makes
    // on 0 and 1 do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must not change until the spawn is done.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message below is made from `spawned` and
    // not from errno.
    int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The printer ends when this end of its standard input closes, also
    // when the test process dies.
    stdinFd_ = in[1];
    if (spawned != 0) {
        ::close(out[0]);
        error_ = std::string("cannot start ") + args[0] + ": " + std::strerror(spawned);
        return;
    }
    pid_ = pid;
    std::string line;
    const bool ready = ReadFirstLine(out[0], line);
    ::close(out[0]);
    if (!ready) {
        error_ = "the printer simulator did not start";
        // Stop also resets pid_, so Started() is false after a failed start.
        Stop();
        return;
    }
    if (options_.pty) {
        device_ = line;
    } else {
        port_ = static_cast<uint16_t>(std::stoul(line));
    }
}

SimProcess::~SimProcess()
{
    // Runs before the members are destroyed, so the printer has been stopped when its temporary
    // folders go.
    Stop();
}

void SimProcess::Stop()
{
    // Closing the input first lets the printer end by itself (--exit-on-eof) before StopProcess
    // deals with it. Both members are reset, so a second call, such as the destructor's after an
    // explicit Stop, does nothing.
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ <= 0) return;
    StopProcess(pid_, std::chrono::seconds(kStopSeconds));
    pid_ = -1;
}

void SimProcess::SetFaults(const std::vector<std::string>& rules) const
{
    std::string text;
    // One rule per line; an empty list writes an empty file and so clears the earlier rules. Rules
    // given as SimOptions::faults went in as arguments and are not touched.
    for (const std::string& rule : rules) text += rule + "\n";
    platform::WriteFileAtomically(state_ / "faults", text);
}

PrinterConnectInfo SimProcess::Connect() const
{
    PrinterConnectInfo connect{};
    if (options_.pty) {
        connect.portTypeWord = PORT_TYPE_USB;
        std::snprintf(connect.address, sizeof connect.address, "%s", device_.c_str());
    } else {
        connect.portTypeWord = options_.bind.find(':') != std::string::npos ? PORT_TYPE_IPV6 : PORT_TYPE_IPV4;
        std::snprintf(connect.address, sizeof connect.address, "%s", options_.bind.c_str());
    }
    return connect;
}

// dir_ is declared before env_, so the folder exists when the variable takes its path, and env_ is
// destroyed before the folder.
TransportSettingsScope::TransportSettingsScope(uint16_t port) : env_("TVL_MACHINE_CONFIG_DIR", dir_.Path().string())
{
    Set("Port", port);
    Set("ConnectTimeoutMs", 2000);
    Set("AnswerTimeoutMs", 5000);
    Set("DataTimeoutMs", 5000);
    Set("DeviceResyncMs", kDeviceResyncMs);
}

void TransportSettingsScope::Set(const std::string& name, uint32_t value) const
{
    platform::SettingsStore store(dir_.Path() / "user.ini", dir_.Path() / "machine.ini");
    store.WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Transport", name, value);
}

}  // namespace testsupport
