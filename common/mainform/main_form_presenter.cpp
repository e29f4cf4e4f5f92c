/*
 * Drives the main form without drawing it: it picks the first step at start, chooses or discovers
 * a printer, reads its media, opens packages and decides which commands may run. Windows, progress
 * and waiting go through the host, while the chosen printer, the selection and the modified flag
 * live in the document. A choice or a discovery ends with the views being updated, and may then
 * lead to the check for a newer package. Two pieces of state order the work: workerRunning_
 * disables commands while a worker runs, and storedCopyWrite_ holds a background write that must
 * end before the printer or its media are touched again.
 */
#include "common/mainform/main_form_presenter.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/command_line_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/media_list_model.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "platform/folders.h"
#include "platform/module_loader.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kReadWorkerNoDocument = 54;
// The package worker's result when the read fails. LoadStoredMediaPackage tests it against 0 and
// shows its own message, so the number itself is not passed on.
constexpr uint32_t kReadFileFailed = 1312;
// For these two printer model numbers ReadPrinterMedia passes readAll as false, both to the read
// and to the registering that follows it.
constexpr int kModelReadSome1 = 205;
constexpr int kModelReadSome2 = 1100;
// The MIT parameter that CopyMediaToPresenter sets to "1" on each media it has added to the
// target.
constexpr int32_t kCreateCustomFlag = 6;

// The analytics parameters of "MediaViewChange", after "MediaNum".
constexpr int kParamMediaViewToggle = kParamMediaNum + 1;
// SendMediaViewChangeEvent puts these parameters into a single event, so their offsets from
// kParamMediaNum must stay distinct.
constexpr int kParamMediaOrderChange = kParamMediaNum + 2;
constexpr int kParamMediaNameChange = kParamMediaNum + 3;
constexpr int kParamDeleteResult = kParamMediaNum + 4;

// Worker results of the printer's media read that have their own message.
constexpr int kReadStatusError = 10;
constexpr int kReadNoMedia = 15;
constexpr int kReadNoStatus = 21;

// Loads the texts in the order given and puts a line break between them: three ids give "a\nb\nc".
// The break depends on there being text already, so an empty first text leaves no blank line at
// the top.
std::string JoinLines(std::initializer_list<uint32_t> ids)
{
    std::string text;
    for (uint32_t id : ids) {
        if (!text.empty()) text += "\n";
        text += LoadUiString(id);
    }
    return text;
}

// Marks the presenter busy for the life of a worker.
class WorkerScope {
public:
    // The flag is held by reference and must outlive the scope. The destructor sets it to false
    // instead of restoring the old value, so scopes on one flag must not be nested: the inner one
    // would end the busy state early.
    explicit WorkerScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~WorkerScope() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------- workers

int BackupMediaWorker(BackupWorkerRecord* record, CTVLGaManagementLib& analytics)
{
    // The record is checked before it is used because 54 is also the worker's way of reporting a
    // bad call. On these two paths no analytics event is sent.
    if (record == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 54, "pBackupInfo is NULL");
        return 54;
    }
    if (record->presenter == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 54, "pPrinterMediaPresenter is NULL");
        return 54;
    }
    int32_t count = 0;
    // The address of the record's cancel flag is handed over, so BackupMediaCancel can set it
    // while the backup runs. The record must therefore live until the worker has returned.
    const int32_t result = record->presenter->BackupMedia(record->targetPath, &count, &record->cancel, true, false);
    // The event goes out whatever the result was, with the count that BackupMedia left behind; it
    // is 0 if the backup ended before setting it.
    analytics.SendEvent(kEventBackupMedia, {{kParamMediaNum, std::to_string(count)}});
    return result;
}

int BackupMediaCancel(BackupWorkerRecord* record)
{
    // This just raises the flag and returns at once. The backup ends when BackupMedia next looks
    // at it, so the caller still has to wait for the worker's result.
    if (record != nullptr) record->cancel = true;
    return 0;
}

int CustomExportWorker(ExportWorkerRecord* record)
{
    // A missing record or presenter gives 54, as in the backup worker, but without a log entry.
    if (record == nullptr || record->presenter == nullptr) return 54;
    return record->presenter->ExportMediaData(record->mediaKeys, record->targetPath, nullptr, true, true);
}

int UpdateEditInfoWorker(UpdateWorkerRecord* record)
{
    if (record == nullptr || record->presenter == nullptr) return 54;
    return record->presenter->UpdateEditMediaTable(record->languageId);
}

// ---------------------------------------------------------------- presenter

