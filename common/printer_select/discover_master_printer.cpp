/*
 * Drives a dialog that searches for printers, lists the matches and makes the picked one the
 * document's master printer. Each search runs as a worker under the view's progress display and
 * fills found_; ShowDiscoveredPrinters works on a copy of it, so sorting and filtering never touch
 * found_ itself. The model filter depends on modelMap_, which either init method loads before it
 * searches. Deciding goes the other way: Decide reads the selected row's texts, looks up the
 * matching record in found_, queries the printer, and writes almost all of the document's state
 * only after those queries have succeeded. Failures travel as text ids, with 0 for success, up to
 * the method that shows the message.
 */
#include "common/printer_select/discover_master_printer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "common/printer_access/snmp_community.h"
#include "common/printer_select/printer_model_table.h"
#include "common/shell/progress_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTitleId = 1174;
constexpr uint32_t kSearchMessageId = 1307;
constexpr uint32_t kCheckMessageId = 1308;
// This id and the error ids below double as return codes. AutomaticSearch passes them through the
// same int as 0 and kProgressCancel, so an error id must differ from both.
constexpr uint32_t kNotFound = 1309;
constexpr uint32_t kUnexpected = 1329;
constexpr uint32_t kCannotCommunicate = 1363;
constexpr uint32_t kAddressNotFound = 1472;
constexpr uint32_t kNotSupported = 1649;
constexpr uint32_t kV4Driver = 1873;
// Decide also starts its variable at this level, so a support query that succeeds without storing
// anything counts as an unsupported printer.
constexpr int kUnsupportedLevel = 185;

// Decide writes these two values and ReadLastUsed reads them back for the sort; a name changed on
// one side alone would lose the last-used printer.
constexpr const char* kLastDeviceName = "LastUsedPrinterDeviceName";
constexpr const char* kLastSerialNumber = "LastUsedPrinterSerialNumber";

// The dialog's texts must load; a missing one is logged and the text stays
// empty, as a missing resource did.
void CheckProgressTexts(uint32_t messageId)
{
    if (LoadUiString(kTitleId).empty() || LoadUiString(messageId).empty())
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStrinReadMediaDialogWord");
}

// True only when both values exist and neither is empty, because a printer is recognised by the
// pair. After false the outputs may be partly filled and must not be used.
bool ReadLastUsed(std::string* deviceName, std::string* serialNumber)
{
    return ReadRegString(platform::Hive::CurrentUser, kProductUserKey, kLastDeviceName, deviceName) &&
           ReadRegString(platform::Hive::CurrentUser, kProductUserKey, kLastSerialNumber, serialNumber) &&
           !deviceName->empty() && !serialNumber->empty();
}

}  // namespace

// ---- the search options ----

CDiscoverMasterPrinterPresenter::CDiscoverMasterPrinterPresenter(IDiscoverMasterPrinterView* view) : view_(view)
{
    // The view holds a plain pointer back to this object. The destructor clears it so that the
    // view keeps no pointer to a destroyed presenter, which also means a non-null view has to
    // outlive the presenter.
    if (view_ != nullptr) view_->SetPresenter(this);
}

CDiscoverMasterPrinterPresenter::~CDiscoverMasterPrinterPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

// A failed read gives an empty name, so SaveCommunityName still opens the option dialog instead of
// giving up.
std::string CDiscoverMasterPrinterPresenter::LoadCommunityName()
{
    std::string name;
    if (!LoadSnmpCommunity(&name)) {
        TVL_APP_LOG(APP_LOG_INFO, 0, "LoadCommunityName() failed.");
        return {};
    }
    return name;
}

void CDiscoverMasterPrinterPresenter::SaveCommunityName()
{
    if (view_ == nullptr) return;
    std::string name = LoadCommunityName();
    // Any answer but IDOK leaves the stored name as it was.
    if (view_->ShowSearchOption(name) != IDOK) return;
    if (!SaveSnmpCommunity(name)) TVL_APP_LOG(APP_LOG_ERROR, 0, "SaveCommunityName() failed.");
}

