/*
 * Declares a page that is both the widget and the view its presenter writes to.
 */
#pragma once

// The ICC profile page of the custom media editor; its logic is
// CEditCustomIccPresenter (common/custom_media_editor/icc_page.h).

#include <QWidget>

#include "common/custom_media_editor/icc_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CEditCustomIccDlg : public QWidget, public IEditCustomIccView {
public:
    CEditCustomIccDlg(CTVLDoc& document, QWidget* parent);
    bool Initialise() { return presenter_.OnInitDialog(); }
    CEditCustomIccPresenter& Presenter() { return presenter_; }

    WindowHandle Handle() override { return this; }
    void FillPurposes(const std::vector<std::string>& texts, int selected, bool shown) override;
    void SetExplanation(const std::string& text) override;
    void SetShownFile(const std::string& path) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Constructed before the widget pointers below are set, so the presenter must not fill the
    // view from its own constructor; Initialise starts that.
    CEditCustomIccPresenter presenter_;
    QPushButton* import_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLabel* purposeLabel_ = nullptr;
    QComboBox* purposes_ = nullptr;
    QLabel* explanation_ = nullptr;
    // True while FillPurposes refills the list, so that its index changes are not taken for the
    // user's choice.
    bool filling_ = false;
};
