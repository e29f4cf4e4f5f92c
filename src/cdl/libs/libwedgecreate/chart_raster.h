#pragma once

// Composes the lines of a chart page: margins, patch rows with their side
// bars, the positioning bar.

#include <cstdint>
#include <vector>

#include "src/cdl/libs/libwedgecreate/chartimage.h"

namespace cdl {

class line_composer {
public:
    // With gaps, the side bars are background in the first and last
    // margin-line lines of every patch row (the line renderers); without,
    // they are black over the whole row (the memory image).
    line_composer(const chartimage& chart, const chart_layout& layout, const page_layout& page, bool gaps);

    // Line y of the page, counted from the top of the top margin, into out
    // (layout.line_bytes() bytes).
    void compose(uint64_t y, uint8_t* out);

private:
    void fill(uint8_t* out, uint64_t pixels, const uint8_t* pixel) const;
    void build_row(uint64_t row);
    void bar_line(uint64_t j, uint8_t* image) const;

    const chartimage& chart_;
    const chart_layout& layout_;
    const page_layout& page_;
    bool gaps_;
    std::vector<uint8_t> background_, black_;  // one pixel each
    std::vector<uint8_t> row_line_, row_gap_line_;
    uint64_t cached_row_ = UINT64_MAX;
};

}  // namespace cdl
