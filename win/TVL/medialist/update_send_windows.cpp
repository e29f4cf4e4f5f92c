/*
 * Fills the wizard hooks returned by MediaWizardDialogs() with the update step, the result step
 * and the driver step. The first two hooks return small adapters that own their dialog, so a
 * caller runs it with ShowModal and can still question the result step afterwards. The driver hook
 * returns no step; it does its whole work before it comes back.
 */
#include "win/TVL/medialist/update_send_windows.h"

#include <memory>

#include "common/update_send/update_result_presenter.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/medialist/update_media_dlg.h"
#include "win/TVL/medialist/update_result_dlg.h"

namespace {

class UpdateMediaStep : public IWizardStepDialog {
public:
    UpdateMediaStep(CTVLDoc& document, QWidget* parent) : dialog_(document, parent) {}
    int ShowModal() override { return dialog_.DoModal(); }

private:
    CUpdateMediaDlg dialog_;
};

class UpdateResultStep : public IUpdateResultStep {
public:
    UpdateResultStep(CTVLDoc& document, QWidget* parent) : dialog_(document, false, parent) {}
    int ShowModal() override
    {
        // The driver step is offered on OK, while the presenter is bound.
        CUpdateResultPresenter presenter(&dialog_);
        return dialog_.DoModal();
    }
    // Reads the dialog kept as a member, so the answer is still there after ShowModal has
    // returned; before a run it is false.
    bool CurrentPrinterReceived() const override { return dialog_.MasterUpdated(); }

private:
    CUpdateResultDlg dialog_;
};

}  // namespace

void InstallUpdateSendWindows()
{
    WizardDialogs& dialogs = MediaWizardDialogs();
    // Entries set before (a test's own steps) stay.
    if (!dialogs.updateMedia) dialogs.updateMedia = [](CTVLDoc& document, QWidget* parent) {
        return std::make_unique<UpdateMediaStep>(document, parent);
    };
    if (!dialogs.updateResult) dialogs.updateResult = [](CTVLDoc& document, QWidget* parent) {
        return std::make_unique<UpdateResultStep>(document, parent);
    };
    if (!dialogs.driverUtility) dialogs.driverUtility = [](CTVLDoc& document, QWidget* parent) {
        // A result dialog that is never shown serves as the presenter's view.
        CUpdateResultDlg view(document, false, parent);
        view.SetOwnerWindow(parent);
        // Declared after the view it is bound to, so it is destroyed before that view.
        CUpdateResultPresenter presenter(&view);
        presenter.StartDriverUtility();
    };
}