MainFormPresenter::MainFormPresenter(CTVLDoc& document, IMainFormApplication& app, IMainFormHost& host)
    : document_(document), app_(app), host_(host)
{
    // The seams are replaceable callables, set here to the real calls. ReadPrinterMedia and
    // LoadStoredMediaPackage copy the ones their workers need before starting, so the worker does
    // not reach back into this object.
    seams_.receiveMedia = [](CPrinterMediaPresenter& presenter, int32_t language, bool readAll) {
        // The language goes in by address, but it is the address of this lambda's own parameter: a
        // change made by the callee does not reach the caller, and the pointer is good for this
        // call only.
        return presenter.ReceiveLatestMediaData(&language, readAll);
    };
    seams_.registerLocal = [](CPrinterMediaPresenter& presenter, bool readAll,
                              const std::map<int32_t, std::string>& headHeights) {
        return presenter.RegisterLocalPrinterMediaFile(nullptr, readAll, headHeights);
    };
    seams_.diskSpaceOk = [] { return CheckDiskFreeSpace(platform::ProgramFolder().string(), 1048576); };
    seams_.downloadLatest = [](const CPrinterDiscoverData& printer, const std::string& tempFolder,
                               const std::string& deviceName, const std::string& printerId) {
        CServerMediaPresenter server(printer, tempFolder, "", false, false);
        return server.DownloadLatestMediaFile(deviceName, printerId);
    };
    seams_.readMediaFile = [](CServerMediaPresenter& presenter, const std::string& printerId, int32_t language,
                              const std::string& group) { return presenter.ReadMediaFile(printerId, language, group); };
    seams_.calibrationGroup = [](CPrinterMediaPresenter& presenter, std::string* group) {
        return presenter.GetCalibrationGroup(group);
    };
    seams_.findPrinter = [](CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found) {
        std::vector<CPrinterDiscoverData> list;
        // The printer is looked up by serial number and port together. If several entries match,
        // the first is taken; if none does, *found is left as it was and the result is false.
        document.GetDiscoverPresenter().SelectPrinterBySerialAndAddress(
            printer.GetItem(kDiscoverItemSerialNumber), printer.GetItem(kDiscoverItemPort), &list);
        if (list.empty()) return false;
        *found = list.front();
        return true;
    };
    // Whole seconds since the system clock's epoch. LoadStoredMediaPackage hands them to
    // MakeNewPresenterFolder when it asks for a new work folder and key.
    seams_.now = [] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
}

MainFormPresenter::~MainFormPresenter()
{
    // The stored copy's write ends before anything goes; the window is
    // going, so its thread is joined, not waited for through the window.
    storedCopyWrite_.reset();
    // The list exists once HasStoredMediaPackage has been asked for the first time, hence the
    // test.
    if (packageList_) packageList_->ReleasePackagePathsAndName();
}

CConnectIdentifierInfo& MainFormPresenter::PackageStore()
{
    // Created on first use and kept for the life of the presenter. The lists themselves are not
    // kept: StoredPrinters asks the store again at each call.
    if (!packageStore_) packageStore_ = std::make_unique<CConnectIdentifierInfo>();
    return *packageStore_;
}

bool MainFormPresenter::StoredPrinters(std::vector<PrinterConnectIdItem>* out)
{
    // Cleared first, so a failed listing leaves an empty vector and not the entries of an earlier
    // call. The false result is what tells a failure from a store without printers.
    out->clear();
    ConnectIdentifier* array = nullptr;
    int count = 0;
    if (PackageStore().GetConnectIdentifier(&array, &count, "") != 0) return false;
    // The entries are copied out before the store takes its array back, so callers can keep them
    // without releasing anything. The array must go back with the same count it came with.
    for (int i = 0; i < count; ++i) out->push_back(array[i]);
    PackageStore().ReleaseConnectIdentifier(array, count);
    return true;
}

bool MainFormPresenter::EnsureTempFolder(std::string* out)
{
    std::string folder;
    // A folder that already exists is used again, so repeated calls give the same one. Otherwise
    // it is created and its path read back. Callers that merely need it to exist pass null for
    // out.
    if (document_.GetTvlTempDir(&folder) && !folder.empty()) {
        if (out != nullptr) *out = folder;
        return true;
    }
    if (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&folder)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateTvlTempDir");
        return false;
    }
    if (out != nullptr) *out = folder;
    return true;
}

IMainFormHost::ProgressResult MainFormPresenter::RunWorker(const std::string& title, const std::string& message,
                                                           ProgressRunner::Worker worker,
                                                           std::function<void()> cancel)
{
    // The scope covers the whole call to the host, so CanRunCommand answers false until the
    // progress has ended. It is also released if RunProgress throws.
    WorkerScope busy(workerRunning_);
    return host_.RunProgress(title, message, std::move(worker), std::move(cancel));
}

// ---------------------------------------------------------------- start

MainFormPresenter::StartDecision MainFormPresenter::DecideStart()
{
    StartDecision decision;
    // The backup file comes before the other choices and no printers are listed for it:
    // OpenBackupFileFromCommandLine makes its own list, limited by the package's product id.
    if (app_.GetLaunchMode() == kLaunchBackupFile) {
        decision.step = StartStep::kOpenBackup;
        return decision;
    }
    notConnected = false;
    if (app_.StartedWithPrinter()) {
        PrinterConnectIdItem entry;
        // The start flag is cleared only when the printer is found in the store, and the choice
        // then holds that one entry. Without a match the decision keeps its initial step and no
        // entries, and the stored printers are not offered.
        if (FindCommandLinePrinter(&entry)) {
            app_.ClearStartedWithPrinter();
            decision.step = StartStep::kChoose;
            decision.entries.push_back(entry);
        }
        return decision;
    }
    if (!StoredPrinters(&decision.entries)) {
        // A failed listing is treated like an empty one: it is logged, and the decision keeps its
        // initial step.
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
        decision.entries.clear();
    }
    if (!decision.entries.empty()) decision.step = StartStep::kChoose;
    return decision;
}

