/*
 * Wraps the concrete media dialogs as wizard steps and registers the functions that open them.
 * InstallMediaListWindows fills entries of the shared WizardDialogs table and sets the hooks of
 * the printer media list, the add dialog and the select-add dialog. Installing builds none of the
 * dialogs registered here; each lambda creates its own when called, with the document and parent
 * it is given. It has to run before the main form asks which commands are available.
 */
#include "win/TVL/medialist/media_list_windows.h"
#include "win/TVL/medialist/update_send_windows.h"

#include <memory>
#include <string>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/custom_media_editor/media_name_rules.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_language.h"
#include "win/TVL/editors/custom_parameter_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/media_name_dlgs.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/medialist/remove_media_dlg.h"
#include "win/TVL/medialist/select_add_media_dlg.h"
#include "win/TVL/tvl_app.h"

namespace {

// Turns Qt's dialog codes into the IDOK and IDCANCEL the wizards work with: 1 becomes IDOK, 0
// becomes IDCANCEL, and another code passed to done(), say 5, stays 5.
int WizardResult(int dialogResult)
{
    if (dialogResult == QDialog::Accepted) return IDOK;
    if (dialogResult == QDialog::Rejected) return IDCANCEL;
    return dialogResult;
}

// DoModal already returns IDOK or IDCANCEL, so its result needs no WizardResult. The dialog is a
// member and lives as long as the step.
class AddMediaStep : public IWizardStepDialog {
public:
    AddMediaStep(CTVLDoc& document, QWidget* parent) : dialog_(document, parent) {}
    int ShowModal() override { return dialog_.DoModal(); }

private:
    CAddMediaDlg dialog_;
};

// One dialog object serves every showing of this step; exec() returns Qt's codes, hence the
// conversion.
class SelectBaseMediaStep : public IWizardStepDialog {
public:
    SelectBaseMediaStep(CTVLDoc& document, QWidget* parent) : dialog_(document, parent) {}
    int ShowModal() override { return WizardResult(dialog_.exec()); }

private:
    CSelectBaseMediaDlg dialog_;
};

// The names outlive each run of their dialog, so that going back to the
// base media and forward again shows what the user typed.
class DecideMediaNameStep : public IWizardStepDialog {
public:
    DecideMediaNameStep(CTVLDoc& document, QWidget* parent) : presenter_(document), parent_(parent) {}
    int ShowModal() override
    {
        // A new dialog is built around the kept presenter on each showing, so widget state is lost
        // but presenter state is not.
        CDecideMediaNameDlg dialog(presenter_, parent_);
        return dialog.Run();
    }

private:
    CDecideMediaNamePresenter presenter_;
    QWidget* parent_;
};

class EditCustomStep : public IEditCustomStep {
public:
    EditCustomStep(CTVLDoc& document, QWidget* parent) : document_(document), dialog_(document, parent) {}
    int ShowModal() override { return WizardResult(dialog_.exec()); }
    // The dialog reports success as 0, which becomes true here.
    bool PrepareEditMedia() override { return dialog_.PrepareEditMedia() == 0; }
    // Overwrites the document's value with the editor's, so it must be called while this step
    // still exists.
    void CopyInkLevelFlags() override { document_.inkLevelChanged = dialog_.InkLevelChanged(); }
    // The record of the editor's colour-matching runs, which the save
    // writes beside the media file.
    bool HasSettingLog() const override { return dialog_.HasSettingLog(); }
    std::string CreateAndGetLogFile() override { return dialog_.CreateAndGetLogFile(); }

private:
    CTVLDoc& document_;
    CEditCustomDlg dialog_;
};

// Without an application object the shared instance is used; UiLanguage falls back in the same
// way.
CTVLGaManagementLib& Analytics()
{
    CTVLApp* app = GetTVLApp();
    return app != nullptr ? app->Environment().Analytics() : CTVLGaManagementLib::GetInstance();
}

int32_t UiLanguage()
{
    CTVLApp* app = GetTVLApp();
    return app != nullptr ? app->GetUiLanguageId() : GetCurrentUiLanguageId();
}

}  // namespace

// Each assignment replaces the entry's former function, so a repeated call leaves the same set in
// place.
void InstallMediaListWindows()
{
    WizardDialogs& dialogs = MediaWizardDialogs();
    dialogs.addMedia = [](CTVLDoc& document, QWidget* parent) {
        return std::make_unique<AddMediaStep>(document, parent);
    };
    dialogs.selectBaseMedia = [](CTVLDoc& document, QWidget* parent) {
        return std::make_unique<SelectBaseMediaStep>(document, parent);
    };
    dialogs.decideMediaName = [](CTVLDoc& document, QWidget* parent) {
        return std::make_unique<DecideMediaNameStep>(document, parent);
    };
    dialogs.editCustom = [](CTVLDoc& document, const std::string&, QWidget* parent) {
        // The editor opens the media of the first selected row, which is
        // the one the command chose.
        return std::make_unique<EditCustomStep>(document, parent);
    };
    dialogs.parameterReference = [](CTVLDoc& document, const std::string& mediaId, QWidget* parent) {
        CCustomParameterDlg dialog(document, 0, mediaId, parent);
        dialog.exec();
    };
    dialogs.readBaseMediaFor = [](CTVLDoc& document, const std::string& baseMediaId, QWidget* parent) {
        // The list holds one id on purpose: an empty list would accept any package of the
        // printer's model.
        return RunReadBaseMediaDialog(document, {baseMediaId}, false, parent);
    };
    InstallUpdateSendWindows();

    CPrinterMediaListView::RenameWindow() = [](CTVLDoc& document, QWidget* parent) {
        CEditMediaNameDlg dialog(document, parent);
        // OK with an unchanged name returns false, like Cancel, so true means there is a new name.
        return dialog.exec() == QDialog::Accepted && dialog.IsNameChanged();
    };
    CAddMediaDlg::ParametersWindow() = [](CTVLDoc& document, const std::string& mediaId, QWidget* parent) {
        // Same dialog as for parameterReference, but with 1 instead of 0 as its second argument.
        CCustomParameterDlg dialog(document, 1, mediaId, parent);
        dialog.exec();
    };
    CSelectAddMediaDlg::RemoveMediaWindow() = [](CTVLDoc& document, QWidget* parent) {
        // Language and analytics are looked up when the window opens, not at installation.
        CRemoveMediaDlg dialog(document, UiLanguage(), Analytics(), GetTVLApp(), parent);
        CSelectAddMediaDlg::RemoveOutcome outcome;
        outcome.result = WizardResult(dialog.exec());
        // Read whatever the result was, so a dialog closed with Cancel can still report that media
        // were removed.
        outcome.deleted = dialog.IsMediaRemoved() != 0;
        return outcome;
    };
}
