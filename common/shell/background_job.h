#pragma once

// Work the window goes on without, on the progress runner's thread: the
// copy of a printer's media written into the package store after the media
// are shown. Whatever must not run beside it (a command on the media, the
// window's close) waits for its end first.
//
// Threads: everything here is the owner's thread; the work runs on the
// runner's. `post` delivers the work's end to the owner's thread (a queued
// call in the window, a queue that the test pumps in tests); `wait` runs
// the owner's thread's events, those posted ends among them, until the
// condition it is given holds.

#include <functional>
#include <memory>
#include <string>

#include "common/shell/progress_runner.h"

class BackgroundJob final : private IProgressView {
public:
    using Wait = std::function<void(const std::function<bool()>& ended)>;

    BackgroundJob(ProgressRunner::Post post, Wait wait);
    // Waits for the work's thread; its posted end is never delivered then.
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts the work; a job still running is waited for first.
    void Start(std::function<int()> work);
    // From the start until its end has been delivered.
    bool Running() const { return runner_ != nullptr; }
    // Returns once no work runs: at once when none does.
    void WaitForEnd();

private:
    void ShowMessage(const std::string&) override {}
    void ShowPercent(int) override {}
    void Finished(int dialogResult, int workerResult) override;

    ProgressRunner::Post post_;
    Wait wait_;
    std::unique_ptr<ProgressRunner> runner_;
    // The ended runner, dropped only once its own event has returned.
    std::unique_ptr<ProgressRunner> ended_;
};
