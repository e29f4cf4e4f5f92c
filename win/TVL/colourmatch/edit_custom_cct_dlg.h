#pragma once

// The colour-matching page of the custom-media editor: starts the wizard
// and shows the settings log. It owns the step pages, so a run's pages live
// as long as the editor; the run itself is RunCctWizard's.

#include <QWidget>

#include <functional>

#include "common/colourmatch/cct_step2.h"
#include "common/colourmatch/cct_step4.h"
#include "common/colourmatch/cct_wizard.h"

class CEditCustomCctStep1Dlg;
class CEditCustomCctStep2Dlg;
class CEditCustomCctStep3Dlg;
class CEditCustomCctStep4Dlg;
class QPushButton;

class CEditCustomCctDlg : public QWidget, public IEditCustomCctView {
public:
    // `quality` answers step 1's questions about the media being edited.
    explicit CEditCustomCctDlg(ICctQualitySource& quality, QWidget* parent = nullptr);
    ~CEditCustomCctDlg() override;

    void SetPresenter(CEditCustomCctPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetOwnerWindow() override { return static_cast<WindowHandle>(this); }
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    bool RunWizard() override;

    CEditCustomCctStep1Dlg* Step1() const { return step1_; }
    CEditCustomCctStep2Dlg* Step2() const { return step2_; }
    CEditCustomCctStep3Dlg* Step3() const { return step3_; }
    CEditCustomCctStep4Dlg* Step4() const { return step4_; }
    // The media the table step registers the table with; without it the
    // run ends after the measurements.
    void SetStep4Media(ICctStep4Media* media) { step4Media_ = media; }
    // The printer the chart is printed on; without it the run goes from
    // step 1 straight to the measurements.
    void SetStep2Host(ICctStep2Host* host) { step2Host_ = host; }
    // The test print with the table on step 4: the printer and the copy of
    // the media, and the input-bin dialog asked first.
    void SetTestPrint(ICctTestPrintHost* host,
                      std::function<bool(QWidget*, std::string*, std::string*)> chooseInputbin);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ICctQualitySource& quality_;
    CEditCustomCctPresenter* presenter_ = nullptr;
    QPushButton* start_ = nullptr;
    CEditCustomCctStep1Dlg* step1_ = nullptr;
    CEditCustomCctStep2Dlg* step2_ = nullptr;
    CEditCustomCctStep3Dlg* step3_ = nullptr;
    CEditCustomCctStep4Dlg* step4_ = nullptr;
    ICctStep4Media* step4Media_ = nullptr;
    ICctStep2Host* step2Host_ = nullptr;
    CQunicdlLabReader labReader_;
};
