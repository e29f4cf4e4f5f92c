/*
 * Builds the test-print dialog in code and serves as the view of its presenter. User actions go to
 * the presenter, mostly with a fresh snapshot of the controls from Choices(), and the presenter
 * answers through the setters further down. The filling_ flag and a signal blocker on the slider
 * keep refilled purposes, level checks and slider moves from coming back as user input. The order
 * is construction, Initialise(), then exec(); RunEditorTestPrint() follows it once the input-bin
 * dialog has been accepted.
 */
#include "win/TVL/editors/test_print_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/editors/select_inputbin_dlg.h"
#include "win/TVL/shell/shell_texts.h"

// The presenter receives the dialog as its view while the widgets do not exist yet, so its
// constructor must not call any of the setters. Filling waits for Initialise().
CTestPrintDlg::CTestPrintDlg(CTVLDoc& document, const TestPrintArguments& arguments, QWidget* parent)
    : QDialog(parent),
      window_(document, this),
      presenter_(document, *this, arguments.inputBinInfo, arguments.paperSizeName, arguments.currentQualities,
                 arguments.disallowed, arguments.purpose)
{
    setObjectName("CTestPrintDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextTestPrintTitle));

    purposeLabel_ = new QLabel(UiText(kEditorTextPurpose), this);
    purposeLabel_->setObjectName("static1207");
    purposes_ = new QComboBox(this);
    purposes_->setObjectName("list1208");
    purposes_->setMinimumWidth(220);
    purposeLabel_->setBuddy(purposes_);
    auto* qualityLabel = new QLabel(UiText(kEditorTextQuality), this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("slider1477");
    slider_->setRange(1, 5);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setTickInterval(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    qualityLabel->setBuddy(slider_);
    auto* faster = new QLabel(UiText(kEditorTextSpeed), this);
    auto* finer = new QLabel(UiText(kEditorTextFineness), this);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(faster);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(finer);

    auto* levelBox = new QGroupBox(UiText(kEditorTextInkLevels), this);
    auto* levelGrid = new QGridLayout(levelBox);
    // The six boxes fill the grid column by column: i = 4 lands in row 1, column 1. Text ids and
    // object names both count up from kTpBaseLevel, so the six ids have to stay consecutive. Row 3
    // is left for the base media name.
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(UiText(static_cast<uint32_t>(kTpBaseLevel + i)), levelBox);
        box->setObjectName(QString("check%1").arg(kTpBaseLevel + i));
        levels_[static_cast<size_t>(i)] = box;
        levelGrid->addWidget(box, i % 3, i / 3);
        connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
    }
    auto* baseLabel = new QLabel(UiText(kEditorTextBaseMedia), levelBox);
    baseName_ = new QLabel(levelBox);
    baseName_->setObjectName("static1487");
    levelGrid->addWidget(baseLabel, 3, 0);
    levelGrid->addWidget(baseName_, 3, 1);

    auto* imageBox = new QGroupBox(UiText(kEditorTextImage), this);
    auto* imageGrid = new QGridLayout(imageBox);
    defaultImage_ = new QRadioButton(UiText(kEditorTextDefaultImage), imageBox);
    defaultImage_->setObjectName("radio1212");
    // Checked before toggled is connected below; otherwise Changed() would run here and Choices()
    // would read imagePath_ while it is still null.
    defaultImage_->setChecked(true);
    userImage_ = new QRadioButton(UiText(kEditorTextOwnImage), imageBox);
    userImage_->setObjectName("radio1213");
    imagePath_ = new QLineEdit(imageBox);
    imagePath_->setObjectName("edit1214");
    imagePath_->setMinimumWidth(300);
    browse_ = new QPushButton(UiText(kEditorTextBrowse), imageBox);
    browse_->setObjectName("button1217");
    imageGrid->addWidget(defaultImage_, 0, 0, 1, 2);
    imageGrid->addWidget(userImage_, 1, 0, 1, 2);
    imageGrid->addWidget(imagePath_, 2, 0);
    imageGrid->addWidget(browse_, 2, 1);

    print_ = new QPushButton(UiText(kEditorTextPrint), this);
    print_->setObjectName("button1215");
    print_->setDefault(true);
    auto* close = new QPushButton(UiText(kEditorTextClose), this);
    close->setObjectName("button2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print_);
    buttons->addWidget(close);

    auto* form = new QGridLayout;
    form->addWidget(purposeLabel_, 0, 0);
    form->addWidget(purposes_, 0, 1);
    form->addWidget(qualityLabel, 1, 0);
    form->addLayout(sliderRow, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(levelBox);
    layout->addWidget(imageBox);
    layout->addLayout(buttons);
    // The dialog follows the layout's size hint, so it adapts when a refilled text needs more room
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(purposes_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Emptying the combo box reports index -1, and filling it reports changes the user did not
        // make; neither may reach the presenter.
        if (!filling_ && index >= 0) presenter_.OnPurposeChanged(index);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { presenter_.OnHScroll(slider_->value()); });
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks land after the action; a drag is settled on release.
        if (action == QAbstractSlider::SliderMove) return;
        // Qt emits actionTriggered before the value is updated. With the slider at 3, a step to
        // the right still reads 3 here; the queued call reads 4.
        QMetaObject::invokeMethod(this, [this] { presenter_.OnHScroll(slider_->value()); }, Qt::QueuedConnection);
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // The tooltip counts against the slider: position 1, at the speed end, shows 5 and
        // position 5 shows 1.
        slider_->setToolTip(QString::number(6 - position));
    });
    connect(defaultImage_, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(userImage_, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(imagePath_, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(browse_, &QPushButton::clicked, this, [this] { presenter_.OnBrowseImage(Choices()); });
    connect(print_, &QPushButton::clicked, this, [this] { presenter_.OnPrint(Choices()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool CTestPrintDlg::Initialise()
{
    // Changed() follows even when the presenter reports failure, so the enabled states match
    // whatever was filled.
    const bool ok = presenter_.OnInitDialog();
    Changed();
    return ok;
}

// Reads every control anew and keeps nothing between calls. purposeIndex is -1 while no purpose is
// selected, and levels keeps the order of the check boxes.
TestPrintChoices CTestPrintDlg::Choices() const
{
    TestPrintChoices choices;
    choices.purposeIndex = purposes_->currentIndex();
    choices.sliderPosition = slider_->value();
    choices.userImage = userImage_->isChecked();
    choices.imageEdit = imagePath_->text().toStdString();
    for (size_t i = 0; i < levels_.size(); ++i) choices.levels[i] = levels_[i]->isChecked();
    return choices;
}

void CTestPrintDlg::Changed()
{
    if (!filling_) presenter_.UpdateControlState(Choices());
}

void CTestPrintDlg::FillPurposes(const std::vector<std::string>& texts, int selected, bool enabled)
{
    // Without the flag the presenter would hear of the clearing, of the first item becoming
    // current and of the final selection as three separate choices.
    filling_ = true;
    purposes_->clear();
    for (const std::string& text : texts) purposes_->addItem(QString::fromStdString(text));
    purposes_->setCurrentIndex(selected);
    purposes_->setEnabled(enabled);
    purposeLabel_->setEnabled(enabled);
    filling_ = false;
}

void CTestPrintDlg::SetSlider(int position)
{
    // Blocking the signals also silences the valueChanged handler, so the tooltip is set by hand
    // below. It is computed from the argument, which therefore has to lie within 1 to 5.
    const QSignalBlocker block(slider_);
    slider_->setValue(position);
    slider_->setToolTip(QString::number(6 - position));
}

void CTestPrintDlg::SetBaseName(const std::string& text)
{
    baseName_->setText(QString::fromStdString(text));
}

void CTestPrintDlg::SetBaseLevelLabel(const std::string& text)
{
    levels_[0]->setText(QString::fromStdString(text));
}

void CTestPrintDlg::SetLevelChecks(const std::array<bool, 6>& checked)
{
    // Ticking the boxes one by one would show the presenter half-set combinations. The flag holds
    // these back and a single Changed() reports the final state. UpdateControlState() must not
    // call this setter unconditionally, or the two would call each other without end.
    filling_ = true;
    for (size_t i = 0; i < levels_.size(); ++i) levels_[i]->setChecked(checked[i]);
    filling_ = false;
    Changed();
}

void CTestPrintDlg::SetImagePath(const std::string& path)
{
    // Not covered by filling_: a path that differs from the present text triggers Changed(), so
    // the control states follow a browsed file at once.
    imagePath_->setText(QString::fromStdString(path));
}

void CTestPrintDlg::EnableImageChoice(bool enabled)
{
    // The radio buttons stay enabled, so the user can still switch between the two image sources.
    imagePath_->setEnabled(enabled);
    browse_->setEnabled(enabled);
}

void CTestPrintDlg::EnablePrint(bool enabled)
{
    print_->setEnabled(enabled);
}

void RunEditorTestPrint(CTVLDoc& document, const std::array<int, 3>& rowFlags, QWidget* parent)
{
    CSelectInputbinDlg bins(document, kInputbinModeTestPrint, parent);
    if (bins.exec() != QDialog::Accepted) return;
    TestPrintArguments arguments;
    // A return of 0 means the arguments are complete; any other value is the error to show, and no
    // dialog opens.
    if (const uint32_t failure = MakeTestPrintArguments(document, rowFlags, &arguments); failure != 0) {
        ShowTestPrintError(parent, failure);
        return;
    }
    CTestPrintDlg dialog(document, arguments, parent);
    // The result is not needed here: the dialog also opens partly filled after a failed start.
    dialog.Initialise();
    dialog.exec();
}
