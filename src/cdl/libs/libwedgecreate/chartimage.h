#pragma once

// The measurement chart object behind a chart handle: settings, patch
// colours, the page layout of the last chart and its wedge data.

#include <cstdint>
#include <optional>
#include <vector>

#include "src/cdl/libs/liblock/liblock.h"
#include "src/cdl/libs/qunicdl.h"

namespace cdl {

enum data_kind : uint32_t { kind_rgb = 2, kind_cmyk = 5, kind_cmyk_alpha = 10 };

// Unit conversions of the chart functions.
uint64_t page_pixels(uint64_t tenths, uint32_t resolution);   // truncated
uint64_t patch_pixels(uint64_t tenths, uint32_t resolution);  // to the nearest, halves away from 0
inline uint64_t inch300_pixels(uint64_t t, uint32_t resolution) { return resolution * t / 300; }
uint32_t pixels_to_tenths(uint64_t pixels, uint32_t resolution);        // truncated
uint32_t pixels_to_tenths_round(uint64_t pixels, uint32_t resolution);  // to the nearest

// The positioning bar: 16 columns of black and white blocks, in 1/300 inch.
struct bar_block {
    uint16_t height;
    bool black;
};
struct bar_column {
    uint16_t width;
    std::vector<bar_block> blocks;
};
const std::vector<bar_column>& positioning_bar();
uint64_t bar_length(uint32_t resolution);
inline uint64_t bar_height(uint32_t resolution) { return inch300_pixels(184, resolution); }

struct page_layout {
    uint64_t patches = 0;     // positions of the page that hold patches, blanks included
    uint64_t rows = 0;
    uint64_t pattern_h = 0;
    uint64_t image_h = 0;
    uint64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    uint64_t map_start = 0;   // the page's first position in the order map
    uint64_t drawn = 0;       // patches drawn: positions whose number is below the patch count
    uint64_t rows_per_strip = 0, strips = 0, strip_bytes = 0;
    uint64_t data_offset = 0; // D: where the pixel data starts in the page's TIFF
    uint64_t size = 0;        // D plus the uncompressed pixel bytes
};

// The geometry of one chart run.
struct chart_layout {
    uint32_t resolution = 0;
    uint64_t left = 0, top = 0, right = 0, bottom = 0;
    bool bar = false;
    uint64_t bar_len = 0, bar_h = 0;
    uint64_t pw = 0, ph = 0, side = 0, gap = 0;
    uint64_t per_row = 0, per_page = 0, count = 0;
    uint64_t pattern_w = 0, image_w = 0, bar_x = 0;
    uint32_t samples = 3;
    uint32_t mode = 0;  // compression mode
    unsigned order_code = 8;
    std::vector<page_layout> pages;

    uint64_t line_bytes() const { return (left + image_w + right) * samples; }
    uint64_t page_lines(const page_layout& page) const { return top + page.image_h + bottom; }
    // The patch number at a position of the order map.
    uint64_t patch_at(uint64_t position) const;
};

// Counts the patches each page draws (blank positions excluded).
void count_drawn(chart_layout& layout);

class chartimage {
public:
    chartimage();
    ~chartimage();
    chartimage(const chartimage&) = delete;
    chartimage& operator=(const chartimage&) = delete;

    c_lock& lock() { return lock_; }

    uint32_t setchartsetting(const MCHART_SETTING& setting);
    uint32_t setchartdata_rgb(const double (*rgb)[3], uint32_t count);
    uint32_t setchartdata_cmyk(const double (*cmyk)[4], uint32_t count);
    uint32_t setchartdata_cmyk_alpha(const double* values, uint32_t channels, uint32_t count);
    uint32_t getwedgedata(WEDGE_DATA* out, uint32_t unit) const;
    uint32_t getpagesize(uint32_t page, uint64_t* size) const;

    // Lays out a chart with the current setting; 0 or a result code.
    uint32_t layout(const MCHART_MARGIN* margins, uint32_t mode, bool bar, chart_layout& out) const;
    // Whether colours of the current kind are set for every patch.
    bool has_colours() const;
    bool has_any_colours() const;
    data_kind kind() const { return kind_; }
    uint32_t samples() const { return samples_; }
    // The colour bytes of a patch in the current kind.
    const uint8_t* colour(uint64_t patch) const;
    const MCHART_SETTING& setting() const { return setting_; }
    unsigned order_code() const { return order_code_; }

    // The wedge data and page sizes of the chart just made.
    void record_chart(const chart_layout& layout, bool withPageSizes);
    void record_query(const chart_layout& layout);

private:
    MCHART_SETTING setting_{};
    std::vector<WEDGE_DATA> wedge_;
    std::vector<uint8_t> rgb_data_;
    std::vector<uint8_t> cmyk_data_;
    std::vector<uint8_t> cmyk_alpha_data_;
    uint32_t alpha_channels_ = 0;
    data_kind kind_ = kind_rgb;
    uint32_t samples_ = 3;
    unsigned order_code_ = 8;
    uint64_t margin_line_px_ = 0;
    uint64_t page_count_ = 0;
    uint64_t total_size_ = 0;
    std::vector<uint64_t> pagesize_;
    c_lock lock_;
};

// Geometry without patch data (the calculators).
uint32_t gettiffwpatch(uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution, uint32_t* perRow);
uint32_t gettiffwidthinfo(uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution, uint32_t unit,
                          WEDGE_DATA* out);
uint32_t gettiffheightinfo(uint32_t pageHeight, uint32_t patchHeight, uint32_t patchCount, uint32_t perRow,
                           uint32_t resolution, uint32_t unit, unsigned char bar, uint32_t* pages, WEDGE_DATA* out);
uint32_t calctiffinfoex(const MCHART_SETTING& setting, uint32_t unit, uint32_t bar, uint32_t* pages,
                        WEDGE_DATA* out, const MCHART_MARGIN* margins);

}  // namespace cdl