// ---- the dialog ----

DiscoverMasterPrinterDlgPresenter::DiscoverMasterPrinterDlgPresenter(IDiscoverMasterPrinterDlgView& view,
                                                                     CTVLDoc* document,
                                                                     PrinterSelectServices& services)
    : view_(view), document_(document), services_(services)
{
}

// A USB port wins whatever the address says. Otherwise a colon decides, since IPv6 literals
// contain one and dotted IPv4 ones do not; the address must therefore come without a port suffix.
// An empty address counts as IPv4.
int DiscoverMasterPrinterDlgPresenter::CommandLineSearchType(const std::string& address, bool usbPort)
{
    if (usbPort) return kSearchUsb;
    return address.find(':') != std::string::npos ? kSearchIpv6 : kSearchIpv4;
}

// The normal flow keeps the first product id of each model, while the simple flow keeps each
// distinct pair. With rows M/A, M/B and M/A again, the normal flow stores M/A and the simple one
// M/A and M/B. Both tests also make a repeated call add nothing, which matters because each init
// calls this.
int DiscoverMasterPrinterDlgPresenter::LoadModelTable()
{
    for (const PrinterModelRow& row : PrinterModelTable()) {
        const std::string model(row.modelName);
        if (!simpleMode_ && modelMap_.count(model) != 0) continue;
        if (simpleMode_) {
            // Each row once, however often the dialog is shown.
            bool known = false;
            for (auto [at, end] = modelMap_.equal_range(model); at != end; ++at) known |= at->second == row.usbProductId;
            if (known) continue;
        }
        modelMap_.emplace(model, std::string(row.usbProductId));
    }
    return 0;
}

// A printer from the command line goes straight to the directed search and skips the rest.
// Otherwise the network is searched only while searchOnShow_ is set; later showings list found_
// again.
void DiscoverMasterPrinterDlgPresenter::OnInitSimpleDialog(const std::optional<DirectedSearch>& commandLinePrinter)
{
    LoadModelTable();
    view_.EnableOk(false);
    CheckProgressTexts(kSearchMessageId);
    if (commandLinePrinter) {
        DiscoverBySearchType(commandLinePrinter->type, commandLinePrinter->address);
        return;
    }
    if (searchOnShow_) {
        const int outcome = AutomaticSearch();
        // Cancelling empties the rows without a message. searchOnShow_ stays set here and after an
        // error, so the next showing searches again.
        if (outcome == kProgressCancel) {
            ShowDiscoveredPrinters({});
            return;
        }
        if (outcome != 0) {
            ShowErrorMessage(view_.Handle(), static_cast<uint32_t>(outcome));
            view_.EnableOk(false);
            return;
        }
        searchOnShow_ = false;
    }
    // After a fresh search this repeats what AutomaticSearch has just drawn; it is needed for the
    // showings that skip the search and have only found_ to go by.
    if (const int shown = ShowDiscoveredPrinters(found_); shown != 0) {
        ShowErrorMessage(view_.Handle(), static_cast<uint32_t>(shown));
        return;
    }
    if (view_.RowCount() > 0) {
        view_.SelectFirstRow();
        view_.EnableOk(true);
    }
}

// Unlike the simple flow, this searches on every init without a command-line printer. Success
// needs no further step, because AutomaticSearch has already filled the rows, selected the first
// and enabled OK.
void DiscoverMasterPrinterDlgPresenter::OnInitDialog(const std::optional<DirectedSearch>& commandLinePrinter)
{
    LoadModelTable();
    view_.EnableOk(false);
    CheckProgressTexts(kSearchMessageId);
    if (commandLinePrinter) {
        DiscoverBySearchType(commandLinePrinter->type, commandLinePrinter->address);
        return;
    }
    const int outcome = AutomaticSearch();
    if (outcome == kProgressCancel) return;
    if (outcome != 0) {
        ShowErrorMessage(view_.Handle(), static_cast<uint32_t>(outcome));
        view_.EnableOk(false);
    }
}

