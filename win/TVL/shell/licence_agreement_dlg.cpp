#include "win/TVL/shell/licence_agreement_dlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "platform/launcher.h"
#include "win/TVL/shell/shell_texts.h"

CLicenceAgreementDlg::CLicenceAgreementDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CLicenceAgreementDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString title = UiText(kAppNameId);
    if (title.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail load IDC_VSN_STX_APP_NAME");
    setWindowTitle(title);
    const QString terms = UiText(kPrivacyTextId);
    if (terms.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail load IDS_PRIVACY_POLICY");

    text_ = new QTextBrowser(this);
    text_->setObjectName("richedit1876");
    text_->setOpenLinks(false);
    text_->setHtml(LinkedText(terms));
    connect(text_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // Only web addresses: the text is ours, but a link is a link.
        if (url.scheme() == "https" || url.scheme() == "http") platform::OpenWithDesktop(url.toString().toStdString());
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* agree = buttons->addButton(UiText(kAgreeId), QDialogButtonBox::AcceptRole);
    agree->setObjectName("button1874");
    QPushButton* disagree = buttons->addButton(UiText(kDisagreeId), QDialogButtonBox::RejectRole);
    disagree->setObjectName("button1875");
    disagree->setAutoDefault(false);
    agree->setAutoDefault(false);
    connect(agree, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->Agree();
        accept();
    });
    connect(disagree, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->Disagree();
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(560, 380);
}

QString CLicenceAgreementDlg::LinkedText(const QString& text)
{
    static const QRegularExpression address(R"((https?://[^\s<>"]*[^\s<>".,;:!?)]))");
    QString html;
    qsizetype from = 0;
    for (auto match = address.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        html += text.mid(from, found.capturedStart() - from).toHtmlEscaped();
        const QString url = found.captured(1).toHtmlEscaped();
        // Whole on one line: a break after "https://" reads as two words.
        // The text engine may break after a slash or a hyphen (and takes no
        // inline "nowrap"), so each is joined to what follows by a word
        // joiner, which shows as nothing; the link itself stays as it is.
        QString shown = url;
        shown.replace(QRegularExpression("([/-])"), QStringLiteral("\\1\u2060"));
        html += "<a href=\"" + url + "\">" + shown + "</a>";
        from = found.capturedEnd();
    }
    html += text.mid(from).toHtmlEscaped();
    html.replace("\n", "<br>");
    return html;
}
