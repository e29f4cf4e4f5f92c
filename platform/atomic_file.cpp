#include "platform/atomic_file.h"

#include "platform/folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// A large file is handed to the disk while it is written, so that the flush
// before the rename waits only for its last part.
constexpr size_t kWritebackStep = 8u << 20;

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

WriteFaultHook& Hook()
{
    static WriteFaultHook hook;
    return hook;
}

void SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::atomic<bool> flushToDisk{true};

// The kernel's own bound on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

// As ResolveFinalLink; `found` tells whether the file it gives exists, and
// `info` is then its status (its last component is no link, so the look
// that ended the walk is the one a stat would give).
std::optional<std::filesystem::path> ResolveFinalLinkWithStatus(const std::filesystem::path& path,
                                                                struct stat& info, bool& found)
{
    found = false;
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (::lstat(current.c_str(), &info) != 0) return current;
        if (!S_ISLNK(info.st_mode)) {
            found = true;
            return current;
        }
        // The rule of the kernel's protected links, in every folder: in one
        // that others may write, their link could lead this user's write to
        // any file of his.
        if (info.st_uid != ::geteuid() && info.st_uid != 0) return std::nullopt;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            // No longer a link to read: as a stat finds it now.
            found = ::stat(current.c_str(), &info) == 0;
            return current;
        }
        if (static_cast<size_t>(length) >= link.size()) continue;  // grew meanwhile: read it again
        link.resize(static_cast<size_t>(length));
        const std::filesystem::path next(link);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> ResolveFinalLink(const std::filesystem::path& path)
{
    struct stat info {};
    bool found = false;
    return ResolveFinalLinkWithStatus(path, info, found);
}

bool FlushesToDisk(const std::filesystem::path& file)
{
    if (!flushToDisk.load(std::memory_order_relaxed)) return false;
    std::filesystem::path temp = TempFolder().lexically_normal();
    if (!temp.has_filename()) temp = temp.parent_path();  // "/tmp/"
    const std::filesystem::path normal = file.lexically_normal();
    if (!normal.is_absolute() || temp.empty()) return true;
    // Directly in the temporary folder is where a user may put a file of
    // his own; work folders are one level further down.
    auto part = normal.begin();
    for (auto want = temp.begin(); want != temp.end(); ++want, ++part) {
        if (part == normal.end() || *part != *want) return true;
    }
    int below = 0;
    for (; part != normal.end(); ++part) ++below;
    return below < 2;
}

void SetFlushToDisk(bool flush)
{
    flushToDisk.store(flush, std::memory_order_relaxed);
}

void SetWriteFaultHookForTesting(WriteFaultHook hook)
{
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

int InjectedWriteFault(const std::filesystem::path& target, size_t offset, size_t size)
{
    std::lock_guard lock(HookMutex());
    return Hook() ? Hook()(target, offset, size) : 0;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, mode_t newFileMode, ModeRule rule)
    : target_(std::move(target)), newFileMode_(newFileMode), modeRule_(rule)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

bool AtomicFileWriter::Fail(int error)
{
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    Discard();
    return false;
}

bool AtomicFileWriter::Prepare(mode_t& mode)
{
    Discard();
    error_ = 0;
    written_ = 0;
    handedToDisk_ = 0;
    if (target_.empty() || !target_.has_filename()) return Fail(EINVAL);
    struct stat existing {};
    bool found = false;
    std::optional<std::filesystem::path> resolved = ResolveFinalLinkWithStatus(target_, existing, found);
    if (!resolved) return Fail(ELOOP);
    resolved_ = std::move(*resolved);
    flush_ = FlushesToDisk(resolved_);

    mode = newFileMode_;
    if (found) {
        if (S_ISDIR(existing.st_mode)) return Fail(EISDIR);
        if (modeRule_ == ModeRule::KeepExisting) mode = existing.st_mode & 07777;
    }
    return true;
}

bool AtomicFileWriter::Open()
{
    mode_t mode = 0;
    if (!Prepare(mode)) return false;
    std::string pattern = (resolved_.parent_path() / ("." + resolved_.filename().string() + ".XXXXXX")).string();
    if (resolved_.parent_path().empty()) pattern = "." + resolved_.filename().string() + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    temp_ = pattern;
    if (::fchmod(fd_, mode) != 0) return Fail(errno);
    return true;
}

bool AtomicFileWriter::OpenAs(const std::filesystem::path& tempFile)
{
    mode_t mode = 0;
    if (!Prepare(mode)) return false;
    // The caller's naming scheme is for the folder it named; the rename
    // still lands on the file a link leads to.
    if (!tempFile.has_filename() || tempFile.parent_path() != target_.parent_path()) return Fail(EXDEV);
    fd_ = ::open(tempFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) return Fail(errno);
    temp_ = tempFile;
    if (::fchmod(fd_, mode) != 0) return Fail(errno);
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
    if (int injected = InjectedWriteFault(target_, written_, size); injected != 0) return Fail(injected);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<size_t>(n);
    }
    if (flush_ && written_ - handedToDisk_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(handedToDisk_), static_cast<off_t>(written_ - handedToDisk_),
                          SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
    if (flush_ && ::fsync(fd_) != 0) return Fail(errno);
    // A writer that filled the file by name may have put another file in
    // its place; that one is what goes over the target, so it is flushed.
    // Unflushed, whatever lies there goes over the target as it is.
    struct stat opened {};
    struct stat named {};
    if (flush_ && (::fstat(fd_, &opened) != 0 || ::stat(temp_.c_str(), &named) != 0)) return Fail(errno);
    if (flush_ && (opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
        const int other = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (other < 0) return Fail(errno);
        const bool synced = ::fsync(other) == 0;
        const int syncError = errno;
        ::close(other);
        if (!synced) return Fail(syncError);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return Fail(errno);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), resolved_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    if (flush_) SyncFolder(resolved_.parent_path());
    return true;
}

void AtomicFileWriter::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t newFileMode,
                         int* error, ModeRule rule)
{
    AtomicFileWriter writer(target, newFileMode, rule);
    bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (error != nullptr) *error = ok ? 0 : writer.Error();
    return ok;
}

bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target, mode_t newFileMode,
                        int* error)
{
    auto failed = [error](int code) {
        if (error != nullptr) *error = code != 0 ? code : EIO;
        return false;
    };
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat info {};
    if (::fstat(in, &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) return failed(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);

    AtomicFileWriter writer(target, newFileMode);
    if (!writer.Open()) return failed(writer.Error());
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        if (!writer.Write(buffer.data(), static_cast<size_t>(n))) return failed(writer.Error());
    }
    if (!writer.Commit()) return failed(writer.Error());
    if (error != nullptr) *error = 0;
    return true;
}

