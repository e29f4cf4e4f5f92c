// The colour-matching wizard's run: the steps in turn, what crosses from
// one to the next, step 1's slider and lists, and step 3's measurement
// files read through the CGATS library.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <ctime>

#include "cct_wizard_fakes.h"
#include "tests/support/test_support.h"

namespace {

// A CGATS.17 file with `sets` Lab sets, L of set i = i / 10, written by the
// outside colour library so that the reader meets a foreign writer.
void WriteLabFile(const std::filesystem::path& file, int sets, double offset = 0.0)
{
    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    // A failure ends this helper, not the test that called it.
    ASSERT_NE(it8, nullptr);
    cmsIT8SetSheetType(it8, "CGATS.17");
    // The two counts come before the formats and rows, because the library sizes its tables from
    // them.
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 4);
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", sets);
    cmsIT8SetDataFormat(it8, 0, "SAMPLE_ID");
    cmsIT8SetDataFormat(it8, 1, "LAB_L");
    cmsIT8SetDataFormat(it8, 2, "LAB_A");
    cmsIT8SetDataFormat(it8, 3, "LAB_B");
    for (int i = 0; i < sets; ++i) {
        // An id column ahead of the Lab ones means that the reader has to find L, a and b by their
        // names and not by their place.
        cmsIT8SetDataRowCol(it8, i, 0, std::to_string(i + 1).c_str());
        cmsIT8SetDataRowColDbl(it8, i, 1, i / 10.0 + offset);
        // The constants for a and b differ in size and sign, so swapped columns would show.
        cmsIT8SetDataRowColDbl(it8, i, 2, -1.5);
        cmsIT8SetDataRowColDbl(it8, i, 3, 2.25);
    }
    ASSERT_TRUE(cmsIT8SaveToFile(it8, file.c_str()));
    cmsIT8Free(it8);
}

// A well-formed CGATS file without Lab columns, to be refused for its content rather than its
// syntax.
void WriteRgbOnlyFile(const std::filesystem::path& file)
{
    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    cmsIT8SetSheetType(it8, "CGATS.17");
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 3);
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", 2);
    cmsIT8SetDataFormat(it8, 0, "RGB_R");
    cmsIT8SetDataFormat(it8, 1, "RGB_G");
    cmsIT8SetDataFormat(it8, 2, "RGB_B");
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 3; ++c) cmsIT8SetDataRowColDbl(it8, i, c, 10.0 * i);
    }
    ASSERT_TRUE(cmsIT8SaveToFile(it8, file.c_str()));
    cmsIT8Free(it8);
}

// The pairs are quality, then front quality id: id 1 means quality 4, id 3 means quality 0, and id
// 0, where the slider decides, belongs to the default quality 2.
CctQualityData Photo()
{
    CctQualityData d;
    d.defaultQuality = 2;
    d.qualities = {0, 2, 4};
    d.frontPairs = {{4, 1}, {2, 0}, {0, 3}};
    return d;
}

// Wires the fakes into one set of pages for RunCctWizard. Step 2 is not set, so a run goes from
// step 1 straight to step 3 unless the test adds it. Scripts start empty, so an unscripted page
// cancels. The measurement reader is not a fake, which is why step 3 needs files on disk.
class CctWizardTest : public ::testing::Test {
protected:
    CctWizardTest()
    {
        quality_.data[0] = Photo();
        facts_.folder = dir_.Path();
        pages_.frame = &frame_;
        pages_.step1 = &step1_;
        pages_.quality = &quality_;
        pages_.step3 = &step3_;
        pages_.labReader = &reader_;
        pages_.step4 = &step4_;
    }

    // Writes the file anew on each call, so a name can be used again with another count. Returns
    // the path in the form the step 3 page holds.
    std::string File(const std::string& name, int sets, double offset = 0.0)
    {
        const auto path = dir_ / name;
        WriteLabFile(path, sets, offset);
        return path.string();
    }

    // Accepts what Init selected, without a change.
    static int Next(FakeStep1View&) { return kCctResultNext; }

