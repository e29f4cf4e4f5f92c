// Reading archives: the headers, the MiniPOP type, the member names, and the
// check of a member name before expansion.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "src/tarlib/tar_io.h"

namespace tarlib {

namespace io {

// The added "e" makes "rb" into "rbe", which glibc opens with close-on-exec, so a child process
// started meanwhile doesn't inherit the descriptor. A failed open comes back as an empty pointer,
// and callers have to test for it.
FilePtr OpenFile(const std::string& path, const char* mode)
{
    return FilePtr(std::fopen(path.c_str(), (std::string(mode) + "e").c_str()));
}

// ENOTDIR counts as not found because a path that runs through a plain file can't name an entry.
// The caller picks `other` for the remaining errors.
int LookupResult(int error, int other)
{
    if (error == ENOENT || error == ENOTDIR) return kTarNotFound;
    if (error == EACCES || error == EPERM) return kTarAccessDenied;
    return other;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. A return of
// 0 is a failure too, or the loop could spin without progress.
bool WriteAll(int out, const unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(out, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// With `inOffset` the source is read at that offset, which moves forward with the copy while the
// descriptor's own position stays put. With null the descriptor's position is used and moved. True
// means that all `size` bytes arrived; after false, part of them may already be in `out`. `buffer`
// must hold kCopyBufferSize bytes.
bool CopyBytes(int in, int64_t* inOffset, int out, uint64_t size, unsigned char* buffer)
{
    bool inKernel = true;
    uint64_t done = 0;
    while (done < size) {
        // At most 1 GiB is asked for per call: 2.5 GiB takes at least three calls, of 1, 1 and 0.5
        // GiB.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, size_t{1} << 30));
        if (inKernel) {
            // The kernel advances this local copy, and it is stored back only after a call that
            // copied something, so a failed call leaves the caller's offset where the buffer path
            // must continue.
            off_t offset = inOffset != nullptr ? static_cast<off_t>(*inOffset) : 0;
            const ssize_t copied = ::copy_file_range(in, inOffset != nullptr ? &offset : nullptr, out, nullptr, want, 0);
            if (copied > 0) {
                if (inOffset != nullptr) *inOffset = offset;
                done += static_cast<uint64_t>(copied);
                continue;
            }
            if (copied == 0) return false;  // the source ended early
            if (errno == EINTR) continue;
            // Not between these files (other file systems, special files,
            // an older kernel): the same bytes through the buffer.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF &&
                errno != ETXTBSY) {
                return false;
            }
            // The switch lasts for the rest of this copy. `done` still counts what the kernel has
            // already copied, so the buffer path takes over at the next byte.
            inKernel = false;
        }
        const size_t piece = std::min(want, kCopyBufferSize);
        const ssize_t read = inOffset != nullptr ? ::pread(in, buffer, piece, static_cast<off_t>(*inOffset))
                                                 : ::read(in, buffer, piece);
        if (read < 0 && errno == EINTR) continue;
        // A read of 0 here means that the source ended before `size` bytes.
        if (read <= 0) return false;
        if (!WriteAll(out, buffer, static_cast<size_t>(read))) return false;
        if (inOffset != nullptr) *inOffset += read;
        done += static_cast<uint64_t>(read);
    }
    return true;
}

// Tests existence alone, so a folder passes as well. A missing path gives kTarNotFound whether the
// look-up reports it as an error or as a status without one.
int checkTarFile(const std::string& tarFilePath)
{
    std::error_code error;
    const auto status = std::filesystem::status(tarFilePath, error);
    if (!error && std::filesystem::exists(status)) return kTarOk;
    const int result = error ? LookupResult(error.value(), kTarFileSystemError) : kTarNotFound;
    COMLIB_LOG(L'e', static_cast<uint32_t>(result), "FindFirstFile() failed. tarFilePath[%s].", tarFilePath.c_str());
    return result;
}

// Calls `take` once per member header, in archive order, and stops with its result if that isn't
// kTarOk. Success needs the second zero block: an archive that ends without it gives kTarFailure,
// although `take` has by then seen its members.
int ReadHeaders(const std::string& tarFilePath, const std::function<int(HeaderFacts&)>& take)
{
    if (tarFilePath.empty()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter tarFilePath is empty.");
        return kTarFailure;
    }
    FilePtr file = OpenFile(tarFilePath, "rb");
    if (!file) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                   tarFilePath.c_str());
        return kTarFailure;
    }
    // Each header read where it lies, with the two blocks that follow it:
    // a folder's header is followed at once by the next header, so one call
    // serves a folder, its subfolder and their first file. A larger read, or
    // a buffered one, would mostly copy member data only to skip it.
    const int fd = fileno(file.get());
    constexpr size_t kWindow = 3 * kBlockSize;
    alignas(8) unsigned char window[kWindow];
    uint64_t windowStart = 0;
    size_t windowSize = 0;
    uint64_t offset = 0;
    int zeroBlocks = 0;
    HeaderBlock block;
    while (true) {
        // Refills when the block at `offset` isn't wholly in the window. After a read at 0,
        // headers at blocks 0, 1 and 2 are served from memory; at block 3 the test is 3 + 1 > 3
        // and a new read follows. `offset` never moves back, so the subtraction can't wrap.
        if (offset - windowStart + kBlockSize > windowSize) {
            windowStart = offset;
            windowSize = 0;
            // The whole window is asked for, but one block is enough to go on: near the end of the
            // file the other two may not exist.
            while (windowSize < kBlockSize) {
                const ssize_t got = ::pread(fd, window + windowSize, kWindow - windowSize,
                                            static_cast<off_t>(offset + windowSize));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                windowSize += static_cast<size_t>(got);
            }
            if (windowSize < kBlockSize) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", windowSize);
                return kTarFailure;
            }
        }
        std::memcpy(block.data(), window + (offset - windowStart), kBlockSize);
        offset += kBlockSize;
        if (header::IsZeroBlock(block)) {
            if (++zeroBlocks == 2) return kTarOk;
            continue;
        }
        if (int result = header::checkTarFormat(block); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFormat() failed.");
            return result;
        }
        // The next header is found only through this size, so without a value the walk can't
        // continue.
        const auto size = header::Size(block);
        if (!size) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "strtoul() failed. returned %lu", 0ul);
            return kTarFailure;
        }
        const uint64_t skip = header::PaddedSize(*size);
        // Subtracting from INT64_MAX instead of adding to `offset` keeps the test itself from
        // overflowing. It ensures that the next offset still fits the signed off_t given to
        // pread().
        if (skip > static_cast<uint64_t>(INT64_MAX - static_cast<int64_t>(offset))) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fseek() failed.");
            return kTarFailure;
        }
        // `offset` has already moved past the header, so it is the place of the member's data.
        HeaderFacts facts{block, header::Name(block), false, *size, offset};
        // Either sign is enough: older archives mark a folder only by the trailing '/', ustar ones
        // by typeflag '5'.
        facts.isDirectory = (!facts.name.empty() && facts.name.back() == '/') || block[header::kTypeflag] == '5';
        if (int result = take(facts); result != kTarOk) return result;
        offset += skip;
    }
}

