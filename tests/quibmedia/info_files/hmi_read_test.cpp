// The basic HMI reader through the exports: the full fixture against
// xmllint's view of it, one small variant per missing or odd element, the
// default-print-quality lookup and the release of the basic record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using mediatest::Edit;
using mediatest::Fixture;
using mediatest::Variant;

class HmiReadTest : public ::testing::Test {
protected:
    mediatest::MediaLibrary media;
    testsupport::TempDir dir;
};

// Builds an XPath to one element. Positions in XPath start at 1, so 0 is free to mean that the
// path ends above that level: Path(1, 2) is "/medium/printcolormode[1]/borderlessprint[2]". Give
// the levels from the outside in, as a 0 in the middle would leave out a step and select nothing.
std::string Path(int mode, int borderless = 0, int purpose = 0, int quality = 0)
{
    std::string path = "/medium/printcolormode[" + std::to_string(mode) + "]";
    if (borderless > 0) path += "/borderlessprint[" + std::to_string(borderless) + "]";
    if (purpose > 0) path += "/print_purpose[" + std::to_string(purpose) + "]";
    if (quality > 0) path += "/printquality_rgb[" + std::to_string(quality) + "]";
    return path;
}

TEST_F(HmiReadTest, ReadsTheWholeTreeAsXmllintSelectsIt)
{
    const auto file = Fixture("hmi/HMI1.xml");
    HMI_DATA* data = nullptr;
    ASSERT_EQ(media.ReadHmiFile(file.c_str(), &data), 0u);
    ASSERT_NE(data, nullptr);

    EXPECT_STREQ(data->format_version, "1.10");
    // The text is "07". The basic record keeps it as a number, the extended one as text with its
    // leading zero.
    EXPECT_EQ(data->medium_category, 7);
    ASSERT_EQ(data->input_bin_count, 3u);
    EXPECT_STREQ(data->input_bins[0], "roll1");
    EXPECT_STREQ(data->input_bins[2], "sheet");
    EXPECT_STREQ(data->default_input_bin, "roll1");
    EXPECT_EQ(data->reserved, 0);
    EXPECT_EQ(data->print_color_modes, 3);

    // Every level: as many items as xmllint finds elements, in document
    // order, each quality with the profile name xmllint reads there.
    ASSERT_EQ(data->color_mode_count, static_cast<uint32_t>(xmltest::XmllintCount(file, "/medium/printcolormode")));
    // The loops walk the record and the XPath side by side. The expected values come from xmllint,
    // so the fixture can gain elements without a change here.
    for (uint32_t m = 0; m < data->color_mode_count; ++m) {
        const HMI_PRINT_COLOR_MODE& mode = data->color_mode_items[m];
        // The arrays count from 0 and XPath from 1. The inner levels shift their index in the same
        // way.
        const int mi = static_cast<int>(m) + 1;
        // Checked before the inner loop runs, so a wrong count ends the test instead of leading to
        // a read outside the array.
        ASSERT_EQ(mode.count, static_cast<uint32_t>(xmltest::XmllintCount(file, Path(mi) + "/borderlessprint")));
        for (uint32_t b = 0; b < mode.count; ++b) {
            const HMI_BORDERLESS_PRINT& borderless = mode.items[b];
            const int bi = static_cast<int>(b) + 1;
            ASSERT_EQ(borderless.count,
                      static_cast<uint32_t>(xmltest::XmllintCount(file, Path(mi, bi) + "/print_purpose")));
            for (uint32_t p = 0; p < borderless.count; ++p) {
                const HMI_PRINT_PURPOSE& purpose = borderless.items[p];
                const int pi = static_cast<int>(p) + 1;
                ASSERT_EQ(purpose.count,
                          static_cast<uint32_t>(xmltest::XmllintCount(file, Path(mi, bi, pi) + "/printquality_rgb")));
                for (uint32_t q = 0; q < purpose.count; ++q) {
                    const int qi = static_cast<int>(q) + 1;
                    EXPECT_EQ(purpose.items[q].output_icc,
                              xmltest::Xmllint(file, "string(" + Path(mi, bi, pi, qi) + "/output_icc)"));
                }
            }
        }
    }

    const HMI_PRINT_COLOR_MODE& color = data->color_mode_items[0];
    EXPECT_EQ(color.type, 1);
    EXPECT_EQ(color.borderless_modes, 3);
    const HMI_PRINT_PURPOSE& photo = color.items[0].items[0];
    EXPECT_EQ(color.items[0].print_purposes, 3);  // photo,proof
    EXPECT_EQ(photo.type, 1);
    // Qualities 1, 2 and 3 as the bits 1 | 2 | 4.
    EXPECT_EQ(photo.print_qualities, 7);
    EXPECT_EQ(photo.items[1].type, 2);
    // The bits for 600 and 1200 are 2 and 4, together 6; the default 600 is the 2.
    EXPECT_EQ(photo.items[1].resolutions, 6);  // 600,1200
    EXPECT_EQ(photo.items[1].default_resolution, 2);
    EXPECT_EQ(data->color_mode_items[1].type, 2);
    EXPECT_EQ(data->color_mode_items[1].items[0].items[0].type, 4);  // cad

    EXPECT_EQ(media.ReleaseHmiData(data), 0u);
}

