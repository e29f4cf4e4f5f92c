#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace platform {

FileStamp StampOf(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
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

}  // namespace platform
