/*
 * Fills a dialog with the media registered in a printer and removes the ones the user ticks. Data
 * goes from the CPrinterMediaPresenter, looked up through the document by each step that needs it,
 * into rows_ and on to the view; ticks come back as a list of flags matched to rows_ by index.
 * OnDelete runs the checks in turn and then RemoveMedia. Success rebuilds the list through
 * RefreshUI, a communication failure reloads the stored table through ResetPrinterMediaData, and
 * another failure ends the dialog. The inner steps return 0 or an error code, which their callers
 * log or turn into a message.
 */
#include "common/media_commands/remove_media_presenter.h"

#include <algorithm>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"

using namespace mediacmd;

namespace {

// Returned by ResetPrinterMediaData when the store has no entry for this printer. OnDelete treats
// it like its other nonzero results and ends the dialog.
constexpr int kNoLocalCopy = 48;
// Only selects a separate log line in RemoveMedia. The value is still returned, and OnDelete
// handles it as a failure that is not a communication failure.
constexpr int kMediaMismatch = 16;

}  // namespace

// The document, the analytics and the view are held by reference, so they must outlive the
// presenter.
RemoveMediaPresenter::RemoveMediaPresenter(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                                           IRemoveMediaView& view)
    : document_(document), languageId_(languageId), analytics_(analytics), view_(view)
{
    // Both words are loaded here because every row's marks are built from them. A word that cannot
    // be loaded is logged and stays empty; the rows then lack that text but keep their kind.
    customWord_ = LoadUiString(kRemoveCustomWordId);
    if (customWord_.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail Load[IDC_DMFAMM_STX_CUSTOM]");
    cantDeleteWord_ = LoadUiString(kRemoveCantDeleteWordId);
    if (cantDeleteWord_.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail Load[IDC_DMFAMM_STX_CANNOT_DELETE_MEDIA]");
}

void RemoveMediaPresenter::Initialise()
{
    if (RefreshUI() != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RefreshUI");
        ShowErrorMessage(view_.Handle(), kMsgUnexpected);
    }
}

// Looks up the presenter in two steps, first the document's current key and then the presenter
// under that key. Both failures give kReported, and *out may be used only when the result is 0.
int RemoveMediaPresenter::GetPrinterMediaPresenter(CPrinterMediaPresenter** out)
{
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        TVL_APP_LOG(APP_LOG_ERROR, kReported, "fail GetPresenterKey");
        return kReported;
    }
    if (!document_.GetPrinterMediaPresenter(key, out)) {
        TVL_APP_LOG(APP_LOG_ERROR, kReported, "fail GetPrinterMediaPresenter");
        return kReported;
    }
    return 0;
}

// Builds the new list in a local vector, so a failure leaves rows_ and the rows on screen as they
// were. The status text is written first and may already be new when the list then fails.
int RemoveMediaPresenter::RefreshUI()
{
    if (const int result = SetPrinterMediaStatus(); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail SetPrinterMediaStatus");
        return result;
    }
    std::vector<RegisteredMediaInfo> rows;
    if (const int result = CreateRegisteredMediaInfoList(&rows); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail CreateRegisteredMediaInfoList");
        return result;
    }
    // Within a kind the printer's order stays.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RegisteredMediaInfo& a, const RegisteredMediaInfo& b) { return a.kind < b.kind; });
    // rows_ takes the sorted order before the view gets it. The index of a tick is later used as
    // an index into rows_, so the two must hold the same rows in the same order.
    rows_ = rows;
    view_.ShowRows(rows_);
    // The new rows start unchecked, so the button stays off until OnCheckChanged finds a tick.
    view_.EnableDelete(false);
    return 0;
}

int RemoveMediaPresenter::SetPrinterMediaStatus()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int result = GetPrinterMediaPresenter(&presenter); result != 0) return result;
    const std::string count = LoadUiString(kRemoveStatusCountWordId);
    // The second word is not tried when the first is missing, and one log line covers both cases.
    // The status is still shown, with the numbers and whatever word was loaded.
    const std::string maximum = count.empty() ? std::string() : LoadUiString(kRemoveStatusMaximumWordId);
    if (count.empty() || maximum.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStringMainStatusWord");
    const CPopHeader& header = presenter->GetMediaDataStore().GetPopHeader();
    // The four parts are joined without separators, so any spacing has to be in the loaded words.
    // With 12 media and a maximum of 50 the text is the count word, "12", the maximum word, "50".
    // A negative maximum is shown as 0.
    view_.ShowStatus(count + std::to_string(presenter->GetPopHeaderMediaCount()) + maximum +
                     std::to_string(static_cast<unsigned long>(std::max(header.GetMaxMediumNum(), 0))));
    return 0;
}

