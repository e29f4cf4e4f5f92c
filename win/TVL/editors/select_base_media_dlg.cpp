#include "win/TVL/editors/select_base_media_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

CAssistBaseMediaDlg::CAssistBaseMediaDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CAssistBaseMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextAssistTitle));
    kind_ = new QComboBox(this);
    kind_->setObjectName("listKind");
    kind_->addItem(UiText(kEditorTextThickness));
    kind_->addItem(UiText(kEditorTextWeight));
    value_ = new QDoubleSpinBox(this);
    value_->setObjectName("editValue");
    value_->setRange(1, 5000);
    value_->setDecimals(1);
    value_->setValue(250);
    auto* form = new QFormLayout;
    form->addRow(UiText(kEditorTextSearchBy), kind_);
    form->addRow(UiText(kEditorTextValue), value_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kEditorTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kEditorTextCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int CAssistBaseMediaDlg::Kind() const
{
    return kind_->currentIndex() == 1 ? 1 : 0;
}

double CAssistBaseMediaDlg::Value() const
{
    return value_->value();
}

CSelectBaseMediaDlg::CSelectBaseMediaDlg(CTVLDoc& document, QWidget* parent) : QDialog(parent), presenter_(document)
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    presenter_.OnInitDialog(&rows);
    QApplication::restoreOverrideCursor();
    for (const auto& row : rows) new QTreeWidgetItem(categories_, {QString::fromStdString(row.text)});
    // The longest category name is shown whole.
    categories_->resizeColumnToContents(0);
    categories_->setMinimumWidth(std::max(220, categories_->columnWidth(0) + 2 * categories_->frameWidth() + 8));
    if (!rows.empty()) SelectCategory(0);
}

void CSelectBaseMediaDlg::SelectCategory(int row)
{
    if (QTreeWidgetItem* item = categories_->topLevelItem(row)) {
        categories_->setFocus();
        categories_->setCurrentItem(item);
    }
}

void CSelectBaseMediaDlg::OnItemChanged()
{
    if (filling_) return;
    QTreeWidgetItem* current = categories_->currentItem();
    const int row = current != nullptr && current->isSelected() ? categories_->indexOfTopLevelItem(current) : -1;
    if (row < 0) {
        assist_->setEnabled(false);
        decide_->setEnabled(!media_->selectedItems().isEmpty());
        return;
    }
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
    decide_->setEnabled(!media_->selectedItems().isEmpty());
}

void CSelectBaseMediaDlg::OnAssist()
{
    CAssistBaseMediaDlg assist(this);
    if (assist.exec() != QDialog::Accepted) return;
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
    const int row = current != nullptr && current->isSelected() ? media_->indexOfTopLevelItem(current) : -1;
    if (presenter_.OnDecide(row)) accept();
}
