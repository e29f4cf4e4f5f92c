/*
 * Carries out the main form's media commands on the current printer's presenter and the document.
 * Install puts the handlers into the form's hooks. Commands that need the printer check the
 * connection and settle pending edits through PendingEditsGuard before they work. Moves, renames,
 * hiding and deletion change the presenter's table and mark the document modified; UpdateEditInfo
 * later writes those edits to the printer and clears the marks. Long work runs in a worker behind
 * a progress dialog, on a record shared with it. Failures travel as message ids, returned or
 * thrown, until a handler shows them.
 */
#include "common/media_commands/main_form_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <system_error>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/media_list_model.h"
#include "common/media_commands/command_support.h"
#include "common/model/pop_header.h"
#include "common/media_presenter/server_media_presenter.h"

namespace fs = std::filesystem;
using namespace mediacmd;

namespace {

// What a wizard's ShowStep returns, besides IDOK and IDCANCEL, when the user wants the step
// before.
constexpr int kWizardBack = 20;
// Worker results that get a message of their own; the switches after RunWorker also know 10 and
// 21, the two communication failures.
constexpr int kMediaMismatch = 16;
constexpr int kNeedFirmware = 17;
constexpr int kMaskDataCopy = 56;

// A failure of a command's main step: traced where it happens, shown by the
// command's end.
struct CommandFailure {
    uint32_t messageId;
};

// `messageId` is what the user sees and `code` what the log gets; with code 0 the log gets the
// message id too. Throw(kMsgCommunication, ..., 10) thus logs 10 and shows the four-line text.
// Because it never returns, the switch cases that end in it need no break.
[[noreturn]] void Throw(uint32_t messageId, const char* trace, unsigned code = 0)
{
    TVL_APP_LOG(APP_LOG_ERROR, code != 0 ? code : messageId, "%s", trace);
    throw CommandFailure{messageId};
}

// The presenter the document keeps under one of its working keys (that of
// the media being added, or of the package to convert from); null, with the
// step that failed traced, when there is none.
template <class Presenter>
Presenter* WorkingPresenter(CTVLDoc& document, bool (CTVLDoc::*keyOf)(std::string*) const, const char* noKey,
                            bool (CTVLDoc::*presenterOf)(const std::string&, Presenter**), const char* noPresenter)
{
    // Presenter follows from the member pointers passed in, so the same two steps, key first and
    // then presenter, serve the package presenters in CreateCustom and the printer presenter of
    // the added media in SaveEditedMedia.
    std::string key;
    if (!(document.*keyOf)(&key)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "%s", noKey);
        return nullptr;
    }
    Presenter* presenter = nullptr;
    if (!(document.*presenterOf)(key, &presenter)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "%s", noPresenter);
        return nullptr;
    }
    return presenter;
}

}  // namespace

// Compares the whole id, so a difference in case or length is no match. ShowHide asks this list
// only while the document's firstPrinterFlag is off; with the flag on it asks the presenter
// instead.
bool IsNeverHiddenMedia(const std::string& mediaId)
{
    static const std::array<std::string, 3> kIds = {
        "custom-media-type-oxlen-00000000-0000-0000-0000-000000000129",
        "custom-media-type-oxlen-00000000-0000-0000-0000-000000002013",
        "custom-media-type-oxlen-00000000-0000-0000-0000-000000002015",
    };
    return std::find(kIds.begin(), kIds.end(), mediaId) != kIds.end();
}

