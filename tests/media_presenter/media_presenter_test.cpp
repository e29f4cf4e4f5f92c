// One media set's queries, tests, selections and edits; an edit that fails
// leaves the presenter as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/foundation/app_log.h"
#include "tests/media_presenter/presenter_fixture.h"

namespace {

using presentertest::Key;
using presentertest::MediaSpec;
using presentertest::PresenterTest;
using presentertest::Snapshot;
using Keys = std::vector<std::string>;

// GoogleTest cases that pin down the return codes, output values and side effects of a media
// presenter, plus a few free functions for model tables and file listing. The presenter cases load
// the fixture's `presenter` through Fill and then address each media by Key(guid), not by the bare
// guid. Output variables are often preset to a marker such as "kept" or 99, so that a refused call
// also shows whether it wrote to them. The log observer is shared by the whole program and
// captures local variables by reference, so it has to be set back to nullptr before those
// variables go away.
constexpr CMitData::MitParamId P(int id)
{
    return CMitData::MitParamId(id);
}

TEST_F(PresenterTest, QueriesOfKnownAndUnknownMedia)
{
    Fill({{.guid = "A", .mit = {{5, "0"}}, .category = "", .inputBins = {}},
          {.guid = "B", .mit = {{42, "1"}}, .category = "14", .inputBins = {"roll1", "sheet"}}});

    std::string text = "kept";
    // A known media without the parameter is a success with an empty text, while an unknown media
    // gives NoKey and leaves the text alone. A caller therefore can't tell a missing parameter
    // from an empty one by the code.
    EXPECT_EQ(presenter.PullMitParam(Key("A"), P(19), text), kMediaResultOk);
    EXPECT_EQ(text, "");
    text = "kept";
    EXPECT_EQ(presenter.PullMitParam(Key("X"), P(5), text), kMediaResultNoKey);
    EXPECT_EQ(text, "kept");

    // An HMI header without items reads as category 12: not custom.
    ASSERT_EQ(presenter.PullHmiParam(Key("A"), 0, text), kMediaResultOk);
    EXPECT_EQ(text, "12");
    bool flag = true;
    ASSERT_EQ(presenter.CheckCustomMedia(Key("A"), flag), kMediaResultOk);
    EXPECT_FALSE(flag);
    ASSERT_EQ(presenter.CheckCustomMedia(Key("B"), flag), kMediaResultOk);
    EXPECT_TRUE(flag);
    flag = false;
    // The same unknown key that makes PullMitParam answer NoKey gives the general Other code here,
    // so callers can't test for one "not found" code across the queries.
    EXPECT_EQ(presenter.CheckCustomMedia(Key("X"), flag), kMediaResultOther);
    EXPECT_FALSE(flag);

    ASSERT_EQ(presenter.CheckCantHideMedia(Key("B"), flag), kMediaResultOk);
    EXPECT_TRUE(flag);
    // A holds parameter 5 as "0", which leaves it deletable; with "1", DeleteMiniPop answers
    // Protected in FailedEditsChangeNothing.
    ASSERT_EQ(presenter.CheckCantDeleteMedia(Key("A"), flag), kMediaResultOk);
    EXPECT_FALSE(flag);
    // No parameter 5 at all protects the media.
    ASSERT_EQ(presenter.CheckCantDeleteMedia(Key("B"), flag), kMediaResultOk);
    EXPECT_TRUE(flag);

    Keys bins{"kept"};
    // Unlike the text queries, this one empties its output even when it fails: the preset "kept"
    // is gone although the result is Other.
    EXPECT_EQ(presenter.GetSupportPhysicalInputbinList(Key("A"), bins), kMediaResultOther);
    EXPECT_TRUE(bins.empty());
    ASSERT_EQ(presenter.GetSupportPhysicalInputbinList(Key("B"), bins), kMediaResultOk);
    EXPECT_EQ(bins, (Keys{"roll1", "sheet"}));

    EXPECT_EQ(presenter.GetPopHeaderMediaCount(), 2u);
    EXPECT_EQ(presenter.CountRegisteredMedia(), 2u);
    std::string device;
    ASSERT_EQ(presenter.GetDeviceName(device), kMediaResultOk);
    EXPECT_EQ(device, "Printer One");
    std::string missing = "kept";
    EXPECT_EQ(presenter.PullMitMapFilePath(missing), kMediaResultOther);
    EXPECT_EQ(missing, "kept");
}

// Each row becomes one media, and both checks run on it. Parameter 20 decides the status first:
// "1" and "2" name the targets whatever the category. Otherwise a media of category 1 is NotSet,
// and one of category 14 is NotSet only when parameter 21 is exactly "0". The fourth row has 20 =
// "0" and 21 = "1" in category 14, so it reads as CustomSet.
TEST_F(PresenterTest, CalibrationStatusAndTargetType)
{
    struct Case {
        std::string category;
        std::map<int32_t, std::string> mit;
        uint32_t status;
        bool target;
    };
    const Case cases[] = {
        {"14", {{20, "1"}, {21, "0"}}, kCalibStatusTargetOne, true},
        {"1", {{20, "2"}}, kCalibStatusTargetTwo, false},
        {"14", {{20, "0"}, {21, "0"}}, kCalibStatusNotSet, false},
        {"14", {{20, "0"}, {21, "1"}}, kCalibStatusCustomSet, false},
        {"14", {}, kCalibStatusCustomSet, false},  // no parameter 21: not "0"
        {"1", {{21, "1"}, {62, "1"}}, kCalibStatusNotSet, true},
    };
    std::vector<MediaSpec> specs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The row index serves as the guid, so Key(std::to_string(i)) in the loop below finds the
        // media made from row i.
        specs.push_back({.guid = std::to_string(i), .mit = cases[i].mit, .category = cases[i].category});
    }
    Fill(specs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        uint32_t status = 99;
        ASSERT_EQ(presenter.CheckCalibStatus(Key(std::to_string(i)), status), kMediaResultOk);
        EXPECT_EQ(status, cases[i].status);
        // Starting from the opposite of the expected value makes a call that returns Ok without
        // writing fail the test.
        bool target = !cases[i].target;
        ASSERT_EQ(presenter.CheckCalibrationTargetType(Key(std::to_string(i)), target), kMediaResultOk);
        EXPECT_EQ(target, cases[i].target);
    }

