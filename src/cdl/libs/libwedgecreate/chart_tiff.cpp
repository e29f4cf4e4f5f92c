/*
 * Produces the bytes that stand before the pixel data of a TIFF page, little-endian on any host.
 * plan_strips and tiff_data_offset serve the layout, before any pixel exists; tiff_directory runs
 * when the strip offsets and lengths are known. The two stages must agree: the directory with its
 * arrays has to end no later than the offset given out earlier, so a new entry or array must be
 * added to both.
 */
#include "src/cdl/libs/libwedgecreate/chart_tiff.h"

#include <algorithm>

namespace cdl {

namespace {

void put16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

enum tiff_type : uint16_t { type_short = 3, type_long = 4, type_rational = 5 };

// One 12-byte directory entry before it is turned into bytes.
struct entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;  // value or offset; SHORT values in the first two bytes
    uint16_t second_short = 0;
};

bool is_alpha(data_kind kind) { return kind == kind_cmyk_alpha; }

// ExtraSamples names every channel after the four inks; past two, their
// values need an array of their own after the rationals.
uint64_t extra_samples(data_kind kind, uint32_t samples) { return is_alpha(kind) && samples > 4 ? samples - 4 : 0; }
uint64_t extra_array_bytes(data_kind kind, uint32_t samples)
{
    const uint64_t extra = extra_samples(kind, samples);
    return extra > 2 ? 2 * extra : 0;
}

}  // namespace

strip_plan plan_strips(uint64_t lines, uint64_t lineBytes, uint32_t mode)
{
    strip_plan plan;
    uint64_t rows = 1;
    if (mode != 2 && lineBytes > 0 && lineBytes <= max_strip_bytes && lines > 0) {
        // Counts down to the first divisor, and 1 ends the search at the latest. With 1000 lines
        // of 100000 bytes the search starts at 335 and stops at 250, giving 4 strips of 25000000
        // bytes.
        for (rows = std::min(lines, max_strip_bytes / lineBytes); rows > 1; --rows) {
            if (lines % rows == 0) break;
        }
    }
    plan.rows_per_strip = rows;
    plan.strips = lines / rows;
    plan.strip_bytes = rows * lineBytes;
    return plan;
}

uint64_t tiff_data_offset(data_kind kind, uint32_t samples, uint32_t mode, uint64_t strips)
{
    // An entry count of 2 bytes, 15 entries of 12 and a next-directory offset of 4 make 186; three
    // more entries make 222. RGB with one strip in mode 0 gives 8 + 186 + 6 + 16 = 216. In the
    // alpha kind with exactly four channels the ExtraSamples entry is not written, so 12 unused
    // bytes remain before the data.
    const uint64_t b = is_alpha(kind) ? 222 : 186;
    const uint64_t p = mode == 2 ? 12 : 0;
    const uint64_t s = strips >= 2 ? 8 * strips : 0;
    return 8 + b + p + 2 * static_cast<uint64_t>(samples) + s + 16 + extra_array_bytes(kind, samples);
}

std::vector<uint8_t> tiff_header() { return {0x49, 0x49, 42, 0, 8, 0, 0, 0}; }

