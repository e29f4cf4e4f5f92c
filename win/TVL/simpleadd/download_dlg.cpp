#include "win/TVL/simpleadd/download_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

#include "common/foundation/ui_texts.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kCaptionId = 1174;
constexpr uint32_t kPromptMessageId = 1369;
constexpr uint32_t kUserLabelId = 34701;
constexpr uint32_t kPasswordLabelId = 34702;
constexpr uint32_t kSaveLabelId = 34703;
constexpr uint32_t kPromptHeadingId = 34704;
constexpr uint32_t kPromptRefusedId = 34705;
constexpr int kMinimumWidth = 420;

// The widget over which a window opens: the modal one, else the active one.
QWidget* ActiveWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// Runs `work` on the window thread and waits for it.
template <class Work>
void OnWindowThread(QObject* context, Work work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

bool AskOverWindow(QWidget* parent, const CredentialPromptRequest& request, CredentialAnswer* answer)
{
    CCredentialPromptDlg prompt(request, parent);
    if (prompt.exec() != QDialog::Accepted) return false;
    if (answer != nullptr) *answer = prompt.Answer();
    return true;
}

}  // namespace

// ---- the credential question ----

CCredentialPromptDlg::CCredentialPromptDlg(const CredentialPromptRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName("CCredentialPromptDlg");
    setWindowTitle(QString::fromStdString(request.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* heading = new QLabel(UiText(kPromptHeadingId), this);
    heading->setObjectName("static_heading");
    heading->setWordWrap(true);
    auto* message = new QLabel(QString::fromStdString(request.message), this);
    message->setObjectName("static_message");
    message->setWordWrap(true);
    user_ = new QLineEdit(this);
    user_->setObjectName("edit_user");
    password_ = new QLineEdit(this);
    password_->setObjectName("edit_password");
    password_->setEchoMode(QLineEdit::Password);
    save_ = new QCheckBox(UiText(kSaveLabelId), this);
    save_->setObjectName("check_save");
    save_->setChecked(request.save);

    auto* form = new QFormLayout;
    form->addRow(UiText(kUserLabelId), user_);
    form->addRow(UiText(kPasswordLabelId), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    ok_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    if (request.refused) {
        auto* refused = new QLabel(UiText(kPromptRefusedId), this);
        refused->setObjectName("static_refused");
        refused->setWordWrap(true);
        QFont bold = refused->font();
        bold.setBold(true);
        refused->setFont(bold);
        layout->addWidget(refused);
    }
    layout->addWidget(message);
    layout->addLayout(form);
    layout->addWidget(save_);
    layout->addWidget(buttons);
    setMinimumWidth(kMinimumWidth);

    connect(user_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(!user_->text().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CredentialAnswer CCredentialPromptDlg::Answer() const
{
    CredentialAnswer answer;
    answer.user = user_->text().toStdString();
    answer.password = password_->text().toStdString();
    answer.save = save_->isChecked();
    return answer;
}

// ---- the download window ----

CDownloadDialog::CDownloadDialog(std::string url, std::string destinationPath, QWidget* parent)
    : QDialog(parent), url_(std::move(url)), destination_(std::move(destinationPath))
{
    setObjectName("CDownloadDialog");
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName("static1424");
    messageLabel_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress1425");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    // The moving picture of a download of unknown length: a running bar.
    animation_ = new QProgressBar(this);
    animation_->setObjectName("animate1426");
    animation_->setRange(0, 0);
    animation_->setTextVisible(false);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("static1427");
    statusLabel_->setProperty("tvlMayBeEmpty", true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setObjectName("button2");
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(bar_);
    layout->addWidget(animation_);
    layout->addWidget(statusLabel_);
    layout->addWidget(buttons);
    setMinimumWidth(kMinimumWidth);
}

CDownloadDialog::~CDownloadDialog()
{
    // The window ends only after the worker reported; should it go another
    // way, the download is stopped before the thread is joined.
    if (worker_.joinable() && !cancelRequested_.exchange(true)) CQunhdlLib::GetInstance().RequestCancel();
}

void CDownloadDialog::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void CDownloadDialog::SetMessageText(const std::string& text)
{
    message_ = text;
    messageLabel_->setText(QString::fromStdString(text));
}

void CDownloadDialog::RefreshStatusText()
{
    statusLabel_->setText(QString::fromStdString(status_));
}

void CDownloadDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    messageLabel_->setText(QString::fromStdString(message_));
    statusLabel_->setText(QString::fromStdString(status_));
    bar_->setVisible(progressMode_ != 0);
    animation_->setVisible(progressMode_ == 0);
    promptTexts_ = {LoadUiString(kCaptionId), LoadUiString(kPromptMessageId)};

    CredentialServices services = services_;
    if (services.prompt == nullptr) services.prompt = this;
    services.cancelled = [this] { return cancelRequested_.load(); };
    worker_ = std::jthread([this, services] {
        const uint32_t result = DownloadWithCredentials(url_, destination_, this, &promptTexts_, expectedSize_,
                                                        services);
        QMetaObject::invokeMethod(this, [this, result] { OnDownloadDone(result); }, Qt::QueuedConnection);
    });
}

void CDownloadDialog::OnDownloadProgress(uint32_t bytesReceived)
{
    QMetaObject::invokeMethod(this, [this, bytesReceived] { OnProgress(bytesReceived); }, Qt::QueuedConnection);
}

bool CDownloadDialog::Ask(const CredentialPromptRequest& request, CredentialAnswer* answer)
{
    bool answered = false;
    OnWindowThread(this, [&] { answered = AskOverWindow(this, request, answer); });
    return answered;
}

void CDownloadDialog::OnProgress(uint32_t received)
{
    if (cancelled_ || cancelRequested_.load()) return;
    const int percent = DownloadPercent(received, totalSize_);
    if (percent >= 0) bar_->setValue(percent);
}

void CDownloadDialog::OnDownloadDone(uint32_t result)
{
    if (worker_.joinable()) worker_.join();
    result_ = result;
    if (result == CQunhdlLib::kCancelled) {
        cancelled_ = true;
        done(QDialog::Rejected);
    } else {
        done(QDialog::Accepted);
    }
}

void CDownloadDialog::OnCancel()
{
    if (!cancel_->isEnabled()) return;
    cancel_->setEnabled(false);
    if (!cancelRequested_.exchange(true)) {
        CQunhdlLib& lib = CQunhdlLib::GetInstance();
        if (lib.LoadLibrary() == 0) lib.RequestCancel();
    }
}

void CDownloadDialog::reject()
{
    // The window ends when the downloader has stopped, never before.
    OnCancel();
}

void CDownloadDialog::closeEvent(QCloseEvent* event)
{
    OnCancel();
    event->ignore();
}

// ---- the program's seam ----

uint32_t QtDownloadService::Run(const DownloadDialogRequest& request, bool& cancelled)
{
    uint32_t result = CQunhdlLib::kFailed;
    bool wasCancelled = false;
    OnWindowThread(qApp, [&] {
        CDownloadDialog dialog(request.url, request.targetPath, ActiveWindow());
        dialog.SetTitle(request.caption);
        dialog.SetMessageText(request.message);
        dialog.SetStatusText("");
        dialog.SetProgressMode(1);
        dialog.SetTotalSize(static_cast<uint32_t>(std::min<uint64_t>(request.expectedSize, UINT32_MAX)));
        dialog.SetExpectedSize(request.expectedSize);
        dialog.exec();
        wasCancelled = dialog.IsCancelled();
        result = dialog.GetResult();
    });
    cancelled = wasCancelled;
    return result;
}
