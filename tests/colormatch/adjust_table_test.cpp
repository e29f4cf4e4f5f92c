// The table build end to end: validation, missing arguments, switches, the
// identity case on a smooth outside gamut with the quality independently
// recomputed through the gamut image library, and the adjustment step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "glissor/quneGlissor.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::Gamut;
using cmtest::SrgbList;
using cmtest::Table;

// Checks CCMatch_CreateColorMatchingAdjustTBL by its return code and by what it writes into a
// table of 16 x 16 x 16 entries with three channels each. Target and device gamuts go in as
// records, and the entries are compared with the identity, where grid index i stands for 68 * i.
// Some finished tables are also run through the gamut image library, which measures the colour
// error independently of the builder. Several tests share their tables through the cache in Build;
// the others call the builder directly.
constexpr CCMatchOption kNoOptions{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr CCMatchAdjust kNoAdjust{0, 0, 0, 0, 0};

// Splits an entry number into its three grid indexes, the first channel counting slowest: entry
// 935 = 3 * 256 + 10 * 16 + 7 gives 3, 10 and 7.
int Index(int entry, int channel)
{
    return channel == 0 ? entry / 256 : channel == 1 ? entry / 16 % 16 : entry % 16;
}

// The identity runs from 0 to 68 * 15 = 1020, which is 4 * 255. The ASSERT ends only this helper
// at the first wrong entry; the calling test goes on.
void ExpectIdentity(const Table& table)
{
    for (int e = 0; e < 4096; ++e)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(table.values[e * 3 + c], 68 * Index(e, c)) << e;
}

// Builds are slow enough to share: one result per set of inputs.
struct BuildResult {
    int code;
    Table table;
};

// Builds on the first request for a set of inputs and returns the stored result afterwards,
// failures included. std::map does not move its elements when others are added, so a test may hold
// several of these references at once.
const BuildResult& Build(float targetScale, float deviceScale, CCMatchOption options = kNoOptions,
                         CCMatchAdjust adjust = kNoAdjust)
{
    static std::map<std::string, BuildResult> cache;
    char key[200];
    // The key has to name everything that affects the build; a switch or adjustment missing from
    // it would let two different requests share one table. %g keeps six significant digits of a
    // scale, and the switches, written without separators, rely on being single digits.
    std::snprintf(key, sizeof key, "%g/%g/%d%d%d%d%d%d%d%d%d%d/%d %d %d %d %d", targetScale, deviceScale,
                  options.keepCyan, options.keepMagenta, options.keepYellow, options.fitRed, options.fitGreen,
                  options.fitBlue, options.fitCyan, options.fitMagenta, options.fitYellow, options.keepBlack,
                  adjust.cyan, adjust.magenta, adjust.yellow, adjust.contrast, adjust.brightness);
    auto found = cache.find(key);
    if (found == cache.end()) {
        Gamut target(SrgbList(9, targetScale));
        Gamut device(SrgbList(9, deviceScale));
        BuildResult result{0, Table()};
        result.code = CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &options, &adjust,
                                                           &result.table.record);
        found = cache.emplace(key, std::move(result)).first;
        // The record points at an entry buffer, so it is set again to the values of the table that
        // now lives in the map; QualityThroughGlissor hands this record to the library.
        found->second.table.record.entries = found->second.table.values.data();
    }
    return found->second;
}

