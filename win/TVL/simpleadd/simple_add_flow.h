#pragma once

// The simple add-media flow with the program's windows: the dialogs of each
// step over CSimpleAddMediaModeAdmin (common/simple_add/). Start-up runs it
// through RunSimpleAddMedia once InstallSimpleAddWindows has made it the
// program's flow.

#include <functional>
#include <memory>
#include <string>

#include "common/simple_add/simple_add_media_mode_admin.h"

class CTVLDoc;
class CDiscoverMasterPrinterPresenter;
class CSelectAddMediaMasterPrinterDlg;

class QtSimpleAddMediaUi : public ISimpleAddMediaUi {
public:
    explicit QtSimpleAddMediaUi(CTVLDoc& document,
                                PrinterSelectServices& services = DefaultPrinterSelectServices());
    ~QtSimpleAddMediaUi() override;

    void PrepareMasterPrinterDialog(bool sortLastUsed, const std::string& productFilter, int step,
                                    int total) override;
    int ShowMasterPrinterDialog() override;
    void CloseMasterPrinterDialog() override;
    bool ConfirmInternetAccess() override;
    int ShowReadBaseMedia() override;
    int ShowSelectAddMedia(int step, int total, const std::string& packagePath) override;
    void ShowUpdatePrinterDriver(int step, int total) override;
    int RunProgress(const std::string& title, const std::string& message, bool percentage,
                    ProgressRunner::Worker worker, int* workerResult) override;

private:
    CTVLDoc& document_;
    PrinterSelectServices& services_;
    std::unique_ptr<CSelectAddMediaMasterPrinterDlg> master_;
    std::unique_ptr<CDiscoverMasterPrinterPresenter> presenter_;
};

// The whole flow: 0, 55 cancelled, 54 or another failure.
int RunSimpleAddMedia(CTVLDoc& document, int launchMode, const std::string& packagePath);

// Makes RunSimpleAddMedia the program's simple add-media flow.
void InstallSimpleAddWindows();
