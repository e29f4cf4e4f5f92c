/*
 * Builds a fixed-size box from the application icon, texts loaded by id and version data read from
 * the program. Everything happens in the constructor, so the caller only has to run it.
 */
#include "win/TVL/shell/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/foundation/verinfo.h"
#include "win/TVL/shell/shell_texts.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CAboutDlg");
    setWindowTitle(UiText(kAboutTitleId));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const QString name = UiText(kAppNameId);
    // A missing text is logged and leaves its label blank; the box opens all the same.
    if (name.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadAppName");
    const std::string version = ReadAppVersion();
    const std::string format = LoadUiString(kVersionFormatId);
    if (format.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStringVersionResouce");
    std::string copyright;
    if (!viGetInfoString(copyright)) TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to viGetInfoString(%s)", "LegalCopyright");

    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    // The size is an upper limit: an icon with smaller images only is not scaled up.
    icon->setPixmap(ApplicationIcon().pixmap(48, 48));
    auto* nameLabel = new QLabel(name, this);
    nameLabel->setObjectName("static1174");
    QFont bold = nameLabel->font();
    bold.setBold(true);
    nameLabel->setFont(bold);
    auto* versionLabel = new QLabel(FormatUiText(format, version), this);
    versionLabel->setObjectName("static1176");
    auto* copyrightLabel = new QLabel(QString::fromStdString(copyright), this);
    copyrightLabel->setObjectName("static1181");
    copyrightLabel->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The icon spans rows 0 to 2 of the first column, beside the three labels; the button row
    // below spans both columns.
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(nameLabel, 0, 1);
    layout->addWidget(versionLabel, 1, 1);
    layout->addWidget(copyrightLabel, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
