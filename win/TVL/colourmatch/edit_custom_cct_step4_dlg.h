#pragma once

// Step 4 of the colour-matching wizard: the picture, the options, the
// preview and Finish, which registers the table with the custom media. The
// logic is CEditCustomCctStep4Presenter's (common/colourmatch/); the page
// owns the option page and the preview, so their choices outlive a run.

#include <QDialog>

#include <functional>
#include <memory>

#include "common/colourmatch/cct_step4.h"
#include "common/colourmatch/cct_wizard.h"

class CEditCustomCctPreviewDlg;
class CEditCustomCctStepOptionDlg;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CEditCustomCctStep4Dlg : public QDialog, public IEditCustomCctStep4View, public ICctStep4 {
public:
    explicit CEditCustomCctStep4Dlg(QWidget* parent = nullptr);
    ~CEditCustomCctStep4Dlg() override;

    // What the page writes into; set before a run.
    void SetMedia(ICctStep4Media* media) { media_ = media; }
    // The printer and the copy of the media a test print uses, and the
    // input-bin dialog it asks first (true with empty texts when the user
    // cancelled it); the print stays disabled without them.
    using InputbinChooser = std::function<bool(QWidget* parent, std::string* inputBin, std::string* paperSize)>;
    void SetTestPrint(ICctTestPrintHost* host, InputbinChooser chooser)
    {
        testPrintHost_ = host;
        chooseInputbin_ = std::move(chooser);
    }

    // The wizard's side.
    void BeginRun() override;
    int Show(const CctStep4Input& input) override;
    CctOptionSettings GetOptionSettings() override;
    void EndRun() override;

    void SetPresenter(CEditCustomCctStep4Presenter* presenter) override { presenter_ = presenter; }
    void SetImageType(int type) override;
    void SetGuideText(const std::string& text) override;
    int GetImageType() override;
    std::string GetImagePath() override;
    void SetImagePath(const std::string& path) override;
    void EnableBrowse(bool enable) override;
    void EnableImagePath(bool enable) override;
    void EnablePrint(bool enable) override;
    void EnablePreview(bool enable) override;
    void EnableFinish(bool enable) override;
    std::string BrowseImageFile() override;
    int ShowPreview(const PreviewImagePaths& paths) override;
    int ShowOptionDialog(std::array<int, 10>* flags) override;
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    bool RunPreviewGeneration() override;
    bool ShowSelectInputbinDlg(std::string* inputBin, std::string* paperSize) override;
    int RunTestPrint() override;
    int RunRegistration() override;
    int GetOptionCyan() override;
    int GetOptionMagenta() override;
    int GetOptionYellow() override;
    int GetOptionBrightness() override;
    int GetOptionContrast() override;
    void ResetOptions() override;
    int DoModal() override { return exec(); }

    CEditCustomCctStep4Presenter* Presenter() const { return presenter_; }
    CEditCustomCctStepOptionDlg* OptionPage() const { return options_; }
    CEditCustomCctPreviewDlg* PreviewPage() const { return preview_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateControls();

    ICctStep4Media* media_ = nullptr;
    ICctTestPrintHost* testPrintHost_ = nullptr;
    InputbinChooser chooseInputbin_;
    std::unique_ptr<CEditCustomCctStep4Presenter> run_;
    CEditCustomCctStep4Presenter* presenter_ = nullptr;
    CEditCustomCctStepOptionDlg* options_ = nullptr;
    CEditCustomCctPreviewDlg* preview_ = nullptr;
    QLabel* guide_ = nullptr;
    QRadioButton* chart_ = nullptr;
    QRadioButton* userImage_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* optionsButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* finish_ = nullptr;
};
