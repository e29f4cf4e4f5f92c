// The progress runner: the worker's result, the cancel in each of its
// moments, the count and percent reports and the poll, with the view's
// events delivered through a queue that the test pumps as the window's
// event loop would. Run under ThreadSanitizer (scripts/test.sh --tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "common/shell/progress_runner.h"

namespace {

using namespace std::chrono_literals;

// The window's event queue.
class EventQueue {
public:
    void Post(std::function<void()> event)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        ready_.notify_one();
    }
    // Runs events until `done` holds; false when nothing came for 10 s (a
    // hung worker, so the test fails instead of hanging).
    bool PumpUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            std::function<void()> event;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_for(lock, 10s, [this] { return !events_.empty(); })) return false;
                event = std::move(events_.front());
                events_.pop_front();
            }
            event();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> events_;
};

class View : public IProgressView {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowPercent(int percent) override { percents.push_back(percent); }
    void Finished(int dialogResult, int workerResult) override
    {
        EXPECT_FALSE(result) << "finished twice";
        result = std::make_pair(dialogResult, workerResult);
    }
    std::vector<std::string> messages;
    std::vector<int> percents;
    std::optional<std::pair<int, int>> result;
};

// A gate the test opens for the worker.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

struct Session {
    EventQueue queue;
    View view;

    std::unique_ptr<ProgressRunner> Make(ProgressRunner::Worker worker, ProgressRunner::Options options = {})
    {
        return std::make_unique<ProgressRunner>("Reading", std::move(worker), std::move(options), view,
                                                [this](std::function<void()> event) { queue.Post(std::move(event)); });
    }
    bool Finish() { return queue.PumpUntil([this] { return view.result.has_value(); }); }
};

TEST(ProgressPercentTest, ClampedAndTruncated)
{
    struct Case {
        uint64_t done, total;
        std::optional<int> percent;
    };
    const Case cases[] = {{0, 0, std::nullopt}, {7, 0, std::nullopt}, {0, 4, 0},   {3, 10, 30},
                          {1, 3, 33},           {10, 10, 99},          {5, 4, 99}, {65535, 65535, 99}};
    for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressCountText("Sending ", 3, 10), "Sending (3/10)");
}

TEST(ProgressRunnerTest, TheWorkersResultEndsTheDialogWithOk)
{
    for (int value : {0, 55, -1}) {
        Session run;
        auto runner = run.Make([value](ProgressReporter&) { return value; });
        runner->Start();
        ASSERT_TRUE(run.Finish());
        EXPECT_EQ(run.view.result, std::make_pair(kProgressOk, value));
        EXPECT_FALSE(runner->Cancel());  // nothing left to cancel
    }
}

TEST(ProgressRunnerTest, CancelInEachOfItsMoments)
{
    enum class Moment {
        WhileRunning,          // the worker stops after the callback: IDCANCEL
        AfterTheWorkerEnded,   // its end is on its way to the window: IDOK
        WorkerEndsInCallback,  // it ended between the callback and the check: IDOK
    };
    struct Case {
        Moment moment;
        bool cancelTakes;
        int dialogResult;
    };
    const Case cases[] = {{Moment::WhileRunning, true, kProgressCancel},
                          {Moment::AfterTheWorkerEnded, false, kProgressOk},
                          {Moment::WorkerEndsInCallback, false, kProgressOk}};
    for (const Case& c : cases) {
        Session run;
        Gate started;
        // Holds a worker that saw the cancel until Cancel() has returned, so
        // that Stopping() is read before the worker's end is handled.
        Gate cancelReturned;
        int callbacks = 0;
        // What a real callback does, such as cancelling the printer's job,
        // may end the worker on its own before it is asked to stop.
        std::atomic<bool> callbackCalled{false};
        ProgressRunner* self = nullptr;
        ProgressRunner::Options options;
        options.cancelCallback = [&] {
            ++callbacks;
            callbackCalled = true;
            if (c.moment == Moment::WorkerEndsInCallback)
                while (!self->WorkerEnded()) std::this_thread::yield();
        };
        auto runner = run.Make(
            [&](ProgressReporter& reporter) {
                started.Open();
                if (c.moment == Moment::AfterTheWorkerEnded) return 7;
                while (!reporter.CancelRequested() &&
                       !(c.moment == Moment::WorkerEndsInCallback && callbackCalled.load()))
                    std::this_thread::yield();
                if (c.moment == Moment::WhileRunning) cancelReturned.Wait();
                return 55;
            },
            options);
        self = runner.get();
        runner->Start();
        started.Wait();
        if (c.moment == Moment::AfterTheWorkerEnded)
            while (!runner->WorkerEnded()) std::this_thread::yield();

        EXPECT_EQ(runner->Cancel(), c.cancelTakes);
        cancelReturned.Open();
        EXPECT_EQ(runner->Stopping(), c.cancelTakes);
        EXPECT_EQ(callbacks, c.moment == Moment::AfterTheWorkerEnded ? 0 : 1);
        ASSERT_TRUE(run.Finish());
        ASSERT_TRUE(run.view.result);
        EXPECT_EQ(run.view.result->first, c.dialogResult);
        // The worker's own value, whichever way the dialog ended.
        EXPECT_EQ(run.view.result->second, c.moment == Moment::AfterTheWorkerEnded ? 7 : 55);
        EXPECT_FALSE(runner->Stopping());
    }
}

TEST(ProgressRunnerTest, ASelfReportingWorkerShowsCountAndPercent)
{
    Session run;
    ProgressRunner::Options options;
    options.determinate = true;
    options.selfReporting = true;
    options.poll = [] { return ProgressSample{1, 2}; };  // not asked: the worker reports
    auto runner = run.Make(
        [](ProgressReporter& reporter) {
            reporter.Report(0, 10);
            reporter.Report(3, 10);
            reporter.ReportPercent(5, 4);
            reporter.ReportPercent(1, 0);  // no total: the bar stays
            return 0;
        },
        options);
    runner->Start();
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.view.messages, (std::vector<std::string>{"Reading(0/10)", "Reading(3/10)"}));
    EXPECT_EQ(run.view.percents, (std::vector<int>{0, 30, 99}));
}

TEST(ProgressRunnerTest, ThePollMovesTheBarOnlyOnceThereIsATotal)
{
    Session run;
    std::atomic<int> polls{0};
    Gate seen;
    platform::ManualClock clock;  // the poll's pauses pass at once
    ProgressRunner::Options options;
    options.determinate = true;
    options.clock = &clock;
    options.poll = [&] {
        const int n = ++polls;
        if (n == 5) seen.Open();
        return n < 3 ? ProgressSample{0, 0} : ProgressSample{1, 4};
    };
    auto runner = run.Make(
        [&](ProgressReporter&) {
            seen.Wait();
            return 0;
        },
        options);
    runner->Start();
    ASSERT_TRUE(run.Finish());
    ASSERT_FALSE(run.view.percents.empty());
    for (int percent : run.view.percents) EXPECT_EQ(percent, 25);
    EXPECT_GE(polls.load(), 5);
}

TEST(ProgressRunnerTest, AMarqueeBarPollsNothing)
{
    Session run;
    bool polled = false;
    ProgressRunner::Options options;
    options.poll = [&] {
        polled = true;
        return ProgressSample{1, 1};
    };
    auto runner = run.Make([](ProgressReporter&) { return 0; }, options);
    runner->Start();
    ASSERT_TRUE(run.Finish());
    EXPECT_FALSE(polled);
    EXPECT_TRUE(run.view.percents.empty());
}

}  // namespace
