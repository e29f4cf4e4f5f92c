#include "platform/process.h"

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

}  // namespace platform