// The destructor resets the cursor on early returns and exceptions alike. Scopes can nest:
// OnBackupMedia holds one while PendingEditsGuard runs UpdateEditInfo, which makes another, so the
// host is told true, true, false, false.
class MainFormMediaCommands::WaitCursor {
public:
    explicit WaitCursor(IMainFormHost& host) : host_(host) { host_.SetWaitCursor(true); }
    ~WaitCursor() { host_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IMainFormHost& host_;
};

MainFormMediaCommands::MainFormMediaCommands(MainFormPresenter& form, IMediaCommandWindows& windows)
    : form_(form), windows_(windows)
{
}

void MainFormMediaCommands::Install()
{
    // The lambdas keep a bare `this`, so this object has to live as long as the form can call its
    // hooks. A command whose dialog or wizard the windows do not offer gets no handler here.
    MainFormCommandHooks& hooks = form_.Commands();
    hooks.updateEditInfo = [this](bool confirmed) { return UpdateEditInfo(confirmed); };
    hooks.handlers[kCmdBackupMedia] = [this] { OnBackupMedia(); };
    hooks.handlers[kCmdMoveMediaUp] = [this] { OnOrderUp(); };
    hooks.handlers[kCmdMoveMediaDown] = [this] { OnOrderDown(); };
    hooks.handlers[kCmdShowHideMedia] = [this] { OnShowHide(); };
    hooks.handlers[kCmdDeleteMedia] = [this] { OnDeleteMedia(); };
    // The menu command passes false, so Update asks before it writes. Only PendingEditsGuard
    // passes true, because its own question has been answered by then.
    hooks.handlers[kCmdUpdatePrinter] = [this] { UpdateEditInfo(false); };
    if (windows_.HasExportDialog()) hooks.handlers[kCmdExportMedia] = [this] { OnExportMedia(); };
    if (windows_.HasRenameDialog()) hooks.handlers[kCmdChangeMediaName] = [this] { OnChangePaperName(); };
    if (windows_.HasParameterReference()) hooks.handlers[kCmdPaperReference] = [this] { OnPaperReference(); };
    if (windows_.HasCustomWizard(CustomWizardKind::kCreate))
        hooks.handlers[kCmdCreateCustomMedia] = [this] { OnCreateCustomMedia(); };
    if (windows_.HasCustomWizard(CustomWizardKind::kEdit))
        hooks.handlers[kCmdEditCustomMedia] = [this] { OnEditCustomMedia(); };
    if (windows_.HasWizard(MediaWizardKind::kAdd)) {
        hooks.addMedia = [this] { OnAddMedia(); };
        hooks.handlers[kCmdAddMedia] = [this] { OnAddMedia(); };
    }
    if (windows_.HasWizard(MediaWizardKind::kRestore)) {
        hooks.restoreMedia = [this] { OnRestoreMedia(); };
        hooks.restoreFromBackup = [this](const std::string& path, const std::string& shown) {
            RestoreFromBackup(path, shown);
        };
        hooks.handlers[kCmdRestoreMedia] = [this] { OnRestoreMedia(); };
    }
}

// ---------------------------------------------------------------- preamble

bool MainFormMediaCommands::Begin(const char* counter)
{
    // The use is counted before the connection is checked, so a refused command counts as well.
    // Move, rename, show/hide and delete do their own counting and do not come through here: they
    // start from the table the presenter already holds.
    CAlmAdmin::GetInstance().CountUp(counter);
    if (form_.notConnected) {
        ShowErrorMessage(windows_.FormWindow(), kMsgNotConnected);
        return false;
    }
    return true;
}

void MainFormMediaCommands::SetFunction(int function)
{
    form_.App().Analytics().SetFunction(&function);
}

bool MainFormMediaCommands::PendingEditsGuard()
{
    // True means the command may go on. Nothing pending passes at once; after Yes the edits must
    // have reached the printer, so an update that fails or is cancelled stops the command; any
    // other answer gives the edits up by selecting the printer again, and a failure of that stops
    // it too.
    if (!form_.Document().IsModified()) return true;
    int kept = 0;
    if (ShowErrorMessage(windows_.FormWindow(), kMsgConfirmNotReflected) == IDYES) kept = UpdateEditInfo(true);
    else kept = form_.ReselectCurrentPrinter() ? 1 : 0;
    return kept != 0;
}

bool MainFormMediaCommands::LookupPresenter(CPrinterMediaPresenter** out)
{
    // Shows the error itself, so a caller just returns. Functions that return a message id, such
    // as ShowHide and Update, ask the form directly instead; otherwise the user would get two
    // boxes for one failure.
    if (form_.GetCurrentPrinterMediaPresenter(out)) return true;
    ShowErrorMessage(windows_.FormWindow(), kMsgUnexpected);
    return false;
}

uint32_t MainFormMediaCommands::Rows(CPrinterMediaPresenter& presenter, std::vector<std::string>* rows)
{
    // The document's selected row numbers count within the current category, so they have to be
    // looked up in this list. If the whole order is A, B, C, D and the category holds B and D, row
    // 1 is D and not B.
    if (MediaKeysOfCategory(presenter, form_.Document().GetSelectionIndex(), rows) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMediaIDByCategory");
        return kMsgUnexpected;
    }
    return 0;
}

// ---------------------------------------------------------------- add, export, backup, restore

void MainFormMediaCommands::OnAddMedia()
{
    WaitCursor wait(form_.Host());
    if (!Begin("AddMediaIcon") || !PendingEditsGuard()) return;
    SetFunction(kFunctionAddMedia);
    CPrinterMediaPresenter* presenter = nullptr;
    if (!LookupPresenter(&presenter)) return;
    CTVLDoc& document = form_.Document();

    const CPopHeader header = presenter->GetMediaDataStore().GetPopHeader();
    const size_t count = presenter->GetPopHeaderMediaCount();
    // A negative maximum would turn into a huge size_t; std::max makes it 0, so that the table
    // counts as full instead of endless.
    if (count >= static_cast<size_t>(std::max(header.GetMaxMediumNum(), 0))) {
        CAlmAdmin::GetInstance().CountUp("MediaRegistrationIsMaxWithAddUI");
        TVL_APP_LOG(APP_LOG_DEBUG, 0, "GetRegisteredMediaNum %lu >= GetMaxMediaNum%lu",
                    static_cast<unsigned long>(count), static_cast<unsigned long>(header.GetMaxMediumNum()));
        ShowInfoMessage(windows_.FormWindow(), kMsgDatabaseFull);
    }
    if (!BeginAddition(1)) return;

    std::unique_ptr<IMediaWizard> wizard = windows_.MakeWizard(MediaWizardKind::kAdd);
    if (!wizard) return;
    // Step 0 leads to 1, step 1 to 2 or back to 0, and step 2 ends the command. The results OK,
    // 20, OK, OK, OK therefore show the steps 0, 1, 0, 1, 2. A cancel at any step leaves without
    // touching the views.
    for (int step = 0;;) {
        const int result = wizard->ShowStep(step);
        if (step == 0) {
            if (result != IDOK) return;
            step = 1;
        } else if (step == 1) {
            if (result == IDOK) step = 2;
            else if (result == kWizardBack) step = 0;
            else return;
        } else {
            if (result != IDOK) return;
            // The views draw from the presenter, so when the wizard did not receive the printer's
            // media they are read again before the views are told. When it did receive them, the
            // views can be told at once and the local files follow.
            if (!wizard->CurrentPrinterReceived()) {
                form_.ReadPrinterMedia();
                document.UpdateAllViews(nullptr, kHintMediaAdded);
            } else {
                document.UpdateAllViews(nullptr, kHintMediaAdded);
                form_.RefreshLocalPrinterMediaFiles();
            }
            return;
        }
    }
}

void MainFormMediaCommands::OnExportMedia()
{
    WaitCursor wait(form_.Host());
    if (!Begin("ExportMediaIcon") || !PendingEditsGuard()) return;
    windows_.ShowExportDialog();
}

void MainFormMediaCommands::OnBackupMedia()
{
    WaitCursor wait(form_.Host());
    if (!Begin("BackupMediaIcon")) return;
    SetFunction(kFunctionBackup);
    if (!PendingEditsGuard()) return;
    if (ShowInfoMessage(windows_.FormWindow(), kMsgConfirmBackup) != IDYES) return;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!LookupPresenter(&presenter)) return;
    try {
        // The device name comes from the printer: it may not steer the path.
        const std::string device = presenter->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
        // One name for two uses: the suggestion in the file dialog and the work file in the
        // presenter's media folder. The backup is written to the work file and copied to the
        // chosen path only after worker result 0.
        const std::string fileName = SafeFileNameComponent(device) + kBackupSuffix;
        const uint32_t filter[] = {kBackupFilterId, 0};
        std::string chosen;
        if (ShowFileDialog(FileKind::Backup, false, ".amb", filter, {}, windows_.FormWindow(), chosen, fileName) != IDOK) return;

        const fs::path work = fs::path(presenter->GetMediaFolder()) / fileName;
        std::error_code error;
        if (fs::exists(work, error) && !fs::remove(work, error)) Throw(kMsgSaveFailed, "fail DeleteModeMifFile");

        auto record = std::make_shared<BackupWorkerRecord>();
        record->presenter = presenter;
        record->targetPath = work.string();
        std::string title, message;
        LoadProgressTexts(kSavingMediaId, &title, &message);
        CTVLGaManagementLib* analytics = &form_.App().Analytics();
        // Both lambdas hold the record, so it outlives this function if one of them does. The
        // analytics object is captured as a plain pointer, so it must outlive the worker.
        const IMainFormHost::ProgressResult run = form_.RunWorker(
            title, message, [record, analytics](ProgressReporter&) { return BackupMediaWorker(record.get(), *analytics); },
            [record] { BackupMediaCancel(record.get()); });
        // Leaving the progress dialog is no failure: it gets an information box and returns before
        // the worker's result is looked at, and the chosen file stays as it was.
        if (run.dialogResult != kProgressOk) {
            ShowInfoMessage(windows_.FormWindow(), kMsgCancelled);
            return;
        }
        switch (run.workerResult) {
        case 0:
            if (!CopyFileReplacing(work.string(), chosen)) Throw(kMsgSaveFailed, "fail CopyFile");
            ShowInfoMessage(windows_.FormWindow(), kMsgSaved);
            break;
        case 10: Throw(kMsgCommunication, "fail BackUpPrinterStatusError", 10);
        case kNeedFirmware: Throw(kMsgFirmwareTooOld, "fail NeedFirmUpdate", kNeedFirmware);
        case 21: Throw(kMsgCommunication, "fail GetpPrinterStatus", 21);
        case kMaskDataCopy: Throw(kMsgMediaFileTooNew, "fail CopyMaskData", kMaskDataCopy);
        default: Throw(kMsgSaveFailed, "fail BackUpMediaDataError", static_cast<unsigned>(run.workerResult));
        }
    } catch (const CommandFailure& failure) {
        ShowCommandFailure(windows_.FormWindow(), failure.messageId);
    }
}

