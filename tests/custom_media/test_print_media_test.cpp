// The base media of a test print found through the document, its patch set
// and LUT files given to the custom media, and the caption texts of minor
// parameters, on media sets built in memory.
#include <gtest/gtest.h>

#include "common/custom_media/test_print_media.h"
#include "tests/custom_media/fake_test_print_document.h"
#include "tests/custom_media/hmi_tree_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace hmibuild;
using customtest::FakeTestPrintDocument;

// The master printer holds a maker media M1 and the custom media C made from
// base B; the conversion presenter holds B too.
class TestPrintMediaTest : public ::testing::Test {
protected:
    // The three media sets are constructed as members before this runs, and their folders are made
    // only here. The custom set is not entered in the document: the tests pass it to the functions
    // directly, while the master and conversion sets have to be found through the document.
    void SetUp() override
    {
        for (const char* folder : {"master", "conversion", "custom"}) fs::create_directories(dir.Path() / folder);
        document.master = &master;
        document.conversion = &conversion;
        SetTestPrintDocument(&document);
    }
    // Clears the global pointer while `document` still exists, since the fixture's members are
    // destroyed after this call.
    void TearDown() override { SetTestPrintDocument(nullptr); }

    // A base media with LUT files on disk and MIT 21, 22, 23 and 7.
    std::string AddBase(MemorySet& set, const std::string& guid, const std::string& kind,
                        const std::vector<std::string>& lutNames)
    {
        // The kind goes to MIT 21 and decides what the base hands over: "1" gives patch set and
        // LUT files, "0" only the files. The patch set carries the guid, so "PATCH-B" can be told
        // from the custom media's "OWN".
        const std::string key = set.Add(guid, PhotoProofHmi("", "A", "B", "M"),
                                        {{21, kind}, {22, "PATCH-" + guid}, {23, "1"}, {7, "3"}, {16, "3"}});
        CMiniPOP media;
        EXPECT_EQ(set.PullMiniPop(key, media), 0u);
        std::vector<std::string> luts;
        for (const std::string& name : lutNames) {
            // One folder per media, and a text naming file and media, so a copied file shows which
            // base it came from: "photo_lut.bin of B".
            const fs::path lut = dir.Path() / ("lut-" + guid) / name;
            fs::create_directories(lut.parent_path());
            testsupport::WriteFile(lut, name + " of " + guid);
            luts.push_back(lut.string());
        }
        // The file list is set on the pulled media, which is then added again. The key from the
        // first Add has to keep naming it.
        media.GetLutData().SetFileList(luts);
        EXPECT_EQ(set.AddMiniPop(media), 0u);
        return key;
    }

    testsupport::TempDir dir;
    MemorySet master{dir.Path() / "master"};
    MemorySet conversion{dir.Path() / "conversion"};
    MemorySet custom{dir.Path() / "custom"};
    FakeTestPrintDocument document;
};

TEST_F(TestPrintMediaTest, BaseMediaOfTheSelectedMediaInMasterOrConversion)
{
    master.Add("C", PhotoProofHmi("", "A", "B"));  // the media selected in the main window
    // Both sets hold a base B, so only the last argument of GetBaseMediaInfo decides which is
    // found: false for the master, true for the conversion presenter.
    const std::string inMaster = AddBase(master, "B", "1", {});
    const std::string inConversion = AddBase(conversion, "B", "1", {});
    custom.Add("C", PhotoProofHmi("", "A", "B"), {{2, "B"}});

    CMediaPresenter* base = nullptr;
    std::string baseKey;
    ASSERT_TRUE(GetBaseMediaInfo(custom, base, baseKey, false));
    EXPECT_EQ(base, &master);
    EXPECT_EQ(baseKey, inMaster);
    ASSERT_TRUE(GetBaseMediaInfo(custom, base, baseKey, true));
    EXPECT_EQ(base, &conversion);
    EXPECT_EQ(baseKey, inConversion);

    // The master holds two media, C and B, so index 5 is past the end.
    document.selection = {5};
    EXPECT_FALSE(GetBaseMediaInfo(custom, base, baseKey, false)) << "selection outside the list";
    // The selection is made valid again, so the next failure can come only from the empty
    // conversion key.
    document.selection = {0};
    document.convertKey = "";
    EXPECT_FALSE(GetBaseMediaInfo(custom, base, baseKey, true));
    SetTestPrintDocument(nullptr);
    EXPECT_FALSE(GetBaseMediaInfo(custom, base, baseKey, false));
}

