// The strict extended HMI reader through the exports: every field of the
// fixtures, the variants that must fail with the output untouched, and the
// chain of error records a deep failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using mediatest::Edit;
using mediatest::Fixture;
using mediatest::Variant;

// GoogleTest builds a new fixture for each test, so the library wrapper and the folder for edited
// files are not shared between tests.
class HmiReadExTest : public ::testing::Test {
protected:
    mediatest::MediaLibrary media;
    testsupport::TempDir dir;
};

// Copies the entries into strings so that lists compare by text and order. A null array with count
// 0 also gives an empty vector, so use IsEmpty where the difference matters.
std::vector<std::string> Entries(const HMI_STRING_LIST& list)
{
    return std::vector<std::string>(list.items, list.items + list.count);
}

// The double-NUL pair of app_filter_id and threeposition.
std::string Pair(const char* block)
{
    // Skips the first string and its NUL. In "F01\0L\0\0" the second string starts at offset 4;
    // with an empty first string it starts at offset 1.
    const char* second = block + std::char_traits<char>::length(block) + 1;
    const char* end = second + std::char_traits<char>::length(second);
    // One more NUL must follow the one that ends the second string, so even a pair of two empty
    // strings takes three bytes.
    EXPECT_EQ(end[1], '\0');
    // Built from a range, because a string made from the bare pointer would stop at the first NUL.
    // The result keeps the NUL between the parts but not the closing ones.
    return std::string(block, end);
}

// Stricter than a count of 0: the array and the default must be null too, so a list that was
// allocated but left without entries does not pass.
bool IsEmpty(const HMI_STRING_LIST& list)
{
    return list.items == nullptr && list.default_item == nullptr && list.count == 0;
}

// The masks are part of the check, since a list could name qualities and still have no items.
bool IsEmpty(const HMI_PRINT_QUALITY_LIST& list)
{
    return list.qualities == 0 && list.default_quality == 0 && list.count == 0 && list.items == nullptr;
}

