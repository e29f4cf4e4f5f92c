// The server media presenter: the maker's update list and the model's
// package, downloaded into the presenter's "download" folder.
#include "common/media_presenter/server_media_presenter.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/foundation/app_log.h"
#include "common/foundation/filesystem.h"
#include "common/foundation/server_download.h"
#include "common/foundation/string_conversion.h"
#include "common/media_download/mif_download.h"
#include "platform/module_loader.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The longest folder text a wide path buffer of the download code holds.
constexpr size_t kMaxFolderUnits = 259;
// Keeps each part at 999 or less, so no part spills into the next when they are joined in base
// 1000, and the largest result, 999999999, fits in int32_t.
constexpr size_t kMaxVersionPartLength = 3;

// An empty part skips the loop and gives 0. A sign, a space or any other non-digit gives nullopt,
// so the result is never negative.
std::optional<int32_t> ParseVersionPart(const std::string& part)
{
    if (part.size() > kMaxVersionPartLength) return std::nullopt;
    int32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsHttpsUrl(const std::string& url)
{
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

std::optional<int32_t> ParsePackageVersion(const std::string& text)
{
    std::string parts[3];
    const size_t first = text.find('.');
    // Without a full stop, first is npos and substr takes the whole text as the major part,
    // leaving the other two empty.
    parts[0] = text.substr(0, first);
    if (first != std::string::npos) {
        const size_t second = text.find('.', first + 1);
        parts[1] = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) parts[2] = text.substr(second + 1);
    }
    int32_t number = 0;
    for (const std::string& part : parts) {
        const std::optional<int32_t> value = ParseVersionPart(part);
        if (!value) return std::nullopt;
        number = number * 1000 + *value;
    }
    return number;
}

CServerMediaPresenter::CServerMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder,
                                             std::string mediaFolder, bool rollInputBinSupported,
                                             bool asfInputBinSupported)
    : CMediaPresenter(printer, std::move(rootMediaFolder), std::move(mediaFolder), rollInputBinSupported,
                      asfInputBinSupported)
{
}

// First stage of both downloads. The two output texts are written only on kDone, so callers must
// not use them after any other result.
CServerMediaPresenter::ListFetch CServerMediaPresenter::FetchUpdateList(std::string& downloadFolder,
                                                                        std::string& listPath) const
{
    const std::string& root = GetRootMediaFolder();
    // The limit counts UTF-16 units, not bytes, so a non-ASCII root may be longer in bytes than
    // 259. The text is checked to be valid UTF-8 before its units are counted.
    if (root.empty() || !platform::IsValidUtf8(root) || platform::Utf16Length(root) > kMaxFolderUnits) {
        return ListFetch::kRootUnusable;
    }
    const std::string folder = (fs::path(root) / kServerDownloadFolderName).string();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        // Creates one level only: a root folder that does not exist itself ends as kFailed.
        fs::create_directory(folder, error);
        if (error) return ListFetch::kFailed;
    }
    const fs::path programFolder = platform::ProgramFolder();
    // The list's address is looked up through the program folder, so without that folder there is
    // nothing to download from.
    if (programFolder.empty()) return ListFetch::kFailed;
    const std::string url = GetMediaPackageListUrl(programFolder.c_str());
    std::string downloaded;
    const int fetched = DownloadServerFile(url, folder, downloaded);
    // Tested before the general failure below, which would otherwise turn the user's cancel into
    // kFailed.
    if (fetched == kDownloadServerFileCancelled) return ListFetch::kCancelled;
    if (fetched != 0) return ListFetch::kFailed;
    downloadFolder = folder;
    listPath = downloaded;
    return ListFetch::kDone;
}

// Only the update list is downloaded here, not the package, and lastDownloadedVersion_ is neither
// read nor changed.
int32_t CServerMediaPresenter::DownloadLatestMediaFile(const std::string& model, const std::string& localPackagePath)
{
    std::string folder;
    std::string listPath;
    switch (FetchUpdateList(folder, listPath)) {
    case ListFetch::kDone: break;
    case ListFetch::kCancelled: return kServerDownloadCancelled;
    case ListFetch::kRootUnusable:
    case ListFetch::kFailed: return kServerListUnavailable;
    }
    std::string wideList;
    std::string wideModel;
    std::string widePackage;
    // A path or model name that cannot be converted leaves nothing to compare, so it is reported
    // like a missing list.
    if (!StringToWString(listPath, wideList) || !StringToWString(model, wideModel) ||
        !StringToWString(localPackagePath, widePackage)) {
        return kServerListUnavailable;
    }
    CConnectIdentifierInfo store;
    // Every result other than kPackageCurrent becomes kServerPackageOther, so a failed comparison
    // is not mistaken for an up-to-date package.
    return store.CompareMifVersion(wideList, wideModel, widePackage) == CConnectIdentifierInfo::kPackageCurrent
               ? kServerPackageCurrent
               : kServerPackageOther;
}

