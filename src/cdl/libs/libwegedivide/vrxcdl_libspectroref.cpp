// Splits an instrument's spectral block (the "spectrobin") by chart ID.
//
// The block comes from a measuring device and is read as hostile: every
// field is read only inside the length the caller gives, and a block that
// ends early or whose lengths disagree is refused.

#include <algorithm>
#include <cstring>

#include "src/cdl/libs/liblock/liblock.h"
#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/qunicdl.h"

namespace cdl {

namespace {

constexpr size_t kHeaderSize = 37;
constexpr size_t kBlockHeaderSize = 21;  // chart ID, length and the 16 bytes counted in it
constexpr uint32_t kMaxCharts = 64;
constexpr uint32_t kValuesPerPatch = 31;  // sensor 1: 400..700 nm at 10 nm
constexpr uint32_t kBad = VRXCDL_CHARTID_BAD;

class spectrobin {
public:
    spectrobin(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool has(size_t offset, size_t size) const { return offset <= length_ && size <= length_ - offset; }
    uint8_t u8(size_t offset) const { return data_[offset]; }
    uint16_t be16(size_t offset) const { return static_cast<uint16_t>(data_[offset] << 8 | data_[offset + 1]); }
    uint32_t be32(size_t offset) const
    {
        return static_cast<uint32_t>(data_[offset]) << 24 | static_cast<uint32_t>(data_[offset + 1]) << 16 |
               static_cast<uint32_t>(data_[offset + 2]) << 8 | data_[offset + 3];
    }

    uint8_t sensor_id() const { return u8(0); }
    uint8_t chart_count() const { return u8(1); }

private:
    const uint8_t* data_;
    size_t length_;
};

struct chart_block {
    size_t offset = 0;
    uint8_t id = 0;
    uint32_t rest = 0;  // L: the block's bytes after its first five
    uint32_t patches = 0;
    uint16_t per_row = 0;
    uint16_t rows = 0;
    uint8_t illumination = 0;
    uint8_t observer = 0;
    uint8_t filter = 0;
    uint8_t direction = 0;
    uint16_t bytes_per_patch = 0;

