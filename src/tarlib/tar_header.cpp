#include "src/tarlib/tar_header.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "src/shared/comlib_log.h"

namespace tarlib::header {

namespace {

constexpr char kFolderMode[8] = "0040777";
constexpr char kFileMode[8] = "0100666";

// The bytes of a field up to its first NUL.
std::string FieldText(const HeaderBlock& block, size_t offset, size_t size)
{
    const char* begin = reinterpret_cast<const char*>(block.data() + offset);
    return std::string(begin, strnlen(begin, size));
}

// An unsigned octal number in a field: optional leading blanks, at least
// one digit, then one of `terminators` still inside the field.
std::optional<uint64_t> OctalField(const HeaderBlock& block, size_t offset, size_t size,
                                   std::string_view terminators)
{
    size_t at = offset;
    const size_t end = offset + size;
    while (at < end && block[at] == ' ') ++at;
    uint64_t value = 0;
    size_t digits = 0;
    for (; at < end && block[at] >= '0' && block[at] <= '7'; ++at, ++digits) {
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(block[at] - '0');
    }
    // A field of only NULs reads as 0, as strtoul reads it.
    if (digits == 0 && at < end && block[at] == '\0') return 0;
    if (at >= end || terminators.find(static_cast<char>(block[at])) == std::string_view::npos) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool IsTarCharacter(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::strchr(" ()-./:_", c) != nullptr && c != '\0';
}

int checkPath(std::string_view pathForHeader)
{
    if (pathForHeader.empty()) {
        COMLIB_LOG(L'e', 1, "parameter is empty.");
        return kTarEmptyParameter;
    }
    if (platform::Utf16Length(pathForHeader) > kMaxNameLength) {
        COMLIB_LOG(L'e', 3, "filename exceeded range. Path[%.*s]", static_cast<int>(pathForHeader.size()),
                   pathForHeader.data());
        return kTarNameTooLong;
    }
    if (!std::all_of(pathForHeader.begin(), pathForHeader.end(), IsTarCharacter)) {
        COMLIB_LOG(L'e', 2, "Path has invalid characters for tarLib. MinipopType[%.*s]",
                   static_cast<int>(pathForHeader.size()), pathForHeader.data());
        return kTarInvalidPathCharacter;
    }
    return kTarOk;
}

int checkMinipopType(std::string_view type)
{
    const size_t length = platform::Utf16Length(type);
    if (length > kMaxTypeCheckLength) {
        COMLIB_LOG(L'e', 9, "MinipopType exceeded range. length of MinipopType[%zu]", length);
        return kTarTypeTooLong;
    }
    if (!std::all_of(type.begin(), type.end(), IsTarCharacter)) {
        COMLIB_LOG(L'e', 8, "MinipopType has invalid characters for tarLib. MinipopType[%.*s]",
                   static_cast<int>(type.size()), type.data());
        return kTarInvalidTypeCharacter;
    }
    return kTarOk;
}

int setMinipopType(std::string_view type, HeaderBlock& block)
{
    if (type.empty()) {
        COMLIB_LOG(L'd', 0, "parameter minipopType is empty.");
        return kTarOk;
    }
    if (int result = checkMinipopType(type); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkMinipopType() failed. minipopType[%.*s]",
                   static_cast<int>(type.size()), type.data());
        return result;
    }
    // The text and its NUL must fit the area.
    if (type.size() + 1 > kExtensionSize) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "wcstombs_s() failed. characterCount[%zu]",
                   type.size());
        return kTarFailure;
    }
    std::memcpy(block.data() + kExtension, type.data(), type.size());
    return kTarOk;
}