    // Step 3 shown: browse both files, then Next.
    void BrowseBothThenNext(const std::string& src, const std::string& dst)
    {
        // The paths are captured by copy: the action runs later, inside RunCctWizard, when this
        // function's arguments may be gone.
        step3_.script.push_back([src, dst](FakeStep3View& v) {
            // The answers are used up in order, so the source has to be browsed first.
            v.browseAnswers = {src, dst};
            v.presenter->OnBrowseSrc();
            v.presenter->OnBrowseDst();
            return v.Next();
        });
    }

    testsupport::TempDir dir_;
    FakeMediaFacts facts_;
    FakeFrameView frame_;
    FakeQualitySource quality_;
    FakeStep1View step1_;
    FakeStep3View step3_;
    FakeStep4 step4_;
    CQunicdlLabReader reader_;
    CctWizardPages pages_;
};

TEST_F(CctWizardTest, CancelOnFirstStepLeavesTheLogUntouched)
{
    CEditCustomCctPresenter presenter(&frame_, facts_);
    // Nothing is scripted, so step 1 cancels at its first showing.
    EXPECT_FALSE(RunCctWizard(pages_, &presenter));
    EXPECT_EQ(step1_.shown, 1);
    EXPECT_EQ(step3_.shown, 0);
    EXPECT_FALSE(presenter.HasSettingLog());
    // The run detaches its presenter from the page before it returns; otherwise the page could be
    // left pointing at an object that is gone.
    EXPECT_EQ(step1_.presenter, nullptr);
}

TEST_F(CctWizardTest, GamutsTakeTheFirst729SetsAndAFileOfTooFewIsRefusedAtItsStep)
{
    // One below, exactly at and one above the 729 patches of the chart.
    for (const int sets : {728, 729, 730}) {
        SCOPED_TRACE(sets);
        // Fresh pages for each round, so that scripts, errors and recorded inputs of the round
        // before do not count. pages_ has to be pointed at them before the run.
        FakeFrameView frame;
        FakeStep1View step1;
        FakeStep3View step3;
        FakeStep4 step4;
        pages_.frame = &frame;
        pages_.step1 = &step1;
        pages_.step3 = &step3;
        pages_.step4 = &step4;
        step1.script.push_back(Next);
        const std::string src = File("src.txt", sets);
        const std::string full = File("full.txt", 729);
        const std::string dst = File("dst.txt", 729, 20.0);
        step3.script.push_back([&](FakeStep3View& v) {
            v.browseAnswers = {src, dst};
            v.presenter->OnBrowseSrc();
            v.presenter->OnBrowseDst();
            EXPECT_TRUE(v.infos.empty());
            if (sets >= 729) {
                EXPECT_TRUE(v.errors.empty());
                return v.Next();
            }
            // Refused with the counts, the field left empty; the run goes on
            // once a whole measurement is chosen.
            EXPECT_FALSE(v.nextEnabled);
            EXPECT_EQ(v.src, "");
            // The size is checked before the first error is read; cancelling ends the run if the
            // message did not come.
            if (v.errors.size() != 1u) return kCctResultCancel;
            EXPECT_EQ(std::get<std::string>(v.errors[0]),
                      "The measurement file holds 728 colour patches, but the chart has 729. Measure the whole "
                      "chart and choose the file again.");
            // `full` holds the values that a whole `src` would have, so the checks after the run
            // are the same for the three rounds.
            v.browseAnswers = {full};
            v.presenter->OnBrowseSrc();
            return v.Next();
        });
        // The run also works without a presenter to log to. Step 4 has no result queued and
        // cancels, which ends the run after one showing.
        RunCctWizard(pages_, nullptr);
        EXPECT_TRUE(frame.errors.empty());
        ASSERT_EQ(step4.inputs.size(), 1u);
        ASSERT_EQ(step4.srcSeen[0].size(), 729u * 3);
        // Index 728 is the 729th set: 728 / 10 = 72.8. In the round with 730 sets the last one,
        // 72.9, is dropped.
        EXPECT_FLOAT_EQ(step4.srcSeen[0][728 * 3], 72.8f);
        EXPECT_FLOAT_EQ(step4.srcSeen[0][728 * 3 + 1], -1.5f);
        EXPECT_FLOAT_EQ(step4.dstSeen[0][0], 20.0f);
        EXPECT_EQ(step4.inputs[0].srcGamut->count, 729u);
    }
}

