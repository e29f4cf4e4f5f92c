#include "win/TVL/simpleadd/simple_add_flow.h"

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/shell/confirmation.h"
#include "win/TVL/medialist/read_base_media_custom_dlg.h"
#include "win/TVL/medialist/select_add_media_dlg.h"
#include "win/TVL/printers/update_printer_driver_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/simpleadd/select_add_media_master_printer_dlg.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr const char* kSource = "win/TVL/CSimpleAddMediaModeAdmin";

}  // namespace

QtSimpleAddMediaUi::QtSimpleAddMediaUi(CTVLDoc& document, PrinterSelectServices& services)
    : document_(document), services_(services)
{
}

QtSimpleAddMediaUi::~QtSimpleAddMediaUi()
{
    CloseMasterPrinterDialog();
}

void QtSimpleAddMediaUi::PrepareMasterPrinterDialog(bool sortLastUsed, const std::string& productFilter, int step,
                                                    int total)
{
    CloseMasterPrinterDialog();
    master_ = std::make_unique<CSelectAddMediaMasterPrinterDlg>(&document_, nullptr, services_);
    master_->SetStepNumbers(step, total);
    if (sortLastUsed) master_->EnableLastUsedSort(1);
    if (!productFilter.empty()) master_->SetModelFilter(productFilter);
    presenter_ = std::make_unique<CDiscoverMasterPrinterPresenter>(master_.get());
}

int QtSimpleAddMediaUi::ShowMasterPrinterDialog()
{
    if (!master_) return IDCANCEL;
    return master_->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void QtSimpleAddMediaUi::CloseMasterPrinterDialog()
{
    presenter_.reset();
    master_.reset();
}

bool QtSimpleAddMediaUi::ConfirmInternetAccess()
{
    CConfirmConnectInternetDlg dialog;
    return OpenConfirmation(ConfirmationKind::ConnectInternet, dialog);
}

int QtSimpleAddMediaUi::ShowReadBaseMedia()
{
    CReadBaseMediaCustomDlg dialog(document_, {}, false);
    return dialog.DoModal();
}

int QtSimpleAddMediaUi::ShowSelectAddMedia(int step, int total, const std::string& packagePath)
{
    CSelectAddMediaDlg dialog(document_);
    dialog.SetStep(step, total);
    if (!packagePath.empty()) {
        if (const int read = dialog.ImportMedia(packagePath, 0); read != 0)
            WriteAppLog(APP_LOG_ERROR, kSource, 0, static_cast<unsigned>(read), nullptr, nullptr, "%s",
                        "fail ReadMediaFile");
    }
    return dialog.DoModal();
}

void QtSimpleAddMediaUi::ShowUpdatePrinterDriver(int step, int total)
{
    RunUpdatePrinterDriverStep(document_, step, total, nullptr);
}

int QtSimpleAddMediaUi::RunProgress(const std::string& title, const std::string& message, bool,
                                    ProgressRunner::Worker worker, int* workerResult)
{
    // The receive reports no count: a running bar says more than one
    // standing at 0.
    CProgressMsgDlg dialog(title, message, std::move(worker), nullptr, false);
    const int ended = dialog.DoModal();
    if (workerResult != nullptr) *workerResult = dialog.WorkerResult();
    return ended == IDOK ? kProgressOk : kProgressCancel;
}

int RunSimpleAddMedia(CTVLDoc& document, int launchMode, const std::string& packagePath)
{
    QtSimpleAddMediaUi ui(document);
    CSimpleAddMediaModeAdmin admin(document, ui);
    return admin.Start(launchMode, packagePath);
}

void InstallSimpleAddWindows()
{
    StartupEnvironment::SimpleAddMediaFlow() = [](int launchMode, const std::string& packagePath) {
        CTVLApp* app = GetTVLApp();
        if (app == nullptr || app->GetDocument() == nullptr) return kSimpleAddFailed;
        return RunSimpleAddMedia(*app->GetDocument(), launchMode, packagePath);
    };
}
