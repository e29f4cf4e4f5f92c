#pragma once

// Holds a machine-wide named mutex for the life of a scope, so that the
// program's instances (also those of other users) serialise their access to
// shared files.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/named_lock.h"

// Guards the printer-connection store and the printer data files (30 s).
inline constexpr const char* kPrinterStoreMutexName = "Global\\FC7290E8-91D5-48F4-9EAA-BC2153C7CDC0";
inline constexpr uint32_t kPrinterStoreMutexWaitMs = 30000;
// Guards the creation of unique temporary folders (3 s).
inline constexpr const char* kTempFolderMutexName = "TVL_7994f293-23d9-47da-821f-959edd703b73";
inline constexpr uint32_t kTempFolderMutexWaitMs = 3000;

class CNamedMutexLock {
public:
    enum Result { kAcquired = 0, kTimedOut = 1, kError = 2 };

    explicit CNamedMutexLock(platform::Clock& clock = platform::SystemClock());
    ~CNamedMutexLock();
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

    // 0 acquired (also when the last holder died holding it), 1 timed out,
    // 2 error, also when this object already holds a mutex (which stays
    // held). After 1 or 2 the object holds nothing.
    int Lock(const std::string& name, uint32_t milliseconds);

    bool Held() const { return lock_ != nullptr; }

private:
    platform::Clock& clock_;
    std::unique_ptr<platform::NamedLock> lock_;
};
