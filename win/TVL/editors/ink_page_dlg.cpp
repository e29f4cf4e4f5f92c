/*
 * Builds the ink page of the media editor and the dialog for its minor parameters. Both keep their
 * widgets in a map by control id, through which their presenters fill lists, set texts and show or
 * hide controls. The page reports each choice in a list at once, while the dialog leaves its lists
 * to be read by the presenter through SelectedIndex. Numbers typed into a field are reported when
 * it loses the focus, which an event filter on the fields detects.
 */
#include "win/TVL/editors/ink_page_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

QString ToQt(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// ---- the ink page --------------------------------------------------------------------

CEditCustomInkDlg::CEditCustomInkDlg(CTVLDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), presenter_(document, *this)
{
    setObjectName("CEditCustomInkDlg");
    // Text id 0 makes an empty label. The two range labels start this way and get their words
    // later through SetText.
    const auto label = [this](int id, uint32_t textId) {
        auto* widget = new QLabel(textId == 0 ? QString() : UiText(textId), this);
        widget->setObjectName(QString("static%1").arg(id));
        controls_[id] = widget;
        return widget;
    };
    // Replaces the plain text that label has set by the caption form from UiLabel.
    const auto fieldLabel = [&label](int id, uint32_t textId) {
        QLabel* widget = label(id, textId);
        widget->setText(UiLabel(textId));
        return widget;
    };
    const auto list = [this](int id) {
        auto* widget = new QComboBox(this);
        widget->setObjectName(QString("list%1").arg(id));
        widget->setMinimumWidth(200);
        controls_[id] = widget;
        return widget;
    };
    // The filter sends the field's events through eventFilter first, where the loss of focus is
    // noticed. A field made without it would never report its value.
    const auto edit = [this](int id) {
        auto* widget = new QLineEdit(this);
        widget->setObjectName(QString("edit%1").arg(id));
        widget->setMaximumWidth(120);
        widget->installEventFilter(this);
        controls_[id] = widget;
        return widget;
    };

    auto* dryLabel = fieldLabel(1185, kEditorTextDryingTime);
    auto* dry = list(kInkDryWaitList);
    dryLabel->setBuddy(dry);
    auto* cutLabel = fieldLabel(kInkAutoCutLabel, kEditorTextCutMode);
    auto* cut = list(kInkAutoCutList);
    cutLabel->setBuddy(cut);
    auto* tubeLabel = fieldLabel(kInkTubeLabel, kEditorTextTubeSize);
    auto* tube = list(kInkTubeList);
    tubeLabel->setBuddy(tube);
    auto* tubeSizeLabel = fieldLabel(1849, kEditorTextTubeDiameter);
    auto* tubeSize = edit(kInkTubeSizeEdit);
    tubeSizeLabel->setBuddy(tubeSize);
    auto* tubeUnit = label(1850, kEditorTextMillimetres);
    auto* tubeRange = label(1851, kEditorTextTubeDiameterRange);

    auto* lengthTitle = label(1746, kEditorTextRollGroup);
    auto* lengthLabel = fieldLabel(1747, kEditorTextMediaLength);
    auto* length = edit(kInkLengthEdit);
    lengthLabel->setBuddy(length);
    auto* lengthUnit = label(1751, kEditorTextMetres);
    auto* lengthRange = label(kInkLengthRange, 0);
    auto* thicknessLabel = fieldLabel(1749, kEditorTextMediaThickness);
    auto* thickness = edit(kInkThicknessEdit);
    thicknessLabel->setBuddy(thickness);
    auto* unit = list(kInkUnitList);
    // Overrides the 200 pixels that list sets, as this box shares its row with the thickness
    // field.
    unit->setMinimumWidth(80);
    auto* thicknessRange = label(kInkThicknessRange, 0);

    auto* minor = new QPushButton(UiText(kEditorTextMinorParameters), this);
    minor->setObjectName("button1519");
    controls_[kInkMinorButton] = minor;

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(dryLabel, row, 0);
    // The last widget of each row advances the counter, so the order of these lines matters.
    grid->addWidget(dry, row++, 1, 1, 2);
    grid->addWidget(cutLabel, row, 0);
    grid->addWidget(cut, row++, 1, 1, 2);
    grid->addWidget(tubeLabel, row, 0);
    grid->addWidget(tube, row++, 1, 1, 2);
    grid->addWidget(tubeSizeLabel, row, 0);
    grid->addWidget(tubeSize, row, 1);
    grid->addWidget(tubeUnit, row, 2);
    grid->addWidget(tubeRange, row++, 3);
    grid->addWidget(lengthTitle, row++, 0, 1, 4);
    grid->addWidget(lengthLabel, row, 0);
    grid->addWidget(length, row, 1);
    grid->addWidget(lengthUnit, row, 2);
    grid->addWidget(lengthRange, row++, 3);
    grid->addWidget(thicknessLabel, row, 0);
    grid->addWidget(thickness, row, 1);
    grid->addWidget(unit, row, 2);
    grid->addWidget(thicknessRange, row++, 3);
    grid->addWidget(minor, row++, 0, 1, 2, Qt::AlignLeft);
    // By now row is 8, one below the button in row 7; the empty row takes the spare height.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);

    // The connected handler keeps its own copy of the member pointer, since onChange ends with the
    // constructor. Changes made during a refill and the index -1 of an empty list are not passed
    // on.
    const auto onChange = [this](QComboBox* box, void (CEditCustomInkPresenter::*handler)(int)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, handler](int index) {
            if (!filling_ && index >= 0) (presenter_.*handler)(index);
        });
    };
    onChange(dry, &CEditCustomInkPresenter::OnSelchangeDryWaitTime);
    onChange(cut, &CEditCustomInkPresenter::OnSelchangeAutoCut);
    onChange(tube, &CEditCustomInkPresenter::OnSelchangePaperTubeSize);
    onChange(unit, &CEditCustomInkPresenter::OnSelchangeThicknessUnit);
    connect(minor, &QPushButton::clicked, this, [this] {
        // The window can be replaced by an empty function, and then the button does nothing.
        if (MinorParamWindow()) MinorParamWindow()(document_, this);
    });
}

