// What a custom media stores after printer-side work: the line-feed
// adjustment result, a colour calibration with its files, the automatic
// distinction values, and the ink-use amount reset with the profiles it
// invalidates.
#include <gtest/gtest.h>

#include <chrono>

#include "common/custom_media/calibration_results.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/ink_use_and_distinction.h"
#include "tests/custom_media/hmi_tree_builder.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace hmibuild;

// Feeds result files and reset requests to the functions that store printer-side work, then reads
// the parameters and files back. ResultTest holds one media in a fresh MemorySet, with start
// values chosen so that a change shows; its tests write an input file, call the function with the
// key and compare through Mit. The ink-use reset needs real archives and profiles, so it runs on
// the separate MediaSetFixture with a loaded printer set. Several tests reuse one media over a
// series of cases, where a failed case must leave the values of the case before it.
class ResultTest : public ::testing::Test {
protected:
    std::string Mit(const std::string& key, int id)
    {
        std::string value;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value; a failed read is reported and the string is still returned.
        EXPECT_EQ(set.PullMitParam(key, CMitData::MitParamId(id), value), 0u) << id;
        return value;
    }

    testsupport::TempDir dir;
    MemorySet set{dir.Path()};
    // Declared after the set because its initialiser adds the media to it.
    const std::string key = set.Add("MEDIA", PhotoProofHmi("", "A.icc", "B.icc"), {{4, "0"}, {21, "2"}, {43, "old"}});
};

// ---- line-feed adjustment -------------------------------------------------------------

TEST_F(ResultTest, LineFeedResultBytesBecomeTheBinaryParameter)
{
    std::string bytes(360, '\0');
    // The values wrap at 256, so byte 37 (259) becomes 3. Bytes 0 and 256 are zero, which would
    // expose code that treats the data as a terminated string.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    testsupport::WriteFile(dir.Path() / "lfAdjust.bin", bytes);
    ASSERT_TRUE(SetLfAdjustResult(set, key, (dir.Path() / "lfAdjust.bin").string()));
    EXPECT_EQ(Mit(key, 4), "1");
    CMiniPOP media;
    ASSERT_EQ(set.PullMiniPop(key, media), 0u);
    const std::vector<uint8_t>& stored = media.GetMitData().GetBinaryParams().at(CMitData::FEED_ADJUST_ALL);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), bytes);
}

TEST_F(ResultTest, UnreadableLineFeedResultStillMarksTheAdjustment)
{
    // The mark changes from 0 to 1 even though no bytes were read, so only the return value tells
    // whether the result itself was stored.
    EXPECT_FALSE(SetLfAdjustResult(set, key, (dir.Path() / "missing.bin").string()));
    EXPECT_EQ(Mit(key, 4), "1");
    EXPECT_FALSE(SetLfAdjustResult(set, "unknown", (dir.Path() / "missing.bin").string()));
}

// ---- colour calibration -----------------------------------------------------------------

TEST_F(ResultTest, CalibrationStampsUtcWithoutLeadingZerosAndCopiesBothFiles)
{
    using namespace std::chrono;
    const fs::path folder = dir.Path() / "spread-MEDIA" / "miniPOP_MEDIA";
    fs::create_directories(folder);
    testsupport::WriteFile(dir.Path() / "target.in", "target data");
    testsupport::WriteFile(dir.Path() / "ink.in", "ink data");
    // Old content in the destination shows that the copy overwrites an existing file.
    testsupport::WriteFile(folder / "inkspc.cal", "old ink data");
    struct Case {
        sys_seconds time;
        std::vector<std::string> stamp;  // MIT 10 to 14
    };
    // Seconds are dropped, not rounded: 23:59:59 stays at 23 and 59 on the same day. Midnight
    // gives "0" for hour and minute, not an empty string. Each round overwrites the stamp of the
    // one before.
    for (const Case& c : {Case{sys_days{2027y / 3 / 5} + 9h + 7min + 30s, {"2027", "3", "5", "9", "7"}},
                          Case{sys_days{2026y / 12 / 31} + 23h + 59min + 59s, {"2026", "12", "31", "23", "59"}},
                          Case{sys_days{2030y / 1 / 1}, {"2030", "1", "1", "0", "0"}}}) {
        platform::ManualClock clock(c.time);
        ASSERT_TRUE(CopyCalibrationFiles(set, key, (dir.Path() / "target.in").string(), (dir.Path() / "ink.in").string(),
                                         clock));
        std::vector<std::string> stamp;
        for (int id = 10; id <= 14; ++id) stamp.push_back(Mit(key, id));
        EXPECT_EQ(stamp, c.stamp);
    }
    // The fixture stores kind 2 in parameter 21, and the calibration copies it to parameter 20.
    EXPECT_EQ(Mit(key, 20), "2") << "the calibration kind becomes the target type";
    EXPECT_EQ(testsupport::ReadFile(folder / "target.cal"), "target data");
    EXPECT_EQ(testsupport::ReadFile(folder / "inkspc.cal"), "ink data");
}

