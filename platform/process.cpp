#include "platform/process.h"

#include <pthread.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/module_loader.h"

namespace platform {

namespace {

// The logger stamps every record with the process id, and a batch writes
// thousands of records; the C library no longer keeps the id, so each ask
// is a system call. A forked child forgets the parent's.
std::atomic<pid_t> g_processId{0};

void ForgetProcessId()
{
    g_processId.store(0, std::memory_order_relaxed);
}

}  // namespace

unsigned long CurrentProcessId()
{
    pid_t id = g_processId.load(std::memory_order_relaxed);
    if (id == 0) {
        [[maybe_unused]] static const int registered = ::pthread_atfork(nullptr, nullptr, &ForgetProcessId);
        id = ::getpid();
        g_processId.store(id, std::memory_order_relaxed);
    }
    return static_cast<unsigned long>(id);
}

unsigned long CurrentThreadId()
{
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

std::string ProgramName()
{
    // Every log record names the program, and its file does not change
    // under it.
    static const std::string name = ProgramPath().filename().string();
    return name;
}

std::string ComputerName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    std::string name(host);
    name = name.substr(0, name.find('.'));
    if (name.size() > 15) name.resize(15);
    return name;
}

std::string UserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
}

}  // namespace platform