void MainFormMediaCommands::RestoreFromBackup(const std::string& backupPath, const std::string& shownPath)
{
    WaitCursor wait(form_.Host());
    if (!Begin("RestoreMediaIcon")) return;
    SetFunction(kFunctionRestore);
    if (!PendingEditsGuard()) return;
    CTVLDoc& document = form_.Document();
    document.additionOrigin = 2;
    std::unique_ptr<IMediaWizard> wizard = windows_.MakeWizard(MediaWizardKind::kRestore);
    if (!wizard) return;

    // A path handed in is prepared once before step 0 appears. `pending` is emptied before the
    // attempt, so the `continue` cannot come back to it; if the preparation fails, step 0 is shown
    // with restoreFilePath unchanged. An empty backupPath goes straight to step 0.
    std::string pending = backupPath;
    for (int step = 0;;) {
        if (step == 0 && !pending.empty()) {
            const std::string path = pending;
            pending.clear();
            std::string prepared;
            if (wizard->PrepareRestore(path, shownPath, &prepared)) document.restoreFilePath = prepared;
            continue;
        }
        const int result = wizard->ShowStep(step);
        if (step == 0) {
            if (result != IDOK) return;
            step = 1;
        } else if (step == 1) {
            if (result == IDOK) step = 2;
            else if (result == IDCANCEL) return;
            else step = 0;
        } else {
            // Without an OK and received media the presenter may no longer match the printer, so
            // the media are read again even after a cancel of this last step. The old category and
            // rows may not exist in the restored table, so both are reset before the views are
            // told.
            const bool received = result == IDOK && wizard->CurrentPrinterReceived();
            if (!received) form_.ReadPrinterMedia();
            document.SetSelectionIndex(kAllMediaCategory);
            document.SetIdList({});
            document.UpdateAllViews(nullptr, kHintMediaRestored);
            if (received) form_.RefreshLocalPrinterMediaFiles();
            document.SetOperationState(0);
            return;
        }
    }
}

// ---------------------------------------------------------------- edits of the table

void MainFormMediaCommands::Move(bool up)
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp(up ? "UpIcon" : "DownIcon");
    CTVLDoc& document = form_.Document();
    try {
        // This is a copy: MoveFirstSelectedMedia moves the row numbers in it, and the document
        // gets them only after a success.
        std::vector<int> selection = document.GetIdList();
        if (selection.empty()) Throw(kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
        CPrinterMediaPresenter* presenter = nullptr;
        if (!LookupPresenter(&presenter)) return;
        const int before = selection.front();
        if (!MoveFirstSelectedMedia(*presenter, document.GetSelectionIndex(), selection, up))
            Throw(kMsgUnexpected, up ? "fail UpMediaOrder" : "fail DownMediaOrder");
        // MoveFirstSelectedMedia returns true at the edge as well, so the row number has to tell
        // whether something moved. Row 0 moved up stays 0 and the document is not marked; row 3
        // becomes 2 and is.
        if (selection.front() == before) return;  // first row up, last row down
        // The document's mark and the form's own flag stay set until Update has written the edits
        // and clears both; the mark is what makes PendingEditsGuard ask.
        document.SetModifiedFlag(true);
        form_.mediaOrderChanged = 1;
        document.SetIdList(selection);
        document.UpdateAllViews(nullptr, kHintMediaOrder);
    } catch (const CommandFailure& failure) {
        ShowCommandFailure(windows_.FormWindow(), failure.messageId);
    }
}

void MainFormMediaCommands::OnChangePaperName()
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp("EditNameIcon");
    CTVLDoc& document = form_.Document();
    if (document.GetIdList().empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
        ShowErrorMessage(windows_.FormWindow(), kMsgSelectMediaFirst);
        return;
    }
    if (!windows_.ShowRenameDialog()) return;
    document.SetModifiedFlag(true);
    form_.mediaNameChanged = 1;
    document.UpdateAllViews(nullptr, kHintMediaNameOrVisibility);
}

void MainFormMediaCommands::OnShowHide()
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp("ShowHideIcon");
    try {
        if (const uint32_t failure = ShowHide(); failure != 0) ShowErrorMessage(windows_.FormWindow(), failure);
    } catch (const CommandFailure& failure) {
        ShowCommandFailure(windows_.FormWindow(), failure.messageId);
    }
}

