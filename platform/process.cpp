#include "platform/process.h"

#include <malloc.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "platform/module_loader.h"

namespace platform {

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

unsigned long CurrentThreadId()
{
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

std::string ProgramName()
{
    return ProgramPath().filename().string();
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

void KeepFreedHeapMemory()
{
    // A media operation builds and drops a header's XML (tens of kilobytes,
    // in many small nodes) several times for each media. With the default
    // thresholds the heap handed those pages back after each pass and
    // faulted them in again on the next. The process keeps the heap it has
    // grown to (up to 64 MB unused on top) until it ends; a single block
    // of more than 32 MB still comes from and goes back to the system on
    // its own.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace platform
