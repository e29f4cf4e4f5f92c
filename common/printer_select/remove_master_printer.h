#pragma once

// Forgetting remembered printers: the user ticks printers of the list and
// their stored entries and media copies are deleted. The current master
// printer is never offered: its row is left out of the list, and the rows
// below it map to the entries after it.

#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/printer_select/printer_select_services.h"

class CTVLDoc;
class CRemoveMasterPrinterPresenter;

class IRemoveMasterPrinterView {
public:
    virtual ~IRemoveMasterPrinterView() = default;
    virtual void SetPresenter(CRemoveMasterPrinterPresenter* presenter) = 0;
    virtual WindowHandle GetHwnd() = 0;
    virtual int ShowMessage(uint32_t textId, uint32_t style) = 0;
    virtual int ShowMessageBox(uint32_t textId, uint32_t style) = 0;
    virtual void InitColumns() = 0;
    virtual bool ClearListAllItems() = 0;
    virtual void InsertItem(int row, const std::string& text) = 0;
    virtual void SetItemText(int row, int column, const std::string& text) = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual int GetSelectedIndex() = 0;
    virtual void EnableOk(bool enable) = 0;
    virtual void SetItemData(int row, uintptr_t value) = 0;
    virtual void SetCheck(int row, bool checked) = 0;
    virtual void SetItemState(int row, unsigned state, unsigned mask) = 0;
    // Ascending.
    virtual std::vector<int> GetCheckedItems() = 0;
    virtual void DeleteItem(int row) = 0;
};

// Row state bits.
inline constexpr unsigned kItemFocused = 0x1;
inline constexpr unsigned kItemSelected = 0x2;

// The message shown when a ticked printer could not be forgotten.
inline constexpr uint32_t kRemovePrinterFailedId = 1777;

class CRemoveMasterPrinterPresenter {
public:
    CRemoveMasterPrinterPresenter(IRemoveMasterPrinterView* view, CTVLDoc* document,
                                  PrinterSelectServices& services = DefaultPrinterSelectServices());
    virtual ~CRemoveMasterPrinterPresenter();
    CRemoveMasterPrinterPresenter(const CRemoveMasterPrinterPresenter&) = delete;
    CRemoveMasterPrinterPresenter& operator=(const CRemoveMasterPrinterPresenter&) = delete;

    virtual void InitDialog();
    // True when every ticked printer was forgotten; a failure is shown and
    // its row stays in the list (with the tick), so the dialog stays open.
    virtual bool RemovePrinters();
    virtual void OnSelectionChanged();

    // 0 or 1329.
    int ListupRemovablePrinters();
    void HideCurrentPrinter();
    // The entry shown in `row`.
    size_t EntryIndexOfRow(int row) const;

    const std::vector<PrinterConnectIdItem>& PrinterList() const { return printers_; }
    bool HasHiddenRow() const { return hasHidden_; }
    size_t HiddenRow() const { return hidden_; }

private:
    IRemoveMasterPrinterView* view_;
    CTVLDoc* document_;
    PrinterSelectServices& services_;
    std::vector<PrinterConnectIdItem> printers_;
    bool hasHidden_ = false;
    size_t hidden_ = 0;
};
