/*
 * Drives the send engine with fake printers that answer from scripts, and checks results, retries,
 * restore phases, progress and the limit on parallel work. A test fills a Printers set, hands its
 * targets and a recording observer to the engine, starts a run and waits for it. The fakes and the
 * observer's restore event write to one shared journal, which gives a single order across threads.
 * Scripts and settings are put in place before Start, and the records are read after the run has
 * ended, when no worker touches them.
 */
#include "common/update_send/update_send_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace update_send {
namespace {

// Everything the printers did, in one order across all of them.
struct Journal {
    // Guards lines while printers work in parallel; the tests read lines without it once the run
    // is over.
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
};

// A printer that answers from a script and notices overlapping work.
class FakeTarget : public SendTarget {
public:
    // The counters, the journal and meet are held by reference: all printers of a set share them,
    // and a test may still change meet after adding its printers.
    FakeTarget(std::string name, std::string mac, std::deque<int32_t> results, Journal& journal,
               std::atomic<int>& busy, std::atomic<int>& mostBusy, const int& meet)
        : name_(std::move(name)), mac_(std::move(mac)), results_(std::move(results)), journal_(journal),
          busy_(busy), mostBusy_(mostBusy), meet_(meet)
    {
    }

    // An empty address makes the call fail with 21, which ends as state 2, the same as a busy
    // printer's 10.
    int32_t GetMacAddress(std::string* address) override
    {
        if (mac_.empty()) return 21;
        *address = mac_;
        return 0;
    }

    int32_t SendMedia(const UpdateMediaEntry& entry, int32_t, bool) override
    {
        // Counts this printer as busy until the method returns. The counter sends is a plain int,
        // which relies on the engine giving one printer to one worker at a time.
        Busy hold(*this);
        ++sends;
        journal_.Add(name_ + " send " + entry.mediaId);
        return Next();
    }

    int32_t RestoreMedia(const std::string&, int32_t* count, int32_t, int32_t phase) override
    {
        Busy hold(*this);
        journal_.Add(name_ + " restore " + std::to_string(phase));
        // Of two overlapping printers the later one sees a count above 1, so it is enough that one
        // of them sets the flag. A second phase that starts during a first phase is not noticed
        // here; the journal's order has to show that.
        if (phase == 1 && hold.now > 1) firstPhaseOverlapped = true;
        // Written even when the scripted result is a failure, yet the event of a failed first
        // phase is expected to carry count 0.
        if (count != nullptr) *count = 3;
        return Next();
    }

    // Replaces the whole script without a lock, so it must be called before the run starts.
    void SetResults(std::deque<int32_t> results) { results_ = std::move(results); }
    int sends = 0;
    std::atomic<bool> firstPhaseOverlapped{false};

private:
    // Holds a printer's place in the busy count for the length of a scope, so that an early return
    // gives it back too.
    struct Busy {
        explicit Busy(FakeTarget& t) : target(t)
        {
            now = ++target.busy_;
            int seen = target.mostBusy_.load();
            // Raises the shared maximum without a lock. A failed exchange reloads seen: with now 3
            // and seen 2, if another thread stores 4 first, seen becomes 4 and the loop ends,
            // leaving the higher value.
            while (now > seen && !target.mostBusy_.compare_exchange_weak(seen, now)) {
            }
            // Long enough for an overlapping printer to show itself.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            // A slow machine (or a sanitizer) may start the next worker
            // only after this one is done; where a test must see printers
            // overlap, the first one waits for company, bounded so that an
            // engine that never overlaps fails instead of hanging.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // With meet 1 this never waits, as this printer has already raised the maximum to 1.
            // The maximum does not fall again, so once enough printers have met, later sends pass
            // straight through.
            while (target.mostBusy_.load() < target.meet_ && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ~Busy() { --target.busy_; }
        FakeTarget& target;
        int now = 0;
    };

    // Takes the next scripted result; an exhausted or empty script means success, so {10} fails
    // once and then succeeds.
    int32_t Next()
    {
        if (results_.empty()) return 0;
        const int32_t r = results_.front();
        results_.pop_front();
        return r;
    }

    std::string name_;
    std::string mac_;
    std::deque<int32_t> results_;
    Journal& journal_;
    std::atomic<int>& busy_;
    std::atomic<int>& mostBusy_;
    const int& meet_;
};

struct RowOutcome {
    // No expected state is 99, so a row that never got a result stands out when it is looked up.
    uint32_t state = 99;
    unsigned refused = 0;
};

// The engine's callbacks may come from several workers, so the records are changed under mutex_. A
// row's outcome is overwritten by a later run, while resultCount goes on counting and would show a
// row reported twice.
class RecordingObserver : public SendObserver {
public:
    explicit RecordingObserver(Journal& journal) : journal_(journal) {}

