/*
 * Holds a chart's setting and colours and works out its geometry: patches per row, rows per page,
 * positions of the bars and the byte layout of each page. A setting comes first, then colours
 * whose count matches it; layout then computes everything anew from both without changing the
 * chart. The makers pass the finished layout back to record_chart, which getwedgedata and
 * getpagesize read from. The free functions at the end answer size questions from plain arguments,
 * with no chart needed. Lengths come in as tenths of a millimetre and are worked on in pixels.
 */
#include "src/cdl/libs/libwedgecreate/chartimage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/libwedgecreate/chart_tiff.h"

namespace cdl {

namespace {

constexpr uint32_t kOk = VRXCDL_CHART_OK;

// Rounds up, so 11 patches in rows of 4 take 3 rows; a zero divisor gives 0 instead of a trap.
uint64_t ceil_div(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// A colour value as a byte; values outside 0..255 (and NaN) are clamped, as
// a byte cannot hold them.
uint8_t to_byte(double value)
{
    // Written as a negation so that NaN, which fails every comparison, ends up as 0 too.
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    // The fraction is dropped: an ink value of 50 percent becomes 127.5 and is stored as 127.
    return static_cast<uint8_t>(value);
}

// The order code of a (start corner, first direction) pair; 8 for none.
unsigned order_code_of(unsigned corner, unsigned direction)
{
    // The index of a pair is the code that patch_at switches on, so the order of this table is
    // fixed. Read together with patch_at, corners 8, 4, 2, 1 are top left, top right, bottom left
    // and bottom right, and directions 4, 8, 1, 2 run right, left, down and up.
    static const unsigned pairs[8][2] = {{8, 4}, {8, 1}, {4, 8}, {4, 1}, {2, 4}, {2, 2}, {1, 8}, {1, 2}};
    for (unsigned code = 0; code < 8; ++code) {
        if (pairs[code][0] == corner && pairs[code][1] == direction) return code;
    }
    return 8;
}

}  // namespace

uint64_t page_pixels(uint64_t tenths, uint32_t resolution)
{
    // Page lengths are cut down, so the image does not exceed the page: 2100 tenths at 300 dpi are
    // 2480.3 pixels and give 2480.
    return static_cast<uint64_t>(static_cast<double>(tenths * resolution) / 2.54 / 100);
}

uint64_t patch_pixels(uint64_t tenths, uint32_t resolution)
{
    // Patches are rounded to the nearest pixel: 70 tenths at 300 dpi are 82.7 pixels and give 83,
    // where page_pixels would give 82.
    return static_cast<uint64_t>(std::round(static_cast<double>(tenths) * resolution / 2.54 / 100));
}

uint32_t pixels_to_tenths(uint64_t pixels, uint32_t resolution)
{
    // Cut, not rounded, so a page length does not always survive the way back: 2480 pixels at 300
    // dpi give 2099, not 2100. The resolution must not be zero.
    return static_cast<uint32_t>(static_cast<double>(pixels) * 2.54 * 100 / resolution);
}

uint32_t pixels_to_tenths_round(uint64_t pixels, uint32_t resolution)
{
    // Rounding brings a patch size back: 83 pixels at 300 dpi are 70.3 tenths and give 70.
    return static_cast<uint32_t>(std::round(static_cast<double>(pixels) * 254 / resolution));
}

const std::vector<bar_column>& positioning_bar()
{
    // Built on the first call and shared from then on. The columns run from left to right, the
    // blocks of a column from top to bottom. The block heights of each column add up to 184, and a
    // changed column has to keep that sum so that all columns end on the same line.
    static const std::vector<bar_column> columns = [] {
        const bool B = true, W = false;
        std::vector<bar_column> c = {
            {43, {{184, B}}},
            {85, {{92, W}, {92, B}}},
            {85, {{20, W}, {42, B}, {42, W}, {42, B}, {38, W}}},
            {85, {{26, B}, {42, W}, {42, B}, {42, W}, {32, B}}},
            {85, {{38, W}, {42, B}, {42, W}, {42, B}, {20, W}}},
            {85, {{32, B}, {42, W}, {42, B}, {42, W}, {26, B}}},
            {85, {{14, W}, {42, B}, {42, W}, {42, B}, {42, W}, {2, B}}},
            {85, {{20, B}, {42, W}, {42, B}, {42, W}, {38, B}}},
            {85, {{2, B}, {42, W}, {42, B}, {42, W}, {42, B}, {14, W}}},
            {85, {{38, B}, {42, W}, {42, B}, {42, W}, {20, B}}},
            {85, {{14, B}, {42, W}, {42, B}, {42, W}, {42, B}, {2, W}}},
            {85, {{8, W}, {42, B}, {42, W}, {42, B}, {42, W}, {8, B}}},
            {85, {{8, B}, {42, W}, {42, B}, {42, W}, {42, B}, {8, W}}},
            {85, {{2, W}, {42, B}, {42, W}, {42, B}, {42, W}, {14, B}}},
            {85, {{92, B}, {92, W}}},
            {43, {{184, B}}},
        };
        return c;
    }();
    return columns;
}

uint64_t bar_length(uint32_t resolution)
{
    uint64_t length = 0;
    // Widths are converted column by column, as bar_line does while drawing. Converting the sum
    // instead could round differently and misplace the bar.
    for (const bar_column& column : positioning_bar()) length += inch300_pixels(column.width, resolution);
    return length;
}

uint64_t chart_layout::patch_at(uint64_t position) const
{
    // Maps a position, counted row by row through all pages, to a patch number. h is the row count
    // of the whole chart, so column orders run across page breaks. With 11 patches, 4 per row and
    // code 1, h is 3 and position 5 (r = 1, c = 1) holds patch 1 * 3 + 1 = 4. Position 11 gives
    // 11, which is not below count and therefore stays blank.
    const uint64_t w = per_row;
    const uint64_t h = ceil_div(count, w);
    const uint64_t r = position / w, c = position % w;
    switch (order_code) {
    case 0: return r * w + c;
    case 1: return c * h + r;
    case 2: return r * w + (w - 1 - c);
    case 3: return (w - 1 - c) * h + r;
    case 4: return (h - 1 - r) * w + c;
    case 5: return c * h + (h - 1 - r);
    case 6: return (h - 1 - r) * w + (w - 1 - c);
    default: return (w - 1 - c) * h + (h - 1 - r);
    }
}

chartimage::chartimage()
{
    CDL_TRACE(trace_info, "chartimage constructor in");
    CDL_TRACE(trace_info, "Little endian mode");
}

chartimage::~chartimage()
{
    CDL_TRACE(trace_info, "rgb_data_ delete");
    CDL_TRACE(trace_info, "cmyk_data_ delete");
    CDL_TRACE(trace_info, "wedge_ delete");
    CDL_TRACE(trace_info, "pagesize delete");
}

uint32_t chartimage::setchartsetting(const MCHART_SETTING& s)
{
    // The start corner is in the low byte of order, the first direction in the byte above.
    const unsigned corner = s.order & 0xFF, direction = (s.order >> 8) & 0xFF;
    if (s.patch_count == 0 || s.page_width == 0 || s.page_height == 0 || s.patch_width == 0 ||
        s.patch_height == 0 || corner == 0 || direction == 0 || s.resolution == 0)
        return VRXCDL_CHART_BAD_ARGUMENT;
    if (s.resolution < 30 || s.resolution > 1200) return VRXCDL_CHART_RESOLUTION;
    // Everything is checked before anything is stored: a refused setting
    // leaves the one before it whole, and the next chart is made with it.
    const unsigned code = order_code_of(corner, direction);
    if (code > 7) return VRXCDL_CHART_BAD_ARGUMENT;
    if (s.margin_line > 60) return VRXCDL_CHART_BAD_ARGUMENT;
    const auto marginLine = inch300_pixels(s.margin_line, s.resolution);
    // The patch height (0.1 mm) is taken here as if in 1/300 inch; the
    // layout checks the gap against the real patch height again.
    if (!(2 * marginLine < static_cast<uint64_t>(s.resolution) * s.patch_height / 300))
        return VRXCDL_CHART_BAD_ARGUMENT;
    // Colours set earlier are kept; has_colours decides later whether they still match the new
    // patch count.
    order_code_ = code;
    margin_line_px_ = marginLine;
    setting_ = s;
    return kOk;
}

namespace {

// Colours of a fixed-width kind as bytes: RGB values as they are, CMYK
// percentages scaled to 0..255.
template <size_t Width>
uint32_t set_fixed_colours(const MCHART_SETTING& setting, const double (*values)[Width], uint32_t count,
                           double multiplier, double divisor, std::vector<uint8_t>& target)
{
    // A patch count of zero means that no setting has been accepted yet, so colours cannot come
    // first.
    if (setting.patch_count == 0) return VRXCDL_CHART_NO_LAYOUT;
    if (values == nullptr || count != setting.patch_count) return VRXCDL_CHART_BAD_ARGUMENT;
    try {
        // Filled on the side and moved in at the end, so running out of memory leaves the earlier
        // colours whole.
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * Width);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < Width; ++k) bytes[i * Width + k] = to_byte(values[i][k] * multiplier / divisor);
        target = std::move(bytes);
    } catch (const std::bad_alloc&) {
        CDL_TRACE(trace_error, "setchartdata %s cannot alloc memory", Width == 3 ? "RGB" : "CMYK");
        return VRXCDL_CHART_NO_MEMORY;
    }
    return VRXCDL_CHART_OK;
}

}  // namespace

