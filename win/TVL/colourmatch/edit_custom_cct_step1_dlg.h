/*
 * Declares the first page as both a Qt dialog and the view its presenter drives: the presenter
 * reads and sets the controls through the overrides, and the page keeps only the slider's snapping
 * state and the fluorescence choice itself.
 */
#pragma once

// Step 1 of the colour-matching wizard: print purpose, quality level or
// front quality, and whether the new table replaces the others. The logic
// is CEditCustomCctStep1Presenter's (common/colourmatch/).

#include <QDialog>

#include <array>

#include "common/colourmatch/cct_step1.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CEditCustomCctStep1Dlg : public QDialog, public IEditCustomCctStep1View {
public:
    explicit CEditCustomCctStep1Dlg(QWidget* parent = nullptr);

    // The pointer is stored without ownership, so the presenter must stay alive for as long as the
    // page can be shown or clicked with it set.
    void SetPresenter(CEditCustomCctStep1Presenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetOwnerWindow() override { return static_cast<WindowHandle>(this); }
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    int GetQuality() override;
    int GetPriority() override;
    void SetQualityRange(int quality, const std::vector<int>& supported) override;
    void SetFrontQualityList(int frontId, const std::vector<CctFrontQualityEntry>& entries) override;
    void SetPriorityList(int priority, const std::vector<int>& available) override;
    void EnableNext(bool enable) override;
    void SetGuideText(const std::string& text) override;
    void LoadStateIcons() override;
    void EnableControl(bool enable, int controlId) override;
    int GetFrontQuality() override;
    void SetKeepOnlySelected(bool keep) override;
    bool IsKeepOnlySelected() override;
    int DoModal() override { return exec(); }
    // Whether the printer names the photo purpose with fluorescence.
    void SetFluorescence(bool fluorescence) { fluorescence_ = fluorescence; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Snap();
    void ShowLevel();
    void UpdateControls();

    CEditCustomCctStep1Presenter* presenter_ = nullptr;
    bool fluorescence_ = false;
    // Indexed by slider position, 0 to 5. All positions are barred until SetQualityRange supplies
    // the supported qualities.
    std::array<bool, 6> disallowed_{true, true, true, true, true, true};
    // The position Snap passes on as the last good one; SetQualityRange and Snap itself update it.
    int lastValid_ = 0;
    QLabel* priorityLabel_ = nullptr;
    QComboBox* priority_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* level_ = nullptr;
    QComboBox* front_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QLabel* guide_ = nullptr;
    QPushButton* next_ = nullptr;
};
