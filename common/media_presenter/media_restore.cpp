// A backup's media set written back to the printer: prepared as one POP
// header per media (each adding that media), then sent as one list. The
// update-result dialog runs the two phases apart to show progress; the
// printer's media set afterwards is the backup's.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/sent_media_stamp.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kPhaseBoth = 0;
constexpr int32_t kPhasePrepare = 1;
constexpr int32_t kPhaseSend = 2;

constexpr const char* kBackupCopySuffix = "_backup.amb";
constexpr const char* kImportWorkingFile = "mif.am1x";
constexpr const char* kSendPopHeaderSuffix = "_send-pop-header.xml";

// Removes the media's key, hidden flag and checksum; all three must go.
bool RemoveFromHeader(CPopHeader& header, const std::string& key)
{
    const bool keyRemoved = header.RemoveMediaKey(key);
    const bool flagRemoved = header.RemoveHiddenFlag(key);
    const bool checksumRemoved = header.RemoveChecksum(key);
    return keyRemoved && flagRemoved && checksumRemoved;
}

}  // namespace

int32_t CPrinterMediaPresenter::RestoreMedia(const std::string& backupFilePath, int32_t* mediaCount,
                                             int32_t languageId, int32_t phase, const std::string& usbProductId,
                                             bool deleteSource)
{
    if (backupFilePath.empty()) return kMediaResultEmptyPath;
    if (phase != kPhaseBoth && phase != kPhasePrepare && phase != kPhaseSend) return kMediaResultOther;
    const std::string mediaFolder = GetMediaFolder();
    const std::string customFolder = JoinPath(mediaFolder, media_transfer::kCustomFolderName);
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string workingPath = JoinPath(customFolder, kPopHeaderFileName);
    if (!RemoveOldFile(workingPath)) return kMediaResultOther;

    if (phase != kPhaseSend) {
        if (const int32_t prepared = PrepareRestore(backupFilePath, mediaCount, languageId, usbProductId,
                                                    deleteSource, workingPath);
            prepared != kMediaResultOk || phase == kPhasePrepare) {
            return prepared;
        }
    }

    if (restoreEntries_.empty()) return kMediaResultSendFailed;
    if (!maskSetName_.empty() && SendMaskData(maskSetName_) != kMediaResultOk) return kMediaResultSendFailed;
    if (connector_.SendMediaDataList(RestoreItems()) != CONNECT_OK) return kMediaResultSendFailed;
    EditedMediaKeys().clear();
    PutConvertedMediaIdList({});
    pendingDeletions_.clear();
    CPopHeader confirmed;
    if (const int32_t received = ReadBackPrinterPopHeader(connector_, workingPath, confirmed); received != 0)
        return received;
    if (confirmed.GetPopDbTime() != Store().GetPopHeader().GetPopDbTime()) return kMediaResultDbTime;
    return kMediaResultOk;
}