uint32_t chartimage::setchartdata_rgb(const double (*rgb)[3], uint32_t count)
{
    CDL_TRACE(trace_info, "setchartdata RGB");
    const uint32_t result = set_fixed_colours<3>(setting_, rgb, count, 1.0, 1.0, rgb_data_);
    if (result != kOk) return result;
    // Selects which colours are drawn. Data of the other kinds stays in memory but is not used
    // until its own setter succeeds again.
    kind_ = kind_rgb;
    samples_ = 3;
    return kOk;
}

uint32_t chartimage::setchartdata_cmyk(const double (*cmyk)[4], uint32_t count)
{
    CDL_TRACE(trace_info, "setchartdata CMYK");
    // Percentages are scaled by 255 / 100, so 100 percent becomes 255.
    const uint32_t result = set_fixed_colours<4>(setting_, cmyk, count, 255.0, 100.0, cmyk_data_);
    if (result != kOk) return result;
    kind_ = kind_cmyk;
    samples_ = 4;
    return kOk;
}

// Takes a flat array of count * channels percentages, patch after patch, the four inks first and
// the extra channels behind them.
uint32_t chartimage::setchartdata_cmyk_alpha(const double* values, uint32_t channels, uint32_t count)
{
    CDL_TRACE(trace_info, "setchartdata CMYK multi");
    if (setting_.patch_count == 0) return VRXCDL_CHART_NO_LAYOUT;
    // SamplesPerPixel is a 16-bit field of the TIFF.
    if (values == nullptr || count != setting_.patch_count || channels > 0xFFFF) return VRXCDL_CHART_BAD_ARGUMENT;
    if (channels < 4) return VRXCDL_CHART_CHANNELS;
    try {
        const size_t total = static_cast<size_t>(count) * channels;
        std::vector<uint8_t> bytes(total);
        for (size_t i = 0; i < total; ++i) bytes[i] = to_byte(values[i] * 255 / 100);
        cmyk_alpha_data_ = std::move(bytes);
    } catch (const std::bad_alloc&) {
        CDL_TRACE(trace_error, "setchartdata CMYK cannot alloc memory");
        return VRXCDL_CHART_NO_MEMORY;
    }
    // Changed only after the data is in place, since colour and has_colours step through the data
    // by this number.
    alpha_channels_ = channels;
    kind_ = kind_cmyk_alpha;
    samples_ = channels;
    return kOk;
}

