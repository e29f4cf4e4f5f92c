#pragma once

// The add list that both add-media dialogs share: the media of a package
// (the document's add presenter) shown against the master printer with a
// status per row, the import of an exported media file into a new add
// presenter, the check of the checked rows before they are handed on, and
// the conversion of another model's custom media onto the master printer's
// own base media.
//
// The two dialogs differ in a few ids and in how much of the window the
// import may touch; AddMediaListTraits carries those. The status of a row is
// kept as a value, never recognised again from its display text, so a
// translation can never change which rows count as new.
//
// Main thread only; the read of an import runs on the progress dialog's
// thread and owns what it reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/shell/progress_runner.h"

class CMediaPresenter;
class CPrinterMediaPresenter;
class CServerMediaPresenter;
class CTVLDoc;

// Messages of the add road.
enum AddMediaMessage : uint32_t {
    kAmMsgNoPrinterId = 1312,
    kAmMsgConvertDeclined = 1316,
    kAmMsgNothingChecked = 1320,
    kAmMsgUnexpected = 1329,
    kAmMsgOverwriteAdded = 1370,
    kAmMsgOtherModel = 1371,
    kAmMsgNameTaken = 1474,
    kAmMsgDiskShortage = 1652,
    kAmMsgNoFreeSlot = 1686,
    kAmMsgFileUnreadable = 1867,
};
inline constexpr uint32_t kAmNotReadyFirstLine = 1363;  // four lines, 1363 to 1366
inline constexpr uint32_t kAmProgressTitleId = 1174;
inline constexpr uint32_t kAmProgressReadingId = 1445;
inline constexpr uint32_t kAmFileFilterId = 1455;

// Results of the select-add dialog's operations.
inline constexpr int kAmResultOk = 0;
inline constexpr int kAmResultFailed = 54;
inline constexpr int kAmResultStopped = 55;

// Category of custom media, and the key prefix of a base media on the
// master printer.
inline constexpr const char* kCustomMediaCategory = "14";
inline constexpr const char* kBaseMediaKeyPrefix = "custom-media-type-oxlen-";
inline constexpr const char* kExportedPackageSuffix = "_export.am1x";

// The name of a new working folder in the document's temporary folder, which
// is also the key of the presenter read there: `device`, "_" and `seconds`,
// moved on past the seconds whose name already keys a presenter of the
// document or names a folder there. An import and the conversion it leads to
// may fall within one second, and the second presenter must not take the
// first one's place; the printer's presenter has a folder of the same form.
std::string NewWorkingFolderName(CTVLDoc& document, const std::string& device, long long seconds);

enum class AddMediaStatus { kAdd, kUpdate, kAdded };

// What tells the two add dialogs apart.
struct AddMediaListTraits {
    const char* sourceFile;  // the log records' source file
    uint32_t addWord;
    uint32_t updateWord;
    uint32_t addedWord;
    bool skipsCustomAtFirst;     // package media hide custom media until an import
    uint32_t noPrinterIdMessage;  // the import's message when the printer id cannot be read
    uint32_t noGroupMessage;      // ... and when the calibration group cannot be read
    uint32_t notReadyMessageId;   // the message id reported with the not-ready text
};
extern const AddMediaListTraits kAddMediaDlgTraits;
extern const AddMediaListTraits kSelectAddMediaDlgTraits;

struct AddMediaRow {
    std::string mediaId;
    std::string panelName;
    std::string driverName;
    AddMediaStatus status = AddMediaStatus::kAdd;
    std::string statusText;  // empty when the word cannot be loaded
    bool checked = false;
};

// The status of `mediaId` of the add presenter against the printer's
// registered media, given the names the add presenter has for it. 0, or
// 1329 when a media of either side cannot be read (the step is logged by
// the caller).
enum class StatusFailure { kNone, kAddSide, kRegisteredSide, kRegisteredNames };
StatusFailure ComputeStatus(const CMediaPresenter& printer, const CMediaPresenter& add, const std::string& mediaId,
                            const std::string& panelName, const std::string& driverName, int32_t language,
                            AddMediaStatus* status);

// The window's side of the add list.
class IAddMediaListView {
public:
    virtual ~IAddMediaListView() = default;
    // Replaces every row.
    virtual void ShowRows(const std::vector<AddMediaRow>& rows) = 0;
    // One flag per row, in row order.
    virtual std::vector<bool> CheckStates() const = 0;
    virtual WindowHandle Window() const = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // The import disables the commands it could race with, and gives them
    // back (by the rows' selection and checks) when it ends.
    virtual void SetImportBusy(bool busy) = 0;
    // After an import: another model's media fix the filter on its first
    // entry; the model's own media free it.
    virtual void SetFilterFixed(bool fixed) = 0;
};

