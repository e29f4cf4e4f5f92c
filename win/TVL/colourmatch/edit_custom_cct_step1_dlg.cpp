/*
 * Builds the page for print purpose, quality level and front quality, and passes the user's
 * choices to the presenter. When the page is shown, the presenter's Init runs first and
 * UpdateControls then lets the presenter settle which controls are enabled. The slider holds a
 * position from 1 to 5, which is translated separately into a quality value for the presenter and
 * a level for the user. SetQualityRange stores the barred positions and the last good one, and
 * Snap works from both. The buttons end the modal loop with a wizard result code.
 */
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "common/foundation/ui_texts.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

CEditCustomCctStep1Dlg::CEditCustomCctStep1Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctStep1Dlg");
    setWindowTitle(UiText(kCctWizardTitleId));

    // The numbers in the object names are the control ids that EnableControl takes. It finds the
    // group and the two slider captions again by these names, so a rename here has to be made
    // there too.
    guide_ = new QLabel(this);
    guide_->setObjectName("static5106");
    guide_->setWordWrap(true);

    priorityLabel_ = new QLabel(UiText(50101), this);
    priorityLabel_->setObjectName("static5013");
    priority_ = new QComboBox(this);
    priority_->setObjectName("combo5014");
    priorityLabel_->setBuddy(priority_);

    auto* levelGroup = new QGroupBox(UiText(50102), this);
    levelGroup->setObjectName("group5104");
    slider_ = new QSlider(Qt::Horizontal, levelGroup);
    slider_->setObjectName("slider5017");
    // Position 0 has a place in the six-entry tables, but the slider cannot reach it: a
    // setValue(0) is clamped to 1.
    slider_->setRange(1, 5);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setTickInterval(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    auto* low = new QLabel(UiText(50103), levelGroup);
    low->setObjectName("static5016");
    auto* high = new QLabel(UiText(50104), levelGroup);
    high->setObjectName("static5018");
    level_ = new QLineEdit(levelGroup);
    level_->setObjectName("edit5122");
    level_->setReadOnly(true);
    level_->setMaximumWidth(48);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(low);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(high);
    sliderRow->addWidget(level_);
    levelGroup->setLayout(sliderRow);

    auto* frontLabel = new QLabel(UiText(50105), this);
    front_ = new QComboBox(this);
    front_->setObjectName("combo5108");
    frontLabel->setBuddy(front_);
    keep_ = new QCheckBox(UiText(50106), this);
    keep_->setObjectName("check5105");

    auto* buttons = new QDialogButtonBox(this);
    next_ = buttons->addButton(UiText(kCctNextTextId), QDialogButtonBox::AcceptRole);
    next_->setObjectName("button5023");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("button2");
    // Commit comes before done(), while the modal loop is still running. The button box's accepted
    // signal is not connected, so this handler alone closes the page on Next.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->Commit();
        done(kCctResultNext);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kCctResultCancel); });

    auto* form = new QFormLayout;
    form->addRow(priorityLabel_, priority_);
    form->addRow(frontLabel, front_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide_);
    layout->addLayout(form);
    layout->addWidget(levelGroup);
    layout->addWidget(keep_);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(480);

    // activated fires for a choice by the user and not for setCurrentIndex, so filling the lists
    // from the presenter does not call back into it.
    connect(priority_, &QComboBox::activated, this, [this] {
        if (presenter_ != nullptr) presenter_->OnPriorityChanged();
        UpdateControls();
    });
    connect(front_, &QComboBox::activated, this, [this] {
        if (presenter_ != nullptr) presenter_->OnFrontQualityChanged();
        UpdateControls();
    });
    // Keys and clicks snap at once; a drag snaps where it is let go.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, [this] { Snap(); });
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { Snap(); });
    // The value also changes in the middle of a drag, so the level box follows the thumb before
    // the position is snapped.
    connect(slider_, &QSlider::valueChanged, this, [this] { ShowLevel(); });
}

void CEditCustomCctStep1Dlg::showEvent(QShowEvent* event)
{
    if (presenter_ != nullptr) presenter_->Init();
    UpdateControls();
    QDialog::showEvent(event);
}

// Asks the presenter about each control in turn. The page holds no rules of its own on what is
// enabled; EnableControl is where an answer arrives.
void CEditCustomCctStep1Dlg::UpdateControls()
{
    if (presenter_ == nullptr) return;
    for (const int id : kCctStep1LevelControls) presenter_->UpdateLevelControl(id);
    presenter_->UpdateKeepControl(kCctStep1KeepControl);
}

int CEditCustomCctStep1Dlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctStep1Dlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

// The bounds test guards the table index: position 3 gives entry 3 of kCctSliderPositionQuality,
// and a position outside 0 to 5 would give -1.
int CEditCustomCctStep1Dlg::GetQuality()
{
    const int p = slider_->value();
    return p >= 0 && p <= 5 ? kCctSliderPositionQuality[p] : -1;
}

