#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <ctime>

namespace platform {

FileStamp StampOf(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return StampOfStatus(info);
}

FileStamp StampOfStatus(const struct ::stat& info)
{
    constexpr int64_t kNs = 1000000000;
    FileStamp stamp;
    stamp.present = true;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec;
    return stamp;
}

bool StampSettled(const FileStamp& stamp, int64_t nowNs)
{
    constexpr int64_t kSecondNs = 1000000000;
    // Well above a tick of the kernel's file clock (10 ms at the slowest):
    // a change after the stamp was taken falls into a later tick.
    constexpr int64_t kFineMarginNs = 25000000;
    // File systems that keep whole (or even) seconds.
    constexpr int64_t kCoarseMarginNs = 3 * kSecondNs;
    if (!stamp.present) return false;
    const int64_t last = stamp.changedNs > stamp.modifiedNs ? stamp.changedNs : stamp.modifiedNs;
    const bool wholeSeconds = stamp.changedNs % kSecondNs == 0 && stamp.modifiedNs % kSecondNs == 0;
    const int64_t margin = wholeSeconds ? kCoarseMarginNs : kFineMarginNs;
    // A clock set back behind the file's times settles nothing.
    return nowNs > last && nowNs - last > margin;
}

int64_t WallClockNs()
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace platform
