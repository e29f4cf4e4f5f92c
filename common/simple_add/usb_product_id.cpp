/*
 * Gets one field out of a media package by unpacking a copy of it in a temporary folder. The outer
 * function makes the folder, hands it to the helper and removes it afterwards; the helper checks
 * for room, copies, transforms and unpacks, then looks the field up. Each step needs the one
 * before it, and the first failure decides the code returned.
 */
#include "common/simple_add/usb_product_id.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/app_log.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/server_media_presenter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "CSelectAddMediaMasterPrinterDlg";
constexpr int kNoRoom = 8;
constexpr int kUnusable = 11;
constexpr int kFailed = 54;

void Log(int code, const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, static_cast<uint32_t>(code), nullptr, nullptr, "%s", text);
}

// Returns early at many points and leaves its files behind; the caller's single removal covers all
// of these exits. The output is written only on success.
int ReadProductId(const std::string& packagePath, const std::string& workFolder, std::string* productId)
{
    // Room for the copy and what unpacking it takes.
    const CServerMediaPresenter sizer(CPrinterDiscoverData{}, "", "", false, false);
    if (const int32_t room = sizer.CheckCopyLocalMediaFile(packagePath); room != 0) {
        Log(room, "fail CheckCopyLocalMediaFile");
        // Only a lack of room becomes 8, so a full disk can be told from other failures, which
        // give 54.
        return room == kServerNoRoom ? kNoRoom : kFailed;
    }
    if (!CopyFileToFolder(packagePath, workFolder, "mif.am1x")) return kUnusable;
    const std::string copy = CombinePath(workFolder, "mif.am1x");
    std::error_code error;
    // Replaces the copy's mode outright, so a read-only one cannot hinder the steps that follow.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    if (error) return kUnusable;
    switch (TransformPackageForReading(copy)) {
    case PackageTransformOutcome::Done: break;
    case PackageTransformOutcome::CannotOpen: return kFailed;
    default: return kUnusable;
    }
    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(copy, workFolder, fields) != 0) return kUnusable;
    const auto id = fields.find(MINIPOP_FIELD_USB_PRODUCT_ID);
    // An empty field counts as a missing one.
    if (id == fields.end() || id->second.empty()) return kUnusable;
    *productId = id->second;
    return 0;
}

}  // namespace

int GetUsbProductID(const std::string& packagePath, std::string* productId)
{
    if (packagePath.empty() || productId == nullptr) {
        Log(kFailed, "Invalid Prameter");
        return kFailed;
    }
    // A work folder of this call's own, so nothing of another run is read.
    MifWorkPaths paths;
    std::string temp;
    std::string work;
    if (paths.GetMediaAdminTempDir(temp) != MIF_OK || !paths.MakeFreshFolder(temp, "mediaFile", &work)) {
        Log(kFailed, "Fail CreateMediaTempFolder");
        return kFailed;
    }
    const int result = ReadProductId(packagePath, work, productId);
    // A failed removal is only logged; the result already obtained still stands.
    if (!paths.RemoveDirectoryAndFile(work, true)) Log(kFailed, "fail RemoveDirectoryAndFile");
    return result;
}