// With a single purpose SetPriorityList leaves the box without a selection, so index -1 falls back
// to row 0 and still yields that purpose. An empty list has no data at row 0 and gives 0.
int CEditCustomCctStep1Dlg::GetPriority()
{
    const int index = priority_->currentIndex() >= 0 ? priority_->currentIndex() : 0;
    const QVariant data = priority_->itemData(index);
    return data.isValid() ? data.toInt() : 0;
}

// Takes a quality value, not a position. The slider signals only a real change, so ShowLevel is
// called directly as well: a new slider stands at 1, and setting it to 1 would otherwise leave the
// level box empty.
void CEditCustomCctStep1Dlg::SetQualityRange(int quality, const std::vector<int>& supported)
{
    disallowed_ = CctDisallowedPositions(supported);
    lastValid_ = CctSliderPositionOf(quality);
    slider_->setValue(lastValid_);
    ShowLevel();
}

// Moves the slider to the position chosen from its value, the last good position and the barred
// ones, then remembers the result for the next snap. Its setValue can trigger ShowLevel but not
// Snap, so there is no loop.
void CEditCustomCctStep1Dlg::Snap()
{
    const int p = CctSnapSliderPosition(slider_->value(), lastValid_, disallowed_);
    lastValid_ = p;
    slider_->setValue(p);
    ShowLevel();
}

void CEditCustomCctStep1Dlg::ShowLevel()
{
    level_->setText(QString::number(CctSliderLevelOf(slider_->value())));
    slider_->setToolTip(level_->text());
}

// Entries without a text are left out, so a row number need not match the entry's place; the id
// travels as item data. With ids 4, 5 and 6 and no text for 5, id 6 is found at row 1, while id 5
// is not found and row 0 is selected.
void CEditCustomCctStep1Dlg::SetFrontQualityList(int frontId, const std::vector<CctFrontQualityEntry>& entries)
{
    front_->clear();
    for (const CctFrontQualityEntry& entry : entries) {
        const std::string text = LoadUiString(entry.stringId);
        if (text.empty()) continue;
        front_->addItem(QString::fromStdString(text), entry.id);
    }
    const int index = front_->findData(frontId);
    front_->setCurrentIndex(index >= 0 ? index : 0);
}

// Reads fluorescence_ while it builds the entries, so SetFluorescence has to come before this call
// to have an effect on the list.
void CEditCustomCctStep1Dlg::SetPriorityList(int priority, const std::vector<int>& available)
{
    priority_->clear();
    int select = 0;
    for (const CctPriorityEntry& entry : CctPriorityEntries(available, fluorescence_)) {
        // The count before the item is added is the row it will get: for the third entry it is 2.
        // If no entry matches, row 0 stays selected.
        if (entry.priority == priority) select = priority_->count();
        priority_->addItem(QString::fromStdString(LoadUiString(entry.stringId)), entry.priority);
    }
    priority_->setCurrentIndex(priority_->count() > 0 ? select : -1);
    // One purpose is no choice: shown, greyed, and not pretending a selection.
    const bool single = available.size() == 1;
    priorityLabel_->setEnabled(!single);
    priority_->setEnabled(!single);
    if (single) priority_->setCurrentIndex(-1);
}

void CEditCustomCctStep1Dlg::EnableNext(bool enable)
{
    next_->setEnabled(enable);
}

void CEditCustomCctStep1Dlg::SetGuideText(const std::string& text)
{
    guide_->setText(QString::fromStdString(text));
}

void CEditCustomCctStep1Dlg::LoadStateIcons() {}

// Unknown ids are ignored. Disabling the group also greys the slider, captions and level box
// inside it, and one of these that was disabled by its own id stays grey when the group is enabled
// again.
void CEditCustomCctStep1Dlg::EnableControl(bool enable, int controlId)
{
    QWidget* control = nullptr;
    switch (controlId) {
    case 5104: control = findChild<QWidget*>("group5104"); break;
    case 5017: control = slider_; break;
    case 5016: control = findChild<QWidget*>("static5016"); break;
    case 5018: control = findChild<QWidget*>("static5018"); break;
    case 5122: control = level_; break;
    case 5105: control = keep_; break;
    case 5113:
    case 5114: return;  // the group's own greying shows the state
    default: break;
    }
    if (control != nullptr) control->setEnabled(enable);
}

// Returns the entry id kept with the row, not the row number, and 0 when no row is selected, as
// with an empty list.
int CEditCustomCctStep1Dlg::GetFrontQuality()
{
    return front_->currentIndex() >= 0 ? front_->currentData().toInt() : 0;
}

void CEditCustomCctStep1Dlg::SetKeepOnlySelected(bool keep)
{
    keep_->setChecked(keep);
}

bool CEditCustomCctStep1Dlg::IsKeepOnlySelected()
{
    return keep_->isChecked();
}