    void OnRowWaiting(unsigned) override {}
    void OnRowCount(unsigned row, unsigned done, unsigned total) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_LE(done, total) << "row " << row;
    }
    void OnRowResult(unsigned row, uint32_t state, unsigned refused) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes[row] = {state, refused};
        ++resultCount;
    }
    void OnProgressTotal(unsigned total) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clears the steps of an earlier run before the new total is set, since one observer may
        // see several runs.
        progress.Reset();
        progress.SetTotal(total);
    }
    void OnProgressStep(unsigned row, unsigned done) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int position = progress.Step(row, done);
        // A step may never show 100, not even the last one.
        EXPECT_LT(position, 100);
        highest = std::max(highest, position);
    }
    void OnMediaSent(unsigned row, const UpdateMediaEntry&, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++reports[row];
    }
    void OnRestoreDone(unsigned row, int32_t count, uint32_t state) override
    {
        // Goes to the journal under the journal's own lock, so that the event has its place among
        // the printers' lines.
        journal_.Add("event row " + std::to_string(row) + " count " + std::to_string(count) + " state " +
                     std::to_string(state));
    }
    void OnRunEnded(const std::string& failure) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One entry for each run that ended; an empty text means that the run itself did not fail,
        // whatever its rows did.
        ended.push_back(failure);
        cv_.notify_all();
    }

    std::map<unsigned, RowOutcome> outcomes;
    std::map<unsigned, int> reports;
    std::vector<std::string> ended;
    int resultCount = 0;
    int highest = -1;
    SendProgress progress;

private:
    Journal& journal_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

SendRunSettings ThreeMedia(SendOrigin origin = SendOrigin::kAddMedia)
{
    SendRunSettings settings;
    settings.origin = origin;
    // The origin is captured by value because the function object outlives this call. A restore
    // gets one entry, a backup file without a media id; any other origin gets three media.
    settings.prepare = [origin](std::vector<UpdateMediaEntry>& entries, std::string&) {
        if (origin == SendOrigin::kRestore) {
            entries.push_back({"/tmp/backup.tvb", false, "", ""});
        } else {
            for (const char* id : {"m1", "m2", "m3"}) entries.push_back({std::string("/tmp/") + id, false, id, ""});
        }
        return true;
    };
    return settings;
}

// A set of printers sharing one journal.
struct Printers {
    // The shared state is declared before owned and so is destroyed after the printers that refer
    // to it.
    Journal journal;
    std::atomic<int> busy{0};
    std::atomic<int> mostBusy{0};
    // How many printers a send waits to see busy at once before it ends.
    int meet = 1;
    std::vector<std::unique_ptr<FakeTarget>> owned;
    std::vector<SendTarget*> targets;

    FakeTarget& Add(const std::string& mac, std::deque<int32_t> results)
    {
        // The name takes the size before the insertion, so printer "p0" is row 0. Each printer is
        // allocated on its own, which keeps the pointers in targets and the returned reference
        // valid as the vector grows.
        owned.push_back(std::make_unique<FakeTarget>("p" + std::to_string(owned.size()), mac, std::move(results),
                                                     journal, busy, mostBusy, meet));
        targets.push_back(owned.back().get());
        return *owned.back();
    }
};