// Returns 0, kProgressCancel or the id of a text, and leaves showing that text to the caller. A
// search that succeeds but finds nothing returns 0 with an empty list; only printers that were all
// filtered away give kNotFound.
int DiscoverMasterPrinterDlgPresenter::AutomaticSearch()
{
    ProgressRequest request;
    request.titleId = kTitleId;
    request.messageId = kSearchMessageId;
    request.cancellable = true;
    request.onCancel = [this] { services_.CancelDiscovery(); };
    request.worker = [this] {
        found_.clear();
        if (services_.DiscoverAll(&found_) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "failed DiscoverPrinter");
            return static_cast<int>(kNotFound);
        }
        return 0;
    };
    // Starts as a failure, so a run that ends without storing the worker's result is not taken for
    // a successful search.
    int workerResult = 1;
    if (view_.RunProgress(request, &workerResult) == kProgressCancel) return kProgressCancel;
    if (workerResult != 0) {
        // Showing an empty list clears the rows; if even that fails, its own error id takes
        // precedence over kNotFound.
        const int shown = ShowDiscoveredPrinters({});
        return shown != 0 ? shown : static_cast<int>(kNotFound);
    }
    if (const int shown = ShowDiscoveredPrinters(found_); shown != 0) return shown;
    if (view_.RowCount() > 0) {
        view_.SelectFirstRow();
        view_.EnableOk(true);
    } else if (NoneOfTheModel()) {
        return static_cast<int>(kNotFound);
    }
    return 0;
}

// Compares found_ with the rows, so it means something only after ShowDiscoveredPrinters has run.
// Three printers found and no row gives true; nothing found at all gives false.
bool DiscoverMasterPrinterDlgPresenter::NoneOfTheModel() const
{
    if (found_.empty() || view_.RowCount() > 0) return false;
    // An empty list after a search that found printers would leave the
    // user guessing; none of them is a printer the package is for.
    TVL_APP_LOG(APP_LOG_ERROR, 0, "no printer of the model %s among %zu found", modelFilter_.c_str(), found_.size());
    return true;
}

// Only a directed search that returns false goes round again, and the search method is read afresh
// on each pass. Dismissing the address dialog ends the loop, and the automatic branch always
// returns after one search.
void DiscoverMasterPrinterDlgPresenter::OnSearchPrinter()
{
    for (;;) {
        if (view_.SearchMethodCode() == kSearchMethodByAddress) {
            services_.CountUp("PrinterDiscoverSpecifyUI");
            int type = 0;
            std::string address;
            if (!view_.AskPrinterAddress(&type, &address)) return;
            if (DiscoverBySearchType(type, address)) return;
            continue;  // the address dialog again
        }
        services_.CountUp("PrinterDiscoverAutoUI");
        CheckProgressTexts(kSearchMessageId);
        view_.ClearRows();
        const int outcome = AutomaticSearch();
        if (outcome == kProgressCancel) {
            view_.EnableOk(false);
        } else if (outcome != 0) {
            ShowErrorMessage(view_.Handle(), static_cast<uint32_t>(outcome));
            view_.EnableOk(false);
        }
        return;
    }
}

