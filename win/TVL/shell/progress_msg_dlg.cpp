/*
 * Runs one worker while a modal window shows its progress, and turns its end into IDOK or
 * IDCANCEL. DoModal starts the runner and enters the dialog's own event loop; what the runner
 * reports is queued to that loop and arrives through the IProgressView methods. Finished ends the
 * loop. OnCancel only passes the user's wish on to the runner, so the window stays until the
 * worker has ended.
 */
#include "win/TVL/shell/progress_msg_dlg.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"

namespace {

constexpr int kMinimumWidth = 420;

}  // namespace

CProgressMsgDlg::CProgressMsgDlg(const std::string& title, const std::string& message,
                                 ProgressRunner::Worker worker, QWidget* parent, bool cancellable,
                                 std::function<void()> cancelCallback, uint32_t cancelQuestionId)
    : QDialog(parent),
      worker_(std::move(worker)),
      message_(message),
      cancellable_(cancellable),
      cancelCallback_(std::move(cancelCallback)),
      cancelQuestionId_(cancelQuestionId != 0 ? cancelQuestionId : kDefaultCancelQuestionId)
{
    setObjectName("CProgressMsgDlg");
    setWindowTitle(QString::fromStdString(title));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, cancellable_);

    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QString::fromStdString(message), this);
    text_->setObjectName("text1437");
    text_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress1425");
    bar_->setTextVisible(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setObjectName("button2");
    cancel_->setAutoDefault(false);
    buttons->setVisible(cancellable_);
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });

    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    setMinimumWidth(kMinimumWidth);
}

CProgressMsgDlg::~CProgressMsgDlg() = default;

void CProgressMsgDlg::StartWorker()
{
    // The runner is kept after the worker ends, so a dialog runs its worker once and a second call
    // does nothing.
    if (runner_) return;
    if (options_.determinate) bar_->setRange(0, 99);
    else bar_->setRange(0, 0);  // a running bar
    options_.cancelCallback = cancelCallback_;
    // Events reach the window through its own queue; Qt drops them with the
    // window should it be gone.
    IProgressView& view = *this;
    runner_ = std::make_unique<ProgressRunner>(message_, worker_, options_, view, [this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    });
    runner_->Start();
}

int CProgressMsgDlg::DoModal()
{
    StartWorker();
    return exec() == kProgressCancel ? IDCANCEL : IDOK;
}

void CProgressMsgDlg::ShowMessage(const std::string& text)
{
    text_->setText(QString::fromStdString(text));
}

void CProgressMsgDlg::ShowPercent(int percent)
{
    // QProgressBar ignores a value outside its range: with 0 to 99, a report of 99 fills the bar
    // and 100 leaves it as it was.
    bar_->setValue(percent);
}

void CProgressMsgDlg::Finished(int dialogResult, int workerResult)
{
    workerResult_ = workerResult;
    // Also tells an OnCancel still waiting on its question to drop the answer, so the Yes given
    // below is not passed to the runner.
    ended_ = true;
    // A cancel question still open is answered: the worker has ended. It is
    // the one box this dialog opens over itself.
    for (QMessageBox* box : findChildren<QMessageBox*>())
        if (box->isVisible()) box->done(QMessageBox::Yes);
    unsetCursor();
    done(dialogResult);
}

void CProgressMsgDlg::OnCancel()
{
    if (!cancellable_ || ended_ || !runner_ || runner_->Stopping()) return;
    // The question runs an event loop of its own, in which the worker can end or this window be
    // destroyed; hence self is tested before any member is read again. Any answer but IDNO then
    // goes on to cancel.
    QPointer<CProgressMsgDlg> self(this);
    const int answer = ShowErrorMessage(static_cast<QWidget*>(this), cancelQuestionId_);
    if (self.isNull() || ended_ || answer == IDNO) return;
    cancel_->setEnabled(false);
    if (runner_->Cancel()) setCursor(Qt::WaitCursor);
}

// QDialog would take Escape as a reject and close the window while the worker still runs, so these
// keys stop here.
void CProgressMsgDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void CProgressMsgDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (cancellable_) OnCancel();
}