TEST(UpdateSendEngine, ResultStatesOfConnectResults)
{
    // Several results share a state: 10 and 21 give 2, 18 and 56 give 4, and 1, 20 and -1 give the
    // general failure 7.
    const std::vector<std::pair<int32_t, uint32_t>> cases = {
        {0, 0}, {10, 2}, {21, 2}, {16, 6}, {17, 3}, {18, 4}, {56, 4}, {19, 1}, {58, 5}, {1, 7}, {20, 7}, {-1, 7}};
    for (const auto& [status, state] : cases) EXPECT_EQ(ToResultState(status), state) << status;
}

// Each printer of one run: what it answers, what its row ends with, how
// many media were reported.
TEST(UpdateSendEngine, EachPrinterGetsItsOwnResult)
{
    struct Case {
        const char* what;
        std::string mac;
        std::deque<int32_t> results;
        uint32_t state;
        unsigned refused;
        int sends;
        int reports;
    };
    // A refusal (19) is counted and the sends go on: {19, 0, 19} gives 3 sends, 3 reports, 2
    // refused. Another failure stops the row and is not reported as a media: {0, 17} gives 2 sends
    // and 1 report, and in {19, 19, 10} the final 10 outweighs the refusals. Addresses are
    // compared without regard to case, and the later row of a pair gets state 2 without a send.
    const std::vector<Case> cases = {
        {"all sent", "00:11:22:33:44:00", {0, 0, 0}, 0, 0, 3, 3},
        {"two refused, one taken", "00:11:22:33:44:01", {19, 0, 19}, 1, 2, 3, 3},
        {"refusals then busy shows busy", "00:11:22:33:44:02", {19, 19, 10}, 2, 2, 3, 2},
        {"old firmware stops the sends", "00:11:22:33:44:03", {0, 17}, 3, 0, 2, 1},
        {"mask set missing", "00:11:22:33:44:04", {56}, 4, 0, 1, 0},
        {"program too old", "00:11:22:33:44:05", {58}, 5, 0, 1, 0},
        {"media mismatch", "00:11:22:33:44:06", {16}, 6, 0, 1, 0},
        {"other failure", "00:11:22:33:44:07", {0, 0, 33}, 7, 0, 3, 2},
        {"no MAC address", "", {}, 2, 0, 0, 0},
        {"master reached by another port", "00:11:22:33:44:00", {}, 2, 0, 0, 0},
        {"same printer, other case", "00:11:22:33:44:0A", {}, 0, 0, 3, 3},
        {"reached twice, other case", "00:11:22:33:44:0a", {}, 2, 0, 0, 0},
    };
    Printers printers;
    for (const Case& c : cases) printers.Add(c.mac, c.results);
    printers.targets.push_back(nullptr);  // a slave whose presenter is gone
    RecordingObserver observer(printers.journal);
    {
        UpdateSendEngine engine(printers.targets, observer);
        ASSERT_TRUE(engine.Start(ThreeMedia()));
        engine.Wait();
    }
    ASSERT_EQ(observer.ended.size(), 1u);
    EXPECT_EQ(observer.ended[0], "");
    for (unsigned row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(observer.outcomes[row].state, c.state) << c.what;
        EXPECT_EQ(observer.outcomes[row].refused, c.refused) << c.what;
        EXPECT_EQ(printers.owned[row]->sends, c.sends) << c.what;
        EXPECT_EQ(observer.reports[row], c.reports) << c.what;
    }
    // The null target's row comes right after the cases, at index 12, and must still get a result.
    EXPECT_EQ(observer.outcomes[static_cast<unsigned>(cases.size())].state, kStateFailure);
}

