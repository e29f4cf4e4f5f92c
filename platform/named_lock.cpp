#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/folders.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kPollInterval{2};

// flock is held per open file; threads of one process share one descriptor
// per lock file, and this table says which thread owns it.
struct Holding {
    std::thread::id owner;
    int count = 0;
    int fd = -1;
};

std::mutex& TableMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Holding>& Table()
{
    static std::map<std::string, Holding> table;
    return table;
}

// Lock files are readable by all and writable by their creator only: flock
// needs no write access, so other users can lock them too. An existing file
// is opened without O_CREAT, which sticky shared folders refuse for files of
// other users. The names are fixed and the folder may be shared, so what
// lies under a name is taken only when it is a plain file: a link is not
// followed, and a pipe would hold the open (hence O_NONBLOCK, which flock
// does not mind).
int OpenLockFile(const std::filesystem::path& file)
{
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(file.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return fd;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return -1;
}

enum class Attempt { Acquired, Busy, Failed };

Attempt TryOnce(const std::filesystem::path& file)
{
    std::lock_guard lock(TableMutex());
    Holding& holding = Table()[file.string()];
    const auto self = std::this_thread::get_id();
    if (holding.count > 0) {
        if (holding.owner != self) return Attempt::Busy;
        ++holding.count;
        return Attempt::Acquired;
    }
    if (holding.fd < 0) {
        holding.fd = OpenLockFile(file);
        if (holding.fd < 0) return Attempt::Failed;
    }
    if (::flock(holding.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) return Attempt::Busy;
        return Attempt::Failed;
    }
    holding.owner = self;
    holding.count = 1;
    return Attempt::Acquired;
}

void ReleaseOnce(const std::filesystem::path& file)
{
    std::lock_guard lock(TableMutex());
    auto it = Table().find(file.string());
    if (it == Table().end() || it->second.count == 0) return;
    if (--it->second.count == 0) {
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        Table().erase(it);
    }
}

char Hex(unsigned value)
{
    return "0123456789ABCDEF"[value & 15];
}

}  // namespace

std::filesystem::path NamedLock::LockFileFor(std::string_view name)
{
    std::filesystem::path folder = RuntimeFolder();
    if (name.starts_with("Global\\")) {
        folder = GlobalLockFolder();
        name.remove_prefix(7);
    } else if (name.starts_with("Local\\")) {
        name.remove_prefix(6);
    }
    // Windows mutex names are case-sensitive and may hold any character but
    // "\"; keep letters, digits and a few marks, escape the rest.
    std::string file = "oxlen-tavolin-";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += Hex(c >> 4);
            file += Hex(c);
        }
    }
    if (file.size() > 200) {
        // Long names keep a readable head and a hash of the whole.
        size_t hash = std::hash<std::string_view>{}(name);
        std::string tail;
        for (int i = 0; i < 16; ++i) tail += Hex(static_cast<unsigned>(hash >> (i * 4)));
        file = file.substr(0, 180) + "-" + tail;
    }
    file += ".lock";
    return folder / file;
}

NamedLock::NamedLock(std::string_view name, Clock& clock) : clock_(clock), file_(LockFileFor(name)) {}

NamedLock::~NamedLock()
{
    Release();
}

NamedLock::Result NamedLock::Acquire(std::chrono::milliseconds timeout)
{
    if (owned_) return Result::Acquired;
    const auto start = clock_.Now();
    for (;;) {
        switch (TryOnce(file_)) {
        case Attempt::Acquired: owned_ = true; return Result::Acquired;
        case Attempt::Failed: return Result::Failed;
        case Attempt::Busy: break;
        }
        if (timeout != kInfinite && clock_.Now() - start >= timeout) return Result::TimedOut;
        clock_.Sleep(kPollInterval);
    }
}

void NamedLock::Release()
{
    if (!owned_) return;
    owned_ = false;
    ReleaseOnce(file_);
}

}  // namespace platform
