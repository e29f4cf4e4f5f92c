/*
 * Shows the registered media with check boxes and acts as the view of a presenter that decides
 * what the ticks and the Delete button do. Clicks and tick changes go to the presenter, which
 * answers through the private view methods: rows, status text, Delete state, progress window and
 * end of the dialog. The widgets must exist before the presenter is initialised, since those
 * methods use them unchecked. The help menu works beside this and depends on the application
 * object and the analytics setting.
 */
#include "win/TVL/medialist/remove_media_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
#include "win/TVL/medialist/media_check_list.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr uint32_t kTitleId = 365;
constexpr uint32_t kGuideId = 1809;
constexpr uint32_t kDeleteId = 1807;
constexpr uint32_t kCloseId = 1810;
constexpr uint32_t kManualId = 32791;
constexpr uint32_t kAboutId = 32790;
constexpr uint32_t kPrivacyId = 32792;

}  // namespace

// The presenter receives `*this` as its view while the widget pointers are still null. Keep its
// construction apart from Initialise(), which has to wait for the widgets.
CRemoveMediaDlg::CRemoveMediaDlg(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics, CTVLApp* app,
                                 QWidget* parent)
    : QDialog(parent), app_(app), analytics_(analytics), presenter_(document, languageId, analytics, *this)
{
    setObjectName("CRemoveMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));

    auto* menuBar = new QMenuBar(this);
    QMenu* help = menuBar->addMenu(UiText(kMenuHelpTitleId));
    help->setObjectName("menuHelp");
    QAction* manual = help->addAction(UiText(kManualId), this, [this] { OnManual(); });
    manual->setObjectName("command32791");
    // The manual's language and launcher come from the application object, so without one the
    // entry is shown disabled.
    manual->setEnabled(app_ != nullptr);
    // The privacy entry exists only while analytics are enabled at construction; a later change
    // does not add or remove it.
    if (analytics_.IsEnabled()) {
        QAction* privacy = help->addAction(UiText(kPrivacyId), this, [this] { OnPrivacyPolicy(); });
        privacy->setObjectName("command32792");
    }
    help->addSeparator();
    QAction* about = help->addAction(UiText(kAboutId), this, [this] { CAboutDlg(this).exec(); });
    about->setObjectName("command32790");

    auto* guide = new QLabel(UiText(kGuideId), this);
    guide->setObjectName("static1809");
    guide->setWordWrap(true);
    list_ = new MediaCheckList({{1826, 70}, {1827, 200}, {1828, 200}, {1833, 120}}, this);
    list_->setObjectName("list1806");
    list_->setMinimumHeight(300);
    list_->SetClickToggles(true);
    // The list reports only that some tick changed; the presenter can read the whole state back
    // through CheckedRows().
    list_->SetCheckChanged([this] { presenter_.OnCheckChanged(); });
    status_ = new QLabel(this);
    status_->setObjectName("static1808");

    delete_ = new QPushButton(UiText(kDeleteId), this);
    delete_->setObjectName("button1807");
    // Delete starts disabled and changes only through EnableDelete(), so the presenter alone
    // decides when a removal may start.
    delete_->setEnabled(false);
    connect(delete_, &QPushButton::clicked, this, [this] { presenter_.OnDelete(); });
    auto* close = new QPushButton(UiText(kCloseId), this);
    close->setObjectName("button1810");
    connect(close, &QPushButton::clicked, this, [this] { done(IDOK); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(delete_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(guide);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // Must stay last: the view methods use `list_`, `status_` and `delete_`, which are null until
    // the code above has made them.
    presenter_.Initialise();
}

CRemoveMediaDlg::~CRemoveMediaDlg() = default;

void CRemoveMediaDlg::ShowStatus(const std::string& text)
{
    status_->setText(QString::fromStdString(text));
}

void CRemoveMediaDlg::ShowRows(const std::vector<RegisteredMediaInfo>& rows)
{
    // The new rows replace the old ones. They are added in the order of `rows`, so that a position
    // in CheckedRows() can be matched to the same position in the vector given here.
    list_->clear();
    for (const RegisteredMediaInfo& row : rows)
        list_->AddRow({QString::fromStdString(row.panelName), QString::fromStdString(row.driverName),
                       QString::fromStdString(row.marks)});
    list_->clearSelection();
}

std::vector<bool> CRemoveMediaDlg::CheckedRows() const
{
    return list_->CheckedRows();
}

void CRemoveMediaDlg::EnableDelete(bool enabled)
{
    delete_->setEnabled(enabled);
}

mediacmd::ProgressOutcome CRemoveMediaDlg::RunProgress(const std::string& title, const std::string& message,
                                                       ProgressRunner::Worker worker, bool cancellable,
                                                       std::function<void()> cancel)
{
    // The worker and the cancel function are moved on, so neither may be used here after this
    // call. This dialog becomes the parent of the progress window.
    return RunMediaListProgress(this, title, message, std::move(worker), cancellable, std::move(cancel));
}

void CRemoveMediaDlg::EndDialog(int result)
{
    // Ends exec() with the presenter's own code, so the caller can tell a result such as 3 from an
    // ordinary close.
    done(result);
}

void CRemoveMediaDlg::OnManual()
{
    // The disabled menu entry already prevents this case, but everything below reads through
    // `app_`, so a direct call needs the check too.
    if (app_ == nullptr) return;
    // Both counts are taken before the launcher is checked, so they record the request for the
    // manual, not a successful start.
    analytics_.SendStartHelpEvent("SID_ADDMEDIA2");
    CAlmAdmin::GetInstance().CountUp("OpenWebManualFM");
    WebManualRequest request = MainWindowWebManual(app_->GetLanguageId());
    // The value is already percent-encoded: %2F is a slash and %23 a hash sign. Encoding it again
    // would turn each percent sign into %25 and change the target.
    request.contentPart = "CTN=TVL%2Ftp191011.html%23TVL_tp191011_anc4";
    CAdmUtilLib& admin = app_->Environment().AdminUtility();
    // The launcher is a function pointer and may be null; the request then ends without a message.
    if (admin.StartWebManual == nullptr) return;
    admin.StartWebManual(this, request.baseUrl.c_str(), request.separator.c_str(), request.functionPart.c_str(),
                         nullptr, request.versionPart.c_str(), request.language, request.countryPart.c_str(),
                         request.contentPart.c_str());
}

void CRemoveMediaDlg::OnPrivacyPolicy()
{
    CLicenceAgreementDlg dialog(nullptr);
    // The presenter is bound to the dialog before exec() and, being declared second, is destroyed
    // first, so its reference to the dialog stays valid.
    CLicenceAgreementPresenter presenter(dialog, analytics_);
    dialog.exec();
}
