#pragma once

// The main form's logic: which printer the main window works on and how its
// media come in. At start it chooses the printer (one named on the command
// line, one of the printers with a local package folder, or a search), reads
// the chosen printer's media under the progress dialog, checks whether the
// maker offers a newer media package, loads the package kept for the
// printer's model, opens a backup file given on the command line, and says
// which of the seventeen commands can run.
//
// The Qt form (win/TVL/mainform/main_form_view.*) shows the buttons and
// implements IMainFormHost: the progress dialog, the wait cursor and the
// windows of other subsystems (printer choice and search, the maker's
// package, preferences, cache). The commands of the media (add, restore,
// update ...) are hooks that their own code installs.
//
// Main thread only, except the workers, which run on the progress dialog's
// thread and own what they use.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/mainform/command_states.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/shell/background_job.h"
#include "common/shell/progress_runner.h"

class CTVLDoc;
class CTVLGaManagementLib;

// Messages of the main form.
enum MainFormMessage : uint32_t {
    kMfMsgUnexpected = 1329,
    kMfMsgPrinterCommunication = 1363,  // first of four lines, 1363 to 1366
    kMfMsgReadFailed = 1367,
    kMfMsgPackageInvalid = 1380,
    kMfMsgPackageUnreadable = 1634,
    kMfMsgMediaInfoError = 1636,        // offers a restore
    kMfMsgDiskShortage = 1652,
    kMfMsgNewerPackage = 1759,
    kMfMsgConfirmNotReflected = 1596,
};
inline constexpr uint32_t kMfAppNameId = 1174;
inline constexpr uint32_t kMfReadingPrinterMediaId = 1308;
inline constexpr uint32_t kMfReadingPackageId = 1445;

// Results of PrepareMediaFile.
inline constexpr int kPrepareOk = 0;
inline constexpr int kPrepareNoPath = 2;
inline constexpr int kPrepareNoRoom = 8;
inline constexpr int kPrepareInvalid = 11;
inline constexpr int kPrepareWorkFolder = 54;

// The work folder of a prepared package, below the store's work folder.
inline constexpr const char* kMediaFileFolderName = "mediaFile";
inline constexpr const char* kMediaFileCopyName = "mif.am1x";

// What the form needs of the application object.
class IMainFormApplication {
public:
    virtual ~IMainFormApplication() = default;
    virtual int GetLaunchMode() const = 0;
    virtual void SetLaunchMode(int mode) = 0;
    virtual int GetUiLanguageId() const = 0;
    // The printer named on the command line (-d with -i or -u).
    virtual bool StartedWithPrinter() const = 0;
    virtual void ClearStartedWithPrinter() = 0;
    virtual std::string DeviceText() const = 0;
    virtual std::string AddressText() const = 0;
    // The copy of the file given with -e.
    virtual std::string PackageCopyPath() const = 0;
    // The file the program was opened with (what the operator knows it
    // by); empty when only the copy is known.
    virtual std::string PackageSourcePath() const { return {}; }
    virtual CTVLGaManagementLib& Analytics() = 0;
};

// The windows of other subsystems that the form opens.
enum class MainFormWindow { kSelectMasterPrinter, kDiscoverMasterPrinter, kReadBaseMedia, kPreferences, kClearCache };

// How a choice among registered printers ended.
struct PrinterChoiceOutcome {
    bool decided = false;          // false: the choice dialog was cancelled
    bool notConnected = false;     // the printer was chosen without a connection
    bool searchRequested = false;  // the set-up failed: search for the printer
    // The copy of the media just read, still to be written into the package
    // store once they are shown (its result RegisterLocalPrinterMediaFile's);
    // empty when there is none.
    std::function<int()> storedCopyWrite;
};

