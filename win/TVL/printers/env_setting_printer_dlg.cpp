/*
 * Shows a language list and an internet check box, which the presenter fills and reads through the
 * view calls. The presenter must be set before the first show, because InitDialog is called then
 * and not again. Each language row carries its id as item data; rows are found and the choice is
 * read back by that id, not by the text.
 */
#include "win/TVL/printers/env_setting_printer_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

CEnvSettingPrinterDlg::CEnvSettingPrinterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEnvSettingPrinterDlg");
    setWindowTitle(UiText(360));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    languages_ = new QComboBox(this);
    languages_->setObjectName("combo1778");
    languages_->setMinimumWidth(240);
    internet_ = new QCheckBox(UiText(1760), this);
    internet_->setObjectName("check1760");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnvSettingPrinterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(UiText(36001), languages_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(internet_);
    layout->addWidget(buttons);
    // Ties the window to the size its layout asks for, so it grows with longer texts and cannot be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CEnvSettingPrinterDlg::showEvent(QShowEvent* event)
{
    if (!initialised_) {
        initialised_ = true;
        if (presenter_ != nullptr) presenter_->InitDialog();
    }
    QDialog::showEvent(event);
}

int CEnvSettingPrinterDlg::ShowMessage(uint32_t textId, uint32_t style)
{
    return ShowInfoBox(this, textId, style);
}

int CEnvSettingPrinterDlg::ShowMessageBox(uint32_t textId, uint32_t style)
{
    return ShowErrorBox(this, textId, style);
}

LANGID CEnvSettingPrinterDlg::GetSelectedLanguage()
{
    const QVariant data = languages_->currentData();
    // An empty selection gives index -1, and a row that never got SetLanguageData has no valid
    // data. Both end in the default id, which the caller cannot tell from a real choice.
    if (languages_->currentIndex() < 0 || !data.isValid()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail language comb box index.");
        return kDefaultLanguageId;
    }
    return static_cast<LANGID>(data.toUInt());
}

int CEnvSettingPrinterDlg::FindLanguageIndex(LANGID language)
{
    // Searches with the same unsigned type that SetLanguageData stores. An id that is not listed
    // gives 0, the first row, and not -1.
    const int index = languages_->findData(static_cast<unsigned>(language));
    return index < 0 ? 0 : index;
}

void CEnvSettingPrinterDlg::AddLanguage(const std::string& text)
{
    languages_->addItem(QString::fromStdString(text));
}

void CEnvSettingPrinterDlg::InsertLanguage(int index, const std::string& text)
{
    // Qt appends when the index is past the end: with 2 rows, index 5 creates row 2, and
    // SetLanguageData must then be given 2.
    languages_->insertItem(index, QString::fromStdString(text));
}

void CEnvSettingPrinterDlg::SetLanguageData(int index, LANGID language)
{
    languages_->setItemData(index, static_cast<unsigned>(language));
}

void CEnvSettingPrinterDlg::SelectLanguage(int index)
{
    // An index past the end clears the selection: with 3 rows, 3 becomes -1, and
    // GetSelectedLanguage then falls back to the default id.
    languages_->setCurrentIndex(index < languages_->count() ? index : -1);
}

uint32_t CEnvSettingPrinterDlg::GetInternetAccess()
{
    return internet_->isChecked() ? kInternetAllowed : kInternetDenied;
}

void CEnvSettingPrinterDlg::SetInternetAccess(uint32_t value)
{
    // A value other than kInternetAllowed clears the box and so reads back as kInternetDenied.
    internet_->setChecked(value == kInternetAllowed);
}

void CEnvSettingPrinterDlg::accept()
{
    // Called before the base class hides the window, so the controls are as the user left them and
    // a box shown meanwhile has a visible owner.
    if (presenter_ != nullptr) presenter_->ApplySettings();
    QDialog::accept();
}
