#pragma once

// The media presenter of one connected printer: a media presenter that also
// owns a connector bound to the same printer, the user's pending deletions
// and the lists a restore prepares and then sends.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/media_presenter/media_presenter.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_media_queries.h"

// One media of a restore as the connector is handed it: references into the
// presenter's own restore lists.
struct RestoreEntry {
    const std::string* mediaKey = nullptr;
    const std::string* sendPopHeaderPath = nullptr;
    const std::string* archivePath = nullptr;
};

// What GetPrinterInputbinAndSettedPaperInfo finds in an input bin.
inline constexpr uint32_t kInputBinPaperType = 9;         // a media bin that names its paper type
inline constexpr uint32_t kInputBinOtherCustomMedia = 10; // a media bin holding another custom media
inline constexpr uint32_t kInputBinOther = 11;            // any other bin, or this media

// One printer's identity record as the package store keeps it.
using PrinterConnectIdItem = ConnectIdentifier;

class CPrinterMediaPresenter : public CMediaPresenter, public CPrinterMediaQueries {
public:
    CPrinterMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder,
                           std::string printerMediaFolder, bool rollInputBinSupported, bool asfInputBinSupported,
                           platform::Clock& clock = platform::SystemClock());
    // A copy's restore entries refer to the copy's own lists.
    CPrinterMediaPresenter(const CPrinterMediaPresenter& other);
    CPrinterMediaPresenter& operator=(const CPrinterMediaPresenter& other);
    ~CPrinterMediaPresenter() override;

    const CPrinterConnector& GetConnector() const { return connector_; }
    const std::vector<std::string>& GetPendingDeletions() const { return pendingDeletions_; }
    void ClearPendingDeletions() { pendingDeletions_.clear(); }

    // ---- the restore's lists ----
    // Empties the three lists, the entries and the mask-set name.
    void ClearRestoreLists();
    void AppendRestoreItem(const std::string& mediaKey, const std::string& sendPopHeaderPath,
                           const std::string& archivePath);
    // One entry per listed media, in list order.
    void BuildRestoreEntries();
    const std::vector<RestoreEntry>& GetRestoreEntries() const { return restoreEntries_; }
    // The entries as the connector's media list.
    std::vector<MediaDataItem> RestoreItems() const;
    const std::string& GetMaskSetName() const { return maskSetName_; }
    void SetMaskSetName(const std::string& name) { maskSetName_ = name; }

    // ---- the local copy of the printer's media in the package store ----
    // Packs "mediaFile" (with `rearchive`, each media's archive packed anew
    // from its folder first) into a backup and stores it for the printer:
    // 0, 4, 7, 11, 12 or 49. The first argument is not read.
    int32_t RegisterLocalPrinterMediaFile(const void* unused, bool rearchive,
                                          const std::map<int32_t, std::string>& headHeightNames);
    // Empties the media folder and fills the store from the printer's copy
    // (found by serial number and MAC address): 0, 2, 7, 11, 48 or 54. A
    // media folder that is not below the root media folder is refused (54) before
    // anything is deleted.
    int32_t GetLocalPrinterMif(const PrinterConnectIdItem& printer, const int32_t* languageId);
    // Copies the archives and the POP header of "mediaFile" back into the
    // printer's copy: 0 (also without "mediaFile") or 50.
    int32_t UpdateLocalPrinterMediaFile();
    // Whether the printer offers the data format "auto_distinction": 0 or 54.
    int32_t CheckSupportAutoDistinction(bool* supported);

    // ---- media groups, input bins, test prints ----
    // Copies the LUT files of the ink-set group and of the CAD (else the
    // fluorescence) group over the media's, writes its MiniPOP archive and,
    // unless skipped, prepares it for a test print: 0, 2, 4, 12, 43 or 54.
    uint32_t UpdateMediaGroupFiles(const std::string& key, const std::string& groupKey, const std::string& inkSetId,
                                   const std::string& cadId, const std::string& fluorescenceId, int32_t languageId,
                                   bool skipPreparation);
    // The group's files of the reference POP folder over the media's LUT
    // files of the same name: 0, 2 or 54.
    uint32_t CopyMediaGroupLutFiles(const std::string& folder, const std::string& key, const std::string& groupKey,
                                    const std::string& groupId, const std::string& suffix);
    // What the printer has loaded in the bin, as seen by the media: 0 with a
    // status (kInputBin…), or 21. `printerData` is the printer data
    // presenter: it maps physical to logical bins
    // (GetSupportLogicalInputbinList) and names a logical bin's ULVO bin
    // (PullUlvoInputbinInfoFromLogical), each 0 on success.
    template <class PrinterData>
    uint32_t GetPrinterInputbinAndSettedPaperInfo(const std::string& inputBin, const std::string& key,
                                                  PrinterData printerData, uint32_t* status);
    // The current paper size of the bin: 0; 6 none loaded; 54 (outputs kept).
    uint32_t GetPaperSizeInfoOfInputBin(const std::string& inputBin, std::pair<int32_t, int32_t>* size,
                                        std::string* sizeName);
    // Whether the printer has calibrated one of the media: 0, 2 or 21; the
    // first calibrated key is appended to `matched` when given.
    uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>& keys, bool* executed,
                                             std::vector<std::string>* matched);
    // Sends a finished print file to the printer's port: 0, 37, or 38 when
    // the port write timed out.
    uint32_t StartTestPrint(const std::string& printFilePath);

    // ---- receive, backup, export, conversion information ----
    // Finds the printer's mask-set archive (its "ulvo:support_maskset_id"
    // followed by two characters and ".tar"), first in `searchFolder` when
    // given, then in the data folder's folder of the printer's USB product
    // id, and copies it into `destinationFolder`; `outPath` is its path
    // there. 0; 2 no destination; 21 the printer cannot be asked; 17 no
    // mask support or no identifier; 54; 56 not found or not copied.
    int32_t FindMaskSetFile(const std::string& searchFolder, const std::string& destinationFolder,
                            std::string& outPath);
    // Replaces the store by the printer's media database (language 10, no
    // language, is refused with 2). With `qualityParameters` the media are
    // read from the printer's expanded quality-parameter sets first, else
    // (or when that fails) one MiniPOP archive at a time. A media folder
    // that is not the presenter's own is refused (54) before anything is
    // deleted. 0; 2, 7, 10, 11, 14, 15, 21 or 54; on failure the store is
    // not to be used.
    int32_t ReceiveLatestMediaData(const int32_t* language, bool qualityParameters);
    // Writes every media of the printer into the backup container at
    // `backupPath`. `mediaCount` gets the number of media before they are
    // received; a set `cancel` ends with 55 before the next media. With
    // `loadIntoPresenter` the store takes the printer's header and media
    // too. 0; 2, 7, 10, 11, 12, 14, 15, 21, 34, 54, 55 or a result of the
    // format-version raise or FindMaskSetFile. The fourth argument is not
    // read.
    int32_t BackupMedia(const std::string& backupPath, int32_t* mediaCount, const std::atomic<bool>* cancel,
                        bool unused, bool loadIntoPresenter);
    // Writes the printer's media of the keys, in the keys' order, with the
    // MIT map into an exported package at `packagePath`; with `convert` the
    // special calibration media of two models are converted as in a
    // backup. The store is not changed. 0; 2, 4 (a key the printer does not
    // list), 7, 10, 11, 12, 14, 21, 54, 55 or a result of the format-version
    // raise or FindMaskSetFile. The fifth argument is not read.
    int32_t ExportMediaData(const std::vector<std::string>& mediaKeys, const std::string& packagePath,
                            const std::atomic<bool>* cancel, bool convert, bool unused);
    // The printer's entry of a media in the package store's conversion
    // table: 0, or 54 for any failure (empty text, printer or entry not
    // found, file not written); `value` changes only on 0.
    int32_t SaveConvertMediaInfo(const std::string& mediaKey, const std::string& value);
    int32_t LoadConvertMediaInfo(const std::string& mediaKey, std::string& value);