TEST_F(ResultTest, CalibrationWithAMissingFileCopiesTheOtherAndFails)
{
    const fs::path folder = dir.Path() / "spread-MEDIA" / "miniPOP_MEDIA";
    fs::create_directories(folder);
    testsupport::WriteFile(dir.Path() / "target.in", "target data");
    testsupport::WriteFile(folder / "inkspc.cal", "old ink data");
    // The two copies are independent: the target file arrives although the ink file is missing,
    // and the earlier ink data stays as it was.
    EXPECT_FALSE(CopyCalibrationFiles(set, key, (dir.Path() / "target.in").string(), (dir.Path() / "none").string()));
    EXPECT_EQ(testsupport::ReadFile(folder / "target.cal"), "target data");
    EXPECT_EQ(testsupport::ReadFile(folder / "inkspc.cal"), "old ink data");
    // Both paths name an existing file, so the failure comes from the unknown key.
    EXPECT_FALSE(CopyCalibrationFiles(set, "unknown", (dir.Path() / "target.in").string(),
                                      (dir.Path() / "target.in").string()));
}

// ---- automatic distinction -------------------------------------------------------------------

std::string LittleEndian(std::initializer_list<uint32_t> values)
{
    std::string bytes;
    for (uint32_t value : values) {
        // The lowest byte goes first: 258 becomes 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
    }
    return bytes;
}

