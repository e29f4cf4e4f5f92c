#pragma once

// The progress dialog: a title, a message, a running or percentage bar and,
// when the operation allows it, a Cancel button that asks first. The worker
// runs on the progress runner's thread (common/shell/progress_runner.h);
// this window only shows what the runner reports and forwards the Cancel.
//
//     CProgressMsgDlg dialog(title, message, worker, parent, true);
//     dialog.SetDeterminate(true);
//     if (dialog.DoModal() == IDOK) use(dialog.WorkerResult());
//
// A confirmed Cancel greys the button and shows the wait cursor; the window
// stays responsive and closes when the worker has wound down. Escape and
// Enter never end it; closing the window is the Cancel button, and is not
// offered when the operation cannot be cancelled.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/shell/progress_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressMsgDlg : public QDialog, private IProgressView {
public:
    // `cancelQuestionId` 0: the default question 1466.
    CProgressMsgDlg(const std::string& title, const std::string& message, ProgressRunner::Worker worker,
                    QWidget* parent, bool cancellable, std::function<void()> cancelCallback = {},
                    uint32_t cancelQuestionId = 0);
    ~CProgressMsgDlg() override;

    // Before DoModal: a percentage bar instead of a running one; the worker
    // reports its own progress (selfReporting) or `poll` is read every 20 ms.
    void SetDeterminate(bool determinate) { options_.determinate = determinate; }
    void SetSelfReporting(bool selfReporting) { options_.selfReporting = selfReporting; }
    void SetPollSource(ProgressRunner::PollSource poll) { options_.poll = std::move(poll); }

    // IDOK when the worker ended by itself, IDCANCEL after a cancel that
    // stopped it.
    int DoModal();
    // What the worker returned (1 until it has).
    int WorkerResult() const { return workerResult_; }

    // Starts the worker without a modal loop (the screens and tests drive
    // the events themselves).
    void StartWorker();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowMessage(const std::string& text) override;
    void ShowPercent(int percent) override;
    void Finished(int dialogResult, int workerResult) override;
    void OnCancel();

    ProgressRunner::Worker worker_;
    std::string message_;
    bool cancellable_;
    std::function<void()> cancelCallback_;
    uint32_t cancelQuestionId_;
    ProgressRunner::Options options_;
    std::unique_ptr<ProgressRunner> runner_;
    int workerResult_ = 1;
    bool ended_ = false;

    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
