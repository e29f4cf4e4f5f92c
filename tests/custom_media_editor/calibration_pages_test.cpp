// The start flows of the calibration-target and line-feed pages over a
// custom media of the demo printer and a scripted printer: which questions
// are asked and which input-bin dialog opens, what a bin that does not hold
// the media shows, and how each run outcome is reported and marked in the
// document. The type list and its refusal.
#include <gtest/gtest.h>

#include "common/custom_media_editor/calibration_pages.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/progress_runner.h"
#include "tests/custom_media/media_set_fixture.h"
#include "tests/custom_media_editor/fake_calibration_printer.h"

namespace {

using fakes::FakeCalibrationPrinter;

// Hands the page a printer that forwards to the test's script.
class Forward : public ICalibrationPrinter {
public:
    // Each page run may ask for a printer of its own and own it, so this holds only a reference.
    // What was started, the polls and the results stay in the fixture's printer, where the test
    // reads them afterwards.
    explicit Forward(FakeCalibrationPrinter& to) : to_(to) {}
    uint32_t GetTestPrintSyncType(int32_t* t) override { return to_.GetTestPrintSyncType(t); }
    uint32_t StartTestPrint1(int32_t t, const std::string& m, const std::string& b, const std::string& p) override
    {
        return to_.StartTestPrint1(t, m, b, p);
    }
    uint32_t StartTestPrint2(int32_t t, const std::string& m, const std::string& b, const std::string& p,
                             const JobWaitRecord& w) override
    {
        return to_.StartTestPrint2(t, m, b, p, w);
    }
    uint32_t StartTestPrintWait1(const std::string& m, const std::string& b, const std::string& p) override
    {
        return to_.StartTestPrintWait1(m, b, p);
    }
    uint32_t StartTestPrintWait2(const std::string& m, const std::string& b, const std::string& p,
                                 const JobWaitRecord& w) override
    {
        return to_.StartTestPrintWait2(m, b, p, w);
    }
    uint32_t GetAdjustJobStatus(int32_t* s) override { return to_.GetAdjustJobStatus(s); }
    uint32_t CancelAdjustJob() override { return to_.CancelAdjustJob(); }
    uint32_t GetCalibTargetJobStatus(int32_t* s) override { return to_.GetCalibTargetJobStatus(s); }
    uint32_t CancelCalibTargetJob() override { return to_.CancelCalibTargetJob(); }
    bool ReceiveLfAdjustResult(const std::string& p) override { return to_.ReceiveLfAdjustResult(p); }
    bool SetLfAdjustResult(const std::string& m, const std::string& p) override { return to_.SetLfAdjustResult(m, p); }
    bool CheckSupportAutoDistinction(bool* s) override { return to_.CheckSupportAutoDistinction(s); }
    bool ReceiveAutoDistinctionFile(const std::string& p) override { return to_.ReceiveAutoDistinctionFile(p); }
    bool PutAutoDistinctionParam(const std::string& m, const std::string& p) override
    {
        return to_.PutAutoDistinctionParam(m, p);
    }
    bool PullMitParam(const std::string& m, int id, std::string* v) override { return to_.PullMitParam(m, id, v); }
    uint32_t CheckAvailableSendMedia(bool* a) override { return to_.CheckAvailableSendMedia(a); }
    uint32_t GetInputbinStatus(const std::string& b, const std::string& m, const CPrinterDataPresenter& d,
                               uint32_t* s) override
    {
        return to_.GetInputbinStatus(b, m, d, s);
    }
    bool ReceiveCalibTargetResult(const std::string& t, const std::string& i) override
    {
        return to_.ReceiveCalibTargetResult(t, i);
    }
    bool CopyCalibrationFiles(const std::string& m, const std::string& t, const std::string& i) override
    {
        return to_.CopyCalibrationFiles(m, t, i);
    }

private:
    FakeCalibrationPrinter& to_;
};

// Stands in for the page's window. It answers the input-bin dialog by writing into the document,
// runs the worker at once on the test's thread, and records what the page displayed.
class FakeView : public IEditCustomCaribrationView {
public:
    explicit FakeView(CTVLDoc& document) : document_(document) {}
    WindowHandle Handle() override { return nullptr; }
    // The call is recorded before the answer, so a dismissed dialog counts as opened too. On
    // acceptance the choice travels through the document, not through the return value; on refusal
    // the document keeps its former bin.
    bool RunInputbinDialog(int mode, const std::vector<int>& codes) override
    {
        dialogs.push_back({mode, codes});
        if (!binChosen) return false;
        document_.selectedInputBin = bin;
        document_.selectedPaperSize = "PaperSizeAuto";
        return true;
    }
    int RunProgress(const EditorProgressRequest& request, int* workerResult) override
    {
        progressMessages.push_back(request.message);
        // Cancel is signalled before the worker starts, so the worker meets a request already made
        // and the outcome does not depend on timing. The worker still runs to its end and its
        // result is handed over, as in the normal path. A request that is not cancellable ignores
        // `cancelRun`.
        if (request.cancellable && cancelRun) {
            request.onCancel();
            *workerResult = request.worker();
            return kProgressCancel;
        }
        *workerResult = request.worker();
        return kProgressOk;
    }
    void SetWaitCursor(bool) override {}
    void FillTypeList(const std::vector<std::string>& texts, int selected) override
    {
        typeTexts = texts;
        typeSelected = selected;
    }
    void ShowTypeControls(bool shown) override { typesShown = shown; }
    void EnableStart(bool enabled) override { startEnabled = enabled; }