    uint64_t grid() const { return static_cast<uint64_t>(per_row) * rows; }
    // L as the grid and a patch size give it.
    uint64_t expected_rest(uint16_t patchBytes) const { return grid() * patchBytes + 16; }
    size_t next() const { return offset + 5 + static_cast<size_t>(rest); }
};

// The block header at offset; false when it does not lie inside the data.
bool read_block(const spectrobin& bin, size_t offset, chart_block& block)
{
    if (!bin.has(offset, kBlockHeaderSize)) return false;
    block.offset = offset;
    block.id = bin.u8(offset);
    block.rest = bin.be32(offset + 1);
    block.patches = bin.be32(offset + 5);
    block.per_row = bin.be16(offset + 9);
    block.rows = bin.be16(offset + 11);
    block.illumination = bin.u8(offset + 14);
    block.observer = bin.u8(offset + 15);
    block.filter = bin.u8(offset + 17);
    block.direction = bin.u8(offset + 18);
    block.bytes_per_patch = bin.be16(offset + 19);
    return true;
}

// A block whose L matches the grid and the given patch size and whose bytes
// all lie inside the data.
bool block_fits(const spectrobin& bin, const chart_block& block, uint16_t patchBytes)
{
    return block.rest == block.expected_rest(patchBytes) && bin.has(block.offset, 5 + static_cast<size_t>(block.rest));
}

// Checks common to both functions up to the sensor id: the first block
// (when there is one) and the chart count.
bool read_first_block(const spectrobin& bin, chart_block& first)
{
    if (!bin.has(0, kHeaderSize)) return false;
    if (bin.chart_count() == 0) return true;
    return read_block(bin, kHeaderSize, first) && block_fits(bin, first, first.bytes_per_patch);
}

// The checks both functions make of the header and the first block, each
// with its own trace text.
struct header_texts {
    const char* first_block;
    const char* chart_count;
    const char* sensor;
    const char* backing;
};

bool check_header(const spectrobin& bin, chart_block& first, const header_texts& texts)
{
    const char* failure = nullptr;
    if (!read_first_block(bin, first)) {
        failure = texts.first_block;
    } else if (bin.chart_count() > kMaxCharts) {
        failure = texts.chart_count;
    } else if (bin.sensor_id() != 1) {
        failure = texts.sensor;
    } else if (bin.u8(34) > 2) {
        failure = texts.backing;
    }
    if (failure != nullptr) CDL_TRACE(trace_error, "%s", failure);
    return failure == nullptr;
}

}  // namespace

}  // namespace cdl

uint32_t VRXCDL_GetMChartIDList(const uint8_t* block, size_t length, uint8_t* ids, uint32_t* count)
{
    using namespace cdl;
    CDL_TRACE(trace_info, "VRXCDL_GetMChartIDList in");
    lock_scope hold(chart_id_lock());
    if (count == nullptr) {
        CDL_TRACE(trace_error, "VRXCDL_GetMChartIDList:divcount is NULL!");
        return kBad;
    }
    if (block == nullptr) {
        *count = 0;
        CDL_TRACE(trace_error, "VRXCDL_GetMChartIDList:spectrobin is NULL!");
        return kBad;
    }
    const spectrobin bin(block, length);
    chart_block first;
    if (!check_header(bin, first,
                      {"VRXCDL_GetMChartIDList:Bad data wedge_len!", "VRXCDL_GetMChartIDList:Invalid data",
                       "VRXCDL_GetMChartIDList:Bad data sensorid!", "VRXCDL_GetMChartIDList:Bad data backing!"}))
        return kBad;
    const uint32_t charts = bin.chart_count();
    if (charts > 0 && first.direction > 1) {
        CDL_TRACE(trace_error, "VRXCDL_GetMChartIDList:Bad data! data_dir");
        return kBad;
    }
    // Every block is walked and bounded before anything is answered, so a
    // truncated block gives no count either.
    uint8_t found[kMaxCharts];
    size_t offset = kHeaderSize;
    for (uint32_t i = 0; i < charts; ++i) {
        chart_block current;
        if (!read_block(bin, offset, current) || !block_fits(bin, current, first.bytes_per_patch)) {
            CDL_TRACE(trace_error, "VRXCDL_GetMChartIDList:Bad data!");
            return kBad;
        }
        found[i] = current.id;
        offset = current.next();
    }
    if (ids == nullptr) {
        *count = charts;
        CDL_TRACE(trace_info, "VRXCDL_GetMChartIDList:wedgeID NULL param mode");
        return VRXCDL_CHARTID_OK;
    }
    if (*count != charts) {
        CDL_TRACE(trace_error, "VRXCDL_GetMChartIDList:Invalid count");
        return kBad;
    }
    std::copy(found, found + charts, ids);
    CDL_TRACE(trace_info, "VRXCDL_GetMChartIDList out");
    return VRXCDL_CHARTID_OK;
}

uint32_t VRXCDL_GetSpectrorefByMChartID(const uint8_t* block, size_t length, uint8_t chartId, SPECTROREF_DATA* sets,
                                        uint32_t* patchCount, uint32_t* valuesPerPatch, SENSOR_INFO* sensor)
{
    using namespace cdl;
    CDL_TRACE(trace_info, "VRXCDL_GetSpectrorefByMChartID in");
    lock_scope hold(chart_id_lock());
    if (patchCount == nullptr || valuesPerPatch == nullptr) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectrorefByMChartID:size or length is NULL!");
        return kBad;
    }
    if (block == nullptr) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectrorefByMChartID:spectrobin is NULL!");
        return kBad;
    }
    const spectrobin bin(block, length);
    chart_block first;
    if (!check_header(bin, first,
                      {"VRXCDL_GetSpectroRef:Bad data!", "VRXCDL_GetSpectroRef:Invalid data",
                       "VRXCDL_GetSpectrorefByMChartID:Bad data!",
                       "VRXCDL_GetSpectrorefByMChartID:backing bad data!"}))
        return kBad;
    const uint32_t charts = bin.chart_count();

    // The first block with the ID; every block walked must fit.
    chart_block chart;
    bool found = false;
    size_t offset = kHeaderSize;
    for (uint32_t i = 0; i < charts && !found; ++i) {
        chart_block current;
        if (!read_block(bin, offset, current) || !block_fits(bin, current, first.bytes_per_patch)) {
            CDL_TRACE(trace_error, "VRXCDL_GetSpectroRef:Bad data!");
            return kBad;
        }
        if (current.id == chartId) {
            CDL_TRACE(trace_info, "found data!");
            chart = current;
            found = true;
        }
        offset = current.next();
    }
    if (!found) {
        CDL_TRACE(trace_error, "No data!");
        return kBad;
    }
    if (!block_fits(bin, chart, chart.bytes_per_patch)) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectroRef:Bad data! wedge_len_");
        return kBad;
    }
    if (chart.grid() < chart.patches) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectroRef:Bad data! patch_xyproduct");
        return kBad;
    }
    if (chart.direction > 1) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectroRef:Bad data! data_dir");
        return kBad;
    }
    *patchCount = chart.patches;
    *valuesPerPatch = kValuesPerPatch;
    if (sets == nullptr) {
        CDL_TRACE(trace_info, "VRXCDL_GetSpectrorefByMChartID:outref NULL param mode");
        return VRXCDL_CHARTID_OK;
    }
    // Sets without a sensor record to fill is a bad call, not a success with
    // nothing written.
    if (sensor == nullptr) {
        CDL_TRACE(trace_error, "VRXCDL_GetSpectrorefByMChartID:outSensor NULL param mode");
        return kBad;
    }
    for (uint32_t k = 0; k < chart.patches; ++k) {
        if (sets[k].data == nullptr) return kBad;
    }

    SENSOR_INFO info{};
    for (size_t i = 0; i + 1 < sizeof info.instrument; ++i) info.instrument[i] = static_cast<char>(bin.u8(2 + i));
    info.backing = bin.u8(34);
    info.temperature = bin.u8(35);
    info.humidity = bin.u8(36);
    info.illumination = chart.illumination;
    info.observer_angle = chart.observer;
    info.filter = chart.filter;
    *sensor = info;

    // Grid position k holds data patch t; with direction 1 the data rows run
    // from the last grid row to the first (the mapping is its own inverse).
    const size_t patchBase = chart.offset + kBlockHeaderSize;
    const uint32_t perRow = chart.per_row;
    const uint32_t valueBytes = std::min<uint32_t>(chart.bytes_per_patch, 2 * kValuesPerPatch);
    for (uint32_t k = 0; k < chart.patches; ++k) {
        uint64_t t = k;
        if (chart.direction == 1) t = static_cast<uint64_t>(chart.rows - 1 - k / perRow) * perRow + k % perRow;
        const size_t at = patchBase + static_cast<size_t>(t) * chart.bytes_per_patch;
        SPECTROREF_DATA& set = sets[k];
        set.start = 400;
        set.end = 700;
        set.step = 10;
        for (uint32_t v = 0; v < kValuesPerPatch; ++v) {
            set.data[v] = 2 * v + 1 < valueBytes ? bin.be16(at + 2 * v) / 10000.0 : 0.0;
        }
    }
    CDL_TRACE(trace_info, "VRXCDL_GetSpectrorefByMChartID out");
    return VRXCDL_CHARTID_OK;
}
