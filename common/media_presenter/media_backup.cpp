// A backup of every media of the printer: its POP header, MIT map and
// MiniPOP archives packed into one backup container. The special
// calibration media of two models are stored converted (raised format
// version, new checksum, the printer's mask-set archive beside them), so a
// restore onto either model can take them.
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/media_files/media_file_parser.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/sent_media_stamp.h"

namespace {

namespace fs = std::filesystem;
using namespace media_transfer;

constexpr uint32_t kChecksumFailed = 34;
constexpr uint32_t kCancelled = 55;
// The media names a backup reads into the presenter.
constexpr int32_t kBackupLanguage = 1;

bool CopyOver(const std::string& source, const std::string& target)
{
    std::error_code error;
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) && !error;
}

}  // namespace

int32_t CPrinterMediaPresenter::BackupMedia(const std::string& backupPath, int32_t* mediaCount,
                                            const std::atomic<bool>* cancel, bool /*unused*/, bool loadIntoPresenter)
{
    if (backupPath.empty()) return kMediaResultEmptyPath;
    bool available = false;
    if (CheckAvailableReceiveMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    if (!available) return kMediaResultNotReady;

    // The working folders below the media folder are emptied: only in a
    // folder of the program's own media folders.
    if (!IsOwnMediaFolder()) return kMediaResultOther;
    const fs::path mediaFolder = GetMediaFolder();
    const std::string mediaFileFolder = (mediaFolder / kMediaFileFolderName).string();
    if (!EnsureFolder(mediaFileFolder)) return kMediaResultFolder;
    if (!DeleteFilesBelow(mediaFileFolder)) return kMediaResultOther;

    const std::string popHeaderPath = (fs::path(mediaFileFolder) / kPopHeaderFileName).string();
    if (const uint32_t received = ReceivePrinterPopHeader(Connector(), popHeaderPath); received != kMediaResultOk) {
        return static_cast<int32_t>(received);
    }
    CPopHeader header;
    if (!ReadPopHeader(popHeaderPath, &header)) return kMediaResultFolder;
    if (loadIntoPresenter) Store().SetPopHeader(header);

    const std::string mitMapPath = (fs::path(mediaFileFolder) / kMitMapFileName).string();
    if (Connector().ReceiveMitMapFile(mitMapPath) != CONNECT_OK) return kMediaResultReceive;

    const std::string productId = ProductIdText(header.GetProductId());
    if (loadIntoPresenter) UsbProductIdText() = productId;

    const std::string backupFolder = (mediaFolder / kBackupFolderName).string();
    std::error_code error;
    if (fs::is_directory(backupFolder, error)) {
        if (!DeleteFilesBelow(backupFolder)) return kMediaResultOther;
    } else if (!EnsureFolder(backupFolder)) {
        return kMediaResultOther;
    }
    std::vector<std::pair<std::string, std::string>> copies{
        {mitMapPath, (fs::path(backupFolder) / kMitMapFileName).string()}};

    const std::vector<std::string> order = header.GetMediaOrder();
    if (mediaCount != nullptr) *mediaCount = static_cast<int32_t>(order.size());

    // Batch mode lists the media by name afterwards; only the two models
    // whose special media are stored converted need each media read whole
    // to tell it (its category and base media).
    const bool readWhole = IsConvertedCalibrationModel(productId);
    // For names alone no archive is expanded: its folder would only be
    // written to be deleted again.
    const auto ReadIntoStore = [&](const std::string& archive, const std::string& map, CMiniPOP& media,
                                   int32_t language) {
        return readWhole ? ReadMiniPOP(archive, map, media, language)
                         : ReadMiniPopNamesInPlace(archive, mediaFolder.string(), map, media, language);
    };
    bool repaired = false;
    {
        // The cancel flag also ends the exchange of the media under way.
        const ScopedStopFlag stopping(Connector(), cancel);
        // One receive after the other, each closed before the next starts:
        // the open jobs listed before the first start stand for them all.
        const ScopedOpenJobs openJobs(Connector());
        size_t receivedCount = 0;
        for (const std::string& key : order) {
            if (cancel != nullptr && cancel->load()) return kCancelled;
            std::string name;
            if (const uint32_t named = ArchiveNameOf(key, name); named != kMediaResultOk) return named;
            const std::string received = (fs::path(mediaFileFolder) / name).string();
            if (Connector().ReceiveMiniPOP(received, key) != CONNECT_OK)
                return cancel != nullptr && cancel->load() ? kCancelled : kMediaResultReceive;
            if (mediaProgress_) mediaProgress_(++receivedCount, order.size());
            if (loadIntoPresenter) {
                CMiniPOP media(received, key);
                if (ReadIntoStore(received, mitMapPath, media, kBackupLanguage) != kMediaResultOk)
                    return kMediaResultFolder;
                // A media of an earlier read gives way to the printer's.
                Store().RemoveMiniPOP(key);
                Store().AddMiniPOP(key, media);
            }

            const std::string destination = (fs::path(backupFolder) / name).string();
            if (!IsConvertedCalibrationMedia(*this, productId, key)) {
                copies.emplace_back(received, destination);
                continue;
            }
            if (const uint32_t raised = RaiseMiniPopFormatVersion(received, destination, key); raised != 0) {
                return static_cast<int32_t>(raised);
            }
            uint16_t sum = 0;
            if (SumArchiveBytes(destination, sum) != kMediaResultOk) return kChecksumFailed;
            const uint32_t now = PopDbTimeNow(GetClock());
            const std::string checksum = SentMediaChecksumText(sum, now);
            if (checksum.empty()) return kChecksumFailed;
            header.RemoveChecksum(key);
            if (!header.AddChecksum(key, checksum)) return kMediaResultEditRefused;
            header.SetPopDbTime(static_cast<int32_t>(now));
            const std::string backupHeaderPath = (fs::path(backupFolder) / kPopHeaderFileName).string();
            if (!CopyOver(popHeaderPath, backupHeaderPath) || !WritePopHeader(backupHeaderPath, header)) {
                return kMediaResultWrite;
            }
            std::string maskSetPath;
            if (const int32_t found = FindMaskSetFile("", backupFolder, maskSetPath); found != 0) return found;
            repaired = true;
        }
    }

    std::string sourceFolder = mediaFileFolder;
    if (repaired) {
        for (const auto& [source, target] : copies) {
            if (!CopyOver(source, target)) return kMediaResultWrite;
        }
        sourceFolder = backupFolder;
    }

    std::string versionText;
    if (Connector().ReceiveMitFormatVersion(&versionText) != CONNECT_OK) return kMediaResultReceive;
    uint32_t version = 0;
    // A version that is no number cannot name the backup's format.
    if (!DecimalVersion(versionText, version)) return kMediaResultReceive;
    return static_cast<int32_t>(PackContainer(
        sourceFolder, backupPath, MakeBackupTypeText(static_cast<uint32_t>(header.GetProductId()), version)));
}