TEST_F(CctWizardTest, FinishedRunGoesIntoTheSettingsLogWithItsChoices)
{
    CEditCustomCctPresenter presenter(&frame_, facts_);
    step1_.script.push_back([](FakeStep1View& v) {
        v.selectedFront = 0;  // the slider decides: level 3
        return kCctResultNext;
    });
    const std::string src = File("a.txt", 729);
    const std::string dst = File("b.txt", 729, 1.0);
    BrowseBothThenNext(src, dst);
    // Next from step 4 finishes the run.
    step4_.results = {kCctResultNext};
    step4_.options.texts = {"1", "2", "3", "4", "5"};
    step4_.options.flags = {1, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // white C, primary G, absolute K

    // False here just as after a cancel, so it is the log and the final message, not the return
    // value, that show the run was finished.
    EXPECT_FALSE(RunCctWizard(pages_, &presenter));
    ASSERT_EQ(step4_.inputs.size(), 1u);
    EXPECT_EQ(step4_.inputs[0].priority, 0);
    EXPECT_EQ(step4_.inputs[0].selectedQuality, 2);
    EXPECT_EQ(step4_.inputs[0].qualityText, "3");
    EXPECT_EQ(step4_.inputs[0].priorityText, "Photo");
    ASSERT_EQ(presenter.Records().size(), 1u);
    // The key joins the priority 0 and the level 3 seen in the step 4 input, not the quality 2.
    const auto& items = presenter.Records().at("0-3").Items();
    EXPECT_EQ(items.at(910), src);
    EXPECT_EQ(items.at(389), dst);
    // The first and the last of the five option texts.
    EXPECT_EQ(items.at(892), "1");
    EXPECT_EQ(items.at(598), "5");
    // The flags are read back by index: 3 becomes item 130, 4 becomes 131, 0 becomes 140 and 9
    // becomes 150.
    EXPECT_EQ(items.at(130), "OFF");  // primary R
    EXPECT_EQ(items.at(131), "ON");   // primary G
    EXPECT_EQ(items.at(140), "ON");   // white cyan
    EXPECT_EQ(items.at(150), "ON");
    ASSERT_EQ(frame_.messages.size(), 1u);
    // A message is a variant. Here it has to hold a string id; in the run without step 4 it holds
    // a finished text.
    EXPECT_EQ(std::get<uint32_t>(frame_.messages[0]), IDS_ECC_CCT_MSG_FINISHED);
}

TEST_F(CctWizardTest, BackAndNextKeepChoicesAndStepFourResultsSteerTheLoop)
{
    FakeStep2 step2;
    pages_.step2 = &step2;
    CEditCustomCctPresenter presenter(&frame_, facts_);
    // Step 1: choose the front quality 3 (quality 0), Next; back from step 2
    // shows it again as chosen.
    step1_.script.push_back([](FakeStep1View& v) {
        // Front id 3 is paired with quality 0, and that decides instead of the slider's default 2.
        v.selectedFront = 3;
        v.keep = true;
        return kCctResultNext;
    });
    step1_.script.push_back([](FakeStep1View& v) {
        EXPECT_EQ(v.selectedFront, 3);
        EXPECT_TRUE(v.keep);
        return kCctResultNext;
    });
    // Back leads to step 1 again and Next on to step 3. Two showings are enough, since Back from
    // step 4 stops at step 3.
    step2.results = {kCctResultBack, kCctResultNext};
    const std::string src = File("a.txt", 729);
    const std::string dst = File("b.txt", 729, 1.0);
    BrowseBothThenNext(src, dst);
    // Back from step 4: both paths still there; Next rebuilds the gamuts.
    step3_.script.push_back([&](FakeStep3View& v) {
        EXPECT_EQ(v.src, src);
        EXPECT_EQ(v.dst, dst);
        return v.Next();
    });
    // Three showings: Back goes to step 3 and then here again; the unknown 99 shows step 4 once
    // more without passing step 3, whose script has run out; the refusal ends the run with the
    // mismatch error.
    step4_.results = {kCctResultBack, 99, kCctResultRefused};

    RunCctWizard(pages_, &presenter);
    ASSERT_EQ(step2.inputs.size(), 2u);
    EXPECT_EQ(step2.inputs[0].qualityValue, 0);
    // Front id 3 takes the third string of the set for 11 ink kinds.
    EXPECT_EQ(step2.inputs[0].qualityText, "Quality");  // string 5119 at 11 ink kinds
    EXPECT_EQ(step4_.inputs.size(), 3u);
    EXPECT_EQ(step4_.inputs[2].selectedQuality, 0);
    EXPECT_TRUE(step4_.inputs[2].keepOnlySelected);
    ASSERT_EQ(frame_.errors.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(frame_.errors[0]), IDS_UR_MSG_MEDIA_MISMATCH_FAILURE);
    EXPECT_FALSE(presenter.HasSettingLog());
}

TEST_F(CctWizardTest, WithoutTheTableStepTheRunEndsAfterMeasurementsSayingSo)
{
    // A null step 4 is a permitted set-up: the measurements are still taken, and the run then ends
    // with a notice that is no error and leaves no log.
    pages_.step4 = nullptr;
    step1_.script.push_back(Next);
    BrowseBothThenNext(File("a.txt", 729), File("b.txt", 729, 1.0));
    CEditCustomCctPresenter presenter(&frame_, facts_);
    RunCctWizard(pages_, &presenter);
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::string>(frame_.messages[0]));
    EXPECT_TRUE(frame_.errors.empty());
    EXPECT_FALSE(presenter.HasSettingLog());
}