bool OverwriteFile(const std::filesystem::path& file, std::string_view bytes, mode_t newFileMode, int* error)
{
    const auto failed = [error](int code) {
        if (error != nullptr) *error = code != 0 ? code : EIO;
        return false;
    };
    // Non-blocking, so that a FIFO in the way fails instead of waiting for
    // a reader; a regular file ignores it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, newFileMode);
    if (fd < 0) return failed(errno);
    struct stat info {};
    const int kind = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (kind != 0) {
        ::close(fd);
        return failed(kind);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        if (const int injected = InjectedWriteFault(file, written, bytes.size() - written); injected != 0) {
            ::close(fd);
            return failed(injected);
        }
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return failed(code);
        }
        written += static_cast<size_t>(n);
    }
    // Cut only when the file was longer: a file that only grows is left
    // without the extra call.
    if (static_cast<unsigned long long>(info.st_size) > bytes.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    if (::close(fd) != 0) return failed(errno);
    if (error != nullptr) *error = 0;
    return true;
}

bool AppendWholeRecord(const std::filesystem::path& file, std::string_view record, mode_t newFileMode, int* error,
                       unsigned long long* sizeAfter)
{
    auto failed = [error](int code) {
        if (error != nullptr) *error = code != 0 ? code : EIO;
        return false;
    };
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newFileMode);
    if (fd < 0) return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The lock makes the size taken below the start of this record: no
    // other appender can add behind it before a cut.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return failed(errno);
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0) return failed(errno);
    auto cutBack = [&](int code) {
        while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
        return failed(code);
    };
    const char* bytes = record.data();
    size_t left = record.size();
    size_t written = 0;
    while (left > 0) {
        if (const int injected = InjectedWriteFault(file, written, left); injected != 0) return cutBack(injected);
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return cutBack(errno);
        }
        bytes += n;
        left -= static_cast<size_t>(n);
        written += static_cast<size_t>(n);
    }
    if (sizeAfter != nullptr) *sizeAfter = static_cast<unsigned long long>(before.st_size) + record.size();
    if (error != nullptr) *error = 0;
    return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    FileStamp unused;
    return ReadWholeFile(file, unused);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, FileStamp& stamp)
{
    stamp = {};
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link is followed only where a write would follow it; what it
        // leads to is opened as it was found, so a link put there
        // meanwhile is not followed either.
        const std::optional<std::filesystem::path> resolved = ResolveFinalLink(file);
        if (!resolved) return std::nullopt;
        fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return std::nullopt;
    // Sized once from the file, so a large package is not copied again each
    // time a growing buffer fills; the size is only a hint, since a file may
    // change while it is read or report none at all.
    struct stat info {};
    std::string content;
    const bool known = ::fstat(fd, &info) == 0;
    if (known) stamp = StampOfStatus(info);
    if (known && S_ISREG(info.st_mode) && info.st_size > 0) {
        content.resize(static_cast<size_t>(info.st_size));
    } else {
        content.resize(64u << 10);
    }
    size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            // Full as sized: the end is usually here, and a small read finds
            // it without doubling the buffer of a large file.
            char probe[4096];
            const ssize_t got = ::read(fd, probe, sizeof probe);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            content.resize(content.size() * 2);
            std::memcpy(content.data() + filled, probe, static_cast<size_t>(got));
            filled += static_cast<size_t>(got);
            continue;
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        // A read that fails ends the content there, as it does for a folder.
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    content.resize(filled);
    return content;
}

}  // namespace platform