class IMainFormHost {
public:
    virtual ~IMainFormHost() = default;
    struct ProgressResult {
        int dialogResult = 0;  // kProgressOk or kProgressCancel
        int workerResult = 1;
    };
    // Runs the worker under the progress dialog, modally, with a Cancel
    // button that calls `cancel` once the user confirmed.
    virtual ProgressResult RunProgress(const std::string& title, const std::string& message,
                                       ProgressRunner::Worker worker, std::function<void()> cancel) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    virtual bool HasWindow(MainFormWindow window) const = 0;
    // The select-master-printer presenter given the entries: one entry is
    // decided without a window, several are offered in its dialog.
    virtual PrinterChoiceOutcome ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries) = 0;
    // The discovery dialog, listing printers of the product id (empty: all);
    // false when it was cancelled. On success the printer is set up in the
    // document.
    virtual bool DiscoverPrinter(const std::string& productIdFilter, bool* notConnected) = 0;
    // The read-base-media dialog; true when it ended with OK.
    virtual bool ShowReadBaseMedia(bool autoStart) = 0;
    virtual void ShowPreferences() = 0;
    virtual void ShowClearCache() = 0;
    // Work the window goes on without: how its end reaches this thread.
    // None (the default): such work runs at once, on this thread.
    virtual ProgressRunner::Post BackgroundPost() { return {}; }
    // Runs this thread's events, under the wait cursor and without the
    // user's input, until `ended` holds.
    virtual void WaitUntil(const std::function<bool()>& ended) { (void)ended; }
};

// The media commands that other parts of the form run, installed by their
// own code; an empty hook is not available.
struct MainFormCommandHooks {
    std::function<void()> addMedia;
    std::function<void()> restoreMedia;
    // `shownPath`: the name the restore dialog shows for the file.
    std::function<void(const std::string& backupPath, const std::string& shownPath)> restoreFromBackup;
    // Sends pending edits (with the question when asked): 0 stops the caller.
    std::function<int(bool ask)> updateEditInfo;
    // The command handlers by menu command; a command without one is
    // disabled.
    std::map<int, std::function<void()>> handlers;
};

// The records the form's workers run on. Each worker owns its record
// (shared with the handler) so that it never outlives what it reads.
struct BackupWorkerRecord {
    CPrinterMediaPresenter* presenter = nullptr;
    std::string targetPath;
    std::atomic<bool> cancel{false};
};
struct ExportWorkerRecord {
    CPrinterMediaPresenter* presenter = nullptr;
    std::string targetPath;
    std::vector<std::string> mediaKeys;
};
struct UpdateWorkerRecord {
    CPrinterMediaPresenter* presenter = nullptr;
    int32_t languageId = 0;
};
// Backs the printer's media up into the record's file and reports the
// count ("BackupMedia"): the backup's result, 54 without a record or
// presenter.
int BackupMediaWorker(BackupWorkerRecord* record, CTVLGaManagementLib& analytics);
// The cancel of the backup: the worker stops before its next media.
int BackupMediaCancel(BackupWorkerRecord* record);
int CustomExportWorker(ExportWorkerRecord* record);
int UpdateEditInfoWorker(UpdateWorkerRecord* record);

// How a reading of the printer's media ended.
enum class ReadMediaOutcome {
    kRead,       // the media are in the presenter
    kCancelled,  // the printer stays chosen with an empty media store
    kRestored,   // the read failed, the offered restore left the printer chosen
    kDropped,    // the read failed and the printer is no longer chosen
};

class MainFormPresenter {
public:
    // What the presenter asks of the outside world; tests replace them.
    struct Seams {
        // The printer's media into the presenter (ReceiveLatestMediaData).
        std::function<int32_t(CPrinterMediaPresenter& presenter, int32_t language, bool readAll)> receiveMedia;
        // The local copy of the printer's media in the package store.
        std::function<int32_t(CPrinterMediaPresenter& presenter, bool readAll,
                              const std::map<int32_t, std::string>& headHeights)>
            registerLocal;
        // Room for three times 1 MiB on the program's file system.
        std::function<bool()> diskSpaceOk;
        // The update list against the model's kept package: 51, 52 or 54.
        std::function<int32_t(const CPrinterDiscoverData& printer, const std::string& tempFolder,
                              const std::string& deviceName, const std::string& printerId)>
            downloadLatest;
        // The maker's package of the model into the new presenter.
        std::function<int32_t(CServerMediaPresenter& presenter, const std::string& printerId, int32_t language,
                              const std::string& calibrationGroup)>
            readMediaFile;
        std::function<uint32_t(CPrinterMediaPresenter& presenter, std::string* group)> calibrationGroup;
        // The discovered printer of the serial number and address, from the
        // document's list of discovered printers.
        std::function<bool(CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found)>
            findPrinter;
        // Seconds since 1970, for the package presenter's key.
        std::function<long long()> now;
    };

    MainFormPresenter(CTVLDoc& document, IMainFormApplication& app, IMainFormHost& host);
    ~MainFormPresenter();
    MainFormPresenter(const MainFormPresenter&) = delete;
    MainFormPresenter& operator=(const MainFormPresenter&) = delete;