TEST_F(TestPrintMediaTest, BaseLevelTakesPatchSetAndLutFiles)
{
    master.Add("C", PhotoProofHmi("", "A", "B"));
    AddBase(master, "B", "1", {"photo_lut.bin", "cad_lut.bin"});
    const std::string key = custom.Add("C", PhotoProofHmi("", "A", "B"), {{2, "B"}, {22, "OWN"}});
    custom.PutConvertedMediaIdList({key});
    const fs::path destination = dir.Path() / "custom" / "spread-C" / "spread-C";
    fs::create_directories(destination);
    // An older file of the same name lies in the destination; the check for "photo_lut.bin of B"
    // proves that it is overwritten.
    testsupport::WriteFile(destination / "photo_lut.bin", "old");

    // The same call is made twice with only PutReferencePop between, so the 54 is due to the
    // reference POP alone.
    EXPECT_EQ(SetBaseMediaLut(custom), 54) << "a calibratable base needs the set's reference POP";
    ASSERT_EQ(custom.PutReferencePop(CReferencePOP()), 0u);
    ASSERT_EQ(SetBaseMediaLut(custom), 0);
    std::string patchSet;
    ASSERT_EQ(custom.PullMitParam(key, CMitData::MitParamId(22), patchSet), 0u);
    EXPECT_EQ(patchSet, "PATCH-B");
    EXPECT_EQ(testsupport::ReadFile(destination / "photo_lut.bin"), "photo_lut.bin of B");
    EXPECT_EQ(testsupport::ReadFile(destination / "cad_lut.bin"), "cad_lut.bin of B");
}

TEST_F(TestPrintMediaTest, BaseThatCannotBeCalibratedGivesOnlyItsLutFiles)
{
    master.Add("C", PhotoProofHmi("", "A", "B"));
    AddBase(master, "B", "0", {"photo_lut.bin"});
    // No reference POP is put here and the call still returns 0. "OWN" has to survive, since a
    // base of kind "0" passes on no patch set.
    const std::string key = custom.Add("C", PhotoProofHmi("", "A", "B"), {{2, "B"}, {22, "OWN"}});
    custom.PutConvertedMediaIdList({key});
    fs::create_directories(dir.Path() / "custom" / "spread-C" / "spread-C");
    ASSERT_EQ(SetBaseMediaLut(custom), 0);
    std::string patchSet;
    ASSERT_EQ(custom.PullMitParam(key, CMitData::MitParamId(22), patchSet), 0u);
    EXPECT_EQ(patchSet, "OWN");
    EXPECT_TRUE(fs::exists(dir.Path() / "custom" / "spread-C" / "spread-C" / "photo_lut.bin"));
    // With no converted media listed there is nothing to give the files to, and the result is the
    // same 54 as for a missing reference POP.
    custom.PutConvertedMediaIdList({});
    EXPECT_EQ(SetBaseMediaLut(custom), 54);
}

TEST_F(TestPrintMediaTest, MinorParameterTexts)
{
    const std::string key = custom.Add("C", PhotoProofHmi("", "A", "B"),
                                       {{16, "3"}, {29, "4"}, {28, "1"}, {17, "x1"}, {30, "2"}});
    struct Case {
        int32_t parameter;
        bool found;
        std::string text;
    };
    // The text is compared for parameter 16 only, where the stored "3" reads "Standard". The other
    // rows check just the return value: 28 is found, while 29, 17 and 30 are not, although the
    // media holds a value for each.
    for (const Case& c : {Case{16, true, "Standard"}, Case{29, false, ""}, Case{28, true, ""},
                          Case{17, false, ""}, Case{30, false, ""}}) {
        std::string text = "unchanged";
        EXPECT_EQ(GetCustomMinorParam(key, custom, c.parameter, text), c.found) << c.parameter;
        if (c.parameter == 16) {
            EXPECT_EQ(text, c.text);
        }
    }
}

}  // namespace
