#pragma once

// The media presenter of one connected printer: a media presenter that also
// owns a connector bound to the same printer, the user's pending deletions
// and the lists a restore prepares and then sends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/restore_snapshots.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_media_queries.h"

// One media of a restore as the connector is handed it: references into the
// presenter's own restore lists.
struct RestoreEntry {
    const std::string* mediaKey = nullptr;
    const std::string* sendPopHeaderPath = nullptr;
    const std::string* archivePath = nullptr;
};

// Results of the send, the table update and the restore beyond those of
// media_presenter.h and printer_media_queries.h.
inline constexpr int32_t kMediaResultTableFull = 19;     // the printer's media table has no room
inline constexpr int32_t kMediaResultSendFailed = 20;    // the printer did not take what was sent
inline constexpr int32_t kMediaResultChecksum = 34;      // a media checksum cannot be formed
inline constexpr int32_t kMediaResultMaskSetMissing = 56;
inline constexpr int32_t kMediaResultOlderWithMask = 58; // older format, mask data asked for

// What GetPrinterInputbinAndSettedPaperInfo finds in an input bin.
inline constexpr uint32_t kInputBinPaperType = 9;         // a media bin that names its paper type
inline constexpr uint32_t kInputBinOtherCustomMedia = 10; // a media bin holding another custom media
inline constexpr uint32_t kInputBinOther = 11;            // any other bin, or this media

// One printer's identity record as the package store keeps it.
using PrinterConnectIdItem = ConnectIdentifier;