    std::vector<std::string> logged;
    // The lambda holds a reference to `logged`. Up to the reset only EXPECT is used, so a failed
    // check can't leave the test early with the observer still pointing at a dead vector.
    SetAppLogObserverForTesting([&](int, const char*, unsigned, const char*, const char*, const std::string& text) {
        logged.push_back(text);
    });
    uint32_t status = 99;
    bool target = true;
    EXPECT_EQ(presenter.CheckCalibStatus(Key("X"), status), kMediaResultOther);
    EXPECT_EQ(presenter.CheckCalibrationTargetType(Key("X"), target), kMediaResultOther);
    SetAppLogObserverForTesting(nullptr);
    EXPECT_EQ(status, 99u);
    EXPECT_TRUE(target);
    // Both calls fail for the unknown key, yet only one message is logged; a second one would
    // break this comparison.
    EXPECT_EQ(logged, (Keys{"failed to pull MIT param [CALIBRATION_TARGET_TYPE]."}));
}

TEST_F(PresenterTest, SelectionsFollowTheHeaderOrder)
{
    // The guids are deliberately out of alphabetical order, so a result sorted by key, as a walk
    // over a sorted map would give, can't pass for header order.
    Fill({{.guid = "C", .mit = {{7, "x"}}, .category = "14"},
          {.guid = "A", .mit = {{7, "x"}}, .category = "1"},
          {.guid = "B", .mit = {{7, "x"}}, .category = "14"},
          {.guid = "D", .mit = {{7, "y"}}, .category = "14"}});
    // In the map, listed nowhere: never selected.
    presenter.PutUnlisted(Media({.guid = "E", .mit = {{7, "x"}}, .category = "14"}));

    Keys keys{"first"};
    ASSERT_EQ(presenter.GetMediaIDByMitParam(P(7), "x", keys), kMediaResultOk);
    // Matches are appended behind what the caller's list already holds, so "first" survives. The
    // lists are cleared between the later lookups for that reason.
    EXPECT_EQ(keys, (Keys{"first", Key("C"), Key("A"), Key("B")}));
    keys.clear();
    ASSERT_EQ(presenter.GetMediaIDByCategory("14", keys), kMediaResultOk);
    EXPECT_EQ(keys, (Keys{Key("C"), Key("B"), Key("D")}));

    keys.clear();
    ASSERT_EQ(presenter.SelectMediaIdByMediaCategoryAndMitParam("14", P(7), "x", keys), kMediaResultOk);
    EXPECT_EQ(keys, (Keys{Key("C"), Key("B")}));
    keys = {"kept"};
    // Category 14 has media but none with "z", which is a failure that leaves the list alone. A
    // category without any media, as "3" below, is instead Ok with nothing added, so Ok alone
    // doesn't promise a match.
    EXPECT_EQ(presenter.SelectMediaIdByMediaCategoryAndMitParam("14", P(7), "z", keys), kMediaResultOther);
    EXPECT_EQ(keys, (Keys{"kept"}));
    keys.clear();
    EXPECT_EQ(presenter.SelectMediaIdByMediaCategoryAndMitParam("3", P(7), "x", keys), kMediaResultOk);
    EXPECT_TRUE(keys.empty());
    // The map holds five media by now, but E is not in the header and is not counted.
    EXPECT_EQ(presenter.CountRegisteredMedia(), 4u);
}

