/*
 * Connects the main form's media commands to the dialogs that carry them out. One shared
 * WizardDialogs table holds factory functions that other code fills in, and MainFormMediaWindows
 * tests the entries a command needs before it uses them. MediaWizard and CustomWizard create all
 * their dialogs at construction and show them by step number, so the same objects serve when a
 * step is shown again. The table has to be filled before the Has methods are asked, because an
 * empty entry makes them answer false.
 */
#include "win/TVL/medialist/media_list_dialogs.h"

#include "common/foundation/message_box.h"

#include <vector>
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/medialist/export_media_dlg.h"
#include "win/TVL/medialist/restore_media_dlg.h"
#include "win/TVL/shell/progress_msg_dlg.h"

mediacmd::ProgressOutcome RunMediaListProgress(QWidget* parent, const std::string& title, const std::string& message,
                                               ProgressRunner::Worker worker, bool cancellable,
                                               std::function<void()> cancel)
{
    CProgressMsgDlg dialog(title, message, std::move(worker), parent, cancellable, std::move(cancel));
    const int result = dialog.DoModal();
    // Every result other than IDOK counts as cancelled. The worker's own result is read after
    // DoModal has returned and goes back in both cases.
    return {result == IDOK ? kProgressOk : kProgressCancel, dialog.WorkerResult()};
}

// The table is created on the first call and lives until the program ends. Callers get a
// reference, so an entry assigned through it is seen by all later callers.
WizardDialogs& MediaWizardDialogs()
{
    static WizardDialogs dialogs;
    return dialogs;
}

namespace {

// The add or restore wizard: the first dialog, the update dialog and the
// result dialog, made once and shown in turn.
class MediaWizard : public IMediaWizard {
public:
    // The entries are called untested, and an empty std::function would throw, so MakeWizard asks
    // HasWizard first. Just one of restore_ and add_ is set; ShowStep uses restore_ to tell which
    // wizard this is.
    MediaWizard(CTVLDoc& document, int32_t languageId, QWidget* parent, MediaWizardKind kind)
    {
        const WizardDialogs& dialogs = MediaWizardDialogs();
        if (kind == MediaWizardKind::kRestore) restore_ = std::make_unique<CRestoreMediaDlg>(document, languageId, parent);
        else add_ = dialogs.addMedia(document, parent);
        update_ = dialogs.updateMedia(document, parent);
        result_ = dialogs.updateResult(document, parent);
    }

    int ShowStep(int step) override
    {
        // Step 0 is the first dialog and step 1 the update; any other number shows the result
        // dialog.
        switch (step) {
        case 0: return restore_ ? restore_->exec() : add_->ShowModal();
        case 1: return update_->ShowModal();
        default: return result_->ShowModal();
        }
    }
    bool CurrentPrinterReceived() const override { return result_->CurrentPrinterReceived(); }
    bool PrepareRestore(const std::string& backupPath, const std::string& shownPath,
                        std::string* restorePath) override
    {
        // An add wizard, or a Restore result other than 1, gives false and leaves *restorePath
        // untouched. On success restorePath must point to a string.
        if (!restore_ || restore_->Restore(backupPath, shownPath) != 1) return false;
        *restorePath = restore_->RestorePath();
        return true;
    }

private:
    std::unique_ptr<CRestoreMediaDlg> restore_;
    std::unique_ptr<IWizardStepDialog> add_;
    std::unique_ptr<IWizardStepDialog> update_;
    std::unique_ptr<IUpdateResultStep> result_;
};

// The create wizard (base media, name, update, result) or the edit wizard
// (editor, update, result).
class CustomWizard : public ICustomMediaWizard {
public:
    // Creating fills steps_ with two dialogs and leaves editor_ null; editing sets editor_ and
    // leaves steps_ empty. The methods below tell the two wizards apart by editor_.
    CustomWizard(CTVLDoc& document, QWidget* parent, CustomWizardKind kind, const std::string& mediaId)
    {
        const WizardDialogs& dialogs = MediaWizardDialogs();
        if (kind == CustomWizardKind::kCreate) {
            steps_.push_back(dialogs.selectBaseMedia(document, parent));
            steps_.push_back(dialogs.decideMediaName(document, parent));
        } else {
            editor_ = dialogs.editCustom(document, mediaId, parent);
        }
        update_ = dialogs.updateMedia(document, parent);
        result_ = dialogs.updateResult(document, parent);
    }
    int ShowStep(int step) override
    {
        // `first` is the number of the update step. Creating gives 2, so steps 0 and 1 come from
        // steps_, 2 is the update and 3 the result. Editing gives 1, so 0 is the editor, 1 the
        // update and 2 the result.
        const int first = editor_ ? 1 : static_cast<int>(steps_.size());
        if (editor_ && step == 0) return editor_->ShowModal();
        if (!editor_ && step < first) return steps_[static_cast<size_t>(step)]->ShowModal();
        return step == first ? update_->ShowModal() : result_->ShowModal();
    }
    bool CurrentPrinterReceived() const override { return result_->CurrentPrinterReceived(); }
    // In a create wizard there is no editor, so this and the next three methods answer false, do
    // nothing or return an empty string.
    bool PrepareEditMedia() override { return editor_ && editor_->PrepareEditMedia(); }
    void CopyInkLevelFlags() override
    {
        if (editor_) editor_->CopyInkLevelFlags();
    }
    bool HasSettingLog() const override { return editor_ && editor_->HasSettingLog(); }
    std::string CreateAndGetLogFile() override { return editor_ ? editor_->CreateAndGetLogFile() : std::string(); }

private:
    std::vector<std::unique_ptr<IWizardStepDialog>> steps_;
    std::unique_ptr<IEditCustomStep> editor_;
    std::unique_ptr<IWizardStepDialog> update_;
    std::unique_ptr<IUpdateResultStep> result_;
};

}  // namespace

