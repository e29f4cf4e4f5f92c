/*
 * Gives a test a disk small enough to fill. The constructor makes a fresh folder and tries to
 * mount a tmpfs on it; where that is not possible the object stays usable but unmounted, with a
 * reason to show. FillUp then takes the free space with one filler file, and Free deletes that
 * file.
 */
#include "tests/support/small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kFillerName = ".filler";

}  // namespace

SmallTmpfs::SmallTmpfs(size_t bytes)
{
    // mkdtemp replaces the X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "tvl-tmpfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (::geteuid() != 0) {
        reason_ = "mounting a small file system needs root";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tvl-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    // Unmounting comes first because a mount point cannot be removed. MNT_DETACH works even while
    // a file in it is still open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool SmallTmpfs::FillUp()
{
    // Without this check the filler would grow on the machine's real temporary disk.
    if (!mounted_) return false;
    const int fd = ::open((path_ / kFillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Large pieces first, then single bytes for the rest of the last page.
    std::vector<char> block(64 * 1024, 'f');
    bool full = false;
    for (size_t size : {block.size(), size_t{4096}, size_t{1}}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), size);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            // Overwritten by each pass, so the last one decides: the disk is full when not even
            // one byte fits.
            full = n < 0 && errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

void SmallTmpfs::Free()
{
    std::error_code error;
    std::filesystem::remove(path_ / kFillerName, error);
}

}  // namespace testsupport