uint32_t MainFormMediaCommands::ShowHide()
{
    CTVLDoc& document = form_.Document();
    // The work goes in passes, so that a refusal leaves the table as it was: row numbers become
    // ids, the ids are checked, and only then is anything toggled. Failures are partly returned
    // and partly thrown; OnShowHide shows either kind.
    const std::vector<int> selection = document.GetIdList();
    if (selection.empty()) Throw(kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
    CPrinterMediaPresenter* presenter = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&presenter)) return kMsgUnexpected;
    std::vector<std::string> rows;
    if (const uint32_t failure = Rows(*presenter, &rows); failure != 0) return failure;
    std::vector<std::string> selected;
    for (int row : selection) {
        if (row < 0 || row >= static_cast<int>(rows.size())) Throw(kMsgUnexpected, "fail NotSelectMediaIndex");
        selected.push_back(rows[static_cast<size_t>(row)]);
    }

    // One protected media refuses the whole selection, and this is settled before the first flag
    // changes. The check does not look at whether the media is shown or hidden at the moment.
    for (const std::string& id : selected) {
        bool protectedMedia = false;
        if (document.firstPrinterFlag) {
            if (presenter->CheckCantHideMedia(id, protectedMedia) != 0)
                Throw(kMsgUnexpected, "fail GetCheckCantHideMedia");
        } else {
            protectedMedia = IsNeverHiddenMedia(id);
        }
        if (protectedMedia) Throw(kMsgCannotHideSelected, "fail SelectedCantHideMedia");
    }

    const CPopHeader original = presenter->GetMediaDataStore().GetPopHeader();
    CPopHeader header = original;
    for (const std::string& id : selected) {
        if (!ToggleMediaVisible(header, id)) Throw(kMsgUnexpected, "fail ChangeShowFlag");
    }
    // GetShowFlag reads from the presenter, so the changed header has to be in place before it can
    // be tested; `original` is there to undo that. If A is the one visible media and is toggled,
    // the loop finds none shown, the old header goes back and the user gets kMsgCannotHideAll.
    presenter->PutPopHeader(header);

    bool anyShown = false;
    for (const std::string& id : header.GetMediaOrder()) {
        bool shown = false;
        if (presenter->GetShowFlag(id, shown) != 0) {
            presenter->PutPopHeader(original);
            Throw(kMsgUnexpected, "fail GetShowFlag");
        }
        if (shown) {
            anyShown = true;
            break;
        }
    }
    if (!anyShown) {
        presenter->PutPopHeader(original);
        Throw(kMsgCannotHideAll, "fail HideAllMedia");
    }
    document.SetModifiedFlag(true);
    form_.mediaViewToggled = 1;
    document.UpdateAllViews(nullptr, kHintMediaNameOrVisibility);
    return 0;
}

void MainFormMediaCommands::OnDeleteMedia()
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp("DeleteMediaIcon");
    CTVLDoc& document = form_.Document();
    const WindowHandle owner = windows_.FormWindow();
    // Returns nothing, so that `return refuse(...)` can log, show the box and leave this void
    // function in one statement. The deletion loop calls it without return because work is left to
    // do after the message.
    const auto refuse = [owner](uint32_t message, const char* trace) {
        TVL_APP_LOG(APP_LOG_ERROR, message, "%s", trace);
        ShowErrorMessage(owner, message);
    };
    // Every check comes before the first deletion, and the question that needs the printer comes
    // after those the presenter's table can answer. A selection with one refused media therefore
    // loses none of its media.
    const std::vector<int> selection = document.GetIdList();
    if (selection.empty()) return refuse(kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
    CPrinterMediaPresenter* presenter = nullptr;
    if (!LookupPresenter(&presenter)) return;
    std::vector<std::string> rows;
    if (Rows(*presenter, &rows) != 0) return refuse(kMsgUnexpected, "fail GetMediaIDByCategory");
    std::vector<std::string> selected;
    for (int row : selection) {
        if (row < 0 || row >= static_cast<int>(rows.size())) return refuse(kMsgUnexpected, "fail NotSelectMediaIndex");
        selected.push_back(rows[static_cast<size_t>(row)]);
    }
    const auto isSelected = [&selected](const std::string& id) {
        return std::find(selected.begin(), selected.end(), id) != selected.end();
    };
    const std::vector<std::string> order = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    // Tested against the printer's whole order and not the category: with five media, both rows of
    // a two-row category may go. An empty order counts as all selected, since all_of is true for
    // it, and is refused.
    if (std::all_of(order.begin(), order.end(), isSelected)) return refuse(kMsgCannotDeleteAll, "fail DeleteAllMedia");

    // What remains must still show something. With A visible and B hidden, deleting A would leave
    // an empty-looking list, so it is refused even though B would remain.
    bool anyShown = false;
    for (const std::string& id : order) {
        if (isSelected(id)) continue;
        bool shown = false;
        if (presenter->GetShowFlag(id, shown) != 0) return refuse(kMsgUnexpected, "fail GetShowFlag");
        if (shown) {
            anyShown = true;
            break;
        }
    }
    if (!anyShown) return refuse(kMsgCannotHideAll, "fail DeleteAllMedia");

    for (const std::string& id : selected) {
        bool cantDelete = false;
        if (presenter->CheckCantDeleteMedia(id, cantDelete) != 0)
            return refuse(kMsgUnexpected, "fail CheckCantDeleteMedia");
        if (cantDelete) return refuse(kMsgCannotDeleteSelected, "fail MediaCanNotDelete");
    }

    // Whether the printer calibrated on a media is the printer's to say.
    if (form_.notConnected) return refuse(kMsgNotConnected, "fail NotConnected");
    // Starts as true, so that an answer of 0 that leaves it unset refuses the deletion instead of
    // allowing it.
    bool executed = true;
    const uint32_t answer = executedCalibration(*presenter, selected, &executed);
    if (answer == 0 && executed) {
        ShowErrorMessage(owner, kMsgCommonCalibration);
        return;
    }
    if (answer != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, answer, "failed to check whether common calibration was performed.");
        if (IsCommunicationFailure(static_cast<int>(answer))) ShowCommunicationError(owner, 0);
        else ShowErrorMessage(owner, kMsgUnexpected);
        return;
    }

    size_t deleted = 0;
    // The first failure ends the loop, but media deleted before it stay deleted. The marks are
    // therefore set after each success and not once at the end, and the selection and views below
    // are brought up to date even after a failure.
    for (const std::string& id : selected) {
        if (presenter->DeleteMedia(id) != 0) {
            refuse(kMsgUnexpected, "fail DeleteMedia");
            break;
        }
        ++deleted;
        document.SetModifiedFlag(true);
        form_.mediaDeleted = 1;
    }
    if (deleted == 0) return;
    // `rows` was read before the deletion, so as many deletions as rows mean an empty category,
    // and the list goes back to all media with nothing selected. Deleting 2 of 5 rows keeps the
    // category and selects row 0, as the old row numbers no longer fit.
    if (deleted >= rows.size()) {
        document.SetSelectionIndex(kAllMediaCategory);
        document.SetIdList({});
    } else {
        document.SetIdList({0});
    }
    document.UpdateAllViews(nullptr, kHintMediaDeleted);
}