TEST_F(PresenterTest, EditsCommitAndRememberTheKeyOnce)
{
    Fill({{.guid = "A", .mit = {{5, "0"}}}, {.guid = "B"}});
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("A"), "Panel FR", "Driver FR", LANGUAGE_FR), kMediaResultOk);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("A"), "Panel FR 2", "Driver FR 2", LANGUAGE_FR), kMediaResultOk);
    std::string panel;
    std::string driver;
    ASSERT_EQ(presenter.GetMediaNamebyMediaID(Key("A"), panel, driver, LANGUAGE_FR), kMediaResultOk);
    EXPECT_EQ(panel, "Panel FR 2");
    EXPECT_EQ(driver, "Driver FR 2");

    ASSERT_EQ(presenter.PutMitParam(Key("B"), P(19), "120"), kMediaResultOk);
    ASSERT_EQ(presenter.PutHmiParam(Key("A"), 0, "14"), kMediaResultOk);
    ASSERT_EQ(presenter.PutMitBinary(Key("B"), 0, std::vector<uint8_t>(360, 7)), kMediaResultOk);
    // Five successful edits, three on A and two on B, leave one entry for each media.
    EXPECT_EQ(presenter.GetEditedMediaIdList(), (Keys{Key("A"), Key("B")}));
    std::string value;
    ASSERT_EQ(presenter.PullMitParam(Key("B"), P(19), value), kMediaResultOk);
    EXPECT_EQ(value, "120");
    ASSERT_EQ(presenter.PullHmiParam(Key("A"), 0, value), kMediaResultOk);
    EXPECT_EQ(value, "14");
    // The header is not touched by edits of single media.
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder(), (Keys{Key("A"), Key("B")}));
}

TEST_F(PresenterTest, FailedEditsChangeNothing)
{
    Fill({{.guid = "A", .mit = {{5, "1"}}, .panelNames = {{LANGUAGE_EN, "Old"}}, .driverNames = {{LANGUAGE_EN, "Old"}}},
          {.guid = "B", .mit = {{5, "0"}}}});
    // One edit is committed before the snapshot, so there is already an edited media that a
    // failing call could disturb.
    ASSERT_EQ(presenter.PutMitParam(Key("B"), P(19), "80"), kMediaResultOk);
    const Snapshot before(presenter);

    EXPECT_EQ(presenter.PutMitParam(Key("X"), P(19), "1"), kMediaResultNoKey);
    EXPECT_EQ(presenter.PutMitBinary(Key("X"), 0, {1, 2}), kMediaResultNoKey);
    EXPECT_EQ(presenter.PutHmiParam(Key("X"), 0, "14"), kMediaResultNoKey);
    EXPECT_EQ(presenter.SetMediaNameByMediaId(Key("X"), "a", "b", LANGUAGE_EN), kMediaResultNoKey);
    // No name has language 10: neither name may change.
    EXPECT_EQ(presenter.SetMediaNameByMediaId(Key("A"), "New", "New", LANGUAGE_ALL), kMediaResultEditRefused);
    EXPECT_EQ(presenter.DeleteMiniPop(""), kMediaResultEmptyPath);
    // A is refused because its parameter 5 is "1"; the unknown key in the next line gets a
    // different code, so the two refusals can be told apart.
    EXPECT_EQ(presenter.DeleteMiniPop(Key("A")), kMediaResultProtected);
    EXPECT_EQ(presenter.DeleteMiniPop(Key("X")), kMediaResultEditRefused);
    EXPECT_EQ(presenter.ToggleShowFlag(Key("X")), kMediaResultOther);
    // A media whose archive cannot be read is not added at all, and neither
    // is one that does not fit the header.
    CMiniPOP unreadable = Media({.guid = "A"});
    // The archive is deleted after the media object is made, so only the read during the add can
    // fail. A is already in the store, so an add that removed the old entry before reading the new
    // archive would show up in the snapshot.
    std::filesystem::remove(unreadable.GetArchivePath());
    EXPECT_EQ(presenter.AddMiniPop(unreadable), kMediaResultOther);
    EXPECT_EQ(Snapshot(presenter), before);

    CPopHeader full = presenter.GetMediaDataStore().GetPopHeader();
    // A and B already fill a header with room for two, so C is one too many. The second snapshot
    // has to follow SetHeader, because replacing the header is itself a change to the presenter.
    full.SetMaxMediumNum(2);
    presenter.SetHeader(full);
    const Snapshot fullBefore(presenter);
    EXPECT_EQ(presenter.AddMiniPop(Media({.guid = "C"})), kMediaResultOther);
    EXPECT_EQ(Snapshot(presenter), fullBefore);

    // B's parameter 5 is "0", so it may go, and it has to leave both the map and the header's
    // order.
    ASSERT_EQ(presenter.DeleteMiniPop(Key("B")), kMediaResultOk);
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("B")), 0u);
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder(), (Keys{Key("A")}));
}

