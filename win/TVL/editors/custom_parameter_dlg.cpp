/*
 * Shows the parameters of one medium as a read-only, two-column list of label and value. All work
 * happens in the constructor: CCustomParameterRows builds the rows from the document, mode and
 * media id, and their texts are copied into tree items, so the list doesn't follow later changes
 * to the document.
 */
#include "win/TVL/editors/custom_parameter_dlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/custom_media_editor/custom_parameter_rows.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

CCustomParameterDlg::CCustomParameterDlg(CTVLDoc& document, int mode, const std::string& mediaId, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("CCustomParameterDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    CCustomParameterRows rows(document, mode, mediaId);
    // A title id of 0 means the rows bring no title of their own, and the general one is used.
    setWindowTitle(UiText(rows.TitleId() != 0 ? rows.TitleId() : kEditorTextParameterTitle));

    list_ = new QTreeWidget(this);
    list_->setObjectName("list1078");
    list_->setColumnCount(2);
    list_->setHeaderLabels({UiText(1297), UiText(1298)});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setColumnWidth(0, 300);
    std::vector<ParameterRow> built;
    rows.Build(&built);
    for (const ParameterRow& row : built) {
        // Passing the list as parent appends the item and makes the tree its owner.
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, UiText(row.labelId));
        item->setText(1, QString::fromStdString(row.value));
    }
    list_->resizeColumnToContents(1);
    // Wide enough for the longest value, as far as the screen allows.
    const int width = list_->columnWidth(0) + list_->columnWidth(1) + 2 * list_->frameWidth() + 24;
    // Fixed limits apply: a computed width of 500 gives 640, and 1300 gives 1100.
    list_->setMinimumSize(std::min(std::max(width, 640), 1100), 420);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("button1");
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kEditorTextOk));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

int CCustomParameterDlg::RowCount() const
{
    // Every row is a top-level item, so this equals the number of rows built.
    return list_->topLevelItemCount();
}
