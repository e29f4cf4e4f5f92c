#pragma once

// The presenter of one media set (a printer's media database, a media
// package or a backup): the questions the dialogs, the custom media engine
// and the batch operations ask about its media, the small edits of single
// media, the name checks, the searches, the MiniPOP archive maintenance and
// the media checksum. Every edit works on a copy and reaches the store only
// when all of its steps succeeded. A presenter is used by one thread at a
// time and locks nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "common/media_files/media_file_parser.h"
#include "common/model/media_data_store.h"
#include "common/model/mini_pop.h"
#include "common/model/mit_data.h"
#include "common/model/reference_pop.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/printer_access/printer_media_queries.h"

// Result codes of the presenter's operations beyond those of the printer
// queries (printer_media_queries.h).
inline constexpr uint32_t kMediaResultNoKey = 4;          // the media key is not in the media map
inline constexpr uint32_t kMediaResultEditRefused = 7;    // an edit could not be committed
inline constexpr uint32_t kMediaResultProtected = 9;      // the media may not be deleted
inline constexpr uint32_t kMediaResultNameTaken = 28;     // another media has this name
inline constexpr uint32_t kMediaResultNameProhibited = 29;
inline constexpr uint32_t kMediaResultNameTooLong = 30;
inline constexpr uint32_t kMediaResultNoSearchValue = 39; // a search candidate lacks its value
inline constexpr uint32_t kMediaResultVersionRange = 53;  // a shifted format version needs three digits
inline constexpr uint32_t kMediaResultCannotDelete = 54;  // an old archive could not be deleted
inline constexpr uint32_t kMediaResultFormatNewer = 17;   // the media's format is newer than the caller's
inline constexpr uint32_t kMediaResultFormatOlder = 18;   // the media's format is older than the caller's
inline constexpr uint32_t kMediaResultWrongModel = 47;    // a package of another printer model

// Package kinds of ImportMediaFile and media set kinds of a presenter.
inline constexpr int32_t kMediaSetExportedPackage = 2;
inline constexpr int32_t kMediaSetMakerPackage = 3;
inline constexpr int32_t kMediaSetBackup = 4;

// Check modes of the name checks.
inline constexpr int32_t kNameModePanel = 0;
inline constexpr int32_t kNameModeDriver = 1;

// Calibration statuses of CheckCalibStatus.
inline constexpr uint32_t kCalibStatusCustomSet = 0;
inline constexpr uint32_t kCalibStatusNotSet = 1;
inline constexpr uint32_t kCalibStatusTargetTwo = 2;
inline constexpr uint32_t kCalibStatusTargetOne = 3;

// How far a backup or export raises a media's MiniPOP format version.
inline constexpr int kFormatVersionShift = 5;

struct MiniPopFiles;

