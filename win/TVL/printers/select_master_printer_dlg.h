#pragma once

// The remembered printers: the user picks the one whose media to manage.
// The logic is CSelectMasterPrinterPresenter's (common/printer_select/).

#include <QDialog>

#include "common/printer_select/select_master_printer.h"

class QPushButton;
class QTreeWidget;

class CSelectMasterPrinterDlg : public QDialog, public ISelectMasterPrinterView {
public:
    explicit CSelectMasterPrinterDlg(QWidget* parent = nullptr);

    // The window that owns the boxes while the dialog is not shown (the
    // one-printer decision runs without it).
    void SetOwnerWindow(QWidget* owner) { owner_ = owner; }

    void SetPresenter(CSelectMasterPrinterPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override;
    int ShowMessage(uint32_t textId, uint32_t style) override;
    int ShowMessageBox(uint32_t textId, uint32_t style) override;
    void InitColumns() override {}
    bool ClearListAllItems() override;
    void InsertItem(int row, const std::string& text) override;
    void SetItemText(int row, int column, const std::string& text) override;
    void SetColumnWidth(int column, int width) override;
    int GetSelectedIndex() override;
    void EnableOk(bool enable) override;
    int RunPrinterMifProgress(int32_t languageId, bool qualityParameters) override;
    void SetFrameTitle(const std::string& title) override;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BoxOwner();

    CSelectMasterPrinterPresenter* presenter_ = nullptr;
    QWidget* owner_ = nullptr;
    bool initialised_ = false;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};
