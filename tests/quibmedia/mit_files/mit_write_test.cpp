// WriteMitFile: read-modify-write round trips that change only the bytes of
// the items written, the fallbacks of the reader on the way back, and a
// write that cannot be completed leaving the file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "src/quibmedia/mit_file.h"
#include "tests/quibmedia/mit_files/mit_fields.h"
#include "tests/quibmedia/mit_files/mit_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using mitfixture::Integer;
using mitfixture::MitBuilder;
using mitfixture::Text;
using mitfixture::Utf16;
using mittest::Bit;
using mittest::MitFiles;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kUntouched = 0xABCDEF;

// The byte positions where two tables differ (and a mismatch when their
// lengths do).
std::vector<size_t> Changed(const Bytes& before, const Bytes& after)
{
    // A non-fatal check, because this function returns a value; the comparison then goes on over
    // the length both tables share.
    EXPECT_EQ(before.size(), after.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) changed.push_back(i);
    }
    return changed;
}

std::vector<size_t> Range(size_t from, size_t count)
{
    // Takes a start and a count, not an end: Range(8, 2) is {8, 9}.
    std::vector<size_t> positions;
    for (size_t i = 0; i < count; ++i) positions.push_back(from + i);
    return positions;
}

class MitWriteTest : public mittest::MitFileTest {
protected:
    // Reads the file with the masks into `data` (released by the test).
    void ReadBack(const MitFiles& files, uint64_t flag, uint64_t flagEx = 0)
    {
        // The read puts a new record into `data`, so the one held there goes back to the library
        // first.
        Release();
        // A local mask leaves `flags` with what the last Write returned, so a test can still check
        // it after reading back.
        MIT_PARAMETER_FLAG read{flag, flagEx};
        // A fatal check works here because the helper returns void, but it ends just the helper
        // and not the test that called it.
        ASSERT_EQ(media.ReadMitFile(files.mit.c_str(), files.map.c_str(), &data, &read), 0u);
    }
    uint32_t Write(const MitFiles& files, const MIT_DATA& record, uint64_t flag, uint64_t flagEx = kUntouched)
    {
        // WriteMitFile replaces the masks with those of the items it wrote, so they are filled in
        // for each call.
        flags = {flag, flagEx};
        return media.WriteMitFile(files.mit.c_str(), files.map.c_str(), &record, &flags);
    }
};

TEST_F(MitWriteTest, ChangesOnlyTheBytesOfTheItemWritten)
{
    for (const char* elementType : {"char", "short"}) {
        SCOPED_TRACE(elementType);
        MitBuilder builder;
        // The GUID takes bytes 0 to 7, so the integer starts at 8. The unknown item and the three
        // trailing bytes behind it belong to nothing the record knows and must survive the write.
        builder.Add(Text("MIT_MEDIA_GUID_GUID", "ascii", "GUID", 8))
            .Add(Integer("MIT_TVL_CUSTOM_YN", elementType, 0))
            .Add(Integer("MIT_UNKNOWN_TO_THE_RECORD", "long", 0xDDCCBBAA))
            .Trailing({1, 2, 3});
        MitFiles files(dir, builder);
        const Bytes before = files.Bytes();
        ReadBack(files, Bit(1));
        // Both low bytes are nonzero while the item starts as 0, so every byte written shows up as
        // changed. A char item takes just the lower 01.
        data->tvl_custom_yn = 0x0101;
        ASSERT_EQ(Write(files, *data, Bit(1)), 0u);
        EXPECT_EQ(flags.flag, Bit(1));
        EXPECT_EQ(flags.flagEx, kUntouched);
        const size_t width = std::string(elementType) == "char" ? 1 : 2;
        // Byte 8 for the char, bytes 8 and 9 for the short: a write wider than the item would
        // reach into the unknown item.
        EXPECT_EQ(Changed(before, files.Bytes()), Range(8, width));
    }
}

