/*
 * Prepares a backup file for a later restore, either from the Browse button or through Restore()
 * without showing the dialog. Both ways end in the presenter, and the outcome decides the shown
 * path and whether OK is enabled. Pressing OK saves the prepared path in the presenter before the
 * dialog closes, so the caller can fetch it afterwards.
 */
#include "win/TVL/medialist/restore_media_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kTitleId = 309;
constexpr uint32_t kGuideId = 1073;
constexpr uint32_t kBrowseId = 1105;

}  // namespace

CRestoreMediaDlg::CRestoreMediaDlg(CTVLDoc& document, int32_t languageId, QWidget* parent)
    : QDialog(parent),
      presenter_(document, languageId,
                 [this](const std::string& title, const std::string& message, ProgressRunner::Worker worker,
                        bool cancellable, std::function<void()> cancel) {
                     // An unshown dialog owns no progress window.
                     return RunMediaListProgress(isVisible() ? this : nullptr, title, message, std::move(worker),
                                                 cancellable, std::move(cancel));
                 })
{
    setObjectName("CRestoreMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));

    auto* guide = new QLabel(UiText(kGuideId), this);
    guide->setObjectName("static1073");
    guide->setWordWrap(true);
    path_ = new QLineEdit(this);
    path_->setObjectName("edit1074");
    path_->setReadOnly(true);
    path_->setMinimumWidth(420);
    auto* browse = new QPushButton(UiText(kBrowseId), this);
    browse->setObjectName("button1105");
    connect(browse, &QPushButton::clicked, this, [this] { OnReference(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    // OK stays disabled until a preparation succeeds, so the dialog cannot be accepted without a
    // prepared file.
    ok_->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Saved before accept(), so that the path is settled when exec() returns to the caller.
        presenter_.SaveRestorePath();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(guide, 0, 0, 1, 2);
    layout->addWidget(path_, 1, 0);
    layout->addWidget(browse, 1, 1);
    layout->setRowMinimumHeight(2, 8);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void CRestoreMediaDlg::OnReference()
{
    // The presenter reports the path to show through the callback, separately from the outcome,
    // which is used only for the OK button.
    const auto outcome = presenter_.OnReference(
        this, [this](const std::string& path) { path_->setText(QString::fromStdString(path)); });
    // Only these two outcomes touch OK. With any other, the button keeps its state, so a file
    // prepared earlier can still be accepted.
    if (outcome == RestoreMediaPresenter::Outcome::kPrepared) ok_->setEnabled(true);
    else if (outcome == RestoreMediaPresenter::Outcome::kFailed) ok_->setEnabled(false);
}

// Any result other than 1 leaves the path field as it was and disables OK. With `backupPath` "a"
// and `shownPath` "b", "a" is prepared and "b" is shown; with an empty `shownPath`, "a" is shown.
int CRestoreMediaDlg::Restore(const std::string& backupPath, const std::string& shownPath)
{
    const int prepared = presenter_.Restore(backupPath);
    // The dialog shown next offers the file the program was opened with,
    // as if it had been chosen here.
    if (prepared == 1) path_->setText(QString::fromStdString(shownPath.empty() ? backupPath : shownPath));
    ok_->setEnabled(prepared == 1);
    return prepared;
}
