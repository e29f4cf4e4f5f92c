// The purpose, quality, resolution and profile-name queries of a media, its
// capability marks, its default purpose and the removal of the special
// quality, on HMI trees built for each case (the default quality and purpose
// come from the HMI fixture files through the media library).
#include <gtest/gtest.h>

#include "common/custom_media/custom_media_queries.h"
#include "common/foundation/app_log.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "common/foundation/operating_mode.h"
#include "tests/custom_media/hmi_tree_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace hmibuild;

// Stores small trees of colour mode, borderless item, purpose and quality in a MemorySet and
// checks what the query functions answer for the returned key. QueryTest gives each test its own
// temporary folder and set, and its TearDown puts back the library folder and the operating mode,
// which outlive a single test. Two parameterised suites derive from it and run one body over a
// table of trees or lookups. In these trees the list of allowed ids is separate from the child
// nodes, and several cases turn on the difference. The last test reads a real HMI file, lets the
// removal rewrite it and reads it again, so the order of its steps matters.
fs::path Fixture(const char* name)
{
    return testsupport::SourceFolder() / "tests" / "fixtures" / "media" / "hmi" / name;
}

// Every purpose has a default quality in this file.
const std::string kAllDefaults = Fixture("HMI2.xml").string();

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    // Runs even when a fatal assertion ends a test early, so a test that switched to operating
    // mode 1 can't change the results of the tests after it.
    void TearDown() override
    {
        SetProgramLibraryFolderForTesting(std::nullopt);
        OperatingMode::SetMode(0);
    }

    // Must be declared before the set: members are initialised in declaration order, and the set
    // takes its path from this folder. Destruction runs the other way round, so the folder
    // outlasts the set.
    testsupport::TempDir dir;
    MemorySet set{dir.Path()};
};

// ---- purposes ------------------------------------------------------------------------

struct PurposeCase {
    const char* name;
    CHmiData hmi;
    bool found;
    // Compared, like the borderless id below, when the list is expected to be found; failing cases
    // hold fillers here.
    std::vector<int32_t> purposes;
    int32_t borderlessId;
};

// googletest finds this overload by argument lookup and prints the case name in failure messages;
// without it the struct would appear as a dump of bytes.
void PrintTo(const PurposeCase& c, std::ostream* os) { *os << c.name; }

class PurposeListTest : public QueryTest, public ::testing::WithParamInterface<PurposeCase> {};

TEST_P(PurposeListTest, FirstBorderlessItemGivesThePurposes)
{
    const PurposeCase& c = GetParam();
    const std::string key = set.Add("MEDIA", c.hmi);
    std::vector<int32_t> purposes;
    CBorderlessPrint borderless(kBorderlessCommon);
    EXPECT_EQ(GetPrintPurposeList(set, key, &purposes, &borderless), c.found);
    if (!c.found) return;
    EXPECT_EQ(purposes, c.purposes);
    EXPECT_EQ(borderless.GetId(), c.borderlessId);
}

