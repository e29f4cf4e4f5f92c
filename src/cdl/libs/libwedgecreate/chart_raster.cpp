/*
 * Composes a page one line at a time from the layout and the chart's colours. compose sorts a line
 * into margin, patch row or positioning bar; the lines of a patch row are copied from a row that
 * is built once and kept until another row is asked for. Any order of lines works, but going down
 * the page avoids rebuilding rows. The chart, layout and page are held by reference and must
 * outlive the composer.
 */
#include "src/cdl/libs/libwedgecreate/chart_raster.h"

#include <algorithm>
#include <cstring>

namespace cdl {

line_composer::line_composer(const chartimage& chart, const chart_layout& layout, const page_layout& page, bool gaps)
    : chart_(chart), layout_(layout), page_(page), gaps_(gaps)
{
    const uint32_t samples = layout.samples;
    // White is 255 in RGB but no ink, 0, in the CMYK kinds, where black is the fourth channel
    // alone at full value.
    background_.assign(samples, chart.kind() == kind_rgb ? 255 : 0);
    black_.assign(samples, 0);
    if (chart.kind() != kind_rgb) black_[3] = 255;
}

void line_composer::fill(uint8_t* out, uint64_t pixels, const uint8_t* pixel) const
{
    const size_t samples = layout_.samples;
    if (std::all_of(pixel, pixel + samples, [&](uint8_t v) { return v == pixel[0]; })) {
        std::memset(out, pixel[0], pixels * samples);
        return;
    }
    for (uint64_t i = 0; i < pixels; ++i) std::memcpy(out + i * samples, pixel, samples);
}

void line_composer::build_row(uint64_t row)
{
    const size_t samples = layout_.samples;
    row_line_.resize(layout_.image_w * samples);
    fill(row_line_.data(), layout_.image_w, background_.data());
    // Positions are numbered through the whole chart, so a later page continues from its
    // map_start.
    const uint64_t first = page_.map_start + row * layout_.per_row;
    for (uint64_t c = 0; c < layout_.per_row; ++c) {
        const uint64_t patch = layout_.patch_at(first + c);
        if (patch >= layout_.count) continue;  // a blank position
        fill(row_line_.data() + (page_.x0 + c * layout_.pw) * samples, layout_.pw, chart_.colour(patch));
    }
    // Copied before the side bars are drawn; this version serves the gap lines.
    row_gap_line_ = row_line_;
    fill(row_line_.data() + (page_.x0 - layout_.side) * samples, layout_.side, black_.data());
    fill(row_line_.data() + page_.x1 * samples, layout_.side, black_.data());
    cached_row_ = row;
}

// Bar line j: each column shows the block that covers j; a block of no
// pixel height still takes one line, left white.
void line_composer::bar_line(uint64_t j, uint8_t* image) const
{
    const size_t samples = layout_.samples;
    uint64_t x = layout_.bar_x;
    for (const bar_column& column : positioning_bar()) {
        const uint64_t width = inch300_pixels(column.width, layout_.resolution);
        uint64_t top = 0;
        for (const bar_block& block : column.blocks) {
            const uint64_t height = inch300_pixels(block.height, layout_.resolution);
            const uint64_t lines = std::max<uint64_t>(height, 1);
            if (j < top + lines) {
                if (block.black && height > 0) fill(image + x * samples, width, black_.data());
                break;
            }
            top += lines;
        }
        x += width;
    }
}

void line_composer::compose(uint64_t y, uint8_t* out)
{
    const size_t samples = layout_.samples;
    const uint64_t full = layout_.left + layout_.image_w + layout_.right;
    if (y < layout_.top || y >= layout_.top + page_.image_h) {
        fill(out, full, background_.data());
        return;
    }
    fill(out, layout_.left, background_.data());
    fill(out + (layout_.left + layout_.image_w) * samples, layout_.right, background_.data());
    uint8_t* image = out + layout_.left * samples;
    const uint64_t iy = y - layout_.top;
    if (iy < page_.pattern_h) {
        const uint64_t row = iy / layout_.ph, inRow = iy % layout_.ph;
        if (row != cached_row_) build_row(row);
        const bool gap = gaps_ && (inRow < layout_.gap || inRow >= layout_.ph - layout_.gap);
        const std::vector<uint8_t>& line = gap ? row_gap_line_ : row_line_;
        std::memcpy(image, line.data(), line.size());
        return;
    }
    fill(image, layout_.image_w, background_.data());
    // Reached with a bar only: without one, image_h equals pattern_h and the branch above has
    // returned.
    bar_line(iy - page_.pattern_h, image);
}

}  // namespace cdl