// Adds one row per media id, in the printer's order. The first query that fails stops the whole
// list, and *out may then hold the rows made so far, which RefreshUI discards.
int RemoveMediaPresenter::CreateRegisteredMediaInfoList(std::vector<RegisteredMediaInfo>* out)
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int result = GetPrinterMediaPresenter(&presenter); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail GetMasterPrinterPresenter");
        return result;
    }
    const std::vector<std::string> order = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    // An empty order counts as a failure, so the dialog never shows an empty list as a valid
    // result.
    if (order.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, kReported, "fail List No Media");
        return kReported;
    }
    for (const std::string& id : order) {
        RegisteredMediaInfo row;
        row.mediaId = id;
        if (const uint32_t code = presenter->GetMediaNamebyMediaID(id, row.panelName, row.driverName, languageId_);
            code != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "fail GetMediaNamebyMediaID");
            return static_cast<int>(code);
        }
        bool custom = false;
        if (const uint32_t code = presenter->CheckCustomMedia(id, custom); code != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, code, "fail CheckCustomMedia");
            return static_cast<int>(code);
        }
        bool cantDelete = false;
        if (presenter->CheckCantDeleteMedia(id, cantDelete) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, kReported, "fail CheckCantDeleteMedia");
            return kReported;
        }
        // The case with both flags must come first, since the custom branch alone would drop the
        // second mark. The kinds are also the sort keys of RefreshUI: plain 0, custom 1, both 2,
        // protected only 3. A media with neither flag keeps kPlain and empty marks.
        if (custom && cantDelete) {
            row.kind = RegisteredMediaInfo::kCustomCantDelete;
            row.marks = customWord_ + "/" + cantDeleteWord_;
        } else if (custom) {
            row.kind = RegisteredMediaInfo::kCustom;
            row.marks = customWord_;
        } else if (cantDelete) {
            row.kind = RegisteredMediaInfo::kCantDelete;
            row.marks = cantDeleteWord_;
        }
        out->push_back(row);
    }
    return 0;
}

// Turns ticks into media ids by position: ticks {false, true, true} over rows A, B, C give B and
// C. The loop stops at the shorter of the two lists, and the ids come in the sorted order of the
// rows.
std::vector<std::string> RemoveMediaPresenter::GetCheckedMediaIds() const
{
    const std::vector<bool> checked = view_.CheckedRows();
    std::vector<std::string> ids;
    for (size_t row = 0; row < checked.size() && row < rows_.size(); ++row)
        if (checked[row]) ids.push_back(rows_[row].mediaId);
    return ids;
}

void RemoveMediaPresenter::OnCheckChanged()
{
    const std::vector<bool> checked = view_.CheckedRows();
    view_.EnableDelete(std::find(checked.begin(), checked.end(), true) != checked.end());
}

// Goes through GetCheckedMediaIds, as RemoveMedia does, so a tick without a matching row counts as
// nothing checked.
bool RemoveMediaPresenter::CheckMediaChecked()
{
    if (!GetCheckedMediaIds().empty()) return true;
    ShowErrorMessage(nullptr, kMsgCannotDeleteAll);
    return false;
}

// Walks the rows that would stay and stops at the first one whose show flag is set. With rows A,
// B, C and A and B ticked, only C is asked: if it is shown the removal may go on, if it is hidden
// it is refused.
bool RemoveMediaPresenter::CheckShownMediaRemain()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (GetPrinterMediaPresenter(&presenter) != 0) return false;
    const std::vector<bool> checked = view_.CheckedRows();
    for (size_t row = 0; row < rows_.size(); ++row) {
        // A row for which the view reports no tick counts as staying.
        if (row < checked.size() && checked[row]) continue;
        bool shown = false;
        if (presenter->GetShowFlag(rows_[row].mediaId, shown) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgUnexpected, "fail GetShowFlag");
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            return false;
        }
        if (shown) return true;
    }
    TVL_APP_LOG(APP_LOG_ERROR, kMsgCannotHideAll, "fail DeleteAllMedia");
    ShowErrorMessage(view_.Handle(), kMsgCannotHideAll);
    return false;
}

