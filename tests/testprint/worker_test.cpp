// The test-print worker against a recording host: the ready wait's polls,
// time-out and cancel through a manual clock, the levels it prints and the
// results it maps.

#include <gtest/gtest.h>

#include <thread>

#include "common/foundation/app_log.h"
#include "common/testprint/test_print_worker.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What one level did. It belongs to the host, not to the level presenter, so it can still be read
// after the worker has destroyed the presenter.
struct LevelRecord {
    std::string folder;
    std::vector<std::string> calls;
    TestPrintRequest request;
};

// Answers with the values given at construction and notes selected calls, in order, in a record
// owned by the host. It holds that record by reference, so the record must not move while the
// presenter lives.
class FakeLevel : public ITestPrintLevelPresenter {
public:
    FakeLevel(LevelRecord& record, int paperState, uint32_t lutResult)
        : record_(record), paperState_(paperState), lutResult_(lutResult)
    {
    }
    // Reports success without writing to the string, so the caller's value stays as it was.
    uint32_t PullMitParam(const std::string&, int, std::string*) override { return 0; }
    uint32_t GetMediaGroupFileName(const std::string&, const std::string&, const std::string&, const std::string&,
                                   const std::string&, int, int) override
    {
        return 0;
    }
    bool PullQualityResolutionMap(const std::string&, int, std::map<int, int>*) override { return false; }
    std::string GetModelName() override { return record_.folder; }
    uint32_t StartTestPrint(const std::string&) override { return 0; }
    uint32_t CreatePresenterForTestPrint(const std::string& selected) override
    {
        record_.calls.push_back("copy " + selected);
        return 0;
    }
    uint32_t PutReferencePop() override { return 0; }
    uint32_t GetPrinterInputbinAndSettedPaperInfo(const std::string&, const std::string&, int* state) override
    {
        *state = paperState_;
        return 0;
    }
    // Noted before the result is returned, so a failing call appears in the record as well.
    uint32_t SetBaseMediaLut() override
    {
        record_.calls.push_back("lut");
        return lutResult_;
    }
    uint32_t PutMitParam(const std::string&, int parameter, const std::string& value) override
    {
        record_.calls.push_back("mit " + std::to_string(parameter) + "=" + value);
        return 0;
    }

private:
    LevelRecord& record_;
    int paperState_;
    uint32_t lutResult_;
};

// Plays the rest of the program for the worker. A test sets the answers in the fields, runs the
// worker and then reads levels, which gets one entry for each level presenter created.
class FakeHost : public ITestPrintWorkerHost {
public:
    // Text, because the worker has to parse it; one of the failure rows passes "5s" to make that
    // step fail.
    std::string dryWait = "0";
    std::string tempFolder;
    bool roll = false;
    bool fluorescence = false;
    // With 11 a level goes on to print; 10 is the state the failure table uses for another media
    // in the bin.
    int paperState = 11;
    uint32_t lutResult = 0;
    // Answers of the status checks, in order; the last one repeats.
    std::vector<bool> ready = {true};
    // Runs inside a status check before the count goes up, so during the third check it sees
    // statusChecks == 2.
    std::function<void()> onStatus;
    std::vector<int> builderResults;  // per level; 0 when missing
    // Level presenters keep references to these entries. Reserve enough room before a run, since
    // growth past the capacity would move the entries and leave the references dangling.
    std::vector<LevelRecord> levels;
    int statusChecks = 0;

