/*
 * Lets the user pick a base media from a category list and a media list, with a helper dialog that
 * finds a media by weight or thickness. Selecting a category makes the presenter supply the rows
 * of the media list, and row numbers are what both sides use to name an entry, so the lists must
 * keep the presenter's order. The helper only validates and returns a quantity and a number; the
 * presenter turns these into a row, which is then selected as if clicked. Selection changes in
 * either list run through one handler, which also sets the buttons. Guard flags stop the handlers
 * from reacting to changes they make themselves.
 */
#include "win/TVL/editors/select_base_media_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_language.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

// The roll flag and the language are read once here; the document itself is not kept. Initial
// values are set before the signals are connected, which is why the constructor ends with an
// explicit OnChangeUserInput.
CAssistBaseMediaDlg::CAssistBaseMediaDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), roll_(document.supportRollInputBin), language_(GetCurrentUiLanguageId())
{
    setObjectName("CAssistBaseMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextAssistTitle));
    auto* explanation = new QLabel(UiText(1000), this);
    explanation->setObjectName("static1000");
    explanation->setWordWrap(true);
    weight_ = new QRadioButton(UiText(1003), this);
    weight_->setObjectName("radio1003");
    thickness_ = new QRadioButton(UiText(1005), this);
    thickness_->setObjectName("radio1005");
    weightEdit_ = new QLineEdit(this);
    weightEdit_->setObjectName("edit1009");
    weightEdit_->setMaxLength(255);
    thicknessEdit_ = new QLineEdit(this);
    thicknessEdit_->setObjectName("edit1010");
    thicknessEdit_->setMaxLength(255);
    units_ = new QComboBox(this);
    units_->setObjectName("list1015");
    weightRange_ = new QLabel(QString::fromStdString(AssistWeightRangeText(roll_)), this);
    weightRange_->setObjectName("static1021");
    thicknessRange_ = new QLabel(this);
    thicknessRange_->setObjectName("static1023");
    // unitIds_ runs parallel to the combo rows, so a combo index finds its text id. The order
    // depends on the language and must hold at least one unit, since front() is read below.
    for (uint32_t id : AssistUnitOrder(language_)) {
        units_->addItem(UiText(id));
        unitIds_.push_back(id);
    }
    units_->setCurrentIndex(0);
    unitIndex_ = AssistUnitIndexOfString(unitIds_.front());
    thicknessRange_->setText(QString::fromStdString(AssistThicknessRangeText(roll_, unitIndex_)));
    weight_->setChecked(true);

    auto* grid = new QGridLayout;
    grid->addWidget(explanation, 0, 0, 1, 3);
    grid->addWidget(weight_, 1, 0);
    grid->addWidget(weightEdit_, 1, 1);
    grid->addWidget(weightRange_, 2, 1, 1, 2);
    grid->addWidget(thickness_, 3, 0);
    grid->addWidget(thicknessEdit_, 3, 1);
    grid->addWidget(units_, 3, 2);
    grid->addWidget(thicknessRange_, 4, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    ok_->setText(UiText(kEditorTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kEditorTextCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One radio button is enough: the two share a parent and exclude each other, so choosing
    // thickness unchecks weight_ and toggles it too.
    connect(weight_, &QRadioButton::toggled, this, [this] { OnChangeUserInput(); });
    connect(weightEdit_, &QLineEdit::textChanged, this, [this] { OnChangeUserInput(); });
    connect(thicknessEdit_, &QLineEdit::textChanged, this, [this] { OnChangeUserInput(); });
    connect(units_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when it has no current item, which must not be used as an index
        // into unitIds_.
        if (index < 0 || index >= static_cast<int>(unitIds_.size())) return;
        // A new unit changes the range text and how the number will be read at OK; the number
        // already typed stays as it is.
        unitIndex_ = AssistUnitIndexOfString(unitIds_[static_cast<size_t>(index)]);
        thicknessRange_->setText(QString::fromStdString(AssistThicknessRangeText(roll_, unitIndex_)));
    });
    OnChangeUserInput();
}

void CAssistBaseMediaDlg::OnChangeUserInput()
{
    // The clear() below raises textChanged, which leads back here; the flag ends that nested call
    // at once.
    if (changing_) return;
    changing_ = true;
    const bool weight = weight_->isChecked();
    quantity_ = weight ? kAssistWeight : kAssistThickness;
    weightEdit_->setEnabled(weight);
    thicknessEdit_->setEnabled(!weight);
    units_->setEnabled(!weight);
    // The other quantity's text goes, so OK always means the one chosen.
    (weight ? thicknessEdit_ : weightEdit_)->clear();
    const QLineEdit* active = weight ? weightEdit_ : thicknessEdit_;
    // Checks only that something was typed: three blanks leave OK disabled, while "abc" enables it
    // and is left to the validation in OnOk.
    ok_->setEnabled(!active->text().trimmed().isEmpty());
    changing_ = false;
}

void CAssistBaseMediaDlg::OnOk()
{
    const QLineEdit* active = quantity_ == kAssistWeight ? weightEdit_ : thicknessEdit_;
    const std::optional<double> value =
        ValidateBaseMediaInput(active->text().toStdString(), language_, quantity_, unitIndex_, roll_);
    // On invalid text the dialog stays open with the input intact, and value_ is not touched.
    // Value() is therefore meaningful only after the dialog was accepted.
    if (!value) {
        ShowErrorMessage(this, kAssistMsgInvalidValue);
        return;
    }
    value_ = *value;
    accept();
}

// The presenter is constructed before the body runs, because its CalibrationColumn already decides
// whether the media list gets two or three columns. OnItemChanged asks the same question for each
// row, so headers and cells match.
CSelectBaseMediaDlg::CSelectBaseMediaDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), document_(document), presenter_(document)
{
    setObjectName("CSelectBaseMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextBaseMediaTitle));
    categories_ = new QTreeWidget(this);
    categories_->setObjectName("list1158");
    categories_->setHeaderLabels({UiText(127)});
    categories_->setRootIsDecorated(false);
    categories_->setMinimumWidth(220);
    media_ = new QTreeWidget(this);
    media_->setObjectName("list1159");
    media_->setRootIsDecorated(false);
    media_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList headers{UiText(131), UiText(1269)};
    if (presenter_.CalibrationColumn()) headers << UiText(1389);
    media_->setHeaderLabels(headers);
    media_->setColumnWidth(0, 260);
    media_->setColumnWidth(1, 90);
    media_->setMinimumSize(520, 360);

    assist_ = new QPushButton(UiText(kEditorTextAssist), this);
    assist_->setObjectName("button1160");
    assist_->setEnabled(false);
    decide_ = new QPushButton(UiText(kEditorTextCreate), this);
    decide_->setObjectName("button1163");
    decide_->setEnabled(false);
    decide_->setDefault(true);
    auto* cancel = new QPushButton(UiText(kEditorTextCancel), this);
    cancel->setObjectName("button2");
    connect(assist_, &QPushButton::clicked, this, [this] { OnAssist(); });
    connect(decide_, &QPushButton::clicked, this, [this] { OnDecide(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists report to the same handler, since the Create button depends on the media
    // selection and the assist button on the category.
    connect(categories_, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemChanged(); });
    connect(media_, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemChanged(); });

    auto* lists = new QHBoxLayout;
    lists->addWidget(categories_);
    lists->addWidget(media_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(assist_);
    buttons->addStretch(1);
    buttons->addWidget(decide_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    std::vector<CSelectBaseMediaPresenter::CategoryRow> rows;
    // Override cursors form a stack, so this one needs exactly one restore after the presenter has
    // gathered the categories.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    presenter_.OnInitDialog(&rows);
    QApplication::restoreOverrideCursor();
    // Constructing an item with the tree as parent appends it and gives the tree ownership. The
    // row index thus equals the index in rows, which ShowCategory later receives.
    for (const auto& row : rows) new QTreeWidgetItem(categories_, {QString::fromStdString(row.text)});
    // The longest category name is shown whole.
    categories_->resizeColumnToContents(0);
    // Frame on both sides plus 8 pixels of slack, never below 220. With a frame of 1, a column of
    // 300 gives 310, while a column of 180 gives 190 and so stays at 220.
    categories_->setMinimumWidth(std::max(220, categories_->columnWidth(0) + 2 * categories_->frameWidth() + 8));
    // The connections above are already in place, so this selection also fills the media list.
    // Without categories nothing is selected and both buttons stay disabled.
    if (!rows.empty()) SelectCategory(0);
}

void CSelectBaseMediaDlg::SelectCategory(int row)
{
    // topLevelItem gives null for a row out of range, so such a call changes nothing.
    if (QTreeWidgetItem* item = categories_->topLevelItem(row)) {
        categories_->setFocus();
        categories_->setCurrentItem(item);
    }
}

void CSelectBaseMediaDlg::OnItemChanged()
{
    // Clearing and filling media_ can raise its selection signal; without this check the handler
    // would run again on a half-filled list.
    if (filling_) return;
    QTreeWidgetItem* current = categories_->currentItem();
    // An item can stay current after it was deselected, so being current is not enough; such a
    // case counts as no category, -1.
    const int row = current != nullptr && current->isSelected() ? categories_->indexOfTopLevelItem(current) : -1;
    // Without a category the media list and shownRow_ stay as they are, so Create still follows
    // the media selection, and selecting the same category again needs no refill.
    if (row < 0) {
        assist_->setEnabled(false);
        decide_->setEnabled(!media_->selectedItems().isEmpty());
        return;
    }
    // A click in the media list arrives here with an unchanged category. With shownRow_ at 2 and
    // row 2 the refill is skipped; otherwise it would wipe out the selection just made.
    if (row != shownRow_) {
        shownRow_ = row;
        std::vector<CSelectBaseMediaPresenter::MediaRow> rows;
        filling_ = true;
        media_->clear();
        presenter_.ShowCategory(row, &rows);
        for (const auto& media : rows) {
            QStringList columns{QString::fromStdString(media.name), QString::fromStdString(media.blackInk)};
            if (presenter_.CalibrationColumn()) columns << QString::fromStdString(media.calibration);
            new QTreeWidgetItem(media_, columns);
        }
        filling_ = false;
    }
    assist_->setEnabled(AssistAllowed(presenter_.ShownCategoryId()));
    // Evaluated after a refill, when the new list has no selection yet, so changing the category
    // disables Create until a media is chosen.
    decide_->setEnabled(!media_->selectedItems().isEmpty());
}

void CSelectBaseMediaDlg::OnAssist()
{
    CAssistBaseMediaDlg assist(document_, this);
    if (assist.exec() != QDialog::Accepted) return;
    // A negative row means there is nothing to select, and the present selection is kept.
    // Otherwise setCurrentItem raises the selection signal, and OnItemChanged enables Create.
    const int row = presenter_.Assist(assist.Kind(), assist.Value());
    if (QTreeWidgetItem* item = row >= 0 ? media_->topLevelItem(row) : nullptr) {
        media_->setFocus();
        media_->setCurrentItem(item);
        media_->scrollToItem(item);
    }
}

void CSelectBaseMediaDlg::OnDecide()
{
    QTreeWidgetItem* current = media_->currentItem();
    // Uses the same test as for categories: a current but deselected media yields -1. The
    // presenter gets that value too, and the dialog closes only if it returns true.
    const int row = current != nullptr && current->isSelected() ? media_->indexOfTopLevelItem(current) : -1;
    if (presenter_.OnDecide(row)) accept();
}