// ---------------------------------------------------------------- update

int MainFormMediaCommands::UpdateEditInfo(bool confirmed)
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp("UpdateEditInfoIcon");
    // Becomes 1 only when the printer has taken the edits; PendingEditsGuard lets its command go
    // on by this value. Update returns some failures and throws others, and both end in a box here
    // with the result 0.
    int done = 0;
    try {
        const uint32_t failure = Update(confirmed, &done);
        if (failure != 0) ShowErrorMessage(windows_.FormWindow(), failure);
    } catch (const CommandFailure& failure) {
        ShowCommandFailure(windows_.FormWindow(), failure.messageId, 0);
        done = 0;
    }
    return done;
}

uint32_t MainFormMediaCommands::Update(bool confirmed, int* done)
{
    *done = 0;
    if (form_.notConnected) return kMsgNotConnected;
    // A refusal returns 0, which shows no error, but leaves *done at 0, so the caller still learns
    // that nothing was written.
    if (!confirmed && ShowInfoMessage(windows_.FormWindow(), kMsgConfirmUpdate) != IDYES) return 0;
    form_.SendMediaViewChangeEvent();
    CPrinterMediaPresenter* presenter = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&presenter)) return kMsgUnexpected;

    auto record = std::make_shared<UpdateWorkerRecord>();
    record->presenter = presenter;
    record->languageId = form_.App().GetUiLanguageId();
    std::string title, message;
    LoadProgressTexts(kUpdatingId, &title, &message);
    const IMainFormHost::ProgressResult run = form_.RunWorker(
        title, message, [record](ProgressReporter&) { return UpdateEditInfoWorker(record.get()); }, {});
    // The update is started with an empty cancel function. A dialog that still ends other than
    // with OK is reported as kMsgUpdateCancelled, and the edits stay pending.
    if (run.dialogResult != kProgressOk) Throw(kMsgUpdateCancelled, "fail UpdateEditInfo");
    switch (run.workerResult) {
    case 0: break;
    case 10:
    case 21: Throw(kMsgCommunication, "fail UpdatePrinterStatusError", static_cast<unsigned>(run.workerResult));
    case kMediaMismatch: Throw(kMsgMediaMismatch, "fail UpdateMediaMismatchError", kMediaMismatch);
    default: Throw(kMsgUpdateFailed, "fail UpdateMediaDataError", static_cast<unsigned>(run.workerResult));
    }

    ShowInfoMessage(windows_.FormWindow(), kMsgUpdated);
    CTVLDoc& document = form_.Document();
    // Reached only after worker result 0: a failed update keeps the mark and the change flags, so
    // the same edits can be sent again. They are cleared before the views are told, so that these
    // already find an unmodified document.
    document.SetModifiedFlag(false);
    form_.ClearChangeFlags();
    document.UpdateAllViews(nullptr, kHintMediaDeleted);
    windows_.StartDriverUtility();
    form_.RefreshLocalPrinterMediaFiles();
    *done = 1;
    return 0;
}

// ---------------------------------------------------------------- custom media

std::string CustomPackageStem(const std::string& device, const std::string& panelName, const std::tm& local)
{
    char time[32];
    // The zero padding gives a four-digit year twelve digits and makes names sort by time; tm_mon
    // counts from 0, so 0 prints as 01, and tm_hour 7 as 07. Device "A/B" and panel name "Matte"
    // give "A_B_Matte_" before the digits.
    std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return SafeFileNameComponent(device) + "_" + SafeFileNameComponent(panelName) + "_" + time;
}

namespace {

// Runs `action` once when the scope ends, unless it already ran.
class OnExit {
public:
    explicit OnExit(std::function<void()> action) : action_(std::move(action)) {}
    ~OnExit() { Run(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    void Run()
    {
        // exchange empties action_ before the call, so a Run by hand leaves nothing for the
        // destructor, and an action that throws is not tried again.
        if (action_) std::exchange(action_, {})();
    }

private:
    std::function<void()> action_;
};

constexpr uint32_t kMsgCannotAddAny = 1687;
constexpr uint32_t kMsgContinueEdit = 1436;
constexpr uint32_t kMsgConfirmSaveCustom = 1574;
constexpr uint32_t kMsgSavedWithLog = 5095;
constexpr uint32_t kMsgSaveWithLogFailed = 5096;
constexpr int kOperatingModeColourMatching = 1;

}  // namespace

void MainFormMediaCommands::OnCreateCustomMedia()
{
    // Set when the user wants to go on editing the new media. The inner block ends first, so this
    // command's wait cursor is gone before OnEditCustomMedia sets its own.
    bool edit = false;
    {
        WaitCursor wait(form_.Host());
        if (!Begin("CreateCustomIcon")) return;
        SetFunction(kFunctionCreateCustom);
        if (!PendingEditsGuard()) return;
        if (const uint32_t failure = CreateCustom(&edit); failure != 0)
            ShowErrorMessage(windows_.FormWindow(), failure);
    }
    if (edit) OnEditCustomMedia();
}

uint32_t MainFormMediaCommands::CreateCustom(bool* edit)
{
    CTVLDoc& document = form_.Document();
    CPrinterMediaPresenter* printer = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&printer)) return kMsgUnexpected;
    const CPopHeader header = printer->GetMediaDataStore().GetPopHeader();
    if (header.GetMediaOrder().size() >= static_cast<size_t>(std::max(header.GetMaxMediumNum(), 0))) {
        CAlmAdmin::GetInstance().CountUp("MediaRegistrationIsMaxWithCustomUI");
        TVL_APP_LOG(APP_LOG_ERROR, kMsgCannotAddAny, "fail MediaRegisteredNumIsOver");
        return kMsgCannotAddAny;
    }
    if (!BeginAddition(0)) return 0;

