// Whether a user's ICC profile can join a media archive.
#include <lcms2.h>

#include <fstream>
#include <memory>
#include <type_traits>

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
// signature is in place, the tag table lies inside the file, and every tag
// lies behind the table and inside the file. A stub or a cut copy would
// otherwise join the archive and reach the printer's driver.
bool IsWholeProfile(const std::string& bytes)
{
    if (bytes.size() < kTagTable) return false;
    if (BigEndian32(bytes, 0) != bytes.size()) return false;
    if (bytes.compare(kFileSignatureOffset, 4, "acsp") != 0) return false;
    const uint64_t count = BigEndian32(bytes, kHeaderSize);
    const uint64_t tableEnd = kTagTable + count * kTagEntrySize;
    if (tableEnd > bytes.size()) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = kTagTable + static_cast<size_t>(i) * kTagEntrySize;
        const uint64_t offset = BigEndian32(bytes, entry + 4);
        const uint64_t length = BigEndian32(bytes, entry + 8);
        if (offset < tableEnd || offset + length > bytes.size()) return false;
    }
    return true;
}

// Little CMS reads the profile as a colour management module does: the
// header's version and fields, each tag by its type. A tag it does not know
// by name is private to whoever wrote the profile and is skipped, as the
// format lets every reader do; a tag it knows must read.
struct LcmsReading {
    bool unknownTag = false;
};

void NoteLcmsError(cmsContext context, cmsUInt32Number code, const char*)
{
    if (code == cmsERROR_UNKNOWN_EXTENSION) {
        static_cast<LcmsReading*>(cmsGetContextUserData(context))->unknownTag = true;
    }
}

// An RGB output profile Little CMS can use: it opens, its profile
// connection space is XYZ or Lab, every tag it knows reads, and a
// transform from Lab to the printer's RGB can be built from it (a profile
// without the tags for that direction cannot serve the printer).
bool LcmsUsesAsRgbOutput(const std::string& bytes)
{
    LcmsReading reading;
    const std::unique_ptr<std::remove_pointer_t<cmsContext>, void (*)(cmsContext)> context(
        cmsCreateContext(nullptr, &reading), &cmsDeleteContext);
    if (!context) return false;
    cmsSetLogErrorHandlerTHR(context.get(), &NoteLcmsError);
    const std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> profile(
        cmsOpenProfileFromMemTHR(context.get(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())),
        &cmsCloseProfile);
    if (!profile) return false;
    // A profile's signatures are whatever its file says, often outside the
    // library's enumerations; they are kept as numbers so that no such
    // value is ever held in an enumeration-typed variable.
    const auto pcs = static_cast<cmsUInt32Number>(cmsGetPCS(profile.get()));
    if (static_cast<cmsUInt32Number>(cmsGetDeviceClass(profile.get())) != cmsSigOutputClass ||
        static_cast<cmsUInt32Number>(cmsGetColorSpace(profile.get())) != cmsSigRgbData ||
        (pcs != cmsSigXYZData && pcs != cmsSigLabData)) {
        return false;
    }
    const cmsInt32Number tags = cmsGetTagCount(profile.get());
    for (cmsInt32Number i = 0; i < tags; ++i) {
        reading.unknownTag = false;
        const auto tag = static_cast<cmsUInt32Number>(cmsGetTagSignature(profile.get(), static_cast<cmsUInt32Number>(i)));
        if (cmsReadTag(profile.get(), static_cast<cmsTagSignature>(tag)) == nullptr && !reading.unknownTag) return false;
    }
    const std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> lab(cmsCreateLab4ProfileTHR(context.get(), nullptr),
                                                             &cmsCloseProfile);
    if (!lab) return false;
    const std::unique_ptr<void, void (*)(cmsHTRANSFORM)> transform(
        cmsCreateTransformTHR(context.get(), lab.get(), TYPE_Lab_DBL, profile.get(), TYPE_RGB_8, INTENT_PERCEPTUAL,
                              cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE),
        &cmsDeleteTransform);
    return transform != nullptr;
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
    if (!LcmsUsesAsRgbOutput(bytes)) return kIccUnusable;
    return kIccImportable;
}

std::string GetFileNameFromPath(const char* path)
{
    if (path == nullptr) return {};
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