// Mean and largest colour difference over the 729 target nodes, computed
// by the gamut image library: node bytes through the table, then through
// the device gamut, against the target's colours.
std::pair<double, double> QualityThroughGlissor(const Table& table, float targetScale, float deviceScale)
{
    Gamut target(SrgbList(9, targetScale));
    Gamut device(SrgbList(9, deviceScale));
    // The nodes run with b fastest, and each triple must line up with the target point at the same
    // position, since the two images are compared pixel by pixel.
    std::vector<std::uint8_t> rgb;
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (int v : {r, g, b}) rgb.push_back(static_cast<std::uint8_t>(NodeByte(9, v)));
    std::vector<float> delta(729);
    // Each image is one row of 729 pixels, with the row length in bytes: 12 per pixel for three
    // floats, 3 for three bytes and 4 for one float.
    pqv::PQVImage labImage{target.points.data(), 729, 1, 729 * 12, 3, 2, 3};
    pqv::PQVImage rgbImage{rgb.data(), 729, 1, 729 * 3, 3, 0, 1};
    pqv::PQVImage deltaImage{delta.data(), 729, 1, 729 * 4, 1, 2, 0};
    const unsigned mode = 1;
    // If the call fails, delta may still be all 0 and look like a perfect match; the EXPECT marks
    // the test as failed all the same.
    EXPECT_EQ(pqv::gls::MakeDeltaMap(labImage, device.record, table.record, rgbImage, deltaImage, mode, nullptr),
              pqv::gls::GLS_OK);
    double sum = 0, largest = 0;
    for (float d : delta) {
        sum += d;
        largest = std::max(largest, double{d});
    }
    return {sum / 729, largest};
}

TEST(AdjustTable, InvalidGamutGivesTheIdentity)
{
    const LabList valid = SrgbList(9, 0.8f);
    struct Case {
        const char* name;
        std::size_t node;
        int component;
        float value;
        bool device;
    } cases[] = {
        {"L 100.5", 400, 0, 100.5f, false},
        {"b -501", 12, 2, -501, true},
        {"black L 50.5", 0, 0, 50.5f, false},
        {"NaN", 77, 1, std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabList broken = valid;
        float* fields[3] = {&broken[c.node].L, &broken[c.node].a, &broken[c.node].b};
        *fields[c.component] = c.value;
        Gamut good(valid), bad(broken);
        Table table;
        EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(c.device ? &good.record : &bad.record,
                                                       c.device ? &bad.record : &good.record, &kNoOptions,
                                                       &kNoAdjust, &table.record),
                  CCMATCH_INVALID_GAMUT);
        ExpectIdentity(table);
    }
    Gamut good(valid), short728(valid);
    // The points are all there; just the record's count is one short of 9 * 9 * 9 = 729.
    short728.record.count = 728;
    Table table;
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&short728.record, &good.record, &kNoOptions, &kNoAdjust,
                                                   &table.record),
              CCMATCH_INVALID_GAMUT);
    ExpectIdentity(table);
}

TEST(AdjustTable, MissingArgumentsLeaveTheTableUntouched)
{
    Gamut target(SrgbList(9, 0.8f)), device(SrgbList(9, 0.8f));
    Table table;
    // A missing argument must leave the values alone, while an invalid gamut or switch overwrites
    // them with the identity. One comparison after all the calls is enough to show a write by any
    // of them.
    const std::vector<std::uint16_t> untouched = table.values;
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(nullptr, &device.record, &kNoOptions, &kNoAdjust, &table.record), 1);
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, nullptr, &kNoOptions, &kNoAdjust, &table.record), 1);
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, nullptr, &kNoAdjust, &table.record), 1);
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &kNoOptions, nullptr, &table.record), 1);
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &kNoOptions, &kNoAdjust, nullptr), 1);
    // A table of another size would be written past its end.
    for (std::uint32_t count : {4095u, 4097u, 0u}) {
        table.record.count = count;
        EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &kNoOptions, &kNoAdjust,
                                                       &table.record),
                  1);
    }
    table.record = {4096, nullptr};
    EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &kNoOptions, &kNoAdjust,
                                                   &table.record),
              1);
    EXPECT_EQ(table.values, untouched);
}

TEST(AdjustTable, InvalidSwitchesFailTheBuildWithTheIdentity)
{
    Gamut target(SrgbList(9, 0.8f)), device(SrgbList(9, 0.8f));
    // Positions 0 to 2 are the keep switches for cyan, magenta and yellow, 3 to 8 the fit
    // switches, and 9 is keepBlack. A 2 is refused in either group.
    const CCMatchOption allFitsTwo{0, 0, 0, 2, 2, 2, 2, 2, 2, 0};
    const CCMatchOption keepCyanTwo{2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const CCMatchOption* options : {&allFitsTwo, &keepCyanTwo}) {
        Table table;
        EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, options, &kNoAdjust,
                                                       &table.record),
                  CCMATCH_BAD_ARGUMENT);
        ExpectIdentity(table);
    }
}

