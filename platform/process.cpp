#include "platform/process.h"

#include <sys/syscall.h>
#include <unistd.h>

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

}  // namespace platform
