// The ink and drying page and the dialog of minor ink parameters over a
// custom media of the demo printer: the list texts, what is written at once
// and what only on OK, the three edits that go back to the last accepted
// value, and the cut length with its warning.
#include <gtest/gtest.h>

#include "common/custom_media_editor/ink_page.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

TEST(InkPage, ListTextsAndUnits)
{
    const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    ASSERT_TRUE(english.has_value());
    SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    const std::string h = LoadUiString(1628), min = LoadUiString(1432), s = LoadUiString(1431);
    // Parts that are zero are left out: 3600 seconds give the hour alone, 5400 = 3600 + 30 * 60
    // gives hours and minutes, and 3661 = 3600 + 60 + 1 gives all three. Zero itself becomes a
    // word without a unit.
    const std::pair<int, std::string> durations[] = {
        {0, "off"}, {30, "30" + s}, {5400, "1" + h + "30" + min}, {3600, "1" + h}, {3661, "1" + h + "1" + min + "1" + s}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(DryWaitDurationText(seconds), text) << seconds;
    SetUiTexts(nullptr);

    // Values are tenths of a second, and 100 is taken off from 100 upwards: 105 becomes 5 and
    // reads 0.5, 190 becomes 90 and reads 9. A remainder of zero, from 0 or 100, leaves just the
    // unit text.
    const std::pair<int, std::string> scans[] = {{0, "W"},    {100, "W"},  {5, "0.5W"},
                                                 {30, "3W"},  {105, "0.5W"}, {190, "9W"}};
    for (const auto& [value, text] : scans) EXPECT_EQ(ScanDryTimeText(value, "W"), text) << value;

    EXPECT_DOUBLE_EQ(ConvertThickness(250, kThicknessMicrometre, kThicknessMillimetre), 0.25);
    EXPECT_DOUBLE_EQ(ConvertThickness(0.25, kThicknessMillimetre, kThicknessMicrometre), 250);
    // A mil is 25.4 micrometres, so 31.5 * 25.4 = 800.1. The tolerance is needed because 25.4 has
    // no exact binary form.
    EXPECT_NEAR(ConvertThickness(31.5, kThicknessMil, kThicknessMicrometre), 800.1, 1e-9);
    // An unknown unit yields -1, which no real thickness can be.
    EXPECT_EQ(ConvertThickness(1, 103, kThicknessMicrometre), -1);
    EXPECT_EQ(ReplaceDecimalComma("0,5"), "0.5");

    // Only a printer with exactly one of the two bins offers the third cut and the second tube.
    EXPECT_EQ(InkAutoCutValues(true, false), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(InkAutoCutValues(false, true), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(InkAutoCutValues(true, true), (std::vector<int>{0, 1}));
    EXPECT_EQ(InkTubeSizeValues(true, false), (std::vector<int>{0, 1}));
    EXPECT_EQ(InkTubeSizeValues(false, false), (std::vector<int>{0}));
    // The flag adds the three long waits from 600 to 3600 seconds. A list passed in replaces the
    // built-in values altogether and comes back in ascending order, so 300, 0, 45 turns into 0,
    // 45, 300.
    EXPECT_EQ(InkDryWaitValues(false, {}), (std::vector<int>{0, 30, 60, 180, 300}));
    EXPECT_EQ(InkDryWaitValues(true, {}), (std::vector<int>{0, 30, 60, 180, 300, 600, 1800, 3600}));
    EXPECT_EQ(InkDryWaitValues(true, {300, 0, 45}), (std::vector<int>{0, 45, 300}));
}

// One fake serves both the page and the minor parameter dialog, with everything kept by control
// id. The maps work in both directions: presenters write into them, and a test writes a text or a
// selection to act as the user before it calls the handler.
class FakeInkView : public IEditCustomInkView, public IEditCustomInkMinorParamView {
public:
    WindowHandle Handle() override { return nullptr; }
    void FillList(int control, const std::vector<std::string>& items, int selected) override
    {
        lists[control] = items;
        selection[control] = selected;
    }
    int SelectedIndex(int control) const override
    {
        // A list that was never filled reports -1, as one without a selection. The lookup uses
        // find because operator[] would insert an entry and cannot be called in a const method.
        const auto found = selection.find(control);
        return found == selection.end() ? -1 : found->second;
    }
    void SetText(int control, const std::string& text) override { texts[control] = text; }
    std::string Text(int control) const override
    {
        const auto found = texts.find(control);
        return found == texts.end() ? std::string() : found->second;
    }
    void ShowControl(int control, bool shown) override { visible[control] = shown; }
    void EnableControl(int control, bool enabled) override { enabled_[control] = enabled; }

    std::map<int, std::vector<std::string>> lists;
    std::map<int, int> selection;
    std::map<int, std::string> texts;
    // An entry appears here once ShowControl is called, so count() can tell a control the
    // presenter left alone from one it hid. Reading with operator[] adds a false entry and blurs
    // that difference.
    std::map<int, bool> visible;
    std::map<int, bool> enabled_;
};

class InkPageTest : public mediasets::MediaSetFixture {
protected:
    // Builds the document with a roll bin and gives one media a known value for each parameter the
    // tests read. The lookup of the presenter has to succeed before the first Put, which writes
    // through that pointer.
    void SetUp() override
    {
        MediaSetFixture::SetUp();
        const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes);
        doc = std::make_unique<CTVLDoc>();
        doc->supportRollInputBin = true;
        auto set = LoadPrinter(mediasets::kModelA, dir / "work");
        doc->AddPrinterMediaPresenter("custom", *set);
        doc->SetAddPresenterKey("custom");
        ASSERT_TRUE(doc->GetPrinterMediaPresenter("custom", &custom));
        custom->PutConvertedMediaIdList({mediaId});
        // The starting point of the page tests: a wait of 60 seconds (25), cut value 1 (28), tube
        // class 0 (36), diameter 58.8 (46), length 155 (1045) and thickness 250 (18).
        Put({{25, "60"}, {28, "1"}, {36, "0"}, {46, "58.8"}, {1045, "155"}, {18, "250"}});
        Put({{27, "30"}, {60, "105"}, {31, "1"}, {32, "0"}, {33, "-1"}, {34, "1"}, {30, "2"}, {47, "1"}});
        // The cut lengths 55 to 57 start at 200. The defaults they are measured against are 120
        // (58) and 150 (59), which the cut length test relies on.
        Put({{55, "200"}, {56, "200"}, {57, "200"}, {58, "120"}, {59, "150"}, {61, "0"}});
    }
    // The message box service points at a member, so it is unregistered first. The document goes
    // before the base fixture is torn down, and the presenter pointer is dead from then on.
    void TearDown() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        doc.reset();
        MediaSetFixture::TearDown();
    }
    void Put(const std::vector<std::pair<int, std::string>>& values)
    {
        // A refused value ends this helper at once and leaves the rest unwritten, but the calling
        // test goes on, because a fatal assertion returns from its own function only.
        for (const auto& [id, value] : values)
            ASSERT_EQ(custom->PutMitParam(mediaId, CMitData::MitParamId(id), value), 0u) << id;
    }
    std::string Stored(int id)
    {
        std::string value;
        // A fatal assertion needs a function returning void, so a failed read is recorded here and
        // the string is still returned.
        EXPECT_EQ(custom->PullMitParam(mediaId, CMitData::MitParamId(id), value), 0u);
        return value;
    }
    // Types into an edit and leaves it.
    static void Leave(FakeInkView& view, int control, const std::string& text,
                      const std::function<void()>& killFocus)
    {
        // The text has to be in the view before the handler runs, since the handler reads the edit
        // through the view.
        view.texts[control] = text;
        killFocus();
    }

    const std::string mediaId = mediasets::Key(mediasets::kGalleryMatte);
    std::unique_ptr<CTVLDoc> doc;
    CPrinterMediaPresenter* custom = nullptr;
    RecordingMessageBoxService boxes;
};

TEST_F(InkPageTest, LengthAndThicknessAreCheckedAndConverted)
{
    FakeInkView view;
    CEditCustomInkPresenter page(*doc, view);
    ASSERT_TRUE(page.OnInitDialog()) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    // The stored 155 is in tenths of a metre and shows as 15: the half metre is dropped, not
    // rounded up.
    EXPECT_EQ(view.texts[kInkLengthEdit], "15");
    EXPECT_TRUE(view.visible[kInkLengthEdit]);
    EXPECT_EQ(view.texts[kInkThicknessEdit], "250.00");
    EXPECT_EQ(view.texts[kInkThicknessRange], LoadUiString(1654));

    // The argument is the list index of the unit. Index 1 is millimetres, so 250 micrometres show
    // as 0.25 and the range text changes with them; index 0 goes back to micrometres.
    page.OnSelchangeThicknessUnit(1);
    EXPECT_EQ(view.texts[kInkThicknessEdit], "0.25");
    EXPECT_EQ(view.texts[kInkThicknessRange], LoadUiString(1553));
    page.OnSelchangeThicknessUnit(0);
    EXPECT_EQ(view.texts[kInkThicknessEdit], "250.00");
    // The page gives out the thickness in micrometres with six decimals whatever unit is shown.
    // That is why 0.5 typed in millimetres reads 500.000000 further down.
    EXPECT_EQ(page.GetMediaThickness(), "250.000000");

    // Typed values: a decimal comma is a point; out of range goes back.
    const auto thickness = [&] { page.OnKillfocusMediaThickness(); };
    page.OnSelchangeThicknessUnit(1);
    Leave(view, kInkThicknessEdit, "0,5", thickness);
    EXPECT_EQ(view.texts[kInkThicknessEdit], "0.50");
    EXPECT_EQ(page.GetMediaThickness(), "500.000000");
    page.OnSelchangeThicknessUnit(0);
    // The edit returns to 500.00, the value accepted just before in the other unit, and not to the
    // stored 250.
    Leave(view, kInkThicknessEdit, "900", thickness);
    EXPECT_EQ(view.texts[kInkThicknessEdit], "500.00");

    const auto length = [&] { page.OnKillfocusMediaLength(); };
    // The cases share one page, so their order counts: the first three fall back to the initial
    // 15, then both ends of the range, 300 and 1, are accepted. The last one is read up to its
    // first letter, and its 42 is what Values() reports below.
    const std::pair<std::string, std::string> lengths[] = {{"301", "15"}, {"abc", "15"}, {"0", "15"},
                                                           {"300", "300"}, {"1", "1"}, {"42m", "42"}};
    for (const auto& [typed, shown] : lengths) {
        Leave(view, kInkLengthEdit, typed, length);
        EXPECT_EQ(view.texts[kInkLengthEdit], shown) << typed;
    }
    // Nothing of this is written before the save.
    EXPECT_EQ(Stored(1045), "155");
    EXPECT_EQ(Stored(18), "250");
    const InkPageValues values = page.Values();
    EXPECT_EQ(values.lengthText, "42");
    EXPECT_EQ(values.thicknessText, "500.000000");
}

TEST_F(InkPageTest, ListsWriteAtOnceAndTheDiameterFollowsTheTubeClass)
{
    // Setting up the media may have marked the document as modified. Clearing the flag ties the
    // later check to the list change.
    doc->SetModifiedFlag(false);
    FakeInkView view;
    CEditCustomInkPresenter page(*doc, view);
    ASSERT_TRUE(page.OnInitDialog());
    ASSERT_EQ(page.TubeSizeValues(), (std::vector<int>{0, 1}));
    // Entry 2 of the waits is 60 seconds, shown as one minute, and it is selected because 60 is
    // stored. In the same way the stored cut value 1 selects entry 1 of 0, 1, -1.
    EXPECT_EQ(view.lists[kInkDryWaitList][2], "1" + LoadUiString(1432));
    EXPECT_EQ(view.selection[kInkDryWaitList], 2);
    EXPECT_EQ(view.selection[kInkAutoCutList], 1);
    EXPECT_TRUE(view.visible[kInkTubeSizeEdit]);
    EXPECT_EQ(view.texts[kInkTubeSizeEdit], "58.8");

    // The handlers take a list index, not a value: index 4 of the waits is 300 seconds, and index
    // 2 of the cuts below is -1.
    page.OnSelchangeDryWaitTime(4);
    EXPECT_EQ(Stored(25), "300");
    EXPECT_TRUE(doc->IsModified());
    page.OnSelchangeAutoCut(2);
    EXPECT_EQ(Stored(28), "-1");

    // The default diameter follows the class; a typed one stays.
    page.OnSelchangePaperTubeSize(1);
    // The diameter was 58.8, the default of class 0, so the change of class replaces it with 82.2
    // and stores that too.
    EXPECT_EQ(Stored(36), "1");
    EXPECT_EQ(view.texts[kInkTubeSizeEdit], "82.2");
    EXPECT_EQ(Stored(46), "82.2");
    const auto diameter = [&] { page.OnKillfocusPaperTubeOutterSize(); };
    Leave(view, kInkTubeSizeEdit, "60", diameter);
    EXPECT_EQ(view.texts[kInkTubeSizeEdit], "60.0");
    EXPECT_EQ(Stored(46), "60.0");
    // 60.0 is not the default of the class being left, so it survives the way back to class 0,
    // although the default offered is 58.8 again.
    page.OnSelchangePaperTubeSize(0);
    EXPECT_EQ(view.texts[kInkTubeSizeEdit], "60.0");
    EXPECT_EQ(page.GetDefaultPaperTubeOutterSize(), "58.8");
    // 130 is refused and the edit returns to the last accepted 60.0. The check at the end shows
    // that this happens without a message box.
    Leave(view, kInkTubeSizeEdit, "130", diameter);
    EXPECT_EQ(view.texts[kInkTubeSizeEdit], "60.0");
    Leave(view, kInkTubeSizeEdit, "50,8", diameter);
    EXPECT_EQ(Stored(46), "50.8");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(InkPageTest, WhatThePrinterAndTheMediaHide)
{
    struct Case {
        const char* what;
        bool roll;
        std::string length, diameter;
        bool lengthShown, diameterShown, diameterKept;
    };
    // A diameter of 0 and an empty one differ: with 0 the edit is shown blank and the page still
    // counts the diameter as present, while an empty value hides the edit. A length of 5 is half a
    // metre.
    const Case cases[] = {
        {"roll printer", true, "155", "58.8", true, true, true},
        {"a length under a metre", true, "5", "58.8", false, true, true},
        {"diameter stored as 0", true, "155", "0", true, true, true},
        {"no diameter", true, "155", "", true, false, false},
        {"no roll bin", false, "155", "58.8", false, true, true},
    };
    for (const Case& c : cases) {
        doc->supportRollInputBin = c.roll;
        // Both values are written anew for each case, and the view is new as well, so nothing
        // carries over from the case before.
        Put({{1045, c.length}, {46, c.diameter}});
        FakeInkView view;
        CEditCustomInkPresenter page(*doc, view);
        ASSERT_TRUE(page.OnInitDialog()) << c.what;
        EXPECT_EQ(view.visible[kInkThicknessEdit], c.lengthShown) << c.what;
        EXPECT_EQ(view.visible[kInkTubeSizeEdit], c.diameterShown) << c.what;
        EXPECT_EQ(page.HasPaperTubeOutterSize(), c.diameterKept) << c.what;
        EXPECT_EQ(view.texts[kInkTubeSizeEdit], c.diameter == "0" ? "" : c.diameter) << c.what;
        // With a roll bin the page may leave the cut list alone, so a missing entry counts as
        // shown. The count is asked first because operator[] would create the entry as false.
        const bool rollControls = view.visible.count(kInkAutoCutList) == 0 || view.visible[kInkAutoCutList];
        EXPECT_EQ(rollControls, c.roll) << c.what;
        EXPECT_EQ(view.visible.count(kInkMinorButton) == 0, c.roll) << c.what;
    }
}

TEST_F(InkPageTest, MinorParametersAreWrittenOnOkOnly)
{
    struct Case {
        const char* what;
        bool roll, asf;
        int dryScanParameter;
        bool windup;
    };
    // The feeders decide which parameter holds the scan wait: 60 when there is a sheet feeder
    // beside the roll, 27 for the roll alone. The windup list belongs to the second case.
    const Case cases[] = {{"roll and sheet feeder", true, true, 60, false}, {"roll only", true, false, 27, true}};
    for (const Case& c : cases) {
        doc->supportRollInputBin = c.roll;
        doc->supportAsfInputBin = c.asf;
        FakeInkView view;
        CEditCustomInkMinorParamPresenter dialog(*doc, view);
        ASSERT_TRUE(dialog.OnInitDialog()) << c.what << (boxes.shown.empty() ? "" : boxes.shown.back().text);
        EXPECT_EQ(dialog.DryScanParameter(), c.dryScanParameter) << c.what;
        EXPECT_EQ(view.visible[kMinorWindupList], c.windup) << c.what;
        EXPECT_EQ(view.lists.count(kMinorWindupList) == 1, c.windup) << c.what;
        const std::vector<std::string>& scans = view.lists[kMinorDryScanList];
        ASSERT_EQ(scans.size(), 14u) << c.what;
        EXPECT_EQ(scans[1], "0.5" + LoadUiString(1884));
        // The list holds two runs of waits with different unit texts, so 0.5 occurs at index 1 and
        // again at index 8. The stored 105 selects index 8, the stored 30 index 3.
        EXPECT_EQ(scans[8], "0.5" + LoadUiString(1885));
        EXPECT_EQ(view.selection[kMinorDryScanList], c.dryScanParameter == 60 ? 8 : 3) << c.what;

        // Changing the fake's selection is the user's choice; no handler is called, so the dialog
        // picks it up in OnOK. Index 4 is stored as 50, and index 2 of the bias line list as 1.
        view.selection[kMinorDryScanList] = 4;
        view.selection[kMinorBiasLineList] = 2;
        EXPECT_EQ(Stored(30), "2") << "nothing before OK";
        ASSERT_TRUE(dialog.OnOK()) << c.what;
        EXPECT_EQ(Stored(c.dryScanParameter), "50") << c.what;
        EXPECT_EQ(Stored(30), "1") << c.what;
        EXPECT_EQ(Stored(55), "200") << "the cut length unchanged is not written";
        // Puts back what OnOK changed, since the next case expects the same starting values in the
        // same media.
        Put({{27, "30"}, {60, "105"}, {30, "2"}});
    }
}

TEST_F(InkPageTest, CutLengthWarnsBelowTheDefaults)
{
    FakeInkView view;
    {
        CEditCustomInkMinorParamPresenter dialog(*doc, view);
        ASSERT_TRUE(dialog.OnInitDialog());
        ASSERT_TRUE(dialog.CutLengthShown());
        EXPECT_EQ(view.texts[kMinorCutLengthEdit], "200");
        // After 080 was accepted as 80, a text without digits still gives 200. This edit goes back
        // to the length the dialog opened with and not to the last accepted entry.
        const std::pair<std::string, std::string> typed[] = {{"5", "200"}, {"1000", "200"}, {"080", "80"}, {"x", "200"}};
        for (const auto& [text, shown] : typed) {
            view.texts[kMinorCutLengthEdit] = text;
            dialog.OnKillfocusCutLength();
            EXPECT_EQ(view.texts[kMinorCutLengthEdit], shown) << text;
        }

        // Below a default: Cancel keeps the dialog and the stored length.
        view.texts[kMinorCutLengthEdit] = "130";
        // 130 is above the default of 120 but below the one of 150, and falling short of one is
        // enough for the warning. The answer has to be queued before OnOK opens the box.
        boxes.answers = {IDCANCEL};
        EXPECT_FALSE(dialog.OnOK());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadUiString(kMinorMsgCutLengthShort));
        EXPECT_EQ(view.texts[kMinorCutLengthEdit], "200");
        EXPECT_EQ(Stored(55), "200");
        // Cancel has put 200 back into the edit, so the short length must be typed again before it
        // can be confirmed.
        view.texts[kMinorCutLengthEdit] = "130";
        boxes.answers = {IDOK};
        ASSERT_TRUE(dialog.OnOK());
        // One typed length goes to all three parameters.
        for (int id : {55, 56, 57}) EXPECT_EQ(Stored(id), "130") << id;
    }
    {
        // The default button: the larger default, each cut its own.
        CEditCustomInkMinorParamPresenter dialog(*doc, view);
        ASSERT_TRUE(dialog.OnInitDialog());
        // The edit shows the larger of 120 and 150, but the button does more than fill in a
        // number: 56 receives its own default of 120, whereas a typed 150 would go to all three.
        dialog.OnClickedCutLengthDefault();
        EXPECT_EQ(view.texts[kMinorCutLengthEdit], "150");
        // The boxes of the first dialog are still recorded and would make the check for none fail.
        boxes.shown.clear();
        ASSERT_TRUE(dialog.OnOK());
        EXPECT_TRUE(boxes.shown.empty()) << "the larger default is not below either";
        EXPECT_EQ(Stored(55), "150");
        EXPECT_EQ(Stored(56), "120");
        EXPECT_EQ(Stored(57), "150");
    }
}

TEST_F(InkPageTest, HiddenAndLockedMinorGroups)
{
    // With 4 in parameter 61 the cut length stays visible but cannot be edited. The empty
    // parameter 47 hides the evacuation list, and OnOK must leave it empty.
    Put({{61, "4"}, {47, ""}});
    FakeInkView view;
    {
        CEditCustomInkMinorParamPresenter dialog(*doc, view);
        ASSERT_TRUE(dialog.OnInitDialog());
        EXPECT_TRUE(view.visible[kMinorCutLengthEdit]);
        EXPECT_FALSE(view.enabled_[kMinorCutLengthEdit]);
        EXPECT_FALSE(view.visible[kMinorEvacuationList]);
        ASSERT_TRUE(dialog.OnOK());
        EXPECT_EQ(Stored(47), "") << "a hidden evacuation list writes nothing";
    }
    // A default of 0 in parameter 58 takes the whole cut length group away. The new view starts
    // without the entries the first dialog left behind.
    Put({{58, "0"}});
    FakeInkView hidden;
    CEditCustomInkMinorParamPresenter dialog(*doc, hidden);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_FALSE(dialog.CutLengthShown());
    EXPECT_FALSE(hidden.visible[kMinorCutLengthEdit]);
    ASSERT_TRUE(dialog.OnOK());
    // A hidden group writes nothing, so the three lengths keep the 200 from the setup.
    for (int id : {55, 56, 57}) EXPECT_EQ(Stored(id), "200") << id;
}

}  // namespace