TEST(AdjustTable, EqualGamutsGiveANearIdentityTable)
{
    const BuildResult& result = Build(0.8f, 0.8f);
    ASSERT_EQ(result.code, CCMATCH_OK);
    const Table& table = result.table;
    int largest = 0;
    for (int e = 0; e < 4096; ++e)
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(table.values[e * 3 + c] - 68 * Index(e, c)));
    EXPECT_LE(largest, 16) << "within four 8-bit steps everywhere";
    // The tolerance of 16 does not extend to black and white, which must be exact.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table.At(0, 0, 0, c), 0);
        EXPECT_EQ(table.At(15, 15, 15, c), 1020);
    }
    const auto [mean, maxDelta] = QualityThroughGlissor(table, 0.8f, 0.8f);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(maxDelta, 5.0);
}

// Target and device both the whole sRGB gamut: the device's surface folds
// near blue, so a ray from grey leaves and re-enters it before the corner.
// A colour the device can print is not compressed, and the table stays
// near the identity. Only the yellow corner moves further: it is lighter
// than the slope the device's top is cut to before compression.
TEST(AdjustTable, FullGamutsGiveANearIdentityTable)
{
    const BuildResult& result = Build(1.0f, 1.0f);
    ASSERT_EQ(result.code, CCMATCH_OK);
    const Table& table = result.table;
    for (int e = 0; e < 4096; ++e) {
        // True for the two entries (15, 15, 0) and (15, 15, 1), which may be off by 24, or six
        // 8-bit steps; the others keep to 16.
        const bool yellowCorner = Index(e, 0) == 15 && Index(e, 1) == 15 && Index(e, 2) <= 1;
        for (int c = 0; c < 3; ++c) {
            ASSERT_LE(std::abs(table.values[e * 3 + c] - 68 * Index(e, c)), yellowCorner ? 24 : 16)
                << Index(e, 0) << " " << Index(e, 1) << " " << Index(e, 2) << " channel " << c;
        }
    }
    // Pure yellow, (15, 15, 0), is left out because it moves further. These five are held to 8
    // instead of 16: the entry at (0, 15, 15) must be near 0, 1020, 1020.
    const int corners[5][3] = {{15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {0, 15, 15}, {15, 0, 15}};
    for (const auto& corner : corners) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(table.At(corner[0], corner[1], corner[2], c), corner[c] * 68, 8)
                << corner[0] << " " << corner[1] << " " << corner[2] << " channel " << c;
        }
    }
    const auto [mean, maxDelta] = QualityThroughGlissor(table, 1.0f, 1.0f);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(maxDelta, 5.0);
}

TEST(AdjustTable, SmallDeviceGetsTheQualityWarning)
{
    const BuildResult& result = Build(0.9f, 0.35f);
    // The warning comes with a finished table, and the library's own measurement of that table
    // must show a cause: either figure above its limit is enough.
    EXPECT_EQ(result.code, CCMATCH_QUALITY_WARNING);
    const auto [mean, maxDelta] = QualityThroughGlissor(result.table, 0.9f, 0.35f);
    EXPECT_TRUE(mean > 3.2 || maxDelta > 21.0) << mean << " " << maxDelta;
}

