/*
 * Fills a tick list with the remembered printers, takes the document's master printer out of it
 * and deletes the ticked ones from the store. InitDialog has to list before it hides, because
 * hiding looks the master printer up in printers_ and deletes its row by the same index. From then
 * on the view may have one row fewer than printers_ has entries, so a row number from the view
 * goes through EntryIndexOfRow before it is used on printers_.
 */
#include "common/printer_select/remove_master_printer.h"

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/string_conversion.h"
#include "common/printer_select/select_master_printer.h"

namespace {

constexpr uint32_t kUnexpected = 1329;

}  // namespace

CRemoveMasterPrinterPresenter::CRemoveMasterPrinterPresenter(IRemoveMasterPrinterView* view, CTVLDoc* document,
                                                             PrinterSelectServices& services)
    : view_(view), document_(document), services_(services)
{
    if (view_ != nullptr) view_->SetPresenter(this);
}

CRemoveMasterPrinterPresenter::~CRemoveMasterPrinterPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CRemoveMasterPrinterPresenter::InitDialog()
{
    view_->InitColumns();
    // A failed listing is shown, but the dialog still opens and the OK state is still worked out.
    if (const int result = ListupRemovablePrinters(); result != 0)
        view_->ShowMessageBox(static_cast<uint32_t>(result), 0);
    HideCurrentPrinter();
    OnSelectionChanged();
}

int CRemoveMasterPrinterPresenter::ListupRemovablePrinters()
{
    printers_.clear();
    // A refill puts every entry back on its own row, so the old shift must go before new rows are
    // counted.
    hasHidden_ = false;
    if (services_.GetConnectIdentifier("", &printers_) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
        return kUnexpected;
    }
    if (!view_->ClearListAllItems()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ClearListAllItems");
        return kUnexpected;
    }
    for (size_t i = 0; i < printers_.size(); ++i) {
        const PrinterConnectIdItem& entry = printers_[i];
        const int row = static_cast<int>(i);
        // Column 0 holds blanks only; model, port and serial number go to columns 1 to 3, hence
        // the column + 1 below.
        view_->InsertItem(row, "     ");
        view_->SetItemData(row, 0);
        view_->SetCheck(row, false);
        view_->SetItemState(0, 0, kItemSelected | kItemFocused);
        const struct {
            const std::string* text;
            const char* failure;
        } cells[] = {{&entry.modelName, "fail ParseDeviceName"},
                     {&entry.portName, "fail ParsePortInfo"},
                     {&entry.serialNumber, "fail ParseSerialNumber"}};
        for (int column = 0; column < 3; ++column) {
            std::string wide;
            if (!StringToWString(*cells[column].text, wide)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", cells[column].failure);
                return kUnexpected;
            }
            view_->SetItemText(row, column + 1, wide);
        }
    }
    view_->SetColumnWidth(3, kAutoSizeUseHeader);
    return 0;
}

// Removes the row only; the entry stays in printers_ and hidden_ remembers its index. All three
// texts must match, so a second printer of the same model stays in the list. Without a document, a
// master key or its presenter nothing is hidden.
void CRemoveMasterPrinterPresenter::HideCurrentPrinter()
{
    if (document_ == nullptr) return;
    const std::string key = document_->GetMasterPresenterKey();
    CPrinterMediaPresenter* presenter = nullptr;
    if (key.empty() || !document_->GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) return;
    const CPrinterDiscoverData& current = presenter->GetConnector().GetDiscoverData();
    const std::string device = current.GetItem(kDiscoverItemDeviceName);
    const std::string port = current.GetItem(kDiscoverItemPort);
    const std::string serial = current.GetItem(kDiscoverItemSerialNumber);
    for (size_t i = 0; i < printers_.size(); ++i) {
        const PrinterConnectIdItem& entry = printers_[i];
        if (entry.modelName == device && entry.portName == port && entry.serialNumber == serial) {
            view_->DeleteItem(static_cast<int>(i));
            hasHidden_ = true;
            hidden_ = i;
            return;
        }
    }
}

size_t CRemoveMasterPrinterPresenter::EntryIndexOfRow(int row) const
{
    const size_t index = static_cast<size_t>(row);
    // With hidden_ at 2, rows 0 and 1 are entries 0 and 1, and row 2 is entry 3.
    return hasHidden_ && index >= hidden_ ? index + 1 : index;
}

// Deletes from the store first and leaves list and entries alone until the loop is over, so the
// row numbers read at the start stay right throughout.
bool CRemoveMasterPrinterPresenter::RemovePrinters()
{
    const std::vector<int> rows = view_->GetCheckedItems();
    std::vector<size_t> removed;
    bool failed = false;
    for (int row : rows) {
        const size_t index = EntryIndexOfRow(row);
        if (index >= printers_.size()) continue;
        const PrinterConnectIdItem entry = printers_[index];
        if (const int result = services_.RemovePrinterPackage(entry); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(result), "fail RemovePrinterPackage");
            failed = true;
        } else {
            removed.push_back(static_cast<size_t>(row));
        }
    }
    // After full success the rows are not updated; the lists are brought in line only when the
    // dialog stays open.
    if (!failed) return true;
    // The forgotten rows leave the list, from the bottom so that the rows
    // still to go keep their numbers; the entry list follows.
    for (auto row = removed.rbegin(); row != removed.rend(); ++row) {
        const size_t index = EntryIndexOfRow(static_cast<int>(*row));
        view_->DeleteItem(static_cast<int>(*row));
        printers_.erase(printers_.begin() + static_cast<std::ptrdiff_t>(index));
        // Erasing an entry above the hidden one moves that one up: with hidden_ at 2, erasing
        // entry 0 makes it 1. The two indexes are never equal, since no row maps to the hidden
        // entry.
        if (hasHidden_ && index < hidden_) --hidden_;
    }
    view_->ShowMessageBox(kRemovePrinterFailedId, 0);
    OnSelectionChanged();
    return false;
}

void CRemoveMasterPrinterPresenter::OnSelectionChanged()
{
    view_->EnableOk(!view_->GetCheckedItems().empty());
}
