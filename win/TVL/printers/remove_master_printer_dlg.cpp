/*
 * Shows the remembered printers with check boxes and passes the user's actions to a presenter,
 * which fills the list and does the removal. The first show event starts the presenter, which then
 * works through the view methods here: rows are inserted, given texts and ticks, and later read
 * back or deleted by row number. Changes of selection or of an item go back to the presenter,
 * which switches OK through EnableOk. OK ends in accept(), and the dialog closes only if the
 * presenter reports success.
 */
#include "win/TVL/printers/remove_master_printer_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/printer_select/select_master_printer.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

CRemoveMasterPrinterDlg::CRemoveMasterPrinterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CRemoveMasterPrinterDlg");
    setWindowTitle(UiText(362));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* intro = new QLabel(UiText(36201), this);
    intro->setObjectName("static36201");
    intro->setWordWrap(true);
    list_ = MakePrinterList(this, "list1773", true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    // OK stays disabled until the presenter calls EnableOk(true).
    ok_->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CRemoveMasterPrinterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemChanged, this, &CRemoveMasterPrinterDlg::OnItemChanged);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (presenter_ != nullptr) presenter_->OnSelectionChanged();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void CRemoveMasterPrinterDlg::showEvent(QShowEvent* event)
{
    // The list is set up once, on the first show. The presenter has to be set by then, because the
    // flag is raised even without one and InitDialog() is not tried again. Raising it before the
    // call also keeps a nested show event from starting a second setup.
    if (!initialised_) {
        initialised_ = true;
        if (presenter_ != nullptr) presenter_->InitDialog();
    }
    QDialog::showEvent(event);
}

// Qt emits itemChanged for changes made by code as well as by the user. SetItemText, SetCheck and
// SetItemData can therefore end up here and call the presenter back while it is still filling the
// list.
void CRemoveMasterPrinterDlg::OnItemChanged(QTreeWidgetItem* item, int column)
{
    if (spreading_) return;
    // A tick on one of several selected rows ticks them all.
    if (column == 0 && item->isSelected()) {
        // setCheckState() emits itemChanged again before it returns. With three rows selected and
        // one ticked, the other two changes come back in here and stop at the flag, so the
        // presenter hears of the tick once, after all three rows agree.
        spreading_ = true;
        const Qt::CheckState state = item->checkState(0);
        for (QTreeWidgetItem* selected : list_->selectedItems()) selected->setCheckState(0, state);
        spreading_ = false;
    }
    if (presenter_ != nullptr) presenter_->OnSelectionChanged();
}

int CRemoveMasterPrinterDlg::ShowMessage(uint32_t textId, uint32_t style)
{
    return ShowInfoBox(this, textId, style);
}

int CRemoveMasterPrinterDlg::ShowMessageBox(uint32_t textId, uint32_t style)
{
    return ShowErrorBox(this, textId, style);
}

bool CRemoveMasterPrinterDlg::ClearListAllItems()
{
    list_->clear();
    return true;
}

void CRemoveMasterPrinterDlg::InsertItem(int row, const std::string& text)
{
    auto* item = new QTreeWidgetItem;
    // The flag only permits ticking; Qt draws the box once the row has a check state, which
    // SetCheck gives it. The text goes into column 0, the check column, before the item joins the
    // list, so no itemChanged is emitted for it.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setText(0, QString::fromStdString(text).trimmed());
    list_->insertTopLevelItem(row, item);
}

void CRemoveMasterPrinterDlg::SetItemText(int row, int column, const std::string& text)
{
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(column, QString::fromStdString(text));
}

void CRemoveMasterPrinterDlg::SetColumnWidth(int column, int width)
{
    if (width == kAutoSizeUseHeader)
        FitColumn(list_, column);
    else
        list_->setColumnWidth(column, width);
}

int CRemoveMasterPrinterDlg::GetSelectedIndex()
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // No selection gives -1. With several rows selected the answer is the first in Qt's selection
    // list, which need not be the topmost row.
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void CRemoveMasterPrinterDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

void CRemoveMasterPrinterDlg::SetItemData(int row, uintptr_t value)
{
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setData(0, Qt::UserRole, QVariant::fromValue(value));
}

void CRemoveMasterPrinterDlg::SetCheck(int row, bool checked)
{
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CRemoveMasterPrinterDlg::SetItemState(int row, unsigned state, unsigned mask)
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (item == nullptr) return;
    // The mask says which bits of the state count. With both bits in the mask and only
    // kItemSelected in the state, the row is selected and the current item stays as it was; focus
    // can be given here but not taken away.
    if ((mask & kItemSelected) != 0) item->setSelected((state & kItemSelected) != 0);
    if ((mask & kItemFocused) != 0 && (state & kItemFocused) != 0) list_->setCurrentItem(item);
}

std::vector<int> CRemoveMasterPrinterDlg::GetCheckedItems()
{
    std::vector<int> rows;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        if (list_->topLevelItem(row)->checkState(0) == Qt::Checked) rows.push_back(row);
    }
    return rows;
}

void CRemoveMasterPrinterDlg::DeleteItem(int row)
{
    // takeTopLevelItem() hands over ownership, so the item must be deleted here; for a row out of
    // range it returns null and nothing happens. Later rows move up by one: with rows 1 and 3
    // ticked, deleting 1 first turns 3 into 2, so several rows are deleted from the last to the
    // first.
    delete list_->takeTopLevelItem(row);
}

void CRemoveMasterPrinterDlg::accept()
{
    if (presenter_ == nullptr) {
        QDialog::accept();
        return;
    }
    // When RemovePrinters() returns false the dialog stays open with its list, and the user can
    // change the ticks or cancel.
    const bool removed = presenter_->RemovePrinters();
    CAlmAdmin::GetInstance().CountUp("DeletePrinterMIF");
    if (removed) QDialog::accept();
}
