// The editor's save over a recording store and scripted pages: which
// question it asks, which groups and reset mode it hands the engine, what it
// writes and in which order, and that a refused save writes nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media_editor/custom_media_save.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

// The edited media as a map of MIT values; every engine call and write is
// recorded in order.
class RecordingStore : public ICustomSaveStore {
public:
    // An id that was never set reads as an empty text with result 0, so the save meets an empty
    // value and not a read error.
    uint32_t PullMitParam(CMitData::MitParamId id, std::string& value) const override
    {
        const auto found = mit.find(int(id));
        value = found == mit.end() ? "" : found->second;
        return 0;
    }
    // The write is both logged and applied, so a later read or a second save sees the new value.
    uint32_t PutMitParam(CMitData::MitParamId id, const std::string& value) override
    {
        calls.push_back("put " + std::to_string(int(id)) + "=" + value);
        mit[int(id)] = value;
        return 0;
    }
    // The answer is scripted and the call is not logged, so an empty call list still means that
    // nothing was taken or written.
    int32_t CheckCompletion(bool* fluorescence) override
    {
        *fluorescence = fluorescent;
        return completion;
    }
    bool TakeReferencePop(std::string*) override
    {
        calls.push_back("reference pop");
        return true;
    }
    // Sets are present unless a test lists them as missing. The key is group and suffix joined,
    // such as "duty4" and "_cad".
    bool HasInkSet(const std::string& group, const std::string& suffix) const override
    {
        return missingInkSets.count(group + suffix) == 0;
    }
    // The call is logged before its scripted result is returned, so a failing call shows up in the
    // list too.
    int SetBaseMediaLut() override
    {
        calls.push_back("base lut");
        return lutResult;
    }
    // The log holds the three groups and the mode, with an empty place for a group that is not
    // reset: "reset duty2,, mode 2" has only a photo group. The states are kept apart for
    // comparison, and the two unnamed arguments are ignored.
    int32_t ResetInkUseAmount(const std::string& photo, const std::string& cad, const std::string& fluorescence,
                              int32_t, int32_t mode, const std::map<int32_t, bool>& states, bool) override
    {
        calls.push_back("reset " + photo + "," + cad + "," + fluorescence + " mode " + std::to_string(mode));
        resetStates = states;
        return resetResult;
    }
    bool WriteMiniPop(int32_t, std::string*) override
    {
        calls.push_back("write");
        return true;
    }

    std::map<int, std::string> mit;
    std::vector<std::string> calls;
    // 0 lets the save go on without a message; 1, 2 and 3 each bring up a box.
    int32_t completion = 0;
    bool fluorescent = false;
    int lutResult = 0;
    int32_t resetResult = 0;
    std::map<int32_t, bool> resetStates;
    std::set<std::string> missingInkSets;  // group + suffix the package lacks
};

// The getters hand out public fields, so a test changes a page by assigning to a field between two
// saves.
class ScriptedPages : public ICustomSavePages {
public:
    // Nothing to do: the fields below already hold the final values.
    void CommitInkFields() override {}
    InkPageValues InkValues() const override { return ink; }
    std::array<std::string, 3> CalibrationCopies() const override { return calibration; }
    std::array<std::string, 3> IccCopies() const override { return icc; }
    std::map<int, std::string> IccProfileNames() const override { return profiles; }
    void DropIccImports(const std::map<int, bool>& states) override { dropped = states; }
    std::array<int, 3> RowFlags() const override { return rows; }

    // Filled by position, so the order must follow InkPageValues. The length "12" is saved as 120,
    // ten times its value, and the thickness "250.7" as 250, cut off and not rounded.
    InkPageValues ink{false, "", "58.8", "12", "250.7"};
    // The first copy equals the photo level "0" from SetUp, so a save sees no change until a test
    // alters one side.
    std::array<std::string, 3> calibration{"0", "", ""};
    std::array<std::string, 3> icc{"0", "", ""};
    std::map<int, std::string> profiles{{0, kDefaultIccProfileName}};
    std::array<int, 3> rows{1, 0, 0};
    std::map<int, bool> dropped;
};

// Message boxes are answered from a queue and recorded, while the texts are the real English ones,
// so a test can compare a shown message with its text id. One save object serves the whole test,
// because it remembers a changed level from one run to the next.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxService(&boxes);
        const auto english = UiTextTable::Load(testsupport::SourceFolder() / "resources" / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<const UiTexts>(*english, *english));
        // Never calibrated, photo level 0 as the pages first saw it.
        for (int id = 10; id <= 14; ++id) store.mit[id] = "0";
        store.mit[7] = "0";
    }
    void TearDown() override
    {
        // The box service is a member of the fixture and the global pointer would outlive it, so
        // it is taken back here.
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
    }

    bool Save(int operatingMode = 0, bool settingLog = false)
    {
        return save.Run(store, pages, {operatingMode, 1, settingLog});
    }
    std::vector<std::string> Puts() const
    {
        std::vector<std::string> puts;
        for (const std::string& call : store.calls) {
            // rfind from position 0 matches only at the start of the text, which makes it a prefix
            // test.
            if (call.rfind("put ", 0) == 0) puts.push_back(call);
        }
        return puts;
    }

    RecordingMessageBoxService boxes;
    RecordingStore store;
    ScriptedPages pages;
    CCustomMediaSave save;
};

