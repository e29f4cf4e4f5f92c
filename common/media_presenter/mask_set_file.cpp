// The printer's mask-set archive: the screening data a printer of the
// "mask" data format needs beside some media. The printer names its set by
// an identifier; the archive is a file of that identifier followed by two
// characters and ".tar", kept beside a media file or in the data folder's
// folder of the printer's model.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/string_conversion.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/text.h"
#include "src/quibmedia/qunbclMedia.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMaskSetCapability = "ulvo:support_maskset_id";
constexpr uint32_t kMaskSetIdUnits = 256;
constexpr uint32_t kCapabilityUnknown = 10;
constexpr std::string_view kMaskSetSuffix = ".tar";
constexpr size_t kMaskSetVariantLength = 2;

constexpr uint32_t kMaskSetNotFound = 56;
constexpr uint32_t kMaskUnsupported = 17;

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The identifier, two characters and ".tar", compared without regard to
// case as the printer's peers name these files. The identifier is the
// printer's text: it is compared literally, never used as a pattern or a
// path.
bool IsMaskSetName(std::string_view name, std::string_view identifier)
{
    if (name.size() != identifier.size() + kMaskSetVariantLength + kMaskSetSuffix.size()) return false;
    return EqualIgnoringCase(name.substr(0, identifier.size()), identifier) &&
           EqualIgnoringCase(name.substr(name.size() - kMaskSetSuffix.size()), kMaskSetSuffix);
}

// The first matching file of the folder in name order (the listing order
// of a directory is the file system's; name order makes the choice
// repeatable). Empty when none.
std::string FindMaskSetIn(const std::string& folder, const std::string& identifier)
{
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (IsMaskSetName(name, identifier)) names.push_back(name);
    }
    if (names.empty()) return {};
    return (fs::path(folder) / *std::min_element(names.begin(), names.end())).string();
}

bool SamePath(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

}  // namespace

int32_t CPrinterMediaPresenter::FindMaskSetFile(const std::string& searchFolder, const std::string& destinationFolder,
                                                std::string& outPath)
{
    if (destinationFolder.empty()) return kMediaResultEmptyPath;

    switch (Connector().IsMaskFormatSupported()) {
        case CONNECT_OK: break;
        case CONNECT_ERR_SUPPORT_INFO: return kMediaResultStatus;
        case CONNECT_ERR_MASK_UNSUPPORTED: return kMaskUnsupported;
        default: return kMediaResultOther;
    }

    std::string identifier;
    {
        PrinterConnectInfo info{};
        if (!Connector().MakeConnectInfo(&info)) return kMediaResultStatus;
        platform::DynamicLibrary media = LoadMediaLibrary();
        if (!media.IsLoaded()) return kMediaResultStatus;
        auto* query = media.Function<decltype(::pmdQueryCapability)>("pmdQueryCapability");
        if (query == nullptr) return kMediaResultStatus;
        std::array<char, kMaskSetIdUnits * kWideCharBytes> answer{};
        uint32_t size = kMaskSetIdUnits;
        const uint32_t asked = query(&info, kMaskSetCapability, answer.data(), &size);
        if (asked == kCapabilityUnknown) return kMaskUnsupported;
        if (asked != 0) return kMediaResultStatus;
        answer.back() = '\0';
        identifier = answer.data();
        if (!platform::IsValidUtf8(identifier)) return kMediaResultOther;
    }
    if (identifier.empty()) return kMaskUnsupported;

    std::string found;
    if (!searchFolder.empty()) found = FindMaskSetIn(searchFolder, identifier);
    if (found.empty()) {
        std::string productId;
        if (GetPrinterId(&productId) != kMediaResultOk) return kMaskSetNotFound;
        std::string modelFolder;
        if (!ExistsInDataFolder(productId, modelFolder)) return kMaskSetNotFound;
        found = FindMaskSetIn(modelFolder, identifier);
        if (found.empty()) return kMaskSetNotFound;
    }

    const std::string name = fs::path(found).filename().string();
    const std::string destination = (fs::path(destinationFolder) / name).string();
    if (!SamePath(found, destination)) {
        std::error_code error;
        fs::remove(destination, error);
        if (!CopyFileToFolder(found, destinationFolder, name)) return kMaskSetNotFound;
    }
    outPath = destination;
    return kMediaResultOk;
}
