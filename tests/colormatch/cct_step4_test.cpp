// Step 4's presenter with a scripted page and media: the picture checks,
// the control states, the options it reports, and Finish registering the
// table (or restoring the media when it cannot).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <filesystem>

#include "cct_print_fakes.h"
#include "colormatch_fixtures.h"
#include "common/colourmatch/cct_step4.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Scripted page: some fields are set by a test to decide what the dialogs answer, the others
// record what the presenter did. Assigning a fresh FakeStep4View between cases also clears
// presenter, so a new presenter has to be built after the reset; its constructor registers itself
// through SetPresenter.
struct FakeStep4View : IEditCustomCctStep4View {
    CEditCustomCctStep4Presenter* presenter = nullptr;
    int imageType = IMAGE_TYPE_DEFAULT_CHART;
    std::string imagePath;
    std::string browsed;
    // Keyed by a short control name. A control the presenter has not touched reads as false,
    // because operator[] inserts a default value.
    std::map<std::string, bool> enabled;
    // Everything passed to ShowMessage, questions and outcomes alike, in the order shown; the
    // outcome of a print is therefore read from the back.
    std::vector<CctMessageText> messages;
    // Kept apart from messages, so a test can tell an error box from a question; filled by
    // ShowMessageBox only.
    std::vector<CctMessageText> errors;
    std::array<int, 5> options{};  // cyan, magenta, yellow, brightness, contrast
    std::array<bool, 10> optionFlags{};
    // 1 accepts the option dialog; with another value the presenter's flags are left as they were.
    int optionResult = 1;
    int resets = 0;
    // Replaces the whole registration when set. While it is empty, RunRegistration does the real
    // work through the presenter.
    std::function<int()> registration;
    std::deque<int> answers;           // Yes/No questions, in order
    bool chooserRuns = true;           // the input-bin dialog could be shown
    std::string chosenBin = "roll1";   // empty: the user cancelled it
    std::string chosenPaper = "PaperSizeAuto";
    int chooserShown = 0;
    int printRuns = 0;
    // The test print's progress dialog: cancelled by the user at that point.
    std::function<void(TestPrintWorkerArg<CEditCustomCctStep4Presenter>&)> duringRun;
    bool cancelledRun = false;

