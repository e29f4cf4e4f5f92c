// ReadMitFile through the library's export: maps and MIT files made by the
// builder, a table of (masks, items present) against (masks returned,
// fields), the feed-adjustment fallbacks and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/quibmedia/mit_files/mit_fields.h"
#include "tests/quibmedia/mit_files/mit_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using mitfixture::Bytes;
using mitfixture::Integer;
using mitfixture::Item;
using mitfixture::MitBuilder;
using mitfixture::Text;
using mitfixture::Utf16;
using mittest::Bit;
using mittest::MitFiles;

// Ends in 0xEF, so bits 0, 5 and 6 are set, which the cases below use as extended items. Without
// bit 63 in the main mask these requests must be ignored and the value handed back as it came.
constexpr uint64_t kUntouched = 0xABCDEF;  // a flagEx the call must leave alone

class MitReadTest : public mittest::MitFileTest {
protected:
    // Reads the builder's files with the masks; the record (or null) stays
    // in `data` for the test and is released afterwards.
    uint32_t Read(const MitBuilder& builder, uint64_t flag, uint64_t flagEx = kUntouched)
    {
        // The default name is used, so a second Read in one test overwrites the map and MIT file
        // of the first.
        MitFiles files(dir, builder);
        // The masks go in as the items wanted and come back as the items found, so they are set
        // anew before each call.
        flags = {flag, flagEx};
        // The call stores a new record in `data`; the old one has to be given back first or its
        // pointer would be lost.
        Release();
        return media.ReadMitFile(files.mit.c_str(), files.map.c_str(), &data, &flags);
    }
};

