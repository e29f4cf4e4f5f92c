#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace platform {

// Writes a file that replaces another: the bytes go to a temporary file in
// the same folder, which is flushed to disk and renamed over the target only
// when every byte is written. A failure at any step leaves the old file as it
// was and removes the temporary file.
//
// A target that is a symbolic link is resolved first: the file it leads to
// is replaced (the temporary file lies beside it) and the link stays, so a
// linked file is updated rather than turned into a copy. Only links of the
// user (or of root) are followed; another user's link fails the write with
// ELOOP. A file with further hard links is not updated but split: the
// target's name gets the new file, the other names keep the old one.
// Which mode a replaced file gets: its own, or the one asked for (a file
// that holds secrets must not stay readable because an older copy was).
enum class ModeRule { KeepExisting, Always };

class AtomicFileWriter {
public:
    // `newFileMode` applies when the target does not exist yet; an existing
    // target keeps its mode unless `rule` is Always.
    explicit AtomicFileWriter(std::filesystem::path target, mode_t newFileMode = 0644,
                              ModeRule rule = ModeRule::KeepExisting);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open();
    // Like Open, but the temporary file gets the given name, which must be
    // in the target's folder and must not exist yet (it is created
    // exclusively). For callers whose work files follow a naming scheme.
    bool OpenAs(const std::filesystem::path& tempFile);
    // The open temporary file, for writers that can only fill a file by
    // name (outside libraries). What they write there, also by replacing
    // the file, is what Commit moves over the target.
    const std::filesystem::path& TempPath() const { return temp_; }
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes, renames over the target and syncs the folder. A work file
    // (see FlushesToDisk) is renamed without waiting for the disk.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Discard();

    // errno of the first failure, 0 when none.
    int Error() const { return error_; }
    const std::filesystem::path& Target() const { return target_; }

private:
    bool Fail(int error);
    bool Prepare(mode_t& mode);

    std::filesystem::path target_;
    std::filesystem::path resolved_;  // the file a linked target leads to
    std::filesystem::path temp_;
    bool flush_ = true;
    mode_t newFileMode_;
    ModeRule modeRule_;
    int fd_ = -1;
    int error_ = 0;
    size_t written_ = 0;
    size_t handedToDisk_ = 0;  // bytes whose writing to disk was started
};

// Whether a replaced file is flushed to disk before it takes the old one's
// place. A file below a folder of the temporary folder is a work file of one
// operation (its private work folder): a crash ends the operation and the
// file is of no use after it, so waiting for the disk only costs time; it is
// still replaced whole. Every other file is flushed, unless the process
// said that none of its files need it (SetFlushToDisk(false)).
bool FlushesToDisk(const std::filesystem::path& file);
// For a process whose files are all of that kind (the printer simulator's
// state, which stands in for a device's memory). Set once at start-up.
void SetFlushToDisk(bool flush);

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t newFileMode = 0644, int* error = nullptr,
                         ModeRule rule = ModeRule::KeepExisting);

// Copies `source` over `target` the same way: the target is replaced only by
// a whole copy. `error` gets the errno of a failure.
bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        mode_t newFileMode = 0644, int* error = nullptr);

// Writes a file where it lies: created when missing, else its bytes
// overwritten and cut to the new length, keeping its inode and mode. Not
// atomic: a reader may meet a half-written file and a failure leaves one.
// For a process whose files stand in for a device's memory and are read
// only by itself while it runs (the printer simulator's state), where
// replacing the file through a new one costs the file system a new inode,
// the release of the old one and, on some file systems, a write-back
// started by every rename over an existing file. A non-regular file in the
// way fails the write. `error` gets the errno of a failure.
bool OverwriteFile(const std::filesystem::path& file, std::string_view bytes, mode_t newFileMode = 0644,
                   int* error = nullptr);

// Appends one record to a log that only grows: the bytes go to the end in
// one write under an exclusive lock on the file, and a write cut short (a
// full disk) is cut off again, so the file never ends in part of a record
// that the next record would run into. Other appenders through this
// function neither interleave with the record nor lose theirs to the cut.
// `error` gets the errno of a failure; `sizeAfter` the file's size once
// the record is in.
bool AppendWholeRecord(const std::filesystem::path& file, std::string_view record, mode_t newFileMode = 0666,
                       int* error = nullptr, unsigned long long* sizeAfter = nullptr);

// The file that `path` names once symbolic links in its last component are
// followed (the path itself when it is no link or does not exist yet). A
// relative link is taken from the link's folder. nullopt on a loop and on a
// link that neither the user nor root owns.
std::optional<std::filesystem::path> ResolveFinalLink(const std::filesystem::path& path);

// The file's bytes; a link in the last component is followed only as
// AtomicFileWriter follows one (the user's or root's), else nullopt.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
// The same, with the stamp of the file read, taken before its bytes were.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, FileStamp& stamp);

// Test hook: a function that, given the target and the byte count written so
// far plus the size of the next write, returns an errno to fail that write
// with (0 lets it pass). Lets tests as root see a full disk or a refused
// write. Pass nullptr to remove it.
using WriteFaultHook = std::function<int(const std::filesystem::path& target, size_t offset, size_t size)>;
void SetWriteFaultHookForTesting(WriteFaultHook hook);
// The errno that the hook asks for at this write, 0 when none is set. Writers
// that cannot go through AtomicFileWriter (a file that must not exist yet)
// ask it too, so one hook serves every file write.
int InjectedWriteFault(const std::filesystem::path& target, size_t offset, size_t size);

}  // namespace platform
