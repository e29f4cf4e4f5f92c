// RADODA files built byte by byte here, and the LUT file against a byte
// image assembled independently by python3.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "colormatch_fixtures.h"
#include "common/ccmatch/ccmatch.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using cmtest::PutWord;
using cmtest::Radoda;

// Purpose 0 (photo), quality 2: purpose word 0x04842C00, quality word 0x8000.
constexpr std::uint32_t kPhotoMiddle = 0x0484AC00;

// Three keys carry the photo, quality 2 condition and differ only in bits the lookup ignores; they
// give groups 7 and 3. Walking the maps in file order, {3, 2} gives B.lut, {7, 1} gives A.lut, {9,
// 4} belongs to another group and {7, 2} repeats B.lut. The second number of a map is a name index
// counted from 1.
Radoda Sample()
{
    Radoda r;
    r.keys = {{kPhotoMiddle | 0x11, 7}, {0x12345678, 9}, {kPhotoMiddle | 0x20000004, 7}, {kPhotoMiddle | 0x10000001, 3}};
    r.maps = {{3, 2}, {7, 1}, {9, 4}, {7, 2}};
    r.names = {"A.lut", "B.lut", "C.lut", "D.lut"};
    return r;
}

struct RadodaCase {
    const char* name;
    Radoda file;
    int purpose, quality;
    int result;
    // Compared only when the result is 0; the refusing cases leave it empty.
    std::vector<std::string> names;
};

TEST(Radoda, LookupTable)
{
    // Each call starts from a fresh Sample, so a case differs from it only by its own change.
    auto with = [](auto change) {
        Radoda r = Sample();
        change(r);
        return r;
    };
    // The refusals tell the stages apart: 14 for a purpose or quality out of range, 15 when no key
    // fits, 16 when no map record has a wanted group, 17 for a bad index or name. One bad entry
    // refuses the whole lookup, even after a good one: {7, 1} followed by {3, 5} gives 17.
    const RadodaCase cases[] = {
        {"groups and names in file order, each once", Sample(), 0, 2, 0, {"B.lut", "A.lut"}},
        {"version 0x2FFFF: 64-byte map records", with([](Radoda& r) { r.version = 0x2FFFF; }), 0, 2, 0, {"B.lut", "A.lut"}},
        {"version 0x30000: 80-byte map records", with([](Radoda& r) { r.version = 0x30000; r.mapRecord = 80; }), 0, 2, 0,
         {"B.lut", "A.lut"}},
        {"version 0x30000 is read with 80-byte records", with([](Radoda& r) {
             // The version changes but the record length does not. A reader stepping 80 bytes sees
             // {9, 4} first and then passes over the start of {7, 1} at byte 64, so no group
             // matches.
             r.version = 0x30000;
             r.maps = {{9, 4}, {7, 1}};
         }), 0, 2, 16, {}},
        {"equal texts give one name", with([](Radoda& r) { r.names[1] = "A.lut"; }), 0, 2, 0, {"A.lut"}},
        {"index equal to the count reads the last record", with([](Radoda& r) { r.maps = {{7, 4}}; }), 0, 2, 0, {"D.lut"}},
        {"index above the count", with([](Radoda& r) { r.maps = {{7, 1}, {3, 5}}; }), 0, 2, 17, {}},
        {"index 0", with([](Radoda& r) { r.maps = {{7, 0}}; }), 0, 2, 17, {}},
        {"no key of the condition", Sample(), 1, 2, 15, {}},
        {"no map record of the groups", with([](Radoda& r) { r.maps = {{9, 1}}; }), 0, 2, 16, {}},
        {"quality 4 adds no bits", with([](Radoda& r) { r.keys = {{0x04842C11, 3}}; }), 0, 4, 0, {"B.lut"}},
        {"fluorescence, quality 0", with([](Radoda& r) { r.keys = {{0x24C52C04, 3}}; }), 2, 0, 0, {"B.lut"}},
        {"purpose 3", Sample(), 3, 2, 14, {}},
        {"quality 5", Sample(), 0, 5, 14, {}},
        {"quality -1", Sample(), 0, -1, 14, {}},
        {"name without NUL: 64 characters", with([](Radoda& r) { r.names[1] = std::string(70, 'x'); }), 0, 2, 0,
         {std::string(64, 'x'), "A.lut"}},
        {"a path instead of a name", with([](Radoda& r) { r.names[1] = "../evil.lut"; }), 0, 2, 17, {}},
        {"a name with a folder", with([](Radoda& r) { r.names[0] = "sub/A.lut"; }), 0, 2, 17, {}},
        {"a back-slashed name", with([](Radoda& r) { r.names[0] = "..\\A.lut"; }), 0, 2, 17, {}},
        {"an empty name", with([](Radoda& r) { r.names[0] = ""; }), 0, 2, 17, {}},
        {"bytes that are no text", with([](Radoda& r) { r.names[0] = "A\xff\xfe.lut"; }), 0, 2, 17, {}},
    };
    TempDir dir;
    for (const RadodaCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "table.rdd", c.file.Bytes());
        // The old entry must be gone after a successful call: the list is replaced, not added to.
        std::vector<std::string> names = {"stale"};
        EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "table.rdd").string(), c.purpose, c.quality, &names), c.result);
        if (c.result == 0) {
            EXPECT_EQ(names, c.names);
        }
    }
}

