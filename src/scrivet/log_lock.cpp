#include "src/scrivet/log_lock.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <new>

namespace scrivet {

namespace {

std::string NormalisedPath(std::string_view path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) return fs::path(path).lexically_normal().string();
    fs::path normal = fs::weakly_canonical(absolute, error);
    if (error) return absolute.lexically_normal().string();
    return normal.string();
}

// FNV-1a: the same value in every process and build, unlike std::hash.
uint64_t StableHash(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string LogLockName(std::string_view path)
{
    char name[64];
    std::snprintf(name, sizeof name, "Global\\oxlen_wq_brindle_scrivet_%" PRIX64, StableHash(NormalisedPath(path)));
    return name;
}

int OpenLogMutex(const LoggerContext& context, std::string_view path, std::unique_ptr<platform::NamedLock>* out,
                 std::chrono::milliseconds wait)
{
    if (out == nullptr) return kLockNoHandle;
    out->reset();
    std::unique_ptr<platform::NamedLock> lock;
    try {
        lock = std::make_unique<platform::NamedLock>(LogLockName(path), context.clock);
    } catch (const std::exception&) {
        return kLockFailed;
    }
    switch (lock->Acquire(wait)) {
    case platform::NamedLock::Result::Acquired: *out = std::move(lock); return kLockOwned;
    case platform::NamedLock::Result::TimedOut: return kLockTimedOut;
    case platform::NamedLock::Result::Failed: break;
    }
    return kLockFailed;
}

}  // namespace scrivet