    uint32_t PullMitParam(const std::string&, int parameter, std::string* value) override
    {
        // Knows the drying time alone; any other parameter gets result 4 and leaves the value
        // untouched.
        if (parameter != 25) return 4;
        *value = dryWait;
        return 0;
    }
    uint32_t CheckAvailableSendMedia(bool* available) override
    {
        if (onStatus) onStatus();
        // The index stops at the last entry, so {true, false} answers true once and busy from then
        // on. The list must not be empty, because size() - 1 would wrap around.
        const size_t at = std::min(static_cast<size_t>(statusChecks), ready.size() - 1);
        ++statusChecks;
        *available = ready[at];
        return 0;
    }
    bool HasRollInputbinSupport() override { return roll; }
    bool GetTvlTempDir(std::string* folder) override
    {
        *folder = tempFolder;
        // An empty folder name stands for a host that has no temporary folder.
        return !tempFolder.empty();
    }
    int UiLanguageId() override { return 1041; }
    // Builds the text from the id, so a caption such as "S1878 : S1484" shows which strings the
    // worker asked for. GetCustomMinorParam does the same with a P.
    bool LoadUiString(uint32_t id, std::string* text) override
    {
        *text = "S" + std::to_string(id);
        return true;
    }
    bool IsInCapabilityList(const std::string& item) override { return fluorescence && item == "fluorescence"; }
    bool HasAddMediaPresenter() override { return true; }
    bool GetCustomMinorParam(const std::string&, int parameter, std::string* text) override
    {
        *text = "P" + std::to_string(parameter);
        return true;
    }
    std::unique_ptr<ITestPrintLevelPresenter> CreateTestPresenter(const std::string& workFolder) override
    {
        // The entry is added first, because the new presenter needs a reference to it.
        levels.push_back({workFolder, {}, {}});
        return std::make_unique<FakeLevel>(levels.back(), paperState, lutResult);
    }
    int MakeMediaTestPrint(ITestPrintLevelPresenter&, const std::string&, const TestPrintRequest& request) override
    {
        // Stored in the entry of the level created last, which relies on the worker finishing one
        // level before it creates the next. A filled request also shows that the level got as far
        // as the builder.
        levels.back().request = request;
        const size_t index = levels.size() - 1;
        return index < builderResults.size() ? builderResults[index] : 0;
    }
};

// Gives each test a complete run that succeeds as it stands: one ink level, a printer that is
// ready and a writable temporary folder. Tests then change the one or two fields they are about.
class WorkerTest : public ::testing::Test {
protected:
    testsupport::TempDir temp_;
    // Time passes only on paper: sleeps are counted and added up, so waits of many minutes can be
    // tested at once.
    platform::ManualClock clock_;
    FakeHost host_;
    TestPrintInfo info_;
    std::vector<std::string> logged_;

    void SetUp() override
    {
        host_.tempFolder = temp_.Path().string();
        // Each fake level keeps a reference into the list.
        host_.levels.reserve(16);
        info_.host = &host_;
        info_.clock = &clock_;
        info_.mediaId = "custom-1";
        info_.selectedMediaId = "custom-1";
        info_.printer.SetItem(kDiscoverItemDeviceName, "PX-9000");
        info_.quality = "2";
        info_.imagePath = "/data/pictures/photo.tif";
        info_.inkLevels = {1484};
        info_.inkLevelLabel = "Base (3)";
        info_.purposeCount = 3;
        // The observer captures this fixture, so TearDown has to remove it before the fixture is
        // gone.
        SetAppLogObserverForTesting([this](int, const char*, unsigned, const char*, const char*,
                                           const std::string& message) { logged_.push_back(message); });
    }
    void TearDown() override { SetAppLogObserverForTesting(nullptr); }
};

TEST_F(WorkerTest, PollLimitGrowsWithTheDryingTime)
{
    // The three values fit 120 polls plus the drying time divided by 5 in whole numbers: 300 / 5
    // adds 60, while 4 / 5 adds nothing. A poll sleeps 5000 ms, so those 60 polls add 300 seconds.
    EXPECT_EQ(TestPrintPollLimit(0), 120u);
    EXPECT_EQ(TestPrintPollLimit(300), 180u);
    EXPECT_EQ(TestPrintPollLimit(4), 120u);

    // A printer that never becomes ready: the first check passes, then every
    // poll says busy until the limit.
    for (const auto& [dryWait, polls] : std::vector<std::pair<std::string, int>>{{"0", 120}, {"300", 180}}) {
        // A new clock for each row keeps the sleep counts apart. The check count is reset too, or
        // the second row would start at the busy answer and fail before it waits.
        platform::ManualClock clock;
        info_.clock = &clock;
        host_.dryWait = dryWait;
        host_.statusChecks = 0;
        host_.ready = {true, false};
        logged_.clear();
        EXPECT_EQ(TestPrintWorker(&info_), kTestPrintMsgFailed);
        EXPECT_EQ(clock.SleepCount(), polls);
        EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds(5000) * polls);
        // A time-out leaves exactly one message. The cancel tests return the same result code but
        // expect an empty log, which is how the two endings are told apart.
        EXPECT_EQ(logged_, std::vector<std::string>{"fail TimeOutOccured"});
    }
}

