/*
 * Builds two dialogs that edit a panel, a driver and an English name, on a shared base that owns
 * the three edits and the layout. User typing runs from an edit through the virtual NameChanged to
 * the presenter, which gets the dialog as its view together with all three texts. Answers come
 * back through the view methods, which fill, enable or focus the edits or end the dialog. The base
 * constructor has to run first, because the derived ones append their buttons to the layout it
 * creates. The first fill happens once, on the first show or on an earlier Initialise.
 */
#include "win/TVL/editors/media_name_dlgs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/message_box.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

// The ids end up only in object names such as edit1063 or static1068, by which a widget can be
// found. They differ between the two dialogs, while the rows and their order are the same.
CMediaNameDlgBase::CMediaNameDlgBase(QWidget* parent, int panelId, int driverId, int englishId, int englishLabelId)
    : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const auto edit = [this](int id) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString("edit%1").arg(id));
        line->setMinimumWidth(320);
        // textEdited is raised by typing but not by setText, so ShowNames does not report its own
        // changes. NameChanged is pure virtual here; the call works because it runs only after the
        // derived object is complete.
        connect(line, &QLineEdit::textEdited, this, [this] {
            if (!filling_) NameChanged();
        });
        return line;
    };
    panel_ = edit(panelId);
    driver_ = edit(driverId);
    english_ = edit(englishId);
    englishLabel_ = new QLabel(UiLabel(kEditorTextEnglishPanelName), this);
    englishLabel_->setObjectName(QString("static%1").arg(englishLabelId));
    auto* form = new QFormLayout;
    form->addRow(UiLabel(kEditorTextPanelName), panel_);
    form->addRow(UiLabel(kEditorTextDriverName), driver_);
    form->addRow(englishLabel_, english_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Ties the window to its size hint: the user cannot resize it, and it shrinks when
    // HideEnglishPanel removes a row.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string CMediaNameDlgBase::Text(QLineEdit* edit) const
{
    return edit->text().toStdString();
}

void CMediaNameDlgBase::ShowNames(const std::string& panel, const std::string& driver, const std::string& englishPanel)
{
    filling_ = true;
    const auto set = [](QLineEdit* edit, const std::string& text) {
        const QString value = QString::fromStdString(text);
        // setText moves the cursor to the end and drops the undo history, so an edit that already
        // holds the value is left alone. This matters when the names are shown again while the
        // user is typing.
        if (edit->text() != value) edit->setText(value);
    };
    set(panel_, panel);
    set(driver_, driver);
    set(english_, englishPanel);
    filling_ = false;
}

void CMediaNameDlgBase::EnableEnglishPanel(bool enabled)
{
    english_->setEnabled(enabled);
}

void CMediaNameDlgBase::HideEnglishPanel()
{
    englishLabel_->hide();
    english_->hide();
}

void CMediaNameDlgBase::FocusName(MediaNameField field)
{
    // Any field other than kPanel and kDriver means the English edit.
    QLineEdit* edit = field == MediaNameField::kPanel ? panel_ : field == MediaNameField::kDriver ? driver_ : english_;
    edit->setFocus();
    edit->selectAll();
}

void CMediaNameDlgBase::EndDialog(int result)
{
    // Translates Windows ids to Qt results: IDOK becomes Accepted, IDCANCEL (2) becomes Rejected
    // (0). Another code passes unchanged, so it can reach the caller of exec().
    done(result == IDOK ? QDialog::Accepted : result == IDCANCEL ? QDialog::Rejected : result);
}

// ---- new custom media ---------------------------------------------------------------

CDecideMediaNameDlg::CDecideMediaNameDlg(CDecideMediaNamePresenter& presenter, QWidget* parent)
    : CMediaNameDlgBase(parent, 1063, 1065, 1069, 1068), presenter_(presenter)
{
    setObjectName("CDecideMediaNameDlg");
    setWindowTitle(UiText(kEditorTextDecideNameTitle));
    auto* guide = new QLabel(UiText(kEditorTextDecideNameGuide), this);
    guide->setWordWrap(true);
    // Puts the guide above the name rows. The cast relies on the base constructor having installed
    // a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, guide);
    auto* buttons = new QDialogButtonBox(this);
    auto* back = buttons->addButton(UiText(kEditorTextBack), QDialogButtonBox::ResetRole);
    back->setObjectName("button1056");
    decide_ = buttons->addButton(UiText(kEditorTextDecide), QDialogButtonBox::AcceptRole);
    decide_->setObjectName("button1083");
    decide_->setDefault(true);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("button2");
    cancel->setText(UiText(kEditorTextCancel));
    connect(back, &QPushButton::clicked, this, [this] { presenter_.OnBack(*this); });
    // The click does not close the dialog by itself; it hands the names to the presenter, and the
    // view's EndDialog is there to close it.
    connect(decide_, &QPushButton::clicked, this,
            [this] { presenter_.OnDecide(*this, Text(panel_), Text(driver_), Text(english_)); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

void CDecideMediaNameDlg::showEvent(QShowEvent* event)
{
    CMediaNameDlgBase::showEvent(event);
    // A widget can be shown more than once, and names already typed must not be replaced by a
    // second initialisation.
    if (!initialised_) Initialise();
}

bool CDecideMediaNameDlg::Initialise()
{
    // Set before the presenter is called, so a show event arriving during that call does not start
    // it again.
    initialised_ = true;
    return presenter_.OnInitDialog(*this);
}

void CDecideMediaNameDlg::EnableAccept(bool enabled)
{
    decide_->setEnabled(enabled);
}

void CDecideMediaNameDlg::NameChanged()
{
    presenter_.OnNameChanged(*this, Text(panel_), Text(driver_), Text(english_));
}

int CDecideMediaNameDlg::Run()
{
    const int result = exec();
    // Undoes the mapping of EndDialog, so callers see Windows ids: IDCANCEL went in as 2, left
    // exec() as 0 and becomes IDCANCEL again. Closing the window also gives Rejected and so
    // IDCANCEL.
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

// ---- rename -----------------------------------------------------------------------------

CEditMediaNameDlg::CEditMediaNameDlg(CTVLDoc& document, QWidget* parent, RenameSteps steps)
    : CMediaNameDlgBase(parent, 1152, 1154, 1157, 1156), presenter_(document, std::move(steps))
{
    setObjectName("CEditMediaNameDlg");
    setWindowTitle(UiText(kEditorTextRenameTitle));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    ok_->setText(UiText(kEditorTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kEditorTextCancel));
    // OK is wired to the button itself and the box's accepted signal stays unconnected, so nothing
    // accepts the dialog before the presenter has seen the names. Cancel needs no check and goes
    // straight to reject.
    connect(ok_, &QPushButton::clicked, this,
            [this] { presenter_.OnOk(*this, Text(panel_), Text(driver_), Text(english_)); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

void CEditMediaNameDlg::showEvent(QShowEvent* event)
{
    CMediaNameDlgBase::showEvent(event);
    if (!initialised_) Initialise();
}

bool CEditMediaNameDlg::Initialise()
{
    initialised_ = true;
    return presenter_.OnInitDialog(*this);
}

void CEditMediaNameDlg::EnableAccept(bool enabled)
{
    ok_->setEnabled(enabled);
}

void CEditMediaNameDlg::NameChanged()
{
    presenter_.OnNameChanged(*this, Text(panel_), Text(driver_), Text(english_));
}
