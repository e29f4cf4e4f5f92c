#pragma once

// The check-box list of the two add dialogs: one row per media of the add
// list with its panel name, driver name and status. Checking a row that is
// selected checks every selected row; a click on a name or the status may
// toggle the row's check box too (the select-add dialog wants that).

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "common/add_media/add_media_list.h"

// The desktop's own text of a Cancel button.
QString CancelText();

class CAddMediaListControl : public QTreeWidget {
public:
    // `titleIds`: the four column titles.
    CAddMediaListControl(const char* objectName, const uint32_t (&titleIds)[4], bool clickToggles,
                         QWidget* parent);

    void ShowRows(const std::vector<AddMediaRow>& rows);
    std::vector<bool> CheckStates() const;
    bool AnyChecked() const;
    // The first selected row, or -1.
    int SelectedRow() const;

    // After every change of a check box, and of the selection.
    std::function<void()> onChecksChanged;
    std::function<void()> onSelectionChanged;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnItemClicked(QTreeWidgetItem* item, int column);

    bool clickToggles_;
    bool filling_ = false;
};