// The document and analytics are kept by reference and must outlive this object; form_ is the
// parent of the dialogs opened here.
MainFormMediaWindows::MainFormMediaWindows(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                                           QWidget* form)
    : document_(document), languageId_(languageId), analytics_(analytics), form_(form)
{
}

WindowHandle MainFormMediaWindows::FormWindow()
{
    return form_;
}

bool MainFormMediaWindows::HasWizard(MediaWizardKind kind) const
{
    const WizardDialogs& dialogs = MediaWizardDialogs();
    // Both wizards end with the update and result dialogs. The restore dialog is constructed
    // directly by MediaWizard, so only adding needs a table entry for its first step.
    if (!dialogs.updateMedia || !dialogs.updateResult) return false;
    return kind == MediaWizardKind::kRestore || static_cast<bool>(dialogs.addMedia);
}

bool MainFormMediaWindows::HasRenameDialog() const
{
    return static_cast<bool>(CPrinterMediaListView::RenameWindow());
}

void MainFormMediaWindows::ShowExportDialog()
{
    CExportMediaDlg dialog(document_, languageId_, analytics_, form_);
    dialog.exec();
}

std::unique_ptr<IMediaWizard> MainFormMediaWindows::MakeWizard(MediaWizardKind kind)
{
    // The caller owns the wizard, and gets null when a dialog it needs has not been provided.
    if (!HasWizard(kind)) return nullptr;
    return std::make_unique<MediaWizard>(document_, languageId_, form_, kind);
}

bool MainFormMediaWindows::ShowRenameDialog()
{
    // RenameWindow() returns the stored function and the second pair of parentheses calls it; the
    // test before it keeps an empty function from being called.
    return HasRenameDialog() && CPrinterMediaListView::RenameWindow()(document_, form_);
}

void MainFormMediaWindows::StartDriverUtility()
{
    if (MediaWizardDialogs().driverUtility) MediaWizardDialogs().driverUtility(document_, form_);
}

bool MainFormMediaWindows::HasCustomWizard(CustomWizardKind kind) const
{
    const WizardDialogs& dialogs = MediaWizardDialogs();
    // CustomWizard itself never calls readBaseMediaFor; ShowReadBaseMediaFor does. Without that
    // entry neither creating nor editing is offered.
    if (!dialogs.updateMedia || !dialogs.updateResult || !dialogs.readBaseMediaFor) return false;
    if (kind == CustomWizardKind::kCreate) return dialogs.selectBaseMedia && dialogs.decideMediaName;
    return static_cast<bool>(dialogs.editCustom);
}

bool MainFormMediaWindows::HasParameterReference() const
{
    return static_cast<bool>(MediaWizardDialogs().parameterReference);
}

// Only the edit wizard uses mediaId; for creating it has no effect.
std::unique_ptr<ICustomMediaWizard> MainFormMediaWindows::MakeCustomWizard(CustomWizardKind kind,
                                                                           const std::string& mediaId)
{
    if (!HasCustomWizard(kind)) return nullptr;
    return std::make_unique<CustomWizard>(document_, form_, kind, mediaId);
}

void MainFormMediaWindows::ShowParameterReference(const std::string& mediaId)
{
    if (HasParameterReference()) MediaWizardDialogs().parameterReference(document_, mediaId, form_);
}

bool MainFormMediaWindows::ShowReadBaseMediaFor(const std::string& baseMediaId)
{
    // False means either that the dialog is not provided or that it returned false; the caller
    // cannot tell which.
    return MediaWizardDialogs().readBaseMediaFor && MediaWizardDialogs().readBaseMediaFor(document_, baseMediaId, form_);
}
