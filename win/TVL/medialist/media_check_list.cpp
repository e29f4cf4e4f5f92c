/*
 * Keeps rows with check boxes and reports changes through one callback. A change by the user
 * reaches OnItemChanged, which passes the state on to the rows that follow it and then calls
 * checkChanged_ once; SetAllChecked sets every row with signals blocked and also calls it once.
 * AddRow makes no call. Row numbers are positions in the list, in the order of the AddRow calls.
 */
#include "win/TVL/medialist/media_check_list.h"

#include <QHeaderView>
#include <QStyle>

#include "common/media_commands/command_support.h"
#include "win/TVL/shell/shell_texts.h"

MediaCheckList::MediaCheckList(const std::vector<Column>& columns, QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList titles;
    for (const Column& column : columns) titles << (column.titleId != 0 ? UiText(column.titleId) : QString());
    setHeaderLabels(titles);
    // Sums the widths really used: the export dialog's {0, 70}, {131, 240}, {133, 241} give the
    // CheckColumnWidth value plus 481, since a column without a title does not use its own width.
    int width = 0;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const Column& column = columns[static_cast<size_t>(i)];
        const int columnWidth = column.titleId == 0 ? CheckColumnWidth(this) : column.width;
        setColumnWidth(i, columnWidth);
        width += columnWidth;
    }
    // The room the list starts with; then the columns fit what they hold and
    // the panel and driver names (columns 1 and 2 of every such list) share
    // the rest.
    setMinimumWidth(width + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    FitColumnsToContent(this, {1, 2});
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Qt toggles the box in column 0 itself; a second toggle here would put the old state
        // back.
        if (!clickToggles_ || item == nullptr || column == 0) return;
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

void MediaCheckList::AddRow(const QStringList& texts)
{
    // The empty string fills the check box column, so texts[0] lands in column 1.
    auto* item = new QTreeWidgetItem(QStringList{QString()} + texts);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, Qt::Unchecked);
    // The item was prepared outside the tree and emitted nothing; the blocker covers inserting it
    // and clearing the selection.
    const QSignalBlocker quiet(this);
    addTopLevelItem(item);
    // A new list starts with no row selected or marked current.
    clearSelection();
    setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
}

std::vector<bool> MediaCheckList::CheckedRows() const
{
    std::vector<bool> checked;
    for (int row = 0; row < topLevelItemCount(); ++row) checked.push_back(topLevelItem(row)->checkState(0) == Qt::Checked);
    return checked;
}

void MediaCheckList::SetAllChecked(bool checked)
{
    {
        // The inner scope ends the blocking before checkChanged_ runs, so the owner gets one call
        // with all states final, even for an empty list.
        const QSignalBlocker quiet(this);
        for (int row = 0; row < topLevelItemCount(); ++row)
            topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    viewport()->update();
    if (checkChanged_) checkChanged_();
}

std::vector<int> MediaCheckList::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

void MediaCheckList::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // Setting the followers below emits itemChanged again, and following_ makes those nested calls
    // return at once.
    if (following_ || column != 0 || item == nullptr) return;
    const Qt::CheckState state = item->checkState(0);
    following_ = true;
    // If the rows returned for a check of row 2 are 0, 2 and 3, rows 0 and 3 are set and row 2 is
    // skipped, as it already has the state.
    for (int row : mediacmd::RowsFollowingCheck(indexOfTopLevelItem(item), SelectedRows()))
        if (QTreeWidgetItem* other = topLevelItem(row); other != item) other->setCheckState(0, state);
    following_ = false;
    if (checkChanged_) checkChanged_();
}
