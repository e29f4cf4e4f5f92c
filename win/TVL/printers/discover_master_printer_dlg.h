#pragma once

// The printer search: the automatic search or a search by address, the
// printers found, and OK to make one the master printer. The logic lives in
// DiscoverMasterPrinterDlgPresenter (common/printer_select/).
//
//     CDiscoverMasterPrinterDlg dialog(document, parent);
//     dialog.SetModelFilter(productId);
//     CDiscoverMasterPrinterPresenter presenter(&dialog);
//     if (dialog.exec() == QDialog::Accepted) ...

#include "win/TVL/printers/master_printer_search_dlg.h"

class CDiscoverMasterPrinterDlg : public CMasterPrinterSearchDlg {
public:
    CDiscoverMasterPrinterDlg(CTVLDoc* document, QWidget* parent = nullptr,
                              PrinterSelectServices& services = DefaultPrinterSelectServices());
    ~CDiscoverMasterPrinterDlg() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetFrameTitle(const std::string& title) override;

    bool initialised_ = false;
};
