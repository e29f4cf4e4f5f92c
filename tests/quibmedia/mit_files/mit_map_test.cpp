// The MIT map reader on maps with one fault each and on maps that change
// between reads, and the item flag table.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_stamp.h"
#include "src/quibmedia/mit_items.h"
#include "src/quibmedia/mit_map_parser.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "tests/support/mit_builder.h"
#include "tests/support/test_support.h"

namespace {

using dataitem::ItemTemplates;

// The map cache's clock for one scope.
class ScopedMapClock {
public:
    // A null clock selects the default one, which the "system clock" row below relies on. The
    // destructor installs null whatever was set before, so scopes of this class must not be
    // nested: the inner one would take the outer one's clock away.
    explicit ScopedMapClock(int64_t (*clock)()) { SetMitMapClockForTesting(clock); }
    ~ScopedMapClock() { SetMitMapClockForTesting(nullptr); }
    ScopedMapClock(const ScopedMapClock&) = delete;
    ScopedMapClock& operator=(const ScopedMapClock&) = delete;
};

class MitMapTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test reads through a parser
    // that has no working wrapper.
    void SetUp() override
    {
        ASSERT_TRUE(xmlpxd.Initialize());
        parser.SetXmlpxd(&xmlpxd);
    }

    // A map of one param with the given attributes.
    std::string MapOf(const std::string& attributes)
    {
        // The counter gives each call a new name (map1.xml, map2.xml, ...), so no row of a table
        // can be answered from the cached map of the row before it.
        const auto file = dir / ("map" + std::to_string(++files) + ".xml");
        testsupport::WriteFile(file, "<mit><param " + attributes + "/></mit>");
        return file.string();
    }

    testsupport::TempDir dir;
    // Declared before the parser, which keeps a pointer to it: members are destroyed in reverse
    // order, so the wrapper outlives its user.
    CXmlpxdWrapper xmlpxd;
    CMitMapParser parser;
    int files = 0;
};

TEST_F(MitMapTest, ReadsEveryParamInDocumentOrder)
{
    // The builder lays items end to end. The long takes bytes 0 to 3, the text 4 to 43 and the
    // long long starts at 44, which gives the offsets 4 and 44 checked below.
    mitfixture::MitBuilder builder;
    builder.Add(mitfixture::Integer("MIT_A", "long", 1))
        .Add(mitfixture::Text("MIT_B", "utf-16", "", 40))
        .Add(mitfixture::Integer("MIT_C", "long long", 2));
    builder.Write(dir / "map.xml", dir / "mit.bin");
    ItemTemplates items;
    ASSERT_EQ(parser.GetDataFromFile((dir / "map.xml").c_str(), items), 0u);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "MIT_A");
    EXPECT_EQ(items[0].element_type, dataitem::kLong);
    EXPECT_EQ(items[0].element_signed, dataitem::kUnsigned);
    EXPECT_EQ(items[1].type, dataitem::kTypeString);
    EXPECT_EQ(items[1].encoding, "utf-16");
    EXPECT_EQ(items[1].size, 40u);
    EXPECT_EQ(items[1].offset, 4u);
    EXPECT_EQ(items[2].element_type, dataitem::kLongLong);
    EXPECT_EQ(items[2].offset, 44u);
    EXPECT_TRUE(items[2].encoding.empty());
}

