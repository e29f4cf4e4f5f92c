/*
 * Asks for an input bin and a paper size through two combo boxes filled once from the presenter
 * during construction. Both constructors differ only in how they set up the presenter and then
 * share one build step. If the presenter reports that there is no input bin, exec returns a
 * rejection without showing the window. OK sends the chosen texts to the presenter, which decides
 * whether the dialog may close.
 */
#include "win/TVL/editors/select_inputbin_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

CSelectInputbinDlg::CSelectInputbinDlg(CTVLDoc& document, int mode, QWidget* parent)
    : QDialog(parent), presenter_(document, mode)
{
    Build();
}

// Takes an explicit list of codes and always uses the calibration mode.
CSelectInputbinDlg::CSelectInputbinDlg(CTVLDoc& document, const std::vector<int>& codes, QWidget* parent)
    : QDialog(parent), presenter_(document, kInputbinModeCalibration, codes)
{
    Build();
}

void CSelectInputbinDlg::Build()
{
    setObjectName("CSelectInputbinDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextInputBinTitle));
    bins_ = new QComboBox(this);
    bins_->setObjectName("list1258");
    bins_->setMinimumWidth(260);
    sizes_ = new QComboBox(this);
    sizes_->setObjectName("list1532");
    auto* form = new QFormLayout;
    form->addRow(UiText(kEditorTextInputBin), bins_);
    form->addRow(UiText(kEditorTextPaperSize), sizes_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("button1");
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kEditorTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kEditorTextCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    CSelectInputbinPresenter::Items items;
    // The dialog is still hidden while it is being built, so the parent is passed as the window
    // handle.
    presenter_.OnInitDialog(&items, static_cast<WindowHandle>(parentWidget()));
    noInputbin_ = items.noInputbin;
    for (const std::string& bin : items.bins) bins_->addItem(QString::fromStdString(bin));
    // An empty list gets -1, no selection, and binSelected is then ignored. Sizes have no
    // preselection from the presenter and start at the first entry.
    bins_->setCurrentIndex(items.bins.empty() ? -1 : items.binSelected);
    for (const std::string& size : items.sizes) sizes_->addItem(QString::fromStdString(size));
    sizes_->setCurrentIndex(items.sizes.empty() ? -1 : 0);
}

int CSelectInputbinDlg::exec()
{
    if (noInputbin_) {
        // QDialog::exec would set the result itself; as it is skipped here, result() is set to
        // agree with the returned value.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void CSelectInputbinDlg::OnOk()
{
    // The presenter receives the shown texts, not indexes, so they must match the strings it
    // supplied; an empty combo box gives an empty string. A false answer keeps the dialog open.
    if (presenter_.OnOk(bins_->currentText().toStdString(), sizes_->currentText().toStdString())) accept();
}