TEST(InkUseGroup, AmountsNameTheirGroups)
{
    // The amount is compared as text and not as a number: "01" names no group although "1" does,
    // and "6" lies past the last level.
    const std::map<std::string, std::string> cases = {
        {"0", "med_gr_id"}, {"1", "duty1"}, {"5", "duty5"}, {"6", ""}, {"", ""}, {"x", ""}, {"01", ""}};
    for (const auto& [amount, group] : cases) EXPECT_EQ(InkUseGroupName(amount), group) << amount;
}

TEST_F(SaveTest, UnchangedLevelsWriteRollValuesAndFilesOnly)
{
    ASSERT_TRUE(Save());
    // The reference is taken before the first write and the file is written last. No reset or
    // table call appears, because level and copies agree.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"reference pop", "put 1045=120", "put 18=250", "write"}));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(save.InkUseChanged());
}

TEST_F(SaveTest, LevelChangedOnUncalibratedDefaultProfileResetsWithoutQuestion)
{
    store.mit[7] = "2";  // the print settings page wrote the new level
    ASSERT_TRUE(Save());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(store.calls, (std::vector<std::string>{"reference pop", "reset duty2,, mode 2", "put 1045=120",
                                                      "put 18=250", "write"}));
    EXPECT_EQ(store.resetStates, (std::map<int32_t, bool>{{0, false}, {2, true}, {3, true}}));
    // The pages are told to drop imports by the same map that the engine got for its reset.
    EXPECT_EQ(pages.dropped, (std::map<int, bool>{{0, false}, {2, true}, {3, true}}));
}

TEST_F(SaveTest, StandardGroupTakesTheBaseMediaTables)
{
    // The copies differ from the level here, which counts as a change just as a new level does.
    pages.calibration[0] = pages.icc[0] = "2";
    store.mit[7] = "0";
    ASSERT_TRUE(Save());
    // Entry 0 is the reference pop. The base tables must be taken before the reset of the standard
    // group.
    EXPECT_EQ(store.calls[1], "base lut");
    EXPECT_EQ(store.calls[2], "reset med_gr_id,, mode 2");
}

TEST_F(SaveTest, WarningOnCalibratedMediaAndNoKeepsAskingNextTime)
{
    // A value other than "0" in parameter 10 marks the media as calibrated, so the changed level
    // now asks first.
    store.mit[10] = "2026";
    store.mit[7] = "3";
    boxes.answers = {IDNO};
    EXPECT_FALSE(Save());
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The question comes before the reference is taken, so a No leaves no trace in the store.
    EXPECT_TRUE(store.calls.empty());
    EXPECT_TRUE(save.InkUseChanged());

    // The level is back, but the editor remembers that it changed.
    store.mit[7] = "0";
    pages.profiles[0] = "own.icc";
    boxes.answers = {IDYES};
    EXPECT_TRUE(Save());
    EXPECT_EQ(boxes.shown.size(), 1u) << "equal copies and amounts give no question";
    // Level and copies agree again, but the remembered change still leads to a reset. It runs in
    // mode 3, with the media calibrated and an own profile set, where the uncalibrated default
    // profile gave mode 2.
    EXPECT_EQ(store.calls[1], "base lut");
    EXPECT_EQ(store.calls[2], "reset med_gr_id,, mode 3");
}

TEST_F(SaveTest, OwnProfileWithChangedLevelWarns)
{
    store.mit[7] = "1";
    // The media is still uncalibrated; an own profile is enough to bring up the warning.
    pages.profiles[0] = "own.icc";
    boxes.answers = {IDYES};
    EXPECT_TRUE(Save());
    ASSERT_EQ(boxes.shown.size(), 1u);
}

TEST_F(SaveTest, UnsupportedAmountStopsOnlyOnAFilledRow)
{
    store.mit[8] = "6";
    pages.calibration[1] = pages.icc[1] = "6";
    pages.calibration[0] = pages.icc[0] = "1";  // a change, so the groups are formed
    store.mit[7] = "1";
    pages.rows = {1, 0, 0};
    // The calibration copy "0" now differs from the level "1", so there is a change to act on. The
    // second row's "6" equals its copies and names no group, but that row is off and the save
    // passes.
    pages.calibration[0] = "0";
    EXPECT_TRUE(Save());

    store.calls.clear();
    pages.rows = {1, 1, 0};
    EXPECT_FALSE(Save());
    // With the row on, the amount is refused even before the reference is taken.
    EXPECT_TRUE(store.calls.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(1329));
}

