// Direct edits and reads of HMI files over the real XML library, on the
// shared HMI fixtures and small variants of them; every edited file is read
// back by xmllint, and a refused edit leaves the file byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/xml_access/hmi_xml_edits.h"
#include "tests/support/test_support.h"
#include "tests/xml_access/xml_access_oracle.h"

namespace {

// Reads from the source tree; the tests edit only the copies that Write puts in their temporary
// folder, so the shared fixtures stay as they are for other tests.
std::string FixtureText(const std::string& name)
{
    return testsupport::ReadFile(testsupport::SourceFolder() / "tests/fixtures/media/hmi" / name);
}

// `text` with its one occurrence of `from` replaced by `to`.
std::string Variant(std::string text, const std::string& from, const std::string& to)
{
    // Both checks on the search text are non-fatal, so a wrong `from` marks the test as failed but
    // the function still returns a text.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A second occurrence would leave it unclear which mode a case has changed. When nothing was
    // found, `at + 1` wraps to 0 and this search again finds nothing.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    // The guard matters because replace at npos would throw and hide the failure reported above.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// HMI1 without its monochrome colour mode.
std::string ColourOnlyHmi1()
{
    // Cuts from the monochrome start tag up to the last closing medium tag, so the monochrome mode
    // has to be the last child of medium. If the start tag were absent, erase would throw instead
    // of returning the text uncut.
    std::string text = FixtureText("HMI1.xml");
    size_t from = text.find("  <printcolormode type=\"monochrome\">");
    size_t to = text.rfind("</medium>");
    text.erase(from, to - from);
    return text;
}

class HmiXmlEditsTest : public ::testing::Test {
protected:
    // The name is a parameter because ReadDefaultPrintPurpose gives different results for the same
    // text under different file names. Cases that keep the default name overwrite one and the same
    // file.
    std::filesystem::path Write(const std::string& text, const std::string& name = "HMI1.xml")
    {
        auto file = dir / name;
        testsupport::WriteFile(file, text);
        return file;
    }

    testsupport::TempDir dir;
};

TEST(HmiListHelpers, SplitRemoveAndJoin)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Splitting keeps empty pieces: "a,,b," has three commas and so gives four pieces, and an
    // empty text gives one empty piece instead of none.
    const Case cases[] = {
        {"1,2,3", {"1", "2", "3"}}, {"1", {"1"}},       {"", {""}},
        {"a,,b,", {"a", "", "b", ""}}, {",", {"", ""}},
    };
    for (const auto& c : cases) {
        // The piece put in beforehand shows that SplitString appends to the list it is given and
        // does not clear it.
        std::vector<std::string> pieces{"kept"};
        SplitString(c.text, ',', pieces);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
    std::vector<std::string> list{"2", "1", "2", "3"};
    // Both entries "2" go, not just the first, which is why the join below gives "1,3". The return
    // value tells whether anything was removed.
    EXPECT_TRUE(RemoveStringFromList(list, "2"));
    EXPECT_FALSE(RemoveStringFromList(list, "4"));
    std::string joined;
    JoinWithComma(list, joined);
    EXPECT_EQ(joined, "1,3");
    // Joining an empty list leaves the output untouched, so a caller that reuses a string must
    // clear it first or it keeps the old text.
    joined = "x";
    JoinWithComma({}, joined);
    EXPECT_EQ(joined, "x");
}

// One call edits two modes. In the colour mode "1,2,3" becomes "2,3" and its default "2" stays; in
// the monochrome mode the list ends up empty, and the element stays without text.
TEST_F(HmiXmlEditsTest, RemovesAQualityFromTheColourAndTheMonochromeMode)
{
    auto file = Write(FixtureText("HMI1.xml"));
    // The steps are fatal because the expressions below mean nothing on a file that was not edited
    // or cannot be parsed.
    ASSERT_EQ(RemovePrintQuality(file.string(), "1"), kHmiXmlOk);
    ASSERT_TRUE(xmltest::IsWellFormed(file));
    struct Check {
        const char* expression;
        const char* value;
    };
    // The totals at the end guard the reach of the edit: if it went beyond the first list of a
    // mode, or touched the CMYK qualities, the counts or the borderless ON list would change.
    const Check checks[] = {
        // The first list of each mode and the quality beside it.
        {"string((//printcolormode[@type='color']//availableprintquality_rgb)[1])", "2,3"},
        {"string((//printcolormode[@type='color']//availableprintquality_rgb)[1]/@default)", "2"},
        {"count(//borderlessprint[@type='OFF']/print_purpose[@type='photo']/printquality_rgb)", "2"},
        {"count(//borderlessprint[@type='OFF']/print_purpose[@type='photo']/printquality_rgb[@type='1'])", "0"},
        {"string(//printcolormode[@type='monochrome']//availableprintquality_rgb)", ""},
        {"count(//printcolormode[@type='monochrome']//printquality_rgb)", "0"},
        // Nothing else.
        {"count(//printquality_rgb)", "5"},
        {"string(//borderlessprint[@type='ON']//availableprintquality_rgb)", "2,3"},
        {"count(//printquality_cmyk_1DLUT)", "1"},
    };
    for (const auto& c : checks) EXPECT_EQ(xmltest::Xmllint(file, c.expression), c.value) << c.expression;
}

// A removal needs the quality in the list of both modes and an element of that type beside the
// list. If one part is lacking the answer is kHmiXmlMissing and neither mode is changed on disk.
TEST_F(HmiXmlEditsTest, RefusesToRemoveAQualityThatAModeDoesNotHold)
{
    const std::string hmi1 = FixtureText("HMI1.xml");
    struct Case {
        const char* what;
        std::string text;
        std::string quality;
    };
    // In the last case the lists still name "1", but the element beside one of them is retyped to
    // 7. The search text runs over three lines because Variant accepts only a text that occurs
    // once.
    const Case cases[] = {
        // Only the colour list holds it: reporting 0 here would claim a
        // removal that was never saved.
        {"colour only", hmi1, "2"},
        {"first colour list lacks it", hmi1, "4"},
        {"no list holds it", hmi1, "9"},
        {"no monochrome mode", ColourOnlyHmi1(), "1"},
        {"no RGB quality list", FixtureText("HMI3.xml"), "1"},
        {"no element beside the list",
         Variant(hmi1, "<printquality_rgb type=\"1\">\n          <operationflag>0</operationflag>\n"
                       "          <availableresolution default=\"600\">300,600</availableresolution>",
                 "<printquality_rgb type=\"7\">\n          <operationflag>0</operationflag>\n"
                 "          <availableresolution default=\"600\">300,600</availableresolution>"),
         "1"},
    };
    for (const auto& c : cases) {
        // Writing the text again gives each case a fresh start, whatever the case before it did to
        // the file.
        auto file = Write(c.text);
        EXPECT_EQ(RemovePrintQuality(file.string(), c.quality), kHmiXmlMissing) << c.what;
        // Comparing bytes is stricter than comparing XML: it would also catch a save that keeps
        // the content but changes blanks or quotes.
        EXPECT_EQ(testsupport::ReadFile(file), c.text) << c.what;
    }
}

// The type appears in three spellings: plain in the list, as an entity in the attribute and plain
// in the argument. They are equal only after parsing, and an XPath literal in single quotes would
// end at the apostrophe.
TEST_F(HmiXmlEditsTest, RemovesAQualityWhoseTypeHoldsAQuote)
{
    // Starting without the monochrome mode leaves room for a hand-written one below, which the
    // removal needs because it wants the quality in both modes.
    std::string text = ColourOnlyHmi1();
    text = Variant(text, "default=\"2\">1,2,3</availableprintquality_rgb>",
                   "default=\"2\">1,it's,3</availableprintquality_rgb>");
    text = Variant(text, "<printquality_rgb type=\"2\" threeposition=\"M\">",
                   "<printquality_rgb type=\"it&apos;s\" threeposition=\"M\">");
    // A monochrome mode that lists the same type.
    text = Variant(text, "</medium>",
                   "  <printcolormode type=\"monochrome\"><availableprintquality_rgb>it's</availableprintquality_rgb>"
                   "<printquality_rgb type=\"it's\"/></printcolormode>\n</medium>");
    auto file = Write(text);
    ASSERT_EQ(RemovePrintQuality(file.string(), "it's"), kHmiXmlOk);
    // The colour list "1,it's,3" loses its middle entry and keeps no double comma.
    EXPECT_EQ(xmltest::Xmllint(file, "string((//availableprintquality_rgb)[1])"), "1,3");
    // The literal stands in double quotes here because the value itself holds a single one.
    EXPECT_EQ(xmltest::XmllintCount(file, "//printquality_rgb[@type=\"it's\"]"), 0);
    // Two elements had the type, one in each mode. The five left are the colour elements of other
    // types.
    EXPECT_EQ(xmltest::XmllintCount(file, "//printquality_rgb"), 5);
}

// The purpose and the quality are cut in both borderless branches, and each default is moved to
// the value that remains.
TEST_F(HmiXmlEditsTest, CutsTheFileDownToOnePurposeAndQuality)
{
    auto file = Write(ColourOnlyHmi1());
    // Purpose 0 is photo. The quality number is one less than the type it selects, not a position
    // in the list: 1 selects type "2", also in the ON list "2,3", where position 1 would be "3".
    ASSERT_EQ(KeepOnlySelectedQuality(file.string(), 0, 1), kHmiXmlOk);
    ASSERT_TRUE(xmltest::IsWellFormed(file));
    struct Check {
        const char* expression;
        const char* value;
    };
    // Lists and elements are checked separately, since a list cut to "2" beside leftover elements
    // of other types would contradict itself.
    const Check checks[] = {
        {"string((//availableprint_purpose)[1])", "photo"},
        {"string((//availableprint_purpose)[1]/@default)", "photo"},
        {"count(//print_purpose)", "2"},
        {"count(//print_purpose[@type='proof'])", "0"},
        {"string(//borderlessprint[@type='OFF']//availableprintquality_rgb)", "2"},
        {"string(//borderlessprint[@type='OFF']//availableprintquality_rgb/@default)", "2"},
        {"string(//borderlessprint[@type='ON']//availableprintquality_rgb)", "2"},
        {"string(//borderlessprint[@type='ON']//availableprintquality_rgb/@default)", "2"},
        {"count(//printquality_rgb)", "2"},
        {"count(//printquality_rgb[@type='2'])", "2"},
        {"count(//printquality_cmyk_1DLUT)", "1"},  // only the RGB qualities are cut
    };
    for (const auto& c : checks) EXPECT_EQ(xmltest::Xmllint(file, c.expression), c.value) << c.expression;
}

// Types that mean all are kept whatever is selected, here in the two spellings "ALL" and "All".
// Purpose 0 and quality 0 select photo and type "1".
TEST_F(HmiXmlEditsTest, KeepsQualitiesAndPurposesTypedAll)
{
    const std::string text = R"(<medium>
  <printcolormode type="color">
    <availableprint_purpose default="cad">photo,cad</availableprint_purpose>
    <print_purpose type="ALL">
      <availableprintquality_rgb default="2">1,2</availableprintquality_rgb>
      <printquality_rgb type="1"/><printquality_rgb type="All"/><printquality_rgb type="2"/>
    </print_purpose>
    <print_purpose type="cad"><availableprintquality_rgb default="1">1</availableprintquality_rgb></print_purpose>
  </printcolormode>
</medium>)";
    auto file = Write(text);
    // No print_purpose is typed photo, so the one typed ALL survives and the cad one goes,
    // although cad was the default. Inside it the elements typed 1 and All stay, and 2 goes.
    ASSERT_EQ(KeepOnlySelectedQuality(file.string(), 0, 0), kHmiXmlOk);
    EXPECT_EQ(xmltest::Xmllint(file, "string(//availableprint_purpose/@default)"), "photo");
    EXPECT_EQ(xmltest::XmllintCount(file, "//print_purpose"), 1);
    EXPECT_EQ(xmltest::Xmllint(file, "string(//availableprintquality_rgb)"), "1");
    EXPECT_EQ(xmltest::Xmllint(file, "string(//availableprintquality_rgb/@default)"), "1");
    // The positions show that the two remaining elements keep their order.
    EXPECT_EQ(xmltest::Xmllint(file, "string(//printquality_rgb[1]/@type)"), "1");
    EXPECT_EQ(xmltest::Xmllint(file, "string(//printquality_rgb[2]/@type)"), "All");
    EXPECT_EQ(xmltest::XmllintCount(file, "//printquality_rgb"), 2);
}

// A purpose number without a name gives kHmiXmlBadArgument whatever the file holds; the other
// cases are misfits of the file and give kHmiXmlMissing.
TEST_F(HmiXmlEditsTest, LeavesTheFileWhenItCannotBeCutDown)
{
    const std::string colourOnly = ColourOnlyHmi1();
    struct Case {
        const char* what;
        std::string text;
        int32_t purpose;
        int32_t quality;
        int result;
    };
    // Purpose 4 is refused here, though ReadDefaultPrintPurpose reports it for "all". Quality 4
    // selects type "5", which the list lacks. The untyped purpose is the proof one, not the
    // selected photo, and still stops the whole cut.
    const Case cases[] = {
        {"purpose 1 has no name", colourOnly, 1, 0, kHmiXmlBadArgument},
        {"purpose 4 has no name", colourOnly, 4, 0, kHmiXmlBadArgument},
        {"the monochrome mode lists only cad", FixtureText("HMI1.xml"), 0, 1, kHmiXmlMissing},
        {"quality 5 is not listed", colourOnly, 0, 4, kHmiXmlMissing},
        {"a list without default",
         Variant(colourOnly, "<availableprint_purpose default=\"photo\">photo,proof",
                 "<availableprint_purpose>photo,proof"),
         0, 1, kHmiXmlMissing},
        {"a purpose without type", Variant(colourOnly, "<print_purpose type=\"proof\">", "<print_purpose>"), 0, 1,
         kHmiXmlMissing},
        {"no colour mode at all", "<medium><format_version>1</format_version></medium>", 0, 0, kHmiXmlMissing},
    };
    for (const auto& c : cases) {
        auto file = Write(c.text);
        EXPECT_EQ(KeepOnlySelectedQuality(file.string(), c.purpose, c.quality), c.result) << c.what;
        // Some misfits lie beside parts that could be cut, so an edit saved halfway would show up
        // here.
        EXPECT_EQ(testsupport::ReadFile(file), c.text) << c.what;
    }
}

// The default is turned into a number: photo 0, cad 2, fluorescence 3, all 4. The attribute name
// and the file name HMI2.xml match in any case, but the value does not: "Photo" is not found.
TEST_F(HmiXmlEditsTest, ReadsTheDefaultPrintPurpose)
{
    const std::string hmi1 = FixtureText("HMI1.xml");
    const std::string hmi2 = FixtureText("HMI2.xml");
    // The list text belongs to the search string so that it matches in one place only, as Variant
    // demands.
    const std::string colourDefault = "<availableprint_purpose default=\"photo\">photo,proof";
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        int result;
        int32_t id;  // -2: the item stays as it was
    };
    // The same HMI2 text succeeds as HMI2.xml and fails as HMI1.xml, so the file name decides
    // whether a mode typed all may be used.
    const Case cases[] = {
        {"colour mode", hmi1, "HMI1.xml", kHmiXmlOk, 0},
        {"cad", Variant(hmi1, colourDefault, "<availableprint_purpose default=\"cad\">photo,proof"), "HMI1.xml",
         kHmiXmlOk, 2},
        {"all", Variant(hmi1, colourDefault, "<availableprint_purpose default=\"all\">photo,proof"), "HMI1.xml",
         kHmiXmlOk, 4},
        {"attribute name in capitals",
         Variant(hmi1, colourDefault, "<availableprint_purpose DEFAULT=\"fluorescence\">photo,proof"), "HMI1.xml",
         kHmiXmlOk, 3},
        {"the all mode of HMI2", hmi2, "HMI2.xml", kHmiXmlOk, 0},
        {"the all mode of hmi2 in other letters", hmi2, "hmi2.XML", kHmiXmlOk, 0},
        {"an all mode outside HMI2", hmi2, "HMI1.xml", kHmiXmlMissing, -2},
        {"a name that differs in case",
         Variant(hmi1, colourDefault, "<availableprint_purpose default=\"Photo\">photo,proof"), "HMI1.xml",
         kHmiXmlMissing, -2},
        {"no default", Variant(hmi1, colourDefault, "<availableprint_purpose>photo,proof"), "HMI1.xml",
         kHmiXmlMissing, -2},
        {"not well-formed", "<medium>", "HMI1.xml", kHmiXmlMissing, -2},
    };
    for (const auto& c : cases) {
        // The item starts with an id, a child and a value, so that the checks can tell an item
        // that was reset from one left alone.
        CHmiInfoBase item(9);
        item.GetChildren().emplace(1, CHmiInfoBase(1));
        item.GetValues()[0] = "old";
        auto file = Write(c.text, c.name);
        EXPECT_EQ(ReadDefaultPrintPurpose(file.string(), item), c.result) << c.what;
        if (c.id == -2) {
            EXPECT_EQ(item.GetId(), 9) << c.what;
            EXPECT_EQ(item.GetChildren().size(), 1u) << c.what;
        } else {
            // Success resets the item as well as setting the id: the child and the value from
            // before must be gone.
            EXPECT_EQ(item.GetId(), c.id) << c.what;
            EXPECT_TRUE(item.GetChildren().empty()) << c.what;
            EXPECT_TRUE(item.GetValues().empty()) << c.what;
        }
        // Removed so that the next case, whose file name may differ only in case, starts with an
        // empty folder.
        std::filesystem::remove(file);
    }
}

