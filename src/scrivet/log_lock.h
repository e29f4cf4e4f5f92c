#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/named_lock.h"
#include "src/scrivet/log_context.h"

namespace scrivet {

// The name of the machine-wide lock of one spelling of a log's path. It is
// derived from the file's normalised absolute path (symbolic links resolved
// as far as the path exists), so every spelling of one path leads to one
// lock, and the name does not change when the file is created, rotated or
// replaced.
std::string LogLockName(std::string_view path);

// The name of the lock of the file itself, from its device and inode: every
// name of one file (hard links included) leads to it. nullopt when the path
// names no file.
std::optional<std::string> LogFileLockName(std::string_view path);

// A log's lock: the lock of the path and, when the file exists, the lock of
// the file it names. The path's lock covers a file that does not exist yet;
// the file's lock covers its other names.
class LogLock {
public:
    LogLock(std::unique_ptr<platform::NamedLock> path, std::unique_ptr<platform::NamedLock> file)
        : path_(std::move(path)), file_(std::move(file))
    {
    }

private:
    // The file's lock goes first, the reverse of taking them.
    std::unique_ptr<platform::NamedLock> path_;
    std::unique_ptr<platform::NamedLock> file_;
};

enum LockResult : int { kLockOwned = 0, kLockTimedOut = 1, kLockFailed = 2, kLockNoHandle = 3 };

// Takes the log's lock, waiting up to `wait` in all. On kLockOwned `*out`
// holds the lock until it is destroyed; on any other result `*out` is left
// empty.
int OpenLogMutex(const LoggerContext& context, std::string_view path, std::unique_ptr<LogLock>* out,
                 std::chrono::milliseconds wait);

}  // namespace scrivet
