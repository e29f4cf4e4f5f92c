#include "src/xmlpxd/whole_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "platform/atomic_file.h"

WholeFileReader::WholeFileReader(const char* path)
{
    if (path == nullptr) return;
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return;
    if (static_cast<uint64_t>(status.st_size) > UINT32_MAX) return;
    size_ = static_cast<uint32_t>(status.st_size);
    file_.reset(std::fopen(path, "rb"));
}

bool WholeFileReader::Read(void* buffer, uint32_t size)
{
    if (!file_ || buffer == nullptr) return false;
    // The file must hold `size` bytes now, as a second opening would have
    // found: one that grew or shrank since the look is refused, not cut.
    struct stat status {};
    if (::fstat(::fileno(file_.get()), &status) != 0 || static_cast<uint64_t>(status.st_size) != size) return false;
    return std::fread(buffer, 1, size, file_.get()) == size;
}

bool ReadFileToBuffer(const char* path, void* buffer, uint32_t* size)
{
    if (path == nullptr || size == nullptr) return false;
    WholeFileReader file(path);
    if (!file.Opened()) return false;
    if (buffer == nullptr) {
        *size = file.Size();
        return true;
    }
    return file.Read(buffer, *size);
}

bool WriteBufferToFile(const char* path, const void* buffer, uint32_t size)
{
    if (path == nullptr || buffer == nullptr) return false;
    // Written beside the target and renamed over it: a full disk or a
    // refused write must not cost the media file that was there.
    return platform::WriteFileAtomically(path, std::string_view(static_cast<const char*>(buffer), size));
}
