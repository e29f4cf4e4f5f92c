/*
 * Lets the user choose between the default community and a name typed in, with the rules left to a
 * presenter. The constructor builds the controls, and the first show lets the presenter load the
 * stored values into them. From then on each change of the radio buttons or the text runs
 * UpdateStates, where the presenter reads the controls and enables or disables the name field and
 * OK. OK and Cancel both tell the presenter before the dialog closes.
 */
#include "win/TVL/printers/search_option_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "win/TVL/shell/shell_texts.h"

SearchOptionDlg::SearchOptionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("SearchOptionDlg");
    setWindowTitle(UiText(358));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* intro = new QLabel(UiText(35801), this);
    intro->setObjectName("static35801");
    intro->setWordWrap(true);
    defaultOption_ = new QRadioButton(UiText(35802), this);
    defaultOption_->setObjectName("radio1725");
    ownOption_ = new QRadioButton(UiText(35803), this);
    ownOption_->setObjectName("radio1726");
    auto* group = new QButtonGroup(this);
    // The group makes the two buttons exclusive and gives them the ids of the options.
    group->addButton(defaultOption_, kSearchOptionDefault);
    group->addButton(ownOption_, kSearchOptionCommunity);
    defaultOption_->setChecked(true);
    name_ = new QLineEdit(this);
    name_->setObjectName("edit1727");
    // A community is a password of the printers' management data.
    name_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    name_->setMinimumWidth(260);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &SearchOptionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SearchOptionDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(defaultOption_);
    layout->addWidget(ownOption_);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(24);
    indented->addWidget(name_);
    layout->addLayout(indented);
    layout->addWidget(buttons);
    // The layout fixes the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The states follow every change, as the idle update of the controls did.
    connect(group, &QButtonGroup::idToggled, this, [this] { UpdateStates(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { UpdateStates(); });
}

void SearchOptionDlg::showEvent(QShowEvent* event)
{
    if (!initialised_) {
        initialised_ = true;
        if (presenter_ != nullptr)
            presenter_->InitSearchOption();
        else
            TVL_APP_LOG(APP_LOG_ERROR, 0, "m_pPresenter is NULL.");
        // Called explicitly because loading may change nothing: with the default option and an
        // empty name, the controls already hold these values and emit no signal.
        UpdateStates();
    }
    QDialog::showEvent(event);
}

void SearchOptionDlg::UpdateStates()
{
    // Signals can arrive before a presenter is set; the controls then keep their state.
    if (presenter_ == nullptr) return;
    presenter_->UpdateCommunityNameState();
    presenter_->UpdateOkState();
}

void SearchOptionDlg::SetCommunityName(const std::string& name)
{
    // A text that differs from the current one emits textChanged, so the states are updated as if
    // the user had typed it.
    name_->setText(QString::fromStdString(name));
}

std::string SearchOptionDlg::GetCommunityName()
{
    return name_->text().toStdString();
}

// Any value other than kSearchOptionCommunity selects the default option. Checking one button
// unchecks the other through the group.
void SearchOptionDlg::SetSearchOption(int option)
{
    (option == kSearchOptionCommunity ? ownOption_ : defaultOption_)->setChecked(true);
}

int SearchOptionDlg::GetSearchOption()
{
    return ownOption_->isChecked() ? kSearchOptionCommunity : kSearchOptionDefault;
}

void SearchOptionDlg::SetCommunityNameLimit(int limit)
{
    // Qt also cuts a text already in the field down to the new limit, so the order of this call
    // and SetCommunityName does not matter for the length.
    name_->setMaxLength(limit);
}

void SearchOptionDlg::EnableCommunityName(bool enable)
{
    name_->setEnabled(enable);
}

void SearchOptionDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

void SearchOptionDlg::accept()
{
    // The presenter decides while the controls still hold the input. Its call gives no veto: the
    // dialog closes afterwards in every case.
    if (presenter_ != nullptr)
        presenter_->DecideSearchOption();
    else
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_pPresenter is NULL.");
    QDialog::accept();
}

// Besides the Cancel button, Escape and the window's close box also lead here, so the presenter
// learns of each of these ways out.
void SearchOptionDlg::reject()
{
    if (presenter_ != nullptr)
        presenter_->CancelSearchOption();
    else
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_pPresenter is NULL.");
    QDialog::reject();
}