    std::vector<std::string> customs;
    if (MediaKeysOfCategory(*printer, kCustomCategory, &customs) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail SelectMediaIdByMediaCategory");
        return kMsgUnexpected;
    }
    CServerMediaPresenter* package =
        WorkingPresenter(document, &CTVLDoc::GetConvertPresenterKey, "fail GetConvertPresenterKey",
                         &CTVLDoc::GetServerMediaPresenter, "fail GetServerMediaPresenter");
    if (package == nullptr) return kMsgUnexpected;
    // The printer's custom media join the base media choice only while the
    // wizard runs: they leave the package presenter on every way out.
    copiedCustom_ = customs;
    // Set up before the copying starts, so that a copy that stops halfway is undone too. A key
    // that cannot be deleted is logged and the others are still tried.
    OnExit removeCopies([this, package] {
        for (const std::string& key : copiedCustom_)
            if (package->DeleteMiniPop(key) != 0) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RemoveCustomMedia");
        copiedCustom_.clear();
    });
    if (!MainFormPresenter::CopyMediaToPresenter(customs, *printer, *package)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail AddCustomMedia");
        return kMsgUnexpected;
    }

    std::unique_ptr<ICustomMediaWizard> wizard = windows_.MakeCustomWizard(CustomWizardKind::kCreate, "");
    if (!wizard) return 0;
    // IDOK goes forward and 20 goes back one step; 20 at step 0 leaves like a cancel. OK, OK, 20,
    // OK, OK shows the steps 0, 1, 2, 1, 2 and then ends the loop.
    for (int step = 0; step < 3;) {
        const int result = wizard->ShowStep(step);
        if (result == IDOK) ++step;
        else if (result == kWizardBack && step > 0) --step;
        else return 0;
    }
    // The copies leave the package presenter before the last step runs; the destructor then finds
    // an empty action.
    removeCopies.Run();
    const int result = wizard->ShowStep(3);
    if (result != IDOK) {
        // The last step may already have changed the printer before it ended without OK, so the
        // table is read again and not taken as unchanged.
        form_.ReadPrinterMedia();
        document.UpdateAllViews(nullptr, kHintMediaAdded);
        return 0;
    }
    if (!form_.GetCurrentPrinterMediaPresenter(&printer)) return kMsgUnexpected;
    if (wizard->CurrentPrinterReceived()) {
        customs.clear();
        if (MediaKeysOfCategory(*printer, kCustomCategory, &customs) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMediaIdList");
            return kMsgUnexpected;
        }
        if (customs.empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "Custom category paper not present.");
            return kMsgUnexpected;
        }
        // Two rounds: the category is set and the views told first, so that the row number stored
        // next falls into a list that is already there. The new media is taken to be the last of
        // its category, so with 4 custom media row 3 is selected.
        document.SetSelectionIndex(kCustomCategory);
        document.UpdateAllViews(nullptr, kHintMediaAdded);
        document.SetIdList({static_cast<int>(customs.size()) - 1});
        document.UpdateAllViews(nullptr, kHintCategorySelection);
        form_.RefreshLocalPrinterMediaFiles();
        *edit = ShowInfoMessage(windows_.FormWindow(), kMsgContinueEdit) == IDYES;
        return 0;
    }
    CServerMediaPresenter* added = WorkingPresenter(document, &CTVLDoc::GetAddPresenterKey, "fail GetAddPresenterKey",
                                                    &CTVLDoc::GetServerMediaPresenter, "fail GetServerPresenter");
    if (added == nullptr) return kMsgUnexpected;
    std::vector<std::string> ids;
    added->GetMediaIDList(ids);
    // This printer did not receive the new media, so the ids of the add presenter are taken out of
    // its table before the views draw it. The result is not looked at, as an id the table lacks
    // needs no deletion.
    for (const std::string& id : ids) printer->DeleteMedia(id);
    document.UpdateAllViews(nullptr, kHintMediaAdded);
    document.UpdateAllViews(nullptr, kHintCategorySelection);
    return 0;
}

bool MainFormMediaCommands::BeginAddition(int kind)
{
    CTVLDoc& document = form_.Document();
    // These fields are reset for each addition, so that values of an earlier one do not carry
    // over. RestoreFromBackup and EditCustom set additionOrigin to 2 and 1 instead.
    document.additionOrigin = 0;
    document.additionKind = kind;
    document.basePaperValue = 0;
    document.iccChangedText1 = "0";
    document.iccChangedText2 = "0";
    // The base media are sought in the stored package, then in a package the document already has,
    // and only then by asking the user. False means that none of the three worked, and the callers
    // end without a further box.
    if (form_.HasStoredMediaPackage() && form_.LoadStoredMediaPackage()) return true;
    std::string convertKey;
    return document.GetConvertPresenterKey(&convertKey) || form_.Host().ShowReadBaseMedia(false);
}

bool MainFormMediaCommands::SelectMediaAgain(int category, const std::string& key)
{
    CPrinterMediaPresenter* printer = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&printer)) return false;
    // The row may have changed while the pending edits were settled, so the key is looked up
    // afresh: a media at row 4 may be back at row 2 once a move is dropped. If it is gone,
    // document and views stay untouched.
    std::vector<std::string> rows;
    if (MediaKeysOfCategory(*printer, category, &rows) != 0) return false;
    const auto found = std::find(rows.begin(), rows.end(), key);
    if (found == rows.end()) return false;
    CTVLDoc& document = form_.Document();
    // The category is announced before the row is stored, since the row number counts within the
    // new category's list.
    document.SetSelectionIndex(category);
    document.UpdateAllViews(nullptr, kHintCustomMediaEdited);
    document.SetIdList({static_cast<int>(found - rows.begin())});
    document.UpdateAllViews(nullptr, kHintMediaSelection);
    return true;
}

