/*
 * Asks for one printer address, either as four IPv4 fields that behave like a single input or as
 * an IPv6 text. The constructor builds the controls and fills them from the remembered preset.
 * Edits in an IPv4 field pass through OnFieldEdited, which may spread the text over the others,
 * and eventFilter moves the cursor between fields. Each change ends in UpdateControls, which
 * enables the input of the chosen kind and sets OK. accept() has the input checked and keeps the
 * search type and address for the caller to read afterwards.
 */
#include "win/TVL/printers/select_printer_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <algorithm>

#include "common/foundation/message_box.h"
#include "common/printer_select/printer_address.h"
#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

CSelectPrinterDlg::CSelectPrinterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CSelectPrinterDlg");
    setWindowTitle(UiText(313));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* intro = new QLabel(UiText(31301), this);
    intro->setObjectName("static31301");
    ipv4_ = new QRadioButton(UiText(31302), this);
    ipv4_->setObjectName("radio1165");
    ipv6_ = new QRadioButton(UiText(31303), this);
    ipv6_->setObjectName("radio1043");
    auto* group = new QButtonGroup(this);
    group->addButton(ipv4_);
    group->addButton(ipv6_);

    // The four fields of an IPv4 address, each 0 to 255 or blank. A field
    // takes any text, so that a whole address typed, pasted or dropped into
    // one is spread over the four.
    ipControl_ = new QWidget(this);
    ipControl_->setObjectName("ip1136");
    auto* ipRow = new QHBoxLayout(ipControl_);
    ipRow->setContentsMargins(0, 0, 0, 0);
    ipRow->setSpacing(2);
    for (size_t i = 0; i < fields_.size(); ++i) {
        auto* field = new QLineEdit(ipControl_);
        field->setObjectName(QString("ip1136_%1").arg(i));
        field->setAlignment(Qt::AlignCenter);
        // Room for four digits, one more than the longest value such as 255, plus 12 pixels for
        // the frame.
        field->setFixedWidth(field->fontMetrics().horizontalAdvance("0000") + 12);
        // The key presses of the field go to eventFilter() of this dialog before the field sees
        // them.
        field->installEventFilter(this);
        ipRow->addWidget(field);
        if (i + 1 < fields_.size()) ipRow->addWidget(new QLabel(".", ipControl_));
        fields_[i] = field;
        // textEdited comes only from the user, so the setText() calls in OnFieldEdited do not lead
        // back into it. textChanged below comes from both, which keeps OK right after code has
        // changed a field.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) { OnFieldEdited(i, text); });
        connect(field, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    }
    ipRow->addStretch(1);
    ipv6Edit_ = new QLineEdit(this);
    ipv6Edit_->setObjectName("edit1433");
    ipv6Edit_->setMinimumWidth(ipv6Edit_->fontMetrics().horizontalAdvance("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff") + 16);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectPrinterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(intro, 0, 0, 1, 2);
    layout->addWidget(ipv4_, 1, 0);
    layout->addWidget(ipControl_, 1, 1);
    layout->addWidget(ipv6_, 2, 0);
    layout->addWidget(ipv6Edit_, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The fields are already connected to UpdateControls, which uses ok_ and ipv6Edit_, so the
    // preset can be filled in only after all the controls exist.
    const SelectPrinterPresenter::Preset preset = SelectPrinterPresenter::LoadPreset();
    if (preset.kind == SelectPrinterPresenter::Kind::IPv6) {
        ipv6_->setChecked(true);
        ipv6Edit_->setText(QString::fromStdString(preset.ipv6));
    } else {
        ipv4_->setChecked(true);
        const QStringList parts = QString::fromStdString(preset.ipv4).split('.');
        // Blank parts count: "10.0..5" gives four parts and leaves the third field blank. A text
        // with more or fewer parts fills nothing, and an empty preset leaves the four fields
        // empty.
        if (parts.size() == 4) {
            for (int i = 0; i < 4; ++i) fields_[static_cast<size_t>(i)]->setText(parts[i]);
        }
    }
    // One button is enough: the two are exclusive, so each switch toggles this one too.
    connect(ipv4_, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(ipv6Edit_, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    (ipv6_->isChecked() ? ipv6_ : ipv4_)->setFocus();
    // Needed even after a preset was filled in, because the radio button and the IPv6 field were
    // connected only after it, and an empty preset emits no signal at all.
    UpdateControls();
}

std::array<std::string, 4> CSelectPrinterDlg::Ipv4Fields() const
{
    std::array<std::string, 4> texts;
    for (size_t i = 0; i < fields_.size(); ++i) texts[i] = fields_[i]->text().toStdString();
    return texts;
}

void CSelectPrinterDlg::OnFieldEdited(size_t field, const QString& text)
{
    std::array<std::string, 4> texts = Ipv4Fields();
    texts[field] = text.toStdString();
    // Works on the texts of all four fields plus the index of the edited one, and returns the
    // texts they should have and the field for the focus. That index is used below without a
    // check, so it must be 0 to 3.
    const Ipv4FieldEdit edit = SpreadIpv4Text(texts, static_cast<int>(field), texts[field]);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QString wanted = QString::fromStdString(edit.fields[i]);
        // setText() moves the cursor to the end, so a field that already has the wanted text is
        // left alone. Otherwise typing in the middle of a number would throw the cursor behind it
        // after each key.
        if (fields_[i]->text() != wanted) fields_[i]->setText(wanted);
    }
    const auto focus = static_cast<size_t>(edit.focus);
    // The text of the newly focused field is selected, so the next digit replaces it. If the focus
    // stays, the cursor is not touched.
    if (focus != field) FocusField(focus, true);
}

void CSelectPrinterDlg::FocusField(size_t field, bool selectAll)
{
    QLineEdit* edit = fields_[field];
    edit->setFocus(Qt::OtherFocusReason);
    if (selectAll) edit->selectAll();
    else edit->end(false);
}

bool CSelectPrinterDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows and Backspace cross from one field into the next as in
    // one address.
    if (event->type() == QEvent::KeyPress) {
        const auto found = std::find(fields_.begin(), fields_.end(), watched);
        if (found != fields_.end()) {
            const auto field = static_cast<size_t>(found - fields_.begin());
            const QLineEdit* edit = *found;
            const auto* key = static_cast<QKeyEvent*>(event);
            // A selection rules out crossing, so Backspace deletes the selected text and an arrow
            // only ends the selection. In an empty field both atStart and atEnd hold, and it can
            // be left in either direction.
            const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
            const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
            // At the start of field 2, Backspace only moves to the end of field 1 and deletes
            // nothing; the next press deletes there. Returning true keeps the key from the field.
            // In field 0 the key goes on as usual.
            if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) && atStart && field > 0) {
                FocusField(field - 1, false);
                return true;
            }
            if (key->key() == Qt::Key_Right && atEnd && field + 1 < fields_.size()) {
                FocusField(field + 1, false);
                // FocusField has put the cursor at the end, but coming from the left it belongs
                // before the first digit.
                fields_[field + 1]->home(false);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSelectPrinterDlg::UpdateControls()
{
    const bool v4 = ipv4_->isChecked();
    ipControl_->setEnabled(v4);
    ipv6Edit_->setEnabled(!v4);
    // Both inputs are passed along, and the kind says which one counts. The disabled input keeps
    // its text, so switching back and forth loses nothing.
    ok_->setEnabled(SelectPrinterPresenter::CanAccept(
        v4 ? SelectPrinterPresenter::Kind::IPv4 : SelectPrinterPresenter::Kind::IPv6, Ipv4Fields(),
        ipv6Edit_->text().toStdString()));
}

void CSelectPrinterDlg::accept()
{
    const auto kind = ipv4_->isChecked() ? SelectPrinterPresenter::Kind::IPv4 : SelectPrinterPresenter::Kind::IPv6;
    uint32_t messageId = 0;
    // On success the search type and address are stored in the members. On failure messageId names
    // the text to show, and the dialog stays open with the input unchanged.
    if (!SelectPrinterPresenter::Accept(kind, Ipv4Fields(), ipv6Edit_->text().toStdString(), &searchType_, &address_,
                                        &messageId)) {
        ShowErrorMessage(HandleOf(this), messageId);
        return;
    }
    QDialog::accept();
}
