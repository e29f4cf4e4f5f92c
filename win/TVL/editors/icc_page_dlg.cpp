/*
 * Builds the page for importing ICC profiles and serves as the view of its presenter. Clicks and
 * choices go to the presenter, which answers through FillPurposes, SetExplanation and
 * SetShownFile.
 */
#include "win/TVL/editors/icc_page_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

CEditCustomIccDlg::CEditCustomIccDlg(CTVLDoc& document, QWidget* parent)
    : QWidget(parent), presenter_(document, *this)
{
    setObjectName("CEditCustomIccDlg");
    import_ = new QPushButton(UiText(kEditorTextImportIcc), this);
    import_->setObjectName("button1125");
    file_ = new QLineEdit(this);
    file_->setObjectName("edit1198");
    file_->setReadOnly(true);
    purposeLabel_ = new QLabel(UiLabel(1899), this);
    purposeLabel_->setObjectName("static1899");
    purposes_ = new QComboBox(this);
    purposes_->setObjectName("list1722");
    purposes_->setMinimumWidth(220);
    purposeLabel_->setBuddy(purposes_);
    explanation_ = new QLabel(this);
    explanation_->setObjectName("static1428");
    explanation_->setWordWrap(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(purposeLabel_, 0, 0);
    grid->addWidget(purposes_, 0, 1);
    grid->addWidget(explanation_, 1, 0, 1, 3);
    grid->addWidget(import_, 2, 0);
    grid->addWidget(file_, 2, 1, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    // The purpose is read at the moment of the click; with an empty list the index passed is -1.
    connect(import_, &QPushButton::clicked, this, [this] { presenter_.OnClickedImportIcc(purposes_->currentIndex()); });
    connect(purposes_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) presenter_.OnSelchangePriority(index);
    });
}

// The presenter is not told of the selection made here, because filling_ holds the signal back
// until the list is complete. The label is shown or hidden together with its list.
void CEditCustomIccDlg::FillPurposes(const std::vector<std::string>& texts, int selected, bool shown)
{
    filling_ = true;
    purposes_->clear();
    for (const std::string& text : texts) purposes_->addItem(QString::fromStdString(text));
    purposes_->setCurrentIndex(selected);
    filling_ = false;
    purposes_->setVisible(shown);
    purposeLabel_->setVisible(shown);
}

// An empty text hides the label, so it leaves no blank line in the grid.
void CEditCustomIccDlg::SetExplanation(const std::string& text)
{
    explanation_->setText(QString::fromStdString(text));
    explanation_->setVisible(!text.empty());
}

void CEditCustomIccDlg::SetShownFile(const std::string& path)
{
    file_->setText(QString::fromStdString(path));
}

// Reports the current purpose each time the page appears, which makes up for the selection that
// FillPurposes set silently. An empty list has index -1 and reports nothing.
void CEditCustomIccDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    import_->setFocus();
    if (purposes_->currentIndex() >= 0) presenter_.OnSelchangePriority(purposes_->currentIndex());
}
