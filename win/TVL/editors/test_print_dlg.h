#pragma once

// The test-print dialog of the custom media editor; its logic is
// CTestPrintPresenter (common/custom_media_editor/test_print_dialog.h).

#include <QDialog>

#include <array>

#include "common/custom_media_editor/test_print_dialog.h"
#include "win/TVL/editors/calibration_pages_dlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class CTestPrintDlg : public QDialog, public ITestPrintView {
public:
    CTestPrintDlg(CTVLDoc& document, const TestPrintArguments& arguments, QWidget* parent = nullptr);
    // Fills the controls; false after the message (the dialog stays as far as filled).
    bool Initialise();
    CTestPrintPresenter& Presenter() { return presenter_; }
    TestPrintChoices Choices() const;

    WindowHandle Handle() override { return window_.Handle(); }
    bool RunInputbinDialog(int mode, const std::vector<int>& codes) override
    {
        return window_.RunInputbinDialog(mode, codes);
    }
    int RunProgress(const EditorProgressRequest& request, int* workerResult) override
    {
        return window_.RunProgress(request, workerResult);
    }
    void SetWaitCursor(bool on) override { window_.SetWaitCursor(on); }
    void FillPurposes(const std::vector<std::string>& texts, int selected, bool enabled) override;
    void SetSlider(int position) override;
    void SetBaseName(const std::string& text) override;
    void SetBaseLevelLabel(const std::string& text) override;
    void SetLevelChecks(const std::array<bool, 6>& checked) override;
    void SetImagePath(const std::string& path) override;
    void EnableImageChoice(bool enabled) override;
    void EnablePrint(bool enabled) override;

private:
    void Changed();

    EditorPrintWindow window_;
    CTestPrintPresenter presenter_;
    QLabel* purposeLabel_ = nullptr;
    QComboBox* purposes_ = nullptr;
    QSlider* slider_ = nullptr;
    QRadioButton* defaultImage_ = nullptr;
    QRadioButton* userImage_ = nullptr;
    QLineEdit* imagePath_ = nullptr;
    QPushButton* browse_ = nullptr;
    std::array<QCheckBox*, 6> levels_{};
    QLabel* baseName_ = nullptr;
    QPushButton* print_ = nullptr;
    bool filling_ = false;
};

// The print-settings page's test print: the input-bin dialog, then this
// dialog over the page's purposes. Installed as CEditCustomRollDlg's runner.
void RunEditorTestPrint(CTVLDoc& document, const std::array<int, 3>& rowFlags, QWidget* parent);