// The branch that lacks something keeps what was read before the gap and zeros after it, and its
// siblings are read as usual. The extended reader refuses the whole file for several of the same
// gaps.
TEST_F(HmiReadTest, AMissingElementBelowTheMediumEndsItsBranchButStillSucceeds)
{
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::function<void(const HMI_DATA&)> check;
    };
    const Case cases[] = {
        {"empty input bins",
         {{">roll1,roll2,sheet<", "><"}},
         [](const HMI_DATA& d) {
             // Empty text still makes one entry, the empty string, so a count of 1 does not prove
             // that a usable bin is named.
             ASSERT_EQ(d.input_bin_count, 1u);
             EXPECT_STREQ(d.input_bins[0], "");
             EXPECT_EQ(d.color_mode_count, 2u);
         }},
        {"colour mode without type",
         {{"<printcolormode type=\"color\">", "<printcolormode>"}},
         [](const HMI_DATA& d) {
             ASSERT_EQ(d.color_mode_count, 2u);
             // The type comes first, so without it the element stays zeroed. It still takes its
             // place in the array, and callers have to expect items with type 0 and no children.
             EXPECT_EQ(d.color_mode_items[0].type, 0);
             EXPECT_EQ(d.color_mode_items[0].items, nullptr);
             EXPECT_EQ(d.color_mode_items[1].type, 2);  // the next one is still read
             EXPECT_EQ(d.color_mode_items[1].count, 1u);
         }},
        {"purpose without an RGB quality list",
         {{"<availableprintquality_rgb default=\"4\">4</availableprintquality_rgb>", ""}},
         [](const HMI_DATA& d) {
             const HMI_PRINT_PURPOSE& proof = d.color_mode_items[0].items[0].items[1];
             // The type was read before the missing list and is kept; the mask, the items and the
             // count after it stay 0.
             EXPECT_EQ(proof.type, 2);
             EXPECT_EQ(proof.print_qualities, 0);
             EXPECT_EQ(proof.items, nullptr);
             EXPECT_EQ(proof.count, 0u);
         }},
        {"quality without a profile",
         {{"<output_icc>Glossy_Q2.icc</output_icc>", ""}},
         [](const HMI_DATA& d) {
             const HMI_PRINT_QUALITY& q2 = d.color_mode_items[0].items[0].items[0].items[1];
             // The pointer is checked first because the string comparison below is about an empty
             // text, not about a null one.
             ASSERT_NE(q2.output_icc, nullptr);
             EXPECT_STREQ(q2.output_icc, "");
             // The quality keeps its other values: 600 and 1200 are still 2 | 4 = 6.
             EXPECT_EQ(q2.resolutions, 6);
         }},
        {"category 09", {{"<medium_category>07<", "<medium_category>09<"}},
         [](const HMI_DATA& d) { EXPECT_EQ(d.medium_category, 9); }},
        {"category 300 keeps its low 8 bits", {{"<medium_category>07<", "<medium_category>300<"}},
         [](const HMI_DATA& d) { EXPECT_EQ(d.medium_category, 44); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Variant(dir, "hmi/HMI1.xml", c.edits);
        HMI_DATA* data = nullptr;
        ASSERT_EQ(media.ReadHmiFile(file.c_str(), &data), 0u);
        ASSERT_NE(data, nullptr);
        c.check(*data);
        // Records with a cut-off branch must also release with 0: a null array with count 0 counts
        // as consistent.
        EXPECT_EQ(media.ReleaseHmiData(data), 0u);
    }
}

TEST_F(HmiReadTest, AFileThatCannotBeReadLeavesTheOutputAsItWas)
{
    // Captures the records from the first read on, as the counts after the loop cover the seven
    // cases together.
    faketransport::CapturedLog log;
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    // The variants are written while this table is built. Each has its own file name, since they
    // all exist side by side before the first read.
    const Case cases[] = {
        {"category -1", Variant(dir, "hmi/HMI1.xml", {{">07<", ">-1<"}}, "negative.xml")},
        {"category abc", Variant(dir, "hmi/HMI1.xml", {{">07<", ">abc<"}}, "letters.xml")},
        {"not well-formed", Variant(dir, "hmi/HMI1.xml", {{"</medium>", "</medum>"}}, "broken.xml")},
        {"no such file", dir / "absent.xml"},
        // Without an element of the medium itself the file is no usable
        // HMI file, not an empty record.
        {"no format_version",
         Variant(dir, "hmi/HMI1.xml", {{"<format_version>1.10</format_version>", ""}}, "noversion.xml")},
        {"input bins without default",
         Variant(dir, "hmi/HMI1.xml", {{"<availableinputbinid default=\"roll1\">", "<availableinputbinid>"}},
                 "nodefault.xml")},
        {"empty medium", dir / "empty.xml"},
    };
    // The table holds just the path, so the file has to exist before the loop starts. Without it
    // the last case would repeat the one for a missing file.
    testsupport::WriteFile(dir / "empty.xml", "<?xml version=\"1.0\"?>\n<medium/>\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address of a local record serves as the old value, so a write of null on failure
        // would be noticed as well.
        HMI_DATA sentinel{};
        HMI_DATA* data = &sentinel;
        EXPECT_EQ(media.ReadHmiFile(c.file.c_str(), &data), 8u);
        EXPECT_EQ(data, &sentinel);
    }
    // One record for each of the seven cases. The counts are taken before the calls with null
    // arguments, which end with 6 and are a different kind of failure.
    EXPECT_EQ(log.Count("fail get HmiFile"), 7);
    EXPECT_EQ(log.Count("ReadHmiFile end (result = 8)"), 7);

    HMI_DATA* data = nullptr;
    // A null path and a null output are both refused with 6, before there is a file to judge.
    EXPECT_EQ(media.ReadHmiFile(nullptr, &data), 6u);
    EXPECT_EQ(media.ReadHmiFile(Fixture("hmi/HMI1.xml").c_str(), nullptr), 6u);
}

TEST_F(HmiReadTest, ConvertsMediumCategories)
{
    struct Case {
        const char* text;
        uint32_t result;
        uint8_t value;
    };
    // A number too large for the byte is no error: 256 becomes 0 and 300 becomes 300 - 256 = 44,
    // both with result 0. Blanks around the digits are accepted, but empty text, a sign or a
    // trailing letter gives 1.
    const Case cases[] = {
        {"12", 0, 12}, {"256", 0, 0}, {"300", 0, 44}, {" 7 ", 0, 7}, {"", 1, 0xEE}, {"-1", 1, 0xEE}, {"1x", 1, 0xEE},
    };
    for (const Case& c : cases) {
        // A start value no good case expects, so the failing rows show that the output is left
        // alone.
        uint8_t value = 0xEE;
        EXPECT_EQ(media.ConvertHmiMediumCategory(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    uint8_t value = 0;
    EXPECT_EQ(media.ConvertHmiMediumCategory(nullptr, &value), 6u);
    EXPECT_EQ(media.ConvertHmiMediumCategory("1", nullptr), 6u);
}

TEST_F(HmiReadTest, LooksUpTheDefaultPrintQuality)
{
    const auto hmi1 = Fixture("hmi/HMI1.xml");
    const auto hmi2 = Fixture("hmi/HMI2.xml");
    struct Case {
        const char* name;
        std::filesystem::path file;
        int32_t color, borderless, purpose;
        uint32_t result;
        int32_t quality;
    };
    // The quality is a mask: the default "3" is stored as 4, and "1,3" as 1 | 4 = 5. Arguments are
    // cut to 16 bits, so 0x10001 acts as 1, and then must name a single listed type: 3 is two
    // modes at once and gives 10. An element typed "all" serves the types asked for in the second
    // fixture. An empty default is told apart from a missing one, 11 against 10.
    const Case cases[] = {
        {"color OFF photo", hmi1, 1, 1, 1, 0, 2},
        {"color ON photo", hmi1, 1, 2, 1, 0, 4},
        {"monochrome OFF cad", hmi1, 2, 1, 4, 0, 1},
        {"only the low 16 bits count", hmi1, 0x10001, 1, 1, 0, 2},
        {"two colour modes at once", hmi1, 3, 1, 1, 10, -1},
        {"purpose not listed", hmi1, 1, 2, 2, 10, -1},
        {"colour mode not listed", hmi1, 0xFFFF, 1, 1, 10, -1},
        {"served by elements typed all", hmi2, 2, 2, 4, 0, 4},
        {"two elements typed color",
         Variant(dir, "hmi/HMI1.xml", {{"<printcolormode type=\"monochrome\">", "<printcolormode type=\"color\">"}},
                 "twice.xml"),
         1, 1, 1, 1, -1},
        {"empty default",
         Variant(dir, "hmi/HMI1.xml", {{"rgb default=\"2\">1,2,3<", "rgb default=\"\">1,2,3<"}}, "empty.xml"), 1, 1,
         1, 11, -1},
        {"no default",
         Variant(dir, "hmi/HMI1.xml", {{"rgb default=\"2\">1,2,3<", "rgb>1,2,3<"}}, "nodefault.xml"), 1, 1, 1, 10,
         -1},
        {"two defaults give their OR",
         Variant(dir, "hmi/HMI1.xml", {{"rgb default=\"2\">1,2,3<", "rgb default=\"1,3\">1,2,3<"}}, "or.xml"), 1, 1,
         1, 0, 5},
        {"not well-formed", Variant(dir, "hmi/HMI1.xml", {{"</medium>", ""}}, "broken.xml"), 1, 1, 1, 8, -1},
        {"no such file", dir / "absent.xml", 1, 1, 1, 3001, -1},
    };
    for (const Case& c : cases) {
        // Starts at -1, the value the failing rows expect, because no output is written unless the
        // result is 0.
        int32_t quality = -1;
        EXPECT_EQ(media.ReadDefaultPrintQuality(c.file.c_str(), c.color, c.borderless, c.purpose, &quality), c.result)
            << c.name;
        EXPECT_EQ(quality, c.quality) << c.name;
    }

    // The same selection made by xmllint: the purpose element below the
    // colour mode and borderless elements of those types.
    EXPECT_EQ(xmltest::Xmllint(hmi1, "string(/medium/printcolormode[@type = \"color\"]/borderlessprint[@type = "
                                     "\"ON\"]/print_purpose[@type = \"photo\"]/availableprintquality_rgb/@default)"),
              "3");
    int32_t quality = 0;
    // A null output and a null path are argument errors, reported as 6 and not as the 3001 of a
    // missing file.
    EXPECT_EQ(media.ReadDefaultPrintQuality(hmi1.c_str(), 1, 1, 1, nullptr), 6u);
    EXPECT_EQ(media.ReadDefaultPrintQuality(nullptr, 1, 1, 1, &quality), 6u);
}

// The release walks the arrays by their counts, so a count and its array must agree: both set or
// both zero. A mismatch stops it with 8 before it follows a bad pointer.
TEST_F(HmiReadTest, ReleaseRefusesARecordWhoseCountsDisagreeWithItsArrays)
{
    EXPECT_EQ(media.ReleaseHmiData(nullptr), 6u);
    // The two release functions differ on null: the basic one reports 6, the extended one accepts
    // it as nothing to do.
    EXPECT_EQ(media.ReleaseHmiDataEx(nullptr), 0u);

    // Records that the release stops at are not freed, so these live here.
    HMI_DATA countWithoutArray{};
    // A count of 2 with a null array; walking it would read through null.
    countWithoutArray.color_mode_count = 2;
    EXPECT_EQ(media.ReleaseHmiData(&countWithoutArray), 8u);

    HMI_PRINT_COLOR_MODE mode{};
    HMI_DATA arrayWithoutCount{};
    // The opposite mismatch: an array with a count of 0, whose number of items cannot be known.
    arrayWithoutCount.color_mode_items = &mode;
    EXPECT_EQ(media.ReleaseHmiData(&arrayWithoutCount), 8u);

    // A bad count deep in a record the library made: the strings above it
    // are freed and set null before the release stops.
    HMI_DATA* data = nullptr;
    ASSERT_EQ(media.ReadHmiFile(Fixture("hmi/HMI1.xml").c_str(), &data), 0u);
    // Chosen in the second colour mode, so the release has already worked through the strings of
    // the record when it meets the bad count.
    HMI_BORDERLESS_PRINT& borderless = data->color_mode_items[1].items[0];
    // Saved because the array still holds this many items, and the release needs the true number
    // to free them later.
    const uint32_t count = borderless.count;
    borderless.count = 0;
    EXPECT_EQ(media.ReleaseHmiData(data), 8u);
    // The pointers already freed are null, which is what lets the same record be released a second
    // time without freeing them twice.
    EXPECT_EQ(data->format_version, nullptr);
    EXPECT_EQ(data->input_bins, nullptr);
    // With the count put back, the record is consistent again, and the second release frees the
    // rest and returns 0.
    borderless.count = count;
    EXPECT_EQ(media.ReleaseHmiData(data), 0u);
}

}  // namespace