// Tells whether colours of some kind were stored at all; whether the current kind covers the
// setting is for has_colours to say.
bool chartimage::has_any_colours() const
{
    return !rgb_data_.empty() || !cmyk_data_.empty() || !cmyk_alpha_data_.empty();
}

// A later setting with another patch count leaves colours that no longer
// cover every patch; they are not drawn from.
bool chartimage::has_colours() const
{
    const uint64_t patches = setting_.patch_count;
    switch (kind_) {
    case kind_rgb: return patches > 0 && rgb_data_.size() == patches * 3;
    case kind_cmyk: return patches > 0 && cmyk_data_.size() == patches * 4;
    case kind_cmyk_alpha: return patches > 0 && cmyk_alpha_data_.size() == patches * alpha_channels_;
    }
    return false;
}

// The caller must have checked has_colours and keep patch below the patch count, as nothing is
// checked here. The pointer is valid until colours of that kind are set again.
const uint8_t* chartimage::colour(uint64_t patch) const
{
    switch (kind_) {
    case kind_rgb: return rgb_data_.data() + patch * 3;
    case kind_cmyk: return cmyk_data_.data() + patch * 4;
    default: return cmyk_alpha_data_.data() + patch * alpha_channels_;
    }
}

// Derives the whole geometry from the setting, the current colour kind and the arguments. As an
// example, a page of 2100 by 2970 tenths at 300 dpi is 2480 by 3507 pixels. Patches of 100 tenths
// are 118 pixels and the side bars 59 each. Without a bar that gives 20 patches per row, 29 rows
// and 580 patches per page, so 1000 patches need two pages.
uint32_t chartimage::layout(const MCHART_MARGIN* margins, uint32_t mode, bool bar, chart_layout& L) const
{
    const MCHART_SETTING& s = setting_;
    if (s.patch_count == 0) return VRXCDL_CHART_NO_LAYOUT;
    // Starts from a fresh layout, so a reused object carries no pages or drawn counts over from an
    // earlier call.
    L = chart_layout{};
    const uint32_t res = s.resolution;
    L.resolution = res;
    L.mode = mode;
    L.samples = samples_;
    L.order_code = order_code_;
    L.count = s.patch_count;
    L.gap = margin_line_px_;
    if (margins != nullptr) {
        // Margins are added around the image; they take no room from the page size used for
        // fitting patches.
        L.left = page_pixels(margins->left, res);
        L.top = page_pixels(margins->top, res);
        L.right = page_pixels(margins->right, res);
        L.bottom = page_pixels(margins->bottom, res);
    }
    L.bar = bar;
    L.bar_len = bar_length(res);
    L.bar_h = bar_height(res);
    const uint64_t pageW = page_pixels(s.page_width, res);
    uint64_t pageH = page_pixels(s.page_height, res);
    L.pw = patch_pixels(s.patch_width, res);
    L.ph = patch_pixels(s.patch_height, res);
    // This size comes to 1039.4 pixels and is rounded to 1039; it is raised to 1040 here.
    // calctiffinfoex makes the same exception, and the two have to stay equal.
    if (s.patch_height == 220 && res == 1200) ++L.ph;
    if (bar) {
        if (pageH <= L.bar_h) return VRXCDL_CHART_NO_LAYOUT;
        // The bar stands below the patches on every page, so its height is taken off before rows
        // are counted.
        pageH -= L.bar_h;
    }
    if (L.pw == 0 || L.ph == 0) return VRXCDL_CHART_NO_LAYOUT;
    L.side = std::max<uint64_t>(L.pw / 2, 1);
    // Guarantees at least one patch per row and one row per page, so the divisions below have no
    // zero divisor. The last test leaves at least one line with side bars between the two gaps of
    // a row.
    if (pageW < L.pw + 2 * L.side || pageH < L.ph || 2 * L.gap >= L.ph) return VRXCDL_CHART_NO_LAYOUT;
    L.per_row = (pageW - 2 * L.side) / L.pw;
    L.per_page = L.per_row * (pageH / L.ph);
    const uint64_t firstRows = ceil_div(std::min(L.per_page, L.count), L.per_row);
    L.pattern_w = 2 * L.side + L.per_row * L.pw;
    // A bar longer than the pattern widens the image, and the narrower of the two is then centred.
    L.image_w = bar && L.bar_len > L.pattern_w ? L.bar_len : L.pattern_w;
    L.bar_x = L.image_w >= L.bar_len ? (L.image_w - L.bar_len) / 2 : 0;

    const uint64_t pageCount = ceil_div(L.count, L.per_page);
    uint64_t remaining = L.count;
    uint64_t previousRows = firstRows;
    uint64_t position = 0;
    L.pages.resize(pageCount);
    for (page_layout& page : L.pages) {
        // The first page sets the row count for those after it, and the last page takes what
        // remains: 580 and then 420 patches in the example, which is 29 and 21 rows.
        page.patches = std::min(remaining, L.per_row * previousRows);
        page.rows = ceil_div(page.patches, L.per_row);
        page.pattern_h = page.rows * L.ph;
        page.image_h = page.pattern_h + (bar ? L.bar_h : 0);
        remaining -= page.patches;
        previousRows = page.rows;
        // image_w is never below pattern_w, so x0 leaves room for the left side bar.
        page.x0 = (L.image_w - L.per_row * L.pw) / 2;
        page.x1 = page.x0 + L.per_row * L.pw;
        page.y0 = 0;
        page.y1 = page.y0 + page.rows * L.ph;
        page.map_start = position;
        // Advances by whole rows, blank positions included, because patch_at counts those as well.
        position += page.rows * L.per_row;

        const uint64_t lines = L.page_lines(page);
        // The strip plan has to be known before the data offset, since two or more strips add
        // arrays to the directory.
        const strip_plan plan = plan_strips(lines, L.line_bytes(), mode);
        page.rows_per_strip = plan.rows_per_strip;
        page.strips = plan.strips;
        page.strip_bytes = plan.strip_bytes;
        page.data_offset = tiff_data_offset(kind_, samples_, mode, plan.strips);
        // Compared as floating point so that huge pages cannot wrap around. The limit is there
        // because the TIFF directory holds 32-bit offsets. Raw size is tested in the compressed
        // modes too.
        const double bytes = static_cast<double>(L.line_bytes()) * static_cast<double>(lines);
        if (bytes + static_cast<double>(page.data_offset) > static_cast<double>(std::numeric_limits<uint32_t>::max()))
            return VRXCDL_CHART_RESOLUTION;
        page.size = L.line_bytes() * lines + page.data_offset;
    }
    return kOk;
}

