// The MIT items the program reads and writes through the MIT map itself:
// lookups (cross-checked with xmllint), typed reads, byte writes, and the LF
// data behind its length word, whose length comes from the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/media_files/mit_map_access.h"
#include "tests/media_files/media_files_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using mediafiles::LittleEndian;
using mediafiles::MitPair;
using mitfixture::Bytes;
using mitfixture::Integer;
using mitfixture::MitBuilder;

// The tests need nothing beyond the base fixture. A MitBuilder describes the items, MitPair turns
// them into an XML map and a binary MIT file under dir, and the functions under test get the two
// paths. Results are then compared with the file's raw bytes or with the builder's values.
class MitMapAccessTest : public mediafiles::MediaFilesTest {};

// The items lie one behind the other without padding: one byte at offset 0, two at 1, four at 3
// and the signed long at 7, 11 bytes in all. The tests below rely on these offsets.
MitBuilder SmallMap()
{
    MitBuilder builder;
    builder.Add(Integer("MIT_ONE_BYTE", "char", 0x11))
        .Add(Integer("MIT_TWO_BYTES", "short", 0x2222))
        .Add(Integer("MIT_UNSIGNED_LONG", "long", 0x33333333));
    mitfixture::Item preCut = Integer(kMitPreCutItem, "long", static_cast<uint32_t>(-5));
    // The typed long read accepts signed items, so the other long, left without this mark, serves
    // as the mismatch.
    preCut.elementSigned = "signed";
    builder.Add(preCut);
    return builder;
}

TEST_F(MitMapAccessTest, LooksUpParamsAsXmllintDoes)
{
    const MitPair files(dir, SmallMap());
    MitParamAttributes param;
    ASSERT_EQ(GetMitParamById("MIT_TWO_BYTES", files.map, &param), MitAccessOk);
    // The expected offset comes from xmllint on the same file, so the lookup is checked against an
    // independent XPath reader and not against the builder.
    EXPECT_EQ(param.at("offset"), xmltest::Xmllint(files.map, "string(/mit/param[@id='MIT_TWO_BYTES']/@offset)"));
    EXPECT_EQ(param.at("size"), "2");
    EXPECT_EQ(param.at("element_type"), "short");
    // The long starts behind one byte and two bytes, at 3.
    ASSERT_EQ(GetMitParamByOffset(3, files.map, &param), MitAccessOk);
    EXPECT_EQ(param.at("id"), "MIT_UNSIGNED_LONG");

    EXPECT_EQ(GetMitParamById("MIT_NONE", files.map, &param), MitAccessNotFound);
    // A failed lookup empties the output, so the attributes of the earlier hit cannot be mistaken
    // for an answer.
    EXPECT_TRUE(param.empty());
    // An id cannot end the XPath literal and select another param.
    EXPECT_EQ(GetMitParamById("x' or '1'='1", files.map, &param), MitAccessNotFound);
    // Offset 4 lies inside the long that covers 3 to 6. A lookup by offset wants an item's first
    // byte.
    EXPECT_EQ(GetMitParamByOffset(4, files.map, &param), MitAccessNotFound);
    // A map that cannot be read is an invalid parameter, not "not found", so the caller can tell a
    // bad path from an item the map lacks.
    EXPECT_EQ(GetMitParamById("MIT_TWO_BYTES", (dir / "missing.xml").string(), &param), MitAccessInvalidParameter);
    EXPECT_EQ(GetMitParamById("MIT_TWO_BYTES", files.map, nullptr), MitAccessInvalidParameter);
    EXPECT_TRUE(MitMapHasParam("MIT_ONE_BYTE", files.map));
    EXPECT_FALSE(MitMapHasParam("MIT_NONE", files.map));
    EXPECT_FALSE(MitMapHasParam("", files.map));
}