// Appends to `list` without clearing it, and entries taken before a failure stay there, so the
// content counts only with kTarOk.
int getTarHeader(const std::string& tarFilePath, TargetFileInfoList* list)
{
    if (list == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter targetFileInfoList is NULL.");
        return kTarFailure;
    }
    return ReadHeaders(tarFilePath, [list](HeaderFacts& facts) {
        TargetFileInfo& entry = list->emplace_back();
        entry.header = facts.header;
        entry.archiveInfo.pathForHeader = std::move(facts.name);
        entry.archiveInfo.isDirectory = facts.isDirectory;
        entry.size = facts.size;
        entry.dataOffset = facts.dataOffset;
        return kTarOk;
    });
}

}  // namespace io

namespace {

// Shared by the file and the memory variant. The output is set only after the format check, so a
// refused header leaves the caller's string alone. The text is cut to kExtensionSize - 1
// characters.
int TypeOfFirstHeader(const HeaderBlock& block, std::string* minipopType)
{
    if (int result = header::checkTarFormat(block); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFormat() failed.");
        return result;
    }
    *minipopType = header::ExtensionText(block).substr(0, header::kExtensionSize - 1);
    COMLIB_LOG(L'd', 0, "getMinipopType() end.");
    return kTarOk;
}

}  // namespace