// Patches drawn on every page: the positions whose number names a patch.
void count_drawn(chart_layout& L)
{
    // Blank positions need not fall on the last page. With 11 patches, 4 per row and code 4, the
    // first row asks for patches 8 to 11, so the blank is in the top row of the first page.
    for (page_layout& page : L.pages) {
        page.drawn = 0;
        const uint64_t end = page.map_start + page.rows * L.per_row;
        for (uint64_t position = page.map_start; position < end; ++position)
            if (L.patch_at(position) < L.count) ++page.drawn;
    }
}

// Needs a layout that has been through count_drawn. Builds one entry for each page and then
// replaces the stored list as a whole.
void chartimage::record_chart(const chart_layout& L, bool withPageSizes)
{
    std::vector<WEDGE_DATA> wedge;
    std::vector<uint64_t> sizes;
    const unsigned corner = setting_.order & 0xFF, direction = (setting_.order >> 8) & 0xFF;
    for (const page_layout& page : L.pages) {
        WEDGE_DATA w{};
        const uint64_t drawn = page.drawn;
        w.patch_count = static_cast<uint32_t>(drawn);
        // Column orders fix the rows first and derive the columns, row orders the other way round.
        // 11 drawn patches on 3 rows give 4 columns.
        if (direction == 1 || direction == 2) {
            w.rows = static_cast<uint32_t>(std::min(drawn, page.rows));
            w.columns = static_cast<uint32_t>(ceil_div(drawn, w.rows));
        } else {
            w.columns = static_cast<uint32_t>(std::min(drawn, L.per_row));
            w.rows = static_cast<uint32_t>(ceil_div(drawn, w.columns));
        }
        w.width = static_cast<uint32_t>(L.image_w + L.left + L.right);
        w.height = static_cast<uint32_t>(page.image_h + L.top + L.bottom);
        // The pattern starts at its left side bar, not at the first patch, and the margins are
        // included here and in the other positions.
        w.pattern_x = static_cast<uint32_t>(page.x0 - L.side + L.left);
        w.pattern_y = static_cast<uint32_t>(page.y0 + L.top);
        w.resolution = L.resolution;
        w.patch_width = static_cast<uint32_t>(L.pw);
        w.patch_height = static_cast<uint32_t>(L.ph);
        w.bar_x = static_cast<uint32_t>(L.bar_x + L.left);
        // Filled in for charts without a bar as well; it is then simply the line after the last
        // patch row.
        w.bar_y = static_cast<uint32_t>(page.y1 + L.top);
        w.corner = static_cast<unsigned char>(corner);
        w.direction = static_cast<unsigned char>(direction);
        wedge.push_back(w);
        sizes.push_back(page.size);
    }
    wedge_ = std::move(wedge);
    // The band maker passes false, so the page sizes of an earlier TIFF stay while the page count
    // below changes.
    if (withPageSizes) pagesize_ = std::move(sizes);
    page_count_ = L.pages.size();
}

