#pragma once

// The presenter of the maker's downloadable media information for one
// printer model: whether the download service offers another package than
// the one kept for the model, the download of the model's package into the
// presenter's "download" folder, and the check that a local package can be
// copied. A downloaded package is read into the presenter with
// ImportMediaFile, like any other media set.

#include <cstdint>
#include <optional>
#include <string>

#include "common/media_presenter/media_presenter.h"

// Results of DownloadLatestMediaFile.
inline constexpr int32_t kServerPackageCurrent = 51;   // the kept package is the one the list offers
inline constexpr int32_t kServerPackageOther = 52;     // another package, or the comparison failed
inline constexpr int32_t kServerListUnavailable = 54;  // no download folder or no update list

// Results of DownLoadMediaFile.
inline constexpr int32_t kServerDownloaded = 0;
inline constexpr int32_t kServerNothingNewer = 1;
inline constexpr int32_t kServerVersionInvalid = 7;
inline constexpr int32_t kServerNoRoom = 8;
inline constexpr int32_t kServerDownloadFailed = 31;
// The user cancelled a download (or closed the credential prompt): ended as
// a cancel, never reported as a failure.
inline constexpr int32_t kServerDownloadCancelled = 32;

// Results of CheckCopyLocalMediaFile besides 0 and kServerNoRoom.
inline constexpr int32_t kServerFileUnreadable = 54;

// The downloaded package's name: the model name followed by this.
inline constexpr const char* kServerPackageSuffix = "_model.am1x";
inline constexpr const char* kServerDownloadFolderName = "download";

// The number of a package version "major.minor.build", major × 1000000 +
// minor × 1000 + build. The text is split at its first two full stops; a
// missing or empty part counts as 0 and the third part is all that follows
// the second stop. nullopt when a part has more than three characters or
// is no decimal number.
std::optional<int32_t> ParsePackageVersion(const std::string& text);

class CServerMediaPresenter : public CMediaPresenter {
public:
    // The printer record's device name is the model name under which the
    // update list lists the model's package.
    CServerMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder, std::string mediaFolder,
                          bool rollInputBinSupported, bool asfInputBinSupported);

    // Downloads the update list and compares the package kept in the model
    // folder `localPackagePath` (relative to the data folder) with the list's
    // entry for `model`: 51, 52 or 54; kServerDownloadCancelled when the
    // user cancelled the list's download.
    int32_t DownloadLatestMediaFile(const std::string& model, const std::string& localPackagePath);
    // Downloads the update list and, when it offers a version newer than the
    // last one this presenter downloaded, the model's package into the
    // download folder. `listPath` is set once the list is in, `packagePath`
    // on success. 0, 1, 7, 8 or 31 (54 when the root folder is unusable,
    // kServerDownloadCancelled when the user cancelled a download).
    // Only a download that succeeded counts as the last one: a failed or
    // cancelled download may be tried again.
    int32_t DownLoadMediaFile(std::string& listPath, std::string& packagePath);
    // 54 when the file cannot be opened for reading; 8 when the file system
    // of the presenter's root folder (of the program's folder while it has
    // none) lacks room for three times the file's size; else 0.
    int32_t CheckCopyLocalMediaFile(const std::string& path) const;

    int32_t GetLastDownloadedVersion() const { return lastDownloadedVersion_; }

private:
    enum class ListFetch { kDone, kRootUnusable, kFailed, kCancelled };
    // Makes the download folder and downloads the update list into it.
    ListFetch FetchUpdateList(std::string& downloadFolder, std::string& listPath) const;

    int32_t lastDownloadedVersion_ = 0;
};
