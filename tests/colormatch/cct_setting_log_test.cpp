// The colour-matching settings log: records per run, their order and
// replacement, and the log file written from them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "cct_wizard_fakes.h"
#include "platform/atomic_file.h"
#include "tests/support/test_support.h"

namespace {

// Tests the settings log from single record to written file. Runs go into the presenter, which
// keeps one record per purpose and quality and writes them all to a text file named after the
// media; opening the log writes that file first and then passes it to a launcher. The launcher
// here notes the command line instead of starting a program, and can be told to fail. The fixture
// fixes folder, time zone and clock, so that the output can be compared byte for byte.
struct RecordingLauncher : platform::ProcessLauncher {
    std::vector<std::vector<std::string>> launched;
    bool start = true;
    Result Launch(const std::vector<std::string>& argv, bool) override
    {
        launched.push_back(argv);
        Result r;
        r.started = start;
        r.error = start ? 0 : 2;
        return r;
    }
};

// A fixed local time: 2026-12-16 21:07:05 in a zone without daylight saving.
class CctSettingLogTest : public ::testing::Test {
protected:
    // The log prints local time, so TZ must be set before tzset() reads it; with UTC the fixed
    // second 1797455225 becomes 21:07:05. tz_ is a member initialised ahead of the constructor
    // body, which gives that order.
    CctSettingLogTest()
        : tz_("TZ", "UTC"),
          clock_(platform::Clock::WallTime{std::chrono::seconds{1797455225}})
    {
        ::tzset();
        facts_.folder = dir_.Path() / "device";
    }
    ~CctSettingLogTest() override { ::tzset(); }

    // Priority and quality together form the record's key, so two calls with the same pair
    // describe the same record and the later one replaces the earlier.
    static CctRunSettings Run(int priority, const std::string& quality, bool keep = false)
    {
        CctRunSettings run;
        run.sourcePath = "/data/src.txt";
        run.destinationPath = "/data/dst.txt";
        run.priority = priority;
        run.qualityText = quality;
        run.options = {"-7", "0", "12", "3", "-50"};
        run.keepOnlySelected = keep;
        run.flags = {true, false, false, false, false, false, true, false, false, true};
        return run;
    }

    // Uses EXPECT because ASSERT needs a function returning void. The fixture does not create the
    // device folder, so a first log also shows that a missing folder is no obstacle.
    std::string WriteLog(CEditCustomCctPresenter& presenter)
    {
        std::string path;
        EXPECT_TRUE(presenter.CreateLogFile(&path));
        EXPECT_EQ(path, (dir_.Path() / "device" / "custom" / "CC_LOG_CM0001.txt").string());
        return testsupport::ReadFile(path);
    }