TEST_F(WorkerTest, ALevelStartsAfterThePollThatFindsThePrinterReady)
{
    // First check, then poll 1 (two busy answers), then poll 2 ready.
    host_.ready = {true, false, false, false, true};
    EXPECT_EQ(TestPrintWorker(&info_), 0);
    // Two sleeps of 5000 ms use up four answers after the first check, so a poll asks twice when
    // the first answer is busy. With one check a poll, the ready answer would come after 20000 ms.
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(10000));
    ASSERT_EQ(host_.levels.size(), 1u);
}

TEST_F(WorkerTest, CancelEndsTheRunBeforeTheNextSleep)
{
    host_.ready = {true, false};
    // Cancels from inside the third status check, after one sleep. The run has to notice this
    // before it sleeps again, so the sleep count stays at 1.
    host_.onStatus = [this] {
        if (host_.statusChecks == 2) CancelTestPrint(&info_);
    };
    EXPECT_EQ(TestPrintWorker(&info_), kTestPrintMsgFailed);
    EXPECT_EQ(clock_.SleepCount(), 1);
    EXPECT_TRUE(logged_.empty());
    EXPECT_TRUE(host_.levels.empty());
}

TEST_F(WorkerTest, CancelFromAnotherThreadStopsAWaitingRun)
{
    host_.dryWait = "4000000";  // a limit far beyond the test
    host_.ready = {true, false};
    int result = -1;
    // The result is written by the worker thread and read after join, so it needs no lock. It
    // starts at -1 so that a run that never set it cannot pass.
    std::thread worker([&] { result = TestPrintWorker(&info_); });
    while (clock_.SleepCount() < 50) std::this_thread::yield();
    // Called once 50 sleeps have been counted, which proves that the worker is inside its wait and
    // not still starting.
    EXPECT_EQ(CancelTestPrint(&info_), 0);
    worker.join();
    EXPECT_EQ(result, kTestPrintMsgFailed);
    EXPECT_TRUE(logged_.empty());
}

TEST_F(WorkerTest, EachLevelPrintsFromAFolderOfItsOwn)
{
    // Two levels that take different paths: 1481 is the base level, 1484 an ordinary one.
    info_.inkLevels = {1481, 1484};
    info_.userImage = true;
    info_.purpose = 2;
    host_.roll = true;
    EXPECT_EQ(TestPrintWorker(&info_), 0);
    ASSERT_EQ(host_.levels.size(), 2u);
    // The folder name ends in the level's index, counted from 0, so two levels of one run never
    // share a folder.
    const std::string prefix = (temp_.Path() / "PX-9000_1700000000_").string();
    EXPECT_EQ(host_.levels[0].folder, prefix + "0");
    EXPECT_EQ(host_.levels[1].folder, prefix + "1");
    EXPECT_TRUE(fs::is_directory(prefix + "1"));
    // The exact order is compared: the media is copied, then the base level alone sets its LUT,
    // then parameter 8 is stored. Its value is the distance from 1481, so 1484 gives 3.
    EXPECT_EQ(host_.levels[0].calls, (std::vector<std::string>{"copy custom-1", "lut", "mit 8=0"}));
    EXPECT_EQ(host_.levels[1].calls, (std::vector<std::string>{"copy custom-1", "mit 8=3"}));

    const TestPrintRequest& first = host_.levels[0].request;
    const TestPrintRequest& second = host_.levels[1].request;
    EXPECT_EQ(first.inkLevelName, "med_gr_id");
    EXPECT_EQ(second.inkLevelName, "duty3");
    EXPECT_FALSE(first.isLastPrint);
    EXPECT_TRUE(second.isLastPrint);
    EXPECT_TRUE(first.immediateJob);
    EXPECT_EQ(first.languageId, 1041);
    // A user image puts its file name, without the folder, in front. The base level is named by
    // inkLevelLabel, while the second level, checked below, uses the string of its own id.
    EXPECT_EQ(first.captions,
              (std::vector<std::string>{"photo.tif", "S1878 : Base (3)", "S1400 : P29", "S1401 : P17"}));
    EXPECT_EQ(second.captions[1], "S1878 : S1484");
}

