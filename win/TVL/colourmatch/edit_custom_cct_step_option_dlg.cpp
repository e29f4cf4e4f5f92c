/*
 * Keeps what the user is editing, held in the widgets and states_, apart from what the last OK
 * committed to adjust_ and saved_. A change to a slider, spin box or edit travels through the
 * signal handlers until the row's three controls agree; signal blockers and an equality test end
 * the round trip. A click on a flag refreshes states_ before the presenter is called, so that its
 * GetOptionFlag and SetOptionFlag calls work on the new tick. accept() commits, while a rejected
 * page leaves adjust_ and saved_ untouched for InitSliders, InitSpins and RestoreFlags to put
 * back.
 */
#include "win/TVL/colourmatch/edit_custom_cct_step_option_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "platform/launcher.h"
#include "platform/module_loader.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

// The first three numbers only go into object names, as in "slider5042"; label is the text id
// given to UiText. The row order must match adjust_, whose indices the cyan to contrast getters
// use.
struct RowIds {
    int slider;
    int edit;
    int spin;
    uint32_t label;
};
// cyan, magenta, yellow, brightness, contrast
constexpr RowIds kRows[5] = {{5042, 5039, 5040, 50301}, {5048, 5045, 5046, 50302}, {5054, 5051, 5052, 50303},
                             {5073, 5070, 5071, 50304}, {5079, 5076, 5077, 50305}};
// Labels of the flags 1 to 10.
constexpr uint32_t kFlagTexts[10] = {50311, 50312, 50313, 50314, 50315, 50316, 50317, 50318, 50319, 50320};
constexpr uint32_t kMeasurementFilter[] = {5065, 0};

}  // namespace