// The result tells OnSearchPrinter whether it is finished. False, after a cancel or when the
// address yields no suitable printer, brings the address dialog back; true ends the loop, even
// when an error was shown. The init methods ignore it.
bool DiscoverMasterPrinterDlgPresenter::DiscoverBySearchType(int type, const std::string& address)
{
    found_.clear();
    CheckProgressTexts(kSearchMessageId);
    view_.ClearRows();
    lastDirected_ = {type, address};

    ProgressRequest request;
    request.titleId = kTitleId;
    request.messageId = kSearchMessageId;
    request.cancellable = true;
    request.onCancel = [this] { services_.CancelDiscovery(); };
    // The type and address are captured by value, so the worker has its own copies and does not
    // depend on the caller's string.
    request.worker = [this, type, address] {
        found_.clear();
        if (services_.DiscoverBySearchType(type, address, &found_) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "failed DiscoverPrinterBySearchType");
            return static_cast<int>(kNotFound);
        }
        return 0;
    };
    int workerResult = 1;
    const int result = view_.RunProgress(request, &workerResult);
    if (result == kProgressOk) {
        // The rows are drawn before the worker's result is examined because NoneOfTheModel, tested
        // next, needs the row count.
        if (const int shown = ShowDiscoveredPrinters(found_); shown != 0) {
            ShowErrorMessage(view_.Handle(), static_cast<uint32_t>(shown));
            view_.EnableOk(false);
            return true;
        }
        if (workerResult != 0 || NoneOfTheModel()) {
            ShowErrorMessage(view_.Handle(), kAddressNotFound);
            view_.EnableOk(false);
            return false;
        }
        if (view_.RowCount() > 0) {
            view_.SelectFirstRow();
            view_.EnableOk(true);
            // A directed search does not wait for OK: the first row is decided at once, which may
            // close the dialog. If the decision fails, its error has been shown and this method
            // still returns true.
            DecideDiscoveredPrinter();
        }
        return true;
    }
    view_.EnableOk(false);
    // A cancel is silent and leads back to the address dialog; any other unsuccessful end shows
    // the error and stops.
    if (result == kProgressCancel) return false;
    ShowErrorMessage(view_.Handle(), kAddressNotFound);
    return true;
}

// The list is taken by value so that the filter can erase from it while found_ stays whole for
// Decide and NoneOfTheModel. Returns 0 or kUnexpected.
int DiscoverMasterPrinterDlgPresenter::ShowDiscoveredPrinters(std::vector<CPrinterDiscoverData> list)
{
    if (!view_.ClearRows()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ClearListAllItems");
        return kUnexpected;
    }
    if (PrinterListFilter(list) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PrinterListFilter");
        return kUnexpected;
    }
    // The order here is the column order, and Decide relies on it: cell 0 is the device name, 1
    // the port, 2 the serial number. Change both together.
    static constexpr struct {
        int item;
        const char* failure;
    } kCells[] = {{kDiscoverItemDeviceName, "fail ParseDeviceName"},
                  {kDiscoverItemPort, "fail ParsePortInfo"},
                  {kDiscoverItemSerialNumber, "fail ParseSerialNumber"}};
    for (const CPrinterDiscoverData& printer : list) {
        std::array<std::string, 3> cells;
        for (size_t i = 0; i < 3; ++i) {
            if (!StringToWString(printer.GetItem(kCells[i].item), cells[i])) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", kCells[i].failure);
                // The row still goes in with the cells converted before the failure; the printers
                // after it are not listed.
                view_.AddRow(cells);
                return kUnexpected;
            }
        }
        view_.AddRow(cells);
    }
    view_.FitLastColumn();
    return 0;
}

// Sorting comes first and filtering keeps the order, so a last-used printer that passes the filter
// ends up in the first row, the one the search methods preselect. An empty model filter keeps
// every printer.
unsigned DiscoverMasterPrinterDlgPresenter::PrinterListFilter(std::vector<CPrinterDiscoverData>& list)
{
    if (lastUsedSort_ != 0) {
        if (const unsigned result = SortPrinterDiscoverDataList(list); result != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SortPrinterDiscoverDataList");
            return result;
        }
    }
    if (!modelFilter_.empty()) {
        // In the normal flow an unknown filter empties the list and still returns 0;
        // NoneOfTheModel then turns the missing rows into the not-found message.
        if (!LoadFilterModels(modelFilter_)) {
            // The simple flow offers every printer rather than none when
            // nothing tells which models the package is for.
            if (!simpleMode_) list.clear();
            return 0;
        }
        const unsigned result = FiltaringPrinterDiscoverDataList(modelFilter_, list);
        if (result != 0)
            TVL_APP_LOG(APP_LOG_ERROR, 0, simpleMode_ ? "fail Getin_usbProductId" : "fail FiltaringPrinterDiscoverDataList");
        return result;
    }
    return 0;
}