    void SetPresenter(CEditCustomCctStep4Presenter* p) override { presenter = p; }
    void SetImageType(int type) override { imageType = type; }
    void SetGuideText(const std::string&) override {}
    int GetImageType() override { return imageType; }
    std::string GetImagePath() override { return imagePath; }
    void SetImagePath(const std::string& path) override { imagePath = path; }
    void EnableBrowse(bool e) override { enabled["browse"] = e; }
    void EnableImagePath(bool e) override { enabled["path"] = e; }
    void EnablePrint(bool e) override { enabled["print"] = e; }
    void EnablePreview(bool e) override { enabled["preview"] = e; }
    void EnableFinish(bool e) override { enabled["finish"] = e; }
    std::string BrowseImageFile() override { return browsed; }
    int ShowPreview(const PreviewImagePaths&) override { return 1; }
    // The presenter converts the bools into its own ints, so that conversion is tested as well; a
    // true at index 0 arrives as 1.
    int ShowOptionDialog(std::array<int, 10>* flags) override
    {
        if (optionResult == 1) presenter->SetOptionFlags(flags, optionFlags);
        return optionResult;
    }
    // Answers are used up from the front, and once none is left the result is 1. With answers
    // {IDNO} the first question gets No, and a later outcome message simply gets 1.
    int ShowMessage(const CctMessageText& text, uint32_t) override
    {
        messages.push_back(text);
        if (answers.empty()) return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Does not consume an entry of answers, so an error box cannot shift the replies to the
    // questions.
    int ShowMessageBox(const CctMessageText& text, uint32_t) override
    {
        errors.push_back(text);
        return 1;
    }
    bool RunPreviewGeneration() override { return presenter->GeneratePreviewImages(); }
    // Reports two different endings: an empty bin with a true result means the user cancelled,
    // while false means the dialog could not run at all. The outputs are filled in both cases, so
    // a presenter has to look at the result and not only at the bin.
    bool ShowSelectInputbinDlg(std::string* inputBin, std::string* paperSize) override
    {
        ++chooserShown;
        *inputBin = chosenBin;
        *paperSize = chosenBin.empty() ? std::string() : chosenPaper;
        return chooserRuns;
    }
    // Stands in for the progress dialog by running the worker to its end on the calling thread.
    // The duringRun hook comes first, so it can cancel before the worker starts or keep the
    // address of the flag for later.
    int RunTestPrint() override
    {
        ++printRuns;
        // Lives only for this call; an address taken from it by duringRun must not be used after
        // RunTestPrint returns.
        TestPrintWorkerArg<CEditCustomCctStep4Presenter> arg;
        arg.presenter = presenter;
        if (duringRun) duringRun(arg);
        const int worker = CctTestPrintWorker(&arg);
        // The flag is read after the worker has returned, so a cancel raised in the middle of the
        // table build also counts as a cancelled dialog.
        return CctPrintRunResult(arg.cancelled ? kCctResultCancel : kCctResultNext, worker);
    }
    // Goes through the presenter for both steps. The other qualities are dropped only once the
    // table was registered, which is why a failed registration leaves the media's keeps empty.
    int RunRegistration() override
    {
        if (registration) return registration();
        const int code = presenter->CreateColorMatchingTable(0);
        if (code == kCctTableSuccess) presenter->ApplyKeepOnlySelected();
        return code;
    }
    int GetOptionCyan() override { return options[0]; }
    int GetOptionMagenta() override { return options[1]; }
    int GetOptionYellow() override { return options[2]; }
    int GetOptionBrightness() override { return options[3]; }
    int GetOptionContrast() override { return options[4]; }
    void ResetOptions() override { ++resets; }
    int DoModal() override { return 1; }
};

// Media that hands out the configured paths and records the calls. It holds plain values, so a
// test can copy it to get the same paths with counts of its own.
struct FakeStep4Media : ICctStep4Media {
    std::string folder;
    std::string radoda;
    int restores = 0;
    std::vector<std::pair<int, int>> keeps;
    std::string MiniPopDirPath(int) override { return folder; }
    std::string RadodaFilePath(int) override { return radoda; }
    // Only counts the call and leaves the disk alone, so LUT files written before a failure can
    // still be found afterwards.
    bool RestoreMiniPop() override
    {
        ++restores;
        return true;
    }
    // Records the arguments exactly as the presenter passes them, including a quality of -1.
    bool KeepOnlySelectedQuality(int priority, int quality) override
    {
        keeps.emplace_back(priority, quality);
        return true;
    }
    std::optional<std::filesystem::path> TempFolder() override { return std::nullopt; }
    // The default chart's path is built on this folder. The folder need not exist, since the fake
    // print host only receives the path.
    std::filesystem::path ProgramFolder() override { return "/nonexistent"; }
};

// The low byte is zero, so the fixture can OR 0x11 into it; the stored key becomes 0x0484AC11.
constexpr uint32_t kPhotoMiddle = 0x0484AC00;

// Gives each test a temporary folder with a radoda file and an empty miniPOP_X folder, plus a
// page, media and two gamuts. Presenters receive the addresses of these members, and as locals of
// the test body they are gone before the fixture is destroyed.
class CctStep4Test : public ::testing::Test {
protected:
    // Points at the cancelled flag inside RunTestPrint's local argument. It is set by a duringRun
    // hook and is valid only while that run lasts.
    std::atomic<bool>* cancelHere = nullptr;
    void SetUp() override
    {
        cmtest::Radoda r;
        r.keys = {{kPhotoMiddle | 0x11, 7}};
        // The second number counts the names from 1: key value 7 leads to 1 and 2, and so to
        // CM_A.lut and CM_B.lut.
        r.maps = {{7, 1}, {7, 2}};
        r.names = {"CM_A.lut", "CM_B.lut"};
        testsupport::WriteFile(dir / "media.radoda", r.Bytes());
        // The LUT files land in this folder, so it has to exist before a table is registered;
        // media.folder names it.
        std::filesystem::create_directories(dir / "miniPOP_X");
        media.folder = (dir / "miniPOP_X").string();
        media.radoda = (dir / "media.radoda").string();
    }
    TempDir dir;
    FakeStep4View view;
    FakeStep4Media media;
    cmtest::Gamut target{cmtest::SrgbList(9, 1.0f)};
    cmtest::Gamut device{cmtest::SrgbList(9, 0.6f)};
};

// The presenter keeps no copy of the choice that the test would have to refresh: each Update call
// reads the image type and path from the page again, so changing the fields between calls is
// enough.
TEST_F(CctStep4Test, ControlsFollowTheImageChoice)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    EXPECT_EQ(view.presenter, &presenter);
    EXPECT_EQ(view.resets, 1);
    // No printer to print on: no test print.
    presenter.UpdatePrint();
    EXPECT_FALSE(view.enabled["print"]);
    FakePrintHost host;
    // From here on only the picture decides. The default chart needs no path, while a picture of
    // the user's must have one before finish, print and preview are enabled.
    presenter.SetTestPrintHost(&host);
    struct Case {
        int type;
        const char* path;
        bool finish, browse, print;
    } cases[] = {
        {IMAGE_TYPE_DEFAULT_CHART, "", true, false, true},
        {IMAGE_TYPE_USER_IMAGE, "", false, true, false},
        {IMAGE_TYPE_USER_IMAGE, "/x.tif", true, true, true},
    };
    // Only the presence of a path matters to these updates: the test never creates /x.tif. The
    // path field shares the browse column and preview shares the print column, because each pair
    // is expected to switch together.
    for (const Case& c : cases) {
        view.imageType = c.type;
        view.imagePath = c.path;
        presenter.UpdateFinish();
        presenter.UpdateBrowse();
        presenter.UpdateImagePath();
        presenter.UpdatePrint();
        presenter.UpdatePreview();
        EXPECT_EQ(view.enabled["finish"], c.finish) << c.type << c.path;
        EXPECT_EQ(view.enabled["browse"], c.browse) << c.type << c.path;
        EXPECT_EQ(view.enabled["path"], c.browse) << c.type << c.path;
        EXPECT_EQ(view.enabled["print"], c.print) << c.type << c.path;
        EXPECT_EQ(view.enabled["preview"], c.print) << c.type << c.path;
    }
}

