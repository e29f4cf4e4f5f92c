/*
 * Turns a log's path into the names of two machine-wide locks and takes them in a fixed order, the
 * path's before the file's. The first name comes from a hash of the normalised path, the second
 * from the device and inode the path leads to at that moment. OpenLogMutex puts both locks into
 * one LogLock and spends a single time budget on its waits. No state is kept between calls, so the
 * names are worked out afresh each time.
 */
#include "src/scrivet/log_lock.h"

#include <sys/stat.h>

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
    // The error_code overloads report file system errors without throwing; each failure falls back
    // to a form tidied as text alone, with links unresolved.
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
    // The byte must be unsigned: a signed 0xE3 would widen to 0xFFFFFFFFFFFFFFE3 and change the
    // upper bits of the hash too.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Sets `out` on kLockOwned alone; a lock that was not acquired is destroyed on return.
int Take(const LoggerContext& context, const std::string& name, std::chrono::milliseconds wait,
         std::unique_ptr<platform::NamedLock>& out)
{
    std::unique_ptr<platform::NamedLock> lock;
    try {
        lock = std::make_unique<platform::NamedLock>(name, context.clock);
    } catch (const std::exception&) {
        return kLockFailed;
    }
    switch (lock->Acquire(wait)) {
    case platform::NamedLock::Result::Acquired: out = std::move(lock); return kLockOwned;
    case platform::NamedLock::Result::TimedOut: return kLockTimedOut;
    case platform::NamedLock::Result::Failed: break;
    }
    return kLockFailed;
}

}  // namespace

std::string LogLockName(std::string_view path)
{
    // The prefix has 32 characters; with at most 16 hex digits and the NUL that makes 49.
    char name[64];
    std::snprintf(name, sizeof name, "Global\\oxlen_wq_brindle_scrivet_%" PRIX64, StableHash(NormalisedPath(path)));
    return name;
}

std::optional<std::string> LogFileLockName(std::string_view path)
{
    struct stat info {};
    // stat follows symbolic links, so a link and its target give the same name.
    if (::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
    char name[80];
    std::snprintf(name, sizeof name, "Global\\oxlen_wq_brindle_scrivet_%" PRIX64 "_%" PRIX64,
                  static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    return name;
}

int OpenLogMutex(const LoggerContext& context, std::string_view path, std::unique_ptr<LogLock>* out,
                 std::chrono::milliseconds wait)
{
    using std::chrono::milliseconds;
    if (out == nullptr) return kLockNoHandle;
    out->reset();
    // One deadline serves both locks: with a wait of 50 ms, of which the path's lock took 30, the
    // file's lock gets 20.
    const auto deadline = context.clock.Now() + wait;
    auto remaining = [&] {
        return std::max(milliseconds{0}, std::chrono::duration_cast<milliseconds>(deadline - context.clock.Now()));
    };
    std::unique_ptr<platform::NamedLock> pathLock;
    if (int taken = Take(context, LogLockName(path), wait, pathLock); taken != kLockOwned) return taken;
    // The file under the name may change while its lock is awaited (a
    // rotation moves it aside): the lock counts only for the file that the
    // name still leads to once it is held.
    for (;;) {
        const std::optional<std::string> fileName = LogFileLockName(path);
        // With no file under the name, the path's lock alone is enough.
        if (!fileName) break;
        std::unique_ptr<platform::NamedLock> fileLock;
        if (int taken = Take(context, *fileName, remaining(), fileLock); taken != kLockOwned) return taken;
        // On a mismatch this round's file lock is dropped and the new file is tried, while the
        // path's lock stays held.
        if (LogFileLockName(path) == fileName) {
            try {
                *out = std::make_unique<LogLock>(std::move(pathLock), std::move(fileLock));
            } catch (const std::bad_alloc&) {
                return kLockFailed;
            }
            return kLockOwned;
        }
        if (remaining() <= milliseconds{0}) return kLockTimedOut;
    }
    try {
        *out = std::make_unique<LogLock>(std::move(pathLock), nullptr);
    } catch (const std::bad_alloc&) {
        return kLockFailed;
    }
    return kLockOwned;
}

}  // namespace scrivet