// Moves the last-used printer to the front. Every path returns 0: without a stored printer, or
// when its texts cannot be converted, the list simply keeps its order.
unsigned DiscoverMasterPrinterDlgPresenter::SortPrinterDiscoverDataList(std::vector<CPrinterDiscoverData>& list)
{
    std::string deviceName;
    std::string serialNumber;
    if (!ReadLastUsed(&deviceName, &serialNumber)) return 0;
    std::string device;
    std::string serial;
    // The stored texts are the row cells Decide saved, which went through StringToWString, so they
    // are converted back before being compared with the raw items.
    if (!WStringToString(deviceName, device) || !WStringToString(serialNumber, serial)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParseWStringToString");
        return 0;
    }
    // The stable form keeps the other printers in the order they were found: A, B, C with C last
    // used becomes C, A, B.
    std::stable_partition(list.begin(), list.end(), [&](const CPrinterDiscoverData& printer) {
        return printer.GetItem(kDiscoverItemDeviceName) == device &&
               printer.GetItem(kDiscoverItemSerialNumber) == serial;
    });
    return 0;
}

// Tells whether any model is known for this product id, first from modelMap_ and then from the
// remembered connection identifiers. Models learned the second way are added to modelMap_, so a
// later call can succeed in the first loop without asking the service.
bool DiscoverMasterPrinterDlgPresenter::LoadFilterModels(const std::string& filter)
{
    if (filter.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Invalid Param");
        return false;
    }
    for (const auto& [model, productId] : modelMap_) {
        if (productId == filter) return true;
    }
    std::string wideFilter;
    if (!StringToWString(filter, wideFilter)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParseStringToWCharArray");
        return false;
    }
    std::vector<PrinterConnectIdItem> remembered;
    if (services_.GetConnectIdentifier(wideFilter, &remembered) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
        return false;
    }
    // In the normal flow a model already in the map keeps its id, in line with LoadModelTable; the
    // simple flow adds the pair beside it.
    for (const PrinterConnectIdItem& entry : remembered)
        if (simpleMode_ || modelMap_.count(entry.modelName) == 0) modelMap_.emplace(entry.modelName, filter);
    return !remembered.empty();
}

// Keeps a printer when any id stored under its exact device name equals the filter. With M/A and
// M/B stored, filter B keeps M; a device name missing from the map is dropped.
unsigned DiscoverMasterPrinterDlgPresenter::FiltaringPrinterDiscoverDataList(const std::string& filter,
                                                                             std::vector<CPrinterDiscoverData>& list)
{
    if (filter.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Invalid Param");
        return 2;
    }
    std::erase_if(list, [&](const CPrinterDiscoverData& printer) {
        for (auto [at, end] = modelMap_.equal_range(printer.GetItem(kDiscoverItemDeviceName)); at != end; ++at)
            if (at->second == filter) return false;
        return true;
    });
    return 0;
}

void DiscoverMasterPrinterDlgPresenter::OnPrinterListItemChanged()
{
    // A negative row means that nothing is selected.
    view_.EnableOk(view_.SelectedRow() >= 0);
}

// Two errors need more than one plain text: the communication error joins four texts on separate
// lines, and the V4 driver text has its first %s replaced by v4PortText_. Decide fills that member
// just before returning the id, so this must run after it.
void DiscoverMasterPrinterDlgPresenter::ShowDecisionError(uint32_t id)
{
    if (id == kCannotCommunicate) {
        const std::string text = LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" +
                                 LoadUiString(1366);
        ShowErrorText(view_.Handle(), text, MB_OK);
    } else if (id == kV4Driver) {
        std::string text = LoadUiString(kV4Driver);
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, v4PortText_);
        ShowErrorText(view_.Handle(), text, MB_OK);
    } else {
        ShowErrorMessage(view_.Handle(), id);
    }
}

