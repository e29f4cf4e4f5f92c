#pragma once

#include <string>

namespace platform {

unsigned long CurrentProcessId();
unsigned long CurrentThreadId();
// File name of the running program, without folder ("qunptvl").
std::string ProgramName();

}  // namespace platform