// Asks the presenter again for each ticked id instead of relying on the kind stored in rows_. One
// protected media refuses the whole selection, and since this runs before RemoveMedia nothing has
// been deleted by then.
bool RemoveMediaPresenter::CheckDeletableMedia()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (GetPrinterMediaPresenter(&presenter) != 0) return false;
    for (const std::string& id : GetCheckedMediaIds()) {
        bool cantDelete = false;
        if (presenter->CheckCantDeleteMedia(id, cantDelete) != 0) {
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            return false;
        }
        if (cantDelete) {
            TVL_APP_LOG(APP_LOG_ERROR, kMsgCannotDeleteSelected, "fail MediaCanNotDelete");
            ShowErrorMessage(view_.Handle(), kMsgCannotDeleteSelected);
            return false;
        }
    }
    return true;
}

// The call gives two answers: the return value tells whether the question could be answered, and
// executed holds the answer. Only a return of 0 with executed false lets the removal go on.
bool RemoveMediaPresenter::CheckCommonCalibration()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (GetPrinterMediaPresenter(&presenter) != 0) return false;
    // Starts as true, so a check that returns 0 without setting it refuses the removal.
    bool executed = true;
    const uint32_t answer = executedCalibration(*presenter, GetCheckedMediaIds(), &executed);
    if (answer == 0) {
        if (!executed) return true;
        ShowErrorMessage(view_.Handle(), kMsgCommonCalibration);
        return false;
    }
    TVL_APP_LOG(APP_LOG_ERROR, answer, "failed to check whether common calibration was performed.");
    if (IsCommunicationFailure(static_cast<int>(answer))) ShowCommunicationError(view_.Handle(), kMsgCommunication);
    else ShowErrorMessage(view_.Handle(), kMsgUnexpected);
    return false;
}

// The checks are joined by ||, so the first refusal stops the rest. The calibration check comes
// last; it is the one with a branch for communication failures.
void RemoveMediaPresenter::OnDelete()
{
    if (!CheckMediaChecked() || !CheckShownMediaRemain() || !CheckDeletableMedia() || !CheckCommonCalibration())
        return;
    const int result = RemoveMedia();
    if (result == 0) {
        // Counted only after a successful removal; the document's firstPrinterFlag picks the
        // counter.
        CAlmAdmin::GetInstance().CountUp(document_.firstPrinterFlag ? "DeleteMediaByAddMediaModeForLargePrinter"
                                                                    : "DeleteMediaByAddMediaModeForA2A3Model");
        // rows_ still lists the deleted media at this point, so it has to be rebuilt before the
        // next tick is read.
        if (RefreshUI() != 0) {
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RefreshUI");
        }
        return;
    }
    TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail RemoveMedia");
    // RemoveMedia has already changed the presenter's table, although the printer was not reached.
    // Once the stored table is loaded again the dialog stays open with its old rows; if that fails
    // too, the dialog ends.
    if (IsCommunicationFailure(result)) {
        ShowCommunicationError(view_.Handle(), kMsgCommunication);
        if (ResetPrinterMediaData() != 0) {
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ResetPrinterMediaData");
            view_.EndDialog(kRemoveDialogBroken);
        }
        return;
    }
    ShowErrorMessage(view_.Handle(), kMsgUnexpected);
    view_.EndDialog(kRemoveDialogBroken);
}