TEST_F(CctWizardTest, MeasurementStepRefusesUnreadableAndSameFilesAndFollowsTypedPaths)
{
    const std::string good = File("good.txt", 729);
    const std::string other = File("other.txt", 730, 5.0);
    const auto rgb = dir_ / "rgb.txt";
    WriteRgbOnlyFile(rgb);
    // The presenter is driven directly, without the wizard, so the test attaches it to the page
    // and detaches it at the end itself.
    CEditCustomCctStep3Presenter step3(&step3_, reader_);
    step3_.SetPresenter(&step3);
    step3.Init();

    // Cancelled dialog: nothing changes.
    step3.OnBrowseSrc();
    EXPECT_EQ(step3_.src, "");
    // Good file, then a file without Lab data: 1380, field and data stay.
    step3_.browseAnswers = {good, rgb.string(), (dir_ / "missing.txt").string()};
    // The three browses take the three answers: the good file is accepted silently, and the other
    // two add one message each.
    step3.OnBrowseSrc();
    step3.OnBrowseSrc();
    step3.OnBrowseSrc();
    EXPECT_EQ(step3_.src, good);
    EXPECT_EQ(step3.SrcLabCount(), 729u);
    ASSERT_EQ(step3_.infos.size(), 2u);
    EXPECT_EQ(std::get<uint32_t>(step3_.infos[0]), IDS_ECI_MSG_ERR_WRONG_FILEINFO);
    // The destination field is still empty.
    EXPECT_FALSE(step3_.nextEnabled);

    // Same file twice: 5202 on Next.
    step3_.browseAnswers = {good};
    step3.OnBrowseDst();
    // Two filled fields enable Next; that they name the same file is found out when Next is
    // pressed.
    EXPECT_TRUE(step3_.nextEnabled);
    EXPECT_FALSE(step3.OnNext());
    ASSERT_EQ(step3_.errors.size(), 1u);
    EXPECT_EQ(std::get<uint32_t>(step3_.errors[0]), IDS_ECC_CCT_MSG_SAME_MEASUREMENT);

    // A typed destination path: its own sets go on, not the browsed file's.
    step3_.dst = other;
    // OnNext reads the typed path, so the held count becomes the 730 of `other` in place of the
    // 729 of `good`.
    EXPECT_TRUE(step3.OnNext());
    EXPECT_EQ(step3.DstLabCount(), 730u);
    std::vector<float> points(729 * 3);
    CC_GAMUT gamut{};
    // The caller supplies the buffer and the wanted count: 729 sets of three floats are filled
    // from the 730 held. The first L is 0 / 10 + 5 = 5.0.
    gamut.count = 729;
    gamut.points = points.data();
    ASSERT_TRUE(step3.GetDstLabData(&gamut));
    EXPECT_FLOAT_EQ(points[0], 5.0f);

    // A typed path that cannot be read stops Next and leaves no stale sets.
    step3_.dst = rgb.string();
    EXPECT_FALSE(step3.OnNext());
    // After the failed read the sets of `other` are no longer handed out.
    EXPECT_FALSE(step3.GetDstLabData(&gamut));
    // A null target is answered with false.
    EXPECT_FALSE(step3.GetSrcLabData(nullptr));
    step3_.SetPresenter(nullptr);
}