TEST_F(HmiReadExTest, ReadsEveryFieldOfTheFullFixture)
{
    HMI_DATA_EX* data = nullptr;
    ASSERT_EQ(media.ReadHmiFileEx(Fixture("hmi/HMI1.xml").c_str(), &data), 0u);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->head, 2);
    // The file holds 00000000000000A1, which is read as base 16.
    EXPECT_EQ(data->operation_flag, 0xA1u);
    EXPECT_STREQ(data->format_version, "1.10");
    EXPECT_STREQ(data->medium_category, "07");
    EXPECT_EQ(Entries(data->input_bins), (std::vector<std::string>{"roll1", "roll2", "sheet"}));
    EXPECT_EQ(data->input_bins.default_item, data->input_bins.items[0]);  // the entry itself, not a copy
    EXPECT_EQ(Entries(data->unsupported_paper_sizes), (std::vector<std::string>{"A4", "Letter", "B3"}));
    // These are char pointers, so the macro compares addresses: the default has to point into the
    // list itself. It therefore lives exactly as long as the entries and must not be freed on its
    // own.
    EXPECT_EQ(data->unsupported_paper_sizes.default_item, data->unsupported_paper_sizes.items[1]);
    EXPECT_TRUE(IsEmpty(data->recommended_paper_sizes));
    // The text is "3,5,4,14", and the four fields take the numbers in that order.
    EXPECT_EQ(data->print_area_1, 3u);
    EXPECT_EQ(data->print_area_2, 5u);
    EXPECT_EQ(data->print_area_3, 4u);
    EXPECT_EQ(data->print_area_4, 14u);
    EXPECT_EQ(Entries(data->bk_ink_types), (std::vector<std::string>{"PK", "MK"}));
    EXPECT_EQ(data->bk_ink_types.default_item, data->bk_ink_types.items[1]);
    // Color is 1 and monochrome is 2, so a file that offers both gives 3. The default is a mask of
    // the same table.
    EXPECT_EQ(data->print_color_modes, 3);
    EXPECT_EQ(data->default_print_color_mode, 1);
    EXPECT_EQ(data->reserved, 0u);
    // An assertion that ends the test, because the lines below index the array and would read past
    // its end on a short record. The other counts that guard an index work the same way.
    ASSERT_EQ(data->color_mode_count, 2u);

    const HMI_PRINT_COLOR_MODE_EX& color = data->color_mode_items[0];
    EXPECT_EQ(color.type, 1);
    EXPECT_EQ(color.borderless_modes, 3);
    EXPECT_EQ(color.default_borderless_mode, 1);
    ASSERT_EQ(color.count, 2u);
    const HMI_BORDERLESS_PRINT_EX& off = color.items[0];
    EXPECT_EQ(off.type, 1);
    EXPECT_EQ(off.print_purposes, 3);
    EXPECT_EQ(off.default_print_purpose, 1);
    ASSERT_EQ(off.count, 2u);

    const HMI_PRINT_PURPOSE_EX& photo = off.items[0];
    EXPECT_EQ(photo.type, 1);
    EXPECT_EQ(photo.operation_flag, 0x10u);
    EXPECT_EQ(Entries(photo.cartridges), (std::vector<std::string>{"standard", "high_capacity"}));
    EXPECT_EQ(photo.cartridges.default_item, photo.cartridges.items[0]);
    EXPECT_EQ(Entries(photo.duplex_prints), (std::vector<std::string>{"off"}));
    EXPECT_TRUE(IsEmpty(photo.app_postcard_media));
    EXPECT_TRUE(IsEmpty(photo.hagaki_auto_duplex_modes));
    // Qualities 1, 2 and 3 have the bits 1, 2 and 4, together 7. The default 2 is the bit of
    // quality 2; for quality 3 it would be 4.
    EXPECT_EQ(photo.quality_rgb.qualities, 7);
    EXPECT_EQ(photo.quality_rgb.default_quality, 2);
    ASSERT_EQ(photo.quality_rgb.count, 3u);

    const HMI_PRINT_QUALITY_EX& q1 = photo.quality_rgb.items[0];
    EXPECT_EQ(q1.type, 1);
    EXPECT_EQ(q1.operation_flag, 0u);
    // 300 is bit 1 and 600 is bit 2, so this quality lists both and has 300 as its default.
    EXPECT_EQ(q1.resolutions, 3);
    EXPECT_EQ(q1.default_resolution, 1);
    EXPECT_EQ(q1.resolution_count, 2u);
    EXPECT_EQ(q1.bit, 1);
    EXPECT_STREQ(q1.output_icc, "Glossy_Q1.icc");
    EXPECT_EQ(q1.clear_coats, 3);
    EXPECT_EQ(q1.default_clear_coat, 2);
    EXPECT_EQ(q1.clear_coat_count, 2u);
    // The length is passed because the literal holds a NUL; without it the expected text would be
    // just "F01".
    EXPECT_EQ(Pair(q1.filter_and_position), std::string("F01\0L", 5));

    const HMI_PRINT_QUALITY_EX& q2 = photo.quality_rgb.items[1];
    // A missing first part keeps its place as an empty string, so the second part is still found
    // after the first NUL.
    EXPECT_EQ(Pair(q2.filter_and_position), std::string("\0M", 2));
    EXPECT_EQ(q2.clear_coats, 0);
    EXPECT_EQ(q2.clear_coat_count, 0u);
    const HMI_PRINT_QUALITY_EX& q3 = photo.quality_rgb.items[2];
    // Sixteen F digits fill all 64 bits, which a signed or 32-bit conversion could not hold.
    EXPECT_EQ(q3.operation_flag, 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(q3.bit, 4);  // 65540 keeps its low 16 bits
    // With both parts empty, what is left of the pair is the NUL between them.
    EXPECT_EQ(Pair(q3.filter_and_position), std::string("\0", 1));

    // Each colour path has its own list with its own mask and items. This one offers quality 2
    // alone, beside the three of the RGB list.
    EXPECT_EQ(photo.quality_cmyk_1dlut.qualities, 2);
    ASSERT_EQ(photo.quality_cmyk_1dlut.count, 1u);
    EXPECT_EQ(photo.quality_cmyk_1dlut.items[0].bit, 8);
    EXPECT_TRUE(IsEmpty(photo.quality_cmyk_4dlut));
    EXPECT_TRUE(IsEmpty(photo.quality_index));

    EXPECT_EQ(data->color_mode_items[1].items[0].items[0].type, 4);
    // An extended record goes back through its own release function. ReleaseHmiData belongs to the
    // basic record, whose structures are different.
    EXPECT_EQ(media.ReleaseHmiDataEx(data), 0u);
}