// A run answers from what it has seen of a map, on its own thread and only
// while it lasts; a map it could not read is read again.
TEST_F(MitMapAccessTest, ARunKeepsTheMapsAnswersOnlyOnItsThreadWhileItLasts)
{
    const MitPair first(dir, SmallMap());
    // Four bytes now come first, which moves MIT_TWO_BYTES from offset 1 to 4. The offset
    // therefore tells which version of the map an answer came from.
    MitBuilder moved;
    moved.Add(Integer("MIT_FIRST", "long", 1)).Add(Integer("MIT_TWO_BYTES", "short", 0x2222));
    const auto offset = [](const std::string& map) {
        MitParamAttributes param;
        return GetMitParamById("MIT_TWO_BYTES", map, &param) == MitAccessOk ? param.at("offset") : "none";
    };
    // The path is that of the pair named "later", which is not written until further down. The
    // first lookup must fail on it and the second must succeed.
    const std::string missing = (dir / "later_map.xml").string();
    {
        // The answers are kept for as long as this object lives, so the inner block is the run.
        const MitMapLookupsForRun run;
        EXPECT_EQ(offset(first.map), "1");
        MitParamAttributes param;
        // That an item is absent is an answer too, and it must be the same for both functions.
        EXPECT_EQ(GetMitParamById("MIT_NONE", first.map, &param), MitAccessNotFound);
        EXPECT_FALSE(MitMapHasParam("MIT_NONE", first.map));
        EXPECT_TRUE(MitMapHasParam("MIT_ONE_BYTE", first.map));
        EXPECT_EQ(offset(missing), "none");

        // The same folder and default name give the same paths, so this overwrites the first map
        // in the middle of the run. The assertion after it makes sure of that.
        const MitPair rewritten(dir, moved);
        ASSERT_EQ(rewritten.map, first.map);
        // The old offset is still given, so code that changes a map during a run must not expect
        // its lookups to notice.
        EXPECT_EQ(offset(first.map), "1");
        std::string otherThread;
        // The other thread has no run of its own and reads the new file, hence "4". The join comes
        // before the string is looked at, so the two threads do not touch it at once.
        std::thread([&] { otherThread = offset(first.map); }).join();
        EXPECT_EQ(otherThread, "4");
        const MitPair later(dir, SmallMap(), "later");
        // Had the failure been kept like the other answers, this would still be "none".
        EXPECT_EQ(offset(missing), "1");
        // The answer is a copy: changing it changes nothing kept.
        ASSERT_EQ(GetMitParamById("MIT_TWO_BYTES", first.map, &param), MitAccessOk);
        param["offset"] = "9";
        EXPECT_EQ(offset(first.map), "1");
    }
    // The run has ended with the block, so this thread now reads the rewritten map as well.
    EXPECT_EQ(offset(first.map), "4");
}

TEST_F(MitMapAccessTest, TypedReads)
{
    const MitPair files(dir, SmallMap());
    int32_t preCut = 0;
    EXPECT_EQ(ReadMitParamLong(kMitPreCutItem, files.mit, files.map, &preCut), MitAccessOk);
    EXPECT_EQ(preCut, -5);
    uint8_t one = 0;
    EXPECT_EQ(ReadMitParamUChar("MIT_ONE_BYTE", files.mit, files.map, &one), MitAccessOk);
    EXPECT_EQ(one, 0x11);
    uint16_t two = 0;
    EXPECT_EQ(ReadMitParamUShort("MIT_TWO_BYTES", files.mit, files.map, &two), MitAccessOk);
    EXPECT_EQ(two, 0x2222);

    // The 99 has to survive the mismatch: a failed read leaves the output as it was.
    int32_t untouched = 99;
    EXPECT_EQ(ReadMitParamLong("MIT_UNSIGNED_LONG", files.mit, files.map, &untouched), MitAccessTypeMismatch);
    // A one-byte item is not widened for a 16-bit read. The caller must ask for the kind that the
    // map gives.
    EXPECT_EQ(ReadMitParamUShort("MIT_ONE_BYTE", files.mit, files.map, &two), MitAccessTypeMismatch);
    EXPECT_EQ(untouched, 99);
    EXPECT_EQ(ReadMitParamLong(kMitPreCutItem, files.mit, files.map, nullptr), MitAccessNullOutput);
    EXPECT_EQ(ReadMitParamLong(kMitPreCutItem, (dir / "missing.bin").string(), files.map, &untouched),
              MitAccessOpenFailed);

    // A map whose item lies beyond the end of the file.
    MitBuilder beyond;
    mitfixture::Item item = Integer("MIT_TWO_BYTES", "short", 1);
    // The map places the item at 100 while the MIT file ends before that. The file opens, so the
    // error is a short read and not a failed open.
    item.offset = 100;
    beyond.Add(item);
    const MitPair shortFile(dir, beyond, "short");
    EXPECT_EQ(ReadMitParamUShort("MIT_TWO_BYTES", shortFile.mit, shortFile.map, &two), MitAccessShortRead);
}