// Needs the same engine for both runs, as its kept results decide who is sent to again. The busy
// printer stops at its first send, then takes all three media with its script used up, hence 1 +
// 3.
TEST(UpdateSendEngine, RetrySendsOnlyToFailedPrinters)
{
    Printers printers;
    FakeTarget& master = printers.Add("aa", {});
    FakeTarget& busy = printers.Add("bb", {10});
    FakeTarget& fine = printers.Add("cc", {});
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    ASSERT_TRUE(engine.Start(ThreeMedia()));
    engine.Wait();
    EXPECT_EQ(engine.Results(), (std::map<unsigned, uint32_t>{{0, 0}, {1, 2}, {2, 0}}));

    ASSERT_TRUE(engine.Start(ThreeMedia()));
    engine.Wait();
    EXPECT_EQ(master.sends, 3);
    EXPECT_EQ(busy.sends, 1 + 3);
    EXPECT_EQ(fine.sends, 3);
    EXPECT_EQ(engine.Results(), (std::map<unsigned, uint32_t>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(observer.ended.size(), 2u);
}

TEST(UpdateSendEngine, FailedPreparationEndsTheRunWithItsMessage)
{
    Printers printers;
    FakeTarget& master = printers.Add("aa", {});
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    SendRunSettings settings;
    settings.prepare = [](std::vector<UpdateMediaEntry>&, std::string& failure) {
        failure = "media file missing";
        return false;
    };
    ASSERT_TRUE(engine.Start(settings));
    engine.Wait();
    ASSERT_EQ(observer.ended, std::vector<std::string>{"media file missing"});
    EXPECT_EQ(master.sends, 0);
    // Preparation comes before any row is worked on, so its failure leaves the rows without an
    // outcome.
    EXPECT_TRUE(observer.outcomes.empty());
    EXPECT_FALSE(engine.Running());
}

TEST(UpdateSendEngine, RestorePreparesOnePrinterAtATimeThenSendsTogether)
{
    Printers printers;
    printers.Add("aa", {0, 0});
    printers.Add("bb", {10});  // busy while preparing
    printers.Add("cc", {0, 0});
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    ASSERT_TRUE(engine.Start(ThreeMedia(SendOrigin::kRestore)));
    engine.Wait();

    const std::vector<std::string>& lines = printers.journal.lines;
    // The printer that fails its first phase gets no second one, which is why there are two second
    // phases but three events.
    ASSERT_EQ(lines.size(), 8u);  // three first phases, two second phases, three events
    // The first phases in row order, the failed printer's event right after
    // its own, then the second phases in any order.
    EXPECT_EQ(lines[0], "p0 restore 1");
    EXPECT_EQ(lines[1], "p1 restore 1");
    EXPECT_EQ(lines[2], "event row 1 count 0 state 2");
    EXPECT_EQ(lines[3], "p2 restore 1");
    EXPECT_EQ(observer.outcomes[0].state, 0u);
    EXPECT_EQ(observer.outcomes[1].state, 2u);
    EXPECT_EQ(observer.outcomes[2].state, 0u);
    // Row 0 and row 2 finish in any order, so the line is counted instead of looked up at a fixed
    // place.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "event row 0 count 3 state 0"), 1);
}

TEST(UpdateSendEngine, RestoreFirstPhasesNeverOverlap)
{
    Printers printers;
    for (int i = 0; i < 6; ++i) printers.Add("mac" + std::to_string(i), {0, 0});
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    SendRunSettings settings = ThreeMedia(SendOrigin::kRestore);
    // The first phase takes the 0 and the second the 7, so the failure expected for each row below
    // also proves that its second phase ran.
    for (auto& target : printers.owned) target->SetResults({0, 7});
    ASSERT_TRUE(engine.Start(settings));
    engine.Wait();
    int firstPhasesSeen = 0;
    bool secondStarted = false;
    for (const std::string& line : printers.journal.lines) {
        if (line.ends_with("restore 1")) {
            EXPECT_FALSE(secondStarted) << "a first phase ran after the second phases had begun";
            ++firstPhasesSeen;
        }
        if (line.ends_with("restore 2")) secondStarted = true;
    }
    EXPECT_EQ(firstPhasesSeen, 6);
    for (auto& target : printers.owned) EXPECT_FALSE(target->firstPhaseOverlapped.load());
    for (unsigned row = 0; row < 6; ++row) EXPECT_EQ(observer.outcomes[row].state, kStateFailure);
}

TEST(UpdateSendEngine, FirstPhaseOverlapIsDetected)
{
    // Guards the fake itself: the overlap counter must see parallel sends.
    Printers printers;
    for (int i = 0; i < 8; ++i) printers.Add("mac" + std::to_string(i), {});
    // Works after the printers were added because they refer to this field; the first send now
    // waits until a second printer is busy.
    printers.meet = 2;
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    ASSERT_TRUE(engine.Start(ThreeMedia()));
    engine.Wait();
    EXPECT_GT(printers.mostBusy.load(), 1);
}

TEST(UpdateSendEngine, SeventyPrintersFinishWithinTheBoundedPool)
{
    Printers printers;
    // The last printer alone is busy, so its state shows that results keep to their rows when far
    // more printers than workers are queued.
    for (int i = 0; i < 70; ++i) printers.Add("mac" + std::to_string(i), i == 69 ? std::deque<int32_t>{10} : std::deque<int32_t>{});
    RecordingObserver observer(printers.journal);
    {
        UpdateSendEngine engine(printers.targets, observer);
        SendRunSettings settings = ThreeMedia();
        settings.maxParallel = 8;
        ASSERT_TRUE(engine.Start(settings));
        // The engine's destructor waits for its run.
    }
    ASSERT_EQ(observer.ended.size(), 1u);
    // Exactly one result for each row, the failed one included.
    EXPECT_EQ(observer.resultCount, 70);
    EXPECT_LE(printers.mostBusy.load(), 8);
    for (unsigned row = 0; row < 69; ++row) EXPECT_EQ(observer.outcomes[row].state, 0u) << row;
    EXPECT_EQ(observer.outcomes[69].state, 2u);
    // The display must reach its last value below full although one printer stops at its first
    // send.
    EXPECT_EQ(observer.highest, 99);
}

TEST(UpdateSendEngine, ProgressStaysBelowFullUntilTheEnd)
{
    SendProgress progress;
    // Without a total there is nothing to measure against, which gives -1. After that, 3 of 6 is
    // 50, and 6 of 6 would be 100 but is held at 99.
    EXPECT_EQ(progress.Step(0, 1), -1);
    progress.SetTotal(6);
    EXPECT_EQ(progress.Step(0, 3), 50);
    EXPECT_EQ(progress.Step(1, 3), 99);
    EXPECT_EQ(progress.Step(1, 9), 99);  // a printer reporting more than its share
    progress.Reset();
    progress.SetTotal(1);
    EXPECT_EQ(progress.Step(0, 1), 99);
}

TEST(UpdateSendEngine, SecondStartWhileRunningIsRefused)
{
    Printers printers;
    printers.Add("aa", {});
    RecordingObserver observer(printers.journal);
    UpdateSendEngine engine(printers.targets, observer);
    std::atomic<bool> release{false};
    SendRunSettings settings = ThreeMedia();
    // Holds the run in its preparation until release is set, so the checks below meet a running
    // engine without depending on timing. It also requires Start to return before the preparation
    // is done.
    settings.prepare = [&release](std::vector<UpdateMediaEntry>& entries, std::string&) {
        while (!release.load()) std::this_thread::yield();
        entries.push_back({"/tmp/m", false, "m", ""});
        return true;
    };
    ASSERT_TRUE(engine.Start(settings));
    EXPECT_TRUE(engine.Running());
    EXPECT_FALSE(engine.Start(settings));
    release = true;
    // Must stay before the end of the scope: the preparation reads release by reference, and
    // release is destroyed before the engine.
    engine.Wait();
    // The refused start must not report an end of its own.
    EXPECT_EQ(observer.ended.size(), 1u);
}

}  // namespace
}  // namespace update_send
