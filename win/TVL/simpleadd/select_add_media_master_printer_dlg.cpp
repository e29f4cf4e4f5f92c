#include "win/TVL/simpleadd/select_add_media_master_printer_dlg.h"

#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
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
    : CMasterPrinterSearchDlg(document, parent, services, {1845, 1865, 1866, 1846, 1848, 1847}, true)
{
    setObjectName("CSelectAddMediaMasterPrinterDlg");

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
    Layout()->setMenuBar(bar);
    resize(640, 360);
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
    QTimer::singleShot(0, this, [this] { OpenSearch(); });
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
