#pragma once

// Choosing the master printer among the remembered printers: the list of
// printers whose media were once read, and the decision that contacts the
// chosen one, checks that it is the same device as before (its MAC
// address), brings the stored media up to date from it or, when it cannot
// be used, offers to work from the stored copy, and installs its presenters
// in the document.
//
// Results of the decision: `IsDecided` once the printer is installed,
// `IsOffline` when it works from the stored copy, `NeedsRediscover` when the
// caller should open the printer search instead (the stored copy cannot be
// used, or the only remembered printer failed).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_data/printer_data_presenter.h"
#include "common/printer_select/printer_select_services.h"

class CTVLDoc;
class CSelectMasterPrinterPresenter;

// Outcomes of PreparePrinterMif.
inline constexpr int kPrepareReady = 0;
inline constexpr int kPrepareFailed = 1;
inline constexpr int kPrepareDeclined = 2;
inline constexpr int kPrepareOffline = 3;
inline constexpr int kPrepareStoredUnusable = 4;

inline constexpr const char* kFirstPrinterMediaKey = "First_Printer_Media";

class ISelectMasterPrinterView {
public:
    virtual ~ISelectMasterPrinterView() = default;
    virtual void SetPresenter(CSelectMasterPrinterPresenter* presenter) = 0;
    virtual WindowHandle GetHwnd() = 0;
    // An information box / an exclamation box of a text id; the button.
    virtual int ShowMessage(uint32_t textId, uint32_t style) = 0;
    virtual int ShowMessageBox(uint32_t textId, uint32_t style) = 0;
    virtual void InitColumns() = 0;
    virtual bool ClearListAllItems() = 0;
    virtual void InsertItem(int row, const std::string& text) = 0;
    virtual void SetItemText(int row, int column, const std::string& text) = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    // 0 when the presenter holds exactly one printer, else the selected row
    // or -1.
    virtual int GetSelectedIndex() = 0;
    virtual void EnableOk(bool enable) = 0;
    // GetPrinterMif under the progress dialog: 0, or 54 when it failed.
    virtual int RunPrinterMifProgress(int32_t languageId, bool qualityParameters) = 0;
    // The main window's title, when there is a main window.
    virtual void SetFrameTitle(const std::string& title) = 0;
};

inline constexpr int kAutoSizeUseHeader = -2;

class CSelectMasterPrinterPresenter {
public:
    CSelectMasterPrinterPresenter(ISelectMasterPrinterView* view, CTVLDoc* document,
                                  PrinterSelectServices& services = DefaultPrinterSelectServices());
    virtual ~CSelectMasterPrinterPresenter();
    CSelectMasterPrinterPresenter(const CSelectMasterPrinterPresenter&) = delete;
    CSelectMasterPrinterPresenter& operator=(const CSelectMasterPrinterPresenter&) = delete;

    virtual void InitDialog();
    virtual void DecideMasterPrinter();
    virtual void OnSelectionChanged();
    virtual bool ReceivePrinterPopHeader(const CPrinterDiscoverData& printer, bool rollInputBin, bool asfInputBin,
                                         const std::string& workFolder, const std::string& key);
    virtual bool ConfirmUseOldPrinterMif();
    virtual bool ReadPrinterCapability(const CPrinterDiscoverData& printer);

    void SetPrinterList(const std::vector<PrinterConnectIdItem>& printers) { printers_ = printers; }
    const std::vector<PrinterConnectIdItem>& PrinterList() const { return printers_; }
    bool IsOffline() const { return offline_; }
    bool IsDecided() const { return decided_; }
    bool NeedsRediscover() const { return rediscover_; }

    // 0 or 1329.
    int ListupLocalCachePrinter();
    int PreparePrinterMif(const PrinterConnectIdItem& entry, uint32_t* analysedDeviceId, std::string* key,
                          int connectionError);
    // 0 with `latest`, or 4.
    int IsLocalPrinterMifLatest(const PrinterConnectIdItem& entry, int32_t printerPopDbTime,
                                const std::string& workFolder, bool* latest);
    // 0 or 4.
    int LoadLocalPrinterMif(CPrinterMediaPresenter& presenter, const PrinterConnectIdItem& entry);
    // The progress dialog's worker: the printer's media into the presenter
    // of the printer just contacted, and its copy into the store (unless
    // that is deferred).
    int GetPrinterMif(int32_t languageId, bool qualityParameters);
    // With `defer`, GetPrinterMif only asks the printer what the stored copy
    // needs; the files are written by the function TakeLocalCopyWrite hands
    // out (its result RegisterLocalPrinterMediaFile's), which the caller
    // runs once the media are shown. Nothing may touch the printer's media
    // folder before it has run. A copy nobody took is written when this
    // presenter goes.
    void DeferLocalCopy(bool defer) { deferLocalCopy_ = defer; }
    std::function<int()> TakeLocalCopyWrite();
    // 0 or 1329.
    int ApplyMasterPrinter(const PrinterConnectIdItem& entry, uint32_t analysedDeviceId, const std::string& key);
    // 0 or 1329.
    int GenerateModelNameTempFolderPath(const std::string& modelName, std::string* folder, std::string* key);
    bool GetAnalyzedDeviceId(int searchType, const std::string& address, uint32_t* flags);

    // The discover data of a remembered printer (all six items).
    static CPrinterDiscoverData DiscoverDataOf(const PrinterConnectIdItem& entry);
    const std::map<std::string, CPrinterMediaPresenter>& Presenters() const { return presenters_; }

private:
    void StorePresenter(const std::string& key, const CPrinterMediaPresenter& presenter);
    CPrinterMediaPresenter* FindPresenter(const std::string& key);
    // The presenter kept under `from` now kept under `to` (one there is
    // dropped); nothing when there is none under `from`.
    void RenamePresenter(const std::string& from, const std::string& to);
    int UseStoredMif(const PrinterConnectIdItem& entry, const CPrinterDiscoverData& printer,
                     const std::string& workFolder, const std::string& key);

    ISelectMasterPrinterView* view_;
    CTVLDoc* document_;
    PrinterSelectServices& services_;
    std::vector<PrinterConnectIdItem> printers_;
    std::map<std::string, CPrinterMediaPresenter> presenters_;
    CPrinterDataPresenter printerData_;
    int32_t printerPopDbTime_ = 0;  // of the POP header received last
    bool offline_ = false;
    bool decided_ = false;
    bool rediscover_ = false;
    bool deferLocalCopy_ = false;
    // Written by the progress worker, taken once it has ended.
    std::optional<LocalPrinterMediaCopy> localCopy_;
};