// There are three outcomes: an error id is shown and the dialog stays open, 0 with decided set
// closes it, and 0 without it, when no row is selected, does nothing.
void DiscoverMasterPrinterDlgPresenter::DecideDiscoveredPrinter()
{
    bool decided = false;
    if (const uint32_t error = Decide(&decided); error != 0) {
        ShowDecisionError(error);
        return;
    }
    if (decided) view_.EndDialogOk();
}

// Returns 0 or the text id of the error, and sets *decided only as its last step, so the caller
// must initialise it to false. The temporary folder is checked first because the printer's work
// folder is created in it.
uint32_t DiscoverMasterPrinterDlgPresenter::Decide(bool* decided)
{
    std::string tempFolder;
    std::error_code error;
    if (document_ == nullptr || !document_->GetTvlTempDir(&tempFolder) || tempFolder.empty() ||
        !fs::is_directory(tempFolder, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTvlTempDir");
        return kUnexpected;
    }
    const int row = view_.SelectedRow();
    if (row < 0) return 0;
    const std::array<std::string, 3> cells = view_.RowCells(row);
    const std::string& deviceCell = cells[0];
    const std::string& addressCell = cells[1];
    const std::string& serialCell = cells[2];

    // Saved before the printer is checked, so a printer that fails further down is still the last
    // used one for the next sort. A failed save is only logged.
    if (!WriteProductRegString(kLastDeviceName, deviceCell.c_str()) ||
        !WriteProductRegString(kLastSerialNumber, serialCell.c_str()))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SaveLastUsedPrinterInfo");

    std::string address;
    std::string serial;
    // Both conversions run before either result is tested, so the log line can say which of the
    // two failed.
    const bool addressConverted = WStringToString(addressCell, address);
    const bool serialConverted = WStringToString(serialCell, serial);
    if (!addressConverted || !serialConverted) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParsePrinterInfo [IpAdress=%d], [SerialNum=%d]", addressConverted ? 1 : 0,
                    serialConverted ? 1 : 0);
        return kUnexpected;
    }
    // The row number cannot index found_, because the rows were sorted and filtered from a copy.
    // Serial number and address together find the record; if several match, the first is taken.
    const std::vector<CPrinterDiscoverData> selected =
        FilterDiscoverDataByAddress(FilterDiscoverDataBySerial(found_, serial), address);
    if (selected.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SelectPrinterBySerialAndAddress");
        return kUnexpected;
    }
    CPrinterDiscoverData chosen = selected.front();

    // A network printer is asked again at its address: it may have gone
    // since the search, and the answer is what the document keeps.
    const std::string portType = chosen.GetItem(kDiscoverItemPortType);
    // Port types other than these two skip the second query and go on with the record from the
    // search.
    if (portType == "1" || portType == "2") {
        const int type = portType == "1" ? kSearchIpv4 : kSearchIpv6;
        const std::string checkAddress = chosen.GetItem(kDiscoverItemPort);
        lastDirected_ = {type, checkAddress};
        CheckProgressTexts(kCheckMessageId);
        // The answer goes into a list of its own so that found_ keeps the whole search result for
        // SetDiscoverList. The worker's captured shared pointer keeps that list alive for as long
        // as the worker exists.
        auto checked = std::make_shared<std::vector<CPrinterDiscoverData>>();
        ProgressRequest request;
        request.titleId = kTitleId;
        request.messageId = kCheckMessageId;
        request.worker = [this, type, checkAddress, checked] {
            if (services_.DiscoverBySearchType(type, checkAddress, checked.get()) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "failed DiscoverPrinterBySearchType");
                return static_cast<int>(kNotFound);
            }
            return 0;
        };
        int workerResult = 1;
        // This request sets no cancel handler, and the return value is not needed: only
        // workerResult decides, and it too starts as a failure.
        view_.RunProgress(request, &workerResult);
        if (workerResult != 0) {
            view_.ClearRows();
            view_.EnableOk(false);
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail DiscoverPrinterByUserSelect");
            return kNotFound;
        }
        if (checked->empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "GetPrinterDiscoverList() Size is under 0");
            return kUnexpected;
        }
        // From here on the device name, support level and capabilities come from the fresh answer,
        // not from the selected row.
        chosen = checked->front();
    }

    // A port type of -1 stops the decision before any capability query. The port text is kept for
    // ShowDecisionError, and is empty when it cannot be converted.
    if (LenientDecimal(chosen.GetItem(kDiscoverItemPortType)) == -1) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail UsedUsbV4");
        if (!StringToWString(chosen.GetItem(kDiscoverItemPort), v4PortText_)) v4PortText_.clear();
        return kV4Driver;
    }

    int supportType = kUnsupportedLevel;
    if (services_.GetSupportType(chosen, &supportType) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckPrinterSupported");
        return kCannotCommunicate;
    }
    if (supportType == kUnsupportedLevel) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail UnsupportedPrinter");
        return kNotSupported;
    }
    document_->printerModelNumber = supportType;

    const std::string deviceName = chosen.GetItem(kDiscoverItemDeviceName);
    std::string key;
    std::string workFolder;
    if (!CTVLDoc::MakeNewPresenterFolder(tempFolder, deviceName, services_.Now(), &key, &workFolder)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateDeviceDir");
        return kUnexpected;
    }

    // The capabilities are read before the two bin checks, which look in this object. Without any
    // input bins those checks return 54, and Decide reports that as kUnexpected.
    CPrinterDataPresenter printerData;
    if (services_.ReadCapabilityData(chosen, &printerData) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterCapabilityData");
        return kCannotCommunicate;
    }
    bool rollInputBin = false;
    bool asfInputBin = false;
    if (printerData.CheckRollInputbinSupport(&rollInputBin) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckRollInputbinSupport");
        return kUnexpected;
    }
    if (const int result = printerData.CheckSupportAsfInputbinFromPhysical(&asfInputBin); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckSupportAsfInputbinFromPhysical [%d]", result);
        return kUnexpected;
    }
    CPrinterMediaPresenter presenter(chosen, tempFolder, workFolder, rollInputBin, asfInputBin);

    // The simple flow neither asks for this value nor stores it in the document further down.
    bool calibrationTarget = document_->thirdPrinterFlag;
    if (!simpleMode_ && services_.GetCalibrationTargetSupport(chosen, &calibrationTarget) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "SupportCalibratonTarget check failed");
        return kCannotCommunicate;
    }

    document_->supportRollInputBin = rollInputBin;
    document_->supportAsfInputBin = asfInputBin;
    // The presenter is added before its key becomes the master key, so the key names an entry the
    // document already has. SetPresenterKey below takes the device name instead, not this
    // generated key.
    document_->AddPrinterMediaPresenter(key, presenter);
    document_->SetMasterPresenterKey(key);
    // The unfiltered search result is handed over, including printers the list did not show.
    document_->GetDiscoverPresenter().SetDiscoverList(found_);
    document_->SetPrinterDataPresenter(printerData);
    document_->printerStateWord = 0;
    // A printer chosen from the search: the update step may look for
    // further printers of its model.
    document_->SetOperationState(0);
    document_->SetAddPresenterKey("");
    document_->SetPresenterKey(deviceName);
    if (!simpleMode_) document_->SetCalibrationTargetSupport(calibrationTarget);
    if (simpleMode_) {
        // A new run of the add steps.
        document_->additionKind = 1;
        document_->additionOrigin = 0;
        document_->iccChangedText1 = "0";
        document_->iccChangedText2 = "0";
    }

    std::string wideDevice;
    // The outcome is held back until the current model has been set. A failed conversion then
    // returns an error with *decided still false, so the dialog stays open.
    const bool deviceConverted = StringToWString(deviceName, wideDevice);
    services_.SetCurrentPrinterModel(wideDevice);
    if (!deviceConverted) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParsePrinterInfo [Device=%d]", 0);
        return kUnexpected;
    }
    if (!simpleMode_) view_.SetFrameTitle(LoadUiString(kTitleId) + "    " + wideDevice + "    " + addressCell);
    *decided = true;
    return 0;
}