void chartimage::record_query(const chart_layout& L)
{
    // A query updates the page count but stores no page sizes, so getpagesize can refuse a page
    // with the no-memory code until a TIFF has been made.
    page_count_ = L.pages.size();
    total_size_ = 0;
    for (const page_layout& page : L.pages) total_size_ += page.size;
}

// Writes one entry for each page of the last recorded chart; the caller must provide room for all
// of them.
uint32_t chartimage::getwedgedata(WEDGE_DATA* out, uint32_t unit) const
{
    if (out == nullptr) return VRXCDL_CHART_BAD_ARGUMENT;
    // An empty list means that no chart has been made yet.
    if (wedge_.empty()) return VRXCDL_CHART_NO_MEMORY;
    if (unit > 1) return VRXCDL_CHART_BAD_ARGUMENT;
    for (size_t i = 0; i < wedge_.size(); ++i) {
        out[i] = wedge_[i];
        // Unit 1 converts the overall width and height alone; the patch size and the positions
        // stay in pixels.
        if (unit == 1) {
            out[i].width = pixels_to_tenths(wedge_[i].width, wedge_[i].resolution);
            out[i].height = pixels_to_tenths(wedge_[i].height, wedge_[i].resolution);
        }
    }
    return kOk;
}

uint32_t chartimage::getpagesize(uint32_t page, uint64_t* size) const
{
    if (size == nullptr || page >= page_count_) return VRXCDL_CHART_BAD_ARGUMENT;
    if (page >= pagesize_.size()) return VRXCDL_CHART_NO_MEMORY;
    *size = pagesize_[page];
    return kOk;
}