    testsupport::TempDir dir_;
    testsupport::ScopedEnv tz_;
    platform::ManualClock clock_;
    // The presenter reads these facts when it writes, so a test may change them after constructing
    // it.
    FakeMediaFacts facts_;
    FakeFrameView view_;
    RecordingLauncher launcher_;
};

TEST_F(CctSettingLogTest, LogFileMatchesGoldenWithRecordsInKeyOrderAndReplacement)
{
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    EXPECT_EQ(view_.presenter, &presenter);
    EXPECT_FALSE(presenter.HasSettingLog());
    presenter.AddSettingLog(Run(0, "5"));
    auto first = Run(0, "3");
    // The old path marks the record that must disappear; if replacement failed, it would show up
    // in the comparison with the golden file.
    first.sourcePath = "/data/old.txt";
    presenter.AddSettingLog(first);
    presenter.AddSettingLog(Run(0, "3"));  // replaces the record of the same key
    presenter.AddSettingLog(Run(2, "Max Quality"));
    presenter.AddSettingLog(Run(7, "1"));  // a purpose without name or ink usage
    EXPECT_TRUE(presenter.HasSettingLog());
    // Five runs were added, but the two with key 0-3 share one record.
    ASSERT_EQ(presenter.Records().size(), 4u);

    const std::string golden =
        testsupport::ReadFile(testsupport::SourceFolder() / "tests/colormatch/fixtures/cct_setting_log.golden");
    EXPECT_EQ(WriteLog(presenter), golden);
}

TEST_F(CctSettingLogTest, KeepOnlySelectedLeavesTheOneRecordAndSinglePurposeDropsPriority)
{
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    presenter.AddSettingLog(Run(0, "3"));
    presenter.AddSettingLog(Run(2, "5"));
    presenter.AddSettingLog(Run(3, "2", true));
    ASSERT_EQ(presenter.Records().size(), 1u);
    // Keys are the priority, a hyphen and the quality text; the runs 0-3 and 2-5 were dropped when
    // this one was added.
    EXPECT_EQ(presenter.Records().begin()->first, "3-2");

    std::string log = WriteLog(presenter);
    EXPECT_NE(log.find("PRIORITY                     : Fluorescence\r\n"), std::string::npos);
    EXPECT_NE(log.find("MEDIA_ID                     : CM0001\r\n"), std::string::npos);
    EXPECT_NE(log.find("KEEP_ONLY_SELECTED_QUALITY   : ON\r\n"), std::string::npos);

    // The record already exists at this point, so the PRIORITY line is dropped while writing, not
    // while adding.
    facts_.severalPurposes = false;
    log = WriteLog(presenter);
    EXPECT_EQ(log.find("PRIORITY "), std::string::npos);
    // A purpose count that cannot be told keeps the line.
    facts_.severalPurposes = std::nullopt;
    EXPECT_NE(WriteLog(presenter).find("PRIORITY "), std::string::npos);
}

TEST_F(CctSettingLogTest, EmptyPresenterWritesDateAndEmptyLine)
{
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    // Month, day and time parts are not padded with zeros: 21:07:05 is written as 21-7-5.
    EXPECT_EQ(WriteLog(presenter), "2026-12-16-21-7-5\r\n\r\n");
}

TEST_F(CctSettingLogTest, UnusableMediaIdOrFolderWritesNothing)
{
    // The id becomes part of the file name, so an empty one, or one with a slash or backslash, is
    // refused before a path is built from it.
    for (const char* id : {"", "../escape", "a/b", "x\\y", "/abs"}) {
        facts_.mediaId = std::string(id);
        CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
        std::string path;
        EXPECT_FALSE(presenter.CreateLogFile(&path)) << id;
    }
    // A usable id again, so that the missing folder is the sole reason for the refusal.
    facts_.mediaId = std::string("CM0001");
    facts_.folder = std::nullopt;
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    std::string path;
    EXPECT_FALSE(presenter.CreateLogFile(&path));
    EXPECT_FALSE(presenter.CreateLogFile(nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "device"));
}

TEST_F(CctSettingLogTest, FailedWriteKeepsTheOldLogAndIsReported)
{
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    presenter.AddSettingLog(Run(0, "3"));
    const std::string old = WriteLog(presenter);
    presenter.AddSettingLog(Run(0, "4"));

    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    std::string path;
    // The result is kept so that the process-wide hook is removed before anything else touches a
    // file.
    const bool written = presenter.CreateLogFile(&path);
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(testsupport::ReadFile(dir_.Path() / "device/custom/CC_LOG_CM0001.txt"), old);

    // Opening the log then says so instead of opening a stale file.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return EIO; });
    // Opening writes the log afresh first; the failed write must stop it before the launcher is
    // reached.
    presenter.OpenLogFile();
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_TRUE(launcher_.launched.empty());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view_.messages[0]), IDS_ECC_CCT_MSG_ERR_SHOW_LOG);
}

TEST_F(CctSettingLogTest, OpenLogFileHandsTheFileToTheDesktop)
{
    CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
    presenter.OpenLogFile();
    ASSERT_EQ(launcher_.launched.size(), 1u);
    EXPECT_EQ(launcher_.launched[0].back(), (dir_.Path() / "device/custom/CC_LOG_CM0001.txt").string());
    EXPECT_TRUE(view_.messages.empty());

    launcher_.start = false;
    presenter.OpenLogFile();
    // The first call left no message, so this one comes from the launcher that did not start.
    ASSERT_EQ(view_.messages.size(), 1u);
}

TEST_F(CctSettingLogTest, StartWizardRunsUntilTheViewSaysStopAndUnbindsOnDestruction)
{
    int runs = 0;
    // Returns true for runs 1 and 2 and false for run 3, which ends the loop.
    view_.runWizard = [&] { return ++runs < 3; };
    {
        CEditCustomCctPresenter presenter(&view_, facts_, clock_, launcher_);
        presenter.StartWizard();
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(view_.presenter, nullptr);
}

TEST(CctSettingLogRecord, LinesPutTheColonInColumnThirtyAndSkipMissingItems)
{
    CctSettingTexts texts;
    texts.mediaId = "M1";
    CCctSettingLog record(texts, "OFF");
    auto lines = record.GetLines(false);
    // slashes, 20 items, hyphens, slashes: no option flags added yet
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines.front(), std::string(44, '/'));
    EXPECT_EQ(lines[lines.size() - 2], std::string(43, '-'));
    EXPECT_EQ(lines[1], "TVL_VERSION                  : ");
    EXPECT_EQ(lines[2], "EXECUTED_TIME(YYYYMMDD_HHMM) : ");
    EXPECT_EQ(lines[5], "MEDIA_ID                     : M1");
    // A 28-character label and one space put the colon in column 30.
    for (const CctSettingLogKeyRow& row : CctSettingLogKeyTable) EXPECT_EQ(row.label.View().size(), 28u);

    CCctSettingLog copy = record;
    copy.AddOptionFlags({"ON", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "ON"});
    // Ten flags would make 33 lines; passing true leaves one item out, hence 32. Index 29 is then
    // the last item before the two closing rules.
    EXPECT_EQ(copy.GetLines(true).size(), 32u);
    EXPECT_EQ(copy.GetLines(true)[29], "ABSOLUTE_K                   : ON");
    // The flags went into the copy, so the record it was made from must not have grown.
    EXPECT_EQ(record.GetLines(false).size(), 23u);
}

}  // namespace