TEST_F(MitWriteTest, AFullTableWrittenBackUnchangedStaysTheSame)
{
    const MitBuilder builder = mitfixture::FullMediaTable();
    MitFiles files(dir, builder);
    const Bytes before = files.Bytes();
    ReadBack(files, mittest::kAllMainBits, mittest::kAllExtendedBits);
    // The record goes straight back as it was read, so any loss in converting a value from the
    // file and back would show as a changed byte.
    ASSERT_EQ(Write(files, *data, mittest::kAllMainBits, mittest::kAllExtendedBits), 0u);
    EXPECT_EQ(flags.flag, mittest::kAllMainBits);
    EXPECT_EQ(flags.flagEx, mittest::kAllExtendedBits);
    EXPECT_EQ(files.Bytes(), before);

    // Every integer field changed, then read back.
    for (const mittest::IntegerField& field : mittest::IntegerFields()) field.set(*data, field.get(*data) + 100);
    data->process_print_mode_pagedeley = 999;
    data->mecha_slant_level = -5;
    // The cast wraps: index 15 gives 0xFF and index 16 gives 0x00.
    for (size_t i = 0; i < MIT_FEEDADJ_ALL_SIZE; ++i) data->engine_feedadj_all[i] = static_cast<uint8_t>(0xF0 + i);
    char guid[] = "NEW-GUID";
    // The record came from the library and is released by it, so its own string pointer is set
    // aside while a local array takes its place.
    char* libraryGuid = data->media_guid_guid;
    data->media_guid_guid = guid;
    // A shallow copy. Its string pointers are shared with `data`, whose record ReadBack releases
    // below, so after that point just the plain numbers of this copy may be used.
    const MIT_DATA changed = *data;
    const uint32_t result = Write(files, changed, mittest::kAllMainBits, mittest::kAllExtendedBits);
    // Put back before the result is asserted: a failed ASSERT leaves the test at once, and
    // TearDown would then release a record that points at a local array.
    data->media_guid_guid = libraryGuid;
    ASSERT_EQ(result, 0u);
    ReadBack(files, mittest::kAllMainBits, mittest::kAllExtendedBits);
    for (const mittest::IntegerField& field : mittest::IntegerFields())
        EXPECT_EQ(field.get(*data), field.get(changed)) << field.id;
    EXPECT_EQ(data->process_print_mode_pagedeley, 999);
    EXPECT_EQ(data->mecha_slant_level, -5);
    EXPECT_STREQ(data->media_guid_guid, "NEW-GUID");
    // The line-feed block is 40 bytes long: the rest of the field is not written.
    for (size_t i = 0; i < MIT_FEEDADJ_ALL_SIZE; ++i)
        EXPECT_EQ(data->engine_feedadj_all[i], i < 40 ? static_cast<uint8_t>(0xF0 + i) : 0) << i;
    // The new GUID is shorter than the space of its item or fills it; items keep their size, so
    // the file does not grow.
    EXPECT_EQ(files.Bytes().size(), before.size());
}

TEST_F(MitWriteTest, AWantedItemThatCannotBeWrittenCostsOnlyItsBit)
{
    faketransport::CapturedLog log;
    MitBuilder builder;
    // Offsets: GUID 0 to 3, parent GUID 4 to 11, dry page 12 and 13, weight 14 and 15. The map has
    // no page delay item, so that value needs the fallback.
    builder.Add(Text("MIT_MEDIA_GUID_GUID", "ascii", "OLD", 4))
        .Add(Text("MIT_TVL_PARENT_GUID", "ascii", "PARENT", 8))
        .Add(Integer("MIT_PROCESS_DRY_PAGE", "short", 1))
        .Add(Integer("MIT_MEDIA_WEIGHT", "short", 2));
    MitFiles files(dir, builder);
    const Bytes before = files.Bytes();
    // Read without the GUID: its field is empty, and an empty text cannot
    // be written to an "ascii" item.
    ReadBack(files, Bit(2) | Bit(33) | Bit(36));
    EXPECT_STREQ(data->media_guid_guid, "");
    char longText[] = "TOO LONG FOR IT";
    // Same exchange as for the GUID above: the library's pointer is kept and returned to the
    // record before anything can leave the test.
    char* kept = data->tvl_parent_guid;
    data->tvl_parent_guid = longText;
    data->process_print_mode_pagedeley = 0x0203;
    data->media_weight = 0x0405;
    const uint32_t result = Write(files, *data, Bit(0) | Bit(2) | Bit(33) | Bit(36));
    data->tvl_parent_guid = kept;
    ASSERT_EQ(result, 0u);
    // Bits 0 and 2 are gone because their texts did not fit the rules of their items. Bit 33
    // stays, although a failure to set the page delay is logged, because the dry page took the
    // value.
    EXPECT_EQ(flags.flag, Bit(33) | Bit(36));
    EXPECT_EQ(log.Count("fail set MIT_MEDIA_GUID_GUID"), 1);
    EXPECT_EQ(log.Count("fail set MIT_TVL_PARENT_GUID"), 1);
    EXPECT_EQ(log.Count("fail set MIT_PROCESS_PRINT_MODE_PAGEDELEY"), 1);
    EXPECT_EQ(log.Count("WriteMitFile end (result = 0)"), 1);
    // The page delay landed in the dry page.
    EXPECT_EQ(Changed(before, files.Bytes()), (std::vector<size_t>{12, 13, 14, 15}));
    // Low byte first: 0x0203 is stored as 03 02.
    EXPECT_EQ(files.Bytes()[12], 0x03);
}

