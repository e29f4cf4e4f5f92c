/*
 * Runs a worker on its own thread and turns its progress and end into calls on a view. The worker
 * and poll threads never call the view themselves: they post functions that do. Start launches the
 * threads, and the posted OnWorkerEnded joins them and reports the result once. Posted functions
 * capture the runner, so it must still exist when they run.
 */
#include "common/shell/progress_runner.h"

#include <algorithm>
#include <cstdio>

std::optional<int> ProgressPercent(uint64_t done, uint64_t total)
{
    if (total == 0) return std::nullopt;
    // 150 of 200 gives 75. A done above total is cut to total, and 200 of 200 gives 99, so 100 is
    // never reported from here.
    const uint64_t percent = std::min(done, total) * 100 / total;
    return static_cast<int>(std::min<uint64_t>(percent, 99));
}

std::string ProgressCountText(const std::string& base, uint32_t done, uint32_t total)
{
    char count[32];
    std::snprintf(count, sizeof count, "(%u/%u)", done, total);
    return base + count;
}

ProgressRunner::ProgressRunner(std::string baseMessage, Worker worker, Options options, IProgressView& view,
                               Post post)
    : baseMessage_(std::move(baseMessage)),
      worker_(std::move(worker)),
      options_(std::move(options)),
      view_(view),
      post_(std::move(post))
{
}

ProgressRunner::~ProgressRunner()
{
    // jthread joins; the poll thread sees its stop request first.
    poll_.request_stop();
}

void ProgressRunner::Start()
{
    if (started_) return;
    started_ = true;
    if (options_.determinate && !options_.selfReporting && options_.poll)
        poll_ = std::jthread([this](std::stop_token stop) { RunPoll(stop); });
    worker_thread_ = std::jthread([this] { RunWorker(); });
}

bool ProgressRunner::Cancel()
{
    if (!started_ || finished_ || stopping_ || workerEnded_.load()) return false;
    if (options_.cancelCallback) options_.cancelCallback();
    // A worker that ended during the callback ends the dialog as if nobody
    // had cancelled: its result is complete.
    if (workerEnded_.load()) return false;
    // Only now the worker is asked to stop: one that honours the request at
    // once must still end the dialog as cancelled, not as complete.
    stopping_ = true;
    // Kept apart from stopping_, which OnWorkerEnded clears before it chooses the dialog result.
    cancelledWhileRunning_ = true;
    cancelRequested_.store(true);
    return true;
}

void ProgressRunner::ReportCount(uint32_t done, uint32_t total)
{
    std::string text = ProgressCountText(baseMessage_, done, total);
    post_([this, text = std::move(text)] {
        // Checked on delivery, not on posting: an update still queued when the end is handled is
        // dropped.
        if (!finished_) view_.ShowMessage(text);
    });
}

void ProgressRunner::ReportPercent(uint32_t done, uint32_t total)
{
    const std::optional<int> percent = ProgressPercent(done, total);
    if (!percent) return;
    post_([this, value = *percent] {
        if (!finished_) view_.ShowPercent(value);
    });
}

void ProgressRunner::RunWorker()
{
    workerResult_ = worker_(*this);
    // Set after the result is stored, so whoever sees the flag finds the result complete. It also
    // ends the poll loop.
    workerEnded_.store(true);
    post_([this] { OnWorkerEnded(); });
}

void ProgressRunner::RunPoll(std::stop_token stop)
{
    platform::Clock& clock = options_.clock != nullptr ? *options_.clock : platform::SystemClock();
    while (!stop.stop_requested() && !workerEnded_.load()) {
        const ProgressSample sample = options_.poll();
        if (const std::optional<int> percent = ProgressPercent(sample.done, sample.total)) {
            post_([this, value = *percent] {
                if (!finished_) view_.ShowPercent(value);
            });
        }
        // A stop request is noticed only after this sleep, so joining the poll thread can take
        // about one interval.
        clock.Sleep(kProgressPollInterval);
    }
}

void ProgressRunner::OnWorkerEnded()
{
    if (finished_) return;
    poll_.request_stop();
    if (poll_.joinable()) poll_.join();
    // Both threads are gone before the view hears of the end, so no further update can be posted
    // from them.
    if (worker_thread_.joinable()) worker_thread_.join();
    finished_ = true;
    stopping_ = false;
    view_.Finished(cancelledWhileRunning_ ? kProgressCancel : kProgressOk, workerResult_);
}