TEST_F(ResultTest, DistinctionValuesAreUnsignedAndCompanionsFixed)
{
    struct Case {
        std::string bytes;
        bool stored;
        std::vector<std::string> values;  // MIT 43, 44, 45
    };
    // 3000000000 is above the signed 32-bit maximum of 2147483647 and would come out negative if
    // read as signed. Sixteen bytes are accepted and the fourth number is ignored. Eleven bytes
    // are one short of three numbers, so the call fails and 7, 8, 9 remain from the case before;
    // the order of the cases matters.
    for (const Case& c : {Case{LittleEndian({1, 258, 3'000'000'000u}), true, {"1", "258", "3000000000"}},
                          Case{LittleEndian({7, 8, 9, 10}), true, {"7", "8", "9"}},
                          Case{LittleEndian({5, 6, 7}).substr(0, 11), false, {"7", "8", "9"}}}) {
        testsupport::WriteFile(dir.Path() / "auto_distinction.bin", c.bytes);
        EXPECT_EQ(PutAutoDistinctionParam(set, key, (dir.Path() / "auto_distinction.bin").string()), c.stored);
        EXPECT_EQ((std::vector<std::string>{Mit(key, 43), Mit(key, 44), Mit(key, 45)}), c.values) << c.bytes.size();
    }
    std::vector<std::string> companions;
    for (int id = 48; id <= 53; ++id) companions.push_back(Mit(key, id));
    EXPECT_EQ(companions, (std::vector<std::string>{"10", "7", "100", "200", "200", "500"}));
    EXPECT_FALSE(PutAutoDistinctionParam(set, key, (dir.Path() / "missing.bin").string()));
}

TEST_F(ResultTest, ShortDistinctionFileChangesNothing)
{
    // Needs a media without earlier distinction results: parameter 43 must keep "old", and the
    // fixed companions from 48 on must not be written either.
    testsupport::WriteFile(dir.Path() / "auto_distinction.bin", std::string(11, '\x01'));
    EXPECT_FALSE(PutAutoDistinctionParam(set, key, (dir.Path() / "auto_distinction.bin").string()));
    EXPECT_EQ(Mit(key, 43), "old");
    EXPECT_EQ(Mit(key, 48), "");
}

// ---- ink-use amount reset ---------------------------------------------------------------------

struct ResetCase {
    const char* name;
    int32_t kind;
    // Maps a purpose id to whether its profiles are kept; keeping purpose 1 keeps the proof
    // profile.
    std::map<int32_t, bool> keep;
    bool fluorescence;
    // Compared in the order of the profile map, so the sequence matters as well as the names.
    std::vector<std::string> profilesLeft;
    bool memberFileLeft;
    std::string stampAfter;  // MIT 10 to 14 and 20
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class InkUseResetTest : public mediasets::MediaSetFixture, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(InkUseResetTest, ResetsByKind)
{
    using namespace mediasets;
    const ResetCase& c = GetParam();
    AddToArchive(kModelA, kGalleryMatte,
                 {{"Photo_Q2.icc", OutputRgbProfile(600)},
                  {"Photo_Proof.icc", OutputRgbProfile(600)},
                  {"photo_mono_q3.ICC", OutputRgbProfile(600)},  // the monochrome name in other letter case
                  {"Spare.icc", OutputRgbProfile(600)},
                  {"notes.dat", "member"}});
    std::unique_ptr<PrinterSet> printer = LoadPrinter(kModelA, dir / "printer");
    const std::string key = Key(kGalleryMatte);
    // A start value other than zero lets the check tell a reset stamp, "0", from an untouched one,
    // "7".
    for (int id : {10, 11, 12, 13, 14, 20}) ASSERT_EQ(printer->PutMitParam(key, CMitData::MitParamId(id), "7"), 0u);
    CMiniPOP before;
    ASSERT_EQ(printer->PullMiniPop(key, before), 0u);
    // Taken before the reset so that the folder can be checked for files that should be gone.
    const fs::path folder = MiniPopFolderOf(before);

    ASSERT_EQ(ResetInkUseAmount(*printer, key, "", "", "", LANGUAGE_EN, c.kind, c.keep, c.fluorescence), 0);

    CMiniPOP after;
    ASSERT_EQ(printer->PullMiniPop(key, after), 0u);
    std::vector<std::string> left;
    for (const auto& [path, icc] : after.GetIccDataMap()) {
        left.push_back(fs::path(path).filename().string());
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(left, c.profilesLeft);
    for (const char* name : {"Photo_Q2.icc", "Photo_Proof.icc", "Spare.icc"}) {
        // Map and disk must agree both ways: a dropped profile has its file deleted, and a kept
        // one still has it.
        const bool kept = std::find(left.begin(), left.end(), name) != left.end();
        EXPECT_EQ(fs::exists(folder / name), kept) << name;
    }
    EXPECT_EQ(fs::exists(folder / "notes.dat"), c.memberFileLeft);
    EXPECT_EQ(after.GetFileNames().empty(), !c.memberFileLeft);
    for (int id : {10, 11, 12, 13, 14, 20}) {
        std::string value;
        ASSERT_EQ(printer->PullMitParam(key, CMitData::MitParamId(id), value), 0u);
        EXPECT_EQ(value, c.stampAfter) << id;
    }
    // The archive is packed again from what the folder holds now.
    std::vector<std::string> members;
    ASSERT_EQ(GetArchivedPaths(after.GetArchivePath(), members), 0);
    const std::string spare = "miniPOP_" + std::string(kGalleryMatte) + "/Spare.icc";
    // The member is present in the archive exactly when the profile is still in the map, which
    // catches an archive left from before the reset.
    EXPECT_EQ(std::find(members.begin(), members.end(), spare) != members.end(),
              std::find(left.begin(), left.end(), "Spare.icc") != left.end());
}

// Keeping proof removes the photo profile and Spare.icc but leaves notes.dat and the stamp. The
// ink-use kind does the reverse: all four profiles stay, notes.dat goes and the stamp turns to
// "0". The combined kind does both, and with neither purpose kept just the monochrome profile
// survives, as it does in every case here despite its different letter case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InkUseResetTest,
    ::testing::Values(
        ResetCase{"ProfilesOnlyKeepingProof", kResetProfilesOnly, {{0, false}, {1, true}}, true,
                  {"Photo_Proof.icc", "photo_mono_q3.ICC"}, true, "7"},
        ResetCase{"InkUseOnlyWithoutPurposes", kResetInkUseOnly, {}, false,
                  {"Photo_Proof.icc", "Photo_Q2.icc", "Spare.icc", "photo_mono_q3.ICC"}, false, "0"},
        ResetCase{"BothForEveryPurpose", kResetInkUseAndProfiles, {{0, false}, {1, false}}, false,
                  {"photo_mono_q3.ICC"}, false, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