class CMediaPresenter {
public:
    CMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder, std::string mediaFolder,
                    bool rollInputBinSupported, bool asfInputBinSupported);
    CMediaPresenter(const CMediaPresenter&) = default;
    CMediaPresenter& operator=(const CMediaPresenter&) = default;
    virtual ~CMediaPresenter();

    // ---- accessors ----
    std::string GetMediaFolder() const { return mediaFolder_; }
    const std::string& GetRootMediaFolder() const { return rootMediaFolder_; }
    uint32_t CompareUsbProductId(const std::string& usbProductId) const;
    uint32_t CompareCalibrationLinkGroup(const std::string& group) const;
    uint32_t GetUsbProductId(std::string& out) const;
    uint32_t GetDeviceName(std::string& out) const;
    uint32_t PullMitMapFilePath(std::string& out) const;
    uint32_t PutMitMapPath(const std::string& path);
    void PutConvertedMediaIdList(const std::vector<std::string>& keys) { convertedMediaKeys_ = keys; }
    std::vector<std::string> GetConvertedMediaIdList() const { return convertedMediaKeys_; }
    uint32_t PutReferencePop(const CReferencePOP& referencePop);
    bool HasReferencePop() const { return referencePopPresent_; }
    const std::vector<std::string>& GetEditedMediaIdList() const { return editedMediaKeys_; }
    bool IsRollInputBinSupported() const { return rollInputBinSupported_; }
    bool IsAsfInputBinSupported() const { return asfInputBinSupported_; }
    const CMediaDataStore& GetMediaDataStore() const { return store_; }
    int32_t GetMediaSetKind() const { return mediaSetKind_; }
    const std::string& GetCalibrationLinkGroup() const { return calibrationLinkGroup_; }
    // The number of ink kinds the printer reported; 0 until the main form
    // sets it before a custom media is edited.
    int32_t GetInkKindNum() const { return inkKindNum_; }
    void SetInkKindNum(int32_t count) { inkKindNum_ = count; }

    // ---- POP header queries ----
    uint32_t GetMediaIDList(std::vector<std::string>& out) const;
    size_t GetPopHeaderMediaCount() const;
    size_t CountRegisteredMedia() const;
    uint32_t GetMediaChecksum(const std::string& key, std::string& out) const;
    // A key without a hidden flag counts as hidden (out = false).
    uint32_t GetShowFlag(const std::string& key, bool& shown) const;
    uint32_t ToggleShowFlag(const std::string& key);
    // The header replaces the store's, as the main window's reordering keeps
    // it until the printer is updated.
    void PutPopHeader(const CPopHeader& header) { store_.SetPopHeader(header); }
    // Forgets every media and the header, before the set is read anew.
    void ClearMediaDataStore() { store_ = CMediaDataStore(); }

    // ---- media queries: an unknown key gives 4 and leaves the output ----
    uint32_t PullMiniPop(const std::string& key, CMiniPOP& out) const;
    // A parameter the media lacks reads as the empty text.
    uint32_t PullMitParam(const std::string& key, CMitData::MitParamId id, std::string& out) const;
    uint32_t PullHmiParam(const std::string& key, int32_t unused, std::string& out) const;
    uint32_t GetMediaNamebyMediaID(const std::string& key, std::string& panelName, std::string& driverName,
                                   int32_t languageId) const;
    uint32_t GetLutFileNames(const std::string& key, std::vector<std::string>& out) const;
    uint32_t GetSupportPhysicalInputbinList(const std::string& key, std::vector<std::string>& out) const;

    // ---- media tests: 54 when the query fails; `out` written only on 0 ----
    uint32_t CheckCustomMedia(const std::string& key, bool& out) const;
    uint32_t CheckCantHideMedia(const std::string& key, bool& out) const;
    uint32_t CheckCantDeleteMedia(const std::string& key, bool& out) const;
    uint32_t CheckCalibrationTargetType(const std::string& key, bool& out) const;
    uint32_t CheckCalibStatus(const std::string& key, uint32_t& status) const;

    // ---- selections, in POP header order ----
    uint32_t GetMediaIDByMitParam(CMitData::MitParamId id, const std::string& value,
                                  std::vector<std::string>& out) const;
    uint32_t GetMediaIDByCategory(const std::string& category, std::vector<std::string>& out) const;
    uint32_t SelectMediaIdByMediaCategoryAndMitParam(const std::string& category, CMitData::MitParamId id,
                                                     const std::string& value, std::vector<std::string>& out) const;

    // ---- edits of single media ----
    uint32_t PutMitParam(const std::string& key, CMitData::MitParamId id, const std::string& value);
    uint32_t PutMitBinary(const std::string& key, int32_t unused, const std::vector<uint8_t>& bytes);
    uint32_t PutHmiParam(const std::string& key, int32_t unused, const std::string& value);
    uint32_t SetMediaNameByMediaId(const std::string& key, const std::string& panelName,
                                   const std::string& driverName, int32_t languageId);
    uint32_t AddMiniPop(const CMiniPOP& miniPop);
    uint32_t DeleteMiniPop(const std::string& key);

    // ---- name checks ----
    uint32_t CheckPanelMediaName(const std::string& editedKey, const std::string& name, int32_t languageId,
                                 std::string* offending) const;
    uint32_t CheckDriverMediaName(const std::string& editedKey, const std::string& name, int32_t languageId,
                                  std::string* offending) const;
    uint32_t CheckPanelEnMediaName(const std::string& editedKey, const std::string& name,
                                   std::string* offending) const;

    // ---- searches and model-dependent tests ----
    uint32_t SearchMediaIdByWeight(int32_t targetWeight, std::string& out,
                                   const std::vector<std::string>& candidates) const;
    uint32_t SearchMediaIdByNearestValue(double targetThickness, std::string& out,
                                         const std::vector<std::string>& candidates) const;
    // `mediaId` is a media's GUID text (as MIT parameters 0 and 2 hold it)
    // or its media key; both forms are recognised.
    bool IsSpecialMediaForModel(const std::string& otherUsbProductId, const std::string& mediaId) const;
    bool IsSpecialCalibrationMedia(const std::string& key) const;

    // ---- MiniPOP archives and checksum ----
    uint32_t RebuildMiniPopArchive(const std::string& archivePath, const CMiniPOP& miniPop) const;
    uint32_t LowerMiniPopFormatVersion(const std::string& archivePath, const std::string& key) const;
    uint32_t LowerMiniPopFormatVersion(const std::string& archivePath, const std::string& key,
                                       int32_t& newFormatVersion) const;
    uint32_t RaiseMiniPopFormatVersion(const std::string& sourceArchivePath, const std::string& targetArchivePath,
                                       const std::string& key);
    uint32_t ComputeMediaChecksum(const std::string& key, uint16_t& out) const;

    // ---- MiniPOP folder reading ----
    // Expands the archive into a folder of its own under the media folder
    // and reads its files into `miniPop`. 0, 2, 7 or 11.
    int32_t ReadMiniPOP(const std::string& archivePath, const std::string& mitMapPath, CMiniPOP& miniPop,
                        int32_t languageId);
    // As ReadMiniPOP, but reads only the media key and the MIT and HMN media
    // names: for a list of the media by name. 0, 2, 7 or 11.
    int32_t ReadMiniPopNames(const std::string& archivePath, const std::string& mitMapPath, CMiniPOP& miniPop,
                             int32_t languageId);
    // Writes the stored media of the key into its files and packs its folder
    // anew at the archive path, members in the printer's order. The store is
    // not changed. 0, 2, 4, 12 or 54. The second argument is not read.
    int32_t WriteMiniPOP(const std::string& archivePath, const void* unused, const std::string& key,
                         int32_t languageId) const;

    // ---- media packages ----
    // Fills the store from a package (any kind but 4) or a backup (kind 4)
    // after checking it against the caller's model, calibration link group
    // and format version (each check dropped when its text is empty).
    // 0, 2, 7, 11, 17, 18, 47 or 54.
    virtual int32_t ImportMediaFile(const std::string& packagePath, int32_t packageKind, int32_t languageId,
                                    const std::string& formatVersion, const std::string& usbProductId,
                                    const std::string& calibrationLinkGroup);
    // Fills the store from the maker's package of the model that the package
    // store keeps expanded. 0, 2, 7, 11 or 54.
    int32_t ReadMediaFile(const std::string& usbProductId, int32_t languageId,
                          const std::string& calibrationLinkGroup);

