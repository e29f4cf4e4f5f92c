#pragma once

// The one way the program runs a long operation: a worker on a thread of its
// own while the window that shows its progress stays responsive. This is the
// headless half of the progress dialog; the dialog shows what the runner
// tells its IProgressView and asks the cancel question itself.
//
// Threads: the worker thread runs the worker; an optional poll thread reads
// the caller's progress source every 20 ms while the worker runs. Neither
// touches the view: every event goes through `post`, which delivers it on
// the thread that owns the view (a queued call in the window, a queue that
// the test pumps in tests). After Finished, the view hears nothing more.
//
// Cancel sets an atomic flag that the worker reads between items, calls the
// caller's cancel callback, and leaves the view responsive while the worker
// winds down; Finished then reports IDCANCEL. A worker that ends before the
// cancel took effect reports IDOK with its result. Callers decide by the
// dialog result; the worker result is the worker's own return value in
// either case.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"

inline constexpr std::chrono::milliseconds kProgressPollInterval{20};
// The cancel question when the caller names none.
inline constexpr uint32_t kDefaultCancelQuestionId = 1466;

// Dialog results.
inline constexpr int kProgressOk = 1;      // IDOK: the worker ended by itself
inline constexpr int kProgressCancel = 2;  // IDCANCEL: a confirmed cancel stopped it

// The bar position for `done` of `total`: min(done, total) * 100 / total,
// truncated and limited to 0..99; nullopt for total 0 (the bar stays).
std::optional<int> ProgressPercent(uint64_t done, uint64_t total);
// `base` followed directly by "(done/total)".
std::string ProgressCountText(const std::string& base, uint32_t done, uint32_t total);

struct ProgressSample {
    uint32_t done = 0;
    uint32_t total = 0;
};

// What the worker is given. Any of its calls may come from the worker
// thread.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual bool CancelRequested() const = 0;
    // The message becomes the base message followed by "(done/total)".
    virtual void ReportCount(uint32_t done, uint32_t total) = 0;
    // The bar moves to ProgressPercent(done, total).
    virtual void ReportPercent(uint32_t done, uint32_t total) = 0;
    // Both, as a worker that counts its items reports each one.
    void Report(uint32_t done, uint32_t total)
    {
        ReportCount(done, total);
        ReportPercent(done, total);
    }
};

// The window's side; called on the thread `post` delivers to.
class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowPercent(int percent) = 0;
    // The last event: kProgressOk or kProgressCancel, and what the worker
    // returned.
    virtual void Finished(int dialogResult, int workerResult) = 0;
};

class ProgressRunner final : private ProgressReporter {
public:
    using Worker = std::function<int(ProgressReporter&)>;
    using Post = std::function<void(std::function<void()>)>;
    using PollSource = std::function<ProgressSample()>;

    struct Options {
        // A percentage bar; otherwise a running (marquee) bar.
        bool determinate = false;
        // With `determinate`: the worker reports itself and nothing is
        // polled.
        bool selfReporting = false;
        // Read every 20 ms for a determinate bar that is not self-reporting;
        // while it answers total 0 the bar stays. None: nothing is polled.
        PollSource poll;
        // Called on the view's thread when a confirmed cancel reaches a
        // running worker, after the flag is set.
        std::function<void()> cancelCallback;
        platform::Clock* clock = nullptr;  // the poll's pauses; null: the system clock
    };

    ProgressRunner(std::string baseMessage, Worker worker, Options options, IProgressView& view, Post post);
    // Waits for the threads; the owner keeps the runner until Finished.
    ~ProgressRunner() override;
    ProgressRunner(const ProgressRunner&) = delete;
    ProgressRunner& operator=(const ProgressRunner&) = delete;

    // Starts the worker (and the poll). Once.
    void Start();
    // The view's thread, after the user confirmed the cancel question: true
    // when the worker was still running (Finished will report kProgressCancel
    // once it has wound down), false when it had already ended.
    bool Cancel();

    // The view's thread.
    bool Started() const { return started_; }
    bool Stopping() const { return stopping_; }
    bool IsFinished() const { return finished_; }
    // Any thread: true once the worker has returned.
    bool WorkerEnded() const { return workerEnded_.load(); }

private:
    // ProgressReporter, for the worker.
    bool CancelRequested() const override { return cancelRequested_.load(); }
    void ReportCount(uint32_t done, uint32_t total) override;
    void ReportPercent(uint32_t done, uint32_t total) override;

    void RunWorker();
    void RunPoll(std::stop_token stop);
    // The view's thread.
    void OnWorkerEnded();

    const std::string baseMessage_;
    Worker worker_;
    Options options_;
    IProgressView& view_;
    Post post_;

    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> workerEnded_{false};
    // Written by the worker thread before workerEnded_ is set.
    int workerResult_ = 1;

    // The view's thread only.
    bool started_ = false;
    bool stopping_ = false;
    bool cancelledWhileRunning_ = false;
    bool finished_ = false;

    std::jthread poll_;
    std::jthread worker_thread_;
};
