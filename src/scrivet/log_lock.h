#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/named_lock.h"
#include "src/scrivet/log_context.h"

namespace scrivet {

// The name of the machine-wide lock of one log file. It is derived from the
// file's normalised absolute path (symbolic links resolved as far as the path
// exists), so every spelling of one path leads to one lock, and the name does
// not change when the file is created, rotated or replaced.
std::string LogLockName(std::string_view path);

enum LockResult : int { kLockOwned = 0, kLockTimedOut = 1, kLockFailed = 2, kLockNoHandle = 3 };

// Takes the log's lock, waiting up to `wait`. On kLockOwned `*out` holds the
// lock until it is released or destroyed; on any other result `*out` is
// left empty.
int OpenLogMutex(const LoggerContext& context, std::string_view path, std::unique_ptr<platform::NamedLock>* out,
                 std::chrono::milliseconds wait);

}  // namespace scrivet