// One function for all ink pages, returned by reference so that another can be put in its place.
std::function<void(CTVLDoc&, QWidget*)>& CEditCustomInkDlg::MinorParamWindow()
{
    static std::function<void(CTVLDoc&, QWidget*)> window = [](CTVLDoc& document, QWidget* parent) {
        CEditCustomInkMinorParamDlg dialog(document, parent);
        dialog.Initialise();
        // The result is not needed: the dialog's presenter deals with OK in OnOK, before the
        // dialog closes.
        dialog.exec();
    };
    return window;
}

void CEditCustomInkDlg::FillList(int control, const std::vector<std::string>& items, int selected)
{
    // An id that is unknown or not a list gives null here and the call is ignored.
    auto* box = qobject_cast<QComboBox*>(controls_[control]);
    if (box == nullptr) return;
    filling_ = true;
    box->clear();
    for (const std::string& item : items) box->addItem(ToQt(item));
    // An empty list has no selection whatever index was passed in.
    box->setCurrentIndex(items.empty() ? -1 : selected);
    filling_ = false;
}

// Works for fields and labels; for a list or an unknown id nothing happens.
void CEditCustomInkDlg::SetText(int control, const std::string& text)
{
    QWidget* widget = controls_[control];
    if (auto* line = qobject_cast<QLineEdit*>(widget)) line->setText(ToQt(text));
    else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(ToQt(text));
}

// Reads entry fields only. A label, a list or an unknown id gives an empty string, the same as an
// empty field.
std::string CEditCustomInkDlg::Text(int control) const
{
    const auto found = controls_.find(control);
    auto* line = found == controls_.end() ? nullptr : qobject_cast<QLineEdit*>(found->second);
    return line != nullptr ? line->text().toStdString() : std::string();
}

void CEditCustomInkDlg::ShowControl(int control, bool shown)
{
    if (QWidget* widget = controls_[control]) widget->setVisible(shown);
}

void CEditCustomInkDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus starts at the first list whenever the page appears.
    controls_[kInkDryWaitList]->setFocus();
}

// Tells the presenter which field was left, then hands the event on. Returning true instead would
// keep the field from handling its own loss of focus.
bool CEditCustomInkDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == controls_[kInkLengthEdit]) presenter_.OnKillfocusMediaLength();
        else if (watched == controls_[kInkThicknessEdit]) presenter_.OnKillfocusMediaThickness();
        else if (watched == controls_[kInkTubeSizeEdit]) presenter_.OnKillfocusPaperTubeOutterSize();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the minor ink parameters ------------------------------------------------------------

