#pragma once

// The colour-matching preview: shows the images the table step made (fill
// images, colour difference, the unadjusted image) with the colour guide
// bar and saves the one shown. What is shown is CctPreviewState's; the
// dialog remembers the choices from one closing to the next opening.

#include <QDialog>

#include <array>
#include <optional>

#include "common/colourmatch/cct_preview.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class CctImageFrame;
class CctGuideBar;

class CEditCustomCctPreviewDlg : public QDialog, public IEditCustomCctPreviewView {
public:
    explicit CEditCustomCctPreviewDlg(QWidget* parent = nullptr);
    ~CEditCustomCctPreviewDlg() override;

    void Refresh() override;
    void SetPresenter(CEditCustomCctPreviewPresenter* presenter) override { presenter_ = presenter; }
    void SetPreviewImages(const PreviewImagePaths& images) override { images_ = images; }
    void DrawColorGuide() override;
    void EnableGuideLabels(bool enable) override;
    void SelectFillColor() override;
    void SelectShownImage(bool fillMode) override;
    void RestoreState() override;

    // The preview over `images`, modal; the dialog's result.
    int ShowPreview(const PreviewImagePaths& images);
    const CctPreviewChoices& Remembered() const { return remembered_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialise();
    void DrawShownImage();
    void OnUnadjustedClicked();
    void OnSave();
    void CloseRemembering();

    CEditCustomCctPreviewPresenter* presenter_ = nullptr;
    PreviewImagePaths images_;
    CctPreviewChoices remembered_;
    std::optional<CctPreviewState> state_;
    bool closeRequested_ = false;
    bool initialising_ = false;
    bool lastDifferenceMode_ = false;
    QComboBox* fillList_ = nullptr;
    QRadioButton* fillMode_ = nullptr;
    QRadioButton* differenceMode_ = nullptr;
    QCheckBox* unadjusted_ = nullptr;
    QPushButton* save_ = nullptr;
    CctImageFrame* frame_ = nullptr;
    CctGuideBar* guide_ = nullptr;
    std::array<QLabel*, 9> guideLabels_{};
};