void MainFormMediaCommands::OnEditCustomMedia()
{
    WaitCursor wait(form_.Host());
    if (!Begin("EditCustomIcon")) return;
    SetFunction(kFunctionEditCustom);
    if (form_.Document().IsModified()) {
        // The edit works on the media selected before the pending edits
        // were written or dropped.
        int category = 0;
        std::string key;
        if (!form_.GetFirstSelectedMediaId(&category, &key)) return;
        if (!PendingEditsGuard()) return;
        // An empty key leaves the selection alone; EditCustom then judges what the document holds
        // and reports an empty selection itself.
        if (!key.empty()) SelectMediaAgain(category, key);
    }
    const uint32_t failure = EditCustom();
    if (failure != 0) ShowCommandFailure(windows_.FormWindow(), failure, 0);
}

uint32_t MainFormMediaCommands::EditCustom()
{
    CTVLDoc& document = form_.Document();
    CPrinterMediaPresenter* printer = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&printer)) return kMsgUnexpected;
    {
        CPrinterConnector connector = printer->GetConnector();
        int status = 0;
        std::vector<MarkerEntry> markers;
        // This first query tests whether the printer answers, and a failure ends the edit before a
        // wizard opens. The second one below counts the ink kinds; if it fails it is only logged,
        // and the presenter keeps the number it had.
        if (connector.GetStatusInfo(&status, &markers) != CONNECT_OK) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgCommunication, "fail CheckAvailablePrint");
            return kMsgCommunication;
        }
        // The colour-matching edition offers front qualities by the number
        // of ink kinds, one status entry each.
        if (operatingMode && operatingMode() == kOperatingModeColourMatching) {
            markers.clear();
            if (connector.GetStatusInfo(&status, &markers) == CONNECT_OK) {
                printer->SetInkKindNum(static_cast<int32_t>(markers.size()));
            } else {
                TVL_APP_LOG(APP_LOG_ERROR, 21, "failed to get ink kind num.");
            }
        }
    }
    document.additionOrigin = 1;
    const std::vector<int> selection = document.GetIdList();
    if (selection.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
        return kMsgSelectMediaFirst;
    }
    std::vector<std::string> rows;
    if (const uint32_t failure = Rows(*printer, &rows); failure != 0) return failure;
    if (selection.front() < 0 || selection.front() >= static_cast<int>(rows.size())) return kMsgUnexpected;
    // Of several selected media only the first is edited; the check before it keeps a stale row
    // number from reading past the list.
    const std::string mediaId = rows[static_cast<size_t>(selection.front())];

    std::string base;
    if (printer->PullMitParam(mediaId, CMitData::BASE_MEDIA_ID, base) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetBaseMediaId");
        return kMsgUnexpected;
    }
    // The wizard needs the package that holds the media this one is based on. The document's
    // package serves only if one of its media has that id and it has its reference data; the
    // search stops at the first match.
    bool baseThere = false;
    std::string convertKey;
    CServerMediaPresenter* package = nullptr;
    if (document.GetConvertPresenterKey(&convertKey) && document.GetServerMediaPresenter(convertKey, &package)) {
        std::vector<std::string> ids;
        if (package->GetMediaIDList(ids) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMediaIDList");
            return kMsgUnexpected;
        }
        for (const std::string& id : ids) {
            std::string value;
            if (package->PullMitParam(id, CMitData::MitParamId(0), value) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMediaId");
                return kMsgUnexpected;
            }
            if (value == base && package->HasReferencePop()) {
                baseThere = true;
                break;
            }
        }
    }
    // Read from left to right: the stored package is loaded only when the base was not found, and
    // the user is asked for one only when that fails too. Giving up in that dialog returns 0,
    // which shows no error.
    if (!baseThere && !(form_.HasStoredMediaPackage() && form_.LoadStoredMediaPackage()) &&
        !windows_.ShowReadBaseMediaFor(base))
        return 0;

    std::unique_ptr<ICustomMediaWizard> wizard = windows_.MakeCustomWizard(CustomWizardKind::kEdit, mediaId);
    if (!wizard) return 0;
    if (!wizard->PrepareEditMedia()) return kMsgCommunication;
    // Only steps 0 and 1 can be repeated; 20 at step 0 leaves the wizard. Step 2 comes after the
    // loop, because the ink level flags have to be copied in between and there is no way back from
    // it.
    for (int step = 0; step < 2;) {
        const int result = wizard->ShowStep(step);
        if (result == IDOK) ++step;
        else if (result == kWizardBack && step == 1) step = 0;
        else return 0;
    }
    wizard->CopyInkLevelFlags();
    if (wizard->ShowStep(2) != IDOK) {
        document.UpdateAllViews(nullptr, kHintMediaAdded);
        return 0;
    }
    if (!wizard->CurrentPrinterReceived()) {
        form_.ReadPrinterMedia();
        document.UpdateAllViews(nullptr, kHintMediaAdded);
        return 0;
    }
    form_.RefreshLocalPrinterMediaFiles();
    // The edit is already on the printer at this point, so a package that cannot be saved does not
    // undo it. The failure is shown here and 0 is returned; passed up, it would open a second box
    // and skip the update of the views.
    if (const uint32_t failure = SaveEditedMedia(*wizard); failure != 0) {
        if (failure == kMsgSaveWithLogFailed) ShowErrorText(windows_.FormWindow(), LoadUiString(failure), MB_OK | MB_ICONERROR);
        else ShowErrorMessage(windows_.FormWindow(), failure);
    }
    document.UpdateAllViews(nullptr, kHintMediaAdded);
    return 0;
}

