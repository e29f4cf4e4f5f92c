#pragma once

// The printer search: the automatic search or a search by address, the
// printers found, and OK to make one the master printer. The logic lives in
// DiscoverMasterPrinterDlgPresenter (common/printer_select/).
//
//     CDiscoverMasterPrinterDlg dialog(document, parent);
//     dialog.SetModelFilter(productId);
//     CDiscoverMasterPrinterPresenter presenter(&dialog);
//     if (dialog.exec() == QDialog::Accepted) ...

#include <QDialog>

#include <string>

#include "common/printer_select/discover_master_printer.h"

class CTVLDoc;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CDiscoverMasterPrinterDlg : public QDialog,
                                  public IDiscoverMasterPrinterView,
                                  private IDiscoverMasterPrinterDlgView {
public:
    CDiscoverMasterPrinterDlg(CTVLDoc* document, QWidget* parent = nullptr,
                              PrinterSelectServices& services = DefaultPrinterSelectServices());
    ~CDiscoverMasterPrinterDlg() override;

    void EnableLastUsedSort(int flag) { logic_.EnableLastUsedSort(flag); }
    void SetModelFilter(const std::string& filter) { logic_.SetModelFilter(filter); }
    // Whether the opening runs a search (the screens show the dialog with a
    // list of their own).
    void SetSearchOnOpen(bool search) { searchOnOpen_ = search; }
    DiscoverMasterPrinterDlgPresenter& Logic() { return logic_; }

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
    void SetFrameTitle(const std::string& title) override;
    void EndDialogOk() override;

    void OnInit();

    DiscoverMasterPrinterDlgPresenter logic_;
    CDiscoverMasterPrinterPresenter* presenter_ = nullptr;
    bool searchOnOpen_ = true;
    bool initialised_ = false;
    bool ending_ = false;
    QComboBox* method_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};
