/*
 * Fetches a server file by handing a request to the registered dialog, which does the transfer.
 * DownloadServerFile derives the name from the URL, DownloadServerFileAs builds the local path,
 * and DownloadFileWithDialog runs the dialog; on the way back its 32-bit results are reduced to 0,
 * 40 or 41. The dialog must be registered before the first download.
 */
#include "common/foundation/server_download.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "platform/folders.h"

namespace {

std::atomic<IDownloadDialog*> g_dialog{nullptr};

}  // namespace

void SetDownloadDialog(IDownloadDialog* dialog)
{
    g_dialog.store(dialog);
}

uint32_t UnavailableDownloadDialog::Run(const DownloadDialogRequest& request, bool& cancelled)
{
    // Must be false, or DownloadFileWithDialog would report this failure as a cancel by the user.
    cancelled = false;
    TVL_APP_LOG(APP_LOG_ERROR, kDownloadFailed, "no download window in this build: %s", request.url.c_str());
    return kDownloadFailed;
}

std::string DownloadFileNameOfUrl(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // "/files/a.zip?v=2" gives "a.zip", and a path ending in "/" leaves an empty name.
    std::string name = path.substr(path.rfind('/') + 1);
    return platform::IsPlainFileName(name) ? name : std::string{};
}

uint32_t DownloadFileWithDialog(const std::string& url, uint64_t expectedSize, const std::string& localPath)
{
    ::unlink(localPath.c_str());
    // Loaded once, so the null check and the call see the same pointer. The old file is already
    // gone here, so a failed download cannot leave it to be taken for the new one.
    IDownloadDialog* dialog = g_dialog.load();
    if (dialog == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, kDownloadFailed, "no download dialog registered");
        return kDownloadFailed;
    }
    DownloadDialogRequest request;
    request.url = url;
    request.targetPath = localPath;
    request.caption = LoadUiString(kDownloadCaptionId);
    request.message = LoadUiString(kDownloadMessageId);
    request.expectedSize = expectedSize;
    bool cancelled = false;
    const uint32_t result = dialog->Run(request, cancelled);
    // A cancel outranks whatever result the dialog returned.
    return cancelled ? kDownloadCancelled : result;
}

int DownloadServerFileAs(const std::string& url, const std::string& folder, const std::string& fileName,
                         std::string& outLocalPath, uint64_t expectedSize)
{
    // A refused name returns before outLocalPath is set or a file is deleted.
    if (!platform::IsPlainFileName(fileName)) return kDownloadServerFileFailed;
    outLocalPath = (std::filesystem::path(folder) / fileName).string();
    ::unlink(outLocalPath.c_str());
    const uint32_t result = DownloadFileWithDialog(url, expectedSize, outLocalPath);
    if (result == kDownloadCancelled) return kDownloadServerFileCancelled;
    return result == 0 ? 0 : kDownloadServerFileFailed;
}

int DownloadServerFile(const std::string& url, const std::string& folder, std::string& outLocalPath)
{
    return DownloadServerFileAs(url, folder, DownloadFileNameOfUrl(url), outLocalPath, 0);
}
