#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {

// A machine-wide named lock in place of a Windows named mutex. "Global\X"
// lives in GlobalLockFolder(), "Local\X" and plain names in RuntimeFolder();
// each is an flock on a lock file, so the kernel releases the lock of a
// process that dies while holding it (the Windows "abandoned" case, which
// counts as acquired). As with a Windows mutex, the thread that owns the lock
// may acquire it again through another object; it is released when the last
// of them releases.
class NamedLock {
public:
    enum class Result { Acquired, TimedOut, Failed };
    static constexpr std::chrono::milliseconds kInfinite{-1};

    explicit NamedLock(std::string_view name, Clock& clock = SystemClock());
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Waits up to `timeout` (kInfinite: for ever), polling through the clock.
    Result Acquire(std::chrono::milliseconds timeout);
    bool TryAcquire() { return Acquire(std::chrono::milliseconds{0}) == Result::Acquired; }
    void Release();
    bool Owned() const { return owned_; }

    const std::filesystem::path& LockFile() const { return file_; }

    // The lock file that stands for a name.
    static std::filesystem::path LockFileFor(std::string_view name);

private:
    Clock& clock_;
    std::filesystem::path file_;
    bool owned_ = false;
};

}  // namespace platform