// A level whose ink set the base package lacks is refused with its reason
// before the media changes; the standard level needs none.
TEST_F(SaveTest, LevelWithoutInkSetIsRefusedWithItsReason)
{
    // The standard group is listed as missing on purpose: the last case saves all the same, which
    // shows that level "0" is not looked up.
    store.missingInkSets = {"duty2", "duty4_cad", "med_gr_id"};
    // Default profiles keep the own-profile warning away, so the refusal is the only box.
    pages.profiles = {{0, kDefaultIccProfileName}, {2, kDefaultIccProfileName}};
    struct Case {
        std::array<std::string, 3> amounts;
        std::array<int, 3> rows;
        bool saved;
    };
    // In the second case "3" gives duty3, which is present, but "4" gives duty4 with the suffix
    // _cad, which is missing. The third case has the same amounts with the CAD row off and saves.
    const Case cases[] = {
        {{"2", "", ""}, {1, 0, 0}, false},
        {{"3", "4", ""}, {1, 1, 0}, false},  // the CAD group's own set
        {{"3", "4", ""}, {1, 0, 0}, true},   // a row that is off takes no set
        {{"0", "", ""}, {1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amounts[0] + "/" + c.amounts[1]);
        boxes.shown.clear();
        store.calls.clear();
        store.mit[7] = c.amounts[0];
        store.mit[8] = c.amounts[1];
        pages.rows = c.rows;
        pages.calibration[0] = pages.icc[0] = "1";  // a change, so the groups are formed
        EXPECT_EQ(Save(), c.saved);
        if (c.saved) continue;
        // This refusal comes after the reference was taken, as the sets are looked up in it, but
        // before any table, reset or write.
        EXPECT_EQ(store.calls, std::vector<std::string>{"reference pop"});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadUiString(kSaveMsgNoInkLevelData));
        // Two empty texts would also compare equal, so the message must be shown to have content.
        EXPECT_FALSE(boxes.shown[0].text.empty());
    }
}

TEST_F(SaveTest, RefusedNumbersWriteNothing)
{
    // The last text is all digits but larger than a 32-bit integer can hold.
    for (const char* length : {"abc", "", "99999999999"}) {
        pages.ink.lengthText = length;
        store.mit[7] = "2";  // a pending change that would be written first
        EXPECT_FALSE(Save()) << length;
        EXPECT_TRUE(store.calls.empty()) << length;
    }
    // The length is valid again, so only the thickness can cause the refusal.
    pages.ink.lengthText = "12";
    pages.ink.thicknessText = "thick";
    EXPECT_FALSE(Save());
    EXPECT_TRUE(store.calls.empty());
}

TEST_F(SaveTest, CompletionAnswers)
{
    struct Case {
        int32_t completion;
        std::deque<int> answers;
        bool saved;
        size_t boxes;
    };
    // Only completion 1 is a question that Yes can pass; 2 and 3 show a message and end the save.
    const Case cases[] = {{1, {IDYES}, true, 1}, {1, {IDNO}, false, 1}, {2, {}, false, 1}, {3, {}, false, 1}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        boxes.answers = c.answers;
        store.calls.clear();
        store.completion = c.completion;
        EXPECT_EQ(Save(), c.saved) << c.completion;
        EXPECT_EQ(boxes.shown.size(), c.boxes) << c.completion;
        // The check comes before the first store call that is logged, so a refused save leaves the
        // list empty.
        EXPECT_EQ(store.calls.empty(), !c.saved) << c.completion;
    }
}

TEST_F(SaveTest, EngineFailuresShowTheirMessages)
{
    struct Case {
        int lut;
        int32_t reset;
        uint32_t message;
    };
    // 43 gives the same message from the table call and from the reset. The reset codes 16 and 54
    // have messages of their own.
    const Case cases[] = {{43, 0, 1651}, {0, 43, 1651}, {0, 16, 1869}, {0, 54, 1329}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        // Both results are set in each round, so the failure of one case does not reach into the
        // next.
        store.lutResult = c.lut;
        store.resetResult = c.reset;
        pages.calibration[0] = pages.icc[0] = "1";  // standard group: the tables are taken
        EXPECT_FALSE(Save());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadUiString(c.message));
        EXPECT_FALSE(boxes.shown[0].text.empty());
    }
}

TEST_F(SaveTest, PaperTubeFromTheListAndWizardFlagInModeOne)
{
    pages.ink.hadPaperTube = true;
    pages.ink.tubeListSize = "82.2";
    ASSERT_TRUE(Save(1, true));
    // The tube size goes first and the wizard flag last. Parameter 46 is written from the list
    // because the media had a tube and the edit field is empty.
    EXPECT_EQ(Puts(), (std::vector<std::string>{"put 46=82.2", "put 1045=120", "put 18=250", "put 1=2"}));

    store.calls.clear();
    pages.ink.tubeEditText = "70";  // written by the page itself
    ASSERT_TRUE(Save(0, true));
    // The filled edit field stops the write of 46, and mode 0 leaves parameter 1 alone although
    // the setting flag is still true.
    EXPECT_EQ(Puts(), (std::vector<std::string>{"put 1045=120", "put 18=250"}));
}

}  // namespace
