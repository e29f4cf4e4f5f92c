// The chart step's presenter with a scripted page and printer: what the
// page offers, the questions before a print, the footer line and the
// outcome shown after the print.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

#include "cct_print_fakes.h"
#include "common/colourmatch/cct_step2.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Tests the chart step's presenter between a scripted page and a fake printer host. Init fills the
// page's lists, the page hands back what is selected, and OnPrint stores the choices, asks its
// questions and starts the run through RunTestPrint. This view merely counts that call and returns
// a preset result, so nothing reaches the host's list of prints until a test calls SendPrintData
// or the worker itself. OnPrint has to come first where a test expects the user's choices in the
// print, since it is what stores them.
struct FakeStep2View : IEditCustomCctStep2View {
    CEditCustomCctStep2Presenter* presenter = nullptr;
    std::vector<ChoiceItem> sizes, bins;
    std::string sizeSelected, binSelected, chartSelected;
    std::vector<std::string> charts;
    std::string printer, guide;
    bool printEnabled = false;
    // Questions and outcomes arrive here through ShowMessage, in the order shown. Unexpected
    // states go to the separate list below through ShowMessageBox, so a test can tell the two
    // apart.
    std::vector<CctMessageText> messages;
    std::vector<CctMessageText> errors;
    // Replies to ShowMessage, used from the front. Once the queue is empty the reply is IDOK,
    // which suits an outcome message but is neither Yes nor No, so a question needs its own entry.
    std::deque<int> answers;
    int runResult = kCctPrintSent;
    int runs = 0;

    void SetPresenter(CEditCustomCctStep2Presenter* p) override { presenter = p; }
    int ShowMessage(const CctMessageText& text, uint32_t) override
    {
        messages.push_back(text);
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int ShowMessageBox(const CctMessageText& text, uint32_t) override
    {
        errors.push_back(text);
        return IDOK;
    }
    int RunTestPrint() override
    {
        ++runs;
        return runResult;
    }
    void EnablePrint(bool enable) override { printEnabled = enable; }
    bool SetPaperSizeList(const std::vector<ChoiceItem>& items, const std::string& selected) override
    {
        sizes = items;
        // The preselected entry becomes the page's current choice, so GetPaperSize returns it as
        // if the user had left it alone. The bin and chart lists work the same way.
        sizeSelected = selected;
        return true;
    }
    bool SetInputbinList(const std::vector<ChoiceItem>& items, const std::string& selected) override
    {
        bins = items;
        binSelected = selected;
        return true;
    }
    bool SetChartList(const std::vector<std::string>& files, const std::string& selected) override
    {
        charts = files;
        chartSelected = selected;
        return true;
    }
    void SetPrinterName(const std::string& name) override { printer = name; }
    void SetGuideText(const std::string& text) override { guide = text; }
    bool IsChartSelected() override { return !chartSelected.empty(); }
    std::string GetPaperSize() override { return sizeSelected; }
    std::string GetInputbin() override { return binSelected; }
    std::string GetChartFileName() override { return chartSelected; }
    int DoModal() override { return kCctResultNext; }
};

uint32_t MessageId(const CctMessageText& text)
{
    // A message given as finished text has no id and yields 0, so comparing it with a real id
    // fails instead of throwing.
    return std::holds_alternative<uint32_t>(text) ? std::get<uint32_t>(text) : 0;
}

// A question may arrive as a bare id or as text built around the message. In the second case the
// loaded text is searched for inside it, which is why the fixture has to load the text table
// first.
bool Mentions(const CctMessageText& text, uint32_t id)
{
    if (std::holds_alternative<uint32_t>(text)) return std::get<uint32_t>(text) == id;
    return std::get<std::string>(text).find(LoadUiString(id)) != std::string::npos;
}

class CctStep2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is global to the process. TearDown clears it so that texts loaded here do not
        // carry over into another test.
        const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        host.install = dir.Path();
        fs::create_directories(dir / "chart");
        testsupport::WriteFile(dir / "chart" / "CC_CHART_B.tif", "b");
        // The upper-case extension checks that charts are matched whatever the case, and notes.txt
        // that other files are left out. B is written before A so that a sorted list differs from
        // the order of creation.
        testsupport::WriteFile(dir / "chart" / "CC_CHART_A.TIF", "a");
        testsupport::WriteFile(dir / "chart" / "notes.txt", "n");
    }
    void TearDown() override { SetUiTexts(nullptr); }

    // The page as the user left it before Print.
    void Choose(const std::string& bin, const std::string& size, const std::string& chart = "CC_CHART_B.tif")
    {
        view.binSelected = bin;
        view.sizeSelected = size;
        view.chartSelected = chart;
    }

    TempDir dir;
    FakeStep2View view;
    FakePrintHost host;
};