TEST_F(MitMapAccessTest, ByteWritesFillTheItem)
{
    const MitBuilder builder = SmallMap();
    const MitPair files(dir, builder);
    const uint8_t data[] = {0xAB, 0xCD, 0xEF};
    // The arguments are offset 1, item size 2 and one byte of data. The second byte of the item
    // becomes 0, so the old 0x22 does not stay behind a shorter value.
    EXPECT_EQ(WriteMitBytes(files.mit, 1, 2, data, 1), MitAccessOk);
    EXPECT_EQ(files.ItemBytes(builder, "MIT_TWO_BYTES"), (std::vector<uint8_t>{0xAB, 0x00}));
    const std::vector<uint8_t> before = files.Bytes();
    // Three bytes do not fit an item of two. They are refused whole, not cut, and the file keeps
    // its bytes.
    EXPECT_EQ(WriteMitBytes(files.mit, 1, 2, data, 3), MitAccessBufferTooSmall);
    EXPECT_EQ(files.Bytes(), before);
    EXPECT_EQ(WriteMitBytes((dir / "missing.bin").string(), 1, 2, data, 1), MitAccessOpenFailed);

    // The writer names the kind it expects, and all three attributes are compared with the map's
    // before the bytes go out.
    const MitParamAttributes shortType{{"type", "integer"}, {"element_signed", "unsigned"}, {"element_type", "short"}};
    EXPECT_EQ(WriteMitParam("MIT_TWO_BYTES", files.mit, files.map, shortType, data, 2), MitAccessOk);
    EXPECT_EQ(files.ItemBytes(builder, "MIT_TWO_BYTES"), (std::vector<uint8_t>{0xAB, 0xCD}));
    // One byte would fit this item, but it is a char and the caller says short, so the kind alone
    // refuses it.
    EXPECT_EQ(WriteMitParam("MIT_ONE_BYTE", files.mit, files.map, shortType, data, 1), MitAccessTypeMismatch);
    // With no data and a count of 0 there is nothing to do, and the wrong kind is not even looked
    // at. The same null with a count of 1 is an error.
    EXPECT_EQ(WriteMitParam("MIT_ONE_BYTE", files.mit, files.map, shortType, nullptr, 0), MitAccessOk);
    EXPECT_EQ(WriteMitParam("MIT_ONE_BYTE", files.mit, files.map, shortType, nullptr, 1), MitAccessInvalidParameter);
}