std::vector<uint8_t> tiff_directory(const tiff_page& page)
{
    const bool alpha = is_alpha(page.kind);
    const uint64_t strips = page.strip_offsets.size();
    const uint64_t extra = extra_samples(page.kind, page.samples);
    const bool predictor = page.mode == 2 && !page.memory;
    // Must equal the number of entries pushed below, as all offsets that follow are computed from
    // it.
    const size_t n = 15 + (predictor ? 1 : 0) + (alpha && !page.memory ? 2 : 0) + (extra > 0 ? 1 : 0);

    // File offsets of the values after the directory.
    const uint64_t bitsAt = 14 + 12 * n;
    const uint64_t offsetsAt = bitsAt + 2 * page.samples;
    const uint64_t countsAt = offsetsAt + 4 * strips;
    const uint64_t arrays = strips >= 2 ? 8 * strips : 0;
    const uint64_t xAt = bitsAt + 2 * page.samples + arrays;
    const uint64_t yAt = xAt + 8;
    const uint64_t extraAt = yAt + 8;
    const uint64_t end = extraAt + extra_array_bytes(page.kind, page.samples);

    const uint32_t rowsPerStrip = static_cast<uint32_t>(page.rows_per_strip);
    // TIFF wants tags in ascending order, and the pushes after this list keep it. A single strip
    // has its offset and length in the entry itself; with more strips the entries point to arrays.
    std::vector<entry> entries = {
        {254, type_long, 1, 0},
        {256, type_long, 1, static_cast<uint32_t>(page.width)},
        {257, type_long, 1, static_cast<uint32_t>(page.height)},
        {258, type_short, page.samples, static_cast<uint32_t>(bitsAt)},
        {259, type_short, 1, page.mode == 0 ? 1u : 5u},
        {262, type_short, 1, page.kind == kind_rgb ? 2u : 5u},
        {273, type_long, static_cast<uint32_t>(strips),
         static_cast<uint32_t>(strips == 1 ? page.strip_offsets[0] : offsetsAt)},
        {274, type_short, 1, 1},
        {277, type_short, 1, page.samples},
        // A 16-bit field cannot hold more rows; TIFF allows a LONG here.
        {278, rowsPerStrip > 0xFFFF ? type_long : type_short, 1, rowsPerStrip},
        {279, type_long, static_cast<uint32_t>(strips),
         static_cast<uint32_t>(strips == 1 ? page.strip_counts[0] : countsAt)},
        {282, type_rational, 1, static_cast<uint32_t>(xAt)},
        {283, type_rational, 1, static_cast<uint32_t>(yAt)},
        {284, type_short, 1, 1},
        {296, type_short, 1, 2},
    };
    if (predictor) entries.push_back({317, type_short, 1, 2});
    if (alpha && !page.memory) {
        entries.push_back({332, type_short, 1, 1});
        entries.push_back({334, type_short, 1, 4});
    }
    if (extra > 0) {
        if (extra <= 2) {
            // Two SHORT values fit in the four value bytes of the entry, so no array is needed.
            entries.push_back({338, type_short, static_cast<uint32_t>(extra), 2, static_cast<uint16_t>(extra == 2 ? 2 : 0)});
        } else {
            entries.push_back({338, type_short, static_cast<uint32_t>(extra), static_cast<uint32_t>(extraAt)});
        }
    }

    // The buffer starts at file offset 8, hence the subtraction here and in at().
    std::vector<uint8_t> out(end - 8, 0);
    auto at = [](uint64_t fileOffset) { return static_cast<size_t>(fileOffset - 8); };
    put16(out, 0, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        const size_t base = 2 + 12 * i;
        put16(out, base, e.tag);
        put16(out, base + 2, e.type);
        put32(out, base + 4, e.count);
        // A longer SHORT list, such as the bit depths of three or more samples, holds a 32-bit
        // offset here instead.
        if (e.type == type_short && e.count <= 2) {
            put16(out, base + 8, static_cast<uint16_t>(e.value));
            put16(out, base + 10, e.second_short);
        } else {
            put32(out, base + 8, e.value);
        }
    }
    // The next directory offset (0) follows the entries and is already zero.
    for (uint32_t i = 0; i < page.samples; ++i) put16(out, at(bitsAt) + 2 * i, 8);
    if (strips >= 2) {
        for (uint64_t i = 0; i < strips; ++i) {
            put32(out, at(offsetsAt) + 4 * i, static_cast<uint32_t>(page.strip_offsets[i]));
            put32(out, at(countsAt) + 4 * i, static_cast<uint32_t>(page.strip_counts[i]));
        }
    }
    // A RATIONAL is a numerator followed by a denominator, here the resolution over 1.
    put32(out, at(xAt), page.resolution);
    put32(out, at(xAt) + 4, 1);
    put32(out, at(yAt), page.resolution);
    put32(out, at(yAt) + 4, 1);
    if (extra > 2) {
        for (uint64_t i = 0; i < extra; ++i) put16(out, at(extraAt) + 2 * i, 2);
    }
    return out;
}

}  // namespace cdl