// The order of the checks decides which code the caller sees. With too little disk space and no
// newer version, the answer is kServerNoRoom, because space is checked before the version.
int32_t CServerMediaPresenter::DownLoadMediaFile(std::string& listPath, std::string& packagePath)
{
    std::string folder;
    std::string list;
    switch (FetchUpdateList(folder, list)) {
    case ListFetch::kDone:
        break;
    case ListFetch::kRootUnusable:
        return kServerListUnavailable;
    // Unlike in DownloadLatestMediaFile, a failed list download has a code of its own here, apart
    // from an unusable root folder.
    case ListFetch::kFailed:
        return kServerDownloadFailed;
    case ListFetch::kCancelled:
        return kServerDownloadCancelled;
    }
    // Set before the package is looked up, so the caller has the list's path even when a later
    // step fails.
    listPath = list;

    std::string model;
    GetDeviceName(model);
    std::string wideUrl;
    std::string wideVersion;
    uint32_t size = 0;
    CMifDownload lookup;
    // The size found here is used twice: for the disk space check and as the size handed to the
    // package download.
    if (lookup.FindUpdateItem(list, model, &wideUrl, &size, &wideVersion) != CMifDownload::kFound) {
        return kServerDownloadFailed;
    }
    std::string url;
    std::string version;
    if (!WStringToString(wideUrl, url) || !WStringToString(wideVersion, version)) return kServerDownloadFailed;
    // A package is checked only by its size: only a verified HTTPS server
    // may deliver it.
    if (!IsHttpsUrl(url)) {
        TVL_APP_LOG(APP_LOG_ERROR, kServerDownloadFailed, "package address is not HTTPS, refused: %s", url.c_str());
        return kServerDownloadFailed;
    }

    if (!CheckDiskFreeSpace(folder, size)) return kServerNoRoom;
    const std::optional<int32_t> number = ParsePackageVersion(version);
    if (!number) return kServerVersionInvalid;
    // The number starts at 0 and lives in this object, so a new presenter accepts any version
    // above 0. After 1.2.3 (1002003), the same version stops here, while 1.3.0 (1003000) goes on.
    // An empty version text counts as 0 and is never newer.
    if (lastDownloadedVersion_ >= *number) return kServerNothingNewer;

    std::string downloaded;
    // The file is named after the model, not the version, so successive packages of one model
    // share a name.
    if (const int fetched = DownloadServerFileAs(url, folder, model + kServerPackageSuffix, downloaded, size);
        fetched != 0) {
        return fetched == kDownloadServerFileCancelled ? kServerDownloadCancelled : kServerDownloadFailed;
    }
    // Counted only now: a download that failed or was cancelled must stay
    // open to the next try.
    lastDownloadedVersion_ = *number;
    // Reached only on success; on every other return packagePath keeps the caller's value.
    packagePath = downloaded;
    return kServerDownloaded;
}

int32_t CServerMediaPresenter::CheckCopyLocalMediaFile(const std::string& path) const
{
    // Opening the file tests read permission, which asking for its size would not reveal.
    std::ifstream file(path, std::ios::binary);
    if (!file) return kServerFileUnreadable;
    std::error_code error;
    // A file of 5368709120 bytes is capped to 4294967295 below; a plain cast would leave
    // 1073741824 and could pass a disk that is too small.
    const uintmax_t bytes = fs::file_size(path, error);
    if (error) return kServerFileUnreadable;
    // A size beyond 32 bits is checked as the largest one, never as its
    // remainder.
    const uint32_t size = static_cast<uint32_t>(std::min<uintmax_t>(bytes, std::numeric_limits<uint32_t>::max()));
    const std::string& root = GetRootMediaFolder();
    const std::string target = root.empty() ? platform::ProgramFolder().string() : root;
    return CheckDiskFreeSpace(target, size) ? 0 : kServerNoRoom;
}