TEST_F(HmiReadExTest, ReadsOptionalElementsAndUnconstrainedValues)
{
    HMI_DATA_EX* data = nullptr;
    ASSERT_EQ(media.ReadHmiFileEx(Fixture("hmi/HMI2.xml").c_str(), &data), 0u);
    EXPECT_TRUE(IsEmpty(data->unsupported_paper_sizes));
    EXPECT_EQ(Entries(data->recommended_paper_sizes), (std::vector<std::string>{"A3", "A2"}));
    // The OR is 0 only when each of the four numbers is 0.
    EXPECT_EQ(data->print_area_1 | data->print_area_2 | data->print_area_3 | data->print_area_4, 0u);
    EXPECT_TRUE(IsEmpty(data->bk_ink_types));
    const HMI_PRINT_PURPOSE_EX& all = data->color_mode_items[0].items[0].items[0];
    // The keyword "all" in the purpose table gives 0xFFFF, not the OR of the purposes the table
    // knows.
    EXPECT_EQ(all.type, 0xFFFF);
    EXPECT_EQ(Entries(all.app_postcard_media), (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(all.app_postcard_media.default_item, all.app_postcard_media.items[0]);
    EXPECT_EQ(Entries(all.hagaki_auto_duplex_modes), (std::vector<std::string>{"auto"}));
    // A list can have entries and still no default, so callers must test this pointer even when
    // the count is above 0.
    EXPECT_EQ(all.hagaki_auto_duplex_modes.default_item, nullptr);
    ASSERT_EQ(all.quality_index.count, 1u);
    const HMI_PRINT_QUALITY_EX& index = all.quality_index.items[0];
    // Null is a possible value for the profile in this record, whereas the basic reader gives an
    // empty string when the element is missing. Code that handles both records must allow for
    // either.
    EXPECT_EQ(index.output_icc, nullptr);
    EXPECT_EQ(index.default_resolution, 0);
    // 12 is 8 + 4: the row for "all" and one other row. The default is the 4 alone.
    EXPECT_EQ(index.clear_coats, 12);  // "all" is 4 in this table
    EXPECT_EQ(index.default_clear_coat, 4);
    EXPECT_EQ(Pair(index.filter_and_position), std::string("\0A", 2));
    EXPECT_EQ(media.ReleaseHmiDataEx(data), 0u);

    // The pointer is used again, which needs the release just above; otherwise the first record
    // would be lost.
    ASSERT_EQ(media.ReadHmiFileEx(Fixture("hmi/HMI3.xml").c_str(), &data), 0u);
    const HMI_PRINT_PURPOSE_EX& cad = data->color_mode_items[0].items[0].items[0];
    // A purpose may lack the RGB list and still be read, as long as its other lists are in order.
    EXPECT_TRUE(IsEmpty(cad.quality_rgb));
    EXPECT_EQ(cad.quality_cmyk_4dlut.count, 2u);
    EXPECT_EQ(media.ReleaseHmiDataEx(data), 0u);
}

TEST_F(HmiReadExTest, SmallVariantsThatRead)
{
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::function<void(const HMI_DATA_EX&)> check;
    };
    // The edits are pairs of old and new text, applied to the full fixture. In the "a,b,A" row the
    // default "a" fits entries 0 and 2, and the pointer goes to entry 2: the comparison ignores
    // case and a later match replaces an earlier one.
    const Case cases[] = {
        {"print area in text order", {{"<printarea>3,5,4,14<", "<printarea>10,20,30,40<"}},
         [](const HMI_DATA_EX& d) {
             EXPECT_EQ(d.print_area_1, 10u);
             EXPECT_EQ(d.print_area_2, 20u);
             EXPECT_EQ(d.print_area_3, 30u);
             EXPECT_EQ(d.print_area_4, 40u);
         }},
        {"the last entry equal to the default", {{"default=\"roll1\">roll1,roll2,sheet", "default=\"a\">a,b,A"}},
         [](const HMI_DATA_EX& d) { EXPECT_EQ(d.input_bins.default_item, d.input_bins.items[2]); }},
        {"a default no entry equals", {{"default=\"roll1\">roll1,roll2,sheet", "default=\"c\">a,b"}},
         [](const HMI_DATA_EX& d) {
             // A default that fits no entry is no error. Both entries are kept and the pointer
             // stays null.
             EXPECT_EQ(d.input_bins.count, 2u);
             EXPECT_EQ(d.input_bins.default_item, nullptr);
         }},
        {"input bins are never unconstrained", {{">roll1,roll2,sheet<", ">unconstrained<"}},
         [](const HMI_DATA_EX& d) { EXPECT_EQ(Entries(d.input_bins), std::vector<std::string>{"unconstrained"}); }},
        {"an unknown keyword does not count", {{"default=\"4\">4<", "default=\"4\">4,9<"}},
         [](const HMI_DATA_EX& d) {
             // The list text is "4,9". Quality 4 gives bit 8 and the unknown 9 adds neither a bit
             // nor a count, so the count of 1 still agrees with the single element below it.
             const HMI_PRINT_QUALITY_LIST& proof = d.color_mode_items[0].items[0].items[1].quality_rgb;
             EXPECT_EQ(proof.qualities, 8);
             EXPECT_EQ(proof.count, 1u);
         }},
        {"items in document order, not list order",
         {{"<printquality_rgb type=\"1\" threeposition=\"L\">", "<printquality_rgb type=\"3\" threeposition=\"L\">"},
          {"<printquality_rgb type=\"3\">", "<printquality_rgb type=\"1\">"}},
         [](const HMI_DATA_EX& d) {
             // The edits swap the types of the first and third elements. Item 0 now has quality 3,
             // bit 4, and item 2 has quality 1, bit 1, so an item must be found by its type and
             // not by its index.
             const HMI_PRINT_QUALITY_LIST& rgb = d.color_mode_items[0].items[0].items[0].quality_rgb;
             EXPECT_EQ(rgb.items[0].type, 4);
             EXPECT_EQ(rgb.items[2].type, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Variant(dir, "hmi/HMI1.xml", c.edits);
        HMI_DATA_EX* data = nullptr;
        ASSERT_EQ(media.ReadHmiFileEx(file.c_str(), &data), 0u);
        // The checks get a reference into the record, so they have to run before it is released.
        c.check(*data);
        EXPECT_EQ(media.ReleaseHmiDataEx(data), 0u);
    }
}

TEST_F(HmiReadExTest, AnythingMissingFailsAndLeavesTheOutputAsItWas)
{
    faketransport::CapturedLog log;
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        const char* record;  // a record the failure leaves, or null
    };
    // Each row breaks one thing, from the root down to a single quality. The list that names "1,2"
    // above three elements fails because its count must match the number of elements.
    const Case cases[] = {
        {"no operation flag at the root", {{"<operationflag>00000000000000A1</operationflag>", ""}}, nullptr},
        {"an operation flag that is no number", {{">00000000000000A1<", ">xyz<"}},
         "admbase::string16_to_uint64() failed. [xyz]"},
        {"three print-area numbers", {{">3,5,4,14<", ">10,20,30<"}},
         "the number of the element value is unjust. [10,20,30]"},
        {"a print-area entry that is no number", {{">3,5,4,14<", ">10,20,x,40<"}},
         "admbase::string10_to_uint32() failed. [x]"},
        {"no paper-size list", {{"<unsupported_papersize default=\"Letter\">A4,Letter,B3</unsupported_papersize>", ""}},
         nullptr},
        {"no colour mode", {{"<printcolormode type=\"color\">", "<printcolormodeX type=\"color\">"},
                            {"</printcolormode>\n  <printcolormode type", "</printcolormodeX>\n  <printcolormodeX type"},
                            {"</printcolormode>\n</medium>", "</printcolormodeX>\n</medium>"}},
         nullptr},
        {"a colour mode without type", {{"<printcolormode type=\"monochrome\">", "<printcolormode>"}}, nullptr},
        {"a purpose without cartridges", {{"<availablecartridge>standard</availablecartridge>", ""}}, nullptr},
        {"more quality elements than the list names", {{">1,2,3</availableprintquality_rgb>", ">1,2</availableprintquality_rgb>"}},
         "the number of elements is unjust. [printquality_rgb]"},
        {"a quality without bit", {{"<bit>2</bit>", ""}}, "an error occurred in CHmiParser::ParsePrintQualityEx."},
        {"a bit that is no number", {{"<bit>2</bit>", "<bit>two</bit>"}}, "admbase::string10_to_uint32() failed. [two]"},
        {"a quality without operation flag", {{"<operationflag>FFFFFFFFFFFFFFFF</operationflag>", ""}}, nullptr},
        {"not well-formed", {{"</medium>", ""}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Variant(dir, "hmi/HMI1.xml", c.edits);
        // The output starts at a local record instead of null. If the reader set it to null or to
        // a half-built record on failure, the comparison after the call would show it.
        HMI_DATA_EX sentinel{};
        HMI_DATA_EX* data = &sentinel;
        EXPECT_EQ(media.ReadHmiFileEx(file.c_str(), &data), 8u);
        EXPECT_EQ(data, &sentinel);
        // Rows without a text check just the result and the output.
        if (c.record != nullptr) {
            EXPECT_TRUE(log.Contains(c.record));
        }
    }
    HMI_DATA_EX* data = nullptr;
    // A missing file gives the same 8 as a file with bad content, while a null path is refused
    // with 6 as a bad argument.
    EXPECT_EQ(media.ReadHmiFileEx((dir / "absent.xml").c_str(), &data), 8u);
    EXPECT_EQ(media.ReadHmiFileEx(nullptr, &data), 6u);
    EXPECT_EQ(data, nullptr);
}

TEST_F(HmiReadExTest, ADeepFailureIsRecordedByEveryLevelAboveIt)
{
    // The element removed belongs to the third RGB quality of the first purpose, the deepest level
    // of the tree, so the failure has to pass through each parser above it.
    auto file = Variant(dir, "hmi/HMI1.xml", {{"<bit>65540</bit>", ""}});
    faketransport::CapturedLog log;
    HMI_DATA_EX* data = nullptr;
    ASSERT_EQ(media.ReadHmiFileEx(file.c_str(), &data), 8u);

    std::vector<std::string> chain;
    for (const auto& record : log.Records()) {
        // With start position 0, rfind can match only at the beginning, so this is a prefix test
        // that leaves out the other records.
        if (record.message.rfind("an error occurred in", 0) == 0) {
            // The code of the failure travels up unchanged: each level records the same 8 that the
            // export returns.
            EXPECT_EQ(record.code, 8u) << record.message;
            EXPECT_EQ(record.level, 'e');
            chain.push_back(record.message);
        }
    }
    // Innermost first, since a level writes its record after the call below it has failed. A new
    // level between two of these has to be added at its place in the list.
    EXPECT_EQ(chain, (std::vector<std::string>{
                         "an error occurred in CHmiParser::ParsePrintQualityEx.",
                         "an error occurred in CHmiParser::ParsePrintQualityList.",
                         "an error occurred in CHmiParser::ParsePrintPurposeEx.",
                         "an error occurred in CHmiParser::ParseBorderlessPrintEx.",
                         "an error occurred in CHmiParser::ParsePrintColorModeEx.",
                         "an error occurred in CHmiParser::GetDataFromFileEx.",
                     }));
    EXPECT_TRUE(log.Contains("ReadHmiFileEx end (result = 8)"));
}

}  // namespace

// The media readers read a file with the basic reader and then with this
// one: the second read gives what the file holds at that time, also when
// it changed after the first.
TEST_F(HmiReadExTest, ReadsTheFileAsItIsAfterTheBasicReadOfIt)
{
    // Each case holds the edits made between the two reads and what the second read must give.
    struct Case {
        const char* name;
        std::vector<Edit> edits;  // applied between the two reads
        uint32_t result;
        uint64_t flag;  // with 0
    };
    // The first row has no edits and checks that a second read of the same file works at all. The
    // last two spoil a file the basic reader has just accepted, so the strict reader must find the
    // fault by itself.
    const Case cases[] = {
        {"unchanged", {}, 0u, 0xA1u},
        {"another operation flag", {{">00000000000000A1<", ">00000000000000B2<"}}, 0u, 0xB2u},
        {"no operation flag", {{"<operationflag>00000000000000A1</operationflag>", ""}}, 8u, 0},
        {"not well-formed", {{"</medium>", ""}}, 8u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = mediatest::Copy(dir, "hmi/HMI1.xml");
        HMI_DATA* basic = nullptr;
        ASSERT_EQ(media.ReadHmiFile(file.c_str(), &basic), 0u);
        EXPECT_STREQ(basic->format_version, "1.10");
        // Released before the file changes, so the second read cannot lean on the first record.
        media.ReleaseHmiData(basic);
        // Written over the copy that was just read: the path stays the same and the content
        // changes. A result remembered by path would give 0xA1 where the second row expects 0xB2.
        Variant(dir, "hmi/HMI1.xml", c.edits, "copy.xml");
        HMI_DATA_EX* data = nullptr;
        ASSERT_EQ(media.ReadHmiFileEx(file.c_str(), &data), c.result);
        if (c.result != 0) {
            EXPECT_EQ(data, nullptr);
            // A failed read leaves no record to compare or release, so the rest of the loop is
            // skipped.
            continue;
        }
        EXPECT_EQ(data->operation_flag, c.flag);
        EXPECT_STREQ(data->format_version, "1.10");
        EXPECT_EQ(Entries(data->input_bins), (std::vector<std::string>{"roll1", "roll2", "sheet"}));
        EXPECT_EQ(data->color_mode_count, 2u);
        media.ReleaseHmiDataEx(data);
        // And the basic reader after it, from the same bytes.
        ASSERT_EQ(media.ReadHmiFile(file.c_str(), &basic), 0u);
        // Shows that the strict read has not disturbed the file or the library for a later basic
        // read.
        EXPECT_EQ(basic->color_mode_count, 2u);
        media.ReleaseHmiData(basic);
    }
}