// The map's "size" comes with the package: an item that claims more bytes
// than the file holds is refused before anything of that size is allocated
// or written.
TEST_F(MitMapAccessTest, ItemSizeIsBoundByTheFile)
{
    const MitPair files(dir, SmallMap());
    std::string map = testsupport::ReadFile(files.map);
    // The first size of 2 in the map belongs to MIT_TWO_BYTES, as the other items have 1 or 4
    // bytes. The text searched for is 8 characters long, which is the count replaced below.
    const size_t at = map.find("size=\"2\"");
    ASSERT_NE(at, std::string::npos);
    // 2000000000 still fits a signed 32-bit number, so it is the comparison with the file's length
    // that must refuse it, not the reading of the number.
    map.replace(at, 8, "size=\"2000000000\"");
    testsupport::WriteFile(files.map, map);
    const std::vector<uint8_t> before = files.Bytes();

    std::vector<uint8_t> raw;
    const MitParamAttributes shortType{{"type", "integer"}, {"element_signed", "unsigned"}, {"element_type", "short"}};
    EXPECT_EQ(ReadMitParamRaw("MIT_TWO_BYTES", files.mit, files.map, shortType, &raw), MitAccessShortRead);
    EXPECT_TRUE(raw.empty());
    const uint8_t data[] = {1, 2};
    // The caller's two bytes are fine. It is the zeros to fill the rest of the claimed size that
    // would have no place in the file.
    EXPECT_EQ(WriteMitParam("MIT_TWO_BYTES", files.mit, files.map, shortType, data, 2), MitAccessShortWrite);
    // An item that ends past the file would grow the table.
    EXPECT_EQ(WriteMitBytes(files.mit, static_cast<uint32_t>(before.size()) - 1, 2, data, 2), MitAccessShortWrite);
    EXPECT_EQ(files.Bytes(), before);
    EXPECT_EQ(WriteMitBytes((dir / "missing.bin").string(), 0, 1, data, 1), MitAccessOpenFailed);
}

TEST(MitDataType, KindsTheTypedAccessesServe)
{
    struct Case {
        const char* type;
        const char* elementSigned;
        const char* elementType;
        bool served;
        const char* expectedSigned;
    };
    // Long is served signed, char unsigned and short both ways. A sign text other than "signed"
    // counts as unsigned, and an empty type is not served. The expected sign is null where it is
    // not looked at.
    const Case cases[] = {
        {"integer", "signed", "long", true, "signed"},   {"integer", "signed", "short", true, "signed"},
        {"integer", "signed", "char", false, nullptr},   {"integer", "unsigned", "char", true, "unsigned"},
        {"integer", "unsigned", "short", true, "unsigned"}, {"integer", "unsigned", "long", false, nullptr},
        {"integer", "other", "char", true, "unsigned"},  {"", "signed", "long", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.elementSigned + "/" + c.elementType);
        MitParamAttributes type;
        ASSERT_EQ(BuildMitDataType(c.type, c.elementSigned, c.elementType, &type), c.served);
        if (c.served) {
            EXPECT_EQ(type, (MitParamAttributes{{"type", "integer"}, {"element_signed", c.expectedSigned},
                                                {"element_type", c.elementType}}));
        }
    }
    MitParamAttributes type;
    // For a string the sign and element type are dropped, so they cannot cause a mismatch when the
    // kind is compared with the map's.
    ASSERT_TRUE(BuildMitDataType("string", "unsigned", "long", &type));
    EXPECT_EQ(type, (MitParamAttributes{{"type", "string"}}));
    EXPECT_TRUE(IsMitMapExtendedModel("9B08"));
    EXPECT_TRUE(IsMitMapExtendedModel("9B09"));
    // The model text is compared with its case, so "9b08" is not an extended model.
    EXPECT_FALSE(IsMitMapExtendedModel("9b08"));
    EXPECT_FALSE(IsMitMapExtendedModel("9B01"));
}

// A length word of `length` and the LF data behind it as items of `sizes`.
MitBuilder LineFeedMap(uint16_t length, const std::vector<uint32_t>& sizes)
{
    MitBuilder builder;
    // The length word takes the two bytes at offset 0, so the data begins at offset 2.
    builder.Add(Integer(kMitLineFeedItem, "short", length));
    uint8_t fill = 1;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The first part is filled with 1, the second with 2 and so on, which shows where a byte
        // in a wrong place came from.
        builder.Add(Bytes("MIT_LF_PART_" + std::to_string(i), std::vector<uint8_t>(sizes[i], fill++)));
    }
    return builder;
}

