/*
 * Fills a dialog with the current printer's media and exports the checked ones into one package
 * file. Initialise adds the rows, OnCheckChanged governs the OK button, and OnOk runs Export and
 * turns its result into a message box and the end of the dialog. Export hands the chosen ids to a
 * worker in a shared ExportMediaList, whose atomic flag also carries a cancel from the progress
 * dialog to the running export.
 */
#include "common/media_commands/export_media_presenter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace fs = std::filesystem;
using namespace mediacmd;

// Runs as the progress dialog's worker, so it opens no box and reports through its return value
// and the log. Export turns 10, 17, 21 and 56 into their own messages; another value but 0, such
// as kReported, ends as kMsgSaveFailed.
int ExportMediaWorker(ExportMediaList* list)
{
    if (list == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, kReported, "pExportInfo is NULL");
        return kReported;
    }
    if (list->presenter == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, kReported, "pPrinterMediaPresenter is NULL");
        return kReported;
    }
    const int32_t result = list->presenter->ExportMediaData(list->mediaIds, list->packagePath, &list->cancel, true, false);
    if (IsCommunicationFailure(result)) TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail PrinterStatusError");
    else if (result != 0) TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail ExportMediaData");
    return result;
}

int ExportMediaCancel(ExportMediaList* list)
{
    // Raises the flag and returns at once; the worker goes on until ExportMediaData, which holds
    // the flag's address, comes back.
    if (list != nullptr) list->cancel = true;
    return 0;
}

ExportMediaPresenter::ExportMediaPresenter(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                                           IExportMediaView& view)
    : document_(document), languageId_(languageId), analytics_(analytics), view_(view)
{
}

// A failure is logged here but not shown: the callers pass kMsgUnexpected up, so that the user
// gets one box.
bool ExportMediaPresenter::CurrentPresenter(CPrinterMediaPresenter** out)
{
    const std::string key = document_.GetMasterPresenterKey();
    if (key.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetPresenterKey");
        return false;
    }
    if (!document_.GetPrinterMediaPresenter(key, out)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetMasterPrinterPresenter");
        return false;
    }
    return true;
}

bool ExportMediaPresenter::Initialise()
{
    const uint32_t failure = FillList();
    if (failure != 0) {
        ShowErrorMessage(view_.Handle(), failure);
        return false;
    }
    view_.EnableOk(false);
    return true;
}

uint32_t ExportMediaPresenter::FillList()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (!CurrentPresenter(&presenter)) return kMsgUnexpected;
    // Rows are added in the order of these ids, so row n of the view belongs to rowIds_[n]. A view
    // that sorted its rows would break this match.
    rowIds_ = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    view_.ClearRows();
    for (const std::string& id : rowIds_) {
        std::string panel, driver;
        if (const uint32_t code = presenter->GetMediaNamebyMediaID(id, panel, driver, languageId_); code != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "fail GetMediaNameByMediaId");
            return kMsgUnexpected;
        }
        view_.AddRow(panel, driver);
    }
    return 0;
}

void ExportMediaPresenter::OnCheckChanged()
{
    const std::vector<bool> checked = view_.CheckedRows();
    view_.EnableOk(std::find(checked.begin(), checked.end(), true) != checked.end());
}

void ExportMediaPresenter::OnOk()
{
    bool stay = false;
    const uint32_t failure = Export(&stay);
    // A cancel comes back as 0 with `stay` set, the same number as a success, so `stay` has to be
    // tested first.
    if (stay) return;
    if (failure != 0) ShowCommandFailure(view_.Handle(), failure, 0);
    view_.EndDialog(IDOK);
}

uint32_t ExportMediaPresenter::Export(bool* stay)
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (!CurrentPresenter(&presenter)) return kMsgUnexpected;
    // The order is read afresh and the check boxes are matched to it by position; the loop stops
    // at the shorter of the two lists.
    const std::vector<std::string> order = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    const std::vector<bool> checked = view_.CheckedRows();
    std::vector<std::string> ids;
    for (size_t row = 0; row < checked.size() && row < order.size(); ++row)
        if (checked[row]) ids.push_back(order[row]);
    if (ids.empty()) return kMsgSelectMedia;

    // The device name comes from the printer: it may not steer the path.
    const std::string device = presenter->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
    // A device named "A/B" gives "A_B_export.am1x", which serves both as the name suggested to the
    // user and as the work file in the media folder.
    const std::string fileName = SafeFileNameComponent(device) + kExportSuffix;
    const uint32_t filter[] = {kPackageFilterId, 0};
    std::string chosen;
    if (ShowFileDialog(FileKind::Export, false, ".am1x", filter, {}, view_.Handle(), chosen, fileName) != IDOK) {
        *stay = true;
        return 0;
    }
    chosenPath_ = chosen;
    analytics_.SendEvent(kEventExportMedia, {{kParamMediaNum, std::to_string(ids.size())}});

    const fs::path package = fs::path(presenter->GetMediaFolder()) / fileName;
    std::error_code error;
    // A package left by an earlier export has to go first. exists() gives false when it cannot
    // tell, so the export stops here only for a file that is there and cannot be removed.
    if (fs::exists(package, error) && !fs::remove(package, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgSaveFailed, "fail DeleteModeMifFile");
        return kMsgSaveFailed;
    }
    list_ = std::make_shared<ExportMediaList>();
    list_->presenter = presenter;
    list_->mediaIds = ids;
    list_->packagePath = package.string();

    std::string title, message;
    LoadProgressTexts(kSavingMediaId, &title, &message);
    // Both lambdas hold a share of the list, so it lives as long as either of them, even after a
    // later export has put a new list into list_.
    std::shared_ptr<ExportMediaList> list = list_;
    const ProgressOutcome run = view_.RunProgress(
        title, message, [list](ProgressReporter&) { return ExportMediaWorker(list.get()); }, true,
        [list] { ExportMediaCancel(list.get()); });
    // The dialog's result is judged before the worker's: a run that did not end with OK counts as
    // cancelled whatever the worker returned, and the dialog stays open with its check boxes for
    // another try.
    if (run.dialogResult != kProgressOk) {
        ShowInfoMessage(view_.Handle(), kMsgCancelled);
        *stay = true;
        return 0;
    }
    switch (run.workerResult) {
    case 0: break;
    case 10: TVL_APP_LOG(APP_LOG_ERROR, 10, "fail PrinterStatus"); return kMsgCommunication;
    case 21: TVL_APP_LOG(APP_LOG_ERROR, 21, "fail GetPrinterStatus"); return kMsgCommunication;
    case 17: TVL_APP_LOG(APP_LOG_ERROR, 17, "fail NeedFirmUpdate"); return kMsgFirmwareTooOld;
    case 56: TVL_APP_LOG(APP_LOG_ERROR, 56, "fail CopyMaskData"); return kMsgMediaFileTooNew;
    default:
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(run.workerResult), "fail ExportMediaDataError");
        return kMsgSaveFailed;
    }
    if (!CopyFileReplacing(list_->packagePath, chosenPath_)) {
        TVL_APP_LOG(APP_LOG_ERROR, kMsgSaveFailed, "fail CopyFile");
        return kMsgSaveFailed;
    }
    ShowInfoMessage(view_.Handle(), kMsgSaved);
    return 0;
}
