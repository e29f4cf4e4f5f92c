#pragma once

// The option page of the colour-matching table step: five adjustments with
// slider, spin box and edit kept in step, and ten option flags. The rules
// are CEditCustomCctStepOptionPresenter's (common/colourmatch/). The page
// lives as long as the table step, so its values carry from one opening to
// the next; Cancel keeps those of the last OK.

#include <QDialog>

#include <array>

#include "common/colourmatch/cct_option_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class CEditCustomCctStepOptionDlg : public QDialog, public IEditCustomCctStepOptionView {
public:
    explicit CEditCustomCctStepOptionDlg(QWidget* parent = nullptr);

    void SetPresenter(CEditCustomCctStepOptionPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override { return static_cast<WindowHandle>(this); }
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    std::string SelectFilePath() override;
    void OpenHelp() override;
    void InitSliders() override;
    void InitSpins() override;
    void RestoreFlags() override;
    void EnableAuxiliaryControl(bool enable) override;
    void EnableOk(bool enable) override;
    bool GetOptionFlag(int flag) override;
    void SetOptionFlag(int flag, bool on) override;

    int GetAdjustCyan() const { return adjust_[0]; }
    int GetAdjustMagenta() const { return adjust_[1]; }
    int GetAdjustYellow() const { return adjust_[2]; }
    int GetAdjustBrightness() const { return adjust_[3]; }
    int GetAdjustContrast() const { return adjust_[4]; }
    void ResetAdjustValues() { adjust_.fill(0); }
    void ResetOptionFlags();
    // The flags saved at the last OK, flag 1 at index 0.
    const std::array<bool, 10>& SavedFlags() const { return saved_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    struct Row {
        QSlider* slider = nullptr;
        QSpinBox* spin = nullptr;
        QLineEdit* edit = nullptr;
    };
    void OnEditChanged();
    void ReadFlags();
    void WriteFlags();

    CEditCustomCctStepOptionPresenter* presenter_ = nullptr;
    std::array<Row, 5> rows_;
    std::array<QCheckBox*, 10> boxes_{};
    QPushButton* ok_ = nullptr;
    QPushButton* help_ = nullptr;
    QLabel* auxiliary_ = nullptr;
    std::array<int, 5> adjust_{};
    std::array<int, 10> states_{};
    std::array<bool, 10> saved_{};
};
