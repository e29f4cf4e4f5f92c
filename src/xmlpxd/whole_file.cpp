#include "src/xmlpxd/whole_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/atomic_file.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ReadFileToBuffer(const char* path, void* buffer, uint32_t* size)
{
    if (path == nullptr || size == nullptr) return false;
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (static_cast<uint64_t>(status.st_size) > UINT32_MAX) return false;
    auto fileSize = static_cast<uint32_t>(status.st_size);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    if (buffer == nullptr) {
        *size = fileSize;
        return true;
    }
    if (*size < fileSize) return false;
    return std::fread(buffer, 1, *size, file.get()) == *size;
}

bool WriteBufferToFile(const char* path, const void* buffer, uint32_t size)
{
    if (path == nullptr || buffer == nullptr) return false;
    // Written beside the target and renamed over it: a full disk or a
    // refused write must not cost the media file that was there.
    return platform::WriteFileAtomically(path, std::string_view(static_cast<const char*>(buffer), size));
}
