#pragma once

// The printer search dialog's logic: the automatic search and the search by
// address under the progress dialog, the list of found printers (last used
// first, only the models of a filter), and the decision that makes the
// chosen printer the master printer of the document.
//
// CDiscoverMasterPrinterPresenter is the small presenter of the search
// options (the SNMP community); DiscoverMasterPrinterDlgPresenter holds what
// the dialog decides, over the dialog's IDiscoverMasterPrinterDlgView.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/printer_select/printer_select_services.h"

class CTVLDoc;
class CDiscoverMasterPrinterPresenter;

// Search-method codes of the dialog's combo box.
inline constexpr int kSearchMethodAutomatic = 907;
inline constexpr int kSearchMethodByAddress = 450;

class IDiscoverMasterPrinterView {
public:
    virtual ~IDiscoverMasterPrinterView() = default;
    virtual void SetPresenter(CDiscoverMasterPrinterPresenter* presenter) = 0;
    // Runs the search-option dialog over `communityName`; 1 for OK.
    virtual int ShowSearchOption(std::string& communityName) = 0;
};

class CDiscoverMasterPrinterPresenter {
public:
    explicit CDiscoverMasterPrinterPresenter(IDiscoverMasterPrinterView* view);
    virtual ~CDiscoverMasterPrinterPresenter();
    CDiscoverMasterPrinterPresenter(const CDiscoverMasterPrinterPresenter&) = delete;
    CDiscoverMasterPrinterPresenter& operator=(const CDiscoverMasterPrinterPresenter&) = delete;

    // Lets the user edit the stored community; stores it after OK.
    virtual void SaveCommunityName();
    // The stored community, "" when none.
    virtual std::string LoadCommunityName();

private:
    IDiscoverMasterPrinterView* view_;
};

// A long step as the dialog runs it under the progress dialog.
struct ProgressRequest {
    uint32_t titleId = 0;
    uint32_t messageId = 0;
    std::function<int()> worker;  // runs on the progress dialog's worker thread
    bool cancellable = false;
    std::function<void()> onCancel;  // the user-interface thread, while the worker runs
};

class IDiscoverMasterPrinterDlgView {
public:
    virtual ~IDiscoverMasterPrinterDlgView() = default;
    virtual WindowHandle Handle() = 0;
    // The list of found printers; cells: device name, address or port,
    // serial number.
    virtual bool ClearRows() = 0;
    virtual void AddRow(const std::array<std::string, 3>& cells) = 0;
    virtual void FitLastColumn() = 0;
    virtual int RowCount() const = 0;
    virtual int SelectedRow() const = 0;  // -1: none
    virtual std::array<std::string, 3> RowCells(int row) const = 0;
    // Focus on the list, row 0 selected and focused.
    virtual void SelectFirstRow() = 0;
    virtual void EnableOk(bool enable) = 0;
    virtual int SearchMethodCode() const = 0;
    // kProgressOk or kProgressCancel; `workerResult` what the worker returned.
    virtual int RunProgress(const ProgressRequest& request, int* workerResult) = 0;
    // The address dialog: true after OK with its search type and address.
    virtual bool AskPrinterAddress(int* searchType, std::string* address) = 0;
    virtual void SetFrameTitle(const std::string& title) = 0;
    virtual void EndDialogOk() = 0;
};

class DiscoverMasterPrinterDlgPresenter {
public:
    // `document` null: none (a decision then fails as without a temporary
    // folder).
    DiscoverMasterPrinterDlgPresenter(IDiscoverMasterPrinterDlgView& view, CTVLDoc* document,
                                      PrinterSelectServices& services = DefaultPrinterSelectServices());

    void EnableLastUsedSort(int flag) { lastUsedSort_ = flag; }
    // The simple add-media flow's twin of the dialog: a model may stand
    // under several product ids, a filter that names no known model leaves
    // the list whole, and the decision neither checks the calibration
    // target nor titles the main window (there is none).
    void SetSimpleMode(bool simple) { simpleMode_ = simple; }
    bool IsSimpleMode() const { return simpleMode_; }
    void SetModelFilter(const std::string& filter) { modelFilter_ = filter; }

    // The directed search for a printer named on the command line, when one
    // is pending, instead of the automatic search.
    struct DirectedSearch {
        int type = 0;
        std::string address;
    };
    void OnInitDialog(const std::optional<DirectedSearch>& commandLinePrinter);
    // The simple dialog's opening: the automatic search only while
    // search-on-show is set (cleared by a successful search), then the list
    // of the last search whether one ran or not.
    void OnInitSimpleDialog(const std::optional<DirectedSearch>& commandLinePrinter);
    bool SearchOnShow() const { return searchOnShow_; }
    void OnSearchPrinter();
    // False asks the caller to let the user try another address.
    bool DiscoverBySearchType(int type, const std::string& address);
    void DecideDiscoveredPrinter();
    void OnPrinterListItemChanged();

    // 3 for a printer named by USB port, else 2 when the text holds a
    // colon, else 1.
    static int CommandLineSearchType(const std::string& address, bool usbPort);

    unsigned PrinterListFilter(std::vector<CPrinterDiscoverData>& list);
    bool LoadFilterModels(const std::string& filter);
    unsigned FiltaringPrinterDiscoverDataList(const std::string& filter, std::vector<CPrinterDiscoverData>& list);
    unsigned SortPrinterDiscoverDataList(std::vector<CPrinterDiscoverData>& list);
    int LoadModelTable();
    // 0, or 1329 when the list cannot be shown.
    int ShowDiscoveredPrinters(std::vector<CPrinterDiscoverData> list);

    // The printers of the last search, unfiltered.
    const std::vector<CPrinterDiscoverData>& Found() const { return found_; }
    const std::multimap<std::string, std::string>& ModelMap() const { return modelMap_; }
    const DirectedSearch& LastDirectedSearch() const { return lastDirected_; }

private:
    // kProgressCancel, or the error id (0: shown). A search whose printers
    // the model filter all hides counts as finding none.
    int AutomaticSearch();
    // The last search found printers, and the list shows none of them.
    bool NoneOfTheModel() const;
    // 0, or the message id to show.
    uint32_t Decide(bool* decided);
    void ShowDecisionError(uint32_t id);

    IDiscoverMasterPrinterDlgView& view_;
    CTVLDoc* document_;
    PrinterSelectServices& services_;
    int lastUsedSort_ = 0;
    std::string modelFilter_;
    // model name -> USB product id; one entry a model except in simple mode
    std::multimap<std::string, std::string> modelMap_;
    bool simpleMode_ = false;
    bool searchOnShow_ = true;
    std::vector<CPrinterDiscoverData> found_;
    DirectedSearch lastDirected_;
    std::string v4PortText_;
};
