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

#include <QDialog>

#include <string>

#include "common/printer_select/discover_master_printer.h"

class CTVLDoc;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CSelectAddMediaMasterPrinterDlg : public QDialog,
                                        public IDiscoverMasterPrinterView,
                                        private IDiscoverMasterPrinterDlgView {
public:
    CSelectAddMediaMasterPrinterDlg(CTVLDoc* document, QWidget* parent = nullptr,
                                    PrinterSelectServices& services = DefaultPrinterSelectServices());
    ~CSelectAddMediaMasterPrinterDlg() override;

    int SetStepNumbers(int currentStep, int stepCount);
    void EnableLastUsedSort(int flag) { logic_.EnableLastUsedSort(flag); }
    void SetModelFilter(const std::string& filter) { logic_.SetModelFilter(filter); }
    // Whether showing runs the opening search (the screens fill the list
    // themselves).
    void SetSearchOnOpen(bool search) { searchOnOpen_ = search; }
    DiscoverMasterPrinterDlgPresenter& Logic() { return logic_; }
    int UpdateStepCaption();

    // IDiscoverMasterPrinterView
    void SetPresenter(CDiscoverMasterPrinterPresenter* presenter) override { presenter_ = presenter; }
    int ShowSearchOption(std::string& communityName) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // IDiscoverMasterPrinterDlgView
    WindowHandle Handle() override { return this; }
    bool ClearRows() override;
    void AddRow(const std::array<std::string, 3>& cells) override;
    void FitLastColumn() override;
    int RowCount() const override;
    int SelectedRow() const override;
    std::array<std::string, 3> RowCells(int row) const override;
    void SelectFirstRow() override;
    void EnableOk(bool enable) override;
    int SearchMethodCode() const override;
    int RunProgress(const ProgressRequest& request, int* workerResult) override;
    bool AskPrinterAddress(int* searchType, std::string* address) override;
    void SetFrameTitle(const std::string&) override {}
    void EndDialogOk() override { accept(); }

    void OnInit();
    void OpenWebManual();

    DiscoverMasterPrinterDlgPresenter logic_;
    CDiscoverMasterPrinterPresenter* presenter_ = nullptr;
    int currentStep_ = 1;
    int stepCount_ = 3;
    bool searchOnOpen_ = true;
    QComboBox* method_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};
