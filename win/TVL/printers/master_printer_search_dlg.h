#pragma once

// What the two printer search dialogs share (the main window's
// CDiscoverMasterPrinterDlg and the simple add-media flow's
// CSelectAddMediaMasterPrinterDlg): the search method, the list of printers
// found, the search options and OK, over one DiscoverMasterPrinterDlgPresenter.
// A dialog names its controls, adds what is its own and chooses when the
// opening search runs.

#include <QDialog>

#include <cstdint>
#include <string>

#include "common/printer_select/discover_master_printer.h"

class CTVLDoc;
class QComboBox;
class QGridLayout;
class QPushButton;
class QTreeWidget;

class CMasterPrinterSearchDlg : public QDialog,
                                public IDiscoverMasterPrinterView,
                                private IDiscoverMasterPrinterDlgView {
public:
    ~CMasterPrinterSearchDlg() override;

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
    // The ids each dialog gives its controls, and the texts of its methods.
    struct ControlIds {
        int method;
        uint32_t automaticText;
        uint32_t byAddressText;
        int search;
        int options;
        int list;
    };

    CMasterPrinterSearchDlg(CTVLDoc* document, QWidget* parent, PrinterSelectServices& services,
                            const ControlIds& ids, bool simpleMode);

    // The grid of the controls, for a dialog that adds a menu bar.
    QGridLayout* Layout() const { return layout_; }
    QTreeWidget* List() const { return list_; }
    // The opening: the search (directed at a printer named on the command
    // line, once), or only the model table when the list comes from
    // elsewhere.
    void OpenSearch();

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

    DiscoverMasterPrinterDlgPresenter logic_;
    CDiscoverMasterPrinterPresenter* presenter_ = nullptr;
    bool searchOnOpen_ = true;
    QComboBox* method_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QGridLayout* layout_ = nullptr;
};
