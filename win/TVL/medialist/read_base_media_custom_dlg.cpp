/*
 * Lets the user choose between a download and a local package file, and passes that choice to the
 * presenter, which does the read. Each change of source or file runs UpdateButtons(), which
 * derives the enabled controls from the radio buttons and the presenter's package path. OnRead()
 * closes the dialog on result 0 and otherwise leaves it open for another try. With auto start, the
 * first show event queues the same OnRead() that the button calls.
 */
#include "win/TVL/medialist/read_base_media_custom_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

#include "common/foundation/file_pickers.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/add_media_list_control.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kTitleId = 330;
constexpr uint32_t kExplanationId = 1252;
constexpr uint32_t kInternetId = 1250;
constexpr uint32_t kLocalId = 1251;
constexpr uint32_t kReferenceId = 1780;
constexpr uint32_t kReadId = 1254;

}  // namespace

CReadBaseMediaCustomDlg::CReadBaseMediaCustomDlg(CTVLDoc& document, std::vector<std::string> requiredBaseIds,
                                                 bool autoStart, QWidget* parent)
    : QDialog(parent), presenter_(document, std::move(requiredBaseIds)), autoStart_(autoStart)
{
    setObjectName("CReadBaseMediaCustomDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));
    // The progress window gets this dialog as its parent. Capturing `this` is sound because the
    // presenter is a member and does not outlive the dialog.
    presenter_.Services().runProgress = [this](const std::string& title, const std::string& message,
                                               ProgressRunner::Worker worker) {
        return RunUncancellableProgress(title, message, std::move(worker), this);
    };

    auto* explanation = new QLabel(UiText(kExplanationId), this);
    explanation->setObjectName("static1252");
    explanation->setWordWrap(true);
    internet_ = new QRadioButton(UiText(kInternetId), this);
    internet_->setObjectName("radio1250");
    // Checked before the toggled signals are connected: UpdateButtons() uses the other radio
    // button, the path field and both push buttons, which are still null here.
    internet_->setChecked(true);
    local_ = new QRadioButton(UiText(kLocalId), this);
    local_->setObjectName("radio1251");
    package_ = new QLineEdit(this);
    package_->setObjectName("edit1253");
    // The path can only come from the file dialog, so the field and the presenter's path do not
    // drift apart through typing.
    package_->setReadOnly(true);
    package_->setMinimumWidth(320);
    reference_ = new QPushButton(UiText(kReferenceId), this);
    reference_->setObjectName("button1780");
    read_ = new QPushButton(UiText(kReadId), this);
    read_->setObjectName("button1254");
    read_->setDefault(true);
    auto* cancel = new QPushButton(CancelText(), this);
    cancel->setObjectName("button2");

    connect(internet_, &QRadioButton::toggled, this, &CReadBaseMediaCustomDlg::UpdateButtons);
    connect(local_, &QRadioButton::toggled, this, &CReadBaseMediaCustomDlg::UpdateButtons);
    connect(reference_, &QPushButton::clicked, this, &CReadBaseMediaCustomDlg::OnReference);
    connect(read_, &QPushButton::clicked, this, &CReadBaseMediaCustomDlg::OnRead);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(explanation, 0, 0, 1, 3);
    layout->addWidget(internet_, 1, 0, 1, 3);
    layout->addWidget(local_, 2, 0, 1, 3);
    layout->addWidget(package_, 3, 1);
    layout->addWidget(reference_, 3, 2);
    layout->setColumnMinimumWidth(0, 16);
    layout->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(read_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 4, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Sets the first state by hand, as no signal has fired yet: with the download chosen, Read is
    // enabled and the file controls are not.
    UpdateButtons();
}

int CReadBaseMediaCustomDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CReadBaseMediaCustomDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event, for example after being hidden; `started_` limits
    // the automatic read to the first.
    if (!autoStart_ || started_) return;
    started_ = true;
    // Queued instead of called, so that the show event finishes before the read opens windows or
    // closes this dialog.
    QTimer::singleShot(0, this, &CReadBaseMediaCustomDlg::OnRead);
}

void CReadBaseMediaCustomDlg::UpdateButtons()
{
    reference_->setEnabled(local_->isChecked());
    package_->setEnabled(local_->isChecked());
    // A download needs no file, a local read does. With the local source and an empty path Read is
    // disabled; once OnReference() has stored a path it is enabled.
    read_->setEnabled(internet_->isChecked() || !presenter_.LocalPackagePath().empty());
}

void CReadBaseMediaCustomDlg::OnReference()
{
    // The list of filter ids ends with 0.
    const uint32_t filter[] = {kAmFileFilterId, 0};
    std::string path;
    // Cancelling the file dialog skips this block, so a file chosen earlier stays in the presenter
    // and in the field.
    if (ShowFileDialog(FileKind::Package, true, nullptr, filter, {}, this, path) == IDOK) {
        presenter_.SetLocalPackagePath(path);
        package_->setText(QString::fromStdString(path));
    }
    UpdateButtons();
}

void CReadBaseMediaCustomDlg::OnRead()
{
    // No wait cursor of our own: the download and the read show their own
    // dialogs, and a failure its message box.
    const uint32_t result = presenter_.OnRead(local_->isChecked(), this);
    if (result == 0) {
        accept();
        return;
    }
    // The field follows the presenter: it is emptied only when the presenter holds no path after
    // the failed read. UpdateButtons() then disables Read for the local source until a new file is
    // chosen.
    if (presenter_.LocalPackagePath().empty()) package_->clear();
    UpdateButtons();
}
