/*
 * Shows the remembered printers for a single choice and acts as the view of a presenter that fills
 * the list and makes the decision. The first show starts the presenter, selection changes are
 * reported to it, and OK asks it to decide. It calls back here to show boxes, to read its data
 * under a progress dialog and to set the main window's title. These callbacks also work while the
 * dialog is hidden, because boxes then go to the owner window.
 */
#include "win/TVL/printers/select_master_printer_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/shell/progress_runner.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kTitleId = 1174;
constexpr uint32_t kReadMessageId = 1308;
// The one failure value of RunPrinterMifProgress, whatever the cause.
constexpr int kMifFailed = 54;

}  // namespace

CSelectMasterPrinterDlg::CSelectMasterPrinterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CSelectMasterPrinterDlg");
    setWindowTitle(UiText(361));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* intro = new QLabel(UiText(36101), this);
    intro->setObjectName("static36101");
    list_ = MakePrinterList(this, "list1766", false);
    intro->setBuddy(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    ok_->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectMasterPrinterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (presenter_ != nullptr) presenter_->OnSelectionChanged();
    });
    // A double click stands for OK, but calling accept() directly would bypass a disabled button,
    // hence the check.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ok_->isEnabled()) accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void CSelectMasterPrinterDlg::showEvent(QShowEvent* event)
{
    if (!initialised_) {
        // Set before the call, so a show event raised during InitDialog() does not start it again,
        // and a later show keeps the list.
        initialised_ = true;
        if (presenter_ != nullptr) presenter_->InitDialog();
    }
    QDialog::showEvent(event);
}

QWidget* CSelectMasterPrinterDlg::BoxOwner()
{
    // The owner is taken only if the dialog is hidden and an owner was set. Shown, or hidden
    // without an owner, the dialog itself is the parent.
    return isVisible() || owner_ == nullptr ? this : owner_;
}

WindowHandle CSelectMasterPrinterDlg::GetHwnd()
{
    return HandleOf(BoxOwner());
}

int CSelectMasterPrinterDlg::ShowMessage(uint32_t textId, uint32_t style)
{
    return ShowInfoBox(BoxOwner(), textId, style);
}

int CSelectMasterPrinterDlg::ShowMessageBox(uint32_t textId, uint32_t style)
{
    return ShowErrorBox(BoxOwner(), textId, style);
}

bool CSelectMasterPrinterDlg::ClearListAllItems()
{
    list_->clear();
    return true;
}

void CSelectMasterPrinterDlg::InsertItem(int row, const std::string& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(text));
    list_->insertTopLevelItem(row, item);
}

void CSelectMasterPrinterDlg::SetItemText(int row, int column, const std::string& text)
{
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(column, QString::fromStdString(text));
}

void CSelectMasterPrinterDlg::SetColumnWidth(int column, int width)
{
    if (width == kAutoSizeUseHeader)
        FitColumn(list_, column);
    else
        list_->setColumnWidth(column, width);
}

int CSelectMasterPrinterDlg::GetSelectedIndex()
{
    // A single remembered printer counts as selected even if no row is, so the decision can be
    // made without showing the dialog. The presenter's list is asked here, not the widget, which
    // may still be empty.
    if (presenter_ != nullptr && presenter_->PrinterList().size() == 1) return 0;
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void CSelectMasterPrinterDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

int CSelectMasterPrinterDlg::RunPrinterMifProgress(int32_t languageId, bool qualityParameters)
{
    // The local copy lets the worker capture the presenter itself rather than this dialog.
    CSelectMasterPrinterPresenter* presenter = presenter_;
    ProgressRequest request;
    request.titleId = kTitleId;
    request.messageId = kReadMessageId;
    request.worker = [presenter, languageId, qualityParameters] {
        return presenter != nullptr ? presenter->GetPrinterMif(languageId, qualityParameters) : kMifFailed;
    };
    // Starts as a failure, so only a value written by the progress run can turn it into success.
    int workerResult = kMifFailed;
    const int result = RunProgressRequest(BoxOwner(), request, &workerResult);
    // Success needs both a run that was not cancelled and a worker that returned 0. A cancelled
    // run whose worker returned 0 gives 54, and so does a finished run whose worker returned 3.
    return result == kProgressOk && workerResult == 0 ? 0 : kMifFailed;
}

void CSelectMasterPrinterDlg::SetFrameTitle(const std::string& title)
{
    // Without a main frame the title is dropped.
    if (CMainFrame* frame = GetMainFrame()) frame->setWindowTitle(QString::fromStdString(title));
}

void CSelectMasterPrinterDlg::accept()
{
    if (presenter_ == nullptr) {
        QDialog::accept();
        return;
    }
    // The decision comes first, since the two questions below ask for its outcome. If neither
    // holds, the dialog stays open for another choice. It also closes when a new discovery is
    // needed, so an accepted dialog alone does not mean that a printer was decided.
    presenter_->DecideMasterPrinter();
    if (presenter_->IsDecided() || presenter_->NeedsRediscover()) {
        CAlmAdmin::GetInstance().CountUp("UsePrinterMIF");
        QDialog::accept();
    }
}
