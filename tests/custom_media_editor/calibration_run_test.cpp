// The calibration-target and line-feed workers over a scripted printer: the
// job states each poll answers, per sync type, and what the run returns;
// the wait callback's limits; the cancel.
#include <gtest/gtest.h>

#include <deque>

#include "common/custom_media_editor/calibration_run.h"
#include "tests/custom_media_editor/fake_calibration_printer.h"

namespace {

using fakes::FakeCalibrationPrinter;
using fakes::Poll;

// Drives the two workers with a clock that counts sleeps, and checks the return code, that count
// and what the fake printer recorded. A test scripts the printer first, then links job, printer
// and clock, calls the worker directly and reads the counters afterwards. A calibration run goes
// through the line feed and then the target with one sleep to a poll, so the sleep count tells how
// far it came. Sync types 1 and 2 treat start codes, query failures and the cancel differently,
// which is why the tables carry a sync type.
struct RunCase {
    const char* name;
    int32_t syncType;
    std::vector<Poll> lfPolls;
    std::vector<Poll> targetPolls;
    std::string dryWait;
    int expected;
    int expectedSleeps;  // -1: not checked
};

// The job and the printer point at each other for the length of this call. The job is a local, so
// a test reads its results from the printer and the clock after the return, not through
// printer.job.
int RunCalibration(FakeCalibrationPrinter& printer, platform::ManualClock& clock)
{
    CalibrationJob job;
    job.printer = &printer;
    job.mediaId = "media";
    job.clock = &clock;
    printer.job = &job;
    return ThreadCalibrationTarget(job);
}

TEST(CalibrationWorker, JobStateSequencesPerSyncType)
{
    // A poll is a query error followed by a job state. State 10 keeps the worker polling and state
    // 0 ends the phase, but only if the query succeeded: {5, 0} carries state 0 and still counts
    // as one more poll.
    const Poll busy{0, 10}, done{0, 0}, failedQuery{20, 0}, otherError{5, 0};
    // 400 entries outlast the highest limit in the table, 252, so these runs end by the limit and
    // not by an empty script.
    const std::vector<Poll> alwaysBusy(400, busy);
    // Sleeps add up over both phases: the first case polls three times for the line feed and twice
    // for the target, which gives 5. At 60 s the target takes 252 polls, and the one line-feed
    // poll before it makes 253. The text "1e3" is refused only after the line feed has run, hence
    // one sleep.
    const RunCase cases[] = {
        {"sync 1 both phases end", 1, {busy, busy, done}, {busy, done}, "0", 0, 5},
        {"sync 1 query failure 20 ends the line feed", 1, {busy, failedQuery}, {}, "0", kCalibResultLfFailed, 2},
        {"sync 1 other query error counts a poll", 1, {otherError, done}, {done}, "0", 0, 3},
        {"sync 1 unknown state", 1, {{0, 7}}, {}, "0", kCalibResultLfFailed, 1},
        {"sync 1 line feed 240 polls", 1, alwaysBusy, {}, "0", kCalibResultLfFailed, 240},
        {"sync 1 target state 3", 1, {done}, {busy, {0, 3}}, "0", kCalibResultTargetState3, 3},
        {"sync 1 target 240 polls at no drying", 1, {done}, alwaysBusy, "0", kCalibResultTargetFailed, 241},
        {"sync 1 target 252 polls at 60 s", 1, {done}, alwaysBusy, "60", kCalibResultTargetFailed, 253},
        {"sync 1 target query failure 20", 1, {done}, {failedQuery}, "0", kCalibResultTargetFailed, 2},
        {"sync 2 query failure 20 only counts", 2, {failedQuery, done}, {failedQuery, done}, "0", 0, 4},
        {"sync 2 target state 3", 2, {done}, {{0, 3}}, "0", kCalibResultTargetState3, 2},
        {"sync 2 line feed 240 polls", 2, alwaysBusy, {}, "0", kCalibResultLfFailed, 240},
        {"unknown sync type", 0, {}, {}, "0", kCalibResultTargetFailed, 0},
        {"drying time no number", 1, {done}, {}, "1e3", kCalibResultTargetFailed, 1},
    };
    for (const RunCase& c : cases) {
        FakeCalibrationPrinter printer;
        printer.syncType = c.syncType;
        printer.lfPolls.assign(c.lfPolls.begin(), c.lfPolls.end());
        printer.targetPolls.assign(c.targetPolls.begin(), c.targetPolls.end());
        // The drying time reaches the worker as text in MIT parameter 25 and decides the poll
        // limit of the target phase.
        printer.mit[25] = c.dryWait;
        platform::ManualClock clock;
        EXPECT_EQ(RunCalibration(printer, clock), c.expected) << c.name;
        if (c.expectedSleeps >= 0) {
            EXPECT_EQ(clock.SleepCount(), c.expectedSleeps) << c.name;
        }
        if (c.expected == 0) {
            EXPECT_EQ(printer.storedLfResult, 1) << c.name;
            // Pattern 13 has to be started before 15. The outer parentheses keep the macro from
            // splitting the braced list at its comma.
            EXPECT_EQ(printer.started, (std::vector<int>{13, 15})) << c.name;
        }
    }
}

TEST(CalibrationWorker, StartFailuresAndResultStore)
{
    struct Case {
        const char* name;
        int32_t syncType;
        uint32_t lfStart, targetStart;
        bool syncTypeFails, receiveFails, storeFails;
        int expected;
    };
    // Sync type 1 hands the printer's start code back as it is, while type 2 replaces it by the
    // fixed result of the phase that failed. A line-feed result that cannot be received counts as
    // a failed line feed, one that cannot be stored as kCalibResultOther.
    const Case cases[] = {
        {"sync 1 start code returned", 1, 16, 0, false, false, false, 16},
        {"sync 2 start code becomes 22", 2, 16, 0, false, false, false, kCalibResultLfFailed},
        {"sync 1 target start code returned", 1, 0, 10, false, false, false, 10},
        {"sync 2 target start becomes 23", 2, 0, 10, false, false, false, kCalibResultTargetFailed},
        {"sync type unreadable", 1, 0, 0, true, false, false, kCalibResultOther},
        {"line-feed result not received", 1, 0, 0, false, true, false, kCalibResultLfFailed},
        {"line-feed result not stored", 1, 0, 0, false, false, true, kCalibResultOther},
    };
    for (const Case& c : cases) {
        FakeCalibrationPrinter printer;
        printer.syncType = c.syncType;
        printer.lfStartResult = c.lfStart;
        printer.targetStartResult = c.targetStart;
        printer.syncTypeFails = c.syncTypeFails;
        printer.receiveLfFails = c.receiveFails;
        printer.storeLfFails = c.storeFails;
        // Both phases would end at their first poll, so a result other than 0 can only come from
        // the injected failure.
        printer.lfPolls = {{0, 0}};
        printer.targetPolls = {{0, 0}};
        platform::ManualClock clock;
        EXPECT_EQ(RunCalibration(printer, clock), c.expected) << c.name;
    }
}

TEST(CalibrationWorker, AutoDistinctionNeverFailsTheRun)
{
    for (const bool receiveFails : {false, true}) {
        FakeCalibrationPrinter printer;
        printer.syncType = 1;
        printer.autoDistinction = true;
        printer.receiveAutoFails = receiveFails;
        printer.lfPolls = {{0, 0}};
        printer.targetPolls = {{0, 0}};
        platform::ManualClock clock;
        EXPECT_EQ(RunCalibration(printer, clock), 0);
        // The value is stored only if it was received, and the run returns 0 either way.
        EXPECT_EQ(printer.storedAutoDistinction, receiveFails ? 0 : 1);
    }
}

TEST(CalibrationWorker, CancelCancelsThePrinterJob)
{
    // Sync type 1: the worker sees the flag at its next poll, cancels the job
    // of the phase it is in and ends as the dialog's cancel expects.
    for (const bool inTarget : {false, true}) {
        FakeCalibrationPrinter printer;
        printer.syncType = 1;
        // For the target case the line feed ends at its only poll, so a cancel at poll 2 cannot
        // fall into the line-feed phase.
        printer.lfPolls = inTarget ? std::deque<Poll>{{0, 0}} : std::deque<Poll>{{0, 10}, {0, 10}};
        printer.targetPolls = {{0, 10}, {0, 10}};
        printer.cancelAtPoll = inTarget ? 2 : 1;
        platform::ManualClock clock;
        // A cancelled run returns 0 like a finished one; only the cancel counters below tell them
        // apart and show which phase's job was cancelled.
        EXPECT_EQ(RunCalibration(printer, clock), 0);
        EXPECT_EQ(printer.adjustCancels, inTarget ? 0 : 1);
        EXPECT_EQ(printer.targetCancels, inTarget ? 1 : 0);
    }
    // Sync type 2 looks at the flag once the line-feed result is stored.
    FakeCalibrationPrinter printer;
    printer.syncType = 2;
    printer.lfPolls = {{0, 10}, {0, 0}};
    printer.cancelAtPoll = 1;
    platform::ManualClock clock;
    // The flag is set at the first poll, yet the line feed polls on to its end and stores its
    // result. Only then does the run stop, with an error code and without cancelling a printer
    // job.
    EXPECT_EQ(RunCalibration(printer, clock), kCalibResultLfFailed);
    EXPECT_EQ(printer.adjustCancels, 0);
    EXPECT_EQ(printer.storedLfResult, 1);
}

TEST(CalibrationWorker, WaitCallbackLimits)
{
    CalibrationJob job;
    // A new job starts with a count of 0 and the callback counts its own calls: calls 1 to 240
    // return 0, and the next one returns -1.
    for (uint32_t i = 0; i < 240; ++i) ASSERT_EQ(CalibrationJobWaitCallback(job), 0) << i;
    EXPECT_EQ(CalibrationJobWaitCallback(job), -1) << "the 241st call stops the start";

    job.pollCount = 0;
    job.lfPhase = false;
    // The target phase takes its limit from the drying time: 300 s adds 60 polls to the basic 240.
    job.pollLimit = CalibrationTargetPollLimit(300);
    EXPECT_EQ(job.pollLimit.load(), 300u);
    job.pollCount = 300;
    EXPECT_EQ(CalibrationJobWaitCallback(job), -1);

    // With the count back at 0, the -1 below can only come from the cancel flag. Both wait
    // callbacks obey that flag.
    job.pollCount = 0;
    EXPECT_EQ(CancelJobCallback(job), 0);
    EXPECT_EQ(CalibrationJobWaitCallback(job), -1) << "a cancel stops at once";
    EXPECT_EQ(LfJobWaitCallback(job), -1);
    // The flag has to be cleared first, so that the count of 240 alone stops the line-feed
    // callback.
    job.cancel = false;
    job.pollCount = 240;
    EXPECT_EQ(LfJobWaitCallback(job), -1);

    // The limits checked here fit 240 + seconds / 5: 0 s gives 240, 60 s gives 252 and 300 s gives
    // 300.
    EXPECT_EQ(CalibrationTargetPollLimit(0), 240u);
    EXPECT_EQ(CalibrationTargetPollLimit(60), 252u);
}

TEST(CalibrationWorker, StartCallCountsTowardsTheLimit)
{
    // The sync-type-2 start waits through the callback; its calls are polls
    // of the same 240.
    FakeCalibrationPrinter printer;
    printer.syncType = 2;
    // 239 calls during the start leave one poll of the 240, so the run sleeps once and fails,
    // although the script still holds busy answers.
    printer.callbackCallsInStart = 239;
    printer.lfPolls = std::deque<Poll>(10, Poll{0, 10});
    platform::ManualClock clock;
    EXPECT_EQ(RunCalibration(printer, clock), kCalibResultLfFailed);
    EXPECT_EQ(clock.SleepCount(), 1);
}

// The line feed on its own starts the pattern set in the job and no target after it. Unlike the
// calibration run, it keeps the printer's start code for sync type 2 as well: 16 stays 16.
TEST(LineFeedWorker, PatternsAndResults)
{
    struct Case {
        const char* name;
        int32_t syncType;
        int32_t pattern;
        uint32_t start;
        std::vector<Poll> polls;
        int expected;
    };
    // 300 answers are more than the 240 polls allowed, so the script does not run out first.
    const std::vector<Poll> alwaysBusy(300, Poll{0, 99});
    const Case cases[] = {
        {"sync 1 pattern 13", 1, 13, 0, {{0, 12}, {0, 0}}, 0},
        {"sync 1 second pattern", 1, 19, 0, {{0, 0}}, 0},
        {"sync 2 start code kept", 2, 13, 16, {}, 16},
        {"sync 1 query failure 20", 1, 13, 0, {{20, 0}}, kCalibResultLfFailed},
        {"240 polls", 2, 13, 0, alwaysBusy, kCalibResultLfFailed},
        {"unknown sync type", 3, 13, 0, {}, kCalibResultLfFailed},
    };
    for (const Case& c : cases) {
        FakeCalibrationPrinter printer;
        printer.syncType = c.syncType;
        printer.lfStartResult = c.start;
        printer.lfPolls.assign(c.polls.begin(), c.polls.end());
        platform::ManualClock clock;
        CalibrationJob job;
        job.printer = &printer;
        job.clock = &clock;
        // The pattern has to be in the job before the worker runs, because the worker starts what
        // it finds there.
        job.testPrintType = c.pattern;
        printer.job = &job;
        EXPECT_EQ(ThreadLfAdjust(job), c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(printer.started, std::vector<int>{c.pattern}) << c.name;
            EXPECT_EQ(printer.storedLfResult, 0) << "the page fetches the result itself";
        }
    }
}

}  // namespace
