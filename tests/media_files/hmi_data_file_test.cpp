// ReadHmiData, WriteHmiData and GetDefaultPrintQuality against the media
// library on the HMI fixtures; what is written is read back by the library
// and by xmllint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/media_files/media_file_parser.h"
#include "tests/media_files/media_files_support.h"
#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using mediatest::Copy;
using mediatest::Fixture;
using mediatest::Variant;

// The whole tree as text: ids, values, numbers and allowed ids, which the
// tree's own comparison leaves out.
std::string Dump(const CHmiInfoBase& node, const std::string& indent = "")
{
    // One line per node, with a letter before each key to keep the kinds apart: value 0 prints as
    // " v0=Glossy_Q1.icc", number 2 holding 3 as " n2=3".
    std::string text = indent + std::to_string(node.GetId()) + " allowed[";
    for (int32_t id : node.GetAllowedChildIds()) text += std::to_string(id) + ",";
    text += "]";
    for (const auto& [key, value] : node.GetValues()) text += " v" + std::to_string(key) + "=" + value;
    for (const auto& [key, value] : node.GetNumbers()) text += " n" + std::to_string(key) + "=" + std::to_string(value);
    text += "\n";
    // Children follow their parent two spaces deeper, so the same nodes nested differently give
    // different text.
    for (const auto& [id, child] : node.GetChildren()) text += Dump(child, indent + "  ");
    return text;
}

// Adds the header items, input bins and listed colour modes to the trees. Media names are not
// included, so a comparison of dumps says nothing about them.
std::string Dump(const CHmiData& data)
{
    std::string text;
    for (const auto& [key, value] : data.GetHeaderItems()) text += "h" + std::to_string(key) + "=" + value + "\n";
    for (const std::string& bin : data.GetInputBinList()) text += "bin " + bin + "\n";
    for (int32_t id : data.GetColorModeIds()) text += "mode " + std::to_string(id) + "\n";
    for (const auto& [id, mode] : data.GetPrintColorModes()) text += Dump(mode);
    return text;
}

const CHmiInfoBase& Child(const CHmiInfoBase& node, int32_t id)
{
    // at() throws for an id that is absent, so a wrong step ends the test instead of yielding an
    // empty node. The result refers into the tree, so the media must outlive it.
    return node.GetChildren().at(id);
}

class HmiDataTest : public mediafiles::MediaFilesTest {};

TEST_F(HmiDataTest, ReadsTheTree)
{
    CMiniPOP media;
    ASSERT_EQ(ReadHmiData(media, Fixture("hmi/HMI1.xml").string(), nullptr), PARSE_SUCCESS);
    const CHmiData& hmi = media.GetHmiData();
    EXPECT_EQ(hmi.GetHeaderItems(), (std::map<int32_t, std::string>{{0, "1.10"}, {1, "7"}, {2, "roll1"}}));
    EXPECT_EQ(hmi.GetInputBinList(), (std::vector<std::string>{"roll1", "roll2", "sheet"}));
    EXPECT_EQ(hmi.GetColorModeIds(), (std::vector<int32_t>{0, 1}));
    const CHmiInfoBase& color = hmi.GetPrintColorModes().at(0);
    EXPECT_EQ(color.GetAllowedChildIds(), (std::vector<int32_t>{0, 1}));
    // Below a colour mode come the borderless setting, the print purpose and the quality, so two
    // steps from `color` reach a purpose.
    const CHmiInfoBase& photo = Child(Child(color, 0), 0);
    EXPECT_EQ(photo.GetAllowedChildIds(), (std::vector<int32_t>{0, 1, 2}));
    const CHmiInfoBase& quality = Child(photo, 0);
    EXPECT_EQ(quality.GetValues().at(0), "Glossy_Q1.icc");
    // The resolutions are combined into one number: 300 alone is 1, 300 together with 600 is 3.
    EXPECT_EQ(quality.GetNumbers(), (std::map<int32_t, int32_t>{{1, 1}, {2, 3}}));  // default 300; 300,600
    // Ids count from 0 while the file's quality types count from 1, so quality "4" is child 3.
    EXPECT_EQ(Child(Child(color, 0), 1).GetChildren().count(3), 1u);  // proof, quality "4"
    EXPECT_EQ(Child(Child(hmi.GetPrintColorModes().at(1), 0), 2).GetChildren().size(), 1u);  // monochrome cad
}