protected:
    // For the derived presenters and the import, which fill the set.
    CMediaDataStore& Store() { return store_; }
    // The keys of media edited since the last media-table update.
    std::vector<std::string>& EditedMediaKeys() { return editedMediaKeys_; }
    std::string& UsbProductIdText() { return usbProductId_; }
    int32_t& MediaSetKind() { return mediaSetKind_; }
    std::string& CalibrationLinkGroup() { return calibrationLinkGroup_; }
    const CPrinterDiscoverData& PrinterRecord() const { return printer_; }
    // While set, an import reads of each media only what ReadMiniPopNames
    // reads, unless the package is of a model whose special media are told
    // apart by their data.
    bool& ImportReadsNamesOnly() { return importNamesOnly_; }

private:
    int32_t ExpandMiniPOP(const std::string& archivePath, CMiniPOP& miniPop, MiniPopFiles& files);
    // The MiniPOP archives of the package's media read into the store, in
    // the given order.
    int32_t ReadPackageMedia(const std::vector<std::string>& archives, int32_t languageId);
    // The header of a package's media in the order of its member names,
    // all shown, each with its archive's checksum; made the store's header.
    int32_t RebuildPopHeader(CPopHeader header, const std::vector<std::string>& memberPaths);

    // The commit of an edit: the changed copy replaces the media, and the
    // key is remembered for the next media-table update.
    uint32_t CommitMedia(const std::string& key, const CMiniPOP& changed);
    // The media of the key in a copy of the map; false when absent.
    bool FindMedia(const std::string& key, CMiniPOP& out) const;
    uint32_t CheckMediaName(const std::string& editedKey, const std::string& name, int32_t languageId,
                            int32_t mode, bool againstBothNames, std::string* offending) const;

    CMediaDataStore store_;
    CPrinterDiscoverData printer_;
    std::string rootMediaFolder_;
    int32_t inkKindNum_ = 0;
    std::string mediaFolder_;
    std::vector<std::string> editedMediaKeys_;
    std::vector<std::string> convertedMediaKeys_;
    std::string usbProductId_;
    int32_t mediaSetKind_ = 0;
    std::string calibrationLinkGroup_;
    bool referencePopPresent_ = false;
    bool importNamesOnly_ = false;
    bool rollInputBinSupported_ = false;
    bool asfInputBinSupported_ = false;
};