    struct Dialog {
        int mode;
        std::vector<int> codes;
    };
    std::vector<Dialog> dialogs;
    bool binChosen = true;
    std::string bin = "roll_1";
    bool cancelRun = false;
    std::vector<std::string> progressMessages;
    std::vector<std::string> typeTexts;
    // Starts at a number that is no list index, so a list that was never filled cannot pass for
    // one with its first entry selected.
    int typeSelected = -2;
    bool typesShown = false;
    bool startEnabled = false;

private:
    CTVLDoc& document_;
};

class CalibrationPagesTest : public mediasets::MediaSetFixture {
protected:
    // Builds a document with one demo printer's media as the custom-media presenter, two input
    // bins and a printer whose runs end well at the first poll. Texts and the message box service
    // are global and are set before a page exists, as the pages show their questions through them.
    void SetUp() override
    {
        MediaSetFixture::SetUp();
        const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes);
        doc = std::make_unique<CTVLDoc>();
        auto set = LoadPrinter(mediasets::kModelA, dir / "work");
        doc->AddPrinterMediaPresenter("custom", *set);
        doc->SetAddPresenterKey("custom");
        // The presenter is asked back from the document, since the local `set` ends with this
        // function. The pointer is good only as long as `doc` lives.
        ASSERT_TRUE(doc->GetPrinterMediaPresenter("custom", &custom));
        custom->PutConvertedMediaIdList({mediaId});

        CPrinterDataPresenter data;
        PrintCapabilityInfo capability;
        // The dialog's physical names differ from the logical ones the printer is given: choosing
        // "roll_1" has to start a print on "RollPaper1", and "asf_1" on "Tray1".
        capability.physicalInputBinLogicalNames = {{"roll_1", "RollPaper1"}, {"asf_1", "Tray1"}};
        ConnectorCapabilityLists lists;
        lists.outputBinIds = {{"top", "TOP"}};
        data.GetCapabilityData().SetPrintCapability(capability, lists);
        doc->SetPrinterDataPresenter(data);
        doc->supportRollInputBin = true;