int RemoveMediaPresenter::RemoveMedia()
{
    const std::vector<std::string> ids = GetCheckedMediaIds();
    if (ids.empty()) return kReported;
    // Set as soon as a removal starts, so IsMediaRemoved gives 1 even when a later step fails.
    removed_ = 1;
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int result = GetPrinterMediaPresenter(&presenter); result != 0) return result;

    std::vector<std::pair<std::string, std::string>> removed;  // base media, media
    // The ids for analytics are read before DeleteMedia, while the media is still in the table.
    // Only custom media have their base looked up; for others it is sent empty. A failed deletion
    // returns at once, before the printer update and the events, and earlier deletions of this
    // loop stay in the table.
    for (const std::string& id : ids) {
        std::string media, base;
        presenter->PullMitParam(id, CMitData::MitParamId(0), media);
        bool custom = false;
        if (presenter->CheckCustomMedia(id, custom) == 0 && custom)
            presenter->PullMitParam(id, CMitData::MitParamId(2), base);
        removed.emplace_back(base, media);
        if (const int32_t result = presenter->DeleteMedia(id); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail DeleteMedia");
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            return result;
        }
    }

    std::string title, message;
    LoadProgressTexts(kUpdatingId, &title, &message);
    // The worker captures the pointer and a copy of the language rather than this object. The
    // false below makes the progress dialog not cancellable, hence the empty cancel callback.
    const int32_t language = languageId_;
    const ProgressOutcome run = view_.RunProgress(
        title, message,
        [presenter, language](ProgressReporter&) {
            const int32_t result = presenter->UpdateEditMediaTable(language);
            if (result != 0) TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail UpdateEditMediaTable");
            return static_cast<int>(result);
        },
        false, {});
    int result = run.workerResult;
    if (run.dialogResult == kProgressOk) {
        // The local file is updated only after the printer accepted the change. A failure here is
        // only logged and the result stays 0, because the printer's own table is already updated.
        if (result == 0) {
            if (presenter->UpdateLocalPrinterMediaFile() != 0)
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail UpdateLocalPrinterMediaFile");
        } else if (IsCommunicationFailure(result)) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail ConnectPrinter");
        } else if (result == kMediaMismatch) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail ThreadRefresh: RESULT_MEDIA_MISMATCH");
        } else {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail ThreadRefresh");
        }
    }
    // Sends one event per media, after a failed update too; all of them carry the same result, as
    // the update covers the whole selection.
    for (const auto& [base, media] : removed)
        analytics_.SendEvent(kEventDeleteMedia,
                             {{kParamResult, std::to_string(result)}, {kParamBaseMediaId, base}, {kParamMediaId, media}});
    return result;
}

// Finds the stored entry of the connected printer and loads the media table from it, replacing the
// edited one.
int RemoveMediaPresenter::ResetPrinterMediaData()
{
    CConnectIdentifierInfo store;
    ConnectIdentifier* array = nullptr;
    int count = 0;
    // The array can be set even when the call fails or the count is 0, so it is released on this
    // path as well.
    if (store.GetConnectIdentifier(&array, &count, "") != 0 || count == 0) {
        if (array != nullptr) store.ReleaseConnectIdentifier(array, count);
        TVL_APP_LOG(APP_LOG_ERROR, kNoLocalCopy, "fail GetConnectIdentifier");
        return kNoLocalCopy;
    }
    // Copied into a vector so the store's array can be released at once and the returns below need
    // no cleanup.
    std::vector<ConnectIdentifier> printers(array, array + count);
    store.ReleaseConnectIdentifier(array, count);

    CPrinterMediaPresenter* presenter = nullptr;
    if (const int result = GetPrinterMediaPresenter(&presenter); result != 0) return result;
    const CPrinterDiscoverData& printer = presenter->GetConnector().GetDiscoverData();
    const std::string device = printer.GetItem(kDiscoverItemDeviceName);
    const std::string serial = printer.GetItem(kDiscoverItemSerialNumber);
    // Both model and serial number must match, since two printers of one model differ only by
    // serial number.
    const auto found = std::find_if(printers.begin(), printers.end(), [&](const ConnectIdentifier& item) {
        return item.modelName == device && item.serialNumber == serial;
    });
    if (found == printers.end()) {
        TVL_APP_LOG(APP_LOG_ERROR, kNoLocalCopy, "fail GetLocalPrinterMif");
        return kNoLocalCopy;
    }
    // Cleared only after a match was found, so a missing entry leaves the presenter's data
    // untouched. The deletions still pending from the failed removal go as well, so they do not
    // stay beside the reloaded table. If the load then fails, the old table is already gone, and
    // the nonzero result makes OnDelete end the dialog.
    presenter->ClearPendingDeletions();
    presenter->ClearMediaDataStore();
    const int32_t language = languageId_;
    const int32_t result = presenter->GetLocalPrinterMif(*found, &language);
    if (result != 0) TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail GetLocalPrinterMif");
    return result;
}
