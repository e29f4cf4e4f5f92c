#pragma once

// Downloads of a server file into a folder through the download dialog. The
// dialog (and the network) belong to the downloader; it plugs in through
// IDownloadDialog. Without one installed every download fails.

#include <cstdint>
#include <string>

inline constexpr int kDownloadServerFileFailed = 40;
// The user cancelled the download or closed the credential prompt.
inline constexpr int kDownloadServerFileCancelled = 41;
// Results of DownloadFileWithDialog besides the dialog's own.
inline constexpr uint32_t kDownloadFailed = 0x80000000;
inline constexpr uint32_t kDownloadCancelled = 0x80000008;
// Texts of the dialog.
inline constexpr uint32_t kDownloadCaptionId = 1174;
inline constexpr uint32_t kDownloadMessageId = 1338;

struct DownloadDialogRequest {
    std::string url;
    std::string targetPath;
    std::string caption;
    std::string message;
    std::string secondMessage;
    bool showProgress = true;
    uint64_t expectedSize = 0;  // 0: unknown, no percentage
};

class IDownloadDialog {
public:
    virtual ~IDownloadDialog() = default;
    // Runs the dialog modally. Sets `cancelled` when the user cancelled;
    // otherwise returns the download's result (0 success).
    virtual uint32_t Run(const DownloadDialogRequest& request, bool& cancelled) = 0;
};

// Where no download window exists (no display, or a build without one):
// every download fails, and says so in the log.
class UnavailableDownloadDialog : public IDownloadDialog {
public:
    uint32_t Run(const DownloadDialogRequest& request, bool& cancelled) override;
};

// The program registers its dialog at start-up; the caller keeps ownership.
// Without one (null) every download fails with an error in the log.
void SetDownloadDialog(IDownloadDialog* dialog);

// The local name of a download: the last element of the URL's path (query
// and fragment left out). Empty when that is no plain file name, so that a
// URL can never name a file outside the download folder.
std::string DownloadFileNameOfUrl(const std::string& url);

// Deletes an existing file at `localPath` and runs the dialog: the dialog's
// result, or kDownloadCancelled.
uint32_t DownloadFileWithDialog(const std::string& url, uint64_t expectedSize, const std::string& localPath);

// Downloads `url` into `folder` under the URL's file name; `outLocalPath`
// gets the local path. 0, kDownloadServerFileCancelled, or
// kDownloadServerFileFailed.
int DownloadServerFile(const std::string& url, const std::string& folder, std::string& outLocalPath);
// The same under the caller's file name (which must be a plain file name),
// with the size the caller expects.
int DownloadServerFileAs(const std::string& url, const std::string& folder, const std::string& fileName,
                         std::string& outLocalPath, uint64_t expectedSize);
