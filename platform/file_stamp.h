#pragma once

#include <cstdint>
#include <filesystem>

struct stat;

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
// The stamp of what a stat call gave.
FileStamp StampOfStatus(const struct ::stat& info);

// Whether the file had been left alone long enough before `nowNs` (the
// system's wall clock, in ns since the epoch) that any change made after
// that moment gives it another stamp. A stamp taken sooner, or of a file
// system whose times are whole seconds, may stand for two contents written
// within one tick of its clock; a reader may trust such a stamp only for
// bytes it read after taking it, and only while the stamp is settled.
bool StampSettled(const FileStamp& stamp, int64_t nowNs);
// The wall clock as StampSettled takes it.
int64_t WallClockNs();

}  // namespace platform