// Builds and wires the widgets without loading any saved values. The sliders still have Qt's
// default range here and get their own in InitSliders, so the page needs that call before it is
// used.
CEditCustomCctStepOptionDlg::CEditCustomCctStepOptionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctStepOptionDlg");
    setWindowTitle(UiText(50300));

    const std::string strongly = LoadUiString(IDS_ECC_CCT_OPTION_STRONGLY);
    // A missing text is logged and the page is still built, with an empty label at that end of the
    // scale.
    if (strongly.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadString[IDS_ECC_CCT_OPTION_STRONGLY]");
    const std::string weak = LoadUiString(IDS_ECC_CCT_OPTION_WEAK);
    if (weak.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadString[IDS_ECC_CCT_OPTION_WEAK]");

    auto* adjustments = new QGroupBox(UiText(50306), this);
    auto* grid = new QGridLayout(adjustments);
    auto* weakLabel = new QLabel(QString::fromStdString(weak), adjustments);
    weakLabel->setObjectName("static5078");
    auto* strongLabel = new QLabel(QString::fromStdString(strongly), adjustments);
    strongLabel->setObjectName("static5080");
    strongLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(weakLabel, 0, 1);
    grid->addWidget(strongLabel, 0, 1, Qt::AlignRight);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        Row& r = rows_[i];
        r.slider = new QSlider(Qt::Horizontal, adjustments);
        r.slider->setObjectName(QString("slider%1").arg(kRows[i].slider));
        r.slider->setMinimumWidth(220);
        r.spin = new QSpinBox(adjustments);
        r.spin->setObjectName(QString("spin%1").arg(kRows[i].spin));
        r.spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        r.spin->setRange(kCctAdjustMin, kCctAdjustMax);
        r.edit = new QLineEdit(QStringLiteral("0"), adjustments);
        r.edit->setObjectName(QString("edit%1").arg(kRows[i].edit));
        r.edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 12);
        auto* label = new QLabel(UiText(kRows[i].label), adjustments);
        label->setBuddy(r.edit);
        // The spin box only steps; the edit beside it is what the user reads
        // and types, as one control pair.
        r.spin->setMaximumWidth(r.spin->sizeHint().height());
        r.spin->setStyleSheet("QSpinBox { color: transparent; selection-color: transparent; }");
        grid->addWidget(label, row, 0);
        grid->addWidget(r.slider, row, 1);
        grid->addWidget(r.edit, row, 2);
        grid->addWidget(r.spin, row, 3);
        // Tab follows the row as it reads: slider, number, arrows.
        setTabOrder(r.slider, r.edit);
        setTabOrder(r.edit, r.spin);

        connect(r.edit, &QLineEdit::textChanged, this, [this] { OnEditChanged(); });
        // Copies all five sliders, not just the moved one; a spin box that already holds its
        // slider's value emits nothing. Dragging to 7 sets the spin to 7, which writes "7" into
        // the edit, and OnEditChanged then finds the slider at 7 and the chain stops.
        connect(r.slider, &QSlider::valueChanged, this, [this] {
            for (Row& each : rows_) each.spin->setValue(each.slider->value());
        });
        // r refers to an element of rows_, not to a loop local, so the captured reference lasts as
        // long as the page. Text that already parses to the value is left as typed; text that
        // doesn't parse compares unequal and is replaced.
        connect(r.spin, &QSpinBox::valueChanged, this, [&r](int value) {
            if (CctParseAdjustText(r.edit->text().toStdString()) != value) r.edit->setText(QString::number(value));
        });
    }
    grid->setColumnStretch(1, 1);

    auto* flags = new QGroupBox(UiText(50307), this);
    auto* flagGrid = new QGridLayout(flags);
    flagGrid->addWidget(new QLabel(UiText(50308), flags), 0, 0);
    flagGrid->addWidget(new QLabel(UiText(50309), flags), 0, 1);
    flagGrid->addWidget(new QLabel(UiText(50310), flags), 0, 2);
    for (size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new QCheckBox(UiText(kFlagTexts[i]), flags);
        boxes_[i]->setObjectName(QString("check%1").arg(kCctOptionFlagControls[i]));
    }
    // Columns: keep the white point's tint (1-3), fit the primaries (4-6),
    // fit the secondaries (7-9); each keep-row faces the fit it excludes.
    for (int i = 0; i < 3; ++i) {
        // Box index is flag minus one: i = 1 puts flags 2, 5 and 8 side by side in row 2.
        flagGrid->addWidget(boxes_[static_cast<size_t>(i)], i + 1, 0);
        flagGrid->addWidget(boxes_[static_cast<size_t>(i + 3)], i + 1, 1);
        flagGrid->addWidget(boxes_[static_cast<size_t>(i + 6)], i + 1, 2);
    }
    flagGrid->addWidget(boxes_[9], 4, 0, 1, 3);
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const int flag = static_cast<int>(i) + 1;
        // Uses clicked rather than toggled, because setChecked in WriteFlags emits toggled too and
        // would call the presenter again while it is setting flags. ReadFlags must come first, or
        // the presenter would see the states from before the click.
        connect(boxes_[i], &QCheckBox::clicked, this, [this, flag] {
            ReadFlags();
            if (presenter_ == nullptr) return;
            if (flag == 10) {
                presenter_->OnFlag10Clicked();
            } else if (CctExclusivePartner(flag) != 0) {
                presenter_->OnExclusiveFlagClicked(flag);
            }
        });
    }

    // Hidden from the start; EnableAuxiliaryControl changes its enabled state but doesn't show it.
    auxiliary_ = new QLabel(this);
    auxiliary_->setObjectName("static5060");
    auxiliary_->hide();

    auto* buttons = new QDialogButtonBox(this);
    help_ = buttons->addButton(QDialogButtonBox::Help);
    help_->setObjectName("button5163");
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditCustomCctStepOptionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditCustomCctStepOptionDlg::reject);
    connect(help_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnHelp();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(adjustments);
    layout->addWidget(flags);
    layout->addWidget(auxiliary_);
    layout->addWidget(buttons);
}

void CEditCustomCctStepOptionDlg::showEvent(QShowEvent* event)
{
    // The page object is reused between openings, so the presenter sets up the view at each show
    // rather than once in the constructor.
    QDialog::showEvent(event);
    if (presenter_ != nullptr) presenter_->InitializeView();
    help_->setEnabled(false);
    help_->hide();
}

void CEditCustomCctStepOptionDlg::accept()
{
    // The presenter goes first, so flags it changes through SetOptionFlag are in the boxes when
    // ReadFlags collects them. During OnOk the adjustment getters and SavedFlags still give the
    // previous values.
    if (presenter_ != nullptr) presenter_->OnOk();
    // The slider is the value that counts: an edit holding unparsable or out-of-range text is
    // saved as the slider's position.
    for (size_t i = 0; i < rows_.size(); ++i) adjust_[i] = rows_[i].slider->value();
    ReadFlags();
    for (size_t i = 0; i < saved_.size(); ++i) saved_[i] = states_[i] == 1;
    QDialog::accept();
}