TEST_F(PresenterTest, ReAddingMovesTheMediaLastShownWithANewChecksum)
{
    Fill({{.guid = "A"}, {.guid = "B"}, {.guid = "C"}});
    // A is hidden first, so that finding it shown after the add proves the flag was reset and not
    // merely kept.
    ASSERT_EQ(presenter.ToggleShowFlag(Key("A")), kMediaResultOk);
    bool shown = true;
    ASSERT_EQ(presenter.GetShowFlag(Key("A"), shown), kMediaResultOk);
    EXPECT_FALSE(shown);
    std::string before;
    ASSERT_EQ(presenter.GetMediaChecksum(Key("A"), before), kMediaResultOk);

    CMiniPOP changed = Media({.guid = "A"});
    // The checksum is the sum of the archive's bytes kept to 16 bits and written as four
    // upper-case hex digits. Here 258 × 255 = 65790, and less 65536 that is 254, or "00FE", which
    // checks both the wrap-around and the leading zeros.
    testsupport::WriteFile(changed.GetArchivePath(), std::string(258, '\xFF'));
    ASSERT_EQ(presenter.AddMiniPop(changed), kMediaResultOk);
    // Adding a key that is already listed moves it to the end without listing it twice. SendMedia
    // differs: it keeps a changed media in its place.
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder(), (Keys{Key("B"), Key("C"), Key("A")}));
    ASSERT_EQ(presenter.GetShowFlag(Key("A"), shown), kMediaResultOk);
    EXPECT_TRUE(shown);
    std::string after;
    ASSERT_EQ(presenter.GetMediaChecksum(Key("A"), after), kMediaResultOk);
    EXPECT_EQ(after, "00FE");
    EXPECT_NE(after, before);
    after = "kept";
    EXPECT_EQ(presenter.GetMediaChecksum(Key("X"), after), kMediaResultNoKey);
    EXPECT_EQ(after, "kept");
}

TEST_F(PresenterTest, ACopyIsIndependent)
{
    Fill({{.guid = "A", .mit = {{19, "80"}}}});
    // The copy is made after Fill, so both start with the same media. The edit and the add then go
    // to the copy alone, and the original must keep its value, its empty edited list and its count
    // of one.
    presentertest::TestPresenter copy = presenter;
    ASSERT_EQ(copy.PutMitParam(Key("A"), P(19), "90"), kMediaResultOk);
    ASSERT_EQ(copy.AddMiniPop(Media({.guid = "B"})), kMediaResultOk);
    std::string value;
    ASSERT_EQ(presenter.PullMitParam(Key("A"), P(19), value), kMediaResultOk);
    EXPECT_EQ(value, "80");
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
    EXPECT_EQ(presenter.GetPopHeaderMediaCount(), 1u);
    EXPECT_EQ(copy.GetPopHeaderMediaCount(), 2u);
}