TEST_F(CctWizardTest, MeasurementFileChangingWhileReadIsTakenFromOneRead)
{
    // The sets held always come from one parse: grow the file after the
    // read and the held count and data stay those of that read.
    const std::string path = File("grow.txt", 729);
    CEditCustomCctStep3Presenter step3(&step3_, reader_);
    step3_.browseAnswers = {path};
    step3.OnBrowseSrc();
    // The file now has 2000 sets with offset 9. If the presenter read it again, the count would be
    // 2000 and points[3], the L of the second set, would be 9.1 instead of 0.1.
    WriteLabFile(path, 2000, 9.0);
    EXPECT_EQ(step3.SrcLabCount(), 729u);
    std::vector<float> points(729 * 3);
    CC_GAMUT gamut{};
    gamut.count = 729;
    gamut.points = points.data();
    ASSERT_TRUE(step3.GetSrcLabData(&gamut));
    EXPECT_FLOAT_EQ(points[3], 0.1f);
}

TEST(CctStep1Tables, SliderSnapsToSupportedLevels)
{
    // Supported qualities {0, 2}: positions 5 and 3 only.
    const auto disallowed = CctDisallowedPositions({0, 2});
    // Positions run against quality: quality 0 is at position 5 and quality 2 at position 3. True
    // means not allowed, so it stands at the other four.
    EXPECT_EQ(disallowed, (std::array<bool, 6>{true, true, true, false, true, false}));
    struct Case {
        int position;
        int lastValid;
        int expected;
    };
    // An allowed position is kept, as 3 coming from 5. A disallowed one goes back to the last
    // valid position: 4 becomes 5 when coming from 5, and 3 when coming from 3.
    for (const Case c : {Case{4, 5, 5}, Case{2, 3, 3}, Case{1, 3, 3}, Case{4, 3, 3}, Case{3, 5, 3}, Case{5, 3, 5}}) {
        EXPECT_EQ(CctSnapSliderPosition(c.position, c.lastValid, disallowed), c.expected)
            << c.position << " from " << c.lastValid;
    }
    // Nothing allowed: the position stays.
    EXPECT_EQ(CctSnapSliderPosition(2, 4, CctDisallowedPositions({})), 2);
    // Quality 0 is at position 5 and is shown as level 1, the quality plus one.
    EXPECT_EQ(CctSliderLevelOf(CctSliderPositionOf(0)), 1);
    EXPECT_EQ(kCctSliderPositionQuality[3], 2);
}

TEST(CctStep1Tables, FrontQualityStringsFollowTheInkKindCount)
{
    struct Case {
        int inkKinds;
        std::array<uint32_t, 3> ids;
    };
    // Three bands of ink kinds, tested next to their borders: 11 and 12, 9 and 10, then 8 with 4
    // further down.
    for (const Case c : {Case{12, {5117, 5118, 5119}}, Case{11, {5117, 5118, 5119}}, Case{10, {5117, 5119, 5120}},
                         Case{9, {5117, 5119, 5120}}, Case{8, {5118, 5119, 5120}}, Case{4, {5118, 5119, 5120}}}) {
        EXPECT_EQ(CctFrontQualityStringIds(c.inkKinds), c.ids) << c.inkKinds;
    }
}

