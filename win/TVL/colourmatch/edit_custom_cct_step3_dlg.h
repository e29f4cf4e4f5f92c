/*
 * Declares the third page as a Qt dialog and as the view its presenter drives; the page keeps no
 * data besides the text in its two fields.
 */
#pragma once

// Step 3 of the colour-matching wizard: the source and destination
// measurement files. The logic is CEditCustomCctStep3Presenter's
// (common/colourmatch/).

#include <QDialog>

#include "common/colourmatch/cct_step3.h"

class QLineEdit;
class QPushButton;

class CEditCustomCctStep3Dlg : public QDialog, public IEditCustomCctStep3View {
public:
    explicit CEditCustomCctStep3Dlg(QWidget* parent = nullptr);

    // Not owned: the presenter has to outlive the time in which the page can call it.
    void SetPresenter(CEditCustomCctStep3Presenter* presenter) override { presenter_ = presenter; }
    std::string GetSrcFilePath() override;
    std::string GetDstFilePath() override;
    void SetSrcFilePath(const std::string& path) override;
    void SetDstFilePath(const std::string& path) override;
    void EnableNext(bool enable) override;
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    std::string BrowseMeasurementFile() override;
    // This page has no picture to load, so the view's call is answered with an empty body.
    void LoadPicture() override {}
    int DoModal() override { return exec(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CEditCustomCctStep3Presenter* presenter_ = nullptr;
    QLineEdit* src_ = nullptr;
    QLineEdit* dst_ = nullptr;
    QPushButton* next_ = nullptr;
};