void MainFormPresenter::RunStart(const StartDecision& decision)
{
    // Carries out what DecideStart chose. The decision is a plain value, so the two calls can be
    // made apart, but DecideStart must come first because it also resets notConnected.
    switch (decision.step) {
    case StartStep::kOpenBackup: OpenBackupFileFromCommandLine(); break;
    case StartStep::kDiscover: DiscoverMasterPrinter(""); break;
    case StartStep::kChoose: ChooseRegisteredPrinter(decision.entries); break;
    }
}

// ---------------------------------------------------------------- printer choice

bool MainFormPresenter::GetCurrentPrinterMediaPresenter(CPrinterMediaPresenter** out)
{
    // Two lookups, first the key of the chosen printer and then the presenter under that key. A
    // false result also covers the ordinary case that no printer is chosen. Callers use the
    // pointer without freeing it.
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPresenterKey");
        return false;
    }
    if (!document_.GetPrinterMediaPresenter(key, out)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterMediaPresenter");
        return false;
    }
    return true;
}

bool MainFormPresenter::FindCommandLinePrinter(PrinterConnectIdItem* out)
{
    std::vector<PrinterConnectIdItem> entries;
    if (!StoredPrinters(&entries) || entries.empty()) return false;
    const std::string device = app_.DeviceText();
    const std::string address = app_.AddressText();
    for (const PrinterConnectIdItem& entry : entries) {
        // Model name and port must both match exactly. ReselectCurrentPrinter goes by the serial
        // number instead, which the command line texts used here do not include.
        if (entry.modelName == device && entry.portName == address) {
            if (out != nullptr) *out = entry;
            return true;
        }
    }
    return false;
}

void MainFormPresenter::ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries)
{
    if (entries.empty()) return;
    // A write from an earlier choice must end before the host lets another printer be chosen and
    // its media read.
    WaitForStoredCopy();
    PrinterChoiceOutcome outcome = host_.ChooseRegisteredPrinter(entries);
    // Nothing shows the media read: their copy is written before anything
    // else happens.
    if ((!outcome.decided || outcome.searchRequested) && outcome.storedCopyWrite) outcome.storedCopyWrite();
    // Without a decision notConnected, the modified flag and the views stay as they were, so the
    // printer chosen before remains in use.
    if (!outcome.decided) return;
    notConnected = outcome.notConnected;
    if (outcome.searchRequested) {
        DiscoverMasterPrinter("");
        return;
    }
    // The media were just read, so edits belonging to the earlier state no longer count. Both the
    // modified flag and the change flags are reset before the views are told, so they draw the new
    // state.
    document_.SetModifiedFlag(false);
    ClearChangeFlags();
    host_.SetWaitCursor(true);
    document_.UpdateAllViews(nullptr, kHintPrinterRead);
    // The media are in the list now; their copy (tens of milliseconds for
    // a large media set) no longer holds them back, nor does the check for
    // a newer package, which may wait on the maker's server.
    StartStoredCopyWrite(std::move(outcome.storedCopyWrite));
    std::string key;
    // In the backup start the check is skipped, because the package given on the command line is
    // about to be restored. The key is tested as well, since a decided outcome alone does not
    // prove that a printer is set.
    if (app_.GetLaunchMode() != kLaunchBackupFile && document_.GetPresenterKey(&key)) CheckNewerMediaPackage();
    host_.SetWaitCursor(false);
}

