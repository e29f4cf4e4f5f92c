#pragma once

// What the tar operations share below their interface: files, the copy of
// member data through the one buffer, and reading an archive's headers.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"

namespace tarlib::io {

struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file != nullptr) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file of the tar code (no inheritance by child programs).
FilePtr OpenFile(const std::string& path, const char* mode);

// errno of a failed look-up as a result: not found 4, access denied 5,
// anything else `other`.
int LookupResult(int error, int other);

using CopyBuffer = std::unique_ptr<unsigned char[]>;
inline CopyBuffer NewCopyBuffer()
{
    return CopyBuffer(new unsigned char[kCopyBufferSize]);
}

// Copies `size` bytes of `in` to `sink` (bool(const unsigned char*, size_t))
// in pieces of at most kCopyBufferSize; with `pad` zero bytes follow up to
// the next block boundary, carried by the last piece. 0 or -1 (logged).
template <class Sink>
int CopyData(std::FILE* in, uint64_t size, bool pad, unsigned char* buffer, Sink&& sink)
{
    uint64_t total = size;
    if (pad && size % kBlockSize != 0) total += kBlockSize - size % kBlockSize;
    uint64_t done = 0;
    while (done < total) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kCopyBufferSize, total - done));
        const size_t data = static_cast<size_t>(std::min<uint64_t>(piece, size > done ? size - done : 0));
        if (data > 0) {
            const size_t read = std::fread(buffer, 1, data, in);
            if (read != data) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", read);
                return kTarFailure;
            }
        }
        if (data < piece) std::fill(buffer + data, buffer + piece, 0);
        if (!sink(buffer, piece)) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", piece);
            return kTarFailure;
        }
        done += piece;
    }
    return kTarOk;
}

// Copies `size` bytes from descriptor `in` (from *inOffset, which
// advances, or from its own position when null) to the position of `out`.
// Inside the kernel where the file systems allow it, else through `buffer`
// (kCopyBufferSize bytes). False when a read or write fails or `in` ends
// before `size` bytes; errno tells why.
bool CopyBytes(int in, int64_t* inOffset, int out, uint64_t size, unsigned char* buffer);

// Writes all `count` bytes to `out`; false with errno on a failure.
bool WriteAll(int out, const unsigned char* bytes, size_t count);

// 0 when the path exists (a folder too); 4, 5 or 255 otherwise (logged).
int checkTarFile(const std::string& tarFilePath);

// One member as the header reader finds it: its header, its name, whether
// it is a folder (a trailing '/', or type '5'), its data size and where its
// data starts.
struct HeaderFacts {
    const HeaderBlock& header;
    std::string name;
    bool isDirectory;
    uint64_t size;
    uint64_t dataOffset;
};

// Reads every header from the start of the archive up to its second zero
// block, checking each checksum; member data is skipped. Each member goes
// to `take` in archive order; a result of `take` other than 0 ends the
// reading with that result.
int ReadHeaders(const std::string& tarFilePath, const std::function<int(HeaderFacts&)>& take);

// ReadHeaders into a list: name, isDirectory, size, data offset and the
// header of every member.
int getTarHeader(const std::string& tarFilePath, TargetFileInfoList* list);

}  // namespace tarlib::io
