#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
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

}  // namespace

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

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, mode_t newFileMode)
    : target_(std::move(target)), newFileMode_(newFileMode)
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

    mode = newFileMode_;
    struct stat existing {};
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return Fail(EISDIR);
        mode = existing.st_mode & 07777;
    }
    return true;
}

bool AtomicFileWriter::Open()
{
    mode_t mode = 0;
    if (!Prepare(mode)) return false;
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
    if (target_.parent_path().empty()) pattern = "." + target_.filename().string() + ".XXXXXX";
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
    // A rename only replaces the target atomically within one folder.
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
    if (written_ - handedToDisk_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(handedToDisk_), static_cast<off_t>(written_ - handedToDisk_),
                          SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
    if (::fsync(fd_) != 0) return Fail(errno);
    if (::close(fd_) != 0) {
        fd_ = -1;
        return Fail(errno);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    SyncFolder(target_.parent_path());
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
                         int* error)
{
    AtomicFileWriter writer(target, newFileMode);
    bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (error != nullptr) *error = ok ? 0 : writer.Error();
    return ok;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

}  // namespace platform