void MainFormPresenter::CheckNewerMediaPackage()
{
    // The value 1 ends the check before anything is downloaded; other values let it go on.
    if (ReadProductRegDword("IsInternetAccessPermission") == 1) return;
    std::string tempFolder;
    if (!EnsureTempFolder(&tempFolder)) return;
    std::string key;
    if (!document_.GetPresenterKey(&key)) return;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &presenter)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMasterPrinterPresenter");
        return;
    }
    CPrinterDiscoverData found;
    // The download needs the printer's entry from the discover list, not just the data held by its
    // connector. A printer missing from that list ends the check with a log entry and no message.
    if (!seams_.findPrinter(document_, presenter->GetConnector().GetDiscoverData(), &found)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SelectPrinterBySerialAndAddress");
        return;
    }
    std::string printerId;
    if (presenter->GetPrinterId(&printerId) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterId");
        return;
    }
    const int32_t result =
        seams_.downloadLatest(found, tempFolder, found.GetItem(kDiscoverItemDeviceName), printerId);
    // Just this one result leads to the question. Failures and the remaining results end here
    // silently, since the user did not ask for the check.
    if (result != kServerPackageOther) return;
    const std::string question = LoadUiString(kMfMsgNewerPackage);
    if (question.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadMsg");
    if (ShowInfoText(nullptr, question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    CAlmAdmin::GetInstance().CountUp("GetOxlenMIFFromNotification");
    // The package is added to the printer's media: their stored copy is
    // complete first.
    WaitForStoredCopy();
    // Adding follows only if the window reports success and a handler is installed. The true marks
    // the call as coming from this question; the menu command passes false.
    if (host_.ShowReadBaseMedia(true) && commands_.addMedia) commands_.addMedia();
}

ReadMediaOutcome MainFormPresenter::ReadPrinterMedia()
{
    // Stays 0 until a step fails. The paths that succeed or are cancelled return before it is
    // used, so the message part below runs with an id set. The checks run in order and the first
    // failure decides the message.
    uint32_t message = 0;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!GetCurrentPrinterMediaPresenter(&presenter)) {
        message = kMfMsgUnexpected;
    } else if (!seams_.diskSpaceOk()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail DiskShortage");
        message = kMfMsgDiskShortage;
    } else if (!EnsureTempFolder(nullptr)) {
        message = kMfMsgUnexpected;
    } else {
        const int32_t language = app_.GetUiLanguageId();
        const bool readAll = document_.printerModelNumber != kModelReadSome1 &&
                             document_.printerModelNumber != kModelReadSome2;
        // The worker gets copies: the document stays on this thread.
        const std::map<int32_t, std::string> headHeights = document_.GetHeadHeightLabels();
        const std::string title = LoadUiString(kMfAppNameId);
        const std::string text = LoadUiString(kMfReadingPrinterMediaId);
        if (title.empty() || text.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStrinReadMediaDialogWord");
        // Media of an earlier read are dropped before the new ones come in, so the store cannot
        // hold a mixture of both.
        presenter->ClearMediaDataStore();
        // The flag is shared between this function, the worker and the cancel callback, so it
        // lives as long as the last of them. The presenter gets a bare pointer to it, which is why
        // that is taken back right after the run.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        presenter->SetCancelFlag(cancel.get());
        auto receive = seams_.receiveMedia;
        auto registerLocal = seams_.registerLocal;
        const IMainFormHost::ProgressResult run = RunWorker(
            title, text,
            [presenter, language, readAll, headHeights, receive, registerLocal, cancel](ProgressReporter&) {
                const int32_t result = receive(*presenter, language, readAll);
                if (result != 0) return static_cast<int>(result);
                // A failed registration is logged but the worker still returns 0: the media were
                // read and can be shown, even if their local files could not be registered.
                if (registerLocal(*presenter, readAll, headHeights) != 0)
                    TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RegisterLocalPrinterMediaFile");
                return 0;
            },
            [cancel] { *cancel = true; });
        presenter->SetCancelFlag(nullptr);
        if (run.dialogResult != kProgressOk) {
            // A read stopped half-way is no picture of the printer.
            presenter->ClearMediaDataStore();
            // Cancelling keeps the printer choice and shows no message, unlike the failures below,
            // which drop the choice. The store is left empty here.
            return ReadMediaOutcome::kCancelled;
        }
        switch (run.workerResult) {
        case 0:
            document_.SetModifiedFlag(false);
            ClearChangeFlags();
            return ReadMediaOutcome::kRead;
        case kReadStatusError:
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail BackUpPrinterStatusError");
            message = kMfMsgPrinterCommunication;
            break;
        case kReadNoMedia:
            // The state is set to 1 before the user is offered a restore. If it is back at 0 after
            // the restore command, the printer counts as restored and the choice is kept.
            document_.SetOperationState(1);
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail NotFoundMediaError");
            message = kMfMsgMediaInfoError;
            break;
        case kReadNoStatus:
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetpPrinterStatus");
            message = kMfMsgPrinterCommunication;
            break;
        default:
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(run.workerResult), "fail BackUpMediaDataError");
            message = kMfMsgReadFailed;
            break;
        }
    }

    if (message == kMfMsgPrinterCommunication) {
        ShowErrorText(nullptr, JoinLines({1363, 1364, 1365, 1366}), 0, kMfMsgPrinterCommunication);
    } else if (message == kMfMsgMediaInfoError) {
        // This message is a question: the restore runs only on Yes and with a handler installed. A
        // No, or a restore that leaves the state other than 0, falls through to dropping the
        // printer.
        if (ShowInfoMessage(nullptr, kMfMsgMediaInfoError) == IDYES && commands_.restoreMedia) {
            commands_.restoreMedia();
            if (document_.GetOperationState() == 0) return ReadMediaOutcome::kRestored;
        }
    } else {
        ShowErrorMessage(nullptr, message);
    }
    DropPrinterChoice();
    return ReadMediaOutcome::kDropped;
}

bool MainFormPresenter::WorksFromStoredCopy()
{
    std::string key;
    // Both parts are needed, because DropPrinterChoice clears the key but leaves notConnected as
    // it is.
    return notConnected && document_.GetPresenterKey(&key);
}

void MainFormPresenter::DropPrinterChoice()
{
    // The document and the analytics hold the selected printer separately, so both are cleared
    // together; otherwise later events would still name the dropped one.
    document_.SetMasterPresenterKey("");
    app_.Analytics().SetSelectedPrinter("");
}

// Discards the edits by choosing the current printer again, which reads its media anew.
// DiscoverMasterPrinter uses it when the user does not want to send the changes. False means no
// matching stored entry was found, and the user has then been told.
bool MainFormPresenter::ReselectCurrentPrinter()
{
    host_.SetWaitCursor(true);
    document_.SetSelectionIndex(kAllMediaCategory);
    bool result = false;
    std::vector<PrinterConnectIdItem> entries;
    CPrinterMediaPresenter* presenter = nullptr;
    if (StoredPrinters(&entries) && !entries.empty() && GetCurrentPrinterMediaPresenter(&presenter)) {
        const CPrinterDiscoverData& data = presenter->GetConnector().GetDiscoverData();
        const std::string device = data.GetItem(kDiscoverItemDeviceName);
        const std::string serial = data.GetItem(kDiscoverItemSerialNumber);
        for (const PrinterConnectIdItem& entry : entries) {
            // Model name and serial number must both match, so a second printer of the same model
            // is not taken by mistake. The list handed to the host holds this one entry.
            if (entry.modelName != device || entry.serialNumber != serial) continue;
            const PrinterChoiceOutcome outcome = host_.ChooseRegisteredPrinter({entry});
            notConnected = outcome.notConnected;
            document_.SetModifiedFlag(false);
            ClearChangeFlags();
            document_.UpdateAllViews(nullptr, kHintPrinterRead);
            result = true;
            break;
        }
    }
    if (!result) ShowErrorMessage(nullptr, kMfMsgUnexpected);
    host_.SetWaitCursor(false);
    return result;
}

bool MainFormPresenter::HasStoredMediaPackage()
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string printerId;
    const auto fail = [](const char* text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        ShowErrorMessage(nullptr, kMfMsgPackageUnreadable);
        return false;
    };
    if (!GetCurrentPrinterMediaPresenter(&presenter)) return fail("fail GetPrinterPresenter");
    if (presenter->GetPrinterId(&printerId) != 0) return fail("fail GetPrinterId");
    if (!packageList_) packageList_ = std::make_unique<CMifManagementLib>();
    std::vector<std::string> names;
    const int32_t result = packageList_->GetOxlenMiniPopFileList(printerId, &names);
    if (result == 0) return true;
    // No folder for the model is the normal answer "nothing stored" and gives false without a
    // message. Other failures give false too, but only after the user has been told.
    if (result == CMifManagementLib::kNoModelFolder) return false;
    return fail("fail GetOxlenMiniPopFileList");
}

