#pragma once

// Step 1 of the simple add-media flow: the printer search, the twin of
// CDiscoverMasterPrinterDlg over the same presenter in its simple mode. The
// dialog lives for the whole flow and may be shown again: it then lists the
// printers of its first search without searching anew.
//
//     CSelectAddMediaMasterPrinterDlg dialog(document);
//     dialog.SetStepNumbers(1, 3);
//     dialog.SetModelFilter(productId);   // a package's printers only
//     CDiscoverMasterPrinterPresenter presenter(&dialog);
//     dialog.exec();

#include "win/TVL/printers/master_printer_search_dlg.h"

class CSelectAddMediaMasterPrinterDlg : public CMasterPrinterSearchDlg {
public:
    CSelectAddMediaMasterPrinterDlg(CTVLDoc* document, QWidget* parent = nullptr,
                                    PrinterSelectServices& services = DefaultPrinterSelectServices());
    ~CSelectAddMediaMasterPrinterDlg() override;

    int SetStepNumbers(int currentStep, int stepCount);
    int UpdateStepCaption();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenWebManual();

    int currentStep_ = 1;
    int stepCount_ = 3;
};