uint32_t gettiffwpatch(uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution, uint32_t* perRow)
{
    if (pageWidth == 0 || patchWidth == 0 || resolution == 0 || perRow == nullptr) return VRXCDL_CHART_BAD_ARGUMENT;
    const uint64_t pw = patch_pixels(patchWidth, resolution);
    const uint64_t width = page_pixels(pageWidth, resolution);
    // Both side bars together: the patch width rounded down to an even number, at least 2. This
    // equals twice the side of the layout, for example 4 for a 5-pixel patch.
    const uint64_t side = pw < 2 ? 2 : pw & ~uint64_t{1};
    if (pw == 0 || width < pw + side) return VRXCDL_CHART_BAD_ARGUMENT;
    *perRow = static_cast<uint32_t>((width - side) / pw);
    return kOk;
}

uint32_t gettiffwidthinfo(uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution, uint32_t unit,
                          WEDGE_DATA* out)
{
    if (unit > 1 || out == nullptr) return VRXCDL_CHART_BAD_ARGUMENT;
    uint32_t perRow = 0;
    const uint32_t result = gettiffwpatch(pageWidth, patchWidth, resolution, &perRow);
    if (result != kOk) return result;
    const uint64_t pw = patch_pixels(patchWidth, resolution);
    const uint64_t side = pw < 2 ? 2 : pw & ~uint64_t{1};
    // The length of the positioning bar counts here whether or not a bar will be drawn, as the
    // function is not told.
    const uint64_t width = std::max<uint64_t>(side + perRow * pw, bar_length(resolution));
    // rows and height are read from out and kept, so out must be initialised. Heights can be
    // fetched first and the widths added to the same entry.
    const uint32_t rows = out->rows, height = out->height;
    *out = WEDGE_DATA{};
    out->rows = rows;
    out->height = height;
    out->columns = perRow;
    out->resolution = resolution;
    out->width = unit == 1 ? pixels_to_tenths(width, resolution) : static_cast<uint32_t>(width);
    out->patch_width = unit == 1 ? pixels_to_tenths_round(pw, resolution) : static_cast<uint32_t>(pw);
    return kOk;
}