// Each operation is run against bad paths, an absent library and libraries lacking one function.
// The result codes depend on the operation, so callers cannot treat them alike.
TEST_F(HmiXmlEditsTest, RefusesPathsAndLibrariesItCannotUse)
{
    auto file = Write(FixtureText("HMI1.xml"));
    // Taken once before the loop and compared once after it; this covers the cases together
    // because they share this file.
    const std::string before = testsupport::ReadFile(file);
    const std::string path = file.string();
    const std::filesystem::path absent = testsupport::BinaryFolder() / "libqunbclxmlpxd_absent.so";
    using xmlaccesstest::StubLacking;
    enum Operation { Remove, Keep, Read };
    struct Case {
        const char* what;
        std::filesystem::path library;  // empty: the real one
        Operation operation;
        std::string path;
        int result;
    };
    // Without a library Keep answers kHmiXmlBadArgument, while Remove and Read answer
    // kHmiXmlMissing. With a function lacking, the listed operations answer kHmiXmlBadArgument.
    // The byte 0xff cannot occur in UTF-8, which makes that path invalid.
    const Case cases[] = {
        {"empty path", {}, Remove, "", kHmiXmlBadArgument},
        {"empty path", {}, Keep, "", kHmiXmlBadArgument},
        {"empty path", {}, Read, "", kHmiXmlBadArgument},
        {"path not UTF-8", {}, Remove, (dir / "\xff.xml").string(), kHmiXmlBadArgument},
        {"missing file", {}, Remove, (dir / "missing.xml").string(), kHmiXmlMissing},
        {"missing file", {}, Keep, (dir / "missing.xml").string(), kHmiXmlMissing},
        {"missing file", {}, Read, (dir / "missing.xml").string(), kHmiXmlMissing},
        {"no library", absent, Remove, path, kHmiXmlMissing},
        {"no library", absent, Keep, path, kHmiXmlBadArgument},
        {"no library", absent, Read, path, kHmiXmlMissing},
        {"no xpModifyNode", StubLacking("xpModifyNode"), Remove, path, kHmiXmlBadArgument},
        {"no xpModifyNode", StubLacking("xpModifyNode"), Keep, path, kHmiXmlBadArgument},
        {"no xpModifyNode", StubLacking("xpModifyNode"), Read, path, kHmiXmlBadArgument},
        {"no xpReadNode", StubLacking("xpReadNode"), Remove, path, kHmiXmlBadArgument},
        {"no xpReadNode", StubLacking("xpReadNode"), Read, path, kHmiXmlBadArgument},
        {"no xpListGetNext", StubLacking("xpListGetNext"), Keep, path, kHmiXmlBadArgument},
    };
    for (const auto& c : cases) {
        // Lives inside the loop body, so its destructor drops the replacement before the next
        // case. An empty library path leaves the optional empty and the real library in use.
        std::optional<xmlaccesstest::ScopedXmlLibrary> library;
        if (!c.library.empty()) library.emplace(c.library);
        CHmiInfoBase item;
        int result = c.operation == Remove ? RemovePrintQuality(c.path, "1")
                     : c.operation == Keep ? KeepOnlySelectedQuality(c.path, 0, 1)
                                           : ReadDefaultPrintPurpose(c.path, item);
        // The message prints the operation as its number: 0 Remove, 1 Keep, 2 Read.
        EXPECT_EQ(result, c.result) << c.what << " / operation " << c.operation;
    }
    EXPECT_EQ(testsupport::ReadFile(file), before);
}

}  // namespace