int FormatHeader(const ArchiveInfo& entry, uint64_t size, std::string_view type, HeaderBlock& block)
{
    block.fill(0);
    std::memcpy(block.data() + kMode, entry.isDirectory ? kFolderMode : kFileMode, sizeof kFolderMode);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%011llo", static_cast<unsigned long long>(entry.isDirectory ? 0 : size));
    std::memcpy(block.data() + kSize, digits, 11);
    block[kTypeflag] = '0';
    std::memcpy(block.data() + kMagic, "ustar", 6);
    std::memcpy(block.data() + kVersion, "00", 2);

    const std::string& name = entry.pathForHeader;
    if (name.empty() || name.size() >= kNameSize) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "strnlen_s() failed. returned %zu", name.size());
        return kTarFailure;
    }
    std::memcpy(block.data() + kName, name.data(), name.size());

    // Eleven octal digits and the NUL end the field. A time before 1970 or
    // after 2242 has no such form; it is written in the base-256 form that
    // tar uses for it and that tar readers read back.
    if (entry.lastWriteTime < 0 || entry.lastWriteTime >= (int64_t{1} << 33)) {
        uint64_t value = static_cast<uint64_t>(entry.lastWriteTime);
        for (size_t i = kMtimeSize; i-- > 1;) {
            block[kMtime + i] = static_cast<unsigned char>(value);
            value = static_cast<uint64_t>(static_cast<int64_t>(value) >> 8);
        }
        block[kMtime] = entry.lastWriteTime < 0 ? 0xFF : 0x80;
    } else {
        const int length =
            std::snprintf(digits, sizeof digits, "%llo", static_cast<unsigned long long>(entry.lastWriteTime));
        std::memcpy(block.data() + kMtime, digits, static_cast<size_t>(length));
    }

    if (!type.empty()) {
        if (int result = setMinipopType(type, block); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setMinipopType() failed. minipopType[%.*s]",
                       static_cast<int>(type.size()), type.data());
            return result;
        }
    }
    if (int result = setChkSum(block); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setChkSum() failed.");
        return result;
    }
    return kTarOk;
}

long calcChksum(const HeaderBlock& block)
{
    long sum = 0;
    for (size_t i = 0; i < kBlockSize; ++i) {
        if (i >= kChksum && i < kChksum + kChksumSize) continue;
        sum += static_cast<signed char>(block[i]);
    }
    return sum;
}

namespace {

// The sum that POSIX prescribes and other tar writers store: the bytes as
// unsigned values. It differs from ours only when a byte is 0x80 or above.
long UnsignedChksum(const HeaderBlock& block)
{
    long sum = 0;
    for (size_t i = 0; i < kBlockSize; ++i) {
        if (i >= kChksum && i < kChksum + kChksumSize) continue;
        sum += block[i];
    }
    return sum;
}

}  // namespace

int setChkSum(HeaderBlock& block)
{
    const long value = calcChksum(block) + 256;
    // "000000" and two NULs, the octal digits ending at the first NUL.
    std::memcpy(block.data() + kChksum, "000000\0", kChksumSize);
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lo", static_cast<unsigned long>(value));
    if (value < 0 || length <= 0 || length > 7) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "sprintf_s() failed.");
        return kTarFailure;
    }
    std::memcpy(block.data() + kChksum + 7 - static_cast<size_t>(length), digits, static_cast<size_t>(length));
    return kTarOk;
}

int checkTarFormat(const HeaderBlock& block)
{
    // Read as strtoul reads it: leading white space, then octal digits.
    size_t at = kChksum;
    const size_t end = kChksum + kChksumSize;
    while (at < end && (block[at] == ' ' || (block[at] >= '\t' && block[at] <= '\r'))) ++at;
    unsigned long expected = 0;
    for (; at < end && block[at] >= '0' && block[at] <= '7'; ++at) expected = expected * 8 + (block[at] - '0');
    if (expected == 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "strtoul() failed. returned 0");
        return kTarFailure;
    }
    const long actual = calcChksum(block) + 256;
    // Either sum is accepted: ours is written, the other is what archives
    // made elsewhere hold when a name has bytes outside ASCII.
    if (static_cast<unsigned long>(UnsignedChksum(block) + 256) == expected) return kTarOk;
    if (actual < 0 || static_cast<unsigned long>(actual) != expected) {
        COMLIB_LOG(L'e', 10, "chksumActual[%lu] is not equal to chksumExpected[%lu]. ",
                   static_cast<unsigned long>(actual), expected);
        return kTarChecksumMismatch;
    }
    return kTarOk;
}

