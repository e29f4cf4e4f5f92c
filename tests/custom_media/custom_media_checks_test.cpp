// The completion checks of a custom media, the naming of profiles in an HMI
// tree and the ICC facts of the usage report, on trees built per case.
#include <gtest/gtest.h>

#include "common/custom_media/custom_media_checks.h"
#include "common/custom_media/custom_media_document.h"
#include "common/foundation/app_log.h"
#include "tests/custom_media/hmi_tree_builder.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace hmibuild;

// Photo and a second purpose (proof or fluorescence) naming their profiles.
CHmiData TwoPurposes(int32_t second, const std::string& photo, const std::string& other)
{
    // The nesting is colour mode, borderless setting, purpose, quality, the same levels that Names
    // walks. Each purpose has a single quality, so each contributes one profile name.
    return Hmi("", {0}, {Node(0, {Node(0, {Node(kPurposePhoto, {Quality(1, photo)}), Node(second, {Quality(2, other)})})})});
}

// One row of the completion table. The expected result is 0 for complete, 1 when the line feed
// adjustment is not done, and 2 when fluorescence shares its profile with the photo purpose.
struct CompletionCase {
    const char* name;
    CHmiData hmi;
    std::string lfDone;  // MIT 4
    std::vector<std::string> profiles;
    int32_t result;
    bool fluorescence;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; failures then show the case name and not a dump of bytes.
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class CompletionTest : public ::testing::TestWithParam<CompletionCase> {
protected:
    // Declared before the set because members are initialised in this order and the set takes the
    // directory's path.
    testsupport::TempDir dir;
    MemorySet set{dir.Path()};
};

TEST_P(CompletionTest, SharedProfileThenLineFeedAdjustment)
{
    const CompletionCase& c = GetParam();
    const std::string key = set.Add("MEDIA", c.hmi, {{4, c.lfDone}}, c.profiles);
    // Starts as the opposite of the expected answer, so a check that returns without writing it
    // fails the test.
    bool fluorescence = !c.fluorescence;
    EXPECT_EQ(CheckCustomMediaCompletion(set, key, &fluorescence), c.result);
    EXPECT_EQ(fluorescence, c.fluorescence);
}

// The rows also fix the precedence: a shared profile gives 2 even when the line feed adjustment is
// missing as well. Names are compared without regard to case, as "A.icc" and "a.ICC" count as
// shared. Equal names in the tree are not enough: with no profile in the media the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTest,
    ::testing::Values(
        CompletionCase{"Complete", TwoPurposes(kPurposeProof, "A.icc", "B.icc"), "1", {"/m/A.icc", "/m/B.icc"}, 0, false},
        CompletionCase{"NoLineFeedAdjustment", TwoPurposes(kPurposeProof, "A.icc", "B.icc"), "0",
                       {"/m/A.icc", "/m/B.icc"}, 1, false},
        CompletionCase{"SharedProfileWithFluorescence", TwoPurposes(kPurposeFluorescence, "A.icc", "a.ICC"), "1",
                       {"/m/A.icc"}, 2, true},
        CompletionCase{"SharedProfileBeforeLineFeed", TwoPurposes(kPurposeFluorescence, "A.icc", "A.icc"), "0",
                       {"/m/A.icc"}, 2, true},
        CompletionCase{"SharedProfileWithoutFluorescence", TwoPurposes(kPurposeProof, "A.icc", "A.icc"), "1",
                       {"/m/A.icc"}, 0, false},
        CompletionCase{"DistinctProfilesWithFluorescence", TwoPurposes(kPurposeFluorescence, "A.icc", "B.icc"), "1",
                       {"/m/A.icc", "/m/B.icc"}, 0, true},
        CompletionCase{"NoProfiles", TwoPurposes(kPurposeFluorescence, "A.icc", "A.icc"), "1", {}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call breaks one precondition: no place for the answer, an unknown key, or a tree without
// purposes. The first two CheckCustomMediaCompletion calls differ from a working one in a single
// argument.
TEST(CompletionFailures, CheckFailsWithoutOutputMediaOrPurposes)
{
    testsupport::TempDir dir;
    MemorySet set{dir.Path()};
    const std::string key = set.Add("MEDIA", TwoPurposes(kPurposeProof, "A.icc", "B.icc"), {{4, "1"}});
    // The tree lists mode 0 but holds no node for it, so there are no purposes to look at.
    const std::string noTree = set.Add("BARE", Hmi("", {0}, {}), {{4, "1"}});
    bool fluorescence = false;
    EXPECT_EQ(CheckCustomMediaCompletion(set, key, nullptr), kCompletionFailed);
    EXPECT_EQ(CheckCustomMediaCompletion(set, "unknown", &fluorescence), kCompletionFailed);
    EXPECT_EQ(CheckCustomMediaCompletion(set, noTree, &fluorescence), kCompletionFailed);
    // The two partial checks are called directly too, since each must report an unknown key by
    // itself.
    EXPECT_EQ(CheckDoneLfAdjust(set, "unknown"), kCompletionFailed);
    EXPECT_EQ(CheckIccProfileState(set, "unknown", false), kCompletionFailed);
}

// ---- profile names in the HMI tree -------------------------------------------------

// Colour and monochrome modes, each with photo, CAD and the common purpose.
CHmiData ThreeLevelTree(const std::vector<int32_t>& modeIds, bool common = false)
{
    // The prefix goes into every name, so a result shows which mode it came from. The second
    // quality of the common purpose is left without a name, to tell a newly written name from a
    // replaced one.
    const auto purposes = [](const std::string& prefix) {
        return Node(0, {Node(kPurposePhoto, {Quality(0, prefix + "Photo.icc")}),
                        Node(kPurposeCad, {Quality(0, prefix + "Cad.icc")}),
                        Node(kPurposeCommon, {Quality(0, prefix + "Common.icc"), Quality(1)})},
                    {{kPurposePhoto, kPurposeCad}});
    };
    // Here a single common mode serves all the listed mode ids, in place of one node per mode.
    if (common) return Hmi("", modeIds, {Node(kColorModeCommon, {purposes("All")})});
    return Hmi("", modeIds, {Node(kColorModeColor, {purposes("Color")}), Node(kColorModeMonochrome, {purposes("Mono")})});
}

// The profile names of a mode's qualities, "purpose/quality=name".
std::vector<std::string> Names(const CHmiData& hmi, int32_t mode)
{
    std::vector<std::string> names;
    const auto found = hmi.GetPrintColorModes().find(mode);
    // A missing mode gives an empty list and no failure; the monochrome-only case expects exactly
    // that for both modes.
    if (found == hmi.GetPrintColorModes().end()) return names;
    for (const auto& [borderlessId, borderless] : found->second.GetChildren()) {
        for (const auto& [purposeId, purpose] : borderless.GetChildren()) {
            for (const auto& [qualityId, quality] : purpose.GetChildren()) {
                // A quality without a name is listed as "-", so the expected lists can tell it
                // from a quality that is absent.
                const auto name = quality.GetValues().find(kQualityProfileName);
                names.push_back(std::to_string(purposeId) + "/" + std::to_string(qualityId) + "=" +
                                (name == quality.GetValues().end() ? "-" : name->second));
            }
        }
    }
    return names;
}

// One row of the naming table: the tree and arguments going in, then the names left in both modes
// and those handed back through the collected list.
struct NamingCase {
    const char* name;
    CHmiData hmi;
    int32_t purpose;
    // When true, naming is limited to the given purpose and the common purpose; when false, every
    // purpose of the colour mode is named.
    bool onlyPurpose;
    std::vector<std::string> color;       // names in colour mode 0 afterwards
    std::vector<std::string> monochrome;  // names in mode 1 afterwards
    std::vector<std::string> collected;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class ProfileNamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(ProfileNamingTest, NamesColourQualitiesAndCollectsMonochromeOnes)
{
    const NamingCase& c = GetParam();
    // The call changes the tree in place while the parameter is const, so each case works on its
    // own copy.
    CHmiData hmi = c.hmi;
    std::vector<std::string> collected;
    ASSERT_TRUE(SetIccProfileNameInHmi(hmi, "New.icc", &collected, c.purpose, c.onlyPurpose));
    // Both modes are checked after the one call, since a name written into the monochrome mode
    // would be as wrong as one missing from colour.
    EXPECT_EQ(Names(hmi, kColorModeColor), c.color);
    EXPECT_EQ(Names(hmi, kColorModeMonochrome), c.monochrome);
    EXPECT_EQ(collected, c.collected);
}

const std::vector<std::string> kMonoUnchanged = {"0/0=MonoPhoto.icc", "2/0=MonoCad.icc", "4/0=MonoCommon.icc",
                                                 "4/1=-"};
// Three names for four qualities: the one without a name adds nothing to the collected list.
const std::vector<std::string> kMonoCollected = {"MonoPhoto.icc", "MonoCad.icc", "MonoCommon.icc"};

// Naming CAD alone leaves the photo profile but writes both common qualities, including the one
// that had no name. Purpose -1 with the restriction on matches nothing, not even the common
// purpose, yet the call succeeds and still collects the monochrome names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileNamingTest,
    ::testing::Values(
        NamingCase{"CadOnlyPurpose", ThreeLevelTree({0, 1}), kPurposeCad, true,
                   {"0/0=ColorPhoto.icc", "2/0=New.icc", "4/0=New.icc", "4/1=New.icc"}, kMonoUnchanged,
                   kMonoCollected},
        NamingCase{"EveryPurpose", ThreeLevelTree({0, 1}), kPurposePhoto, false,
                   {"0/0=New.icc", "2/0=New.icc", "4/0=New.icc", "4/1=New.icc"}, kMonoUnchanged, kMonoCollected},
        NamingCase{"NoParticularPurposeOnly", ThreeLevelTree({0, 1}), -1, true,
                   {"0/0=ColorPhoto.icc", "2/0=ColorCad.icc", "4/0=ColorCommon.icc", "4/1=-"}, kMonoUnchanged,
                   kMonoCollected},
        NamingCase{"MonochromeOnlyMediaKeepsTheCommonMode", ThreeLevelTree({1}, true), kPurposePhoto, false, {}, {},
                   {"AllPhoto.icc", "AllCad.icc", "AllCommon.icc"}},
        // The common mode serving colour and monochrome is split, then the
        // colour copy is named and the monochrome copy keeps its names.
        NamingCase{"CommonModeOfBothIsSplit", ThreeLevelTree({0, 1}, true), kPurposePhoto, true,
                   {"0/0=New.icc", "2/0=AllCad.icc", "4/0=New.icc", "4/1=New.icc"},
                   {"0/0=AllPhoto.icc", "2/0=AllCad.icc", "4/0=AllCommon.icc", "4/1=-"},
                   {"AllPhoto.icc", "AllCad.icc", "AllCommon.icc"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileNaming, SplitRemovesTheCommonMode)
{
    CHmiData hmi = ThreeLevelTree({0, 1}, true);
    // The collected list is optional: null is passed here and the call must still succeed.
    ASSERT_TRUE(SetIccProfileNameInHmi(hmi, "New.icc", nullptr, kPurposePhoto, true));
    EXPECT_EQ(hmi.GetPrintColorModes().count(kColorModeCommon), 0u);
    // Both modes come from the common node, so each copy must take on the id it is stored under
    // and not keep the common one.
    EXPECT_EQ(hmi.GetPrintColorModes().at(kColorModeColor).GetId(), kColorModeColor);
    EXPECT_EQ(hmi.GetPrintColorModes().at(kColorModeMonochrome).GetId(), kColorModeMonochrome);
}

// ---- ICC facts of the edited media ----------------------------------------------------

class IccSupportInfoTest : public ::testing::Test {
protected:
    // GetIccSupportInfo takes no document argument and works on the one registered here, which is
    // shared by the whole process.
    void SetUp() override { SetCustomMediaDocument(&document); }
    // The document is a member of the fixture and goes away with it, so the registered pointer is
    // cleared first; otherwise the next test would start with a dangling one.
    void TearDown() override { SetCustomMediaDocument(nullptr); }

    // Sets up the whole path the query follows: the document's add key, the presenter stored under
    // that key, and the presenter's list of edited media with this one entry.
    std::string Edit(const CHmiData& hmi, const std::vector<std::string>& profiles)
    {
        const std::string key = set.Add("EDITED", hmi, {}, profiles);
        set.PutConvertedMediaIdList({key});
        document.addKey = "add";
        // The address of the fixture's set is stored, so later changes to the set are seen through
        // the document.
        document.presenters["add"] = &set;
        return key;
    }
    // Writes a real profile file and returns its full path. Tests that need a missing file pass a
    // path that has not gone through here.
    std::string Profile(const std::string& name)
    {
        testsupport::WriteFile(dir.Path() / name, mediasets::OutputRgbProfile(100));
        return (dir.Path() / name).string();
    }

    testsupport::TempDir dir;
    MemorySet set{dir.Path()};
    mediasets::FakeDocument document;
    // Both flags start as true, so an expected false proves that the call wrote it.
    bool fluorescence = true;
    bool several = true;
};

TEST_F(IccSupportInfoTest, FluorescenceAndSeveralProfiles)
{
    Edit(TwoPurposes(kPurposeFluorescence, "A.icc", "B.icc"), {Profile("A.icc"), Profile("B.icc")});
    ASSERT_TRUE(GetIccSupportInfo(&fluorescence, &several));
    EXPECT_TRUE(fluorescence);
    EXPECT_TRUE(several);
}

// Neither path was created, so success here shows that a single purpose is answered before the
// profile files are read.
TEST_F(IccSupportInfoTest, OnePurposeAnswersNoWithoutLookingAtProfiles)
{
    Edit(Hmi("", {0}, {Node(0, {Node(0, {Node(kPurposePhoto, {})})})}), {"/missing/A.icc", "/missing/B.icc"});
    ASSERT_TRUE(GetIccSupportInfo(&fluorescence, &several));
    EXPECT_FALSE(fluorescence);
    EXPECT_FALSE(several);
}

// The steps build on each other: each one breaks or restores one link of the chain from document
// to edited media, so their order matters.
TEST_F(IccSupportInfoTest, FailuresLeaveBothAnswersFalse)
{
    // Edit has not run yet, so the document has no add key; the flags must still be reset from
    // true to false.
    EXPECT_FALSE(GetIccSupportInfo(&fluorescence, &several)) << "no add-media key";
    EXPECT_FALSE(fluorescence || several);
    // The first profile exists and the second does not, so one unreadable file is enough to fail
    // the whole query.
    Edit(TwoPurposes(kPurposeProof, "A.icc", "B.icc"), {Profile("A.icc"), (dir.Path() / "gone.icc").string()});
    EXPECT_FALSE(GetIccSupportInfo(&fluorescence, &several)) << "a profile without a file";
    document.addKey = "other";
    // Null outputs are passed from here on for the failing lookups, which must be reported without
    // writing an answer.
    EXPECT_FALSE(GetIccSupportInfo(nullptr, nullptr)) << "no presenter under the key";
    SetCustomMediaDocument(nullptr);
    EXPECT_FALSE(GetIccSupportInfo(nullptr, nullptr)) << "no document";
    SetCustomMediaDocument(&document);
    // The presenter stored by Edit is still in the document, so restoring the key is enough to
    // reach it again.
    document.addKey = "add";
    set.PutConvertedMediaIdList({});
    // An empty list of edited media is a valid state and counts as success, unlike the missing
    // links above.
    EXPECT_TRUE(GetIccSupportInfo(&fluorescence, &several)) << "nothing edited";
}

}  // namespace
