// Spectral data by chart ID: instrument blocks built here byte by byte.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/cdl/libs/qunicdl.h"

namespace {

// Builds spectral data blocks in memory and reads them back through VRXCDL_GetMChartIDList and
// VRXCDL_GetSpectrorefByMChartID. A test describes its charts as Chart records, Block turns them
// into bytes, and Spectra asks first for the counts and then for the values. Value ties both ends
// together: Block stores it and the tests expect it back divided by 10000. A Chart can also
// contradict itself, which is how many of the refused blocks are made.
struct Chart {
    uint8_t id;
    uint32_t patches;
    uint16_t perRow, rows;
    uint16_t bytesPerPatch = 62;
    uint8_t direction = 0;
    uint8_t illumination = 3, observer = 1, filter = 1;
    int32_t lengthAdjust = 0;  // to make L disagree with the grid
};

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Patch t of a chart holds the values 1000 * id + 10 * t + v (v = value index).
uint16_t Value(uint8_t id, uint32_t t, uint32_t v) { return uint16_t(1000 * id + 10 * t + v); }

// A negative chartCount writes the true number of charts; zero or more is written as given, so
// that the header can claim more charts than follow.
std::vector<uint8_t> Block(const std::vector<Chart>& charts, uint8_t sensor = 1, uint8_t backing = 1,
                           int chartCount = -1)
{
    std::vector<uint8_t> out;
    out.push_back(sensor);
    out.push_back(uint8_t(chartCount < 0 ? charts.size() : chartCount));
    std::string name = "Probe-31";
    // The name field has a fixed 32 bytes, which makes the header 2 + 32 + 3 = 37 bytes long.
    name.resize(32, '\0');
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(backing);
    out.push_back(24);  // temperature
    out.push_back(50);  // humidity
    for (const Chart& c : charts) {
        out.push_back(c.id);
        // L counts the bytes after itself: 16 for the remaining fields, then the whole grid. For
        // kChart3 that is 4 * 2 * 62 + 16 = 512, and with the ID and L the chart takes 517 bytes.
        Put32(out, uint32_t(c.perRow * c.rows * c.bytesPerPatch + 16 + c.lengthAdjust));
        Put32(out, c.patches);
        Put16(out, c.perRow);
        Put16(out, c.rows);
        out.push_back(0);
        out.push_back(c.illumination);
        out.push_back(c.observer);
        out.push_back(0);
        out.push_back(c.filter);
        out.push_back(c.direction);
        Put16(out, c.bytesPerPatch);
        // Cells past c.patches are written too, because L covers the grid: a chart with 6 patches
        // on 4 x 2 still stores 8.
        for (uint32_t t = 0; t < uint32_t(c.perRow * c.rows); ++t) {
            std::vector<uint8_t> patch;
            for (uint32_t v = 0; v < 31; ++v) Put16(patch, Value(c.id, t, v));
            // Cuts the 62 bytes of values down, or pads them with 0xAB: at 4 bytes per patch the
            // first two values remain.
            patch.resize(c.bytesPerPatch, 0xAB);
            out.insert(out.end(), patch.begin(), patch.end());
        }
    }
    return out;
}

struct Result {
    uint32_t code;
    uint32_t patches = 0, values = 0;
    std::vector<SPECTROREF_DATA> sets;
    std::vector<std::vector<double>> data;
    SENSOR_INFO sensor{};
};

// The first call passes no sets and gets the counts, which size the buffers for the second. If it
// fails, its code is returned with sets and data empty.
Result Spectra(const std::vector<uint8_t>& block, uint8_t id)
{
    Result r;
    r.code = VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), id, nullptr, &r.patches, &r.values, nullptr);
    if (r.code != 0) return r;
    // Stored values are unsigned and cannot read back as -1, so a value the call leaves unwritten
    // shows up in the comparison.
    r.data.assign(r.patches, std::vector<double>(r.values, -1));
    r.sets.resize(r.patches);
    // The sets hold bare pointers into data, so data must not be resized after this. Returning r
    // keeps them valid, but a copy of a Result would still point into the original.
    for (uint32_t k = 0; k < r.patches; ++k) r.sets[k].data = r.data[k].data();
    r.code = VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), id, r.sets.data(), &r.patches, &r.values,
                                           &r.sensor);
    return r;
}