TEST(CctStep1Presenter, FillsListsAndFollowsPriorityAndFrontQualityChanges)
{
    FakeQualitySource source;
    source.inkKinds = 9;
    source.data[0] = Photo();
    CctQualityData cad;
    cad.defaultQuality = 1;
    cad.qualities = {1, 4};
    cad.frontPairs = {{4, 1}, {1, 0}, {3, 7}};  // 7 has no name and is left out
    source.data[2] = cad;
    FakeStep1View view;
    CEditCustomCctStep1Presenter presenter(&view, source);
    view.SetPresenter(&presenter);
    presenter.Init();
    EXPECT_EQ(view.priorities, (std::vector<int>{0, 2}));
    EXPECT_EQ(view.position, CctSliderPositionOf(2));  // the default quality
    // Ids 1 and 3 get the first and third strings for nine ink kinds, 5117 and 5120. Id 0 has the
    // string 5121 and goes last, although its pair stands second in Photo().
    EXPECT_EQ(view.fronts, (std::vector<CctFrontQualityEntry>{{1, 5117}, {3, 5120}, {0, 5121}}));
    // The default quality 2 is paired with id 0, so that entry is selected and not the first in
    // the list.
    EXPECT_EQ(view.selectedFront, 0);
    EXPECT_TRUE(view.keep);

    // Front quality 0: the box is cleared; the level group is enabled.
    presenter.OnFrontQualityChanged();
    EXPECT_FALSE(view.keep);
    // With id 0 the slider decides the quality, so the level group is usable and the keep box is
    // not.
    presenter.UpdateLevelControl(5017);
    presenter.UpdateKeepControl(kCctStep1KeepControl);
    EXPECT_TRUE(view.enabled[5017]);
    EXPECT_FALSE(view.enabled[kCctStep1KeepControl]);

    // To CAD with quality 4 and front quality 1: both offered there, kept.
    view.position = CctSliderPositionOf(4);
    // The fields are changed first and the handler is called afterwards, as on a real page, where
    // the control has already moved when the presenter hears of it.
    view.selectedFront = 1;
    view.selectedPriority = 2;
    presenter.OnPriorityChanged();
    EXPECT_EQ(view.position, CctSliderPositionOf(4));
    EXPECT_EQ(view.selectedFront, 1);
    // Back to photo with quality 1 (not supported there): its default.
    view.position = CctSliderPositionOf(1);
    view.selectedPriority = 0;
    presenter.OnPriorityChanged();
    EXPECT_EQ(view.position, CctSliderPositionOf(2));

    view.selectedFront = 0;
    view.position = CctSliderPositionOf(4);
    // Commit takes over the state of the page; quality 4 then reads as level 5.
    presenter.Commit();
    std::string text;
    ASSERT_TRUE(presenter.GetQualityString(&text));
    EXPECT_EQ(text, "5");
    EXPECT_FALSE(presenter.GetQualityString(nullptr));
    ASSERT_TRUE(presenter.GetPriorityString(&text));
    EXPECT_EQ(text, "Photo");
    // The printer is asked anew at each call, so the same getter gives the longer name without
    // another Init or Commit.
    source.fluorescence = true;
    ASSERT_TRUE(presenter.GetPriorityString(&text));
    EXPECT_EQ(text, "Photo / Fluorescence");

    // A front quality that no pair of the purpose has: no quality selected.
    view.selectedFront = 2;
    presenter.Commit();
    // Photo() pairs the ids 0, 1 and 3, so id 2 finds no quality and gives -1. GetQualityValue
    // still reports the slider's 4, so the two getters differ here.
    EXPECT_EQ(presenter.GetSelectedQuality(), -1);
    EXPECT_EQ(presenter.GetQualityValue(), 4);
    view.SetPresenter(nullptr);
}

TEST(CctStep1Presenter, SinglePriorityAndNoPriority)
{
    FakeQualitySource source;
    // Priority 3 alone: those missing from the source are left out of the list, and the one that
    // remains is selected.
    source.data[3] = Photo();
    FakeStep1View view;
    CEditCustomCctStep1Presenter presenter(&view, source);
    presenter.Init();
    EXPECT_EQ(view.priorities, (std::vector<int>{3}));
    EXPECT_EQ(view.selectedPriority, 3);
    EXPECT_EQ(CctPriorityEntries({3}, false).size(), 1u);
    EXPECT_EQ(CctPriorityEntries({0, 2, 3}, true)[0].stringId, 1896u);

    // An empty source offers no purpose, so Init has to cope without a default quality to set.
    FakeQualitySource none;
    FakeStep1View empty;
    CEditCustomCctStep1Presenter nothing(&empty, none);
    nothing.Init();
    EXPECT_TRUE(empty.priorities.empty());
    EXPECT_EQ(empty.position, 0);  // slider left as it was
}

}  // namespace