bool MainFormPresenter::LoadStoredMediaPackage()
{
    std::string existing;
    // A package already registered is used again, so repeated calls neither read it twice nor
    // create another folder.
    if (document_.GetConvertPresenterKey(&existing)) return true;
    const auto fail = [](const char* text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        ShowErrorMessage(nullptr, kMfMsgPackageUnreadable);
        return false;
    };
    std::string tempFolder;
    if (!EnsureTempFolder(&tempFolder)) return fail("fail CreateTvlTempDir");
    std::string masterKey;
    if (!document_.GetPresenterKey(&masterKey)) return fail("fail GetPresenterKey");
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(masterKey, &printer)) return fail("fail GetMasterPrinterPresenter");
    CPrinterDiscoverData found;
    if (!seams_.findPrinter(document_, printer->GetConnector().GetDiscoverData(), &found))
        return fail("fail SelectPrinterBySerialAndAddress");

    // The device name reported by the printer becomes a folder name: one
    // plain component or nothing.
    std::string key;
    std::string workFolder;
    // The folder is made before the package presenter, whose constructor takes its path. The key
    // made along with it is held back until the read and the checks have succeeded.
    if (!CTVLDoc::MakeNewPresenterFolder(tempFolder, found.GetItem(kDiscoverItemDeviceName), seams_.now(), &key,
                                         &workFolder))
        return fail("fail CreateDeviceDir");

    // The worker's lambda holds a share of the presenter, so it stays alive for as long as the
    // worker does. It takes over the printer's roll and ASF input support.
    auto server = std::make_shared<CServerMediaPresenter>(found, tempFolder, workFolder,
                                                          printer->IsRollInputBinSupported(),
                                                          printer->IsAsfInputBinSupported());
    std::string mitMap;
    // The map path goes from the printer to the package presenter before the read starts. Either
    // half failing ends the load with the same message.
    if (printer->PullMitMapFilePath(mitMap) != 0 || server->PutMitMapPath(mitMap) != 0)
        return fail("fail PutMitMapPath");
    std::string printerId;
    if (printer->GetPrinterId(&printerId) != 0) return fail("fail GetPrinterId");
    std::string group;
    if (seams_.calibrationGroup(*printer, &group) != 0) return fail("fail GetCalibrationGroup.");

    const std::string title = LoadUiString(kMfAppNameId);
    const std::string text = LoadUiString(kMfReadingPackageId);
    if (title.empty() || text.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStringReadMediaDialogWord");
    const int32_t language = app_.GetUiLanguageId();
    auto read = seams_.readMediaFile;
    const IMainFormHost::ProgressResult run = RunWorker(
        title, text,
        [server, read, printerId, language, group](ProgressReporter&) {
            if (read(*server, printerId, language, group) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReadMediaFile");
                return static_cast<int>(kReadFileFailed);
            }
            return 0;
        },
        {});
    // Cancelled: nothing is registered, and the caller must not go on as if
    // the package were there.
    if (run.dialogResult != kProgressOk) return false;
    if (run.workerResult != 0) return fail("fail ReadMediaFileWorker");
    // A readable package is still refused if it is for another product id or is not a maker
    // package. Up to this point the document has not been changed, so a refusal leaves nothing to
    // undo there.
    if (server->CompareUsbProductId(printerId) != 0 || server->GetMediaSetKind() != kMediaSetMakerPackage)
        return fail("fail CompareUsbProductId");
    document_.SetConvertPresenterKey(key);
    document_.AddServerMediaPresenter(key, *server);
    return true;
}

