/*
 * Shows a modal step with a help menu, a button that opens the printer driver and a button that
 * ends the step. Showing the dialog and pressing those buttons reach the presenter, which can call
 * back through the view methods to confirm, show a message, look for a print queue or open the
 * driver. The two driver methods each build a short-lived result view and presenter from the
 * document and the stored driver services. Without a presenter the dialog still opens and closes.
 * Steps and services are to be set before DoModal, which blocks until the dialog ends.
 */
#include "win/TVL/printers/update_printer_driver_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/confirmation.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
#include "win/TVL/medialist/update_result_dlg.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr uint32_t kTitleId = 366;
constexpr uint32_t kExplanationId = 36601;
constexpr uint32_t kOpenDriverId = 1812;
constexpr uint32_t kFinishId = 1811;
constexpr uint32_t kStepFormatId = 1837;
// These three numbers serve only in the object names of the menu entries, such as "command32791";
// the captions come from the shared command ids.
constexpr int kCmdAboutBox = 32790;
constexpr int kCmdManual = 32791;
constexpr int kCmdLicence = 32792;

// "%ld" inserts filled in order.
QString StepText(long current, long total)
{
    std::string text = LoadUiString(kStepFormatId);
    // Each pass replaces the first insert still left, so the order of the list decides the order
    // in the text: with 2 and 3, "%ld/%ld" becomes "2/%ld" and then "2/3". A text with fewer
    // inserts ends the loop early and keeps what it has.
    for (long value : {current, total}) {
        const size_t at = text.find("%ld");
        if (at == std::string::npos) break;
        text.replace(at, 3, std::to_string(value));
    }
    return QString::fromStdString(text);
}

}  // namespace

CUpdatePrinterDriverDlg::CUpdatePrinterDriverDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), document_(document)
{
    setObjectName("CUpdatePrinterDriverDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    templateTitle_ = UiText(kTitleId);
    setWindowTitle(templateTitle_);
    BuildLayout();
}

CUpdatePrinterDriverDlg::~CUpdatePrinterDriverDlg() = default;

void CUpdatePrinterDriverDlg::BuildLayout()
{
    auto* bar = new QMenuBar(this);
    QMenu* help = bar->addMenu(UiText(kMenuHelpTitleId));
    help->setObjectName(QString("menu%1").arg(kMenuHelpTitleId));
    QAction* manual = help->addAction(UiText(kCmdWebManual));
    manual->setObjectName(QString("command%1").arg(kCmdManual));
    connect(manual, &QAction::triggered, this, &CUpdatePrinterDriverDlg::OnWebManual);
    CTVLApp* app = GetTVLApp();
    // Without analytics there is no licence agreement of its use to show.
    if (app != nullptr && app->Environment().Analytics().IsEnabled()) {
        QAction* licence = help->addAction(UiText(kCmdPrivacyPolicy));
        licence->setObjectName(QString("command%1").arg(kCmdLicence));
        connect(licence, &QAction::triggered, this, [this, app] {
            CLicenceAgreementDlg dialog(this);
            // Must exist before exec, because the buttons of the licence dialog report the answer
            // through its presenter.
            CLicenceAgreementPresenter presenter(dialog, app->Environment().Analytics());
            dialog.exec();
        });
    }
    QAction* about = help->addAction(UiText(kCmdAbout));
    about->setObjectName(QString("command%1").arg(kCmdAboutBox));
    connect(about, &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });

    auto* explanation = new QLabel(UiText(kExplanationId), this);
    explanation->setObjectName("static36601");
    explanation->setWordWrap(true);
    explanation->setMinimumWidth(420);
    auto* open = new QPushButton(UiText(kOpenDriverId), this);
    open->setObjectName("button1812");
    auto* finish = new QPushButton(UiText(kFinishId), this);
    finish->setObjectName("button1811");
    finish->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->UpdateDriver();
    });
    connect(finish, &QPushButton::clicked, this, &CUpdatePrinterDriverDlg::OnFinish);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(finish);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(explanation);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The window takes the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CUpdatePrinterDriverDlg::SetSteps(long current, long total)
{
    // Built from the stored title, not the current caption, so a second call replaces the step
    // instead of appending another.
    setWindowTitle(templateTitle_ + StepText(current, total));
}

