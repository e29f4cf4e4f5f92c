#pragma once

// The guided add-media flow the program runs instead of its main window
// when it is started with "/media-add" or with a media package: choose the
// printer, add media from the maker's package, update the printer driver.
// Between the first two steps the printer's media information is read (the
// copy stored by an earlier run when the printer has not changed since) and,
// without a package from the command line, the maker's newest package of the
// model is fetched when the user allows the internet.
//
// The dialogs come through ISimpleAddMediaUi (the Qt program's, or a test's
// script) and everything outside the program through SimpleAddServices, so
// the flow runs as a table of scenarios without a window or a printer.
//
// Results: 0 done, 55 the user cancelled, 54 a general failure, else the
// failing step's code (8 no disk space, 10 and 21 the printer cannot deliver
// media, 11 an unusable package, 14 receiving failed, 15 the printer knows no
// media).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/printer_select/printer_select_services.h"
#include "common/shell/progress_runner.h"

class CTVLDoc;
class CPrinterMediaPresenter;
class CServerMediaPresenter;

inline constexpr int kSimpleAddOk = 0;
inline constexpr int kSimpleAddCancelled = 55;
inline constexpr int kSimpleAddFailed = 54;

// Launch modes that run the flow.
inline constexpr int kSimpleAddModeAddMedia = 3;
inline constexpr int kSimpleAddModePackage = 4;
inline constexpr int kSimpleAddModeWithPrinter = 6;

// The dialogs of the flow.
class ISimpleAddMediaUi {
public:
    virtual ~ISimpleAddMediaUi() = default;
    // Step 1, the printer search; made once per flow and shown again when a
    // later step sends the user back. `sortLastUsed`: the last used printer
    // first; `productFilter`: only printers of that USB product id.
    virtual void PrepareMasterPrinterDialog(bool sortLastUsed, const std::string& productFilter, int step,
                                            int total) = 0;
    // IDOK once a master printer is installed in the document, else IDCANCEL.
    virtual int ShowMasterPrinterDialog() = 0;
    virtual void CloseMasterPrinterDialog() = 0;
    // The question before the program goes to the internet (remembered
    // when the user ticks its box): true to go on.
    virtual bool ConfirmInternetAccess() = 0;
    // The read base media dialog: IDOK once a package is read.
    virtual int ShowReadBaseMedia() = 0;
    // Step 2: IDOK after media were sent. `packagePath` not empty: read into
    // the dialog's list first (a failure is logged and the dialog shown).
    virtual int ShowSelectAddMedia(int step, int total, const std::string& packagePath) = 0;
    // Step 3.
    virtual void ShowUpdatePrinterDriver(int step, int total) = 0;
    // A long step under the progress dialog (not cancellable): kProgressOk
    // with what the worker returned, or kProgressCancel.
    virtual int RunProgress(const std::string& title, const std::string& message, bool percentage,
                            ProgressRunner::Worker worker, int* workerResult) = 0;
};

// What the flow asks of the printer, the package store, the download
// service and the machine; the defaults are the program's.
class SimpleAddServices : public PrinterSelectServices {
public:
    virtual uint32_t CheckAvailableReceiveMedia(CPrinterMediaPresenter& presenter, bool* available);
    virtual uint32_t ReceivePopHeaderFile(CPrinterMediaPresenter& presenter);
    virtual uint32_t ReceiveMitMapFile(CPrinterMediaPresenter& presenter);
    virtual uint32_t GetPrinterId(CPrinterMediaPresenter& presenter, std::string* id);
    virtual uint32_t GetCalibrationGroup(CPrinterMediaPresenter& presenter, std::string* group);
    // Room for three times `size` bytes where the program keeps its files.
    virtual bool CheckDiskFreeSpace(uint32_t size);
    // The package's USB product id (GetUsbProductID).
    virtual int GetUsbProductID(const std::string& packagePath, std::string* productId);
    // The server presenter's steps of the package update.
    virtual int32_t DownloadLatestMediaFile(CServerMediaPresenter& presenter, const std::string& model,
                                            const std::string& localPackagePath);
    virtual int32_t DownLoadMediaFile(CServerMediaPresenter& presenter, std::string* listPath,
                                      std::string* packagePath);
    // The package unpacked into the store's model folder (a progress worker).
    virtual int32_t ReadOxlenMIF(const std::string& packagePath, const std::string& mitMapPath,
                                 const std::string& printerId);
    virtual int32_t ReadMediaFile(CServerMediaPresenter& presenter, const std::string& printerId, int32_t language,
                                  const std::string& group);
    // The update list filed beside the model's package.
    virtual int32_t UpdateAdminXml(const std::string& listPath, const std::string& model,
                                   const std::string& printerId);
    // "IsInternetAccessPermission" is not 1.
    virtual bool IsInternetAccessPermitted();
    virtual void Sleep(std::chrono::milliseconds duration);
};

SimpleAddServices& DefaultSimpleAddServices();

class CSimpleAddMediaModeAdmin {
public:
    CSimpleAddMediaModeAdmin(CTVLDoc& document, ISimpleAddMediaUi& ui,
                             SimpleAddServices& services = DefaultSimpleAddServices());

    int Start(int launchMode, const std::string& packagePath);

    // The master printer's media information.
    int GetPriterMIF();
    bool UseStoredPrinterMif();
    int GetLatestPrinterMIF();
    // The maker's newest package of the model.
    int CheckLocalOxlenMIF(std::string* listPath, std::string* packagePath);
    int UpdateLocalOxlenMIF();
    int ReadLocalOxlenMif(const std::string& listPath, const std::string& packagePath);

    int GetPrinterMediaPresenter(CPrinterMediaPresenter** presenter);
    int GetServerMediaPresenter(CServerMediaPresenter** presenter);
    int CreateTvlTempDir(std::string* path);
    int ComparePrinterPopHeader(const PrinterConnectIdItem& record, int32_t printerTime, const std::string& folder,
                                bool* same);
    int GenerateModelNameTempFolderPath(const std::string& model, std::string* path);
    int ConnectPrinter();
    bool IsInternetAccessPermitted();
    bool ConfirmInternetAccess();
    int SelectMasterPrinter(int launchMode, int total, const std::string& packagePath);
    int AddMedia(int launchMode, int total, const std::string& packagePath);
    int UpdatePrinterDriver(int launchMode, int total);

private:
    // The printers of the document's list with the presenter's serial number
    // and address; false (logged) when none.
    bool FindListedPrinter(CPrinterMediaPresenter& presenter, CPrinterDiscoverData* printer, const char* failure);
    void ShowCannotCommunicate();

    CTVLDoc& document_;
    ISimpleAddMediaUi& ui_;
    SimpleAddServices& services_;
};