TEST_F(MitMapTest, EveryBrokenRuleGives8AndLeavesTheItems)
{
    // Holds neither id nor size, so a row can add exactly the one it wants to break. Rows about
    // the type, signedness, element type, offset or encoding spell out what they need themselves.
    const std::string good = R"(type="integer" element_signed="unsigned" element_type="short" offset="0")";
    struct Case {
        const char* name;
        std::string attributes;
        unsigned result;
    };
    // The row beyond 32 bits uses 4294967296, which is 2 to the power 32: cut to 32 bits it would
    // become 0, so the range has to be checked on the wider number. An empty encoding is refused
    // for a string but accepted for an integer, where it is ignored.
    const Case cases[] = {
        {"all words in other letter cases", R"(ID="A" Type="Integer" element_signed="SIGNED" )"
                                            R"(element_type="LONG LONG" size="8" OFFSET="0")", 0},
        {"size with white space", R"(id="A" size=" 12 " )" + good, 0},
        {"a string with its encoding", R"(id="A" type="string" element_signed="unsigned" element_type="char" )"
                                       R"(size="4" offset="0" encoding="ascii")", 0},
        {"an encoding on an integer is ignored", R"(id="A" size="2" encoding="" )" + good, 0},
        {"size 0", R"(id="A" size="0" )" + good, 8},
        {"negative size", R"(id="A" size="-4" )" + good, 8},
        {"size with letters", R"(id="A" size="12a" )" + good, 8},
        {"empty size", R"(id="A" size="" )" + good, 8},
        {"size beyond 32 bits", R"(id="A" size="4294967296" )" + good, 8},
        {"no size", R"(id="A" )" + good, 8},
        {"empty id", R"(id="" size="2" )" + good, 8},
        {"no id", R"(size="2" )" + good, 8},
        {"type float", R"(id="A" size="4" type="float" element_signed="unsigned" element_type="long" offset="0")", 8},
        {"signedness other", R"(id="A" size="4" type="integer" element_signed="both" element_type="long" offset="0")", 8},
        {"element type int", R"(id="A" size="4" type="integer" element_signed="signed" element_type="int" offset="0")", 8},
        {"no offset", R"(id="A" size="4" type="integer" element_signed="signed" element_type="long")", 8},
        {"a string without encoding", R"(id="A" type="string" element_signed="unsigned" element_type="char" )"
                                      R"(size="4" offset="0")", 8},
        {"a string with an empty encoding", R"(id="A" type="string" element_signed="unsigned" )"
                                            R"(element_type="char" size="4" offset="0" encoding="")", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One marked element stands for the caller's earlier result. A failed read must neither
        // clear the vector nor append to it, so the parser may hand over its items only once the
        // whole map has passed.
        ItemTemplates items(1);
        items[0].id = "KEPT";
        EXPECT_EQ(parser.GetDataFromFile(MapOf(c.attributes).c_str(), items), c.result);
        if (c.result != 0) {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].id, "KEPT");
        }
    }
    ItemTemplates items;
    // The table checks result codes alone; this reads the white space row again to see that " 12 "
    // really becomes 12.
    ASSERT_EQ(parser.GetDataFromFile(MapOf(R"(id="A" size=" 12 " )" + good).c_str(), items), 0u);
    EXPECT_EQ(items[0].size, 12u);
}

TEST_F(MitMapTest, DocumentFaults)
{
    // Three results are told apart: 3001 when no document can be loaded (malformed or absent), 8
    // when a well-formed one has no params under a mit root, and 6 when the call itself cannot be
    // served.
    ItemTemplates items;
    testsupport::WriteFile(dir / "broken.xml", "<mit><param id='A'></mit>");
    EXPECT_EQ(parser.GetDataFromFile((dir / "broken.xml").c_str(), items), 3001u);
    EXPECT_EQ(parser.GetDataFromFile((dir / "absent.xml").c_str(), items), 3001u);
    testsupport::WriteFile(dir / "empty.xml", "<mit/>");
    EXPECT_EQ(parser.GetDataFromFile((dir / "empty.xml").c_str(), items), 8u);
    testsupport::WriteFile(dir / "other.xml", "<map><param id='A'/></map>");
    EXPECT_EQ(parser.GetDataFromFile((dir / "other.xml").c_str(), items), 8u);
    EXPECT_EQ(parser.GetDataFromFile(nullptr, items), 6u);
    // A parser without SetXmlpxd is given a path that gave 8 above, so the 6 shows that the
    // missing wrapper is noticed before the document is judged.
    CMitMapParser unbound;
    EXPECT_EQ(unbound.GetDataFromFile((dir / "empty.xml").c_str(), items), 6u);
}