TEST_F(HmiDataTest, ExtendedReadAddsQualityLevels)
{
    // Quality type 1 gets "fine" and type 2 gets "FINE", so one file covers both the accepted
    // spelling and one that differs only in letter case. Type 3 keeps what the fixture has.
    const auto file = Variant(dir, "hmi/HMI1.xml",
                              {{"type=\"1\" threeposition=\"L\"", "type=\"1\" threeposition=\"fine\""},
                               {"type=\"2\" threeposition=\"M\"", "type=\"2\" threeposition=\"FINE\""}});
    CMiniPOP media;
    const int32_t extended = 1;
    ASSERT_EQ(ReadHmiData(media, file.string(), &extended), PARSE_SUCCESS);
    const CHmiInfoBase& photo = Child(Child(media.GetHmiData().GetPrintColorModes().at(0), 0), 0);
    // The level is stored as number 3 of the quality node, an entry that a plain read does not
    // create.
    EXPECT_EQ(Child(photo, 0).GetNumbers().at(3), 1);
    // A level of another spelling, or none, changes nothing.
    EXPECT_EQ(Child(photo, 1).GetNumbers().count(3), 0u);
    EXPECT_EQ(Child(photo, 2).GetNumbers().count(3), 0u);

    // The flag's value counts, not just the pointer: a pointer to 0 reads the same file without
    // levels.
    const int32_t plain = 0;
    CMiniPOP other;
    ASSERT_EQ(ReadHmiData(other, file.string(), &plain), PARSE_SUCCESS);
    EXPECT_EQ(Child(Child(Child(other.GetHmiData().GetPrintColorModes().at(0), 0), 0), 0).GetNumbers().count(3), 0u);
}

