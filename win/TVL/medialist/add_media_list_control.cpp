/*
 * Shows a checkable list of media and tells its owner about check and selection changes through
 * two callbacks. ShowRows rebuilds the rows; a change the user makes arrives as itemChanged in
 * OnItemChanged, which copies it to the other selected rows. While rows are being filled or a
 * check is being spread, filling_ is set, so the signals this causes are ignored and
 * onChecksChanged runs once per action. Row numbers follow the vector given to ShowRows.
 */
#include "win/TVL/medialist/add_media_list_control.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>

#include "win/TVL/shell/shell_texts.h"

// Reads the label Qt gives its standard Cancel button from a temporary button box; the box owns
// the button, so the text is copied out before both go.
QString CancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

CAddMediaListControl::CAddMediaListControl(const char* objectName, const uint32_t (&titleIds)[4], bool clickToggles,
                                           QWidget* parent)
    : QTreeWidget(parent), clickToggles_(clickToggles)
{
    setObjectName(objectName);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    QStringList titles;
    for (uint32_t id : titleIds) titles << UiText(id);
    // The labels create the four columns, so they come before the resize modes, which address
    // columns 0 to 3.
    setHeaderLabels(titles);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setSectionResizeMode(2, QHeaderView::Stretch);
    header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    connect(this, &QTreeWidget::itemChanged, this, &CAddMediaListControl::OnItemChanged);
    connect(this, &QTreeWidget::itemClicked, this, &CAddMediaListControl::OnItemClicked);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (onSelectionChanged) onSelectionChanged();
    });
}

void CAddMediaListControl::ShowRows(const std::vector<AddMediaRow>& rows)
{
    // Each item joins the tree as it is constructed, so setting its check state and texts already
    // emits itemChanged.
    filling_ = true;
    clear();
    for (const AddMediaRow& row : rows) {
        auto* item = new QTreeWidgetItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QString::fromStdString(row.panelName));
        item->setText(2, QString::fromStdString(row.driverName));
        item->setText(3, QString::fromStdString(row.statusText));
        item->setToolTip(1, item->text(1));
        item->setToolTip(2, item->text(2));
    }
    filling_ = false;
    if (onChecksChanged) onChecksChanged();
}

std::vector<bool> CAddMediaListControl::CheckStates() const
{
    std::vector<bool> checks;
    for (int row = 0; row < topLevelItemCount(); ++row)
        checks.push_back(topLevelItem(row)->checkState(0) == Qt::Checked);
    return checks;
}

bool CAddMediaListControl::AnyChecked() const
{
    for (bool checked : CheckStates())
        if (checked) return true;
    return false;
}

// Goes from the top, so with rows 2 and 5 selected it returns 2, whichever was clicked first.
int CAddMediaListControl::SelectedRow() const
{
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected()) return row;
    return -1;
}

void CAddMediaListControl::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // Column 0 holds the check box. The flag also stops the loop below from re-entering: with rows
    // 1, 3 and 4 selected, checking 3 checks 1 and 4 and runs the callback once.
    if (filling_ || column != 0) return;
    if (item->isSelected()) {
        // One click checks or unchecks the whole selection.
        filling_ = true;
        const Qt::CheckState state = item->checkState(0);
        for (QTreeWidgetItem* selected : selectedItems()) selected->setCheckState(0, state);
        filling_ = false;
    }
    if (onChecksChanged) onChecksChanged();
}

void CAddMediaListControl::OnItemClicked(QTreeWidgetItem* item, int column)
{
    // The first column's box toggles itself.
    if (!clickToggles_ || column == 0) return;
    // This raises itemChanged with filling_ off, so OnItemChanged spreads the state and runs the
    // callback as for a click on the box.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