TEST_F(CctStep2Test, InitOffersKnownSizesAndBinsTheChartsAndPrefersTheRunsChoices)
{
    CEditCustomCctStep2Presenter presenter(&view, host);
    ASSERT_EQ(view.presenter, &presenter);
    presenter.Init();
    EXPECT_EQ(view.printer, "WQ-2400(127.0.0.1)");
    ASSERT_EQ(view.sizes.size(), 2u);  // the unknown size is left out
    EXPECT_EQ(view.sizes[1].textId, 1590u);
    EXPECT_EQ(view.sizeSelected, "iso_a4_210x297mm");
    ASSERT_EQ(view.bins.size(), 2u);
    EXPECT_EQ(view.binSelected, "roll_1");
    EXPECT_EQ(view.charts, (std::vector<std::string>{"CC_CHART_A.TIF", "CC_CHART_B.tif"}));
    // No chart is preselected on a first showing, and that is what keeps Print disabled below even
    // though a size and a bin are already chosen.
    EXPECT_EQ(view.chartSelected, "");
    EXPECT_EQ(view.guide, LoadUiString(5187) + LoadUiString(5134));
    presenter.OnIdle();
    EXPECT_FALSE(view.printEnabled);

    // Back and Next keep the page's choices for the next showing.
    Choose("asf_1", "iso_a3_297x420mm", "CC_CHART_A.TIF");
    // Must run before the view is replaced, because the presenter reads the choices from the page.
    presenter.StoreSelection();
    // The new contents land in the same object, so the presenter's pointer to the view stays
    // valid. The view's pointer back is wiped, however, and has to be set again by hand.
    view = FakeStep2View{};
    view.presenter = &presenter;
    presenter.Init();
    EXPECT_EQ(view.binSelected, "asf_1");
    EXPECT_EQ(view.sizeSelected, "iso_a3_297x420mm");
    EXPECT_EQ(view.chartSelected, "CC_CHART_A.TIF");
    presenter.OnIdle();
    EXPECT_TRUE(view.printEnabled);
}

TEST_F(CctStep2Test, ChartFolderHoldingOnlyFoldersGivesNoCharts)
{
    fs::remove_all(dir / "chart");
    // A folder whose name ends in .tif must not pass for a chart.
    fs::create_directories(dir / "chart" / "old.tif");
    CEditCustomCctStep2Presenter presenter(&view, host);
    // The old entry shows that the list is cleared even when there is nothing to put in it. An
    // empty folder still counts as success.
    std::vector<std::string> charts{"stale"};
    EXPECT_TRUE(presenter.GetChartFileList(&charts));
    EXPECT_TRUE(charts.empty());

    std::string path;
    // Names that lead out of the chart folder are refused. The next call succeeds although SetUp's
    // chart files were deleted above, so a path does not prove that the file exists.
    EXPECT_FALSE(presenter.GetChartFilePath("../secret.tif", &path));
    ASSERT_TRUE(presenter.GetChartFilePath("CC_CHART_A.TIF", &path));
    EXPECT_EQ(path, (dir / "chart" / "CC_CHART_A.TIF").string());
}