// A map read again after each change is read as it now is, whether the
// file was just written (its stamp not settled: read whole) or is taken as
// long left alone (its stamp trusted): every change below gives another
// stamp or an unsettled one.
TEST_F(MitMapTest, AChangedMapIsSeenAtTheNextRead)
{
    // The size is the one thing that varies, so the size read back tells which version was parsed.
    // 4 and 6 give files of equal length, as do 12 and 16, which are one byte longer.
    const auto param = [](int size) {
        return "<mit><param id=\"A\" type=\"integer\" element_signed=\"unsigned\" element_type=\"long\" size=\"" +
               std::to_string(size) + "\" offset=\"0\"/></mit>";
    };
    // Failures map to negative numbers, which no size written here can equal: -1 for an error
    // result, -2 for a map that does not hold exactly one item.
    const auto sizeRead = [&](const std::filesystem::path& map) -> int {
        ItemTemplates items;
        if (parser.GetDataFromFile(map.c_str(), items) != 0) return -1;
        return items.size() == 1 ? static_cast<int>(items[0].size) : -2;
    };
    // The second clock runs 3600 seconds ahead, in nanoseconds, so a file written a moment ago
    // looks an hour old and its stamp counts as settled at once, without the test having to wait.
    struct Clock {
        const char* what;
        int64_t (*now)();
    } clocks[] = {
        {"system clock", nullptr},
        {"everything settled", [] { return platform::WallClockNs() + int64_t{3600} * 1000000000; }},
    };
    for (const Clock& clock : clocks) {
        SCOPED_TRACE(clock.what);
        ScopedMapClock scoped(clock.now);
        // A separate file name for each clock keeps the second pass from starting with a stamp and
        // a parse left over from the first.
        const auto map = dir / (std::string("map-") + (clock.now != nullptr ? "settled" : "fresh") + ".xml");
        testsupport::WriteFile(map, param(4));
        EXPECT_EQ(sizeRead(map), 4);
        // The repeated read is the one a cache may answer; it has to agree with the first.
        EXPECT_EQ(sizeRead(map), 4);
        // In place, the same length, within a tick of the file clock: only
        // a stamp that is not trusted yet can show it.
        testsupport::WriteFile(map, param(6));
        // Under the advanced clock the stamp is already trusted, and a rewrite of equal length
        // within one tick may leave it unchanged. Either answer is possible there, so nothing is
        // expected.
        if (clock.now == nullptr) {
            EXPECT_EQ(sizeRead(map), 6);
        }
        // In place, another length.
        testsupport::WriteFile(map, param(12));
        EXPECT_EQ(sizeRead(map), 12);
        EXPECT_EQ(sizeRead(map), 12);
        // Replaced by another file of the same length.
        testsupport::WriteFile(dir / "next.xml", param(16));
        // The rename puts a different file under the same path. Its length equals that of the size
        // 12 map, so length cannot reveal the change.
        std::filesystem::rename(dir / "next.xml", map);
        EXPECT_EQ(sizeRead(map), 16);
        // Back to bytes parsed before, under yet another stamp.
        testsupport::WriteFile(dir / "next.xml", param(4));
        std::filesystem::rename(dir / "next.xml", map);
        EXPECT_EQ(sizeRead(map), 4);
        // A parse kept from earlier must not answer for a file that is gone.
        std::filesystem::remove(map);
        EXPECT_EQ(sizeRead(map), -1);
    }
}

TEST(MitItemFlagTest, EachRowHasOneBitAndTheSharedBitsAreTheirItems)
{
    const auto table = mitfile::MitItemFlagTable();
    // 62 main rows come first, followed by 21 extended rows; the loop below depends on that split.
    ASSERT_EQ(table.size(), 83u);
    for (const auto& row : table) EXPECT_EQ(std::popcount(row.flag), 1) << row.id;
    // The extended rows give flagEx bits 0 to 20 in order.
    for (size_t i = 62; i < 83; ++i) EXPECT_EQ(table[i].flag, uint64_t{1} << (i - 62)) << table[i].id;
    // The page delay and the dry page share a bit because the reader and writer fall back from the
    // first item to the second under one request.
    EXPECT_EQ(mitfile::GetMitItemFlag("MIT_PROCESS_DRY_PAGE"), mitfile::GetMitItemFlag("MIT_PROCESS_PRINT_MODE_PAGEDELEY"));
    for (const std::string& id : mitfixture::LineFeedItemIds())
        EXPECT_EQ(mitfile::GetMitItemFlag(id.c_str()), uint64_t{1} << 34) << id;
    // Looked up in lower case, so letter case does not matter to the table.
    EXPECT_EQ(mitfile::GetMitItemFlag("mit_media_display_info_disp_visible_eu"), uint64_t{1} << 58);
    EXPECT_EQ(mitfile::GetMitItemFlag("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US"), uint64_t{1} << 59);
    // This id is the beginning of longer line-feed ids that do have a flag, so the lookup must
    // compare whole ids and not prefixes.
    EXPECT_EQ(mitfile::GetMitItemFlag("MIT_MECHA_DEF_LF"), 0u);
    EXPECT_EQ(mitfile::GetMitItemFlag(nullptr), 0u);
}

// The flag kept per field is the one its id looks up, for the fields of
// both lists and for a field of neither (a copy).
TEST(MitItemFlagTest, EachFieldsFlagIsItsIdsFlag)
{
    // A field may have a null id. Both lookups must then agree on 0, the flag of a null id.
    for (const auto fields : {mitfile::MainFields(), mitfile::ExtendedFields()}) {
        for (const mitfile::MitField& field : fields) {
            EXPECT_EQ(mitfile::FieldItemFlag(field), mitfile::GetMitItemFlag(field.id))
                << (field.id != nullptr ? field.id : "(names)");
            // The copy has the same id at another address, so its flag cannot come from its
            // position in either list and has to be found through the id.
            const mitfile::MitField copy = field;
            EXPECT_EQ(mitfile::FieldItemFlag(copy), mitfile::GetMitItemFlag(field.id));
        }
    }
    const mitfile::MitField other{"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", mitfile::FieldKind::Integer};
    EXPECT_EQ(mitfile::FieldItemFlag(other), uint64_t{1} << 59);
}

}  // namespace