const Chart kChart3{3, 8, 4, 2};
const Chart kChart7{7, 6, 4, 2};

TEST(SpectroBin, ListsChartIdsInOrder)
{
    auto block = Block({kChart3, kChart7});
    ASSERT_EQ(block.size(), 37u + 517 + 517);
    EXPECT_EQ(block[554], 7) << "the second chart block starts 5 + L after the first";
    uint32_t count = 0;
    ASSERT_EQ(VRXCDL_GetMChartIDList(block.data(), block.size(), nullptr, &count), 0u);
    EXPECT_EQ(count, 2u);
    uint8_t ids[2] = {};
    ASSERT_EQ(VRXCDL_GetMChartIDList(block.data(), block.size(), ids, &count), 0u);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 7);
    // With an ID buffer, count is an input as well: 3 is refused for a block of two charts.
    uint32_t wrong = 3;
    EXPECT_EQ(VRXCDL_GetMChartIDList(block.data(), block.size(), ids, &wrong), 402u);
}

TEST(SpectroBin, SpectraOfOneChart)
{
    auto block = Block({kChart3, kChart7});
    Result r = Spectra(block, 7);
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.patches, 6u);
    EXPECT_EQ(r.values, 31u);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(r.sets[k].start, 400);
        EXPECT_EQ(r.sets[k].end, 700);
        EXPECT_EQ(r.sets[k].step, 10);
        for (uint32_t v = 0; v < 31; ++v) EXPECT_DOUBLE_EQ(r.data[k][v], Value(7, k, v) / 10000.0);
    }
    EXPECT_STREQ(r.sensor.instrument, "Probe-31");
    EXPECT_EQ(r.sensor.backing, 1);
    EXPECT_EQ(r.sensor.temperature, 24);
    EXPECT_EQ(r.sensor.humidity, 50);
    EXPECT_EQ(r.sensor.illumination, 3);
    EXPECT_EQ(r.sensor.observer_angle, 1);
    EXPECT_EQ(r.sensor.filter, 1);
}

TEST(SpectroBin, ValueScaleAndShortPatches)
{
    Chart c{1, 1, 1, 1, 4};  // 4 bytes per patch: two values, the rest 0
    auto block = Block({c});
    // Patch data starts 21 bytes into the chart, after the ID, L and 16 bytes of fields. 0x2710 is
    // 10000 and reads as 1.0; 0xFFFF reads as 6.5535, so values above 1 are not clipped.
    block[37 + 21] = 0x27;
    block[37 + 22] = 0x10;
    block[37 + 23] = 0xFF;
    block[37 + 24] = 0xFF;
    Result r = Spectra(block, 1);
    ASSERT_EQ(r.code, 0u);
    EXPECT_DOUBLE_EQ(r.data[0][0], 1.0);
    EXPECT_DOUBLE_EQ(r.data[0][1], 6.5535);
    for (int v = 2; v < 31; ++v) EXPECT_EQ(r.data[0][v], 0.0);
}

TEST(SpectroBin, ReversedRows)
{
    Chart c{5, 6, 3, 2};
    c.direction = 1;
    Result r = Spectra(Block({c}), 5);
    ASSERT_EQ(r.code, 0u);
    // Whole rows are swapped and the order inside a row is kept: with 3 patches per row, result 0
    // comes from stored patch 3, whose first value 5030 reads as 0.503.
    const uint32_t dataPatchAt[] = {3, 4, 5, 0, 1, 2};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(r.data[k][0], Value(5, dataPatchAt[k], 0) / 10000.0) << k;
}

TEST(SpectroBin, FirstOfTwoChartsWithOneId)
{
    Chart again = kChart7;
    again.patches = 2;
    Result r = Spectra(Block({kChart7, again}), 7);
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.patches, 6u);
}

