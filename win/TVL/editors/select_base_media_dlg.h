#pragma once

// The base media of a new custom media, and the search by thickness or
// weight; the logic is CSelectBaseMediaPresenter
// (common/custom_media_editor/select_base_media.h).

#include <QDialog>

#include <vector>

#include "common/custom_media_editor/base_media_assist.h"
#include "common/custom_media_editor/select_base_media.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// The paper's weight or thickness for the search; the check of the text is
// ValidateBaseMediaInput (common/custom_media_editor/base_media_assist.h).
class CAssistBaseMediaDlg : public QDialog {
public:
    explicit CAssistBaseMediaDlg(CTVLDoc& document, QWidget* parent = nullptr);
    // After OK: 1 weight, 0 thickness, and the weight or the thickness in um.
    int Kind() const { return quantity_; }
    double Value() const { return value_; }

private:
    void OnChangeUserInput();
    void OnOk();

    bool roll_;
    int32_t language_;
    int quantity_ = 1;
    int unitIndex_ = 0;
    double value_ = 0;
    std::vector<uint32_t> unitIds_;
    bool changing_ = false;
    QRadioButton* weight_ = nullptr;
    QRadioButton* thickness_ = nullptr;
    QLineEdit* weightEdit_ = nullptr;
    QLineEdit* thicknessEdit_ = nullptr;
    QComboBox* units_ = nullptr;
    QLabel* weightRange_ = nullptr;
    QLabel* thicknessRange_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CTVLDoc;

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

    CTVLDoc& document_;
    CSelectBaseMediaPresenter presenter_;
    QTreeWidget* categories_ = nullptr;
    QTreeWidget* media_ = nullptr;
    QPushButton* assist_ = nullptr;
    QPushButton* decide_ = nullptr;
    int shownRow_ = -1;
    bool filling_ = false;
};