void CUpdatePrinterDriverDlg::SetDriverServices(CUpdateResultPresenter::QueueSourceFactory queues,
                                                platform::ProcessLauncher* launcher)
{
    // The launcher is kept as a plain pointer and not owned here, so it must stay valid as long as
    // the dialog may open the driver.
    queues_ = std::move(queues);
    launcher_ = launcher;
}

int CUpdatePrinterDriverDlg::DoModal()
{
    // Any end other than accept, such as Escape, comes back as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CUpdatePrinterDriverDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once. The flag limits OnDialogInit to the first time a show
    // event arrives, ahead of OnDialogShow, which follows on each one.
    if (!initialised_) {
        initialised_ = true;
        if (presenter_ != nullptr) presenter_->OnDialogInit();
    }
    if (presenter_ != nullptr) presenter_->OnDialogShow();
}

void CUpdatePrinterDriverDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (presenter_ != nullptr) presenter_->OnDialogShow();
}

void CUpdatePrinterDriverDlg::OnFinish()
{
    // A refusal from the presenter leaves the dialog open. Otherwise it hears of the close while
    // the dialog is still up, and accept then makes DoModal return IDOK.
    if (presenter_ != nullptr && !presenter_->CanFinish()) return;
    if (presenter_ != nullptr) presenter_->OnDialogClose();
    accept();
}

int CUpdatePrinterDriverDlg::ConfirmExit()
{
    CConfirmUpdatePrinterDriverMediaDlg dialog(this);
    bool ticked = false;
    const bool ok = dialog.Run(ticked);
    // The tick is handed on together with the answer, for Cancel as well as OK; what is remembered
    // is decided there.
    StoreConfirmationAnswer(ConfirmationKind::UpdatePrinterDriverMedia, ok, ticked);
    return ok ? IDOK : IDCANCEL;
}

int CUpdatePrinterDriverDlg::ShowMessage(const std::string& text, uint32_t style)
{
    return ShowInfoText(this, text, style);
}

bool CUpdatePrinterDriverDlg::HasDriverQueue()
{
    // A result dialog that is never shown names the printer to the
    // presenter.
    CUpdateResultDlg view(document_, false, this);
    // Built anew for each call from the services set at that time. The presenter is declared after
    // the view it points to, so it is destroyed first.
    CUpdateResultPresenter presenter(&view, queues_, launcher_);
    return presenter.HasPrintQueue();
}

int CUpdatePrinterDriverDlg::OpenPrinterDriver()
{
    CUpdateResultDlg view(document_, true);
    view.SetOwnerWindow(this);
    CUpdateResultPresenter presenter(&view, queues_, launcher_);
    // The user asked for it with this step's button: no question before,
    // no notice after.
    presenter.confirm = 0;
    // Runs while the local view and presenter exist; both are gone once this method returns.
    presenter.StartDriverUtility();
    return 0;
}

void CUpdatePrinterDriverDlg::OnWebManual()
{
    CTVLApp* app = GetTVLApp();
    if (app == nullptr) return;
    // The usage event and the count come before the check of the manual function, so a request is
    // recorded even where no manual can be opened.
    app->Environment().Analytics().SendStartHelpEvent("SID_ADDMEDIA3");
    CAlmAdmin::GetInstance().CountUp("OpenWebManualFM");
    WebManualRequest request = MainWindowWebManual(app->GetLanguageId());
    // Replaces the content part of the main window's request, so the manual opens at this step's
    // section; the other parts stay the same.
    request.contentPart = "CTN=TVL%2Ftp191011.html%23TVL_tp191011_anc5";
    CAdmUtilLib& admin = app->Environment().AdminUtility();
    if (admin.StartWebManual == nullptr) return;
    admin.StartWebManual(this, request.baseUrl.c_str(), request.separator.c_str(), request.functionPart.c_str(),
                         nullptr, request.versionPart.c_str(), request.language, request.countryPart.c_str(),
                         request.contentPart.c_str());
}

void RunUpdatePrinterDriverStep(CTVLDoc& document, long current, long total, QWidget* parent)
{
    CUpdatePrinterDriverDlg dialog(document, parent);
    // Needs the dialog's address, so it comes second and is destroyed before the dialog. It must
    // be in place before DoModal, since the first show event already uses it.
    CUpdatePrinterDriverPresenter presenter(&dialog, document);
    dialog.SetSteps(current, total);
    dialog.DoModal();
}