bool MainFormPresenter::RefreshLocalPrinterMediaFiles()
{
    std::string folder;
    // Unlike EnsureTempFolder this does not create the folder: if it is absent, the refresh is
    // refused. Failures are returned without a message, so telling the user is left to the caller.
    if (!document_.GetTvlTempDir(&folder) || folder.empty()) return false;
    CPrinterMediaPresenter* presenter = nullptr;
    std::string key;
    if (!document_.GetPresenterKey(&key) || !document_.GetPrinterMediaPresenter(key, &presenter)) return false;
    return presenter->UpdateLocalPrinterMediaFile() == 0;
}

void MainFormPresenter::DiscoverMasterPrinter(const std::string& productIdFilter)
{
    WaitForStoredCopy();
    notConnected = false;
    CAlmAdmin::GetInstance().CountUp("PrinterDiscoverIcon");
    host_.SetWaitCursor(true);
    std::string key;
    // Taken before discovery, because the choice can change or be dropped below. It decides
    // whether the check for a newer package runs: only when a printer is gained where there was
    // none.
    const bool hadPrinter = document_.GetPresenterKey(&key);
    // Unsent edits are settled first. Yes sends them through the installed command, another answer
    // chooses the current printer again and so discards them. If the chosen way gives 0, discovery
    // does not start and the present printer stays.
    if (document_.IsModified()) {
        int kept = 0;
        if (ShowErrorMessage(nullptr, kMfMsgConfirmNotReflected) == IDYES)
            kept = commands_.updateEditInfo ? commands_.updateEditInfo(true) : 0;
        else
            kept = ReselectCurrentPrinter() ? 1 : 0;
        if (kept == 0) {
            host_.SetWaitCursor(false);
            return;
        }
    }
    bool unconnected = false;
    if (!host_.DiscoverPrinter(productIdFilter, &unconnected)) {
        host_.SetWaitCursor(false);
        return;
    }
    // Taken over only after the host reports a printer found. A cancelled discovery returns above,
    // with notConnected still false from the start of this function.
    notConnected = unconnected;
    document_.SetSelectionIndex(kAllMediaCategory);
    ReadPrinterMedia();
    // The outcome of the read is judged by the key: ReadPrinterMedia drops it on failure but keeps
    // it after a cancel or a restore.
    if (document_.GetPresenterKey(&key)) {
        document_.UpdateAllViews(nullptr, kHintPrinterRead);
        if (app_.GetLaunchMode() != kLaunchBackupFile && !hadPrinter) CheckNewerMediaPackage();
    } else {
        document_.UpdateAllViews(nullptr, kHintPrinterRead);
    }
    host_.SetWaitCursor(false);
}

// ---------------------------------------------------------------- files from outside

int MainFormPresenter::OpenBackupFileFromCommandLine()
{
    const std::string copy = app_.PackageCopyPath();
    std::string productId;
    const int prepared = PrepareMediaFile(copy, &productId);
    // Two results have messages of their own, no room and an invalid package. The rest, including
    // codes passed through from the package check, are shown as unexpected.
    if (prepared != kPrepareOk) {
        ShowErrorMessage(nullptr, prepared == kPrepareNoRoom      ? kMfMsgDiskShortage
                                  : prepared == kPrepareInvalid ? kMfMsgPackageInvalid
                                                                : kMfMsgUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(prepared), "fail GetUsbProductID");
        return 0;
    }
    notConnected = false;
    ConnectIdentifier* array = nullptr;
    int count = 0;
    std::vector<PrinterConnectIdItem> entries;
    if (PackageStore().GetConnectIdentifier(&array, &count, productId) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
    } else {
        for (int i = 0; i < count; ++i) entries.push_back(array[i]);
        PackageStore().ReleaseConnectIdentifier(array, count);
    }
    // Stored printers with the package's product id are offered first. Without one, or when the
    // listing failed, discovery runs with that id as its filter.
    if (!entries.empty()) ChooseRegisteredPrinter(entries);
    else DiscoverMasterPrinter(productId);

    std::string key;
    // A restore needs a chosen printer that is connected; one working from its stored copy is
    // passed over. The second argument is the path the package came from, or the copy's own path
    // if that is not known.
    if (document_.GetPresenterKey(&key) && !notConnected && !copy.empty() && commands_.restoreFromBackup)
        commands_.restoreFromBackup(copy, app_.PackageSourcePath().empty() ? copy : app_.PackageSourcePath());
    // The mode changes only now because ChooseRegisteredPrinter and DiscoverMasterPrinter test it
    // to skip the check for a newer package. Setting it earlier would bring that question up
    // before the restore.
    app_.SetLaunchMode(kLaunchMainWindow);
    app_.Analytics().SetOperatingMode(0);
    return 0;
}

