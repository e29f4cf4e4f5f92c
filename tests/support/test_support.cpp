#include "tests/support/test_support.h"

#include <fcntl.h>
#include <lcms2.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

TempDir::TempDir()
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "tvl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input)
{
    return RunCommand(argv, input, false);
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input, bool captureErrors)
{
    CommandResult result;
    // Standard error goes to a file of its own, read once the program ended.
    int errors = -1;
    if (captureErrors) {
        char name[] = "/tmp/tvl-stderr-XXXXXX";
        errors = ::mkstemp(name);
        if (errors < 0) return result;
        ::unlink(name);
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        if (errors >= 0) ::close(errors);
        return result;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        if (errors >= 0) ::close(errors);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (error != 0) {
        ::close(in[1]);
        ::close(out[0]);
        if (errors >= 0) ::close(errors);
        return result;
    }
    // Feed stdin and drain stdout together, so large texts do not deadlock.
    size_t sent = 0;
    bool inOpen = true;
    if (input.empty()) {
        ::close(in[1]);
        inOpen = false;
    }
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (inOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 || sent == input.size()) {
                ::close(in[1]);
                inOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            result.output.append(buffer, static_cast<size_t>(n));
        }
    }
    if (inOpen) ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errors >= 0) {
        ::lseek(errors, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(errors, buffer, sizeof buffer)) > 0;) result.errors.append(buffer, size_t(n));
        ::close(errors);
    }
    return result;
}

bool HaveCommand(const std::string& name)
{
    return RunCommand({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exitCode == 0;
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string OutputRgbProfile(size_t size)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsUInt32Number length = 0;
    std::string bytes;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &length) && length <= size) {
        bytes.resize(length);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &length)) bytes.clear();
    }
    if (profile != nullptr) cmsCloseProfile(profile);
    if (bytes.empty()) {
        // Smaller than any profile lcms2 makes: a header with an empty tag
        // table, which the import's check refuses.
        bytes.assign(size, '\x5A');
        if (size >= 20) bytes.replace(12, 8, "prtrRGB ");
        if (size < 132) return bytes;
        bytes.replace(36, 4, "acsp");
        bytes.replace(128, 4, std::string(4, '\0'));
    }
    bytes.resize(size, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(size >> (24 - 8 * i));
    return bytes;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool PlantOtherUsersLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0) return false;
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    if (error) return false;
    if (::lchown(link.c_str(), kNobody, kNobody) == 0) return true;
    std::filesystem::remove(link, error);
    return false;
}

std::filesystem::path BinaryFolder()
{
    if (const char* dir = std::getenv("TVL_BINARY_DIR")) return std::filesystem::path(dir) / "bin";
    return std::filesystem::path(TVL_BINARY_DIR) / "bin";
}

std::filesystem::path SourceFolder()
{
    if (const char* dir = std::getenv("TVL_SOURCE_DIR")) return dir;
    return TVL_SOURCE_DIR;
}

}  // namespace testsupport