    Seams& GetSeams() { return seams_; }
    MainFormCommandHooks& Commands() { return commands_; }
    CTVLDoc& Document() { return document_; }
    IMainFormHost& Host() { return host_; }
    IMainFormApplication& App() { return app_; }

    // ---- start ----
    // The printer choice the window starts with, decided at its first
    // showing and run once the window is up.
    enum class StartStep { kOpenBackup, kDiscover, kChoose };
    struct StartDecision {
        StartStep step = StartStep::kDiscover;
        std::vector<PrinterConnectIdItem> entries;
    };
    StartDecision DecideStart();
    void RunStart(const StartDecision& decision);

    // ---- printer choice and reading ----
    bool GetCurrentPrinterMediaPresenter(CPrinterMediaPresenter** out);
    void ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries);
    bool FindCommandLinePrinter(PrinterConnectIdItem* out);
    void CheckNewerMediaPackage();
    ReadMediaOutcome ReadPrinterMedia();
    bool ReselectCurrentPrinter();
    bool HasStoredMediaPackage();
    bool LoadStoredMediaPackage();
    bool RefreshLocalPrinterMediaFiles();
    void DiscoverMasterPrinter(const std::string& productIdFilter);

    // ---- files from outside ----
    int OpenBackupFileFromCommandLine();
    int PrepareMediaFile(const std::string& packagePath, std::string* productId);
    static bool MakeColorMatchingLogPath(const std::string& settingsLogPath, const std::string& exportPath,
                                         std::string* out);
    static bool CopyMediaToPresenter(const std::vector<std::string>& keys, const CMediaPresenter& source,
                                     CMediaPresenter& target);
    static bool DeleteMediaFromPresenter(const std::vector<std::string>& keys, CMediaPresenter& presenter);
    bool GetFirstSelectedMediaId(int* categoryId, std::string* key);

    // ---- menu commands of the frame ----
    void OnPreferences();
    void OnGetOxlenMIF();
    void OnClearCache();

    // ---- command states ----
    CommandStateInputs StateInputs();
    // The table, and only while no worker runs and a handler exists.
    bool CanRunCommand(int command);
    // The same with inputs read once for a whole row of commands.
    bool CanRunCommand(int command, const CommandStateInputs& inputs);
    // Waits for the stored copy's write first, as every entry that may
    // read or change the printer's media or their stored copy does.
    void RunCommand(int command);
    // The copy of the printer's media written into the package store beside
    // the window, once the media are shown.
    void StartStoredCopyWrite(std::function<int()> write);
    bool StoredCopyWriting() const { return storedCopyWrite_ != nullptr && storedCopyWrite_->Running(); }
    // Returns once no stored copy is being written.
    void WaitForStoredCopy();
    // True while a worker of the form fills a presenter: nothing may read it.
    bool WorkerRunning() const { return workerRunning_; }
    // Runs a worker of the form under the progress dialog; the command
    // states answer "disabled" meanwhile.
    IMainFormHost::ProgressResult RunWorker(const std::string& title, const std::string& message,
                                            ProgressRunner::Worker worker, std::function<void()> cancel);

    // "MediaViewChange" with the four change flags.
    void SendMediaViewChangeEvent();
    void ClearChangeFlags();

    // A printer is chosen but could not be reached: the window shows the
    // media stored on this computer, and says so.
    bool WorksFromStoredCopy();

    bool notConnected = false;
    int mediaViewToggled = 0;
    int mediaOrderChanged = 0;
    int mediaNameChanged = 0;
    int mediaDeleted = 0;

private:
    CConnectIdentifierInfo& PackageStore();
    // The registered printers (empty filter: all); false when they cannot be
    // listed.
    bool StoredPrinters(std::vector<PrinterConnectIdItem>* out);
    bool EnsureTempFolder(std::string* out);
    void DropPrinterChoice();

    CTVLDoc& document_;
    IMainFormApplication& app_;
    IMainFormHost& host_;
    Seams seams_;
    MainFormCommandHooks commands_;
    std::unique_ptr<CConnectIdentifierInfo> packageStore_;
    std::unique_ptr<CMifManagementLib> packageList_;
    bool workerRunning_ = false;
    std::unique_ptr<BackgroundJob> storedCopyWrite_;
};