TEST(ModelTable, MasksByModelAndTheStandardForUnknownIds)
{
    struct Case {
        const char* id;
        uint64_t groupA;
    };
    // The ids sit on both sides of each change of mask: 9B04 and 9B05, 9B07 and 9B08, 9B09 and
    // 9B0A. From the first group to the second only bit 60 is added (0x81… to 0x91…).
    const Case cases[] = {{"9B01", 0x81003FFEFC00001Full}, {"9B04", 0x81003FFEFC00001Full},
                          {"9B05", 0x91003FFEFC00001Full}, {"9B07", 0x91003FFEFC00001Full},
                          {"9B08", 0xDFFFBFFB7C00001Full}, {"9B09", 0xDFFFBFFB7C00001Full},
                          {"9B0A", 0xFFFFFFFF7C00001Full}, {"9B29", 0xFFFFFFFF7C00001Full}};
    std::vector<std::string> logged;
    SetAppLogObserverForTesting([&](int level, const char*, unsigned, const char*, const char*,
                                    const std::string& text) {
        if (level == APP_LOG_WARNING) logged.push_back(text);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MitItemMask read;
        MitItemMask write;
        ASSERT_TRUE(GetMitParameterReadFlag(c.id, &read));
        ASSERT_TRUE(GetMitParameterFlag(c.id, &write));
        EXPECT_EQ(read.groupA, c.groupA);
        EXPECT_EQ(write.groupA, c.groupA);
        // groupB depends on the direction and not on the model: 21 bits are set for reading, but
        // only bits 0, 1, 13 and 15 for writing.
        EXPECT_EQ(read.groupB, 0x1FFFFFu);
        EXPECT_EQ(write.groupB, 0xA003u);
    }
    EXPECT_TRUE(logged.empty());

    // Lower case is another id.
    MitItemMask mask;
    // An unknown id still returns true and fills the mask. The standard groupA equals that of
    // 9B0A, so only the logged warning tells a caller that the id was not found.
    ASSERT_TRUE(GetMitParameterFlag("9b01", &mask));
    EXPECT_EQ(mask.groupA, 0xFFFFFFFF7C00001Full);
    EXPECT_EQ(mask.groupB, 0xA003u);
    ASSERT_TRUE(GetMitParameterReadFlag("9B2A", &mask));
    EXPECT_EQ(mask.groupB, 0x1FFFFFu);
    SetAppLogObserverForTesting(nullptr);
    EXPECT_EQ(logged, (Keys{"A standard MIT-ParameterFlag(flag:0xffffffff7c00001f flagEx:0x000000000000a003) was "
                            "returned because an unknown USB-ProductID(9b01) was searched.",
                            "A standard MIT-ParameterFlag(flag:0xffffffff7c00001f flagEx:0x00000000001fffff) was "
                            "returned because an unknown USB-ProductID(9B2A) was searched."}));
    // A null output is the case that returns false, even for a known id.
    EXPECT_FALSE(GetMitParameterReadFlag("9B01", nullptr));
    EXPECT_FALSE(GetMitParameterFlag("9B01", nullptr));
}

// The head height goes where the model's media files keep it: the older
// formats have no lift lever, so a roll printer of those models keeps it in
// the paper gap.
TEST(ModelTable, HeadHeightParameterFollowsTheModelsItems)
{
    struct Case {
        const char* id;
        bool roll;
        int32_t parameter;
    };
    // A sheet printer gets 16 whatever the model. For a roll printer the change from 16 to 29
    // falls between 9B07 and 9B08, and an empty id is treated like the newer models.
    const Case cases[] = {{"9B02", true, 16}, {"9B07", true, 16}, {"9B08", true, 29}, {"9B0A", true, 29},
                          {"9B0A", false, 16}, {"9B02", false, 16}, {"", true, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.roll ? " roll" : " sheet"));
        EXPECT_EQ(HeadHeightParameter(c.id, c.roll), c.parameter);
    }
}

TEST(ListFiles, EveryFileBelowTheFolderAndNoFolders)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "a" / "b");
    std::filesystem::create_directories(dir / "empty");
    testsupport::WriteFile(dir / "top.txt", "1");
    testsupport::WriteFile(dir / "a" / "mid.txt", "2");
    testsupport::WriteFile(dir / "a" / "b" / "deep.txt", "3");
    std::vector<std::string> files = ListFilesRecursive(dir.Path().string());
    // Directory iteration has no guaranteed order, so the list is sorted before it is compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Keys{(dir / "a" / "b" / "deep.txt").string(), (dir / "a" / "mid.txt").string(),
                           (dir / "top.txt").string()}));
    // A folder that doesn't exist gives an empty list and no exception, the same answer as a
    // folder without files.
    EXPECT_TRUE(ListFilesRecursive((dir / "missing").string()).empty());
}

}  // namespace
