#pragma once

#include <string>

namespace platform {

// Kept after the first ask; a forked child asks again.
unsigned long CurrentProcessId();
unsigned long CurrentThreadId();
// File name of the running program, without folder ("qunptvl").
std::string ProgramName();
// The machine's short name as other machines on the network know it: the
// first label of the host name, at most 15 bytes (the length a job's
// computer name field allows). Empty when the system gives none.
std::string ComputerName();
// Login name of the user this process runs for; empty when the user
// database has no entry for it.
std::string UserName();

}  // namespace platform