// Reads the POP header file into `out` (assigned only on success): 0; 2
// empty path; 11 unreadable.
int32_t LoadPopHeaderFile(const std::string& path, CPopHeader& out);

// ---- model table ----
// The MIT items read for a model (by its USB product id); an unknown id gets
// the standard mask and a warning. False only without an output place.
bool GetMitParameterReadFlag(const std::string& usbProductId, MitItemMask* mask);
// The same for the items written.
bool GetMitParameterFlag(const std::string& usbProductId, MitItemMask* mask);
// The MIT parameter that holds a media's print head height on the model:
// the lift lever (29) on a printer with a roll input bin, unless the
// model's media files do not carry that item (the older formats read and
// write no lift lever), and the paper gap (16) otherwise.
CMitData::MitParamId HeadHeightParameter(const std::string& usbProductId, bool rollInputBin);

// Every file below the folder, sub-folders included, in the order the file
// system lists them; folders themselves are not listed. Empty when the
// folder cannot be listed.
std::vector<std::string> ListFilesRecursive(const std::string& folder);

// ---- name checks ----
// 0, or 2 for a character the panel (mode 0) or driver (mode 1) cannot show
// in the language, or for a name that does not convert; the first such
// character goes to `offending` in the current UI language.
uint32_t CheckProhibitedCharacters(const std::string& name, int32_t mode, int32_t languageId,
                                   std::string* offending);
// 0, or 30 for a name too long for the panel (display width above 20) or the
// driver (above 32 characters or 80 bytes); 2, 7 or 54 when it cannot be
// measured. Converts with the current UI language.
uint32_t CheckMediaNameLength(const std::string& name, int32_t mode);

// True when `text` equals one of the first `count` texts of the list.
bool IsMediaKeyInList(const std::string& text, const std::vector<std::string>* list, size_t count);

// ---- disk space ----
// True when the file system that holds `targetFolder` (or, while it does not
// exist, its nearest existing parent) has room for three times `size` bytes.
bool CheckDiskFreeSpace(const std::string& targetFolder, uint32_t size);

// Replaces the two format-version digits of the MiniPOP's type text and its
// format version by the version shifted by `delta`. 0; 53 when the shifted
// version leaves 0 to 99; 12 for a type text too short to hold the field.
uint32_t ShiftMiniPopFormatVersion(CMiniPOP& miniPop, int delta, int32_t* newVersion = nullptr);
