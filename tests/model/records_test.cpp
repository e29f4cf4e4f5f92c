/*
 * Checks the single records a media package is made of: names, MIT parameters, HMI header items
 * and item trees, and ICC profiles. Most tests set a value twice, since the setters differ in
 * whether the first or the last value wins. The tree tests start from one sample tree, edit a copy
 * and compare, and the last HMI tests pin the tables that translate bit masks and codes into item
 * ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model/hmi_data.h"
#include "common/model/lut_data.h"
#include "common/model/mini_pop.h"
#include "common/model/mit_data.h"
#include "tests/model/model_dump.h"

namespace {

TEST(MediaName, SetNameKeepsAnExistingNameAndRefusesIdsFromTen) {
    CMediaName names("/m/HMN.xml");
    for (int32_t id = 0; id <= 9; ++id) {
        EXPECT_TRUE(names.SetName(id, "name " + std::to_string(id))) << id;
    }
    EXPECT_FALSE(names.SetName(10, "all"));
    EXPECT_FALSE(names.SetName(11, "eleven"));
    EXPECT_EQ(names.GetNames().size(), 10u);

    // The result is true although the name is not stored: it tells that the id is accepted, not
    // that the text was taken. The name stays "name 1".
    EXPECT_TRUE(names.SetName(LANGUAGE_EN, "second"));
    EXPECT_EQ(names.GetName(LANGUAGE_EN), "name 1");
    EXPECT_EQ(names.GetName(10), "");
}

// The records' own SetMediaName replaces; the name record's SetName keeps.
TEST(MediaName, SetMediaNameReplaces) {
    CMitData mit("/m/MIT.bin");
    // The names of this record are keyed by its own path, while CHmiData below takes a separate
    // path for them.
    EXPECT_EQ(mit.GetMediaNames().GetKey(), "/m/MIT.bin");
    EXPECT_TRUE(mit.SetMediaName(LANGUAGE_FR, "premier"));
    EXPECT_TRUE(mit.SetMediaName(LANGUAGE_FR, "second"));
    EXPECT_EQ(mit.GetMediaNames().GetName(LANGUAGE_FR), "second");
    EXPECT_FALSE(mit.SetMediaName(10, "all"));

    CHmiData hmi("/m/HMI1.xml", "/m/HMN.xml");
    EXPECT_EQ(hmi.GetMediaNames().GetKey(), "/m/HMN.xml");
    EXPECT_EQ(hmi.GetMediaName(LANGUAGE_DE), "");
    EXPECT_TRUE(hmi.SetMediaName(LANGUAGE_DE, "erste"));
    EXPECT_TRUE(hmi.SetMediaName(LANGUAGE_DE, "zweite"));
    EXPECT_EQ(hmi.GetMediaName(LANGUAGE_DE), "zweite");
}

TEST(MitData, ParametersByIdAndTheLfArea) {
    CMitData mit("/m/MIT.bin");
    // A parameter that was never set reads as empty text and not as an error.
    EXPECT_EQ(mit.GetStringParam(CMitData::MEDIA_THICKNESS), "");
    EXPECT_TRUE(mit.SetStringParam(CMitData::MEDIA_THICKNESS, "12"));
    EXPECT_TRUE(mit.SetStringParam(CMitData::MEDIA_THICKNESS, "34"));
    EXPECT_EQ(mit.GetStringParam(CMitData::MEDIA_THICKNESS), "34");
    EXPECT_EQ(mit.GetParams().size(), 1u);

    const std::vector<uint8_t> area(360, 7);
    EXPECT_TRUE(mit.SetBinaryParam({1, 2}));
    EXPECT_TRUE(mit.SetBinaryParam(area));
    ASSERT_EQ(mit.GetBinaryParams().size(), 1u);
    // The area sits under the fixed id 26, so the second call replaces the two bytes instead of
    // adding an entry. Both lengths are accepted.
    EXPECT_EQ(mit.GetBinaryParams().at(CMitData::MitParamId(26)), area);
}

TEST(HmiData, MediumCategory) {
    CHmiData hmi("/m/HMI1.xml", "/m/HMN.xml");
    // The default "12" applies only while there are no header items. As soon as another item
    // exists, a missing category reads as empty text, as the second record below shows.
    EXPECT_EQ(hmi.GetMediumCategory(), "12") << "no header items at all";
    EXPECT_TRUE(hmi.SetMediumCategory("3"));
    EXPECT_EQ(hmi.GetMediumCategory(), "3");
    EXPECT_TRUE(hmi.SetMediumCategory("5"));
    EXPECT_EQ(hmi.GetMediumCategory(), "5");

    CHmiData formatOnly;
    formatOnly.SetHeaderItem(CHmiData::FORMAT_VERSION, "2.0");
    EXPECT_EQ(formatOnly.GetMediumCategory(), "");
    EXPECT_EQ(formatOnly.GetHeaderItem(CHmiData::DEFAULT_INPUT_BIN), "");
}

TEST(HmiData, SetPrintColorModeReplacesAnItemOfTheSameId) {
    CHmiData hmi;
    CHmiInfoBase first(2);
    first.GetValues()[0] = "first";
    CHmiInfoBase second(2);
    second.GetValues()[0] = "second";
    // The second item has a child and the first has none, so the dump comparison also notices a
    // merge of the two.
    second.GetChildren().emplace(0, CHmiInfoBase(0));
    EXPECT_TRUE(hmi.SetPrintColorMode(first));
    EXPECT_TRUE(hmi.SetPrintColorMode(second));
    ASSERT_EQ(hmi.GetPrintColorModes().size(), 1u);
    EXPECT_EQ(modeltest::Dump(hmi.GetPrintColorModes().at(2)), modeltest::Dump(second));
}

// colour mode 0 -> borderless {0, 2} -> purposes -> qualities, with texts,
// numbers and allowed lists that equality must ignore.
CHmiInfoBase SampleTree() {
    // Nodes are filled from the leaves upwards, because emplace stores a copy and later changes to
    // the local variable would not reach the tree.
    CHmiInfoBase quality0(0);
    quality0.GetValues()[0] = "Fine";
    quality0.GetNumbers()[1] = 720;
    CHmiInfoBase quality3(3);
    CHmiInfoBase photo(0);
    photo.GetChildren().emplace(0, quality0);
    photo.GetChildren().emplace(3, quality3);
    photo.GetAllowedChildIds() = {0, 3};
    CHmiInfoBase cad(2);
    cad.GetChildren().emplace(1, CHmiInfoBase(1));
    CHmiInfoBase borderless0(0);
    borderless0.GetChildren().emplace(0, photo);
    borderless0.GetChildren().emplace(2, cad);
    CHmiInfoBase root(0);
    root.GetChildren().emplace(0, borderless0);
    // A borderless item without children, used below as a leaf to compare with.
    root.GetChildren().emplace(2, CHmiInfoBase(2));
    return root;
}

TEST(HmiInfoBase, EqualityComparesIdsAndShapeOnly) {
    using Edit = void (*)(CHmiInfoBase&);
    // An edit receives a fresh tree and changes one thing. The chain at(0), at(0), at(0) leads
    // from the root through borderless 0 and the photo purpose to quality 0.
    struct Case {
        const char* name;
        Edit edit;
        bool equal;
    } cases[] = {
        {"unchanged", [](CHmiInfoBase&) {}, true},
        {"a quality's name", [](CHmiInfoBase& t) { t.GetChildren().at(0).GetChildren().at(0).GetChildren().at(0).GetValues()[0] = "Draft"; }, true},
        {"a quality's numbers", [](CHmiInfoBase& t) { t.GetChildren().at(0).GetChildren().at(0).GetChildren().at(0).GetNumbers().clear(); }, true},
        {"a purpose's allowed ids", [](CHmiInfoBase& t) { t.GetChildren().at(0).GetChildren().at(0).GetAllowedChildIds() = {4}; }, true},
        {"the root's values", [](CHmiInfoBase& t) { t.GetValues()[5] = "x"; }, true},
        {"a leaf's id", [](CHmiInfoBase& t) {
             auto& qualities = t.GetChildren().at(0).GetChildren().at(0).GetChildren();
             // Key and id normally agree. This case and the next break that on purpose, one side
             // each, to show that equality looks at both.
             CHmiInfoBase moved(4);
             qualities.erase(3);
             qualities.emplace(3, moved);  // same key, different id
         }, false},
        {"a leaf's key", [](CHmiInfoBase& t) {
             auto& qualities = t.GetChildren().at(0).GetChildren().at(0).GetChildren();
             qualities.erase(3);
             qualities.emplace(4, CHmiInfoBase(3));  // same id, different key
         }, false},
        {"one more leaf", [](CHmiInfoBase& t) { t.GetChildren().at(0).GetChildren().at(2).GetChildren().emplace(2, CHmiInfoBase(2)); }, false},
        {"one leaf less", [](CHmiInfoBase& t) { t.GetChildren().at(0).GetChildren().at(2).GetChildren().clear(); }, false},
    };
    const CHmiInfoBase reference = SampleTree();
    for (const Case& c : cases) {
        CHmiInfoBase other = SampleTree();
        c.edit(other);
        EXPECT_EQ(reference == other, c.equal) << c.name;
        // Compared both ways, since a check that walks only the children of the left side would
        // miss an extra child on the right.
        EXPECT_EQ(other == reference, c.equal) << c.name;
    }

    // The children are equal, so only the root's own id can make the difference.
    CHmiInfoBase otherRoot(1);
    otherRoot.GetChildren() = reference.GetChildren();
    EXPECT_FALSE(reference == otherRoot);
    EXPECT_TRUE(CHmiInfoBase(7) == CHmiInfoBase(7));
    EXPECT_FALSE(CHmiInfoBase(7) == SampleTree().GetChildren().at(2)) << "id 7 vs id 2";
    // An item made without an id has -1, the same number HmiIdFromCode gives for an unknown code.
    EXPECT_EQ(CHmiInfoBase().GetId(), -1);
}

TEST(HmiInfoBase, MaskGivesAllowedIdsInTableOrder) {
    using Ids = std::vector<int32_t>;
    struct Case {
        HmiLevel level;
        int32_t mask;
        Ids ids;
    } cases[] = {
        {HmiLevel::ColorMode, 0, {}},
        {HmiLevel::ColorMode, 1, {0}},
        {HmiLevel::ColorMode, 2, {1}},
        {HmiLevel::ColorMode, 3, {0, 1}},
        {HmiLevel::ColorMode, -1, {0, 1}},  // the -1 row itself never matches
        {HmiLevel::Borderless, 4, {}},
        {HmiLevel::Borderless, 6, {1}},
        {HmiLevel::PrintPurpose, 5, {0, 2}},
        {HmiLevel::PrintPurpose, 0xF, {0, 1, 2, 3}},
        {HmiLevel::PrintPurpose, 0x10, {}},
        {HmiLevel::PrintQuality, 0x1F, {0, 1, 2, 3, 4}},
        {HmiLevel::PrintQuality, 0x12, {1, 4}},
        {HmiLevel::PrintQuality, 0x20, {}},
    };
    // Each set bit that the level's table knows adds one id. For print quality 0x12 is 2 + 16 and
    // gives 1 and 4; for borderless 6 is 2 + 4, but 4 has no row, so only 1 remains.
    for (const Case& c : cases) {
        EXPECT_EQ(HmiAllowedIds(c.level, c.mask), c.ids) << static_cast<int>(c.level) << " mask " << c.mask;
    }
}

TEST(HmiInfoBase, CodeGivesIdPerLevel) {
    struct Case {
        HmiLevel level;
        int32_t code;
        int32_t id;
    } cases[] = {
        {HmiLevel::ColorMode, 1, 0},     {HmiLevel::ColorMode, 2, 1},     {HmiLevel::ColorMode, -1, 2},
        {HmiLevel::ColorMode, 3, -1},    {HmiLevel::Borderless, -1, 2},   {HmiLevel::Borderless, 4, -1},
        {HmiLevel::PrintPurpose, 8, 3},  {HmiLevel::PrintPurpose, -1, 4}, {HmiLevel::PrintPurpose, 3, -1},
        {HmiLevel::PrintQuality, 16, 4}, {HmiLevel::PrintQuality, -1, -1}, {HmiLevel::PrintQuality, 0, -1},
    };
    // Codes must match a row exactly and are not taken apart like masks: for the colour mode 3
    // gives -1, although 1 and 2 are both known. The code -1 has its own row at three levels but
    // none for print quality.
    for (const Case& c : cases) {
        EXPECT_EQ(HmiIdFromCode(c.level, c.code), c.id) << static_cast<int>(c.level) << " code " << c.code;
    }
}

TEST(MiniPop, IccProfilesKeepTheFirstEntryOfAPath) {
    CMiniPOP miniPop("/m/miniPOP_x.tar", "key");
    EXPECT_EQ(miniPop.GetArchivePath(), "/m/miniPOP_x.tar");
    EXPECT_EQ(miniPop.GetMediaKey(), "key");
    // The constructor sets the archive path and the key but gives the MIT record no path.
    EXPECT_EQ(miniPop.GetMitData().GetPath(), "");
    EXPECT_TRUE(miniPop.AddIccData("/m/a.icc", CIccData("/m/a.icc")));
    // The refused profile has a different path inside, so reading the entry back shows which of
    // the two was kept.
    EXPECT_FALSE(miniPop.AddIccData("/m/a.icc", CIccData("/m/other.icc")));
    EXPECT_EQ(miniPop.GetIccDataMap().at("/m/a.icc").GetPath(), "/m/a.icc");
    EXPECT_TRUE(miniPop.RemoveIccData("/m/a.icc"));
    EXPECT_FALSE(miniPop.RemoveIccData("/m/a.icc"));
}

}  // namespace