std::vector<uint8_t> Sequence(size_t count, uint8_t first = 1)
{
    // Values wrap after 255: with first 1, index 254 holds 255 and index 255 holds 0.
    // Sequence(100, 9) holds 9 to 108.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::vector<uint8_t> Field(const MIT_DATA& d)
{
    // Copies the whole array, not just the bytes an item filled, so comparisons also cover the
    // zeros behind them.
    return {d.engine_feedadj_all, d.engine_feedadj_all + MIT_FEEDADJ_ALL_SIZE};
}

// The 20 line-feed items, `size` bytes each, holding 1, 2, 3 ... in turn;
// `leaveOut` names one to drop.
MitBuilder LineFeedItems(const std::string& elementType, uint32_t size, const std::string& leaveOut = "")
{
    MitBuilder builder;
    uint64_t value = 1;
    for (const std::string& id : mitfixture::LineFeedItemIds()) {
        if (id != leaveOut) builder.Add(Integer(id, elementType, value, size));
        // Counts on even for the dropped item, so the remaining ones keep the values they have in
        // the full set.
        ++value;
    }
    return builder;
}

TEST_F(MitReadTest, MasksAgainstTheItemsPresent)
{
    struct Case {
        const char* name;
        MitBuilder builder;
        uint64_t flag, flagEx;
        uint64_t returnedFlag, returnedFlagEx;
        std::function<void(const MIT_DATA&)> check;
    };
    // Shared by several rows. It has no item for main bit 3 or extended bit 0, which lets those
    // rows ask for something the map cannot give.
    MitBuilder common;
    common.Add(Text("MIT_MEDIA_GUID_GUID", "ascii", "GUID-A", 16))
        .Add(Integer("MIT_TVL_CUSTOM_YN", "short", 7))
        .Add(Text("MIT_TVL_PARENT_GUID", "utf-16", mitfixture::Utf16Le("PARENT"), 16))
        .Add(Integer("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", "long", 0xFFFFFFFF))
        .Add(Integer("MIT_MECHA_ESCAPE_FLAG", "long long", 0x12345678FFFFFFFE));
    // Each row lists the masks sent and then the masks expected back. The difference between the
    // two is the set of items that were wanted but not found.
    const Case cases[] = {
        {"the GUID alone", common, Bit(0), kUntouched, Bit(0), kUntouched,
         [](const MIT_DATA& d) {
             EXPECT_STREQ(d.media_guid_guid, "GUID-A");
             EXPECT_STREQ(d.tvl_parent_guid, "");  // not wanted: empty, not null
             EXPECT_STREQ(d.tvl_parent_category, "");
             EXPECT_STREQ(d.process_print_mode_usedbk, "");
             EXPECT_EQ(d.tvl_custom_yn, 0);
             // The map has this item and the bits 5 and 6 of kUntouched are set, yet the field
             // stays 0 because bit 63 was not asked for.
             EXPECT_EQ(d.mecha_paper_tube_outter_size, 0);
         }},
        {"a wanted item the map lacks", common, Bit(1) | Bit(3), kUntouched, Bit(1), kUntouched,
         [](const MIT_DATA& d) {
             // The item that exists is still delivered: a missing neighbour takes away its own bit
             // and leaves an empty string, while the call returns 0.
             EXPECT_EQ(d.tvl_custom_yn, 7);
             EXPECT_STREQ(d.tvl_parent_category, "");
         }},
        {"an integer asked as text and a text item asked", common, Bit(2), kUntouched, Bit(2), kUntouched,
         [](const MIT_DATA& d) { EXPECT_STREQ(d.tvl_parent_guid, "PARENT"); }},
        {"extended item with bit 63", common, Bit(0) | Bit(63), Bit(6) | Bit(5) | Bit(0), Bit(0) | Bit(63),
         Bit(5) | Bit(6),
         [](const MIT_DATA& d) {
             // The four bytes FF FF FF FF are taken as a signed number, hence -1.
             EXPECT_EQ(d.mecha_paper_tube_outter_size, -1);
             EXPECT_EQ(d.mecha_escape_flag, -2);  // the low 4 bytes of a long long item
             // Extended bit 0 was requested without an item behind it, so it is missing from the
             // returned flagEx and the field stays 0. Bit 63 itself comes back.
             EXPECT_EQ(d.media_length, 0u);
         }},
        {"extended items without bit 63", common, Bit(0), Bit(6), Bit(0), Bit(6),
         [](const MIT_DATA& d) { EXPECT_EQ(d.mecha_paper_tube_outter_size, 0); }},
        {"bit 63 with flagEx 0", common, Bit(63), 0, Bit(63), 0, [](const MIT_DATA&) {}},
        {"page delay from the dry page",
         MitBuilder().Add(Integer("MIT_PROCESS_DRY_PAGE", "short", 300)), Bit(33), kUntouched, Bit(33), kUntouched,
         [](const MIT_DATA& d) { EXPECT_EQ(d.process_print_mode_pagedeley, 300); }},
        {"page delay before the dry page",
         MitBuilder()
             .Add(Integer("MIT_PROCESS_DRY_PAGE", "short", 300))
             .Add(Integer("MIT_PROCESS_PRINT_MODE_PAGEDELEY", "short", 12)),
         Bit(33), kUntouched, Bit(33), kUntouched,
         [](const MIT_DATA& d) { EXPECT_EQ(d.process_print_mode_pagedeley, 12); }},
        {"slant level 0xFFFE", MitBuilder().Add(Integer("MIT_MECHA_SLANT_LEVEL", "short", 0xFFFE)), Bit(49),
         kUntouched, Bit(49), kUntouched, [](const MIT_DATA& d) { EXPECT_EQ(d.mecha_slant_level, -2); }},
        {"slant level keeps 16 bits of a long item",
         MitBuilder().Add(Integer("MIT_MECHA_SLANT_LEVEL", "long", 0x00017FFF)), Bit(49), kUntouched, Bit(49),
         kUntouched, [](const MIT_DATA& d) { EXPECT_EQ(d.mecha_slant_level, 0x7FFF); }},
        {"a char read without sign", MitBuilder().Add(Integer("MIT_TVL_LF_HASDONE", "char", 0xFF)), Bit(28),
         kUntouched, Bit(28), kUntouched, [](const MIT_DATA& d) { EXPECT_EQ(d.tvl_lf_hasdone, 255); }},
        {"media names in map order",
         MitBuilder()
             .Add(Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", "光沢紙", 32))
             .Add(Integer("MIT_MEDIA_THICKNESS", "short", 3))
             .Add(Text("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_EN", "utf-8", "Glossy", 32)),
         Bit(4), kUntouched, Bit(4), kUntouched,
         [](const MIT_DATA& d) {
             // The thickness item standing between the two names is passed over. The language is
             // what follows the prefix in the id, and a utf-16 and a utf-8 item both arrive as the
             // same kind of narrow string.
             ASSERT_EQ(d.media_names.count, 2u);
             EXPECT_STREQ(d.media_names.items[0].language, "JP");
             EXPECT_STREQ(d.media_names.items[0].name, "光沢紙");
             EXPECT_STREQ(d.media_names.items[1].language, "EN");
             EXPECT_STREQ(d.media_names.items[1].name, "Glossy");
             EXPECT_EQ(d.media_names.format_version, nullptr);
         }},
        {"media names wanted, none in the map", common, Bit(4), kUntouched, Bit(4), kUntouched,
         [](const MIT_DATA& d) {
             // Unlike a single missing item, an empty list of names is no failure: bit 4 is
             // returned although there is nothing to list.
             EXPECT_EQ(d.media_names.count, 0u);
             EXPECT_EQ(d.media_names.items, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal check, since the lambda below dereferences the record.
        ASSERT_EQ(Read(c.builder, c.flag, c.flagEx), 0u);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(flags.flag, c.returnedFlag);
        EXPECT_EQ(flags.flagEx, c.returnedFlagEx);
        c.check(*data);
    }
}

TEST_F(MitReadTest, AMissingItemCostsItsBitAndOneLine)
{
    faketransport::CapturedLog log;
    MitBuilder builder;
    // The weight answers bit 36. The dry page is present but not asked for, and bit 1 has no item.
    builder.Add(Integer("MIT_MEDIA_WEIGHT", "short", 80)).Add(Integer("MIT_PROCESS_DRY_PAGE", "long", 5));
    ASSERT_EQ(Read(builder, Bit(1) | Bit(36)), 0u);
    EXPECT_EQ(flags.flag, Bit(36));
    EXPECT_EQ(log.Count("fail get MIT_TVL_CUSTOM_YN"), 1);
    EXPECT_EQ(log.Count("ReadMitFile sequence start success"), 1);
    EXPECT_EQ(log.Count("ReadMitFile end (result = 0)"), 1);
    ASSERT_EQ(Read(MitBuilder().Add(Integer("MIT_MEDIA_WEIGHT", "short", 80)), Bit(33)), 0u);
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_EQ(log.Count("fail get MIT_PROCESS_PRINT_MODE_PAGEDELEY"), 1);
    EXPECT_EQ(log.Count("fail get MIT_PROCESS_DRY_PAGE"), 1);
}

TEST_F(MitReadTest, FeedAdjustmentFallbacks)
{
    // Gives 40 bytes: 1, 0, 2, 0 and so on up to 20, 0.
    std::vector<uint8_t> twenty;  // the 20 two-byte items 1..20, little-endian
    for (uint8_t v = 1; v <= 20; ++v) twenty.insert(twenty.end(), {v, 0});
    struct Case {
        const char* name;
        MitBuilder builder;
        bool read;
        std::vector<uint8_t> start;  // the field's first bytes; zeros after them
    };
    // 360 bytes is exactly what the field holds; the rows with 361 bytes go one past that limit.
    const std::vector<uint8_t> full = Sequence(360);
    // MIT_ENGINE_FEEDADJ_ALL is used when it is present and fits. Otherwise MIT_MECHA_DEF_LF gives
    // a length and the data starts right behind that item: with a length of 3 followed by 7, 8, 9,
    // those three bytes are read. The id of the data item plays no part. The 20 separate items are
    // a further source.
    const Case cases[] = {
        {"the whole block", MitBuilder().Add(Bytes("MIT_ENGINE_FEEDADJ_ALL", full)), true, full},
        {"a shorter block", MitBuilder().Add(Bytes("MIT_ENGINE_FEEDADJ_ALL", Sequence(100))), true, Sequence(100)},
        {"the line-feed block",
         MitBuilder().Add(Integer("MIT_MECHA_DEF_LF", "short", 100)).Add(Bytes("LF_DATA", Sequence(100, 9))), true,
         Sequence(100, 9)},
        {"a block too long for the field goes to the line-feed block",
         MitBuilder()
             .Add(Bytes("MIT_ENGINE_FEEDADJ_ALL", Sequence(361)))
             .Add(Integer("MIT_MECHA_DEF_LF", "short", 3))
             .Add(Bytes("LF_DATA", {7, 8, 9})),
         true, {7, 8, 9}},
        {"a line-feed block over 360 bytes",
         MitBuilder().Add(Integer("MIT_MECHA_DEF_LF", "short", 361)).Add(Bytes("LF_DATA", Sequence(361))), false, {}},
        {"a line-feed block past the end of the file",
         MitBuilder().Add(Integer("MIT_MECHA_DEF_LF", "short", 50)).Add(Bytes("LF_DATA", Sequence(10))), false, {}},
        {"the 20 line-feed items", LineFeedItems("short", 2), true, twenty},
        {"19 of the 20 items", LineFeedItems("short", 2, "MIT_MECHA_BF_DEF_LF_ROLL"), false, {}},
        {"an item wider than 8 bytes", LineFeedItems("long long", 9), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call succeeds in the failing rows too; a feed adjustment that cannot be read costs
        // bit 34 and nothing else.
        ASSERT_EQ(Read(c.builder, Bit(34)), 0u);
        EXPECT_EQ(flags.flag, c.read ? Bit(34) : 0u);
        std::vector<uint8_t> expected = c.start;
        // For the failing rows this makes 360 zeros, so a source given up halfway, such as 19 of
        // the 20 items, must leave no bytes behind in the field.
        expected.resize(MIT_FEEDADJ_ALL_SIZE, 0);
        EXPECT_EQ(Field(*data), expected);
    }
}

TEST_F(MitReadTest, EveryItemOfAFullTable)
{
    const MitBuilder builder = mitfixture::FullMediaTable();
    ASSERT_EQ(Read(builder, mittest::kAllMainBits, mittest::kAllExtendedBits), 0u);
    EXPECT_EQ(flags.flag, mittest::kAllMainBits);
    EXPECT_EQ(flags.flagEx, mittest::kAllExtendedBits);
    EXPECT_STREQ(data->media_guid_guid, "GUID-0001");
    EXPECT_STREQ(data->tvl_parent_guid, "PARENT-GUID");
    EXPECT_STREQ(data->tvl_parent_category, "CATEGORY");
    EXPECT_STREQ(data->process_print_mode_usedbk, "USEDBK");
    ASSERT_EQ(data->media_names.count, 2u);
    EXPECT_STREQ(data->media_names.items[0].name, "写真用紙");
    EXPECT_STREQ(data->media_names.items[1].language, "EN");
    // The expected numbers are taken from the builder's own bytes, so the reader is checked
    // against the file contents and not against itself.
    const std::vector<uint8_t> table = builder.Table();
    // Puts an item together from its bytes, lowest first and at most 8 of them: 2C 01 gives 0x2C +
    // (0x01 << 8) = 300. The id must be one the builder holds.
    auto itemValue = [&](const std::string& id) {
        const auto at = builder.PositionOf(id);
        EXPECT_TRUE(at.has_value()) << id;
        const auto& items = builder.Items();
        const auto item = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
        uint64_t value = 0;
        for (uint32_t i = 0; i < item->size && i < 8; ++i) value |= uint64_t{table[*at + i]} << (8 * i);
        return value;
    };
    for (const mittest::IntegerField& field : mittest::IntegerFields())
        EXPECT_EQ(field.get(*data), itemValue(field.id)) << field.id;
    EXPECT_EQ(data->process_print_mode_pagedeley, itemValue("MIT_PROCESS_PRINT_MODE_PAGEDELEY"));
    EXPECT_EQ(data->mecha_slant_level, static_cast<int32_t>(itemValue("MIT_MECHA_SLANT_LEVEL")));
    // The table's feed adjustment is 40 bytes long, 1 to 40; the rest of the field has to be zero.
    std::vector<uint8_t> feed = Sequence(40);
    feed.resize(MIT_FEEDADJ_ALL_SIZE, 0);
    EXPECT_EQ(Field(*data), feed);
}

TEST_F(MitReadTest, Failures)
{
    // Captures for the whole test, so the counts near the end cover the calls of both tables
    // together.
    faketransport::CapturedLog log;
    const MitBuilder good = MitBuilder().Add(Integer("MIT_MEDIA_WEIGHT", "short", 80));
    const std::string prefix = "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_";
    struct Case {
        const char* name;
        MitBuilder builder;
        uint64_t flag;
        uint32_t result;
        const char* line;
    };
    // Problems with a name item fail the whole read with 1, whereas an absent item merely loses
    // its bit. The language is the part of the id after the prefix: it may be neither empty nor
    // too long for the record.
    const Case cases[] = {
        {"a name item named the prefix", MitBuilder().Add(Utf16(prefix, "x", 8)), Bit(4), 1,
         "id is short. id[MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_]"},
        {"a language of 8 characters", MitBuilder().Add(Utf16(prefix + "ABCDEFGH", "x", 8)), Bit(4), 1,
         "failed to copy language value."},
        {"a name item that is no text", MitBuilder().Add(Integer(prefix + "JP", "short", 1)), Bit(4), 1,
         "failed to get media names."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MitFiles files(dir, c.builder);
        flags = {c.flag, kUntouched};
        EXPECT_EQ(media.ReadMitFile(files.mit.c_str(), files.map.c_str(), &data, &flags), c.result);
        // A failed read gives no record, so there is nothing to release before the next row.
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(flags.flag, 0u);  // cleared once the file was being read
        EXPECT_EQ(flags.flagEx, kUntouched);
        EXPECT_TRUE(log.Contains(c.line));
    }

    // Failures before the file is read leave the masks as they came.
    MitFiles files(dir, good);
    // A param without attributes is well-formed XML that breaks the map's rules, which separates
    // result 8 from the 3001 of the file that is no XML.
    testsupport::WriteFile(dir / "broken_map.xml", "<mit><param/></mit>");
    testsupport::WriteFile(dir / "not_xml.xml", "not xml");
    testsupport::WriteFile(dir / "short.bin", "x");  // one byte for a 2-byte map
    testsupport::WriteFile(dir / "empty.bin", "");
    struct Early {
        const char* name;
        std::filesystem::path mit, map;
        uint32_t result;
        uint64_t flagAfter;
    };
    // The first four rows stop before the file is read and keep bit 36. The last two reach the
    // read and come back with the mask cleared, although the missing file gives the same result,
    // 3002.
    const Early early[] = {
        {"the map breaks its schema", files.mit, dir / "broken_map.xml", 8, Bit(36)},
        {"the map is no XML", files.mit, dir / "not_xml.xml", 3001, Bit(36)},
        {"no map", files.mit, dir / "absent.xml", 3001, Bit(36)},
        {"no MIT file", dir / "absent.bin", files.map, 3002, Bit(36)},
        {"a map longer than the file", dir / "short.bin", files.map, 3002, 0},
        {"an empty MIT file", dir / "empty.bin", files.map, 3002, 0},
    };
    for (const Early& c : early) {
        SCOPED_TRACE(c.name);
        // Set again for each row because the rows that reach the read clear the mask.
        flags = {Bit(36), kUntouched};
        EXPECT_EQ(media.ReadMitFile(c.mit.c_str(), c.map.c_str(), &data, &flags), c.result);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(flags.flag, c.flagAfter);
    }
    EXPECT_EQ(log.Count("fail get size mit"), 1);
    EXPECT_EQ(log.Count("fail parse read mit"), 2);
    // Three rows return 3002 but two end lines appear: the missing MIT file is turned away before
    // the read sequence starts.
    EXPECT_EQ(log.Count("ReadMitFile end (result = 3002)"), 2);  // none for the early ones

    // Both masks zero means nothing is wanted, which is refused as a bad argument. Bit 63 with
    // flagEx 0 is accepted, as the mask table shows.
    flags = {0, 0};
    EXPECT_EQ(media.ReadMitFile(files.mit.c_str(), files.map.c_str(), &data, &flags), 6u);
    // A usable mask again, so that the 6 of each call below comes from its null argument and not
    // from the masks.
    flags = {Bit(36), 0};
    EXPECT_EQ(media.ReadMitFile(nullptr, files.map.c_str(), &data, &flags), 6u);
    EXPECT_EQ(media.ReadMitFile(files.mit.c_str(), nullptr, &data, &flags), 6u);
    EXPECT_EQ(media.ReadMitFile(files.mit.c_str(), files.map.c_str(), nullptr, &flags), 6u);
    EXPECT_EQ(media.ReadMitFile(files.mit.c_str(), files.map.c_str(), &data, nullptr), 6u);
    EXPECT_EQ(media.ReleaseMitData(nullptr), 6u);
}

}  // namespace
