#pragma once

// The TIFF page format of the chart makers: strip plan, data offset and the
// header and directory bytes of one page.

#include <cstdint>
#include <vector>

#include "src/cdl/libs/libwedgecreate/chartimage.h"

namespace cdl {

inline constexpr uint64_t max_strip_bytes = 33554432;  // 32 MiB

struct strip_plan {
    uint64_t rows_per_strip = 1;
    uint64_t strips = 0;
    uint64_t strip_bytes = 0;
};

// Modes 0 and 1: the largest divisor of the line count whose strip stays
// within 32 MiB; mode 2: one line per strip.
strip_plan plan_strips(uint64_t lines, uint64_t lineBytes, uint32_t mode);

// D, where the pixel data of a page starts.
uint64_t tiff_data_offset(data_kind kind, uint32_t samples, uint32_t mode, uint64_t strips);

struct tiff_page {
    uint64_t width = 0, height = 0;  // with margins
    data_kind kind = kind_rgb;
    uint32_t samples = 3;
    uint32_t mode = 0;       // 0 none, 1 LZW, 2 LZW with differencing
    bool memory = false;     // the memory image: the first 15 entries only
    uint32_t resolution = 0;
    uint64_t rows_per_strip = 1;
    uint64_t data_offset = 0;
    std::vector<uint64_t> strip_offsets, strip_counts;
};

// The 8-byte header.
std::vector<uint8_t> tiff_header();
// The bytes from offset 8 up to the last value written: directory, next
// directory, BitsPerSample, strip arrays, rationals.
std::vector<uint8_t> tiff_directory(const tiff_page& page);

}  // namespace cdl
