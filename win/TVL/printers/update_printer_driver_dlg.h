#pragma once

// The driver step of the simple add-media flow: after media were added to
// the printer, one button opens the properties of the printer's print queue
// so that the driver learns about them, the other ends the step.
//
//     CUpdatePrinterDriverDlg dialog(document, parent);
//     CUpdatePrinterDriverPresenter presenter(&dialog, document);
//     dialog.SetSteps(3, 3);
//     dialog.DoModal();
//
// or RunUpdatePrinterDriverStep(document, 3, 3, parent), which does the same.

#include <QDialog>

#include <string>

#include "common/update_send/update_printer_driver.h"
#include "common/update_send/update_result_presenter.h"

class CTVLDoc;
class QPushButton;

class CUpdatePrinterDriverDlg : public QDialog, public IUpdatePrinterDriverView {
public:
    explicit CUpdatePrinterDriverDlg(CTVLDoc& document, QWidget* parent = nullptr);
    ~CUpdatePrinterDriverDlg() override;

    // The step shown in the caption; before the dialog is shown.
    void SetSteps(long current, long total);
    int DoModal();
    // Where the print queues come from and how the launcher starts (tests
    // give a scheduler of their own and a recording launcher).
    void SetDriverServices(CUpdateResultPresenter::QueueSourceFactory queues, platform::ProcessLauncher* launcher);

    // IUpdatePrinterDriverView.
    void SetPresenter(CUpdatePrinterDriverPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override { return this; }
    int ConfirmExit() override;
    int ShowMessage(const std::string& text, uint32_t style) override;
    bool HasDriverQueue() override;
    int OpenPrinterDriver() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildLayout();
    void OnFinish();
    void OnWebManual();

    CTVLDoc& document_;
    CUpdatePrinterDriverPresenter* presenter_ = nullptr;
    CUpdateResultPresenter::QueueSourceFactory queues_;
    platform::ProcessLauncher* launcher_ = nullptr;
    QString templateTitle_;
    bool initialised_ = false;
};

// Runs the step with a presenter of its own; the result is not used.
void RunUpdatePrinterDriverStep(CTVLDoc& document, long current, long total, QWidget* parent);