// In OnlyTheCommonColourMode the borderless item 2 allows purposes 0 to 3 but has a single child
// 4, and the result is 0 to 3: the purposes come from the allowed list, not from the children. In
// ListedBorderlessBeforeTheCommonOne item 2 stands first among the children, but the mode lists 1,
// so item 1 answers with its purpose 2. The two failing trees have either a listed mode 1 without
// a node or a mode without borderless children. The lambda at the end turns the case names into
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Trees, PurposeListTest,
    ::testing::Values(
        PurposeCase{"ColourModeFirst", PhotoProofHmi(kAllDefaults, "A.icc", "B.icc"), true, {0, 1}, 0},
        PurposeCase{"OnlyTheCommonColourMode",
                    Hmi(kAllDefaults, {0, 1}, {Node(kColorModeCommon, {Node(2, {Node(4, {Quality(1)})}, {{0, 1, 2, 3}})})}),
                    true, {0, 1, 2, 3}, 2},
        PurposeCase{"ListedBorderlessBeforeTheCommonOne",
                    Hmi(kAllDefaults, {0}, {Node(0, {Node(2, {Node(0, {})}), Node(1, {Node(2, {})})}, {{1}})}), true,
                    {2}, 1},
        PurposeCase{"ModeNotListedIsSkipped", Hmi(kAllDefaults, {1}, {Node(0, {Node(0, {Node(0, {})})})}), false, {}, 0},
        PurposeCase{"NoBorderlessItem", Hmi(kAllDefaults, {0}, {Node(0, {}, {{0}})}), false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, PurposeListNeedsAnOutputAndAKnownMedia)
{
    const std::string key = set.Add("MEDIA", PhotoProofHmi(kAllDefaults, "A.icc", "B.icc"));
    // The key is known here, so the failure comes from the missing outputs; the next purpose query
    // has an output and fails on the key.
    EXPECT_FALSE(GetPrintPurposeList(set, key, nullptr, nullptr));
    std::vector<int32_t> purposes;
    EXPECT_FALSE(GetPrintPurposeList(set, key + "X", &purposes, nullptr));
    // Starts as true so that the false expected below must have been written by the query.
    bool fluorescence = true;
    EXPECT_FALSE(CheckSupportFluorescence(set, key, nullptr));
    ASSERT_TRUE(CheckSupportFluorescence(set, key, &fluorescence));
    EXPECT_FALSE(fluorescence);
    // The fluorescence purpose sits beside purpose 0 under the same borderless item, and its
    // presence in the tree is enough for the mark.
    const std::string withFluorescence = set.Add(
        "FLUO", Hmi(kAllDefaults, {0}, {Node(0, {Node(0, {Node(0, {}), Node(kPurposeFluorescence, {})})})}));
    ASSERT_TRUE(CheckSupportFluorescence(set, withFluorescence, &fluorescence));
    EXPECT_TRUE(fluorescence);
}

// ---- qualities ------------------------------------------------------------------------

TEST_F(QueryTest, QualityListOfAPurposeOrOfTheCommonPurpose)
{
    const std::string key = set.Add(
        "MEDIA", Hmi(kAllDefaults, {0, 1},
                     {Node(kColorModeCommon,
                           {Node(2, {Node(kPurposePhoto, {Quality(1), Quality(3)}), Node(4, {Quality(0), Quality(2)})})})}));
    int32_t defaultQuality = -1;
    // The stale 9 shows that the query replaces the list instead of appending to it; the second
    // call below likewise replaces the 1 and 3 left by the first.
    std::vector<int32_t> qualities{9};
    ASSERT_TRUE(PullSupportQualityList(set, key, kPurposePhoto, defaultQuality, qualities, nullptr));
    EXPECT_EQ(qualities, (std::vector<int32_t>{1, 3}));
    // The default comes from the HMI file and is not checked against the tree: it is 2 although
    // the photo purpose offers only 1 and 3.
    EXPECT_EQ(defaultQuality, 2);
    ASSERT_TRUE(PullSupportQualityList(set, key, kPurposeCad, defaultQuality, qualities, nullptr));
    EXPECT_EQ(qualities, (std::vector<int32_t>{0, 2})) << "no CAD item: the common purpose answers";
}

TEST_F(QueryTest, QualityListFailsWithoutDefaultOrPurposeItem)
{
    int32_t defaultQuality = -1;
    std::vector<int32_t> qualities;
    // No default quality for any purpose in this file.
    const std::string noDefault =
        set.Add("NODEF", Hmi(Fixture("HMI3.xml").string(), {0}, {Node(0, {Node(0, {Node(0, {Quality(1)})})})}));
    // The tree does hold a photo purpose with quality 1, so the missing default alone makes the
    // query fail.
    EXPECT_FALSE(PullSupportQualityList(set, noDefault, kPurposePhoto, defaultQuality, qualities, nullptr));
    const std::string noPurpose = set.Add("NOPURP", PhotoProofHmi(kAllDefaults, "A.icc", "B.icc"));
    EXPECT_FALSE(PullSupportQualityList(set, noPurpose, kPurposeCad, defaultQuality, qualities, nullptr))
        << "the colour mode has neither a CAD nor a common purpose";
    // The default quality of the photo purpose in the fixture file.
    const std::string fileDefaults = Fixture("HMI1.xml").string();
    const std::string photo = set.Add("PHOTO", PhotoProofHmi(fileDefaults, "A.icc", "B.icc"));
    ASSERT_TRUE(PullSupportQualityList(set, photo, kPurposePhoto, defaultQuality, qualities, nullptr));
    EXPECT_EQ(qualities, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(defaultQuality, 1);
}

// The fourth argument of Quality is the level that ends up beside the quality id in the pairs.
// Asking for pairs in mode 0 still succeeds but yields none; in mode 1 a quality without a level
// makes the whole query fail.
TEST_F(QueryTest, QualityLevelsOnlyInOperatingModeOne)
{
    const std::string key = set.Add(
        "MEDIA", Hmi(kAllDefaults, {0}, {Node(0, {Node(0, {Node(0, {Quality(1, "", {}, 30), Quality(2, "", {}, 40)})})})}));
    const std::string noLevel =
        set.Add("NOLEVEL", Hmi(kAllDefaults, {0}, {Node(0, {Node(0, {Node(0, {Quality(1, "", {}, 30), Quality(2)})})})}));
    int32_t defaultQuality = -1;
    std::vector<int32_t> qualities;
    std::vector<std::pair<int32_t, int32_t>> items;
    ASSERT_TRUE(PullSupportQualityList(set, key, kPurposePhoto, defaultQuality, qualities, &items));
    // Empty output with a true result: a caller can't take success as a sign that levels were
    // delivered.
    EXPECT_TRUE(items.empty());
    OperatingMode::SetMode(1);
    ASSERT_TRUE(PullSupportQualityList(set, key, kPurposePhoto, defaultQuality, qualities, &items));
    EXPECT_EQ(items, (std::vector<std::pair<int32_t, int32_t>>{{1, 30}, {2, 40}}));
    // Quality 1 has level 30 here, but quality 2 has none, and one gap is enough for failure.
    EXPECT_FALSE(PullSupportQualityList(set, noLevel, kPurposePhoto, defaultQuality, qualities, &items));
}

TEST_F(QueryTest, ResolutionMapFirstVisitedWinsAndUnknownCodesAreLeftOut)
{
    // The third argument of Quality is a resolution code; the expected maps show 1 as 300, 2 as
    // 600 and 4 as 1200, while code 3 has no entry. For photo, quality 0 gets 300 from the first
    // mode and the later 600 is ignored, quality 1 drops out because of code 3, quality 2 comes
    // from the second borderless item, and quality 3 from the common purpose of mode 1, which has
    // no photo item.
    const std::string key = set.Add(
        "MEDIA", Hmi(kAllDefaults, {0, 1},
                     {Node(0, {Node(0, {Node(kPurposePhoto, {Quality(0, "", 1), Quality(1, "", 3)})}),
                               Node(1, {Node(kPurposePhoto, {Quality(2, "", 4)})})}),
                      Node(1, {Node(0, {Node(4, {Quality(0, "", 2), Quality(3, "", 2)})})})}));
    std::map<int32_t, int32_t> resolutions;
    ASSERT_TRUE(PullQualityResolutionMap(set, key, kPurposePhoto, resolutions));
    EXPECT_EQ(resolutions, (std::map<int32_t, int32_t>{{0, 300}, {2, 1200}, {3, 600}}));
    std::map<int32_t, int32_t> none;
    // Mode 0 has neither a CAD nor a common purpose and is passed over without failing the query,
    // so quality 0 now gets the 600 of mode 1.
    EXPECT_TRUE(PullQualityResolutionMap(set, key, kPurposeCad, none)) << "the monochrome common purpose";
    EXPECT_EQ(none, (std::map<int32_t, int32_t>{{0, 600}, {3, 600}}));
    EXPECT_FALSE(PullQualityResolutionMap(set, key + "X", kPurposePhoto, none));
}

// ---- marks ---------------------------------------------------------------------------

TEST_F(QueryTest, ColourCalibratableByKind)
{
    for (const auto& [kind, calibratable] :
         std::vector<std::pair<std::string, bool>>{{"1", true}, {"2", true}, {"0", false}, {"3", false}, {"", false}}) {
        // Parameter 21 carries the kind. The kind is also part of the media name, which keeps the
        // five entries in the set apart.
        const std::string key = set.Add("K" + kind, PhotoProofHmi(kAllDefaults, "A", "B"), {{21, kind}});
        EXPECT_EQ(CheckColorCalibratable(set, key), calibratable) << kind;
    }
    // An unknown media gives the same false as one that can't be calibrated, so the result alone
    // doesn't tell the two apart.
    EXPECT_FALSE(CheckColorCalibratable(set, "unknown"));
}

TEST_F(QueryTest, DropRankSupportByValueAndPurposes)
{
    const CHmiData cadOnly = Hmi(kAllDefaults, {0}, {Node(0, {Node(0, {Node(kPurposeCad, {Quality(1)})})})});
    const CHmiData photoOnly = Hmi(kAllDefaults, {0}, {Node(0, {Node(0, {Node(kPurposePhoto, {Quality(1)})})})});
    struct Case {
        const CHmiData* hmi;
        std::string drop;
        bool supported;
    };
    int n = 0;
    // Value 2 is supported with a CAD purpose alone, whereas value 1 fails on that tree and passes
    // on the photo one, so the purposes decide as well as parameter 490. Zero and text that is not
    // a number give false.
    for (const Case& c : std::vector<Case>{{&cadOnly, "2", true},
                                           {&cadOnly, "1", false},
                                           {&photoOnly, "1", true},
                                           {&photoOnly, "0", false},
                                           {&photoOnly, "x", false}}) {
        // The counter goes up while the key is built, so the failure message shows one more than
        // the key's suffix: the media D0 is reported as case 1.
        const std::string key = set.Add("D" + std::to_string(n++), *c.hmi, {{490, c.drop}});
        EXPECT_EQ(CheckDropRankSupport(set, key), c.supported) << c.drop << " case " << n;
    }
}

TEST_F(QueryTest, RegisteredPanelNameAddsTheSecondPartForCategoryThree)
{
    // The name joins the category, parameter 35 and, for category 3, parameter 15: "3", "AB" and
    // "CD" give "3ABCD". Category 12 has the same parameters and stops at "12AB".
    const std::string three =
        set.Add("THREE", Hmi(kAllDefaults, {0}, {}, "3"), {{35, "AB"}, {15, "CD"}});
    const std::string twelve =
        set.Add("TWELVE", Hmi(kAllDefaults, {0}, {}, "12"), {{35, "AB"}, {15, "CD"}});
    std::string name;
    ASSERT_TRUE(PullRegisteredPanelName(set, three, name));
    EXPECT_EQ(name, "3ABCD");
    // Reuses the string that still holds "3ABCD", which shows that the query overwrites its
    // output.
    ASSERT_TRUE(PullRegisteredPanelName(set, twelve, name));
    EXPECT_EQ(name, "12AB");
    EXPECT_FALSE(PullRegisteredPanelName(set, "unknown", name));
}

// ---- profile names ---------------------------------------------------------------------

struct ProfileCase {
    const char* name;
    int32_t purpose;
    bool fluorescence;
    bool onePurpose;
    bool found;
    std::string profile;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileNameTest : public QueryTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileNameTest, NamedQualityOfThePurpose)
{
    const ProfileCase& c = GetParam();
    // Photo: a quality without a name, then "Photo.icc"; proof "Proof.icc";
    // the common purpose "Common.icc".
    const CHmiData two =
        Hmi(kAllDefaults, {0},
            {Node(0, {Node(0, {Node(kPurposePhoto, {Quality(0), Quality(1, "Photo.icc")}),
                               Node(kPurposeProof, {Quality(3, "Proof.icc")}), Node(4, {Quality(2, "Common.icc")})},
                           {{0, 1}})})});
    const CHmiData one = Hmi(kAllDefaults, {0},
                             {Node(0, {Node(0, {Node(kPurposePhoto, {Quality(0), Quality(1, "Photo.icc")})})})});
    const std::string key = set.Add("MEDIA", c.onePurpose ? one : two);
    std::string name = "unchanged";
    EXPECT_EQ(PullIccProfileName(set, key, name, c.purpose, c.fluorescence), c.found);
    if (c.found) {
        EXPECT_EQ(name, c.profile);
    }
}

// Unlike the quality list, a missing CAD purpose doesn't fall back to the common item when two
// purposes are listed. With a single purpose, the photo profile answers for CAD too, unless the
// fluorescence flag is set. The flag doesn't block a purpose that is there: proof is still found.
// In both photo lookups the unnamed quality 0 is skipped and quality 1 gives "Photo.icc".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileNameTest,
    ::testing::Values(ProfileCase{"OwnPurpose", kPurposePhoto, false, false, true, "Photo.icc"},
                      ProfileCase{"SecondPurpose", kPurposeProof, true, false, true, "Proof.icc"},
                      ProfileCase{"CommonPurposeItem", kPurposeCommon, false, false, true, "Common.icc"},
                      ProfileCase{"AbsentPurposeOfTwo", kPurposeCad, false, false, false, ""},
                      ProfileCase{"OnePurposeAnswersAnyPurpose", kPurposeCad, false, true, true, "Photo.icc"},
                      ProfileCase{"OnePurposeWithFluorescenceFlag", kPurposeCad, true, true, false, ""},
                      ProfileCase{"NoParticularPurposeWithFluorescenceFlag", -1, true, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, DefaultPurposeFromTheHmiFile)
{
    const std::string key = set.Add("MEDIA", PhotoProofHmi(Fixture("HMI1.xml").string(), "A", "B"));
    CHmiInfoBase purpose;
    ASSERT_TRUE(PullDefaultPurpose(set, key, purpose));
    EXPECT_EQ(purpose.GetId(), kPurposePhoto);
    // Same tree, but its HMI path names a file that was not created, so the purpose has to come
    // from the file and not from the tree.
    const std::string missing = set.Add("MISSING", PhotoProofHmi((dir.Path() / "none.xml").string(), "A", "B"));
    EXPECT_FALSE(PullDefaultPurpose(set, missing, purpose));
}

// ---- special media between models ---------------------------------------------------------

// The HMI fixture with a quality 5 in the photo list of the colour mode and
// in the CAD list of the monochrome mode.
std::string HmiWithQualityFive()
{
    std::string text = testsupport::ReadFile(Fixture("HMI1.xml"));
    // Replaces the first match of the list with the widened one and puts the element for quality 5
    // directly after it.
    const auto add = [&](const std::string& list, const std::string& widened, const std::string& profile) {
        const size_t at = text.find(list);
        EXPECT_NE(at, std::string::npos) << list;
        // If the fixture no longer contains the list, the position is npos and replace throws
        // std::out_of_range, which ends the test here.
        text.replace(at, list.size(),
                     widened + "\n        <printquality_rgb type=\"5\"><operationflag>0</operationflag>"
                               "<availableresolution default=\"600\">600</availableresolution><output_icc>" +
                         profile + "</output_icc><bit>16</bit></printquality_rgb>");
    };
    // The file counts qualities from one while the ids count from zero, so 1,2,3,5 is read back as
    // 0, 1, 2, 4. The closing tag in each search text keeps the second search from matching a
    // longer list that starts with 1.
    add(R"(<availableprintquality_rgb default="2">1,2,3</availableprintquality_rgb>)",
        R"(<availableprintquality_rgb default="2">1,2,3,5</availableprintquality_rgb>)", "Q5.icc");
    add(R"(<availableprintquality_rgb default="1">1</availableprintquality_rgb>)",
        R"(<availableprintquality_rgb default="1">1,5</availableprintquality_rgb>)", "M5.icc");
    return text;
}

TEST_F(QueryTest, SpecialQualityLeavesOnlyTheTargetModelsCopy)
{
    // One of the media carried between the models 9B0D and 9B15.
    const std::string carriedBase = "00000000-0000-0000-0000-000000000044";
    const fs::path hmiPath = dir.Path() / "HMI1.xml";
    testsupport::WriteFile(hmiPath, HmiWithQualityFive());
    CMiniPOP read;
    read.GetHmiData() = CHmiData(hmiPath.string());
    const int32_t mode = 0;
    ASSERT_EQ(ReadHmiData(read, hmiPath.string(), &mode), 0);
    ASSERT_EQ(read.GetHmiData().GetPrintColorModes().at(0).GetChildren().at(0).GetChildren().at(kPurposePhoto)
                  .GetAllowedChildIds(),
              (std::vector<int32_t>{0, 1, 2, 4}));

    MemorySet source(dir.Path() / "source", "9B0D");
    fs::create_directories(dir.Path() / "source");
    const std::string key = source.Add("CUSTOM", read.GetHmiData(), {{2, carriedBase}});
    const std::string sourceHmi = testsupport::ReadFile(hmiPath);
    // Both sets receive the same HMI data and so share one file on disk. This copy is stored
    // without parameter 2, so the base id can be learned from the source set alone.
    const std::string key2 = set.Add("CUSTOM", read.GetHmiData());
    // The removal takes one key for both sets, so the two copies must have the same one.
    ASSERT_EQ(key, key2);

    // Another pair of models: nothing changes.
    MemorySet otherModel(dir.Path() / "other", "9B0A");
    fs::create_directories(dir.Path() / "other");
    otherModel.Add("CUSTOM", read.GetHmiData(), {{2, carriedBase}});
    EXPECT_TRUE(RemoveSpecialMediaQuality(otherModel, set, key));
    EXPECT_EQ(testsupport::ReadFile(hmiPath), sourceHmi);

    ASSERT_TRUE(RemoveSpecialMediaQuality(source, set, key));
    CMiniPOP after;
    ASSERT_EQ(set.PullMiniPop(key, after), 0u);
    const CHmiInfoBase& photo =
        after.GetHmiData().GetPrintColorModes().at(0).GetChildren().at(0).GetChildren().at(kPurposePhoto);
    EXPECT_EQ(photo.GetAllowedChildIds(), (std::vector<int32_t>{0, 1, 2})) << "quality 5 (id 4) is gone";
    // The stored ids and the file must agree: the profile name written with quality 5 has to be
    // gone from the XML as well.
    EXPECT_EQ(testsupport::ReadFile(hmiPath).find("Q5.icc"), std::string::npos);

    EXPECT_FALSE(RemoveSpecialMediaQuality(source, set, ""));
    MemorySet noModel(dir.Path() / "nomodel", "");
    // A set without a model fails, in contrast to model 9B0A above, which returns true and changes
    // nothing.
    EXPECT_FALSE(RemoveSpecialMediaQuality(noModel, set, key));
}

}  // namespace