TEST_F(MitMapAccessTest, LineFeedDataUpToTheArea)
{
    for (uint16_t length : {uint16_t{0}, uint16_t{40}, uint16_t{360}}) {
        SCOPED_TRACE(length);
        // For length 0 the map still gets an item of one byte behind the word. Its value must not
        // reach the record.
        const MitPair files(dir, LineFeedMap(length, {length == 0 ? 1u : length}), "lf" + std::to_string(length));
        MIT_DATA record{};
        // 0xEE marks the bytes that the read must leave alone: with length 40, bytes 0 to 39
        // become 1 and 40 to 359 keep the mark.
        std::memset(record.engine_feedadj_all, 0xEE, sizeof record.engine_feedadj_all);
        ASSERT_TRUE(ReadLfMitValue(files.mit, files.map, &record));
        for (size_t i = 0; i < 360; ++i) ASSERT_EQ(record.engine_feedadj_all[i], i < length ? 1 : 0xEE) << i;
    }
    // 361 is one more than the area holds. The read fails and clears the area, so neither the mark
    // nor part of the data is left in it.
    const MitPair tooLong(dir, LineFeedMap(361, {361}), "lf361");
    MIT_DATA record{};
    std::memset(record.engine_feedadj_all, 0xEE, sizeof record.engine_feedadj_all);
    EXPECT_FALSE(ReadLfMitValue(tooLong.mit, tooLong.map, &record));
    EXPECT_EQ(std::vector<uint8_t>(std::begin(record.engine_feedadj_all), std::end(record.engine_feedadj_all)),
              std::vector<uint8_t>(360, 0));
}

TEST_F(MitMapAccessTest, LineFeedWriteStaysInsideTheArea)
{
    // The fields behind the area hold bytes of their own.
    MIT_DATA record;
    // 0x77 does not occur in the area, whose bytes run from 0x80 to 0xBF, so a read past the
    // area's end would be visible in the file.
    std::memset(&record, 0x77, sizeof record);
    for (size_t i = 0; i < 360; ++i) record.engine_feedadj_all[i] = static_cast<uint8_t>(0x80 + i % 64);
    const auto area = [&](size_t from, size_t count) {
        return std::vector<uint8_t>(record.engine_feedadj_all + from, record.engine_feedadj_all + from + count);
    };

    // Item by item, the last one reaching past the length.
    const MitBuilder plain = LineFeedMap(30, {16, 20});
    const MitPair files(dir, plain, "plain");
    ASSERT_TRUE(WriteLfMitValue(files.mit, files.map, &record));
    EXPECT_EQ(files.ItemBytes(plain, "MIT_LF_PART_0"), area(0, 16));
    EXPECT_EQ(files.ItemBytes(plain, "MIT_LF_PART_1"), area(16, 20));

    // A length word beyond the area: the area is written, nothing read past
    // it; the item that reaches over its end gets zeros there.
    const MitBuilder hostile = LineFeedMap(400, {200, 200, 100});
    const MitPair over(dir, hostile, "over");
    // The bytes are kept from before the write, since the third item is expected to be left alone.
    const std::vector<uint8_t> third = over.ItemBytes(hostile, "MIT_LF_PART_2");
    ASSERT_TRUE(WriteLfMitValue(over.mit, over.map, &record));
    EXPECT_EQ(over.ItemBytes(hostile, "MIT_LF_PART_0"), area(0, 200));
    std::vector<uint8_t> second = area(200, 160);
    second.resize(200, 0);
    EXPECT_EQ(over.ItemBytes(hostile, "MIT_LF_PART_1"), second);
    EXPECT_EQ(over.ItemBytes(hostile, "MIT_LF_PART_2"), third);

    // An item of size 0 at the next offset ends the write instead of
    // looping on one place.
    MitBuilder empty = LineFeedMap(8, {});
    mitfixture::Item nothing = Bytes("MIT_LF_EMPTY", {});
    empty.Add(nothing);
    const MitPair zero(dir, empty, "zero");
    EXPECT_FALSE(WriteLfMitValue(zero.mit, zero.map, &record));

    // A gap in the map's offsets.
    const MitPair gap(dir, LineFeedMap(8, {}), "gap");
    EXPECT_FALSE(WriteLfMitValue(gap.mit, gap.map, &record));
}

}  // namespace