// The questions before a print and what is sent when the user goes on.
TEST_F(CctStep2Test, FitCheckAndOutputQuestionDecideWhetherTheChartIsPrinted)
{
    struct Case {
        const char* name;
        std::string size;
        bool roll;
        int chartWidthMm, chartLengthMm;
        CctPaper paper;
        bool paperKnown;
        bool topAndFront;
        // One reply for each expected question, in order. An empty queue goes with rows where the
        // chart prints without asking.
        std::deque<int> answers;
        std::vector<uint32_t> asked;  // questions in order
        bool printed;
    };
    // 5 mm margins leave 287 x 410 mm of the sheet, so a chart 290 mm wide or 415 mm long is just
    // too big, while 200 x 300 fits.
    const CctPaper a3{297'00, 420'00, {5'00, 5'00, 5'00, 5'00}};
    // Length 0 stands for the endless roll: 5000 mm of chart raises no question, but 700 mm is
    // wider than the 610 mm roll.
    const CctPaper roll{610'00, 0, {}};
    const std::vector<Case> cases = {
        {"fits", "iso_a3_297x420mm", false, 200, 300, a3, true, false, {}, {}, true},
        {"too wide on cut sheet", "iso_a3_297x420mm", false, 290, 300, a3, true, false, {IDYES}, {1614}, true},
        {"too long on cut sheet, No", "iso_a3_297x420mm", false, 200, 415, a3, true, false, {IDNO}, {1614}, false},
        {"too long on a roll asks nothing", "PaperSizeAuto", true, 200, 5000, roll, true, false, {}, {}, true},
        {"too wide on a roll", "PaperSizeAuto", true, 700, 300, roll, true, false, {IDNO}, {1614}, false},
        {"margins larger than the paper", "iso_a3_297x420mm", false, 10, 10,
         CctPaper{100, 100, {80'00, 80'00, 80'00, 80'00}}, true, false, {IDNO}, {1614}, false},
        {"unknown paper prints without asking", "iso_a3_297x420mm", false, 2000, 3000, a3, false, false, {}, {},
         true},
        {"A4 in any case is not checked", "ISO_A4_210x297MM", false, 2000, 3000, a3, true, false, {}, {}, true},
        {"front output, No", "iso_a3_297x420mm", false, 200, 300, a3, true, true, {IDNO}, {1892}, false},
        {"both questions, Yes", "iso_a3_297x420mm", false, 290, 300, a3, true, true, {IDYES, IDYES}, {1614, 1892},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the page and the host's counters, and building a new presenter for each row,
        // keeps stored choices and questions from leaking into the next one.
        view = FakeStep2View{};
        host.prints.clear();
        host.sizeChecks = 0;
        host.isRoll = c.roll;
        host.chartWidthMm = c.chartWidthMm;
        host.chartLengthMm = c.chartLengthMm;
        host.paper = c.paper;
        host.paperKnown = c.paperKnown;
        host.topAndFront = c.topAndFront;
        view.answers = c.answers;
        CEditCustomCctStep2Presenter presenter(&view, host);
        Choose(c.roll ? "roll_1" : "asf_1", c.size);
        presenter.OnPrint();

        // The choice reaches the document before any question.
        EXPECT_EQ(host.selectedBin, view.binSelected);
        EXPECT_EQ(host.selectedPaper, c.size);
        // A4 is recognised without regard to case and skips the size check altogether. Elsewhere
        // the host is asked once, even when it then cannot tell the paper size.
        EXPECT_EQ(host.sizeChecks, c.size == "ISO_A4_210x297MM" ? 0 : 1);
        const size_t questions = c.asked.size();
        // Stops the test here if questions are missing, since the loop below indexes the messages.
        ASSERT_GE(view.messages.size(), questions);
        for (size_t i = 0; i < questions; ++i) EXPECT_TRUE(Mentions(view.messages[i], c.asked[i])) << i;
        EXPECT_EQ(view.runs, c.printed ? 1 : 0);
        if (c.printed) {
            // The one extra message is the outcome. After a No there is none, as the run was not
            // started.
            ASSERT_EQ(view.messages.size(), questions + 1);
            EXPECT_EQ(MessageId(view.messages.back()), IDS_CCT_MSG_CHART_PRINTED);
            // What is stored is the host's translated bin name, not the name chosen on the page.
            EXPECT_EQ(presenter.StoredInputbin(), "ulvo:" + view.binSelected);
            EXPECT_EQ(presenter.StoredChart(), (dir / "chart" / "CC_CHART_B.tif").string());
        } else {
            EXPECT_EQ(view.messages.size(), questions);
        }
        EXPECT_TRUE(view.errors.empty());
    }
}

TEST_F(CctStep2Test, PrintOutcomesAndRefusals)
{
    for (const auto& [run, message] : std::vector<std::pair<int, uint32_t>>{
             {kCctPrintSent, 5135}, {kCctPrintFailed, kCctMsgPrintFailed}, {kCctPrintCancelled, 1581}}) {
        view = FakeStep2View{};
        view.runResult = run;
        CEditCustomCctStep2Presenter presenter(&view, host);
        // A4 skips the size check, so the single message expected below is the outcome itself.
        Choose("asf_1", "iso_a4_210x297mm");
        presenter.OnPrint();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(MessageId(view.messages[0]), message) << run;
    }

    // A missing choice is an unexpected state; an unknown bin stops quietly.
    view = FakeStep2View{};
    CEditCustomCctStep2Presenter presenter(&view, host);
    Choose("asf_1", "", "CC_CHART_B.tif");
    presenter.OnPrint();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(MessageId(view.errors[0]), kCctMsgUnexpected);
    // Earlier prints have left a bin here. Clearing it lets the last check of this block show that
    // the unknown bin was not passed on to the host.
    host.selectedBin.clear();
    Choose("roll_9", "iso_a4_210x297mm");
    presenter.OnPrint();
    // Still the one error from the missing size: the unknown bin added no box, and neither attempt
    // started a run.
    EXPECT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.runs, 0);
    EXPECT_TRUE(host.selectedBin.empty());

    // A roll printer names the paper it has loaded; that name is printed.
    host.loadedPaperName = "roll_610mm";
    host.isRoll = true;
    Choose("roll_1", "PaperSizeAuto");
    presenter.OnPrint();
    // The loaded paper's name replaces the PaperSizeAuto chosen on the page.
    EXPECT_EQ(presenter.StoredPaperSize(), "roll_610mm");
}

TEST_F(CctStep2Test, SendPrintDataCarriesTheRunAndTheFooterLine)
{
    CEditCustomCctStep2Presenter presenter(&view, host);
    presenter.SetPriority(0);
    presenter.SetQualityValue(3);
    presenter.SetPriorityString("Photo");
    presenter.SetQualityString("High Quality");
    Choose("asf_1", "iso_a4_210x297mm");
    view.runResult = kCctPrintSent;
    presenter.OnPrint();

    // The scripted run sent nothing, so this direct call accounts for the single print counted
    // next. It uses the bin, size and chart that OnPrint stored.
    ASSERT_TRUE(presenter.SendPrintData());
    ASSERT_EQ(host.prints.size(), 1u);
    const ICctStep2Host::ChartPrint& print = host.prints[0];
    EXPECT_EQ(print.chartPath, (dir / "chart" / "CC_CHART_B.tif").string());
    EXPECT_EQ(print.inputBin, "ulvo:asf_1");
    EXPECT_EQ(print.paperSize, "iso_a4_210x297mm");
    EXPECT_EQ(print.mediaId, "CM0001");
    EXPECT_EQ(print.qualityValue, 3);
    EXPECT_EQ(print.footerLines,
              std::vector<std::string>{"Print purpose : Photo Quality : High Quality Ink usage : Standard"});

    // One purpose: no purpose on the line.
    host.multiPurpose = false;
    std::vector<std::string> lines;
    ASSERT_TRUE(presenter.CreateFooterStrings(&lines));
    EXPECT_EQ(lines, std::vector<std::string>{"Quality : High Quality Ink usage : Standard"});

    // Proof has no ink usage of its own, and CAD none on this media: no print.
    for (int priority : {1, 2}) {
        presenter.SetPriority(priority);
        // Removes the successful print from above, so that an empty list proves that this priority
        // sent nothing.
        host.prints.clear();
        EXPECT_FALSE(presenter.SendPrintData()) << priority;
        EXPECT_TRUE(host.prints.empty());
    }
}

TEST_F(CctStep2Test, WorkerPrintsOnlyWhenNotCancelledFirst)
{
    CEditCustomCctStep2Presenter presenter(&view, host);
    TestPrintWorkerArg<CEditCustomCctStep2Presenter> arg;
    arg.presenter = &presenter;
    EXPECT_EQ(SetCancelFlag(&arg), 0);
    // The flag is looked at before printing: the worker returns 1, its failure code, and the host
    // receives nothing.
    EXPECT_EQ(ChartPrintWorker(&arg), 1);
    EXPECT_TRUE(host.prints.empty());
    // The worker does not clear the flag itself, so the same argument can be used again once it is
    // reset.
    arg.cancelled = false;
    EXPECT_EQ(ChartPrintWorker(&arg), 0);
    EXPECT_EQ(host.prints.size(), 1u);
    host.printResult = false;
    EXPECT_EQ(ChartPrintWorker(&arg), 1);
    // A missing argument counts as a failed print, not as a crash.
    EXPECT_EQ(ChartPrintWorker(nullptr), 1);

    EXPECT_EQ(CctPrintRunResult(kCctResultNext, 0), kCctPrintSent);
    EXPECT_EQ(CctPrintRunResult(kCctResultNext, 1), kCctPrintFailed);
    // Cancel outweighs the worker's code: even with 0, which means success, the run is reported as
    // cancelled.
    EXPECT_EQ(CctPrintRunResult(kCctResultCancel, 0), kCctPrintCancelled);
}

}  // namespace