uint32_t MainFormMediaCommands::SaveEditedMedia(ICustomMediaWizard& wizard)
{
    const bool colourMatching = operatingMode && operatingMode() == kOperatingModeColourMatching;
    const WindowHandle owner = windows_.FormWindow();
    // With a setting log the user is told and goes straight on; in all other cases a question
    // comes first, and any answer but Yes returns 0. An unset operatingMode counts as not colour
    // matching.
    if (colourMatching && wizard.HasSettingLog()) ShowInfoMessage(owner, kMsgSavedWithLog);
    else if (ShowInfoMessage(owner, kMsgConfirmSaveCustom) != IDYES) return 0;

    CTVLDoc& document = form_.Document();
    CPrinterMediaPresenter* printer = nullptr;
    if (!form_.GetCurrentPrinterMediaPresenter(&printer)) return kMsgUnexpected;
    CPrinterMediaPresenter* added =
        WorkingPresenter(document, &CTVLDoc::GetAddPresenterKey, "fail GetAddPresenterKey",
                         &CTVLDoc::GetPrinterMediaPresenter, "fail GetAddPrinterPresenter");
    if (added == nullptr) return kMsgUnexpected;
    std::vector<std::string> ids;
    if (added->GetMediaIDList(ids) != 0 || ids.empty()) return kMsgUnexpected;
    // Only the first media of the add presenter is saved. The reference points into `ids`, which
    // must stay unchanged until the end.
    const std::string& mediaId = ids.front();
    std::string device, panel, driver;
    if (printer->GetDeviceName(device) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetDeviceName");
        return kMsgUnexpected;
    }
    const int32_t language = form_.App().GetUiLanguageId();
    if (added->GetMediaNamebyMediaID(mediaId, panel, driver, language) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMediaNamebyMediaID");
        return kMsgUnexpected;
    }
    const std::tm local = localTime ? localTime() : std::tm{};
    // The media keeps the name the user gave it; only the file name is made
    // safe.
    const std::string stem = CustomPackageStem(device, panel, local);

    std::string target;
    if (!colourMatching) {
        const uint32_t filter[] = {kPackageFilterId, 0};
        if (ShowFileDialogForView(FileKind::Package, ".am1x", filter, owner, target, stem + ".am1x") != IDOK) return 0;
    } else {
        // Colour matching saves two files, package and log, so the user picks a folder, and a
        // folder named by the stem is made in it. Otherwise one file is asked for, with the stem
        // as its suggested name.
        const std::string folder = BrowseForFolder(FileKind::Package, owner);
        if (folder.empty()) return 0;
        std::string english;
        if (added->GetMediaNamebyMediaID(mediaId, english, driver, 1) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail to get media name EN.");
            return kMsgUnexpected;
        }
        const fs::path made = fs::path(folder) / stem;
        std::error_code error;
        // create_directory returns false both on an error and when the folder exists, so
        // is_directory has to decide. The stem counts minutes: a second save of the same media
        // within one minute finds its folder and uses it again, while a plain file of that name is
        // an error.
        if (!fs::create_directory(made, error) && !fs::is_directory(made)) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(error.value()), "failed to create directory. path[%s]",
                        made.c_str());
            return kMsgUnexpected;
        }
        target = (made / (SafeFileNameComponent(device) + "_" + SafeFileNameComponent(english) + ".am1x")).string();
    }

    // Chosen once for all the steps below; EditCustom shows kMsgSaveWithLogFailed through
    // LoadUiString and the other as an ordinary error message.
    const uint32_t fileFailure = colourMatching ? kMsgSaveWithLogFailed : kMsgSaveFailed;
    const fs::path work = fs::path(added->GetMediaFolder()) / (SafeFileNameComponent(device) + kExportSuffix);
    std::error_code error;
    if (fs::exists(work, error) && !fs::remove(work, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, fileFailure, "fail DeleteModeMifFile");
        return fileFailure;
    }
    auto record = std::make_shared<ExportWorkerRecord>();
    record->presenter = added;
    record->targetPath = work.string();
    record->mediaKeys = {mediaId};
    std::string title, message;
    LoadProgressTexts(kSavingMediaId, &title, &message);
    const IMainFormHost::ProgressResult run = form_.RunWorker(
        title, message, [record](ProgressReporter&) { return CustomExportWorker(record.get()); }, {});
    // Leaving the dialog returns 0, so no message appears, and the target has not been touched: it
    // is written by the copy below.
    if (run.dialogResult != kProgressOk) return 0;
    if (run.workerResult != 0) return fileFailure;
    if (!CopyFileReplacing(work.string(), target)) {
        TVL_APP_LOG(APP_LOG_ERROR, fileFailure, colourMatching ? "fail to copy mif file" : "fail CopyFile");
        return fileFailure;
    }
    // The log's path is derived from the package's, so the package goes first. If the log then
    // fails, the package stays where it was copied and the failure is still reported.
    if (colourMatching) {
        const std::string log = wizard.CreateAndGetLogFile();
        if (log.empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, fileFailure, "fail CreateAndGetLogFilePath");
            return fileFailure;
        }
        std::string logTarget;
        if (!MainFormPresenter::MakeColorMatchingLogPath(log, target, &logTarget)) {
            TVL_APP_LOG(APP_LOG_ERROR, fileFailure, "fail to create export log file path.");
            return fileFailure;
        }
        if (!CopyFileReplacing(log, logTarget)) {
            TVL_APP_LOG(APP_LOG_ERROR, fileFailure, "fail to copy log file.");
            return fileFailure;
        }
    }
    ShowInfoMessage(owner, kMsgSaved);
    return 0;
}

void MainFormMediaCommands::OnPaperReference()
{
    WaitCursor wait(form_.Host());
    CAlmAdmin::GetInstance().CountUp("MediaReferenceGuideIcon");
    const WindowHandle owner = windows_.FormWindow();
    const std::vector<int> selection = form_.Document().GetIdList();
    if (selection.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgSelectMediaFirst, "fail NotSelectMediaIndex");
        ShowErrorMessage(owner, kMsgSelectMediaFirst);
        return;
    }
    CPrinterMediaPresenter* printer = nullptr;
    if (!LookupPresenter(&printer)) return;
    std::vector<std::string> rows;
    // Rows has to come first, since the comparisons after it need the filled list. It logs its own
    // failure but shows none, so one box here serves both an unreadable category and a row that is
    // out of range.
    if (Rows(*printer, &rows) != 0 || selection.front() < 0 || selection.front() >= static_cast<int>(rows.size())) {
        ShowErrorMessage(owner, kMsgUnexpected);
        return;
    }
    windows_.ShowParameterReference(rows[static_cast<size_t>(selection.front())]);
}
