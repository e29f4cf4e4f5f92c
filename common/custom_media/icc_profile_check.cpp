// Whether a user's ICC profile can join a media archive.
#include <array>
#include <cstring>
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
constexpr size_t kMinimumProfileSize = kClassOffset + kSignatureLength;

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

    std::ifstream file(profilePath, std::ios::binary);
    if (!file) return kIccUnusable;
    std::array<char, kMinimumProfileSize> header{};
    if (!file.read(header.data(), header.size())) return kIccUnusable;
    if (std::memcmp(header.data() + kClassOffset, kOutputRgbSignature, kSignatureLength) != 0) return kIccUnusable;
    return kIccImportable;
}

std::string GetFileNameFromPath(const char* path)
{
    if (path == nullptr) return {};
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