private:
    // The media of the printer's order from its expanded quality-parameter
    // sets; throws what ends the way.
    void ReceiveQualityParameterMedia(const std::vector<std::string>& order,
                                      const std::map<std::string, std::string>& archives, int32_t language);

protected:
    CMediaDataStore& Store() override { return CMediaPresenter::Store(); }
    CPrinterConnector& Connector() override { return connector_; }
    std::string MediaFolder() const override { return GetMediaFolder(); }
    std::string& UsbProductId() override { return UsbProductIdText(); }
    std::vector<std::string>& PendingDeletions() override { return pendingDeletions_; }
    bool ReadPopHeader(const std::string& path, CPopHeader* header) override;
    bool WritePopHeader(const std::string& path, const CPopHeader& header) override;
    bool ReadMiniPop(const std::string& archivePath, const std::string& mitMapPath, int32_t languageId,
                     CMiniPOP* miniPop) override;
    bool CheckTestPrintPaperSize(const std::string& paperSize) override;

private:
    // The status of the bin among the ULVO names of the media's bins.
    uint32_t InputBinStatus(const std::string& inputBin, const std::string& key,
                            const std::vector<std::string>& ulvoBinNames, uint32_t* status);
    // True when the media folder lies below the root media folder.
    bool IsOwnMediaFolder() const;
    // Points the entries at this object's lists, by position.
    void RebindRestoreEntries();

    CPrinterConnector connector_;
    std::vector<std::string> pendingDeletions_;
    std::vector<RestoreEntry> restoreEntries_;
    std::vector<std::string> restoreMediaKeys_;
    std::vector<std::string> restoreSendPopHeaderPaths_;
    std::vector<std::string> restoreArchivePaths_;
    std::string maskSetName_;
};

template <class PrinterData>
uint32_t CPrinterMediaPresenter::GetPrinterInputbinAndSettedPaperInfo(const std::string& inputBin,
                                                                      const std::string& key, PrinterData printerData,
                                                                      uint32_t* status)
{
    std::vector<std::string> physical;
    if (GetSupportPhysicalInputbinList(key, physical) != kMediaResultOk) return kMediaResultStatus;
    std::vector<std::string> logical;
    if (printerData.GetSupportLogicalInputbinList(physical, &logical) != 0) return kMediaResultStatus;
    std::vector<std::string> names;
    for (const std::string& bin : logical) {
        std::string name;
        if (printerData.PullUlvoInputbinInfoFromLogical(bin, &name) != 0) return kMediaResultStatus;
        names.push_back(name);
        if (name == inputBin) break;
    }
    return InputBinStatus(inputBin, key, names, status);
}
