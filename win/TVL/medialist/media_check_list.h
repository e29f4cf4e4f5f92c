#pragma once

// The check-box list of the media list dialogs: one row per media, a check
// box in the first column, full-row and extended selection. Checking a
// selected row gives every selected row the same check state, and a click
// outside the check box may toggle it, as the dialogs ask.

#include <QTreeWidget>

#include <functional>
#include <vector>

class MediaCheckList : public QTreeWidget {
public:
    struct Column {
        uint32_t titleId;  // 0: no title
        int width;
    };
    MediaCheckList(const std::vector<Column>& columns, QWidget* parent);

    // A click on a row outside the check box toggles that row.
    void SetClickToggles(bool toggles) { clickToggles_ = toggles; }
    // Called after every change of a check state, once the followers moved.
    void SetCheckChanged(std::function<void()> changed) { checkChanged_ = std::move(changed); }

    void AddRow(const QStringList& texts);
    std::vector<bool> CheckedRows() const;
    void SetAllChecked(bool checked);
    std::vector<int> SelectedRows() const;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);

    bool clickToggles_ = false;
    bool following_ = false;
    std::function<void()> checkChanged_;
};