CEditCustomInkMinorParamDlg::CEditCustomInkMinorParamDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), presenter_(document, *this)
{
    setObjectName("CEditCustomInkMinorParamDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextMinorTitle));
    auto* grid = new QGridLayout;
    int row = 0;
    // Unlike on the ink page, no change signal is connected, so a choice has no effect until the
    // presenter asks for it.
    const auto addList = [&](int labelId, uint32_t textId, int listId) {
        auto* label = new QLabel(UiLabel(textId), this);
        label->setObjectName(QString("static%1").arg(labelId));
        auto* box = new QComboBox(this);
        box->setObjectName(QString("list%1").arg(listId));
        box->setMinimumWidth(200);
        label->setBuddy(box);
        controls_[labelId] = label;
        controls_[listId] = box;
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1, 1, 2);
    };
    addList(1487, kEditorTextDryScan, kMinorDryScanList);
    addList(1488, kEditorTextReduceWaste, kMinorReduceWasteList);
    addList(1489, kEditorTextRollFeed, kMinorFeedList);
    addList(1490, kEditorTextRollPrint, kMinorPrintList);
    addList(kMinorWindupLabel, kEditorTextRollWindup, kMinorWindupList);
    addList(1491, kEditorTextBiasLine, kMinorBiasLineList);
    addList(kMinorEvacuationLabel, kEditorTextEvacuation, kMinorEvacuationList);

    auto* cutLabel = new QLabel(UiLabel(kEditorTextCutLength), this);
    cutLabel->setObjectName("static1908");
    auto* cut = new QLineEdit(this);
    cut->setObjectName("edit1909");
    cut->setMaximumWidth(100);
    // Needed for eventFilter below to see when the cut length is left.
    cut->installEventFilter(this);
    cutLabel->setBuddy(cut);
    auto* cutUnit = new QLabel(UiText(kEditorTextMillimetres), this);
    cutUnit->setObjectName("static1910");
    auto* cutRange = new QLabel(UiText(kEditorTextCutLengthRange), this);
    cutRange->setObjectName("static1911");
    auto* cutDefault = new QPushButton(UiText(kEditorTextDefaultValue), this);
    cutDefault->setObjectName("button1912");
    controls_[1908] = cutLabel;
    controls_[kMinorCutLengthEdit] = cut;
    controls_[1910] = cutUnit;
    controls_[1911] = cutRange;
    controls_[kMinorCutDefaultButton] = cutDefault;
    grid->addWidget(cutLabel, row, 0);
    // The field, its unit, its range and the default button share one cell across two columns; the
    // stretch pushes the button to the right edge. The seven lists fill rows 0 to 6, so this is
    // row 7.
    auto* cutRow = new QHBoxLayout;
    cutRow->addWidget(cut);
    cutRow->addWidget(cutUnit);
    cutRow->addWidget(cutRange);
    cutRow->addStretch(1);
    cutRow->addWidget(cutDefault);
    grid->addLayout(cutRow, row++, 1, 1, 2);
    connect(cutDefault, &QPushButton::clicked, this, [this] { presenter_.OnClickedCutLengthDefault(); });

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(UiText(kEditorTextOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("button1");
    ok->setDefault(true);
    auto* cancel = buttons->addButton(UiText(kEditorTextCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("button2");
    // Leads to the accept override, where the presenter can still refuse.
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditCustomInkMinorParamDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditCustomInkMinorParamDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

// Needs no guard against change signals, as none of these lists is connected to a handler.
void CEditCustomInkMinorParamDlg::FillList(int control, const std::vector<std::string>& items, int selected)
{
    auto* box = qobject_cast<QComboBox*>(controls_[control]);
    if (box == nullptr) return;
    box->clear();
    for (const std::string& item : items) box->addItem(ToQt(item));
    box->setCurrentIndex(items.empty() ? -1 : selected);
}

// The result -1 means no selection, and also an unknown id or a control that is not a list, so
// check it before using it as an index.
int CEditCustomInkMinorParamDlg::SelectedIndex(int control) const
{
    const auto found = controls_.find(control);
    auto* box = found == controls_.end() ? nullptr : qobject_cast<QComboBox*>(found->second);
    return box != nullptr ? box->currentIndex() : -1;
}

// Only entry fields are written; labels are left alone here, unlike in the ink page's method of
// the same name.
void CEditCustomInkMinorParamDlg::SetText(int control, const std::string& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(controls_[control])) line->setText(ToQt(text));
}

// An empty string can mean an empty field as well as an id that is not a field.
std::string CEditCustomInkMinorParamDlg::Text(int control) const
{
    const auto found = controls_.find(control);
    auto* line = found == controls_.end() ? nullptr : qobject_cast<QLineEdit*>(found->second);
    return line != nullptr ? line->text().toStdString() : std::string();
}

void CEditCustomInkMinorParamDlg::ShowControl(int control, bool shown)
{
    if (QWidget* widget = controls_[control]) widget->setVisible(shown);
}

void CEditCustomInkMinorParamDlg::EnableControl(int control, bool enabled)
{
    if (QWidget* widget = controls_[control]) widget->setEnabled(enabled);
}

// The dialog closes only when OnOK returns true. Otherwise it stays open with the entries as they
// are.
void CEditCustomInkMinorParamDlg::accept()
{
    if (presenter_.OnOK()) QDialog::accept();
}

bool CEditCustomInkMinorParamDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only the cut length is watched; each event then goes on to the base class so that the field
    // behaves as usual.
    if (event->type() == QEvent::FocusOut && watched == controls_[kMinorCutLengthEdit])
        presenter_.OnKillfocusCutLength();
    return QDialog::eventFilter(watched, event);
}