TEST(SpectroBin, SizeQueryWhicheverBlockHoldsTheId)
{
    auto block = Block({kChart3, kChart7});
    for (uint8_t id : {3, 7}) {
        uint32_t patches = 0, values = 0;
        EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), id, nullptr, &patches, &values, nullptr),
                  0u);
        EXPECT_EQ(patches, id == 3 ? 8u : 6u);
        EXPECT_EQ(values, 31u);
    }
}

TEST(SpectroBin, RefusedBlocks)
{
    std::vector<Chart> many(65, Chart{1, 1, 1, 1});
    Chart tooMany = kChart7;
    // One more than the 4 x 2 grid holds. Listing the IDs still works; reading this chart does
    // not.
    tooMany.patches = 9;
    Chart badDirection = kChart7;
    badDirection.direction = 2;
    Chart badLength = kChart7;
    badLength.lengthAdjust = 1;
    Chart otherPatchSize = kChart7;
    // Its L agrees with its own patch size, so what is refused is the difference from the 62 bytes
    // of the first chart.
    otherPatchSize.bytesPerPatch = 64;
    auto truncated = Block({kChart3, kChart7});
    truncated.pop_back();

    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t list, sets;
    };
    const Case cases[] = {
        {"sensor id 2", Block({kChart3, kChart7}, 2), 402, 402},
        {"65 charts", Block(many), 402, 402},
        {"backing 3", Block({kChart3, kChart7}, 1, 3), 402, 402},
        {"more patches than the grid", Block({kChart3, tooMany}), 0, 402},
        {"data direction 2", Block({badDirection}), 402, 402},
        {"L disagrees with the grid", Block({kChart3, badLength}), 402, 402},
        {"second block with another patch size", Block({kChart3, otherPatchSize}), 402, 402},
        {"last byte missing", truncated, 402, 402},
        {"header only", Block({}), 0, 402},
        {"chart count beyond the data", Block({kChart3}, 1, 1, 2), 402, 402},
        {"shorter than the header", std::vector<uint8_t>(10, 1), 402, 402},
        {"no chart with the ID", Block({kChart3}), 0, 402},
    };
    for (const Case& c : cases) {
        uint32_t count = 0;
        EXPECT_EQ(VRXCDL_GetMChartIDList(c.block.data(), c.block.size(), nullptr, &count), c.list) << c.what;
        uint32_t patches = 0, values = 0;
        EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(c.block.data(), c.block.size(), 7, nullptr, &patches, &values,
                                                 nullptr),
                  c.sets)
            << c.what;
    }
}

TEST(SpectroBin, BadArguments)
{
    auto block = Block({kChart7});
    uint32_t count = 5, patches = 0, values = 0;
    EXPECT_EQ(VRXCDL_GetMChartIDList(block.data(), block.size(), nullptr, nullptr), 402u);
    EXPECT_EQ(VRXCDL_GetMChartIDList(nullptr, 0, nullptr, &count), 402u);
    // The refused call still replaces the 5 with 0.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), 7, nullptr, nullptr, &values, nullptr), 402u);
    EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(nullptr, 0, 7, nullptr, &patches, &values, nullptr), 402u);

    // Sets without a sensor record: the counts are written, the call fails.
    std::vector<std::vector<double>> data(6, std::vector<double>(31));
    std::vector<SPECTROREF_DATA> sets(6);
    for (int k = 0; k < 6; ++k) sets[k].data = data[k].data();
    EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), 7, sets.data(), &patches, &values, nullptr),
              402u);
    EXPECT_EQ(patches, 6u);
    SENSOR_INFO sensor{};
    // One set without a buffer is enough to fail the call, even the last.
    sets[5].data = nullptr;
    EXPECT_EQ(VRXCDL_GetSpectrorefByMChartID(block.data(), block.size(), 7, sets.data(), &patches, &values, &sensor),
              402u);
}

}  // namespace
