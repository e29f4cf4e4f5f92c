/*
 * Ties a platform named lock to the lifetime of an object, so leaving the scope ends the hold.
 */
#include "common/foundation/named_mutex_lock.h"

CNamedMutexLock::CNamedMutexLock(platform::Clock& clock) : clock_(clock)
{
}

CNamedMutexLock::~CNamedMutexLock() = default;

int CNamedMutexLock::Lock(const std::string& name, uint32_t milliseconds)
{
    if (lock_) return kError;
    auto lock = std::make_unique<platform::NamedLock>(name, clock_);
    switch (lock->Acquire(std::chrono::milliseconds{milliseconds})) {
    case platform::NamedLock::Result::Acquired:
        // Only an acquired lock moves into the member; after a timeout or error the local one is
        // destroyed and Held() stays false.
        lock_ = std::move(lock);
        return kAcquired;
    case platform::NamedLock::Result::TimedOut:
        return kTimedOut;
    default:
        return kError;
    }
}