int MainFormPresenter::PrepareMediaFile(const std::string& packagePath, std::string* productId)
{
    if (packagePath.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kPrepareNoPath, "Invalid Prameter");
        return kPrepareNoPath;
    }
    MifWorkPaths paths;
    std::string adminTemp;
    std::error_code error;
    if (paths.GetMediaAdminTempDir(adminTemp) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kPrepareWorkFolder, "Fail CreateMediaTempFolder");
        return kPrepareWorkFolder;
    }
    const fs::path work = fs::path(adminTemp) / kMediaFileFolderName;
    if (!fs::is_directory(work, error)) {
        fs::create_directory(work, error);
        if (error || !fs::is_directory(work, error)) {
            TVL_APP_LOG(APP_LOG_ERROR, kPrepareWorkFolder, "Fail CreateMediaTempFolder");
            return kPrepareWorkFolder;
        }
    }
    // Files left by an earlier run are removed first, so the fields found below come from this
    // package. Errors are passed over here.
    for (const std::string& file : ListFilesRecursive(work.string())) fs::remove(file, error);

    int result = kPrepareOk;
    const fs::path copy = work / kMediaFileCopyName;
    // The steps sit in a lambda so that an early return from any of them still reaches the removal
    // of the work folder below. Results leave through the captured variable.
    [&] {
        CServerMediaPresenter checker(CPrinterDiscoverData(), "", "", false, false);
        const int32_t checked = checker.CheckCopyLocalMediaFile(packagePath);
        if (checked != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(checked), "fail CheckCopyLocalMediaFile");
            // The check's own code is passed on unchanged, which is how the caller can tell a lack
            // of room from other failures.
            result = checked;
            return;
        }
        if (!CopyFileToFolder(packagePath, work.string(), kMediaFileCopyName)) {
            result = kPrepareInvalid;
            return;
        }
        // The transform works on the copy in the work folder, so the user's package keeps its
        // contents. It must come before the spreading, which reads the transformed file.
        switch (TransformPackageForReading(copy.string())) {
        case PackageTransformOutcome::Done: break;
        case PackageTransformOutcome::CannotOpen:
        case PackageTransformOutcome::CannotAllocate: result = kPrepareWorkFolder; return;
        default: result = kPrepareInvalid; return;
        }
        std::map<int32_t, std::string> fields;
        if (SpreadMiniPopFiles(copy.string(), work.string(), fields) != 0) {
            result = kPrepareInvalid;
            return;
        }
        const auto id = fields.find(MINIPOP_FIELD_USB_PRODUCT_ID);
        if (id == fields.end() || id->second.empty()) {
            result = kPrepareInvalid;
            return;
        }
        // Written on full success only; the caller's string is untouched when a step fails. A
        // package without a product id counts as invalid, as printers could not be matched to it.
        if (productId != nullptr) *productId = id->second;
    }();
    // A folder that cannot be removed is logged but does not change the result: the product id has
    // already been taken out.
    if (!CTVLDoc::DeleteDirectoryTree(work.string())) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RemoveDirectoryAndFile");
    return result;
}

bool MainFormPresenter::MakeColorMatchingLogPath(const std::string& settingsLogPath, const std::string& exportPath,
                                                 std::string* out)
{
    if (out == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "invalid parameter.");
        return false;
    }
    const fs::path exported(exportPath);
    // The name joins the export's stem to the log's extension: a log "x.csv" and an export
    // "out/a.mif" give "out/CC_LOG_a.csv".
    const std::string name = "CC_LOG_" + exported.stem().string() + fs::path(settingsLogPath).extension().string();
    if (exportPath.size() > 260) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to copy mif file path.");
        return false;
    }
    // A bare file name has no folder to put the log in and is refused. The limit of 260 is checked
    // twice, because the added prefix can make the result longer than the export path; out is
    // written only at the end.
    if (!exported.has_parent_path()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to revmove file name from export path.");
        return false;
    }
    const fs::path combined = exported.parent_path() / name;
    if (combined.string().size() > 260) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to combine export dir and log file name.");
        return false;
    }
    *out = combined.string();
    return true;
}

bool MainFormPresenter::CopyMediaToPresenter(const std::vector<std::string>& keys, const CMediaPresenter& source,
                                             CMediaPresenter& target)
{
    // The media are copied one at a time and the first failure ends the loop. Those copied before
    // it remain in the target, so false does not mean that nothing was added.
    for (const std::string& key : keys) {
        CMiniPOP media;
        if (const uint32_t code = source.PullMiniPop(key, media); code != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "fail GetMiniPOP");
            return false;
        }
        if (target.AddMiniPop(media) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail AddMiniPop");
            return false;
        }
        // The parameter is set on the target's media after it has been added, because it is
        // addressed by key. The source is const and does not get the mark.
        if (target.PutMitParam(key, CMitData::MitParamId(kCreateCustomFlag), "1") != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PutMitParam");
            return false;
        }
    }
    return true;
}

bool MainFormPresenter::DeleteMediaFromPresenter(const std::vector<std::string>& keys, CMediaPresenter& presenter)
{
    // Stops at the first failure like the copying above; media deleted before it stay deleted.
    for (const std::string& key : keys) {
        if (const uint32_t code = presenter.DeleteMiniPop(key); code != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "fail DeleteMiniPop");
            return false;
        }
    }
    return true;
}

bool MainFormPresenter::GetFirstSelectedMediaId(int* categoryId, std::string* key)
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (!GetCurrentPrinterMediaPresenter(&presenter)) return false;
    const int category = document_.GetSelectionIndex();
    std::vector<std::string> keys;
    if (MediaKeysOfCategory(*presenter, category, &keys) != 0) return false;
    const std::vector<int>& selection = document_.GetIdList();
    // The selection holds row numbers within the category, which can be out of step with the keys
    // just fetched. With three keys, rows 0 to 2 pass, while 3 or a negative row gives false and
    // leaves the outputs unwritten.
    if (selection.empty() || selection.front() < 0 || selection.front() >= static_cast<int>(keys.size()))
        return false;
    if (categoryId != nullptr) *categoryId = category;
    if (key != nullptr) *key = keys[static_cast<size_t>(selection.front())];
    return true;
}

