#include "win/TVL/printers/discover_master_printer_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/analytics/alm_admin.h"
#include "common/document/tvl_doc.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/printers/search_option_dlg.h"
#include "win/TVL/printers/select_printer_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

CDiscoverMasterPrinterDlg::CDiscoverMasterPrinterDlg(CTVLDoc* document, QWidget* parent,
                                                     PrinterSelectServices& services)
    : QDialog(parent), logic_(*this, document, services)
{
    setObjectName("CDiscoverMasterPrinterDlg");
    setWindowTitle(UiText(305));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* methodLabel = new QLabel(UiText(30501), this);
    method_ = new QComboBox(this);
    method_->setObjectName("combo1732");
    method_->addItem(UiText(1731), kSearchMethodAutomatic);
    method_->addItem(UiText(1733), kSearchMethodByAddress);
    method_->setCurrentIndex(0);
    methodLabel->setBuddy(method_);
    auto* search = new QPushButton(UiText(30502), this);
    search->setObjectName("button1084");
    search->setAutoDefault(false);
    auto* options = new QPushButton(UiText(30503), this);
    options->setObjectName("button1728");
    options->setAutoDefault(false);
    auto* listLabel = new QLabel(UiText(30504), this);
    list_ = MakePrinterList(this, "list1147", false);
    listLabel->setBuddy(list_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    ok_->setEnabled(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(methodLabel, 0, 0);
    layout->addWidget(method_, 0, 1);
    layout->addWidget(search, 0, 2);
    layout->setColumnStretch(1, 1);
    layout->addWidget(listLabel, 1, 0, 1, 3);
    layout->addWidget(list_, 2, 0, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(options);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom, 3, 0, 1, 3);

    connect(search, &QPushButton::clicked, this, [this] { logic_.OnSearchPrinter(); });
    connect(options, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->SaveCommunityName();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { logic_.DecideDiscoveredPrinter(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { logic_.OnPrinterListItemChanged(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ok_->isEnabled()) logic_.DecideDiscoveredPrinter();
    });
}

CDiscoverMasterPrinterDlg::~CDiscoverMasterPrinterDlg() = default;

void CDiscoverMasterPrinterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (initialised_) return;
    initialised_ = true;
    // The search starts once the window is up, so that the progress
    // dialog has a visible owner.
    QTimer::singleShot(0, this, [this] { OnInit(); });
}

void CDiscoverMasterPrinterDlg::OnInit()
{
    if (!searchOnOpen_) {
        logic_.LoadModelTable();
        return;
    }
    std::optional<DiscoverMasterPrinterDlgPresenter::DirectedSearch> commandLine;
    if (CTVLApp* app = GetTVLApp(); app != nullptr && app->startedWithPrinter) {
        app->startedWithPrinter = false;
        commandLine = DiscoverMasterPrinterDlgPresenter::DirectedSearch{
            DiscoverMasterPrinterDlgPresenter::CommandLineSearchType(app->addressText, app->addressIsUsb),
            app->addressText};
    }
    logic_.OnInitDialog(commandLine);
}

int CDiscoverMasterPrinterDlg::ShowSearchOption(std::string& communityName)
{
    SearchOptionDlg dialog(this);
    CSearchOptionPresenter presenter(&dialog, &communityName);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDiscoverMasterPrinterDlg::ClearRows()
{
    list_->clear();
    return true;
}

void CDiscoverMasterPrinterDlg::AddRow(const std::array<std::string, 3>& cells)
{
    auto* item = new QTreeWidgetItem(list_);
    for (int column = 0; column < 3; ++column) item->setText(column, QString::fromStdString(cells[column]));
}

void CDiscoverMasterPrinterDlg::FitLastColumn()
{
    FitColumn(list_, 2);
}

int CDiscoverMasterPrinterDlg::RowCount() const
{
    return list_->topLevelItemCount();
}

int CDiscoverMasterPrinterDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

std::array<std::string, 3> CDiscoverMasterPrinterDlg::RowCells(int row) const
{
    std::array<std::string, 3> cells;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        for (int column = 0; column < 3; ++column) cells[column] = item->text(column).toStdString();
    }
    return cells;
}

void CDiscoverMasterPrinterDlg::SelectFirstRow()
{
    list_->setFocus();
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        list_->setCurrentItem(first);
        first->setSelected(true);
    }
}

void CDiscoverMasterPrinterDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

int CDiscoverMasterPrinterDlg::SearchMethodCode() const
{
    return method_->currentData().toInt();
}

int CDiscoverMasterPrinterDlg::RunProgress(const ProgressRequest& request, int* workerResult)
{
    return RunProgressRequest(this, request, workerResult);
}

bool CDiscoverMasterPrinterDlg::AskPrinterAddress(int* searchType, std::string* address)
{
    CSelectPrinterDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return false;
    *searchType = dialog.SearchType();
    *address = dialog.Address();
    return true;
}

void CDiscoverMasterPrinterDlg::SetFrameTitle(const std::string& title)
{
    if (CMainFrame* frame = GetMainFrame()) frame->setWindowTitle(QString::fromStdString(title));
}

void CDiscoverMasterPrinterDlg::EndDialogOk()
{
    accept();
}
