/*
 * Asks a yes-or-no question with a check box, taking its texts from a table chosen by the
 * confirmation kind. The constructor builds the window; Run shows it and hands back both the
 * answer and the tick, storing nothing itself.
 */
#include "win/TVL/shell/confirmation_dlgs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "win/TVL/shell/shell_texts.h"

CConfirmationDlg::CConfirmationDlg(ConfirmationKind kind, QWidget* parent) : QDialog(parent)
{
    const ConfirmationTexts& texts = TextsOf(kind);
    setObjectName(kind == ConfirmationKind::UpdatePrinterDriverMedia ? "CConfirmUpdatePrinterDriverMediaDlg"
                                                                     : "CConfirmConnectInternetDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString title = UiText(kInfoCaptionId);
    if (title.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadString[IDS_MSG_TITLE_INFORMATION]");
    setWindowTitle(title);
    const QString explanation = UiText(texts.explanationId);
    // The failure text comes from the same table entry, so the log tells which question lost its
    // explanation. The dialog still opens.
    if (explanation.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", texts.loadFailure);

    auto* icon = new QLabel(this);
    // Taken from the current style, so the question icon has the size that style gives its message
    // boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    auto* text = new QLabel(explanation, this);
    text->setObjectName(QString("static%1").arg(texts.explanationId));
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    box_ = new QCheckBox(UiText(texts.checkBoxId), this);
    box_->setObjectName(QString("check%1").arg(texts.checkBoxId));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(box_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool CConfirmationDlg::Run(bool& ticked)
{
    const bool ok = exec() == QDialog::Accepted;
    // Read after the dialog has closed, on Cancel too, so the caller gets a definite value either
    // way. The box is not reset, so running the same object again starts from the last tick.
    ticked = box_->isChecked();
    return ok;
}