        // Every request makes a new forwarder to the same script, so a page may destroy its
        // printer without losing what the test wants to check.
        services.printer = [this](CPrinterMediaPresenter&) { return std::make_unique<Forward>(printer); };
        services.clock = &clock;
        // The second number of a poll is the job state, with 0 for a finished job. Tests that run
        // several cases set the polls again for each.
        printer.lfPolls = {{0, 0}};
        printer.targetPolls = {{0, 0}};
    }
    // The global service is unset while `boxes` still exists, and the document goes before the
    // base fixture is torn down. `custom` must not be used after that.
    void TearDown() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        doc.reset();
        MediaSetFixture::TearDown();
    }
    // Writes one MIT value of the custom media. A failed ASSERT in here leaves only this helper,
    // not the test that called it.
    void Mit(int id, const std::string& value)
    {
        ASSERT_EQ(custom->PutMitParam(mediaId, CMitData::MitParamId(id), value), 0u);
    }
    // The texts in the order they appeared, questions and closing message alike, so one comparison
    // checks content, order and number.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }

    const std::string mediaId = mediasets::Key(mediasets::kGalleryMatte);
    std::unique_ptr<CTVLDoc> doc;
    CPrinterMediaPresenter* custom = nullptr;
    RecordingMessageBoxService boxes;
    FakeCalibrationPrinter printer;
    platform::ManualClock clock;
    EditorPrintServices services;
};

// Two MIT values lead to questions: 20, the target type, asks 1356 unless it is "0", and 28, the
// cut, asks 1930 when it is not "0" and the bin is a roll. Answering No to either ends the flow
// with nothing printed.
TEST_F(CalibrationPagesTest, CalibrationQuestionMatrix)
{
    struct Case {
        const char* name;
        std::string targetType, autoCut, bin;
        bool rollPrinter;
        std::deque<int> answers;
        std::vector<uint32_t> questions;  // texts asked, in order
        bool started;
        std::vector<int> codes;  // of the input-bin dialog
    };
    // In the second row MIT 20 is "2" and the answer is Yes, so the boxes are 1356 and then the
    // finished text, and a print is started. In the last row the cut is "-1", but the sheet feeder
    // is chosen on a printer without roll support: no question, and the dialog gets code 0.
    const Case cases[] = {
        {"no target type asks nothing", "0", "0", "roll_1", true, {}, {}, true, {}},
        {"a target type asks first", "2", "0", "roll_1", true, {IDYES}, {1356}, true, {}},
        {"an empty type asks too", "", "0", "roll_1", true, {IDNO}, {1356}, false, {}},
        {"cut -1 on a roll asks", "0", "-1", "roll_1", true, {IDYES}, {1930}, true, {}},
        {"cut 1 on a roll, answered No", "0", "1", "roll_1", true, {IDNO}, {1930}, false, {}},
        {"cut on the sheet feeder asks nothing", "0", "-1", "asf_1", false, {}, {}, true, {0}},
    };
    for (const Case& c : cases) {
        // Boxes, started prints and polls belong to the fixture and would carry over from the case
        // before.
        boxes.shown.clear();
        boxes.answers = c.answers;
        printer.started.clear();
        printer.lfPolls = {{0, 0}};
        printer.targetPolls = {{0, 0}};
        Mit(20, c.targetType);
        Mit(28, c.autoCut);
        doc->supportRollInputBin = c.rollPrinter;
        FakeView view(*doc);
        view.bin = c.bin;
        CEditCustomCaribrationPresenter page(*doc, view, services);
        ASSERT_TRUE(page.OnInitDialog()) << c.name;
        page.OnStartCalibrationTarget();
        std::vector<std::string> expected;
        for (uint32_t id : c.questions) expected.push_back(LoadUiString(id));
        if (c.started) expected.push_back(LoadUiString(kCalibMsgFinished));
        EXPECT_EQ(Shown(), expected) << c.name;
        EXPECT_EQ(!printer.started.empty(), c.started) << c.name;
        // Only started runs are held to exactly one dialog. A refused case says nothing about
        // whether the dialog had been opened.
        if (c.started) {
            ASSERT_EQ(view.dialogs.size(), 1u) << c.name;
            EXPECT_EQ(view.dialogs[0].mode, kInputbinModeCalibration) << c.name;
            EXPECT_EQ(view.dialogs[0].codes, c.codes) << c.name;
            EXPECT_EQ(printer.startedBin, c.bin == "roll_1" ? "RollPaper1" : "Tray1") << c.name;
        }
    }
}