uint32_t gettiffheightinfo(uint32_t pageHeight, uint32_t patchHeight, uint32_t patchCount, uint32_t perRow,
                           uint32_t resolution, uint32_t unit, unsigned char bar, uint32_t* pages, WEDGE_DATA* out)
{
    if (pageHeight == 0 || patchHeight == 0 || patchCount == 0 || perRow == 0 || resolution == 0 ||
        pages == nullptr || bar > 1 || unit > 1)
        return VRXCDL_CHART_BAD_ARGUMENT;
    uint64_t height = page_pixels(pageHeight, resolution);
    const uint64_t ph = patch_pixels(patchHeight, resolution);
    const uint64_t barH = bar ? bar_height(resolution) : 0;
    if (bar) {
        if (height <= barH) return VRXCDL_CHART_BAD_ARGUMENT;
        height -= barH;
    }
    if (ph == 0 || height < ph) return VRXCDL_CHART_BAD_ARGUMENT;
    const uint64_t perPage = static_cast<uint64_t>(perRow) * (height / ph);
    const uint64_t pageCount = ceil_div(patchCount, perPage);
    *pages = static_cast<uint32_t>(pageCount);
    // A null out asks for the page count alone, which tells the caller how many entries the array
    // needs.
    if (out == nullptr) return kOk;
    // Splits the patches over the pages in the same way as chartimage::layout.
    uint64_t remaining = patchCount, previousRows = ceil_div(std::min<uint64_t>(perPage, patchCount), perRow);
    for (uint64_t p = 0; p < pageCount; ++p) {
        const uint64_t patches = std::min(remaining, perRow * previousRows);
        const uint64_t rows = ceil_div(patches, perRow);
        remaining -= patches;
        previousRows = rows;
        WEDGE_DATA w{};
        // The count of the whole chart, not of this page.
        w.patch_count = patchCount;
        w.rows = static_cast<uint32_t>(rows);
        const uint64_t pixels = rows * ph + barH;
        w.height = unit == 1 ? pixels_to_tenths(pixels, resolution) : static_cast<uint32_t>(pixels);
        w.resolution = resolution;
        w.patch_height = unit == 1 ? pixels_to_tenths_round(ph, resolution) : static_cast<uint32_t>(ph);
        // Replaces the entry whole, so columns and widths stored in it before are lost; call
        // gettiffwidthinfo afterwards.
        out[p] = w;
    }
    return kOk;
}

