/*
 * Declares the dialog as a thin view: it owns the widgets, while a presenter attached through
 * SetPresenter decides what they show. The presenter must be attached before the first show and
 * must outlive its use here, since only a plain pointer is kept.
 */
#pragma once

// Forgetting remembered printers: tick the printers, OK forgets them. The
// logic is CRemoveMasterPrinterPresenter's (common/printer_select/).

#include <QDialog>

#include "common/printer_select/remove_master_printer.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CRemoveMasterPrinterDlg : public QDialog, public IRemoveMasterPrinterView {
public:
    explicit CRemoveMasterPrinterDlg(QWidget* parent = nullptr);

    void SetPresenter(CRemoveMasterPrinterPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override { return this; }
    int ShowMessage(uint32_t textId, uint32_t style) override;
    int ShowMessageBox(uint32_t textId, uint32_t style) override;
    // Nothing to do: the constructor already gets the columns from MakePrinterList.
    void InitColumns() override {}
    bool ClearListAllItems() override;
    void InsertItem(int row, const std::string& text) override;
    void SetItemText(int row, int column, const std::string& text) override;
    void SetColumnWidth(int column, int width) override;
    int GetSelectedIndex() override;
    void EnableOk(bool enable) override;
    void SetItemData(int row, uintptr_t value) override;
    void SetCheck(int row, bool checked) override;
    void SetItemState(int row, unsigned state, unsigned mask) override;
    // Row numbers in ascending order, valid only until a row is inserted or deleted.
    std::vector<int> GetCheckedItems() override;
    void DeleteItem(int row) override;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);

    CRemoveMasterPrinterPresenter* presenter_ = nullptr;
    bool initialised_ = false;
    // True while one tick is being copied to the other selected rows; OnItemChanged ignores the
    // signals that this causes.
    bool spreading_ = false;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};