TEST_F(CalibrationPagesTest, CalibrationOutcomes)
{
    struct Case {
        const char* name;
        uint32_t lfStart;
        std::deque<fakes::Poll> targetPolls;
        bool cancel;
        std::string message;
        bool marked;
    };
    // The failures at the start are scripted through the line-feed start result, because a
    // calibration run goes through that print before the target. Codes 16 and 10 end it there, so
    // those rows need no target polls. A cancelled run marks the document just like a finished
    // one, while a failed one leaves it unmarked.
    const Case cases[] = {
        {"finished", 0, {{0, 0}}, false, LoadUiString(1379), true},
        {"media mismatch", 16, {}, false, LoadUiString(1871), false},
        {"printer not ready", 10, {}, false, CommunicationMessageText(), false},
        {"target state 3", 0, {{0, 3}}, false, LoadUiString(1360), false},
        {"cancelled", 0, {{0, 10}}, true, LoadUiString(1361), true},
    };
    Mit(20, "0");
    Mit(28, "0");
    for (const Case& c : cases) {
        boxes.shown.clear();
        // Both marks are cleared for each case: the first row sets them, and the mismatch row
        // after it expects neither.
        doc->SetModifiedFlag(false);
        doc->basePaperValue = 0;
        printer.lfStartResult = c.lfStart;
        printer.lfPolls = {{0, 0}};
        printer.targetPolls = c.targetPolls;
        FakeView view(*doc);
        view.cancelRun = c.cancel;
        CEditCustomCaribrationPresenter page(*doc, view, services);
        ASSERT_TRUE(page.OnInitDialog());
        page.OnStartCalibrationTarget();
        // Stops the test when no box came up, as back() on an empty list is undefined.
        ASSERT_FALSE(boxes.shown.empty()) << c.name;
        EXPECT_EQ(boxes.shown.back().text, c.message) << c.name;
        EXPECT_EQ(doc->IsModified(), c.marked) << c.name;
        // The calibration mark sits above the low eight bits, so a marked value is 256 to 511 and
        // whatever the low byte holds is left out of the comparison.
        EXPECT_EQ(doc->basePaperValue >> 8, c.marked ? 1 : 0) << c.name;
        // An ink amount is there only after a finished run; a cancelled one marks the document but
        // has none. The std::string makes this compare the text rather than two pointers.
        EXPECT_EQ(page.GetInkUseAmount().empty(), c.name != std::string("finished")) << c.name;
    }
}

TEST_F(CalibrationPagesTest, BinWithoutTheMediaStartsNothing)
{
    Mit(20, "0");
    Mit(28, "0");
    // The view accepts the dialog, so it is the status of the chosen bin that stops the run. The
    // one box has to name the media, and there is neither a print nor a mark.
    printer.binStatus = 10;
    FakeView view(*doc);
    CEditCustomCaribrationPresenter page(*doc, view, services);
    ASSERT_TRUE(page.OnInitDialog());
    page.OnStartCalibrationTarget();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Gallery Matte"), std::string::npos) << boxes.shown[0].text;
    EXPECT_TRUE(printer.started.empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(CalibrationPagesTest, TypeListAndRefusedChange)
{
    Mit(20, "1");
    FakeView view(*doc);
    CEditCustomCaribrationPresenter page(*doc, view, services);
    // The lambda reads this variable by reference at each call, so setting it to false further
    // down changes the printer's answer for the same page. The returned 0 stands for a query that
    // succeeded.
    bool executed = true;
    page.executedCalibration = [&](CPrinterMediaPresenter&, const std::string&, bool* out) {
        *out = executed;
        return 0u;
    };
    ASSERT_TRUE(page.OnInitDialog());
    EXPECT_TRUE(view.typesShown);
    // The handler takes a position in the list, not a type, so the test looks up the last position
    // and makes sure that type 2 is there.
    const size_t second = page.TypeList().size() - 1;
    ASSERT_EQ(page.TypeList()[second], 2);

    // From 1 to 2 after the printer calibrated the media: refused with 1933.
    const int shownBefore = view.typeSelected;
    page.OnSelchangeCalibrationTargetType(static_cast<int>(second));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1933));
    // A refusal has to put the selection back where it was, so that the list agrees with the "1"
    // still stored.
    EXPECT_EQ(view.typeSelected, shownBefore);
    std::string stored;
    ASSERT_EQ(custom->PullMitParam(mediaId, CMitData::MitParamId(20), stored), 0u);
    EXPECT_EQ(stored, "1");

    // Without a calibration on the printer the change is written to 20 and 21.
    executed = false;
    page.OnSelchangeCalibrationTargetType(static_cast<int>(second));
    ASSERT_EQ(custom->PullMitParam(mediaId, CMitData::MitParamId(20), stored), 0u);
    EXPECT_EQ(stored, "2");
    // Type and kind have to move together: MIT 21 is given the new "2" along with MIT 20.
    ASSERT_EQ(custom->PullMitParam(mediaId, CMitData::MitParamId(21), stored), 0u);
    EXPECT_EQ(stored, "2");
    EXPECT_TRUE(doc->IsModified());
}