// Repeats the geometry of chartimage::layout for a setting that need not be stored, so a change to
// one has to be made in the other. The order, the margin line and the 32-bit size limit are not
// checked here, so a setting that passes can still be refused when the chart is made.
uint32_t calctiffinfoex(const MCHART_SETTING& s, uint32_t unit, uint32_t bar, uint32_t* pages, WEDGE_DATA* out,
                        const MCHART_MARGIN* margins)
{
    if (unit > 1 || bar > 1 || pages == nullptr || s.patch_count == 0 || s.page_width == 0 || s.page_height == 0 ||
        s.patch_width == 0 || s.patch_height == 0 || s.resolution == 0)
        return VRXCDL_CHART_BAD_ARGUMENT;
    const uint32_t res = s.resolution;
    const uint64_t pageW = page_pixels(s.page_width, res);
    uint64_t pageH = page_pixels(s.page_height, res);
    const uint64_t pw = patch_pixels(s.patch_width, res);
    uint64_t ph = patch_pixels(s.patch_height, res);
    if (s.patch_height == 220 && res == 1200) ++ph;
    const uint64_t barH = bar ? bar_height(res) : 0, barLen = bar_length(res);
    if (bar) {
        if (pageH <= barH) return VRXCDL_CHART_BAD_ARGUMENT;
        pageH -= barH;
    }
    if (pw == 0 || ph == 0) return VRXCDL_CHART_BAD_ARGUMENT;
    const uint64_t side = std::max<uint64_t>(pw / 2, 1);
    if (pageW < pw + 2 * side || pageH < ph) return VRXCDL_CHART_BAD_ARGUMENT;
    const uint64_t perRow = (pageW - 2 * side) / pw;
    const uint64_t perPage = perRow * (pageH / ph);
    const uint64_t pageCount = ceil_div(s.patch_count, perPage);
    *pages = static_cast<uint32_t>(pageCount);
    if (out == nullptr) return kOk;

    const uint64_t patternW = 2 * side + perRow * pw;
    const uint64_t imageW = bar && barLen > patternW ? barLen : patternW;
    MCHART_MARGIN m = margins ? *margins : MCHART_MARGIN{0, 0, 0, 0};
    uint64_t remaining = s.patch_count, previousRows = ceil_div(std::min<uint64_t>(perPage, s.patch_count), perRow);
    for (uint64_t p = 0; p < pageCount; ++p) {
        const uint64_t patches = std::min(remaining, perRow * previousRows);
        const uint64_t rows = ceil_div(patches, perRow);
        remaining -= patches;
        previousRows = rows;
        const uint64_t imageH = rows * ph + barH;
        WEDGE_DATA w{};
        // The count of the whole chart again; record_chart stores the patches drawn on the page
        // instead.
        w.patch_count = s.patch_count;
        w.columns = static_cast<uint32_t>(perRow);
        w.rows = static_cast<uint32_t>(rows);
        if (unit == 1) {
            // Margins are already in tenths of a millimetre and are added without conversion.
            w.width = pixels_to_tenths(imageW, res) + m.left + m.right;
            w.height = pixels_to_tenths(imageH, res) + m.top + m.bottom;
        } else {
            // Each margin is converted by itself, as in layout; converting their sum could differ
            // by a pixel.
            w.width = static_cast<uint32_t>(imageW + page_pixels(m.left, res) + page_pixels(m.right, res));
            w.height = static_cast<uint32_t>(imageH + page_pixels(m.top, res) + page_pixels(m.bottom, res));
        }
        w.resolution = res;
        // The patch size is given in pixels for both units.
        w.patch_width = static_cast<uint32_t>(pw);
        w.patch_height = static_cast<uint32_t>(ph);
        w.corner = static_cast<unsigned char>(s.order & 0xFF);
        w.direction = static_cast<unsigned char>((s.order >> 8) & 0xFF);
        out[p] = w;
    }
    return kOk;
}

}  // namespace cdl