TEST_F(MitWriteTest, SignExtensionOfTheEscapeFlagAndTubeSizeOnly)
{
    MitBuilder builder;
    // Four items of 8 bytes, all wider than the 4-byte values put into the first three, so the
    // upper halves show how each value was widened. The last one is not asked for and has to keep
    // its pattern.
    builder.Add(Integer("MIT_MECHA_ESCAPE_FLAG", "long long", 0))
        .Add(Integer("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", "long long", 0))
        .Add(Integer("MIT_MECHA_SLANT_LEVEL", "long long", 0))
        .Add(Integer("MIT_MEDIA_LENGTH", "long long", 0x1111111111111111));
    MitFiles files(dir, builder);
    MIT_DATA record{};
    record.mecha_escape_flag = -1;
    record.mecha_paper_tube_outter_size = -2;
    record.mecha_slant_level = -1;
    ASSERT_EQ(Write(files, record, Bit(49) | Bit(63), Bit(5) | Bit(6)), 0u);
    EXPECT_EQ(flags.flag, Bit(49) | Bit(63));
    EXPECT_EQ(flags.flagEx, Bit(5) | Bit(6));
    // -1 in the escape flag fills all 8 bytes with FF, and -2 in the tube size does the same above
    // its FE. The slant level's -1 fills 4 bytes and leaves zeros above, so it reads as 4294967295
    // at full width.
    const Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // escape flag
                            0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // tube size
                            0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,     // slant level
                            0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(files.Bytes(), expected);

    // Bit 63 with no extended item wanted writes none.
    record.media_length = 0;
    // The record now holds 0 where the file holds 0x11 bytes, so an unwanted write of the length
    // would be visible below.
    ASSERT_EQ(Write(files, record, Bit(63), 0), 0u);
    EXPECT_EQ(flags.flag, Bit(63));
    EXPECT_EQ(flags.flagEx, 0u);
    EXPECT_EQ(files.Bytes(), expected);
}