// A media of calibration kind 1 not yet calibrated: its first run gives
// it target type 1, common calibration paper, and the list it then shows
// holds that type, selected.
TEST_F(CalibrationPagesTest, AFirstRunShowsTheTypeItGaveTheMedia)
{
    // With MIT 20 at "0" the media has no target type yet, so the type controls are hidden when
    // the page opens. MIT 21 holds the kind that the run will turn into the type.
    Mit(20, "0");
    Mit(21, "1");
    Mit(28, "0");
    // Plays the part of the copy step by writing MIT 21 into MIT 20 in the middle of the run. The
    // page read the type when it opened, so it has to read it again afterwards to show the list.
    printer.calibrationCopied = [this](const std::string& id) {
        std::string kind;
        ASSERT_EQ(custom->PullMitParam(id, CMitData::MitParamId(21), kind), 0u);
        Mit(20, kind);
    };
    FakeView view(*doc);
    CEditCustomCaribrationPresenter page(*doc, view, services);
    ASSERT_TRUE(page.OnInitDialog());
    EXPECT_FALSE(view.typesShown);
    page.OnStartCalibrationTarget();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(kCalibMsgFinished));
    EXPECT_TRUE(view.typesShown);
    // Type 1 is the first of the two entries, hence the selected index 0.
    ASSERT_EQ(page.TypeList(), (std::vector<int>{1, 2}));
    EXPECT_EQ(view.typeSelected, 0);
    EXPECT_EQ(view.typeTexts.size(), 2u);
}

// MIT 54 at "0" brings up the question of the second pattern ahead of the confirmation; Yes prints
// pattern 19 and No prints 13. With "1" or an empty value it is not asked and 13 is printed. MIT
// 28 chooses the wording of the confirmation, 1929 for "1" and 1345 for the other values here.
TEST_F(CalibrationPagesTest, LineFeedQuestions)
{
    struct Case {
        const char* name;
        std::string autoCut, mit54, bin;
        std::deque<int> answers;
        std::vector<std::string> asked;
        int pattern;  // 0: nothing started
    };
    // The expected texts are built with the same formatter and the value 10, so they match the
    // boxes only if the page fills in that number too.
    const std::string confirm = FormatMessageText(LoadUiString(1345), {10});
    const std::string confirmCut = FormatMessageText(LoadUiString(1929), {10});
    const std::string second = LoadUiString(1887);
    const std::string finished = LoadUiString(1346);
    // In the fourth row the answers Yes, Yes go to 1887 and then 1345, pattern 19 is printed and
    // 1346 closes the run. In the fifth the first answer is No: this declines only the pattern,
    // and the run goes on with 13.
    const Case cases[] = {
        {"cut -1 on a roll asks 1345", "-1", "1", "roll_1", {IDYES}, {confirm, finished}, 13},
        {"cut 1 on a roll asks 1929", "1", "1", "roll_1", {IDYES}, {confirmCut, finished}, 13},
        {"No leaves the printer alone", "1", "1", "roll_1", {IDNO}, {confirmCut}, 0},
        {"second pattern taken", "0", "0", "asf_1", {IDYES, IDYES}, {second, confirm, finished}, 19},
        {"second pattern declined", "0", "0", "asf_1", {IDNO, IDYES}, {second, confirm, finished}, 13},
        {"MIT 54 empty asks nothing", "0", "", "asf_1", {IDYES}, {confirm, finished}, 13},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        boxes.answers = c.answers;
        printer.started.clear();
        // Set to 0 for each case, so the 1 expected below has to come from this run and not from
        // an earlier one.
        printer.storedLfResult = 0;
        printer.lfPolls = {{0, 0}};
        Mit(28, c.autoCut);
        Mit(54, c.mit54);
        FakeView view(*doc);
        view.bin = c.bin;
        CEditCustomLfPresenter page(*doc, view, services);
        ASSERT_TRUE(page.OnInitDialog()) << c.name;
        page.OnStartLfAdjust();
        EXPECT_EQ(Shown(), c.asked) << c.name;
        if (c.pattern == 0) {
            EXPECT_TRUE(printer.started.empty()) << c.name;
        } else {
            // The whole list is compared, so a second print started by mistake would fail as well.
            EXPECT_EQ(printer.started, std::vector<int>{c.pattern}) << c.name;
            ASSERT_EQ(view.dialogs.size(), 1u);
            EXPECT_EQ(view.dialogs[0].mode, kInputbinModeLineFeed) << c.name;
            EXPECT_EQ(printer.storedLfResult, 1) << "fetched after the run: " << c.name;
        }
    }
}

