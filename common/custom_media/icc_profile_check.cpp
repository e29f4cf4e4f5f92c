// Whether a user's ICC profile can join a media archive.
#include <fstream>

#include "common/custom_media/custom_media.h"
#include "common/foundation/app_log.h"
#include "platform/text.h"

namespace {

// Every archive member fills whole blocks of this size.
constexpr int64_t kArchiveBlock = 512;
// Bytes 12 to 19 of an ICC header: profile class and colour space.
constexpr size_t kClassOffset = 12;
constexpr char kOutputRgbSignature[] = "prtrRGB ";
constexpr size_t kSignatureLength = sizeof kOutputRgbSignature - 1;
// The header and the tag count that follows it.
constexpr size_t kHeaderSize = 128;
constexpr size_t kTagTable = kHeaderSize + 4;
constexpr size_t kTagEntrySize = 12;
constexpr size_t kFileSignatureOffset = 36;

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// A whole ICC profile: the size its header gives is the file's, the file
// signature is in place, and the tag table and every tag lie inside the
// file. A stub or a cut copy would otherwise join the archive and reach
// the printer's driver.
bool IsWholeProfile(const std::string& bytes)
{
    if (bytes.size() < kTagTable) return false;
    if (BigEndian32(bytes, 0) != bytes.size()) return false;
    if (bytes.compare(kFileSignatureOffset, 4, "acsp") != 0) return false;
    const uint64_t count = BigEndian32(bytes, kHeaderSize);
    if (kTagTable + count * kTagEntrySize > bytes.size()) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = kTagTable + static_cast<size_t>(i) * kTagEntrySize;
        const uint64_t offset = BigEndian32(bytes, entry + 4);
        const uint64_t length = BigEndian32(bytes, entry + 8);
        if (offset < kTagTable || offset + length > bytes.size()) return false;
    }
    return true;
}

bool IsAllowedNameCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '(' || c == ')' || c == ' ';
}

size_t NameLength(const std::string& name)
{
    return platform::IsValidUtf8(name) ? platform::Utf16Length(name) : name.size();
}

}  // namespace

int CheckIccProfileFile(int64_t usedBytes, int64_t freedBytes, const std::string& profilePath,
                        const std::string& profileName, int64_t* excess)
{
    if (excess == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot check Icc Profile Data. (reference nullptr)");
        return kIccUnusable;
    }
    if (NameLength(profileName) > kIccProfileNameMaxLength) return kIccNameTooLong;
    for (unsigned char c : profileName) {
        if (!IsAllowedNameCharacter(c)) return kIccNameCharacter;
    }

    const int64_t size = GetFileSizeByStat(profilePath.c_str());
    if (size < 0) return kIccUnusable;
    const int64_t pad = size % kArchiveBlock == 0 ? 0 : kArchiveBlock - size % kArchiveBlock;
    const int64_t limit = kMediaArchiveBudget + freedBytes - usedBytes - pad;
    if (size > limit) {
        *excess = size - limit;
        return kIccTooLarge;
    }

    // The size is within the archive's budget here, so the whole file is
    // read; no more than it, should the file not be a regular one.
    if (size < static_cast<int64_t>(kTagTable)) return kIccUnusable;
    std::ifstream file(profilePath, std::ios::binary);
    if (!file) return kIccUnusable;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!file.read(bytes.data(), size) || !IsWholeProfile(bytes)) return kIccUnusable;
    if (bytes.compare(kClassOffset, kSignatureLength, kOutputRgbSignature) != 0) return kIccUnusable;
    return kIccImportable;
}

std::string GetFileNameFromPath(const char* path)
{
    if (path == nullptr) return {};
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