// Covers three endings of the file dialog: a file of the wrong kind, a TIFF that cannot be used,
// and a cancelled dialog.
TEST_F(CctStep4Test, BrowseChecksTheUsersPicture)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    view.imageType = IMAGE_TYPE_USER_IMAGE;
    testsupport::WriteFile(dir / "picture.jpg", "x");
    // Begins with the little-endian TIFF mark but holds no image after it, so it passes as a TIFF
    // by name and start and fails only on its format.
    testsupport::WriteFile(dir / "notrgb.tif", "II*\0garbage");
    view.browsed = (dir / "picture.jpg").string();
    presenter.OnBrowse();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.errors[0]), IDS_ECC_CCT_MSG_NOT_TIFF);
    // The refused JPEG still ends up in the path field, unlike the bad TIFF below. OnPrint
    // therefore has to check the picture again.
    EXPECT_EQ(view.imagePath, view.browsed);

    // Emptied first, so that an empty path after the next browse shows that the bad TIFF was not
    // taken over.
    view.imagePath.clear();
    view.browsed = (dir / "notrgb.tif").string();
    presenter.OnBrowse();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.messages[0]), IDS_ECC_CCT_MSG_TIFF_FORMAT);
    EXPECT_TRUE(view.imagePath.empty());

    // An empty name stands for a cancelled dialog; the message count has to stay at 1.
    view.browsed.clear();
    presenter.OnBrowse();
    EXPECT_EQ(view.messages.size(), 1u);
}