TEST_F(MitWriteTest, FeedAdjustmentGoesWhereTheReaderFoundIt)
{
    MIT_DATA record{};
    // The first 40 bytes are 1 to 40. Each differs from the zeros in the files, so a byte that is
    // written cannot pass as unchanged, and its value tells which index it came from.
    for (size_t i = 0; i < MIT_FEEDADJ_ALL_SIZE; ++i) record.engine_feedadj_all[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* name;
        MitBuilder builder;
        std::vector<size_t> changed;
    };
    MitBuilder items;
    for (const std::string& id : mitfixture::LineFeedItemIds()) items.Add(Integer(id, "short", 0));
    // A marker right behind the 20 items, at bytes 40 to 43; writing too far would change it.
    items.Add(Integer("AFTER", "long", 0x55555555));
    // In the first row a 1-byte item pushes the block to bytes 1 to 10. In the second the length
    // item takes bytes 0 and 1, so its 5 bytes of data land at 2 to 6: the length itself and the
    // last 3 bytes of DATA stay as they were.
    const Case cases[] = {
        {"a block of 10 bytes", MitBuilder().Add(Integer("FIRST", "char", 0)).Add(mitfixture::Bytes("MIT_ENGINE_FEEDADJ_ALL", Bytes(10, 0))),
         Range(1, 10)},
        {"the line-feed block",
         MitBuilder().Add(Integer("MIT_MECHA_DEF_LF", "short", 5)).Add(mitfixture::Bytes("DATA", Bytes(8, 0))),
         Range(2, 5)},
        {"the 20 items", items, Range(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MitFiles files(dir, c.builder);
        const Bytes before = files.Bytes();
        ASSERT_EQ(Write(files, record, Bit(34)), 0u);
        EXPECT_EQ(flags.flag, Bit(34));
        const Bytes after = files.Bytes();
        EXPECT_EQ(Changed(before, after), c.changed);
        // The position number i must hold the record's byte i, whichever of the three layouts took
        // it. For the short items this means the first one gets 1 and 2, the second 3 and 4.
        for (size_t i = 0; i < c.changed.size(); ++i) EXPECT_EQ(after[c.changed[i]], i + 1);
    }
}

// Line-feed items that cannot all be written must not leave some of them
// new in the file: the write is refused and the caller's record is left
// alone.
TEST_F(MitWriteTest, LineFeedItemsThatCannotAllBeWrittenLeaveTheFileAsItWas)
{
    faketransport::CapturedLog log;
    MitBuilder builder;
    builder.Add(Integer("MIT_MEDIA_WEIGHT", "short", 80));
    for (const std::string& id : mitfixture::LineFeedItemIds()) {
        // Leaves 19 of the 20 items in the map.
        if (id != "MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT") builder.Add(Integer(id, "short", 0));
    }
    MitFiles files(dir, builder);
    const Bytes before = files.Bytes();
    MIT_DATA record{};
    std::memset(record.engine_feedadj_all, 0x33, MIT_FEEDADJ_ALL_SIZE);
    // A second change that could be written by itself. It must not reach the file either, since
    // the write is refused as a whole.
    record.media_weight = 90;
    const MIT_DATA copy = record;
    // Stricter than the reader, where a missing line-feed item costs bit 34 and the call still
    // returns 0.
    EXPECT_EQ(Write(files, record, Bit(34) | Bit(36)), 3003u);
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_EQ(flags.flagEx, kUntouched);
    EXPECT_EQ(files.Bytes(), before);
    EXPECT_EQ(std::memcmp(&record, &copy, sizeof record), 0);
    EXPECT_TRUE(log.Contains("fail set MIT_ENGINE_FEEDADJ_ALL"));
    EXPECT_TRUE(log.Contains("fail set line feed item MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT"));
    EXPECT_EQ(log.Count("WriteMitFile end (result = 3003)"), 1);

    // A line-feed block the table cannot hold only costs its bit.
    MitBuilder block;
    // The length item announces 10 bytes but is the last thing in the table, so there is no room
    // for them. Nothing of the block has been written at that point, and the weight can still go
    // out.
    block.Add(Integer("MIT_MEDIA_WEIGHT", "short", 80)).Add(Integer("MIT_MECHA_DEF_LF", "short", 10));
    // Another name, so these files stand beside the first pair and do not overwrite it.
    MitFiles blockFiles(dir, block, "block");
    EXPECT_EQ(Write(blockFiles, record, Bit(34) | Bit(36)), 0u);
    EXPECT_EQ(flags.flag, Bit(36));
    EXPECT_TRUE(log.Contains("CMitData::SetBinaryItemData() failed. [MIT_MECHA_DEF_LF]"));
}

TEST_F(MitWriteTest, MediaNamesByLanguage)
{
    const std::string prefix = "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_";
    MitBuilder builder;
    // Three items of 32 bytes: JP at 0, EN at 32, FR at 64. The check that changes stay below 64
    // rests on this.
    builder.Add(Utf16(prefix + "JP", "旧", 32)).Add(Utf16(prefix + "EN", "Old", 32)).Add(Utf16(prefix + "FR", "Vieux", 32));
    MitFiles files(dir, builder);
    const Bytes before = files.Bytes();
    MEDIA_NAME_ELEMENT items[3] = {};
    char jp[] = "新しい紙";
    char en[] = "New paper";
    char fr[] = "Nouveau";
    std::strcpy(items[0].language, "JP");
    items[0].name = jp;
    std::strcpy(items[1].language, "EN");
    items[1].name = en;
    std::strcpy(items[2].language, "FR");
    items[2].name = fr;
    MIT_DATA record{};
    // The record borrows local arrays and is not given to ReleaseMitData, which takes records the
    // library made.
    record.media_names.items = items;
    // The third element is filled in but lies outside the count, so "Nouveau" must not be written
    // yet.
    record.media_names.count = 2;
    ASSERT_EQ(Write(files, record, Bit(4)), 0u);
    EXPECT_EQ(flags.flag, Bit(4));
    for (size_t at : Changed(before, files.Bytes())) EXPECT_LT(at, 64u);  // the FR item stays
    ReadBack(files, Bit(4));
    // The reader lists the names found in the map, not those last written, so the count is 3 here.
    ASSERT_EQ(data->media_names.count, 3u);
    EXPECT_STREQ(data->media_names.items[0].name, "新しい紙");
    EXPECT_STREQ(data->media_names.items[1].name, "New paper");
    EXPECT_STREQ(data->media_names.items[2].name, "Vieux");

    // A language without an item fails there; later names are not written.
    faketransport::CapturedLog log;
    std::strcpy(items[1].language, "XX");
    // Now the FR name is within the count, behind the unknown XX, which shows whether writing goes
    // on after the failure.
    record.media_names.count = 3;
    ASSERT_EQ(Write(files, record, Bit(4) | Bit(36)), 0u);
    // Two separate losses: bit 4 for the unknown language, and bit 36 because this map has no
    // weight item. The call itself still returns 0.
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_TRUE(log.Contains("failed to set media name. id[MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_XX]"));
    ReadBack(files, Bit(4));
    EXPECT_STREQ(data->media_names.items[2].name, "Vieux");
    // A language field without its NUL names no item.
    std::memset(items[0].language, 'J', sizeof items[0].language);
    ASSERT_EQ(Write(files, record, Bit(4)), 0u);
    EXPECT_EQ(flags.flag, 0u);
    // No names at all.
    record.media_names.count = 0;
    // The element pointer is still set, so it is the count of 0 that makes the names invalid. The
    // reader, in contrast, returns bit 4 for an empty list.
    ASSERT_EQ(Write(files, record, Bit(4)), 0u);
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_TRUE(log.Contains("invalid media information."));
}

TEST_F(MitWriteTest, Failures)
{
    faketransport::CapturedLog log;
    const MitBuilder builder = MitBuilder().Add(Integer("MIT_MEDIA_WEIGHT", "short", 80));
    MitFiles files(dir, builder);
    testsupport::WriteFile(dir / "empty.bin", "");
    MIT_DATA record{};
    record.media_weight = 1;

    flags = {Bit(36), kUntouched};
    EXPECT_EQ(media.WriteMitFile((dir / "absent.bin").c_str(), files.map.c_str(), &record, &flags), 3002u);
    EXPECT_EQ(flags.flag, Bit(36));  // before the file was read: masks as they came
    // A write needs an existing file to change, and a failed one must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.bin"));
    // The masks are not set again: the check above has shown that they still hold bit 36, so the 0
    // below is the work of this call.
    EXPECT_EQ(media.WriteMitFile((dir / "empty.bin").c_str(), files.map.c_str(), &record, &flags), 3002u);
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_EQ(flags.flagEx, kUntouched);
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.bin"), 0u);
    EXPECT_TRUE(log.Contains("fail parse mit"));
    // The absent file was turned away before the write sequence began and logs no end line.
    EXPECT_EQ(log.Count("WriteMitFile end (result = 3002)"), 1);

    // One usable mask for the calls that follow, so that each result comes from the missing map or
    // the null argument.
    flags = {Bit(36), 0};
    EXPECT_EQ(media.WriteMitFile(files.mit.c_str(), (dir / "absent.xml").c_str(), &record, &flags), 3001u);
    EXPECT_EQ(media.WriteMitFile(files.mit.c_str(), files.map.c_str(), nullptr, &flags), 6u);
    EXPECT_EQ(media.WriteMitFile(files.mit.c_str(), files.map.c_str(), &record, nullptr), 6u);
    // With valid paths and a valid record, two zero masks alone are enough for a 6.
    flags = {0, 0};
    EXPECT_EQ(media.WriteMitFile(files.mit.c_str(), files.map.c_str(), &record, &flags), 6u);
}

// A write that fails on the disk keeps the old file (the library's own
// code, linked here, with the platform's write fault).
TEST(MitFileReplaceTest, AFailedWriteKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const MitBuilder builder = MitBuilder().Add(Integer("MIT_MEDIA_WEIGHT", "short", 80)).Trailing(Bytes(4096, 7));
    MitFiles files(dir, builder);
    const Bytes before = files.Bytes();
    // Makes writes through the platform layer fail as if the disk were full. The hook is global,
    // so it must be taken out again before the test writes anything else.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    MIT_DATA record{};
    record.media_weight = 90;
    MIT_PARAMETER_FLAG flags{Bit(36), 0};
    const uint32_t result = mitfile::WriteMitFile(files.mit.c_str(), files.map.c_str(), &record, &flags);
    // Taken out before the checks, so that no outcome of theirs can leave the fault in place for
    // later tests.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(result, 3003u);
    EXPECT_EQ(flags.flag, 0u);
    EXPECT_EQ(files.Bytes(), before);
    // The two entries are the map and the MIT file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              2);  // no temporary file left

    // The failed call cleared the mask, so it is set again. The same write then goes through,
    // which shows that the fault, and not the input, caused the 3003.
    flags = {Bit(36), 0};
    ASSERT_EQ(mitfile::WriteMitFile(files.mit.c_str(), files.map.c_str(), &record, &flags), 0u);
    EXPECT_EQ(files.Bytes()[0], 90);
}

}  // namespace
