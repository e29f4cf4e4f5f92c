// The item model: integer widths, string encodings (against iconv and
// python3's codecs), item placement, the line-feed block, media names and
// the calibration-target result with lengths that lie.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "src/quibmedia/data_item.h"
#include "tests/support/mit_builder.h"
#include "tests/support/test_support.h"

namespace {

using dataitem::CCalibrationTarget;
using dataitem::CMitData;
using dataitem::ItemTemplates;
using dataitem::tagItemTemplate;
using Bytes = std::vector<uint8_t>;

// Offset defaults to zero because item placement doesn't use it; only the line-feed block test
// depends on it, where it leads to the bytes after the item. The caller changes element_signed
// afterwards if the sign matters.
tagItemTemplate IntegerItem(const std::string& id, uint32_t elementType, uint32_t size, uint32_t offset = 0)
{
    return dataitem::MakeItemTemplate(id, dataitem::kTypeInteger, elementType, size, offset);
}

// The element type is kChar even for UTF-16, so size counts bytes, not characters: "AB" with its
// terminator needs a 6-byte item. The encoding string alone picks the conversion.
tagItemTemplate StringItem(const std::string& id, const std::string& encoding, uint32_t size)
{
    return dataitem::MakeItemTemplate(id, dataitem::kTypeString, dataitem::kChar, size, 0, encoding);
}

// Copies the bytes, so a result taken before a write stays as a snapshot to compare with the table
// after it.
Bytes TableOf(const CMitData& table)
{
    return Bytes(table.Data(), table.Data() + table.Size());
}

// Goes by the string's length, not by a terminator, so the zero bytes inside UTF-16 text are kept.
Bytes AsBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Each case reads an item, writes it, then compares the whole table, so a write that is too wide
// shows up as well as a wrong value.
TEST(DataItemTest, IntegersTakeTheElementTypesWidthWithoutSignExtension)
{
    struct Case {
        const char* name;
        uint32_t elementType;
        // Bytes the item takes up in the table, which may be more or less than the element type's
        // width. The smaller of the two limits what is read and written: a short in 4 bytes uses
        // 2, a long in 2 bytes also uses 2.
        uint32_t size;
        bool isSigned;
        Bytes bytes;
        // Widened with zeros even for signed items: the long FE FF FF FF gives 0xFFFFFFFE, not a
        // 64-bit -2.
        uint64_t read;
        // Only the low bytes that fit are stored and a larger value is no error: 0x1234 written to
        // a char leaves 0x34.
        int64_t written;
        // Bytes of the item beyond the element's width must survive the write, as AA BB do in the
        // 4-byte short.
        Bytes after;
    };
    // The table is little-endian: bytes 34 12 read as 0x1234.
    const Case cases[] = {
        {"char", dataitem::kChar, 1, false, {0xFF}, 255, 0x1234, {0x34}},
        {"signed char is not sign-extended", dataitem::kChar, 1, true, {0xFF}, 255, -1, {0xFF}},
        {"short in a 4-byte item", dataitem::kShort, 4, false, {0x34, 0x12, 0xAA, 0xBB}, 0x1234, 0x5678,
         {0x78, 0x56, 0xAA, 0xBB}},
        {"long", dataitem::kLong, 4, true, {0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFE, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"long long", dataitem::kLongLong, 8, false, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201, -1,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // A map whose size is below its type's width: the item keeps to its
        // own bytes and leaves the next item alone.
        {"long in a 2-byte item", dataitem::kLong, 2, false, {0x01, 0x02}, 0x0201, 0x7FFFFFFF, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagItemTemplate item = IntegerItem("ITEM", c.elementType, c.size);
        // Set after the helper has built the template, since the helper takes no sign. The
        // expected values show that it changes neither reading nor writing.
        item.element_signed = c.isSigned ? dataitem::kSigned : dataitem::kUnsigned;
        Bytes data = c.bytes;
        data.push_back(0x5A);  // the next item's byte
        CMitData table;
        // The two templates together cover c.size + 1 bytes, exactly the buffer, so the extra byte
        // belongs to NEXT and not to the item under test.
        ASSERT_TRUE(table.SetData(data.data(), static_cast<uint32_t>(data.size()),
                                  {item, IntegerItem("NEXT", dataitem::kChar, 1)}));
        uint64_t value = 0;
        ASSERT_TRUE(table.GetIntegerValue("item", &value));  // ids ignore case
        EXPECT_EQ(value, c.read);
        ASSERT_TRUE(table.SetIntegerValue("ITEM", c.written));
        Bytes expected = c.after;
        // The marker must still be 0x5A; a long written at full width into the 2-byte item would
        // have overwritten it.
        expected.push_back(0x5A);
        EXPECT_EQ(TableOf(table), expected);
    }
}

TEST(DataItemTest, KindsAndMissingItemsFail)
{
    const Bytes data(8, 0);
    CMitData table;
    // N covers bytes 0 to 3 and S bytes 4 to 7, all zero at the start.
    ASSERT_TRUE(table.SetData(data.data(), 8, {IntegerItem("N", dataitem::kChar, 4), StringItem("S", "ascii", 4)}));
    uint64_t value = 0;
    std::string text;
    EXPECT_FALSE(table.GetIntegerValue("S", &value));
    EXPECT_FALSE(table.SetIntegerValue("S", 1));
    EXPECT_FALSE(table.GetStringValue("N", text));
    EXPECT_FALSE(table.SetStringValue("N", "x", nullptr));
    EXPECT_FALSE(table.GetIntegerValue("ABSENT", &value));
    EXPECT_FALSE(table.GetIntegerValue(nullptr, &value));
    EXPECT_FALSE(table.SetStringValue("S", nullptr, nullptr));
    // Binary access takes any kind.
    uint8_t bytes[4] = {1, 2, 3, 4};
    // A binary write may be shorter than its item; the bytes after it keep their old values.
    EXPECT_TRUE(table.SetBinaryValue("S", bytes, 2));
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(table.GetBinaryValue("S", out, 3));  // smaller than the item
    ASSERT_TRUE(table.GetBinaryValue("S", out, 4));
    // The last two bytes are the table's zeros and not the 9s put in out, so the read copies the
    // whole item, including the part the short write left alone.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0, 0}));
    // Five bytes don't fit the 4-byte item, and the next line shows that an empty write is refused
    // too.
    EXPECT_FALSE(table.SetBinaryValue("S", bytes, 5));
    EXPECT_FALSE(table.SetBinaryValue("S", bytes, 0));
}

// A write either stores the text with its terminator and zeros the rest of the item, or changes
// nothing and reports the size needed.
TEST(DataItemTest, StringsFitTheirItemOrReportTheSizeTheyNeed)
{
    struct Case {
        const char* name;
        const char* encoding;
        uint32_t size;
        const char* text;
        bool fits;
        // In bytes and with the terminator: "é" in UTF-8 needs 2 + 1 = 3, "AB" in UTF-16 needs 4 +
        // 2 = 6.
        uint32_t required;  // when it does not fit
        Bytes after;        // when it fits
    };
    const Case cases[] = {
        {"ascii with room for the NUL", "ascii", 4, "ABC", true, 0, {'A', 'B', 'C', 0}},
        {"ascii without room for the NUL", "ascii", 3, "ABC", false, 4, {}},
        {"utf-8 counts bytes", "UTF-8", 3, "é", true, 0, {0xC3, 0xA9, 0}},
        {"utf-8 one byte short", "utf-8", 2, "é", false, 3, {}},
        {"utf-16 with its NUL unit", "utf-16", 6, "AB", true, 0, {'A', 0, 'B', 0, 0, 0}},
        {"utf-16 one byte short", "UTF-16", 5, "AB", false, 6, {}},
        {"utf-16 empty text clears the item", "utf-16", 4, "", true, 0, {0, 0, 0, 0}},
        {"another encoding is the default code page", "shift_jis", 4, "é", true, 0, {0xC3, 0xA9, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A filler that is neither zero nor part of any text, so cleared bytes can be told from
        // untouched ones. In the shift_jis case the fourth byte must turn from EE to 0.
        const Bytes before(c.size, 0xEE);
        CMitData table;
        ASSERT_TRUE(table.SetData(before.data(), c.size, {StringItem("S", c.encoding, c.size)}));
        uint32_t required = 0;
        EXPECT_EQ(table.SetStringValue("S", c.text, &required), c.fits);
        if (c.fits) {
            EXPECT_EQ(TableOf(table), c.after);
            std::string back;
            ASSERT_TRUE(table.GetStringValue("S", back));
            EXPECT_EQ(back, c.text);
        } else {
            EXPECT_EQ(required, c.required);
            // The text is measured before anything is stored: a failed write may not leave a
            // cut-off text behind.
            EXPECT_EQ(TableOf(table), before);
        }
    }
    // An empty text cannot be converted to a code page: the item keeps its bytes.
    for (const char* encoding : {"ascii", "utf-8"}) {
        // Starts with real text, because an item of zeros would look the same whether it was kept
        // or cleared. UTF-16 differs: there an empty text succeeds and clears the item, as the
        // table above expects.
        const Bytes before = {'x', 'y', 0, 0};
        CMitData table;
        ASSERT_TRUE(table.SetData(before.data(), 4, {StringItem("S", encoding, 4)}));
        EXPECT_FALSE(table.SetStringValue("S", "", nullptr)) << encoding;
        EXPECT_EQ(TableOf(table), before) << encoding;
    }
}

// Items needn't hold a terminator, so the reader has to stop at the item's size as well as at a
// NUL.
TEST(DataItemTest, StringsReadUpToTheirFirstNulOrTheEndOfTheItem)
{
    struct Case {
        const char* name;
        const char* encoding;
        Bytes bytes;
        std::string text;
    };
    // The 20 letters fill all 40 bytes with no NUL. The lone last byte 'C' counts as a unit whose
    // high byte is zero. The expected "\xEF\xBF\xBD" is U+FFFD, kept apart from "B" because B is a
    // hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"utf-16 filling its item", "utf-16", AsBytes(mitfixture::Utf16Le("ABCDEFGHIJKLMNOPQRST")),
         "ABCDEFGHIJKLMNOPQRST"},
        {"utf-16 with a final odd byte", "utf-16", {'A', 0, 'B', 0, 'C'}, "ABC"},
        {"utf-16 stops at a NUL unit", "utf-16", {'A', 0, 0, 0, 'B', 0}, "A"},
        {"ascii stops at a NUL", "ascii", {'A', 'B', 0, 'C'}, "AB"},
        {"utf-8 bytes that are no UTF-8 are replaced", "utf-8", {'A', 0xFF, 'B', 0}, "A\xEF\xBF\xBD" "B"},
        {"all zeros read as an empty text", "ascii", {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMitData table;
        const auto size = static_cast<uint32_t>(c.bytes.size());
        ASSERT_TRUE(table.SetData(c.bytes.data(), size, {StringItem("S", c.encoding, size)}));
        // Preset so that the all-zero case proves the call emptied the string and didn't merely
        // succeed without touching it.
        std::string text = "unchanged";
        ASSERT_TRUE(table.GetStringValue("S", text));
        EXPECT_EQ(text, c.text);
    }
}

// Code page 1252 against python3's codec. Windows gives the five bytes that
// the code page leaves undefined the C1 control of the same number; the
// oracle's error handler says the same.
TEST(DataItemTest, AsciiItemsAreCodePage1252)
{
    if (!testsupport::HaveCommand("python3") || !testsupport::HaveCommand("iconv")) GTEST_SKIP() << "no oracle";
    Bytes all;
    // Starts at 1 because a NUL would end the text at once; with the final zero the bytes fill the
    // 256-byte item exactly.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    all.push_back(0);
    CMitData table;
    ASSERT_TRUE(table.SetData(all.data(), 256, {StringItem("S", "ascii", 256)}));
    std::string text;
    ASSERT_TRUE(table.GetStringValue("S", text));
    // The handler returns the failing byte as the character of the same number and resumes one
    // byte later, so decoding never stops at an undefined byte.
    const auto python = testsupport::RunCommand(
        {"python3", "-c",
         "import codecs,sys\n"
         "codecs.register_error('c1', lambda e: (chr(e.object[e.start]), e.start + 1))\n"
         "sys.stdout.buffer.write(bytes(range(1, 256)).decode('cp1252', 'c1').encode('utf-8'))\n"});
    ASSERT_EQ(python.exitCode, 0);
    EXPECT_EQ(text, python.output);

    // Writing: iconv's CP1252 bytes for every character it defines; a
    // character outside the code page becomes '?'.
    const std::string defined = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ";
    const auto iconv = testsupport::RunCommand({"iconv", "-f", "UTF-8", "-t", "CP1252"}, defined);
    ASSERT_EQ(iconv.exitCode, 0);
    // The table still holds the 255 nonzero bytes from the read above, so this write must also
    // clear what lies behind the shorter new text.
    ASSERT_TRUE(table.SetStringValue("S", (defined + "Ā").c_str(), nullptr));
    Bytes expected = AsBytes(iconv.output + "?");
    // Pads with the zeros the writer is expected to leave from the terminator to the end of the
    // item.
    expected.resize(256, 0);
    EXPECT_EQ(TableOf(table), expected);
}

TEST(DataItemTest, Utf16ItemsMatchIconv)
{
    if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "no iconv";
    // Mixes Latin, Japanese and an emoji; the emoji lies outside the basic plane and takes two
    // 16-bit units, which checks surrogate pairs in both directions.
    const std::string text = "Papier glacé 写真 😀";
    const auto iconv = testsupport::RunCommand({"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, text);
    ASSERT_EQ(iconv.exitCode, 0);
    // Two more bytes for the NUL unit, which makes the item an exact fit; iconv writes no byte
    // order mark for UTF-16LE.
    const auto size = static_cast<uint32_t>(iconv.output.size() + 2);
    const Bytes zeros(size, 0);
    CMitData table;
    ASSERT_TRUE(table.SetData(zeros.data(), size, {StringItem("S", "utf-16", size)}));
    ASSERT_TRUE(table.SetStringValue("S", text.c_str(), nullptr));
    Bytes expected = AsBytes(iconv.output);
    expected.resize(size, 0);
    EXPECT_EQ(TableOf(table), expected);
    std::string back;
    ASSERT_TRUE(table.GetStringValue("S", back));
    EXPECT_EQ(back, text);
}

TEST(DataItemTest, ItemsLieBackToBackWhateverTheirOffsetsSay)
{
    // 46 bytes are 4 + 2 + 40, the sum of the three item sizes below.
    Bytes data(46);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    CMitData table;
    ASSERT_TRUE(table.SetData(data.data(), 46,
                              {IntegerItem("A", dataitem::kLong, 4, 100), IntegerItem("B", dataitem::kShort, 2, 7),
                               IntegerItem("C", dataitem::kChar, 40, 0)}));
    const auto& items = table.Group().Items();
    ASSERT_EQ(items.size(), 3u);
    // Positions follow from the sizes before each item: 0, then 4, then 4 + 2 = 6. The offsets
    // 100, 7 and 0 given in the templates play no part.
    EXPECT_EQ(items[0].data - table.Data(), 0);
    EXPECT_EQ(items[1].data - table.Data(), 4);
    EXPECT_EQ(items[2].data - table.Data(), 6);

    // A map that describes more bytes than the file has gives no items.
    EXPECT_FALSE(table.SetData(data.data(), 45,
                               {IntegerItem("A", dataitem::kLong, 4), IntegerItem("C", dataitem::kChar, 42)}));
    // The items of the earlier successful load must go as well; a failed load doesn't fall back to
    // them.
    EXPECT_TRUE(table.Group().Items().empty());
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass for a map that fits, so the sum of
    // sizes must not wrap.
    EXPECT_FALSE(table.BuildItems({IntegerItem("HUGE", dataitem::kChar, 0xFFFFFFFF),
                                   IntegerItem("AFTER", dataitem::kChar, 2)}));
    EXPECT_FALSE(table.SetData(data.data(), 0, {IntegerItem("A", dataitem::kChar, 1)}));
    EXPECT_FALSE(table.SetData(data.data(), 4, {}));
}

TEST(DataItemTest, ItemsLoseTheirBytesWhenTheBufferGoes)
{
    const Bytes data = {1, 2, 3, 4};
    const ItemTemplates templates = {IntegerItem("A", dataitem::kShort, 2), IntegerItem("B", dataitem::kShort, 2)};
    CMitData table;
    ASSERT_TRUE(table.SetData(data.data(), 4, templates));
    // Gives the table a size of 2 without any bytes to copy. Items built over the former 4-byte
    // buffer may no longer be read through.
    ASSERT_TRUE(table.SetBuffer(nullptr, 2));
    uint64_t value = 0;
    EXPECT_FALSE(table.GetIntegerValue("A", &value));
    EXPECT_FALSE(table.BuildItems(templates));  // 4 bytes of items in 2
    table.ClearBuffer();
    EXPECT_EQ(table.Size(), 0u);
    uint8_t out[4] = {};
    EXPECT_TRUE(table.GetData(nullptr, 0));  // no table: nothing to copy

    CMitData copy;
    ASSERT_TRUE(table.SetData(data.data(), 4, templates));
    // An empty table and a filled one differ; two empty ones are equal, as the last line of the
    // test checks.
    EXPECT_FALSE(copy.Equals(table));
    ASSERT_TRUE(copy.Assign(table));
    EXPECT_TRUE(copy.Equals(table));
    ASSERT_TRUE(copy.GetIntegerValue("B", &value));
    // B is the second short, bytes 3 and 4, read with the low byte first.
    EXPECT_EQ(value, 0x0403u);
    ASSERT_TRUE(copy.SetIntegerValue("B", 0));
    // Writing to the copy doesn't reach the original, so Assign must give the copy its own bytes
    // and items that point into them.
    EXPECT_FALSE(copy.Equals(table));
    // The receiving buffer has to hold the whole table; 3 bytes for 4 is refused instead of being
    // filled in part.
    EXPECT_FALSE(copy.GetData(out, 3));
    ASSERT_TRUE(copy.GetData(out, 4));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0, 0}));
    EXPECT_TRUE(CMitData().Equals(CMitData()));
}

// The line-feed block follows "MIT_MECHA_DEF_LF" at the map's offset; its
// length is the printer's.
TEST(DataItemTest, TheLineFeedBlockStaysInsideTheTable)
{
    struct Case {
        const char* name;
        uint32_t count;        // the value of MIT_MECHA_DEF_LF
        uint32_t blockBytes;   // bytes after the item
        // Relative to the start of the table. With the usual 2, the block begins behind the 2-byte
        // count, at 2 + 2 = 4.
        uint32_t offset;       // the item's map offset
        // Kept apart because the limits differ: reading refuses more than 360 bytes, while writing
        // accepts 361 as long as the table holds them.
        bool read, write;
    };
    const Case cases[] = {
        {"100 bytes", 100, 100, 2, true, true},
        {"360 bytes", 360, 360, 2, true, true},
        {"361 bytes: too long to read, written with a zero after 360", 361, 361, 2, false, true},
        {"longer than the table", 50, 20, 2, false, false},
        {"an offset far past the table", 4, 10, 0xFFFFFFF0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = {0, 0};
        // The count is stored low byte first: 361 is 0x169, so the bytes are 69 01.
        data[0] = static_cast<uint8_t>(c.count);
        data[1] = static_cast<uint8_t>(c.count >> 8);
        for (uint32_t i = 0; i < c.blockBytes; ++i) data.push_back(static_cast<uint8_t>(i + 1));
        // Moves the count to byte 2, in line with the map offset that most cases give.
        data.insert(data.begin(), {0xAA, 0xBB});  // an item before it
        CMitData table;
        ASSERT_TRUE(table.SetData(data.data(), static_cast<uint32_t>(data.size()),
                                  {IntegerItem("FIRST", dataitem::kShort, 2),
                                   IntegerItem("MIT_MECHA_DEF_LF", dataitem::kShort, 2, c.offset)}));
        std::array<uint8_t, 360> block;
        // The caller's block is always 360 bytes, and the filler shows that a shorter read zeroes
        // the rest: with a count of 100, entries 100 to 359 must be 0.
        block.fill(0xEE);
        EXPECT_EQ(table.GetBinaryItemData(block.data()), c.read);
        if (c.read) {
            for (uint32_t i = 0; i < 360; ++i) EXPECT_EQ(block[i], i < c.count ? (i + 1) & 0xFF : 0) << i;
        }
        std::array<uint8_t, 360> source;
        source.fill(0x77);
        const Bytes before = TableOf(table);
        EXPECT_EQ(table.SetBinaryItemData(source.data()), c.write);
        Bytes expected = before;
        if (c.write) {
            // The block starts at byte 4 of the table. The source has only 360 bytes, so for a
            // count of 361 the last byte, at index 4 + 360 = 364, becomes 0. A refused write
            // leaves all bytes as they were.
            for (uint32_t i = 0; i < c.count; ++i) expected[4 + i] = i < 360 ? 0x77 : 0;
        }
        EXPECT_EQ(TableOf(table), expected);
    }
    CMitData empty;
    uint8_t block[360];
    EXPECT_FALSE(empty.GetBinaryItemData(block));
    const Bytes data(4, 0);
    // A table with bytes but without the line-feed item fails just like one with no table at all.
    ASSERT_TRUE(empty.SetData(data.data(), 4, {IntegerItem("OTHER", dataitem::kLong, 4)}));
    EXPECT_FALSE(empty.GetBinaryItemData(block));
    EXPECT_FALSE(empty.GetBinaryItemData(nullptr));
}

TEST(DataItemTest, MediaNamesAreTheItemsWithThePrefixInItemOrder)
{
    mitfixture::MitBuilder builder;
    builder.Add(mitfixture::Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", "写真用紙", 32))
        .Add(mitfixture::Integer("MIT_MEDIA_THICKNESS", "short", 3))
        .Add(mitfixture::Text("mit_media_glossary_panel_lcd_name_EN", "ascii", "Photo", 16));
    const Bytes data = builder.Table();
    // The templates are written out by hand and must match the builder's items in order and size:
    // 32 + 2 + 16 = 50 bytes.
    CMitData table;
    ASSERT_TRUE(table.SetData(data.data(), static_cast<uint32_t>(data.size()),
                              {StringItem("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", "utf-16", 32),
                               IntegerItem("MIT_MEDIA_THICKNESS", dataitem::kShort, 2),
                               StringItem("mit_media_glossary_panel_lcd_name_EN", "ascii", 16)}));
    std::vector<std::pair<std::string, std::string>> names;
    // The third id is in lower case and still counts, so the prefix is compared without regard to
    // case; the thickness item between the two names is passed over.
    ASSERT_TRUE(table.GetMediaNames(dataitem::kMediaNamePrefix, &names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], (std::pair<std::string, std::string>{"MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", "写真用紙"}));
    EXPECT_EQ(names[1].second, "Photo");
    EXPECT_FALSE(table.GetMediaNames(dataitem::kMediaNamePrefix, nullptr));
    // An integer item with the prefix cannot be read as a name.
    names.clear();
    // The shorter prefix also matches MIT_MEDIA_THICKNESS. The walk stops there with a failure,
    // before it gets to the English name.
    EXPECT_FALSE(table.GetMediaNames("MIT_MEDIA_", &names));
    EXPECT_EQ(names.size(), 1u);  // the names before it stay
}

// Takes the lengths apart from the blocks so that a test can state a length that differs from the
// bytes that follow. Layout: target length, target, ink length, ink, with 4-byte little-endian
// lengths.
Bytes CalibrationResult(uint32_t targetLength, const Bytes& target, uint32_t inkLength, const Bytes& ink)
{
    Bytes data;
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put32(targetLength);
    data.insert(data.end(), target.begin(), target.end());
    put32(inkLength);
    data.insert(data.end(), ink.begin(), ink.end());
    return data;
}

TEST(CalibrationTargetTest, LaysTheTwoBlocksOverTheResult)
{
    // 13 bytes: length at 0, target at 4 to 6, second length at 7, ink at 11 and 12.
    const Bytes data = CalibrationResult(3, {1, 2, 3}, 2, {4, 5});
    CCalibrationTarget target;
    ASSERT_TRUE(target.Load(data.data(), static_cast<uint32_t>(data.size())));
    const auto* block = target.Group().GetItemById(dataitem::kCalibTargetDataId);
    const auto* ink = target.Group().GetItemById(dataitem::kCalibInkSpectrumDataId);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(block->size, 3u);
    EXPECT_EQ(block->data - target.Data(), 4);
    EXPECT_EQ(ink->size, 2u);
    EXPECT_EQ(ink->data - target.Data(), 11);
    // Loading fills in the template's offset too, since the place of the ink block depends on the
    // target's length: 4 + 3 + 4 = 11.
    EXPECT_EQ(ink->offset, 11u);
    EXPECT_EQ(Bytes(ink->data, ink->data + 2), (Bytes{4, 5}));

    // Empty blocks are a result too.
    const Bytes empty = CalibrationResult(0, {}, 0, {});
    // The smallest valid result is the two lengths alone, 8 bytes. The items still exist, with
    // size 0.
    ASSERT_TRUE(target.Load(empty.data(), 8));
    EXPECT_EQ(target.Group().GetItemById(dataitem::kCalibInkSpectrumDataId)->size, 0u);
    // The library's templates are not changed by loading.
    EXPECT_EQ(dataitem::CalibrationTemplates()[1].size, 0u);
    // Size and offset are set per result, so Load has to work on its own copy of the templates;
    // otherwise one result's layout would leak into the next load.
    EXPECT_EQ(dataitem::CalibrationTemplates()[3].offset, 0u);
}

// Lengths are the printer's: any that reach past the received bytes fail
// the load (run under ASan, a read past them would be reported).
TEST(CalibrationTargetTest, RefusesLengthsThatReachPastTheData)
{
    struct Case {
        const char* name;
        Bytes data;
    };
    // The wrapping cases aim at sums done in 32 bits: 0xFFFFFFFC plus the 4-byte header is 0, and
    // 0xFFFFFFF8 plus the ink offset of 8 is 0 too. Either would seem to fit, so a length has to
    // be compared with the bytes that remain.
    const Case cases[] = {
        {"nothing", {}},
        {"a cut length", {3, 0}},
        {"target one byte longer than sent", CalibrationResult(4, {1, 2, 3}, 0, {})},
        {"no ink-spectrum length", {3, 0, 0, 0, 1, 2, 3}},
        {"ink spectrum one byte longer than sent", CalibrationResult(1, {9}, 3, {1, 2})},
        {"largest target length", CalibrationResult(0xFFFFFFFF, {1, 2, 3}, 1, {1})},
        {"target length that wraps 32 bits with the header", CalibrationResult(0xFFFFFFFC, {1}, 1, {1})},
        {"largest ink-spectrum length", CalibrationResult(1, {1}, 0xFFFFFFFF, {1, 2, 3, 4})},
        {"ink-spectrum length that wraps with the offset", CalibrationResult(0, {}, 0xFFFFFFF8, {1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalibrationTarget target;
        // An empty case passes null with size 0, so Load must check the size before it reads the
        // first length.
        EXPECT_FALSE(target.Load(c.data.empty() ? nullptr : c.data.data(), static_cast<uint32_t>(c.data.size())));
    }
}

}  // namespace