// ---------------------------------------------------------------- menu commands

void MainFormPresenter::OnPreferences()
{
    host_.ShowPreferences();
}

void MainFormPresenter::OnGetOxlenMIF()
{
    CAlmAdmin::GetInstance().CountUp("GetOxlenMIFFromFileMenu");
    host_.ShowReadBaseMedia(false);
}

void MainFormPresenter::OnClearCache()
{
    host_.ShowClearCache();
}

// ---------------------------------------------------------------- command states

CommandStateInputs MainFormPresenter::StateInputs()
{
    // documentExists keeps its default of true, since the presenter holds a reference to its
    // document.
    CommandStateInputs in;
    std::string key;
    in.printerChosen = document_.GetPresenterKey(&key);
    in.modified = document_.IsModified();
    std::vector<PrinterConnectIdItem> entries;
    in.storedPrinters = StoredPrinters(&entries) ? static_cast<int>(entries.size()) : -1;
    // The media are not looked at while a worker runs, because it may be changing them. The custom
    // flag then stays false, as it does when a lookup fails.
    if (in.printerChosen && !workerRunning_) {
        CPrinterMediaPresenter* presenter = nullptr;
        std::string first;
        if (GetFirstSelectedMediaId(nullptr, &first) && GetCurrentPrinterMediaPresenter(&presenter)) {
            bool custom = false;
            if (presenter->CheckCustomMedia(first, custom) != 0) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetCheckCustomStatus");
            else in.firstSelectedIsCustom = custom;
        }
    }
    return in;
}

bool MainFormPresenter::CanRunCommand(int command)
{
    // Gathering the inputs lists the stored printers, so a caller with several commands to ask
    // about can gather them once and use the other overload.
    return CanRunCommand(command, StateInputs());
}

bool MainFormPresenter::CanRunCommand(int command, const CommandStateInputs& inputs)
{
    if (workerRunning_) return false;
    const auto handler = commands_.handlers.find(command);
    // A command without an installed handler is disabled whatever the table says, which agrees
    // with RunCommand doing nothing for it.
    if (handler == commands_.handlers.end() || !handler->second) return false;
    switch (command) {
    // The table enables this command and the preferences unconditionally, so the window's
    // existence alone decides. The next two need their window and the table's consent.
    case kCmdSelectPrinter: return host_.HasWindow(MainFormWindow::kDiscoverMasterPrinter);
    case kCmdPreferences: return host_.HasWindow(MainFormWindow::kPreferences);
    case kCmdGetOxlenMif:
        if (!host_.HasWindow(MainFormWindow::kReadBaseMedia)) return false;
        break;
    case kCmdClearCache:
        if (!host_.HasWindow(MainFormWindow::kClearCache)) return false;
        break;
    default: break;
    }
    return CommandEnabled(command, inputs);
}

void MainFormPresenter::RunCommand(int command)
{
    const auto handler = commands_.handlers.find(command);
    if (handler == commands_.handlers.end() || !handler->second) return;
    // The handler may change the media or the printer, so the background write ends first. The
    // enabled state is not tested here; that is left to CanRunCommand.
    WaitForStoredCopy();
    handler->second();
}

void MainFormPresenter::StartStoredCopyWrite(std::function<int()> write)
{
    if (!write) return;
    // The job is created at the first write and used again for later ones. Its wait goes through
    // the host's WaitUntil, and its lambda refers to this object, so the destructor resets the job
    // first.
    if (storedCopyWrite_ == nullptr) {
        ProgressRunner::Post post = host_.BackgroundPost();
        // A host without a thread for it: written here and now.
        if (!post) {
            write();
            return;
        }
        storedCopyWrite_ = std::make_unique<BackgroundJob>(
            std::move(post), [this](const std::function<bool()>& ended) { host_.WaitUntil(ended); });
    }
    storedCopyWrite_->Start(std::move(write));
}

void MainFormPresenter::WaitForStoredCopy()
{
    // Without a job there is nothing to wait for: either no write was started or the host had it
    // done at once.
    if (storedCopyWrite_ != nullptr) storedCopyWrite_->WaitForEnd();
}

void MainFormPresenter::SendMediaViewChangeEvent()
{
    // The flags are ints and any value other than 0 is sent as "True". Sending does not reset
    // them; that is done by ClearChangeFlags.
    const auto flag = [](int value) { return std::string(value != 0 ? "True" : "False"); };
    app_.Analytics().SendEvent(kEventMediaViewChange, {{kParamMediaViewToggle, flag(mediaViewToggled)},
                                                       {kParamMediaOrderChange, flag(mediaOrderChanged)},
                                                       {kParamMediaNameChange, flag(mediaNameChanged)},
                                                       {kParamDeleteResult, flag(mediaDeleted)}});
}

void MainFormPresenter::ClearChangeFlags()
{
    // Called together with clearing the document's modified flag, so both say that no edits are
    // pending.
    mediaViewToggled = mediaOrderChanged = mediaNameChanged = mediaDeleted = 0;
}