TEST_F(WorkerTest, CaptionOfTheLevelFollowsThePurposes)
{
    // The rows show what decides the first string: purpose 0 gives 1611, or 1897 with
    // fluorescence; purpose 3 gives 1895; a single purpose with fluorescence gives 1927; and
    // purpose 7 falls back to 1611.
    const struct {
        int purpose, purposeCount;
        bool fluorescence;
        const char* caption;
    } rows[] = {
        {0, 3, false, "S1611 : S1484"}, {0, 3, true, "S1897 : S1484"}, {3, 3, false, "S1895 : S1484"},
        {0, 1, true, "S1927 : S1484"},  {7, 2, false, "S1611 : S1484"},
    };
    for (const auto& row : rows) {
        // A host of its own for each row, so levels starts empty and levels[0] belongs to this
        // row's run.
        FakeHost host;
        host.tempFolder = temp_.Path().string();
        host.levels.reserve(4);
        host.fluorescence = row.fluorescence;
        info_.host = &host;
        info_.purpose = row.purpose;
        info_.purposeCount = row.purposeCount;
        ASSERT_EQ(TestPrintWorker(&info_), 0);
        ASSERT_EQ(host.levels.size(), 1u);
        EXPECT_EQ(host.levels[0].request.captions,
                  (std::vector<std::string>{row.caption, "S1400 : P16"}));
    }
}

TEST_F(WorkerTest, ResultsOfFailingSteps)
{
    // Each row spoils a run that would succeed. The same cause gives the same result wherever it
    // is met: 43 becomes 1651 both from the base LUT and from the builder.
    const struct {
        const char* name;
        std::function<void(FakeHost&, TestPrintInfo&)> change;
        int result;
        // How many levels reached the builder, whatever the builder answered; a failed send still
        // counts as 1.
        size_t printed;
    } rows[] = {
        {"drying time not a number", [](auto& h, auto&) { h.dryWait = "5s"; }, 1329, 0},
        {"printer busy at the start", [](auto& h, auto&) { h.ready = {false}; }, 1363, 0},
        {"no temporary folder", [](auto& h, auto&) { h.tempFolder.clear(); }, 1329, 0},
        {"no levels", [](auto&, auto& i) { i.inkLevels.clear(); }, 0, 0},
        {"another media in the bin", [](auto& h, auto&) { h.paperState = 10; }, 12, 0},
        {"level outside the boxes", [](auto&, auto& i) { i.inkLevels = {1490}; }, kTestPrintMsgFailed, 0},
        {"base patch set invalid", [](auto& h, auto& i) { h.lutResult = 43; i.inkLevels = {1481}; }, 1651, 0},
        {"base LUT copy failed", [](auto& h, auto& i) { h.lutResult = 54; i.inkLevels = {1481}; }, kTestPrintMsgFailed, 0},
        {"send time-out", [](auto& h, auto&) { h.builderResults = {38}; }, kTestPrintMsgFailed, 1},
        {"invalid patch set in the builder", [](auto& h, auto&) { h.builderResults = {43}; }, 1651, 1},
        {"mismatch on the second level", [](auto& h, auto& i) { h.builderResults = {0, 16}; i.inkLevels = {1482, 1483}; },
         1872, 2},
        {"other builder failure", [](auto& h, auto&) { h.builderResults = {54}; }, kTestPrintMsgFailed, 1},
        {"device name with a folder", [](auto&, auto& i) {
             // The device name becomes part of the work folder's name, so one with "../" in it
             // would lead out of the temporary folder. The run has to end before a level prints.
             i.printer = CPrinterDiscoverData();
             i.printer.SetItem(kDiscoverItemDeviceName, "../x");
         },
         kTestPrintMsgFailed, 0},
    };
    for (const auto& row : rows) {
        testsupport::TempDir temp;
        FakeHost host;
        host.tempFolder = temp.Path().string();
        host.levels.reserve(4);
        // Built from scratch instead of taken from the fixture, so a change made by one row cannot
        // reach the next.
        TestPrintInfo info;
        info.host = &host;
        info.clock = &clock_;
        info.mediaId = "custom-1";
        info.printer.SetItem(kDiscoverItemDeviceName, "PX-9000");
        info.inkLevels = {1484};
        row.change(host, info);
        EXPECT_EQ(TestPrintWorker(&info), row.result) << row.name;
        size_t printed = 0;
        // Counting the entries would be wrong: with a failing base LUT the level presenter was
        // created, but no request followed. An ink level name is there only once the builder was
        // called.
        for (const auto& level : host.levels) printed += level.request.inkLevelName.empty() ? 0 : 1;
        EXPECT_EQ(printed, row.printed) << row.name;
    }
    // A missing run description and one without a host give the same result, and neither may be
    // dereferenced on the way.
    EXPECT_EQ(TestPrintWorker(nullptr), 1329);
    TestPrintInfo noHost;
    EXPECT_EQ(TestPrintWorker(&noHost), 1329);
}

}  // namespace