TEST_F(HmiDataTest, ReadFailuresLeaveTheMediaAsItWas)
{
    CMiniPOP media;
    // Loads a different fixture first, so a failed read has real content that it could damage.
    ASSERT_EQ(ReadHmiData(media, Fixture("hmi/HMI3.xml").string(), nullptr), PARSE_SUCCESS);
    const std::string before = Dump(media.GetHmiData());
    struct Case {
        const char* what;
        std::string path;
    };
    // The start tag and end tag are renamed together, which keeps the first file well-formed. It
    // therefore fails for the missing borderlessprint element and not as broken XML.
    const Case cases[] = {
        {"colour mode without borderless items",
         Variant(dir, "hmi/HMI1.xml",
                 {{"<borderlessprint type=\"OFF\">\n      <availableprint_purpose default=\"cad\">",
                   "<other type=\"OFF\">\n      <availableprint_purpose default=\"cad\">"},
                  {"</print_purpose>\n    </borderlessprint>\n  </printcolormode>\n</medium>",
                   "</print_purpose>\n    </other>\n  </printcolormode>\n</medium>"}},
                 "no_borderless.xml")
             .string()},
        {"missing file", (dir / "missing.xml").string()},
        {"empty path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadHmiData(media, c.path, nullptr), PARSE_ERR_READ_HMI);
        // A read that fails part of the way through must not leave a half-filled tree, so the dump
        // has to equal the one taken before.
        EXPECT_EQ(Dump(media.GetHmiData()), before);
    }
}

TEST_F(HmiDataTest, WrittenTreeReadsBackTheSame)
{
    for (const char* fixture : {"hmi/HMI1.xml", "hmi/HMI2.xml", "hmi/HMI3.xml"}) {
        SCOPED_TRACE(fixture);
        CMiniPOP media;
        ASSERT_EQ(ReadHmiData(media, Fixture(fixture).string(), nullptr), PARSE_SUCCESS);
        // The write goes to a copy in the temporary folder, which leaves the shared fixture
        // unchanged for other tests.
        const auto copy = Copy(dir, fixture, "written.xml");
        ASSERT_EQ(WriteHmiData(media, copy.string()), PARSE_SUCCESS);
        EXPECT_TRUE(xmltest::IsWellFormed(copy));
        // Reads into a new object, so nothing from `media` can stand in for data that the file
        // lacks.
        CMiniPOP back;
        ASSERT_EQ(ReadHmiData(back, copy.string(), nullptr), PARSE_SUCCESS);
        EXPECT_EQ(Dump(back.GetHmiData()), Dump(media.GetHmiData()));
    }
}

TEST_F(HmiDataTest, WritesEditsAndTheAllItemAlone)
{
    CMiniPOP media;
    ASSERT_EQ(ReadHmiData(media, Fixture("hmi/HMI2.xml").string(), nullptr), PARSE_SUCCESS);
    CHmiData& hmi = media.GetHmiData();
    ASSERT_EQ(hmi.GetColorModeIds(), (std::vector<int32_t>{0, 1}));
    // A single digit is padded on writing: "7" becomes "07" in the file.
    hmi.SetHeaderItem(CHmiData::MEDIUM_CATEGORY, "7");
    hmi.SetInputBinList({"roll1", "sheet"});
    hmi.SetHeaderItem(CHmiData::DEFAULT_INPUT_BIN, "roll1");
    // Colour modes of the listed ids beside the "all" item are not written.
    const CHmiInfoBase& all = hmi.GetPrintColorModes().at(2);
    // Modes 0 and 1 get the full content of the "all" item, so they are complete in themselves. If
    // they are left out of the file, it is because of the "all" item and not because they are
    // empty.
    for (int32_t id : {0, 1}) {
        CHmiInfoBase mode(id);
        mode.GetAllowedChildIds() = all.GetAllowedChildIds();
        mode.GetChildren() = all.GetChildren();
        hmi.SetPrintColorMode(mode);
    }
    const auto copy = Copy(dir, "hmi/HMI2.xml", "written.xml");
    ASSERT_EQ(WriteHmiData(media, copy.string()), PARSE_SUCCESS);

    EXPECT_EQ(xmltest::Xmllint(copy, "string(/medium/medium_category)"), "07");
    EXPECT_EQ(xmltest::Xmllint(copy, "string(/medium/availableinputbinid)"), "roll1,sheet");
    EXPECT_EQ(xmltest::Xmllint(copy, "string(/medium/availableinputbinid/@default)"), "roll1");
    // Three colour modes are in memory, 0, 1 and the "all" item 2, but one element is written.
    EXPECT_EQ(xmltest::XmllintCount(copy, "/medium/printcolormode"), 1);
    EXPECT_EQ(xmltest::Xmllint(copy, "string(/medium/printcolormode/@type)"), "all");
    // The list of available modes is written from the listed ids, independently of the "all" item:
    // 0 gives "color" and 1 gives "monochrome".
    EXPECT_EQ(xmltest::Xmllint(copy, "string(/medium/availableprintcolormode)"), "color,monochrome");
}

TEST_F(HmiDataTest, WriteFailures)
{
    CMiniPOP read;
    ASSERT_EQ(ReadHmiData(read, Fixture("hmi/HMI1.xml").string(), nullptr), PARSE_SUCCESS);
    const auto copy = Copy(dir, "hmi/HMI1.xml", "written.xml");
    const std::string before = testsupport::ReadFile(copy);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(CHmiData&);
    };
    // Each edit breaks one thing in a tree that is otherwise writable. In the last case the ids 0,
    // 1 and 3 are listed, but there is no colour mode 3 to write.
    const Case cases[] = {
        {"format version of 8 characters", [](CHmiData& h) { h.SetHeaderItem(CHmiData::FORMAT_VERSION, "1.100000"); }},
        {"category not a number", [](CHmiData& h) { h.SetHeaderItem(CHmiData::MEDIUM_CATEGORY, "seven"); }},
        {"no input bins", [](CHmiData& h) { h.SetInputBinList({}); }},
        {"no colour modes listed", [](CHmiData& h) { h.SetColorModeIds({}); }},
        {"listed colour mode missing", [](CHmiData& h) { h.SetColorModeIds({0, 1, 3}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits a copy, so the faults do not add up from case to case and `read` stays good for
        // the final write.
        CMiniPOP media = read;
        c.edit(media.GetHmiData());
        EXPECT_EQ(WriteHmiData(media, copy.string()), PARSE_ERR_WRITE_HMI);
        // A refused write must leave the existing file byte for byte as it was, not truncated or
        // partly updated.
        EXPECT_EQ(testsupport::ReadFile(copy), before);
    }
    CMiniPOP media = read;
    // The longest format version accepted: "1.10000" has 7 characters, while "1.100000" with 8 was
    // refused above.
    media.GetHmiData().SetHeaderItem(CHmiData::FORMAT_VERSION, "1.10000");
    EXPECT_EQ(WriteHmiData(media, copy.string()), PARSE_SUCCESS);
}

TEST_F(HmiDataTest, DefaultPrintQuality)
{
    const std::string file = Fixture("hmi/HMI1.xml").string();
    struct Case {
        int32_t borderless;
        int32_t purpose;
        int32_t result;
        int32_t quality;
    };
    // Purpose 4 has no default to report for borderless setting 1, so the call fails and the
    // caller's -1 stays in place.
    const Case cases[] = {{1, 1, PARSE_SUCCESS, 1}, {2, 1, PARSE_SUCCESS, 2}, {1, 4, PARSE_ERR_READ_HMI, -1}};
    for (const Case& c : cases) {
        // Set again for each case, so a quality found earlier cannot pass for the untouched value.
        int32_t quality = -1;
        EXPECT_EQ(GetDefaultPrintQuality(file, c.borderless, c.purpose, quality), c.result);
        EXPECT_EQ(quality, c.quality);
    }
    int32_t quality = -1;
    EXPECT_EQ(GetDefaultPrintQuality("", 1, 1, quality), PARSE_ERR_READ_HMI);
}

}  // namespace
