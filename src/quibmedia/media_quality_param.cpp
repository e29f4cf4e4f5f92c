#include "src/quibmedia/media_quality_param.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "src/shared/comlib_log.h"

namespace mediaquality {

namespace {

constexpr size_t kBlockSize = 512;
constexpr size_t kLengthOffset = 358, kLengthSize = 8;
constexpr size_t kVersionOffset = 366, kVersionSize = 2;
constexpr size_t kSizeOffset = 124, kSizeSize = 12;
constexpr size_t kNameSize = 100;
// The member walk needs this much of the block behind each header start.
constexpr uint64_t kHeaderRemainder = 125;

// strtoul over a copy of `size` bytes (up to their first NUL); false on a
// conversion error.
bool ReadNumber(const uint8_t* bytes, size_t size, int base, unsigned long& value)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    const std::string copy(text, strnlen(text, size));
    errno = 0;
    value = std::strtoul(copy.c_str(), nullptr, base);
    return errno == 0;
}

}  // namespace

bool ValidateMiniPopTarBlock(const uint8_t* block, size_t available, uint32_t* length)
{
    if (block == nullptr || length == nullptr || available < kMinimumBlockBytes) {
        COMLIB_LOG(L'e', 0, "parameter error");
        return false;
    }
    // The length's digits stand in reverse order.
    const char* digits = reinterpret_cast<const char*>(block + kLengthOffset);
    std::string reversed(digits, strnlen(digits, kLengthSize));
    std::reverse(reversed.begin(), reversed.end());
    errno = 0;
    const unsigned long blockLength = std::strtoul(reversed.c_str(), nullptr, 10);
    if (errno != 0 || blockLength == 0 || blockLength > UINT32_MAX) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "fail strtoul tarFile Data Size ");
        return false;
    }
    *length = static_cast<uint32_t>(blockLength);

    unsigned long version = 0;
    if (!ReadNumber(block + kVersionOffset, kVersionSize, 10, version)) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "fail strtoul MiniPOPtarVersion");
        return false;
    }
    if (version == 0) {
        COMLIB_LOG(L'e', 0, "fail MiniPOPTarFile MiniPOPtarVersion");
        return false;
    }
    if (blockLength < kBlockSize) return false;

    const uint64_t end = blockLength;
    uint64_t offset = kBlockSize;
    bool hasHmn = false;
    while (offset < end) {
        if (end - offset < kHeaderRemainder || offset + kBlockSize > available) return false;
        const uint8_t* header = block + offset;
        const char* name = reinterpret_cast<const char*>(header);
        const std::string_view nameText(name, strnlen(name, kNameSize));
        hasHmn = hasHmn || nameText.find("HMN") != std::string_view::npos;
        unsigned long size = 0;
        if (!ReadNumber(header + kSizeOffset, kSizeSize, 8, size)) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "fail strtoul file size data");
            return false;
        }
        // Also keeps the sum below from wrapping ("-1" reads as the largest
        // number).
        if (size > end) return false;
        offset += kBlockSize + (static_cast<uint64_t>(size) + kBlockSize - 1) / kBlockSize * kBlockSize;
    }
    // A block that claims more bytes than there are is cut off.
    return hasHmn && offset == end && end <= available;
}

}  // namespace mediaquality
