#pragma once

// The custom media editor: the frame with its tabs and buttons, and the
// print-settings page. The logic is in common/custom_media_editor/.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "common/colourmatch/cct_document.h"
#include "common/custom_media_editor/custom_roll_presenter.h"
#include "common/custom_media_editor/edit_custom_presenter.h"

class CEditCustomCaribrationDlg;
class CEditCustomLfDlg;
class CEditCustomIccDlg;
class CEditCustomInkDlg;
struct EditorPrintServices;
class CEditCustomCctDlg;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CEditCustomRollDlg : public QWidget, public IEditCustomRollView {
public:
    CEditCustomRollDlg(CTVLDoc& document, QWidget* parent);
    bool Initialise();
    CEditCustomRollPresenter& Presenter() { return presenter_; }

    void FillList(int control, const std::vector<std::string>& items, int selected) override;
    void SetToolTip(int control, const std::string& text) override;
    void SetLabel(int control, const std::string& text) override;
    void ShowControl(int control, bool shown) override;
    void EnableControl(int control, bool enabled) override;

    // The test print with the chosen settings, when the program has one.
    static std::function<void(QWidget* parent)>& TestPrintRunner();

private:
    QWidget* Control(int control) const;

    CTVLDoc& document_;
    CEditCustomRollPresenter presenter_;
    std::map<int, QWidget*> controls_;
    bool filling_ = false;
};

class CEditCustomDlg : public QDialog {
public:
    // `now`: the seconds that name the working copy's folder (the clock when empty).
    explicit CEditCustomDlg(CTVLDoc& document, QWidget* parent = nullptr, std::function<uint64_t()> now = {});
    ~CEditCustomDlg() override;

    // The working copy of the selected media; 0 or 1329.
    uint32_t PrepareEditMedia() { return presenter_.PrepareEditMedia(); }
    CEditCustomPresenter& Presenter() { return presenter_; }
    CEditCustomRollDlg* RollPage() const { return roll_; }
    CEditCustomCaribrationDlg* CalibrationPage() const { return calibration_; }
    CEditCustomLfDlg* LineFeedPage() const { return lineFeed_; }
    CEditCustomIccDlg* IccPage() const { return icc_; }
    CEditCustomInkDlg* InkPage() const { return ink_; }
    // The printer behind the calibration and line-feed pages made from now
    // on (tests give the injected clock).
    static EditorPrintServices& PrintServices();
    // Shows the page of the tab (also before the dialog runs).
    void SelectTab(int index);
    // The answer the main form reads after the editor and the update.
    const std::array<bool, 3>& InkLevelChanged() const;
    // The colour-matching wizard's settings log: whether a run was finished
    // in this editing, and the log written out (its path, empty on failure).
    bool HasSettingLog() const;
    std::string CreateAndGetLogFile();
    // The colour-matching page (operating mode 1 only, else null).
    CEditCustomCctDlg* ColourMatchingPage() const { return cct_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialise();
    void OnSave();
    void OnParameters();
    void OnHelp();

    CTVLDoc& document_;
    CEditCustomPresenter presenter_;
    QLineEdit* panelName_ = nullptr;
    QLineEdit* driverName_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    CEditCustomRollDlg* roll_ = nullptr;
    CEditCustomCaribrationDlg* calibration_ = nullptr;
    CEditCustomLfDlg* lineFeed_ = nullptr;
    CEditCustomIccDlg* icc_ = nullptr;
    CEditCustomInkDlg* ink_ = nullptr;
    bool initialised_ = false;
    // The wizard's page and presenter live as long as the editor, so the
    // settings records of finished runs survive the pages' re-creation.
    CCctDocumentFacts cctFacts_;
    CCctDocumentStep4Media cctMedia_;
    CCctDocumentPrintHost cctPrintHost_;
    CEditCustomCctDlg* cct_ = nullptr;
    std::unique_ptr<CEditCustomCctPresenter> cctPresenter_;
};
