/*
 * Runs one job at a time on a progress runner that has this object as its view. Finished moves the
 * runner from runner_ to ended_, and the emptied runner_ ends the wait.
 */
#include "common/shell/background_job.h"

#include <utility>

BackgroundJob::BackgroundJob(ProgressRunner::Post post, Wait wait) : post_(std::move(post)), wait_(std::move(wait)) {}

BackgroundJob::~BackgroundJob() = default;

void BackgroundJob::Start(std::function<int()> work)
{
    WaitForEnd();
    // Frees the previous runner, whose end event has returned by now.
    ended_.reset();
    runner_ = std::make_unique<ProgressRunner>(
        std::string(), [work = std::move(work)](ProgressReporter&) { return work(); }, ProgressRunner::Options(),
        static_cast<IProgressView&>(*this), post_);
    runner_->Start();
}

void BackgroundJob::WaitForEnd()
{
    if (runner_ != nullptr) wait_([this] { return runner_ == nullptr; });
}

void BackgroundJob::Finished(int, int)
{
    // Called from the runner's own posted event: the runner outlives it.
    ended_ = std::move(runner_);
}