int32_t CPrinterMediaPresenter::PrepareRestore(const std::string& backupFilePath, int32_t* mediaCount,
                                               int32_t languageId, const std::string& usbProductId,
                                               bool deleteSource, const std::string& workingPath)
{
    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    const std::string mediaFolder = GetMediaFolder();
    const std::string workFolder = JoinPath(mediaFolder, kMediaFileFolderName);
    if (!EnsureFolder(workFolder)) return kMediaResultFolder;

    std::string model;
    GetDeviceName(model);
    const std::string copyName = model + kBackupCopySuffix;
    // The model name comes from the printer: it must name one file here.
    if (!platform::IsPlainFileName(copyName)) return kMediaResultFolder;
    const std::string copyPath = JoinPath(mediaFolder, copyName);
    std::error_code error;
    const bool givenIsCopy = fs::equivalent(backupFilePath, copyPath, error);
    if (!givenIsCopy) {
        if (!RemoveOldFile(copyPath)) return kMediaResultOther;
        error.clear();
        if (!fs::copy_file(backupFilePath, copyPath, error) || error) return kMediaResultOther;
        if (deleteSource && !RemoveOldFile(backupFilePath)) return kMediaResultOther;
    }
    if (!DeleteFilesBelow(workFolder)) return kMediaResultOther;

    Store() = CMediaDataStore();
    std::string printerVersionText;
    if (connector_.ReceiveMitFormatVersion(&printerVersionText) != CONNECT_OK) return kMediaResultReceive;
    uint32_t printerVersion = 0;
    if (!media_transfer::DecimalVersion(printerVersionText, printerVersion)) return kMediaResultReceive;

    const int32_t imported =
        ImportMediaFile(copyPath, kMediaSetBackup, languageId, printerVersionText, usbProductId, {});
    if (imported == kMediaResultFormatNewer || imported == kMediaResultFormatOlder) return imported;
    if (imported != kMediaResultOk) return kMediaResultFolder;
    if (!givenIsCopy && !RemoveOldFile(copyPath)) return kMediaResultOther;
    if (!RemoveOldFile(JoinPath(mediaFolder, kImportWorkingFile))) return kMediaResultOther;

    const CPopHeader importedHeader = Store().GetPopHeader();
    const std::vector<std::string> backupOrder = importedHeader.GetMediaOrder();
    if (mediaCount != nullptr) *mediaCount = static_cast<int32_t>(backupOrder.size());
    if (backupOrder.empty() || static_cast<long>(backupOrder.size()) > importedHeader.GetMaxMediumNum())
        return kMediaResultFolder;

    CPopHeader working(workingPath);
    const CONNECT_STATUS received = connector_.ReceivePopHeader(workingPath, false);
    if (received == CONNECT_ERR_RECEIVE_MEDIA || received == CONNECT_ERR_POP_HEADER_REFUSED) {
        // The printer has no header to give: the backup's own, emptied,
        // is rebuilt one media at a time.
        error.clear();
        if (!fs::copy_file(importedHeader.GetPath(), workingPath, fs::copy_options::overwrite_existing, error) ||
            error)
            return kMediaResultFolder;
        if (!ReadPopHeader(workingPath, &working)) return kMediaResultFolder;
        for (const std::string& key : backupOrder) {
            if (!RemoveFromHeader(working, key)) return kMediaResultEditRefused;
        }
    } else if (received == CONNECT_OK) {
        if (!ReadPopHeader(workingPath, &working)) return kMediaResultFolder;
    } else {
        return kMediaResultReceive;
    }

    std::vector<std::string> common;
    std::vector<std::string> added;
    std::vector<std::string> printerOnly = working.GetMediaOrder();
    for (const std::string& key : backupOrder) {
        const auto found = std::find(printerOnly.begin(), printerOnly.end(), key);
        if (found != printerOnly.end()) {
            common.push_back(key);
            printerOnly.erase(found);
        } else {
            added.push_back(key);
        }
    }
    ClearRestoreLists();
    for (const std::string& key : printerOnly) {
        if (!RemoveFromHeader(working, key)) return kMediaResultEditRefused;
    }

    // The first media goes with the working header, which then holds only
    // media the printer keeps; a common media first keeps its place there.
    std::vector<std::string> sendOrder;
    if (!common.empty()) sendOrder.push_back(common.front());
    sendOrder.insert(sendOrder.end(), added.begin(), added.end());
    if (common.size() > 1) sendOrder.insert(sendOrder.end(), common.begin() + 1, common.end());

    for (size_t i = 0; i < sendOrder.size(); ++i) {
        const std::string& key = sendOrder[i];
        const bool isCommon = std::find(common.begin(), common.end(), key) != common.end();
        const bool withWorking = i == 0 || !isCommon;
        const auto found = Store().GetMediaMap().find(key);
        if (found == Store().GetMediaMap().end()) return kMediaResultFolder;
        const std::string archivePath = found->second.GetArchivePath();
        uint32_t mediaVersion = 0;
        if (!media_transfer::DecimalVersion(found->second.GetMiniPopFormatVersion(), mediaVersion)) return kMediaResultFolder;

        // A common media is told as the backup told it, a new one by the
        // model's own rule.
        const bool special = isCommon ? media_transfer::IsConvertedCalibrationMedia(*this, UsbProductIdText(), key)
                                      : IsSpecialCalibrationMedia(key);
        if (special) {
            int32_t lowered = 0;
            if (const uint32_t shifted = LowerMiniPopFormatVersion(archivePath, key, lowered); shifted != 0)
                return static_cast<int32_t>(shifted);
            mediaVersion = lowered;
            std::string maskPath;
            if (const int32_t maskFound = FindMaskSetFile(JoinPath(mediaFolder, kMediaFileFolderName),
                                                           JoinPath(mediaFolder, kMediaFileFolderName), maskPath);
                maskFound != 0)
                return maskFound;
            maskSetName_ = maskPath;
        }
        if (mediaVersion > printerVersion) return kMediaResultFormatNewer;
        if (mediaVersion < printerVersion) return special ? kMediaResultOlderWithMask : kMediaResultFormatOlder;

        const auto flag = importedHeader.GetHiddenFlags().find(key);
        const int32_t hidden = flag == importedHeader.GetHiddenFlags().end() ? CPopHeader::kShown : flag->second;
        if (withWorking) {
            if (isCommon) {
                if (!working.RemoveHiddenFlag(key) || !working.RemoveChecksum(key)) return kMediaResultEditRefused;
            } else if (!working.AddMediaKey(key)) {
                return kMediaResultEditRefused;
            }
            if (!working.AddHiddenFlag(hidden, key)) return kMediaResultEditRefused;
        }

        uint16_t byteSum = 0;
        if (ComputeMediaChecksum(key, byteSum) != kMediaResultOk) return kMediaResultChecksum;
        const uint32_t now = PopDbTimeNow(GetClock());
        const std::string checksum = SentMediaChecksumText(byteSum, now);
        CPopHeader storeHeader = Store().GetPopHeader();
        storeHeader.RemoveChecksum(key);
        if (!storeHeader.AddChecksum(key, checksum)) return kMediaResultEditRefused;
        if (withWorking && !working.AddChecksum(key, checksum)) return kMediaResultEditRefused;
        storeHeader.SetPopDbTime(static_cast<int32_t>(now));
        working.SetPopDbTime(static_cast<int32_t>(now));
        Store().SetPopHeader(storeHeader);
        if (!WritePopHeader(workingPath, withWorking ? working : storeHeader)) return kMediaResultWrite;

        const std::string sendPath = JoinPath(JoinPath(mediaFolder, media_transfer::kCustomFolderName),
                                              std::to_string(i) + kSendPopHeaderSuffix);
        if (!RemoveOldFile(sendPath)) return kMediaResultOther;
        error.clear();
        if (!fs::copy_file(workingPath, sendPath, error) || error) return kMediaResultFolder;
        AppendRestoreItem(key, sendPath, archivePath);
    }
    BuildRestoreEntries();

    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    return kMediaResultOk;
}