bool IsZeroBlock(const HeaderBlock& block)
{
    return std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; });
}

std::string Name(const HeaderBlock& block)
{
    std::string name = FieldText(block, kName, kNameSize);
    if (block[kPrefix] != 0) return FieldText(block, kPrefix, kPrefixSize) + "/" + name;
    return name;
}

std::string ExtensionText(const HeaderBlock& block)
{
    if (block[kPrefix] != 0) return {};
    return FieldText(block, kExtension, kExtensionSize);
}

std::optional<uint64_t> Size(const HeaderBlock& block)
{
    return OctalField(block, kSize, kSizeSize, std::string_view("\0", 1));
}

std::optional<int64_t> Mtime(const HeaderBlock& block)
{
    // Base 256, big-endian two's complement behind a marker byte: 0x80 for a
    // positive value, 0xFF for a negative one.
    if (block[kMtime] == 0x80 || block[kMtime] == 0xFF) {
        const bool negative = block[kMtime] == 0xFF;
        // The bytes before the last eight only repeat the sign.
        for (size_t i = 1; i < kMtimeSize - 8; ++i) {
            if (block[kMtime + i] != (negative ? 0xFF : 0x00)) return std::nullopt;
        }
        uint64_t value = 0;
        for (size_t i = kMtimeSize - 8; i < kMtimeSize; ++i) value = value << 8 | block[kMtime + i];
        const auto result = static_cast<int64_t>(value);
        if ((result < 0) != negative) return std::nullopt;
        return result;
    }
    auto value = OctalField(block, kMtime, kMtimeSize, std::string_view("\0 ", 2));
    if (!value || *value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*value);
}

bool IsFileOrFolderType(unsigned char typeflag)
{
    return typeflag == '0' || typeflag == '\0' || typeflag == '7' || typeflag == '5';
}

int setRemakeInfo(uint64_t sortedSize, unsigned tarFormatVer, HeaderBlock& block)
{
    // A header that uses the ustar prefix has no extension area to write to.
    if (block[kPrefix] != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "memcpy_s() failed.");
        return kTarFailure;
    }
    char info[kRemakeTypeSize + kRemakeSizeSize + kRemakeVersionSize] = {};
    const std::string type = ExtensionText(block);
    // The area has room for 12 characters of the type; the rest of a longer
    // one is cleared below so that no piece of it stays behind the info.
    const bool longType = type.size() > kRemakeTypeSize;
    std::memcpy(info, type.data(), std::min(type.size(), kRemakeTypeSize));
    if (sortedSize <= kMaxSortedSize) {
        char digits[24];
        const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(sortedSize));
        for (int i = 0; i < length; ++i) info[kRemakeTypeSize + static_cast<size_t>(i)] = digits[length - 1 - i];
    }
    size_t count = kRemakeTypeSize + kRemakeSizeSize;
    if (tarFormatVer <= 99) {
        char version[4];
        std::snprintf(version, sizeof version, "%02u", tarFormatVer);
        std::memcpy(info + count, version, kRemakeVersionSize);
        count += kRemakeVersionSize;
    }
    std::memcpy(block.data() + kRemakeType, info, count);
    if (longType) {
        const size_t tail = kRemakeVersion + kRemakeVersionSize;
        std::fill(block.begin() + static_cast<long>(tail), block.begin() + static_cast<long>(kExtension + kExtensionSize), 0);
    }
    if (int result = setChkSum(block); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setChkSum() failed.");
        return result;
    }
    return kTarOk;
}

}  // namespace tarlib::header