int getMinipopType(const std::string& tarFilePath, std::string* minipopType)
{
    COMLIB_LOG(L'd', 0, "getMinipopType() start.");
    if (tarFilePath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter tarFilePath is empty.");
        return kTarEmptyParameter;
    }
    if (minipopType == nullptr) {
        COMLIB_LOG(L'e', 1, "parameter minipopType is NULL.");
        return kTarEmptyParameter;
    }
    // Looking first lets the caller tell a missing file or denied access from other trouble; a
    // failed open below gives just kTarFailure.
    if (int result = io::checkTarFile(tarFilePath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFile() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    io::FilePtr file = io::OpenFile(tarFilePath, "rb");
    if (!file) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                   tarFilePath.c_str());
        return kTarFailure;
    }
    HeaderBlock block{};
    // Only the first block is read, as the type lies in the first header. What follows in the
    // archive isn't checked.
    const size_t read = std::fread(block.data(), 1, kBlockSize, file.get());
    if (read != kBlockSize) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", read);
        return kTarFailure;
    }
    return TypeOfFirstHeader(block, minipopType);
}

// Needs no more than the archive's first block in memory, and gives the same result for a short
// input as the file variant.
int getMinipopTypeFromMemory(const void* archive, size_t size, std::string* minipopType)
{
    COMLIB_LOG(L'd', 0, "getMinipopType() start.");
    if (archive == nullptr || minipopType == nullptr) {
        COMLIB_LOG(L'e', 1, "parameter archive or minipopType is NULL.");
        return kTarEmptyParameter;
    }
    if (size < kBlockSize) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", size);
        return kTarFailure;
    }
    HeaderBlock block{};
    // Copying the block means that `archive` needs no particular alignment and isn't kept after
    // the call.
    std::memcpy(block.data(), archive, kBlockSize);
    return TypeOfFirstHeader(block, minipopType);
}

int getArchivedPathList(const std::string& tarFilePath, std::vector<std::string>* names)
{
    COMLIB_LOG(L'd', 0, "getArchivedPathList() start.");
    if (names == nullptr) {
        COMLIB_LOG(L'e', 1, "parameter pArchivedPathList is NULL.");
        return kTarEmptyParameter;
    }
    if (int result = io::checkTarFile(tarFilePath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFile() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    // Names only: a whole header per member would be copied for nothing.
    std::vector<std::string> read;
    const int result = io::ReadHeaders(tarFilePath, [&read](io::HeaderFacts& facts) {
        read.push_back(std::move(facts.name));
        return kTarOk;
    });
    if (result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "getTarHeader() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    // The names reach the caller only after the whole walk succeeded. They are appended, so what
    // `names` held before stays in front.
    for (std::string& name : read) names->push_back(std::move(name));
    COMLIB_LOG(L'd', 0, "getArchivedPathList() end.");
    return kTarOk;
}

// One trailing '/' is dropped first, so a folder gives its own name: "a/b/" and "a/b" both give
// "b". A path of just "/" gives an empty string.
std::string GetLastPathElement(std::string_view path)
{
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Refuses empty names, a backslash anywhere, a leading '/' and an embedded NUL, at which C path
// calls would stop and so use a shorter name than the one checked.
bool IsSafeMemberName(std::string_view name, bool isDirectory)
{
    if (name.empty() || name.find('\\') != std::string_view::npos) return false;
    if (name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    // "./" (as tar writes the folder it was started in) names the target.
    if (isDirectory && name.find_first_not_of("./") == std::string_view::npos && name.find("..") == std::string_view::npos) {
        // Reached by folder names made only of dots and slashes without "..", such as "./" or
        // "././". "../" and "./x" go on to the platform check instead.
        return true;
    }
    return platform::IsSafeRelativePath(name);
}

}  // namespace tarlib