TEST(Radoda, FileProblems)
{
    TempDir dir;
    std::vector<std::string> names;
    EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "missing.rdd").string(), 0, 2, &names), 11);
    WriteFile(dir / "short.rdd", std::string(20, '\0'));
    EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "short.rdd").string(), 0, 2, &names), 12);
    std::string truncatedKeys = Sample().Bytes();
    // The huge value, 1073741824, points the reader far beyond the data. The answer is 15, the
    // same as for no matching key, not a separate file error.
    PutWord(truncatedKeys, 36, 1u << 30);
    WriteFile(dir / "keys.rdd", truncatedKeys);
    EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "keys.rdd").string(), 0, 2, &names), 15);
    std::string truncatedNames = Sample().Bytes();
    // Here the damage shows only when the names are fetched, so the code is 17, as for a bad
    // index.
    PutWord(truncatedNames, 32, 1u << 30);
    WriteFile(dir / "names.rdd", truncatedNames);
    EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "names.rdd").string(), 0, 2, &names), 17);
    WriteFile(dir / "good.rdd", Sample().Bytes());
    // The file is good, so the 1 comes from the null output pointer alone.
    EXPECT_EQ(PullLutFileNameFrom_RADODA((dir / "good.rdd").string(), 0, 2, nullptr), 1);
}

// The documented layout, assembled with struct.pack from the table values.
const char* kLutImageScript = R"(
import struct, sys
v = [int(x) for x in sys.stdin.read().split()]
planes = [v[e * 3 + c] for c in range(3) for e in range(4096)]
words = [24700, 17, 0, 0, 2, 65536, 0, 0, 0, 0, 0, 0, 3] + [0xFFFFFFFF] * 4 + [1, 0, 0, 5, 5, 5, 3, 16, 1, 0]
words += [planes[i] | planes[i + 1] << 16 for i in range(0, len(planes), 2)]
words += [0, 0, 0, 0x01234567]
sys.stdout.write(struct.pack('<%dI' % len(words), *words).hex())
)";

// Lower-case digits match what Python's hex() prints. The unsigned loop variable keeps c >> 4
// within 0 to 15; a negative char would index before the digits.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

TEST(LutFile, BytesMatchAnIndependentImage)
{
    // The skip leaves the whole test, including the checks below that do not need Python.
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
    std::vector<std::uint16_t> values(4096 * 3);
    std::ostringstream text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values stay within 0 to 1020, and neighbours differ so that swapped entries or
        // components show up: the first four are 0, 37, 74 and 122.
        values[i] = static_cast<std::uint16_t>((i * 37 + i / 3 * 11) % 1021);
        text << values[i] << ' ';
    }
    // The table only points at the vector's storage. Refilling the vector later at the same size
    // keeps that storage, so the second write sees the new values through the same table.
    const CC_TBL table{4096, values.data()};
    TempDir dir;
    const std::string path = (dir / "colour.lut").string();
    ASSERT_EQ(WriteLutFile(path, &table), 0);
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 24700u);
    auto word = [&](std::size_t index) {
        std::uint32_t v = 0;
        // Starts at the highest byte and shifts down to the lowest, which reads the word as
        // little-endian.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[index * 4 + i]);
        return v;
    };
    EXPECT_EQ(word(0), 0x607Cu);
    // The header takes 27 words. Each plane packs 4096 values two to a word, the earlier one in
    // the low half, so word 27 is 0 | 122 << 16.
    EXPECT_EQ(word(27), values[0] | std::uint32_t{values[3]} << 16) << "first component of entries 0 and 1";
    // 27 + 2048 = 2075 starts the second plane, with values 37 and 159. Three planes end at word
    // 6171, and four more words make 6175 * 4 = 24700 bytes.
    EXPECT_EQ(word(2075), values[1] | std::uint32_t{values[4]} << 16) << "the second plane";
    EXPECT_EQ(word(6174), 0x01234567u);

    // The script gets the same values entry by entry on its input and sorts them into planes
    // itself, so the two layouts are worked out separately.
    const auto python = testsupport::RunCommand({"python3", "-c", kLutImageScript}, text.str());
    ASSERT_EQ(python.exitCode, 0);
    EXPECT_EQ(Hex(bytes), python.output);

    // A second write replaces the file whole and leaves nothing beside it.
    values.assign(values.size(), 1020);
    ASSERT_EQ(WriteLutFile(path, &table), 0);
    const std::string second = ReadFile(path);
    ASSERT_EQ(second.size(), 24700u);
    // 1020 is 0x03FC, stored low byte first as FC 03, twice in one word.
    EXPECT_EQ(second.substr(27 * 4, 4), std::string("\xFC\x03\xFC\x03", 4));
    // A leftover temporary file would make this count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(LutFile, Refusals)
{
    std::vector<std::uint16_t> values(4096 * 3, 0);
    TempDir dir;
    const std::string path = (dir / "colour.lut").string();
    EXPECT_EQ(WriteLutFile(path, nullptr), 1);
    const CC_TBL noEntries{4096, nullptr};
    EXPECT_EQ(WriteLutFile(path, &noEntries), 18);
    const CC_TBL shortTable{4095, values.data()};
    // The buffer is large enough, so only the entry count of 4095 is refused; it must be exactly
    // 4096.
    EXPECT_EQ(WriteLutFile(path, &shortTable), 1);
    // The refusals above must come before the file is created.
    EXPECT_FALSE(std::filesystem::exists(path));
    const CC_TBL table{4096, values.data()};
    // The table is valid here; the writer does not create the missing folder and reports 11.
    EXPECT_EQ(WriteLutFile((dir / "no-such-folder" / "colour.lut").string(), &table), 11);
}

}  // namespace