// What the add list asks of the rest of the program; tests replace them.
struct AddMediaServices {
    struct ProgressOutcome {
        int dialogResult = kProgressOk;
        int workerResult = 1;
    };
    // Runs the worker under the progress dialog without Cancel.
    std::function<ProgressOutcome(const std::string& title, const std::string& message,
                                  ProgressRunner::Worker worker)>
        runProgress;
    // The user's package file; IDOK with the path, else IDCANCEL.
    std::function<int(WindowHandle parent, std::string* path)> chooseFile;
    // The read base media dialog for the ids; true when it ended with OK.
    std::function<bool(const std::vector<std::string>& baseIds)> readBaseMedia;
    std::function<uint32_t(CPrinterMediaPresenter& printer, bool* ready)> checkReceive;
    std::function<uint32_t(CPrinterMediaPresenter& printer, std::string* id)> printerId;
    std::function<uint32_t(CPrinterMediaPresenter& printer, std::string* group)> calibrationGroup;
    // The master printer among the document's discovered printers.
    std::function<bool(CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found)>
        findPrinter;
    // The package read into the new presenter on the worker thread.
    std::function<int32_t(CServerMediaPresenter& presenter, const std::string& path, int32_t language,
                          const std::string& printerId, const std::string& group)>
        importFile;
    // The master printer's media of the keys into an exported package.
    std::function<int32_t(CPrinterMediaPresenter& printer, const std::vector<std::string>& keys,
                          const std::string& path)>
        exportMedia;
    // The exported package read back into the convert presenter.
    std::function<int32_t(CServerMediaPresenter& presenter, const std::string& path, int32_t language)> readExport;
    std::function<bool(CMediaPresenter& source, CPrinterMediaPresenter& master, CMediaPresenter& target,
                       const std::string& id, int32_t language, CTVLDoc& document)>
        convert;
    // Seconds since 1970, for the working folders' names.
    std::function<long long()> now;
    std::function<void(const char* counter)> countUp;

    // The program's own: the printer, the package store, the file dialog.
    static AddMediaServices Defaults();
};

// Worker of an import: reads the package into the presenter. 0, 1329,
// 1371 (another model) or 1867.
struct ReadMediaFileInfo {
    CServerMediaPresenter* presenter = nullptr;
    std::string packagePath;
    int32_t language = 0;
    std::string printerId;
    std::string calibrationGroup;
};
int ReadMediaFileWorker(const ReadMediaFileInfo* info, const AddMediaServices& services, const char* sourceFile);

class AddMediaListPresenter {
public:
    AddMediaListPresenter(CTVLDoc& document, const AddMediaListTraits& traits, IAddMediaListView& view,
                          AddMediaServices services = AddMediaServices::Defaults());

    AddMediaServices& Services() { return services_; }
    const std::vector<std::string>& AddList() const { return addList_; }
    void SetAddList(const std::vector<std::string>& ids) { addList_ = ids; }
    const std::vector<AddMediaRow>& Rows() const { return rows_; }
    bool SameModel() const { return sameModel_; }
    void SetSkipCustom(bool skip) { skipCustom_ = skip; }
    // The ids of the checked rows, in row order.
    std::vector<std::string> CheckedMediaIds() const;

    // Rebuilds the rows from `ids` (the add list becomes the ids that got a
    // row), the ids of `checked` starting checked: 0 or 1329 (logged; the
    // caller shows it). Rows made before a failure stay.
    uint32_t ShowMediaList(const std::vector<std::string>& ids, const std::vector<std::string>& checked = {});
    // Checks the checked rows and stores them in the add presenter (after a
    // conversion, in the convert presenter): 0; 54 a failure shown; 55 the
    // user declined or the conversion showed its own failure.
    int SetAddMedia();
    // Imports an exported media file (`path` empty: the user chooses). With
    // `touchWindow` off nothing of the window is changed. 0, 54 (shown) or
    // 55 (the choice cancelled).
    int ImportMedia(const std::string& path, bool touchWindow);

    // ---- conversion of another model's custom media ----
    // The base media of the custom media `ids` at hand in the convert
    // presenter: 0, 1316 (read base media dialog left) or 1329.
    uint32_t CreateConvertPresenter(const std::vector<std::string>& ids);
    // A convert presenter made from the master printer's media of `keys`:
    // 0 or 1329.
    uint32_t CreateEditMediaPresenter(const std::vector<std::string>& keys);
    // Converts the media into the convert presenter, which then becomes the
    // add presenter; false after the failure was shown.
    bool ConvertAddMedia(std::vector<std::string>& ids);

    // The registered and maximum number of media of the master printer;
    // false without one.
    bool RegisteredMedia(size_t* registered, int32_t* maximum) const;
    // How many checked rows would take a new slot beyond the maximum (≤ 0:
    // they fit). False without a master printer.
    bool ExcessOfChecked(long long* excess) const;

private:
    void Log(unsigned code, const char* text) const;
    CPrinterMediaPresenter* MasterPrinter(const char* noKey, const char* noPresenter) const;
    CServerMediaPresenter* AddPresenter(const char* noKey, const char* noPresenter) const;
    uint32_t DoImport(const std::string& path, bool touchWindow, bool* cancelled);
    uint32_t ListForeignCustomMedia(CServerMediaPresenter& read, std::vector<std::string>* out);

    CTVLDoc& document_;
    const AddMediaListTraits& traits_;
    IAddMediaListView& view_;
    AddMediaServices services_;
    std::vector<std::string> addList_;
    std::vector<AddMediaRow> rows_;
    bool sameModel_ = true;
    bool skipCustom_;
};
