#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// Enough of a file's state to tell, with one look, that it was written,
// replaced or removed since: for readers that keep what they read from it.
// A change within one tick of the file system's clock that keeps the size
// goes unseen.
struct FileStamp {
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file the path leads to; not present when there is none.
FileStamp StampOf(const std::filesystem::path& file);

}  // namespace platform
