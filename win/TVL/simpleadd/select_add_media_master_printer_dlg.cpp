#include "win/TVL/simpleadd/select_add_media_master_printer_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/printers/search_option_dlg.h"
#include "win/TVL/printers/select_printer_dlg.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr uint32_t kTitleId = 363;
constexpr uint32_t kStepFormatId = 1837;
constexpr uint32_t kCmdAboutBox = 32790;
constexpr uint32_t kCmdManual = 32791;
constexpr uint32_t kCmdLicence = 32792;

// `format` with its two numeric inserts ("%ld", "%d") filled in order.
std::string FillSteps(std::string format, int current, int count)
{
    for (const int value : {current, count}) {
        const size_t at = format.find('%');
        if (at == std::string::npos) break;
        size_t end = at + 1;
        while (end < format.size() && format[end] == 'l') ++end;
        if (end >= format.size()) break;
        format.replace(at, end - at + 1, std::to_string(value));
    }
    return format;
}

}  // namespace

CSelectAddMediaMasterPrinterDlg::CSelectAddMediaMasterPrinterDlg(CTVLDoc* document, QWidget* parent,
                                                                 PrinterSelectServices& services)
    : QDialog(parent), logic_(*this, document, services)
{
    setObjectName("CSelectAddMediaMasterPrinterDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    logic_.SetSimpleMode(true);

    auto* methodLabel = new QLabel(UiText(30501), this);
    method_ = new QComboBox(this);
    method_->setObjectName("combo1845");
    method_->addItem(UiText(1865), kSearchMethodAutomatic);
    method_->addItem(UiText(1866), kSearchMethodByAddress);
    methodLabel->setBuddy(method_);
    auto* search = new QPushButton(UiText(30502), this);
    search->setObjectName("button1846");
    search->setAutoDefault(false);
    auto* options = new QPushButton(UiText(30503), this);
    options->setObjectName("button1848");
    options->setAutoDefault(false);
    auto* listLabel = new QLabel(UiText(30504), this);
    list_ = MakePrinterList(this, "list1847", false);
    list_->setColumnWidth(0, 170);
    list_->setColumnWidth(1, 220);
    listLabel->setBuddy(list_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    ok_->setEnabled(false);

    auto* bar = new QMenuBar(this);
    QMenu* help = bar->addMenu(UiText(kMenuHelpTitleId));
    help->setObjectName(QString("menu%1").arg(kMenuHelpTitleId));
    QAction* manual = help->addAction(UiText(kCmdManual));
    manual->setObjectName(QString("command%1").arg(kCmdManual));
    connect(manual, &QAction::triggered, this, [this] { OpenWebManual(); });
    CTVLApp* app = GetTVLApp();
    // Without usage reporting there is no agreement to show.
    if (app != nullptr && app->Environment().Analytics().IsEnabled()) {
        QAction* licence = help->addAction(UiText(kCmdLicence));
        licence->setObjectName(QString("command%1").arg(kCmdLicence));
        connect(licence, &QAction::triggered, this, [app] {
            CLicenceAgreementDlg dialog(nullptr);
            CLicenceAgreementPresenter presenter(dialog, app->Environment().Analytics());
            dialog.exec();
        });
    }
    QAction* about = help->addAction(UiText(kCmdAboutBox));
    about->setObjectName(QString("command%1").arg(kCmdAboutBox));
    connect(about, &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });

    auto* layout = new QGridLayout(this);
    layout->setMenuBar(bar);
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
    resize(640, 360);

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

CSelectAddMediaMasterPrinterDlg::~CSelectAddMediaMasterPrinterDlg() = default;

int CSelectAddMediaMasterPrinterDlg::SetStepNumbers(int currentStep, int stepCount)
{
    currentStep_ = currentStep;
    stepCount_ = stepCount;
    return 1;
}

int CSelectAddMediaMasterPrinterDlg::UpdateStepCaption()
{
    // Rebuilt from the template's caption at each showing.
    setWindowTitle(UiText(kTitleId) + QString::fromStdString(FillSteps(LoadUiString(kStepFormatId), currentStep_,
                                                                        stepCount_)));
    return 0;
}

void CSelectAddMediaMasterPrinterDlg::showEvent(QShowEvent* event)
{
    UpdateStepCaption();
    QDialog::showEvent(event);
    // Each showing opens once the window is up, so that the progress dialog
    // has a visible owner.
    QTimer::singleShot(0, this, [this] { OnInit(); });
}

void CSelectAddMediaMasterPrinterDlg::OnInit()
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
    logic_.OnInitSimpleDialog(commandLine);
}

void CSelectAddMediaMasterPrinterDlg::OpenWebManual()
{
    CTVLApp* app = GetTVLApp();
    if (app == nullptr) return;
    CTVLGaManagementLib::GetInstance().SendStartHelpEvent("SID_ADDMEDIA1");
    CAlmAdmin::GetInstance().CountUp("OpenWebManualFM");
    WebManualRequest request = MainWindowWebManual(app->GetLanguageId());
    request.contentPart = "CTN=TVL%2Ftp191011.html%23TVL_tp191011_anc3";
    CAdmUtilLib& admin = app->Environment().AdminUtility();
    if (admin.StartWebManual == nullptr) return;
    admin.StartWebManual(this, request.baseUrl.c_str(), request.separator.c_str(), request.functionPart.c_str(),
                         nullptr, request.versionPart.c_str(), request.language, request.countryPart.c_str(),
                         request.contentPart.c_str());
}

int CSelectAddMediaMasterPrinterDlg::ShowSearchOption(std::string& communityName)
{
    SearchOptionDlg dialog(this);
    CSearchOptionPresenter presenter(&dialog, &communityName);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSelectAddMediaMasterPrinterDlg::ClearRows()
{
    list_->clear();
    return true;
}

void CSelectAddMediaMasterPrinterDlg::AddRow(const std::array<std::string, 3>& cells)
{
    auto* item = new QTreeWidgetItem(list_);
    for (int column = 0; column < 3; ++column) item->setText(column, QString::fromStdString(cells[column]));
}

void CSelectAddMediaMasterPrinterDlg::FitLastColumn()
{
    FitColumn(list_, 2);
}

int CSelectAddMediaMasterPrinterDlg::RowCount() const
{
    return list_->topLevelItemCount();
}

int CSelectAddMediaMasterPrinterDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

std::array<std::string, 3> CSelectAddMediaMasterPrinterDlg::RowCells(int row) const
{
    std::array<std::string, 3> cells;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        for (int column = 0; column < 3; ++column) cells[column] = item->text(column).toStdString();
    }
    return cells;
}

void CSelectAddMediaMasterPrinterDlg::SelectFirstRow()
{
    list_->setFocus();
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        list_->setCurrentItem(first);
        first->setSelected(true);
    }
}

void CSelectAddMediaMasterPrinterDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

int CSelectAddMediaMasterPrinterDlg::SearchMethodCode() const
{
    return method_->currentData().toInt();
}

int CSelectAddMediaMasterPrinterDlg::RunProgress(const ProgressRequest& request, int* workerResult)
{
    return RunProgressRequest(this, request, workerResult);
}

bool CSelectAddMediaMasterPrinterDlg::AskPrinterAddress(int* searchType, std::string* address)
{
    CSelectPrinterDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return false;
    *searchType = dialog.SearchType();
    *address = dialog.Address();
    return true;
}