// Clears the working and the committed flags together, since RestoreFlags would otherwise bring
// the old ones back from saved_. The boxes themselves change at the next WriteFlags.
void CEditCustomCctStepOptionDlg::ResetOptionFlags()
{
    states_.fill(0);
    saved_.fill(false);
}

int CEditCustomCctStepOptionDlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctStepOptionDlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

std::string CEditCustomCctStepOptionDlg::SelectFilePath()
{
    std::string path;
    // Any result other than IDOK returns an empty path, so the caller can't tell a cancel from a
    // failure.
    if (ShowFileDialog(FileKind::Measurement, true, nullptr, kMeasurementFilter, {}, static_cast<WindowHandle>(this), path) != IDOK) return {};
    return path;
}

void CEditCustomCctStepOptionDlg::OpenHelp()
{
    // Without a help page for this folder and language, nothing opens and no message appears.
    if (const auto page = CctHelpPage(platform::ProgramFolder(), GetCurrentUiLanguageId())) {
        platform::OpenWithDesktop(page->string());
    }
}

void CEditCustomCctStepOptionDlg::InitSliders()
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        QSlider* slider = rows_[i].slider;
        // Unblocked, the first slider to change would copy all five into the spins, including rows
        // that haven't received their saved value yet. The spins and edits are left to InitSpins.
        const QSignalBlocker quiet(slider);
        slider->setRange(kCctAdjustMin, kCctAdjustMax);
        // A step of the whole range: an arrow key takes the slider to its end.
        slider->setSingleStep(100);
        slider->setTickInterval(10);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setValue(adjust_[i]);
    }
}

void CEditCustomCctStepOptionDlg::InitSpins()
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].spin->setRange(kCctAdjustMin, kCctAdjustMax);
        rows_[i].spin->setValue(adjust_[i]);
        // Needed besides the spin's own signal, which doesn't fire when the spin already holds the
        // value; text left over from a cancelled page would then stay in the edit.
        rows_[i].edit->setText(QString::number(adjust_[i]));
    }
}

void CEditCustomCctStepOptionDlg::RestoreFlags()
{
    for (size_t i = 0; i < states_.size(); ++i) states_[i] = saved_[i] ? 1 : 0;
    WriteFlags();
}

void CEditCustomCctStepOptionDlg::EnableAuxiliaryControl(bool enable)
{
    auxiliary_->setEnabled(enable);
}

void CEditCustomCctStepOptionDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

bool CEditCustomCctStepOptionDlg::GetOptionFlag(int flag)
{
    // Flags count from 1, so flag 4 is states_[3]; 0 or 11 reads as off. The answer is the working
    // state, not the one saved at the last OK.
    if (flag < 1 || flag > 10) return false;
    return states_[static_cast<size_t>(flag - 1)] == 1;
}

void CEditCustomCctStepOptionDlg::SetOptionFlag(int flag, bool on)
{
    if (flag < 1 || flag > 10) return;
    states_[static_cast<size_t>(flag - 1)] = on ? 1 : 0;
    // Rewrites all ten boxes from states_, so a tick not yet read by ReadFlags would be undone
    // here.
    WriteFlags();
}

void CEditCustomCctStepOptionDlg::ReadFlags()
{
    for (size_t i = 0; i < boxes_.size(); ++i) states_[i] = boxes_[i]->isChecked() ? 1 : 0;
}

void CEditCustomCctStepOptionDlg::WriteFlags()
{
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(states_[i] == 1);
}

// Goes over every row, whichever edit changed; rows already in step are unaffected. A text that
// doesn't parse leaves its spin and slider at their last value, so half-typed input does no harm.
void CEditCustomCctStepOptionDlg::OnEditChanged()
{
    for (Row& row : rows_) {
        const auto value = CctParseAdjustText(row.edit->text().toStdString());
        if (!value) continue;
        // The spin takes the low 16 bits, as its position is 16-bit; both
        // controls clamp to their range.
        const QSignalBlocker quietSpin(row.spin);
        // With signals on, a clamped spin value would be written back over the text being typed.
        // As an example of the 16-bit cut, 65541 asks the spin for 5, while the slider gets the
        // full number and stops at its maximum.
        row.spin->setValue(static_cast<int16_t>(*value & 0xFFFF));
        row.slider->setValue(*value);
    }
}
