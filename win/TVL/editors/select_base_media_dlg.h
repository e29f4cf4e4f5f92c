#pragma once

// The base media of a new custom media, and the search by thickness or
// weight; the logic is CSelectBaseMediaPresenter
// (common/custom_media_editor/select_base_media.h).

#include <QDialog>

#include "common/custom_media_editor/select_base_media.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTreeWidget;

// The search kind (0 thickness, 1 weight) and the value.
class CAssistBaseMediaDlg : public QDialog {
public:
    explicit CAssistBaseMediaDlg(QWidget* parent = nullptr);
    int Kind() const;
    double Value() const;

private:
    QComboBox* kind_ = nullptr;
    QDoubleSpinBox* value_ = nullptr;
};

class CSelectBaseMediaDlg : public QDialog {
public:
    explicit CSelectBaseMediaDlg(CTVLDoc& document, QWidget* parent = nullptr);
    CSelectBaseMediaPresenter& Presenter() { return presenter_; }
    // Selects a category row (and fills its media), as a click does.
    void SelectCategory(int row);

private:
    void OnItemChanged();
    void OnAssist();
    void OnDecide();

    CSelectBaseMediaPresenter presenter_;
    QTreeWidget* categories_ = nullptr;
    QTreeWidget* media_ = nullptr;
    QPushButton* assist_ = nullptr;
    QPushButton* decide_ = nullptr;
    int shownRow_ = -1;
    bool filling_ = false;
};