// Start code 16 has a text of its own here, 1872 instead of the calibration page's 1871, and 21
// gives the communication text. A print whose result cannot be fetched leaves the document
// unmarked, while a cancelled one marks it as modified.
TEST_F(CalibrationPagesTest, LineFeedOutcomes)
{
    struct Case {
        const char* name;
        uint32_t start;
        bool cancel, receiveFails;
        std::string message;
        bool marked;
    };
    const Case cases[] = {
        {"mismatch", 16, false, false, LoadUiString(1872), false},
        {"status failed", 21, false, false, CommunicationMessageText(), false},
        {"result not received", 0, false, true, LoadUiString(1348), false},
        {"cancelled", 0, true, false, LoadUiString(1347), true},
    };
    // These values leave the confirmation as the only question, so the single Yes given to each
    // case is enough.
    Mit(28, "0");
    Mit(54, "1");
    for (const Case& c : cases) {
        boxes.shown.clear();
        boxes.answers = {IDYES};
        doc->SetModifiedFlag(false);
        printer.lfStartResult = c.start;
        printer.receiveLfFails = c.receiveFails;
        printer.lfPolls = {{0, 0}};
        FakeView view(*doc);
        view.cancelRun = c.cancel;
        CEditCustomLfPresenter page(*doc, view, services);
        ASSERT_TRUE(page.OnInitDialog());
        page.OnStartLfAdjust();
        ASSERT_FALSE(boxes.shown.empty()) << c.name;
        EXPECT_EQ(boxes.shown.back().text, c.message) << c.name;
        EXPECT_EQ(doc->IsModified(), c.marked) << c.name;
        EXPECT_EQ(doc->basePaperValue >> 8, 0) << "the line-feed page never marks a calibration";
    }
}

// Values are used up from left to right, and "%%" takes none: 2.54 with "%.1f" gives "2.5" and the
// 7 goes to "%d". With one value for three "%s" the two spaces remain, and a lone percent sign at
// the end stays as it is.
TEST(FormatMessageText, FillsConversionsOneByOne)
{
    EXPECT_EQ(FormatMessageText("%d of %s", {3, std::string("x")}), "3 of x");
    EXPECT_EQ(FormatMessageText("%.1f in, %d%%", {2.54, 7}), "2.5 in, 7%");
    EXPECT_EQ(FormatMessageText("%s %s %s", {std::string("only")}), "only  ") << "missing values stay empty";
    EXPECT_EQ(FormatMessageText("%n%p", {1, 2}), "12") << "conversions that write or point are plain text";
    EXPECT_EQ(FormatMessageText("100%", {}), "100%");
}

}  // namespace