// The five values come back as decimal texts in the order cyan, magenta, yellow, brightness,
// contrast, and the ten flags as 0 or 1.
TEST_F(CctStep4Test, OptionsAreReportedInTheLogsTerms)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    view.options = {-10, 0, 3, 7, -50};
    view.optionFlags[0] = true;
    view.optionFlags[9] = true;
    // The page's flags are already set at this point, so the all-zero check below proves that a
    // cancelled dialog passes none of them on.
    view.optionResult = 2;
    presenter.OnOption();  // cancelled: nothing changes
    EXPECT_EQ(presenter.OptionFlags(), (std::array<int, 10>{}));
    view.optionResult = 1;
    presenter.OnOption();
    std::array<std::string, 5> texts;
    std::array<int, 10> flags{};
    ASSERT_TRUE(presenter.GetOptionSettings(&texts, &flags));
    EXPECT_EQ(texts, (std::array<std::string, 5>{"-10", "0", "3", "7", "-50"}));
    EXPECT_EQ(flags, (std::array<int, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // A missing output makes the call fail instead of filling only the other one.
    EXPECT_FALSE(presenter.GetOptionSettings(nullptr, &flags));
}

// Follows a registration from OnFinish through RunRegistration to the files on disk: both LUT
// files named for the condition are written first, then the media is told which quality to keep.
TEST_F(CctStep4Test, FinishWritesTheLutFilesAndKeepsOnlyTheSelectedQuality)
{
    CEditCustomCctStep4Presenter presenter(&view, media);
    presenter.SetSrcGamut(&target.record);
    presenter.SetDstGamut(&device.record);
    presenter.SetPriority(0);
    presenter.SetSelectedQuality(-1);  // none: the middle quality's files
    presenter.SetKeepOnlySelected(true);
    EXPECT_TRUE(presenter.OnFinish());
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_A.lut"));
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_B.lut"));
    // The media gets the quality as it was set, -1, although the LUT files were chosen as if it
    // were the middle one.
    EXPECT_EQ(media.keeps, (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(media.restores, 0);
    // Finish again with nothing changed reuses the table.
    EXPECT_TRUE(presenter.OnFinish());
    // Counts runs of the engine, not calls of OnFinish: two finishes with the same gamuts and
    // options share one table.
    EXPECT_EQ(presenter.Tables().EngineRuns(), 1);
}

// A failure at any of these points must restore the media exactly once, show one message and keep
// the qualities as they are. The rows share one temporary folder, so what a row leaves on disk is
// still there for the next.
TEST_F(CctStep4Test, FailedRegistrationRestoresTheMediaAndSaysWhy)
{
    struct Case {
        const char* what;
        // Runs after the common setup and just before OnFinish, so it can override a setting or
        // prepare the disk.
        std::function<void(CEditCustomCctStep4Presenter&)> arrange;
        uint32_t message;
    } cases[] = {
        {"no LUT file for the condition", [](CEditCustomCctStep4Presenter& p) { p.SetPriority(3); },
         IDS_ECC_CCT_MSG_REGISTER_FAILED},
        {"second LUT file not writable",
         [this](CEditCustomCctStep4Presenter&) { std::filesystem::create_directories(dir / "miniPOP_X" / "CM_B.lut"); },
         IDS_ECC_CCT_MSG_REGISTER_FAILED},
    };
    for (const Case& c : cases) {
        FakeStep4View caseView;
        // A copy per row, so that restores starts at 0 and the expected count of 1 belongs to this
        // row alone.
        FakeStep4Media caseMedia = media;
        CEditCustomCctStep4Presenter presenter(&caseView, caseMedia);
        presenter.SetSrcGamut(&target.record);
        presenter.SetDstGamut(&device.record);
        presenter.SetSelectedQuality(2);
        c.arrange(presenter);
        EXPECT_FALSE(presenter.OnFinish()) << c.what;
        EXPECT_EQ(caseMedia.restores, 1) << c.what;
        ASSERT_EQ(caseView.messages.size(), 1u) << c.what;
        EXPECT_EQ(std::get<uint32_t>(caseView.messages[0]), c.message) << c.what;
        EXPECT_TRUE(caseMedia.keeps.empty()) << c.what;
    }
    // Left by the second row: the first LUT file was written before the directory called CM_B.lut
    // stopped the second one.
    EXPECT_TRUE(std::filesystem::exists(dir / "miniPOP_X" / "CM_A.lut"));

    // The engine refusing the gamuts is told apart.
    CEditCustomCctStep4Presenter refused(&view, media, [](auto...) { return CCMATCH_INVALID_GAMUT; });
    // Uses the fixture's own page and media, which the rows above did not touch, so exactly one
    // message is expected.
    refused.SetSrcGamut(&target.record);
    refused.SetDstGamut(&device.record);
    EXPECT_FALSE(refused.OnFinish());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(view.messages[0]), IDS_ECC_CCT_MSG_TABLE_REFUSED);
}

// The test print with the table: the questions before it, the steps of its
// worker and the footer printed below the picture.
class CctTestPrintTest : public CctStep4Test {
protected:
    // The base part must come first, because it fills the media paths. The English texts serve as
    // both tables of UiTexts, so the expected footer lines do not depend on the language of the
    // machine.
    void SetUp() override
    {
        CctStep4Test::SetUp();
        const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        // Three bytes are enough for the TIFF check before a print; the width of the picture comes
        // from the fake host and not from this file.
        testsupport::WriteFile(dir / "picture.tif", "II*");
        testsupport::WriteFile(dir / "picture.jpg", "jpg");
    }
    // Takes the installed texts away again, so the next test does not start with them.
    void TearDown() override { SetUiTexts(nullptr); }

    // Builds a presenter ready to print. Call it after view and host were reset, since the
    // constructor registers with the page; host keeps its address when a new value is assigned to
    // it.
    std::unique_ptr<CEditCustomCctStep4Presenter> MakePresenter()
    {
        auto presenter = std::make_unique<CEditCustomCctStep4Presenter>(&view, media);
        presenter->SetSrcGamut(&target.record);
        presenter->SetDstGamut(&device.record);
        presenter->SetPriority(0);
        presenter->SetSelectedQuality(2);
        presenter->SetPriorityString("Photo");
        presenter->SetQualityString("Quality");
        presenter->SetTestPrintHost(&host);
        // A fixed clock makes the footer's last line predictable. tm_mon counts from 0, so 11
        // prints as month 12, and day 7, hour 9 and minute 5 come out padded as 07, 09 and 05.
        presenter->localNow = [] {
            std::tm t{};
            t.tm_year = 2026 - 1900;
            t.tm_mon = 11;
            t.tm_mday = 7;
            t.tm_hour = 9;
            t.tm_min = 5;
            return std::optional<std::tm>(t);
        };
        return presenter;
    }

    // Gives 0 for a message that is finished text, the same value the case tables use for none.
    static uint32_t Id(const CctMessageText& text)
    {
        return std::holds_alternative<uint32_t>(text) ? std::get<uint32_t>(text) : 0;
    }
    // A message may arrive as an id or as finished text. Text matches if it contains the whole
    // string loaded for the id, so the texts from SetUp must be installed.
    static bool Mentions(const CctMessageText& text, uint32_t id)
    {
        if (std::holds_alternative<uint32_t>(text)) return std::get<uint32_t>(text) == id;
        return std::get<std::string>(text).find(LoadUiString(id)) != std::string::npos;
    }

    FakePrintHost host;
};

// Walks through OnPrint's decisions: the file check comes before the bin dialog, a cancelled or
// failed dialog ends it there, and a No to a question stops it before the progress dialog opens.
TEST_F(CctTestPrintTest, PrintAsksWhatItMustAndReportsTheOutcome)
{
    const std::string tiff = (dir / "picture.tif").string();
    struct Case {
        const char* name;
        int type;
        std::string path;
        std::string chosenBin;  // empty: the dialog was cancelled
        bool chooserRuns;
        int chartWidthMm;
        bool topAndFront;
        // Consumed by ShowMessage in order; a row without questions leaves it empty.
        std::deque<int> answers;
        // Expected at the start of the page's messages; the outcome follows them in the same list.
        std::vector<uint32_t> questions;
        uint32_t error;          // 0: none
        uint32_t outcome;        // 0: no print
    };
    // A width of 200 fits and 9000 does not. The default chart is given 9000 as well and must
    // still print without a question, because it is not measured.
    const std::vector<Case> cases = {
        {"default chart", IMAGE_TYPE_DEFAULT_CHART, "", "roll1", true, 9000, false, {}, {}, 0, 1648},
        {"user TIFF that fits", IMAGE_TYPE_USER_IMAGE, tiff, "roll1", true, 200, false, {}, {}, 0, 1648},
        {"user TIFF too wide, No", IMAGE_TYPE_USER_IMAGE, tiff, "roll1", true, 9000, false, {IDNO}, {1614}, 0, 0},
        {"user TIFF too wide, Yes", IMAGE_TYPE_USER_IMAGE, tiff, "roll1", true, 9000, false, {IDYES}, {1614}, 0,
         1648},
        {"front output, No", IMAGE_TYPE_DEFAULT_CHART, "", "roll1", true, 200, true, {IDNO}, {1892}, 0, 0},
        {"bin dialog cancelled", IMAGE_TYPE_DEFAULT_CHART, "", "", true, 200, false, {}, {}, 0, 0},
        {"bin dialog cannot run", IMAGE_TYPE_DEFAULT_CHART, "", "roll1", false, 200, false, {}, {}, 1329, 0},
        {"not a TIFF is never sent", IMAGE_TYPE_USER_IMAGE, (dir / "picture.jpg").string(), "roll1", true, 200,
         false, {}, {}, IDS_ECC_CCT_MSG_NOT_TIFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page and host start afresh in each row, before MakePresenter, so the counts below belong
        // to one print.
        view = FakeStep4View{};
        host = FakePrintHost{};
        host.isRoll = true;  // only the width is measured
        host.chartWidthMm = c.chartWidthMm;
        host.topAndFront = c.topAndFront;
        auto presenter = MakePresenter();
        view.imageType = c.type;
        view.imagePath = c.path;
        view.chosenBin = c.chosenBin;
        view.chooserRuns = c.chooserRuns;
        view.answers = c.answers;
        presenter->OnPrint();

        // Only a picture of the user's is measured against the paper.
        EXPECT_EQ(host.sizeChecks, c.type == IMAGE_TYPE_USER_IMAGE && view.chooserShown && !c.chosenBin.empty() ? 1 : 0);
        // At least, not exactly: with a Yes the list holds the question and then the outcome, two
        // entries for one expected question.
        ASSERT_GE(view.messages.size(), c.questions.size());
        for (size_t i = 0; i < c.questions.size(); ++i) EXPECT_TRUE(Mentions(view.messages[i], c.questions[i]));
        if (c.error != 0) {
            ASSERT_EQ(view.errors.size(), 1u);
            EXPECT_EQ(Id(view.errors[0]), c.error);
        } else {
            EXPECT_TRUE(view.errors.empty());
        }
        // Counts openings of the progress dialog, while testPrints counts what reached the host; a
        // No must leave both at zero.
        EXPECT_EQ(view.printRuns, c.outcome != 0 ? 1 : 0);
        EXPECT_EQ(host.testPrints.size(), c.outcome == 1648 ? 1u : 0u);
        if (c.outcome != 0) {
            EXPECT_EQ(Id(view.messages.back()), c.outcome);
        }
        // The wrong file type has to be caught before the user is asked for an input bin.
        if (c.error == IDS_ECC_CCT_MSG_NOT_TIFF) {
            EXPECT_EQ(view.chooserShown, 0);
        }
    }
}

// The rows fix the worker's order: copy the media, write the table, pre-register, print, remove
// the copy. Removal depends only on the copy having been made, so later failures still lead to it.
TEST_F(CctTestPrintTest, WorkerMakesTheCopyPrintsAndAlwaysRemovesIt)
{
    struct Case {
        const char* name;
        std::function<void(FakePrintHost&, FakeStep4View&)> arrange;
        int prepared, removed;
        // Counts attempts: a print that fails is still recorded by the host, so that row expects
        // 1.
        size_t printed;
        uint32_t outcome;
        bool tableWritten;
    };
    const std::vector<Case> cases = {
        {"printed", [](FakePrintHost&, FakeStep4View&) {}, 1, 1, 1, 1648, true},
        {"copy not made: nothing to remove", [](FakePrintHost& h, FakeStep4View&) { h.prepareResult = kCctMsgPrintFailed; }, 1, 0,
         0, kCctMsgPrintFailed, false},
        {"cancelled before the copy",
         [](FakePrintHost&, FakeStep4View& v) { v.duringRun = [](auto& arg) { arg.cancelled = true; }; }, 0, 0, 0,
         1581, false},
        {"pre-registration fails", [](FakePrintHost& h, FakeStep4View&) { h.preRegisterResult = false; }, 1, 1, 0,
         kCctMsgPrintFailed, true},
        {"print fails", [](FakePrintHost& h, FakeStep4View&) { h.printResult = false; }, 1, 1, 1, kCctMsgPrintFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = FakeStep4View{};
        host = FakePrintHost{};
        // Emptied for each row, so that a LUT file found afterwards was written by this row and
        // not by an earlier one.
        std::filesystem::remove_all(dir / "miniPOP_X");
        std::filesystem::create_directories(dir / "miniPOP_X");
        c.arrange(host, view);
        auto presenter = MakePresenter();
        presenter->OnPrint();
        EXPECT_EQ(host.prepared, c.prepared);
        EXPECT_EQ(host.removed, c.removed);
        EXPECT_EQ(host.testPrints.size(), c.printed);
        EXPECT_EQ(Id(view.messages.back()), c.outcome);
        EXPECT_EQ(std::filesystem::exists(dir / "miniPOP_X" / "CM_A.lut"), c.tableWritten);
    }

    // A cancel that comes while the table is built skips the print; the
    // copy still goes.
    view = FakeStep4View{};
    host = FakePrintHost{};
    // Raises the cancel flag and then lets the real engine finish, so the table itself succeeds
    // and the worker has to notice the flag before it prints.
    CEditCustomCctStep4Presenter presenter(&view, media, [this](auto... args) {
        cancelHere->store(true);
        return CCMatch_CreateColorMatchingAdjustTBL(args...);
    });
    presenter.SetSrcGamut(&target.record);
    presenter.SetDstGamut(&device.record);
    presenter.SetSelectedQuality(2);
    presenter.SetTestPrintHost(&host);
    // Only stores the address here; nothing is cancelled until the engine runs.
    view.duringRun = [this](auto& arg) { cancelHere = &arg.cancelled; };
    presenter.OnPrint();
    EXPECT_EQ(host.prepared, 1);
    EXPECT_EQ(host.removed, 1);
    EXPECT_TRUE(host.testPrints.empty());
    EXPECT_EQ(Id(view.messages.back()), 1581u);
}

// Checks what the host receives, from the chart path to each footer line.
TEST_F(CctTestPrintTest, PrintChartSendsTheChosenPictureWithTheFooter)
{
    auto presenter = MakePresenter();
    view.options = {-10, 0, 3, 7, -50};  // cyan, magenta, yellow, brightness, contrast
    view.optionFlags = {true, false, true, false, true, false, true, false, false, true};
    // Needed before printing: the flags reach the presenter only through an accepted option
    // dialog.
    presenter->OnOption();
    presenter->OnPrint();
    ASSERT_EQ(host.testPrints.size(), 1u);
    const auto& [print, kind] = host.testPrints[0];
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(print.chartPath, "/nonexistent/DEFAULT_CHART.tif");
    EXPECT_EQ(print.inputBin, "roll1");
    EXPECT_EQ(print.paperSize, "PaperSizeAuto");
    EXPECT_EQ(print.qualityValue, 2);
    EXPECT_EQ(print.footerLines, (std::vector<std::string>{
                                     "Ink usage : Standard",
                                     "Print purpose : Photo",
                                     "Quality : Quality",
                                     "Cyan : -10 Magenta : 0 Yellow : 3 Brightness : 7 Contrast : -50",
                                     "Primary colours : Cyan, Green",
                                     "Towards white : Cyan, Yellow",
                                     "Absolute black : On",
                                     "Media : Glossy Custom",
                                     "Printed : 2026/12/07 09:05",
                                 }));

    // One purpose, nothing set: no purpose line, empty lists.
    host.purposes = 1;
    view.optionFlags = {};
    // Run again because the presenter still holds the earlier flags; clearing the page's array
    // alone changes nothing in the footer.
    presenter->OnOption();
    std::vector<std::string> lines;
    ASSERT_TRUE(presenter->CreateFooterStrings(&lines));
    // Nine lines less the purpose line; the quality line moves from index 2 to 1 and the later
    // ones follow.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Quality : Quality");
    EXPECT_EQ(lines[3], "Primary colours : ");
    EXPECT_EQ(lines[4], "Towards white : ");
    EXPECT_EQ(lines[5], "Absolute black : Off");

    // A quality step 1 could not find prints nothing.
    presenter->SetSelectedQuality(-1);
    // Unlike Finish, which takes -1 as the middle quality, printing refuses it.
    EXPECT_FALSE(presenter->PrintChart());
}

}  // namespace