// The local copy of a printer's media as its read left it, ready to be
// written into the package store (PrepareLocalPrinterMediaFile).
struct LocalPrinterMediaCopy {
    struct Media {
        std::string archiveName;  // in "mediaFile"
        std::string prefix;       // its MiniPOP prefix
    };
    std::string mediaFolder;
    bool rearchive = false;
    std::vector<Media> media;
    // What the printer's answers allowed: 0, or the result that ends the
    // write once the media archives are packed.
    int32_t answered = 0;
    std::string typeText;
    std::string productId;
    std::string formatVersion;
    PrinterConnectIdItem record;
    platform::Clock* clock = nullptr;
};
// Packs the copy's media archives and stores the backup of "mediaFile" for
// the printer: RegisterLocalPrinterMediaFile's results.
int32_t WriteLocalPrinterMediaFile(const LocalPrinterMediaCopy& copy);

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
    // The connector that started the printer's last job (its job id).
    CPrinterConnector& GetConnector() { return connector_; }
    // The worker's flag: set, it ends the presenter's printer calls and a
    // print file being sent soon after (they fail); null: none. Not owned.
    void SetCancelFlag(const std::atomic<bool>* cancel) { connector_.SetStopFlag(cancel); }
    const std::vector<std::string>& GetPendingDeletions() const { return pendingDeletions_; }
    void ClearPendingDeletions() { pendingDeletions_.clear(); }

    // ---- the restore's lists ----
    // Empties the three lists, the entries, the mask-set name and the
    // headers the list is confirmed by.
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
    // RegisterLocalPrinterMediaFile in two halves: the first asks the
    // printer what the copy records and lists the media to pack (0, 4, 7 or
    // 49); WriteLocalPrinterMediaFile then packs and stores them with the
    // files alone, on any thread, without this presenter. Between the two
    // nothing may change the media folder.
    int32_t PrepareLocalPrinterMediaFile(bool rearchive, const std::map<int32_t, std::string>& headHeightNames,
                                         LocalPrinterMediaCopy* copy);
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

    // ---- send, table update, restore ----
    // Adds one media (its MiniPOP archive) to the printer, with the
    // printer's mask set first when `maskSetFlag` is set: 0, 2, 7, 10, 11,
    // 12, 14, 16 to 21, 34, 54, 58 or a result of the mask-set operations.
    // The store takes the new media and header only once the printer has
    // confirmed them. A step whose confirmation could not be read (14) is
    // settled by the next send or update, which asks the printer first.
    int32_t SendMedia(const std::string& mediaFilePath, bool maskSetFlag, int32_t languageId, bool allowOlderVersion);
    // Sends a mask-set archive; its name without the extension is the mask
    // id: 0, 2, 10 or 20.
    int32_t SendMaskData(const std::string& maskFilePath);
    // Removes an unprotected media from the store and lists it for deletion
    // from the printer: 0, 2, 7, 9 or 54.
    int32_t DeleteMedia(const std::string& mediaKey);
    // Sends the store's header with the edited media (their names written
    // for `languageId`): 0, 7, 10, 11, 12, 14, 16, 20, 21, 34 or 54. The
    // edited keys and pending deletions are emptied only for what the
    // printer confirmed it took.
    int32_t UpdateEditMediaTable(int32_t languageId);
    // Writes a backup's media set to the printer. Phase 0 prepares and
    // sends, 1 only prepares, 2 sends what phase 1 prepared. `mediaCount`
    // (may be null) receives the number of media in the backup. Success
    // means the printer's header read back is the one the list ends with;
    // a list that stops half-way leaves every media the printer held, the
    // store takes what it holds, and a new restore completes it.
    int32_t RestoreMedia(const std::string& backupFilePath, int32_t* mediaCount, int32_t languageId, int32_t phase,
                         const std::string& usbProductId, bool deleteSource);
    // For a caller that, after a restore, only lists the backup's media by
    // name (the batch mode's result log): the restore then reads of each
    // media its key, names and archive, unless the backup is of one of the
    // two models whose special media are told apart by their data. The
    // store's media are then no more than that. Off by default.
    void SetRestoreReadsNamesOnly(bool namesOnly) { restoreNamesOnly_ = namesOnly; }
    // For a caller that received the printer's header (ReceivePopHeaderFile)
    // right before the restore, with nothing sent to the printer since (the
    // batch mode): the restore starts from the store's header instead of
    // asking the printer for it once more. The list's job checks that the
    // printer still holds it, as it would a header received moments later.
    // Off by default.
    void SetRestoreTakesReceivedHeader(bool take) { restoreTakesReceivedHeader_ = take; }
    // For a caller whose media were read whole from their package before
    // (the batch add): a send then reads of the media only its key, names,
    // versions and archive, unless the printer is of one of the two models
    // whose special media are told apart by their data. The store's media
    // are then no more than that. Off by default.
    void SetSendReadsNamesOnly(bool namesOnly) { sendNamesOnly_ = namesOnly; }
    // Told of each media a backup has received (done of total), on the
    // calling thread; a copy of the presenter is told nothing.
    void SetMediaProgress(std::function<void(size_t done, size_t total)> progress)
    {
        mediaProgress_ = std::move(progress);
    }
    // For a caller that sends many media in one short run (the batch add):
    // the printer's MIT format version and MIT map, which its firmware
    // fixes, are then received by the first send and reused by the later
    // ones. A send also starts from the header the previous send read back
    // to confirm, instead of reading it again: the job's check of that
    // header once it is open still refuses a send when another host has
    // changed the printer since. Off by default, as a presenter of the
    // windows lives long enough to see the printer's firmware change;
    // turning it off forgets what was kept.
    void KeepFirmwareTablesForRun(bool keep)
    {
        keepFirmwareTables_ = keep;
        if (!keep) {
            firmwareTables_ = {};
            runHeader_.reset();
        }
    }
    // For a caller of such a run that received the printer's header
    // (ReceivePopHeaderFile) and MIT map (ReceiveMitMapFile) right before
    // its first send, with nothing sent to the printer since (the batch
    // add): that send starts from them as from what a previous send had
    // read, instead of asking the printer for both once more. The job's
    // check of the header still refuses a send when another host changed
    // the printer meanwhile. What cannot be taken (a file gone) is asked
    // for as before.
    void TakeReceivedTablesForRun();

    // ---- what the printer holds after a run ----
    // Reads the printer's header once more: a step whose confirmation could
    // not be read is settled by it, and the store's header becomes the
    // printer's. 0; 14 (the printer's header is not known), 54.
    int32_t SettleWithPrinter();
    // The checksum text the latest send or restore of this presenter gave
    // the media in the header it sent; empty when none was sent. The printer
    // holds that media as sent when its header lists it with this text.
    std::string SentChecksum(const std::string& key) const;
    // The backup's media that the latest restore prepared, in the backup's
    // order; empty when its preparation did not get that far.
    const std::vector<std::string>& RestoredMediaIds() const { return restoredMediaIds_; }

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
    // ---- send, table update, restore ----
    // What the printer may hold after a step whose confirmation could not be
    // read, and what the presenter takes on when it does.
    struct UnconfirmedOutcome {
        CPopHeader header;
        std::function<void(CPrinterMediaPresenter&)> takeOn;
    };
    // Remembers the outcomes until the next step reads the printer's header.
    void LeaveUnconfirmed(std::vector<UnconfirmedOutcome> outcomes);
    // The outcome the printer's header shows is taken on, as long as the
    // store is still as the unconfirmed step left it.
    void SettleUnconfirmed(const CPopHeader& printerHeader);
    // Reads the printer's header back into `path`; a read that fails is
    // tried again after a pause for a while (a busy printer often answers a
    // later one), unless the calls are to stop.
    int32_t ConfirmPrinterHeader(const std::string& path, CPopHeader& out);
    // Keeps a copy of the printer's header just received as the base a send
    // names (CPrinterConnector::SendMediaData); false when it cannot.
    static bool KeepBasePopHeader(const std::string& received, const std::string& base);
    // The printer's header decides which outcome happened: that one is taken
    // on (0 for the last, else 20 when the send failed and 16 when it did
    // not); none gives 20 or 16; an unread header leaves them unconfirmed.
    // `confirmed`, when given, gets the header read when it shows the last
    // outcome.
    int32_t ConfirmOutcome(bool sent, const std::string& confirmPath, std::vector<UnconfirmedOutcome> outcomes,
                           CPopHeader* confirmed = nullptr);

    // The restore's list confirmed by the printer's header read back into
    // `workingPath`: 0 when it is the last prepared one; otherwise the store
    // takes what the printer holds and the log says which media were
    // removed and which are missing (20 when the send failed, else 16).
    int32_t ConfirmRestore(bool sent, const std::string& workingPath);
    // The restore's prepare phase: the backup imported, compared with the
    // printer's header and one header per media written.
    int32_t PrepareRestore(const std::string& backupFilePath, int32_t* mediaCount, int32_t languageId,
                           const std::string& usbProductId, bool deleteSource, const std::string& workingPath);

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
    // The printer's header when the restore was prepared, and what it holds
    // after each media of the list.
    CPopHeader restoreBefore_;
    RestoreSnapshots restoreSnapshots_;
    // The printer's header file the restore's first header was made from;
    // empty when the printer had none.
    std::string restoreBasePath_;
    CPopHeader unconfirmedStoreHeader_;
    std::vector<UnconfirmedOutcome> unconfirmed_;
    // Media key → checksum text of the latest send or restore.
    std::map<std::string, std::string> sentChecksums_;
    std::vector<std::string> restoredMediaIds_;
    bool restoreNamesOnly_ = false;
    bool restoreTakesReceivedHeader_ = false;
    bool sendNamesOnly_ = false;
    std::function<void(size_t, size_t)> mediaProgress_;
    // The printer's MIT format version and MIT map as a send of this run
    // received them (empty until then); kept only while
    // KeepFirmwareTablesForRun is on.
    struct FirmwareTables {
        std::string mitFormatVersion;
        std::string mitMap;
    };
    bool keepFirmwareTables_ = false;
    FirmwareTables firmwareTables_;
    // The printer's header as the latest send of the run read it back and
    // found its own, and the file it was received into; only while
    // KeepFirmwareTablesForRun is on, and only until the next send starts.
    struct ConfirmedHeader {
        CPopHeader header;
        std::string path;
    };
    std::optional<ConfirmedHeader> runHeader_;
    // The printer's header for a send into `path`, kept as its base too:
    // the one `previous` send of the run confirmed, else received. 0; 11,
    // 14 or 54.
    int32_t PrinterHeaderForSend(const std::optional<ConfirmedHeader>& previous, const std::string& path,
                                 const std::string& basePath, CPopHeader& out);
    // The printer's MIT format version (step of a send) and its MIT map
    // into `mitMapPath`: received, or what this run kept. 0 or 14; 54 when
    // an old map file stays.
    int32_t PrinterMitFormatVersion(std::string& version);
    int32_t PrinterMitMap(const std::string& mitMapPath);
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