TEST(AdjustTable, EndFixesForTheKeepSwitches)
{
    const CCMatchOption keep{0, 0, 1, 0, 0, 0, 0, 0, 0, 1};  // keepYellow, keepBlack
    const BuildResult& result = Build(0.8f, 0.7f, keep);
    ASSERT_TRUE(result.code == CCMATCH_OK || result.code == CCMATCH_QUALITY_WARNING) << result.code;
    // The edge from yellow at b = 0 to white at b = 15 must keep its first two channels full. The
    // third is checked at white alone, after the loop.
    for (int b = 0; b < 16; ++b) {
        EXPECT_EQ(result.table.At(15, 15, b, 0), 1020) << b;
        EXPECT_EQ(result.table.At(15, 15, b, 1), 1020) << b;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(result.table.At(15, 15, 15, c), 1020);
}

TEST(AdjustTable, AdjustmentStep)
{
    const BuildResult& plain = Build(0.8f, 0.8f);
    ASSERT_EQ(plain.code, CCMATCH_OK);

    // A brightness of 51 is refused, yet the table is filled with the plain build and not with the
    // identity that a bad switch leaves.
    const BuildResult& outOfRange = Build(0.8f, 0.8f, kNoOptions, {0, 0, 0, 0, 51});
    EXPECT_EQ(outOfRange.code, CCMATCH_BAD_ARGUMENT);
    EXPECT_EQ(outOfRange.table.values, plain.table.values) << "the unadjusted build";

    const BuildResult& bent = Build(0.8f, 0.8f, kNoOptions, {50, 0, 0, 0, 30});
    ASSERT_EQ(bent.code, CCMATCH_OK);
    // Brightness lifts the mid-tones of every channel; cyan +50 then lowers
    // the first channel below the second.
    EXPECT_GT(bent.table.At(8, 8, 8, 1), plain.table.At(8, 8, 8, 1));
    EXPECT_GT(bent.table.At(8, 8, 8, 2), plain.table.At(8, 8, 8, 2));
    EXPECT_LT(bent.table.At(8, 8, 8, 0), bent.table.At(8, 8, 8, 1));
    EXPECT_EQ(bent.table.At(15, 15, 15, 0), 1020) << "white stays white";
    EXPECT_EQ(bent.table.At(0, 0, 0, 0), 0) << "black stays black";
}

}  // namespace

// The build is deterministic: the same gamuts and switches give the same
// 4096 entries on every machine. The digests were taken from the build
// before its search and ray casting were made faster; any change to the
// entries, however small, shows here.
TEST(AdjustTable, BuiltTablesArePinned)
{
    const LabList darkDevice = [] {
        LabList l = SrgbList(9, 0.65f);
        // Moves lightness towards 50 from both ends: 0 becomes 4 and 100 becomes 96, while the
        // other two components stay.
        for (Lab& c : l) c.L = 4.0f + 0.92f * c.L;
        return l;
    }();
    const LabList box = cmtest::BoxList(9, {8, -30, -35}, {92, 40, 45});
    struct Case {
        const char* name;
        LabList target, device;
        CCMatchOption options;
        CCMatchAdjust adjust;
        int code;
        std::uint64_t digest;
    } cases[] = {
        {"darker, greyer device; keep yellow, fit the rest", SrgbList(9, 0.8f), darkDevice,
         {0, 0, 1, 1, 1, 1, 1, 1, 0, 0}, kNoAdjust, 101, 0x8729b1b59393849dull},
        {"smaller device, no switches", SrgbList(9, 1.0f), SrgbList(9, 0.6f), kNoOptions, kNoAdjust, 101,
         0x8ec7650cb4df95a9ull},
        {"equal gamuts", SrgbList(9, 0.8f), SrgbList(9, 0.8f), kNoOptions, kNoAdjust, 0, 0x264dd6128d3b1d1dull},
        {"keep black and cyan, adjusted", SrgbList(9, 0.9f), darkDevice, {1, 0, 0, 0, 1, 0, 0, 1, 0, 1},
         {-20, 10, 5, 15, -10}, 101, 0x39c8590c6e1d5519ull},
        {"box device", SrgbList(9, 0.7f), box, kNoOptions, kNoAdjust, 101, 0xa5d34bebdccc0d5bull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gamut target(c.target), device(c.device);
        Table table;
        EXPECT_EQ(CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &c.options, &c.adjust,
                                                       &table.record),
                  c.code);
        std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over the entries' bytes
        for (std::uint16_t v : table.values) {
            // Takes the low byte first by shifting, not by reading memory, so the digest does not
            // depend on the host's byte order: 1020 = 0x03FC goes in as FC, then 03.
            for (int shift : {0, 8}) {
                digest ^= (v >> shift) & 0xFF;
                digest *= 1099511628211ull;
            }
        }
        // On a mismatch the message prints the new digest in hex, ready to be pinned when the
        // entries were meant to change.
        EXPECT_EQ(digest, c.digest) << std::hex << "0x" << digest;
    }
}
