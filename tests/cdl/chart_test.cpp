// Measurement charts: layout, raster rendering and TIFF pages. libtiff
// reads every page the writer makes; the LZW pages must decode to the bytes
// of the uncompressed ones.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "src/cdl/libs/libwedgecreate/chart_tiff.h"
#include "src/cdl/libs/libwedgecreate/lzw_coder.h"
#include "src/cdl/libs/qunicdl.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Owns one chart handle from construction to destruction. Copies are deleted because two owners
// would delete the same handle. The conversion to void* lets a Chart stand where the functions
// take a handle, also as a temporary, which lives until the call is over.
class Chart {
public:
    Chart() : handle_(VRXCDL_CreateMChartInstance()) {}
    ~Chart() { VRXCDL_DeleteMChartInstance(handle_); }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;
    operator void*() const { return handle_; }

private:
    void* handle_;
};

// The corner sits in the low byte and the direction in the next one: Order(8, 4) is 8 + 4 * 256 =
// 1032.
uint32_t Order(unsigned corner, unsigned direction) { return corner | direction << 8; }

// Sizes are in tenths of a millimetre. The patch size goes in twice, as width and as height, so
// the patches are square; the default 60 is 6 mm.
MCHART_SETTING Setting(uint32_t patches, uint32_t pageW, uint32_t pageH, uint32_t dpi, uint32_t patch = 60,
                       uint32_t order = Order(8, 4), uint32_t marginLine = 0)
{
    return MCHART_SETTING{patches, pageW, pageH, dpi, patch, patch, order, marginLine};
}

// Patch n gets the colour (n, 255 - n % 256, n / 256).
std::vector<std::array<double, 3>> NumberedRgb(uint32_t count)
{
    std::vector<std::array<double, 3>> rgb(count);
    // Red and green add up to 255, so no numbered patch is white, which PatchNumbers relies on.
    // Red starts again at 256: patch 256 is (0, 255, 1).
    for (uint32_t n = 0; n < count; ++n) rgb[n] = {double(n % 256), double(255 - n % 256), double(n / 256)};
    return rgb;
}

// The arrays lie in the vector as consecutive triples of doubles, the layout that the pointer to
// double[3] describes.
uint32_t SetRgb(void* chart, const std::vector<std::array<double, 3>>& rgb)
{
    return VRXCDL_SetMChartData_RGB(chart, reinterpret_cast<const double(*)[3]>(rgb.data()), uint32_t(rgb.size()));
}

// The code of the call that failed, or 0 together with the pixels. After a failed size query the
// bytes are empty.
struct Band {
    uint32_t result;
    std::vector<uint8_t> bytes;
};

// Draws count lines of a page, starting at line first. The first call has no buffer and returns
// the size, the second fills a buffer of that size. A count beyond the end of the page is cut, so
// callers pass a large number to get the whole page.
Band Render(void* chart, uint32_t page, uint32_t first, uint32_t count, uint32_t bar = 1,
            const MCHART_MARGIN* margins = nullptr)
{
    BAND_REQUEST request{page, first, count};
    uint32_t size = 0;
    Band band;
    band.result = VRXCDL_CreateChartToBuffer(chart, bar, margins, &request, nullptr, &size);
    if (band.result != 0) return band;
    // A fill value that is neither black nor white in RGB makes bytes the renderer left out stand
    // out in the comparisons.
    band.bytes.assign(size, 0xCD);
    uint32_t written = 0;
    band.result = VRXCDL_CreateChartToBuffer(chart, bar, margins, &request, band.bytes.data(), &written);
    EXPECT_EQ(written, size);
    return band;
}

// Returns one record for each page; the caller has to know the page count, since the call writes
// into an array of that length. Unit 0 gives pixels, unit 1 tenths of a millimetre. The tests here
// call it after the chart was drawn.
std::vector<WEDGE_DATA> Wedges(void* chart, uint32_t pages, uint32_t unit = 0)
{
    std::vector<WEDGE_DATA> wedges(pages);
    EXPECT_EQ(VRXCDL_GetMChartData(chart, wedges.data(), unit), 0u);
    return wedges;
}

// 300 dpi, 6 mm patches (71 px, side bars 35 px): 4 per row, 2 rows a page.
const uint32_t kPageW = 330, kPageH = 150, kPageHWithBar = 300;

// 60 tenths of a millimetre at 300 dpi are 70.9, rounded to 71 pixels. The 389 pixel wide page
// less two side bars of 35 leaves 319, room for 4 patches; 177 lines hold 2 rows. Ten patches
// therefore make a page of 8 and a page of 2.
TEST(ChartLayout, PatchPixelsAndPages)
{
    Chart chart;
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, kPageW, kPageH, 300)), 0u);
    ASSERT_EQ(SetRgb(chart, NumberedRgb(10)), 0u);
    Band band = Render(chart, 0, 0, 1, 0);
    ASSERT_EQ(band.result, 0u);
    auto w = Wedges(chart, 2);
    EXPECT_EQ(w[0].patch_width, 71u);
    EXPECT_EQ(w[0].patch_height, 71u);
    EXPECT_EQ(w[0].patch_count, 8u);
    EXPECT_EQ(w[0].columns, 4u);
    EXPECT_EQ(w[0].rows, 2u);
    EXPECT_EQ(w[0].width, 2 * 35 + 4 * 71u);
    EXPECT_EQ(w[0].height, 2 * 71u);
    EXPECT_EQ(w[0].pattern_x, 0u);
    EXPECT_EQ(w[1].patch_count, 2u);
    // The last page is as wide as its two patches need, not as wide as a full row.
    EXPECT_EQ(w[1].columns, 2u);
    EXPECT_EQ(w[1].rows, 1u);
    EXPECT_EQ(w[1].height, 71u);
    EXPECT_EQ(w[0].corner, 8);
    EXPECT_EQ(w[0].direction, 4);
    auto tenths = Wedges(chart, 2, 1);
    // 354 pixels are 299.72 tenths of a millimetre; the fraction is dropped.
    EXPECT_EQ(tenths[0].width, uint32_t(354 * 2.54 * 100 / 300));

    // Pages count from 0, so page 2 is the first one that does not exist.
    BAND_REQUEST beyond{2, 0, 1};
    uint32_t size = 0;
    EXPECT_EQ(VRXCDL_CreateChartToBuffer(chart, 0, nullptr, &beyond, nullptr, &size), 211u);
}

TEST(ChartLayout, SettingChecks)
{
    struct Case {
        const char* what;
        MCHART_SETTING setting;
        uint32_t result;
    };
    // The resolution may run from 30 to 1200; 29 and 1201 are the nearest values outside. A margin
    // line of 30 is refused with a patch of 60 but taken with one of 120 in
    // SideBarGapsAndBlankPatches, so the limit depends on the patch as well as on the upper bound
    // of 60.
    const Case cases[] = {
        {"resolution 29", Setting(10, 2100, 2970, 29), 204},
        {"resolution 1201", Setting(10, 2100, 2970, 1201), 204},
        {"resolution 30", Setting(10, 2100, 2970, 30), 0},
        {"corner 8 direction 2", Setting(10, 2100, 2970, 300, 60, Order(8, 2)), 206},
        {"margin line 61", Setting(10, 2100, 2970, 300, 60, Order(8, 4), 61), 206},
        {"margin line 60", Setting(10, 2100, 2970, 300, 300, Order(8, 4), 60), 0},
        {"gaps as high as the patch", Setting(10, 2100, 2970, 300, 60, Order(8, 4), 30), 206},
        {"no patches", Setting(0, 2100, 2970, 300), 206},
        {"no corner", Setting(10, 2100, 2970, 300, 60, Order(0, 4)), 206},
    };
    for (const Case& c : cases) {
        // A new chart for each case, so that no result rests on a setting stored earlier.
        Chart chart;
        EXPECT_EQ(VRXCDL_SetMChartSetting(chart, c.setting), c.result) << c.what;
    }
    // The eight valid orders: each corner with the two directions that lead from it into the page.
    // Corner 8 with direction 2, refused above, would leave the page at once. FillOrders shows
    // which number stands for which corner and direction.
    for (uint32_t order : {Order(8, 4), Order(8, 1), Order(4, 8), Order(4, 1), Order(2, 4), Order(2, 2), Order(1, 8),
                           Order(1, 2)}) {
        Chart chart;
        EXPECT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, 2100, 2970, 300, 60, order)), 0u) << order;
    }
    EXPECT_EQ(VRXCDL_SetMChartSetting(nullptr, Setting(10, 2100, 2970, 300)), 206u);

    Chart colours;
    auto rgb = NumberedRgb(10);
    // The setting has to come first, because it holds the patch count that the colours are
    // compared with.
    EXPECT_EQ(SetRgb(colours, rgb), 202u) << "no setting yet";
    ASSERT_EQ(VRXCDL_SetMChartSetting(colours, Setting(10, 2100, 2970, 300)), 0u);
    // Nine colours for ten patches are refused, not padded.
    EXPECT_EQ(VRXCDL_SetMChartData_RGB(colours, reinterpret_cast<const double(*)[3]>(rgb.data()), 9), 206u);
    std::vector<double> alpha(10 * 6, 50);
    // Three channels are too few for this call; six are accepted below once the count matches too.
    EXPECT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(colours, alpha.data(), 3, 10), 210u);
    EXPECT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(colours, alpha.data(), 6, 9), 206u);
    EXPECT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(colours, alpha.data(), 6, 10), 0u);
}

// A refused setting leaves the one stored before it: the chart that follows
// is the one the valid setting gives.
TEST(ChartLayout, ARefusedSettingKeepsTheStoredOne)
{
    Chart reference;
    ASSERT_EQ(VRXCDL_SetMChartSetting(reference, Setting(10, kPageW, kPageH, 300)), 0u);
    ASSERT_EQ(SetRgb(reference, NumberedRgb(10)), 0u);
    // One line is enough: the first line already crosses patches, so it shows the page width and
    // the colours.
    const Band expected = Render(reference, 0, 0, 1, 0);
    ASSERT_EQ(expected.result, 0u);

    // One setting for each reason to refuse: resolution, order, margin line out of range, margin
    // line too large for the patch.
    const MCHART_SETTING refused[] = {
        Setting(10, 2100, 2970, 29),
        Setting(10, 2100, 2970, 300, 60, Order(8, 2)),
        Setting(10, 2100, 2970, 300, 60, Order(8, 4), 61),
        Setting(10, 2100, 2970, 300, 60, Order(8, 4), 30),
    };
    for (const MCHART_SETTING& setting : refused) {
        Chart chart;
        ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, kPageW, kPageH, 300)), 0u);
        // The colours are set before the refused setting and not again after it, so the equal
        // bytes below show that they were kept as well.
        ASSERT_EQ(SetRgb(chart, NumberedRgb(10)), 0u);
        EXPECT_NE(VRXCDL_SetMChartSetting(chart, setting), 0u);
        const Band band = Render(chart, 0, 0, 1, 0);
        EXPECT_EQ(band.result, 0u);
        EXPECT_EQ(band.bytes, expected.bytes);
        EXPECT_EQ(Wedges(chart, 2)[0].corner, 8);
    }
}

// 22 mm at 1200 dpi are 1039.4 pixels, so 1039 wide, but the height gets one more pixel. At 1199
// dpi the height is the plain rounded value, 1038.5 to 1039. The extra pixel must stay limited to
// this case.
TEST(ChartLayout, PatchHeightOf22MmAt1200Dpi)
{
    WEDGE_DATA w{};
    uint32_t pages = 0;
    EXPECT_EQ(VRXCDL_CalcTiffInfoEx(Chart(), Setting(1, 2100, 2970, 1200, 220), 0, 0, &pages, &w, nullptr), 0u);
    EXPECT_EQ(w.patch_height, 1040u);
    EXPECT_EQ(w.patch_width, 1039u);
    EXPECT_EQ(VRXCDL_CalcTiffInfoEx(Chart(), Setting(1, 2100, 2970, 1199, 220), 0, 0, &pages, &w, nullptr), 0u);
    EXPECT_EQ(w.patch_height, 1039u);
    // The height calculator adds no pixel.
    EXPECT_EQ(VRXCDL_CalcTiffHeightInfo(Chart(), 2970, 220, 1, 1, 1200, 0, 0, &pages, &w), 0u);
    EXPECT_EQ(w.patch_height, 1039u);
}

TEST(ChartLayout, Calculators)
{
    Chart chart;
    uint32_t perRow = 0;
    ASSERT_EQ(VRXCDL_GetPatchWCountByWidth(chart, kPageW, 60, 300, &perRow), 0u);
    EXPECT_EQ(perRow, 4u);
    // A page of 10 mm has 118 pixels; less the two side bars, 48 remain, too few for one patch of
    // 71.
    EXPECT_EQ(VRXCDL_GetPatchWCountByWidth(chart, 100, 60, 300, &perRow), 206u);
    EXPECT_EQ(VRXCDL_GetPatchWCountByWidth(chart, 0, 60, 300, &perRow), 206u);

    WEDGE_DATA width{};
    // A marker value: the width calculator must leave the fields it does not compute as they were.
    width.rows = 77;
    ASSERT_EQ(VRXCDL_CalcTiffWidthInfo(chart, kPageW, 60, 300, 0, &width), 0u);
    EXPECT_EQ(width.columns, 4u);
    EXPECT_EQ(width.width, 1276u) << "the bar is always counted";
    EXPECT_EQ(width.rows, 77u) << "left as it was";
    ASSERT_EQ(VRXCDL_CalcTiffWidthInfo(chart, kPageW, 60, 300, 1, &width), 0u);
    EXPECT_EQ(width.patch_width, 60u);
    // 1276 pixels are 1080.3 tenths of a millimetre, cut to 1080.
    EXPECT_EQ(width.width, uint32_t(1276 * 2.54 * 100 / 300));

    uint32_t pages = 0;
    std::vector<WEDGE_DATA> heights(2);
    ASSERT_EQ(VRXCDL_CalcTiffHeightInfo(chart, kPageH, 60, 10, 4, 300, 0, 0, &pages, heights.data()), 0u);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(heights[0].rows, 2u);
    EXPECT_EQ(heights[1].rows, 1u);
    // This calculator gives the total of 10 on page 0, while VRXCDL_GetMChartData counts the 8
    // patches that stand on that page.
    EXPECT_EQ(heights[0].patch_count, 10u);
    EXPECT_EQ(heights[1].height, 71u);

    std::vector<WEDGE_DATA> ex(2);
    // Left, top, right and bottom, as BandClipsToThePage shows with four different values. 100 and
    // 50 tenths of a millimetre are 118 and 59 pixels at 300 dpi.
    MCHART_MARGIN margins{100, 50, 100, 50};
    ASSERT_EQ(VRXCDL_CalcTiffInfoEx(chart, Setting(10, kPageW, kPageHWithBar, 300), 0, 1, &pages, ex.data(), &margins),
              0u);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(ex[0].width, 1276u + 2 * 118);
    // Two patch rows, the positioning bar and the top and bottom margins: 142 + 184 + 118 = 444
    // lines.
    EXPECT_EQ(ex[0].height, 2 * 71u + 184 + 2 * 59);
    ASSERT_EQ(VRXCDL_CalcTiffInfoEx(chart, Setting(10, kPageW, kPageHWithBar, 300), 1, 1, &pages, ex.data(), &margins),
              0u);
    // In tenths of a millimetre the chart is 1080 wide and the margins add 200, so 1280.
    EXPECT_EQ(ex[0].width, uint32_t(1276 * 2.54 * 100 / 300) + 200);

    // A page no higher than the bar: the calculators refuse it as an argument.
    const uint32_t barHigh = 156;  // 0.1 mm: 184 px at 300 dpi
    EXPECT_EQ(VRXCDL_CalcTiffHeightInfo(chart, barHigh, 60, 10, 4, 300, 0, 1, &pages, nullptr), 206u);
    EXPECT_EQ(VRXCDL_CalcTiffInfoEx(chart, Setting(10, kPageW, barHigh, 300), 0, 1, &pages, nullptr, nullptr), 206u);
    // The same height is accepted as a setting, and so are the colours; the refusal comes when the
    // page is drawn, with 202 instead of 206.
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, kPageW, barHigh, 300)), 0u);
    ASSERT_EQ(SetRgb(chart, NumberedRgb(10)), 0u);
    EXPECT_EQ(Render(chart, 0, 0, 1, 1).result, 202u);
}

// Reads the patch number at the centre of each grid position of a band.
std::vector<int> PatchNumbers(const Band& band, const WEDGE_DATA& w, uint32_t lineBytes, uint32_t rows)
{
    std::vector<int> numbers;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < w.columns; ++c) {
            const size_t y = w.pattern_y + r * w.patch_height + w.patch_height / 2;
            // The first half patch width steps over the left side bar, the second one goes to the
            // middle of the patch. Sampling the centre keeps rounding at the edges out of the
            // result.
            const size_t x = w.pattern_x + w.patch_width / 2 + c * w.patch_width + w.patch_width / 2;
            const uint8_t* px = band.bytes.data() + y * lineBytes + x * 3;
            numbers.push_back(px[0] == 255 && px[1] == 255 && px[2] == 255 ? -1 : px[0]);
        }
    }
    return numbers;
}

TEST(ChartRaster, FillOrders)
{
    // 3 per row (page width 25 mm at 300 dpi: 295 - 70 = 225 < 4 * 71) and
    // the 4 rows on one page.
    struct Case {
        uint32_t order;
        // The numbers as they stand on the page, row by row from the top, with -1 for the twelfth
        // position, which stays empty.
        std::vector<int> numbers;
    };
    // The results show the coding. Corner 8 is top left, 4 top right, 2 bottom left and 1 bottom
    // right; direction 4 runs right, 8 left, 1 down and 2 up. For Order(2, 2), patch 0 is at the
    // bottom left and 1, 2, 3 stand above it, then 4 starts the next column.
    const Case cases[] = {
        {Order(8, 4), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}},
        {Order(8, 1), {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, -1}},
        {Order(4, 8), {2, 1, 0, 5, 4, 3, 8, 7, 6, -1, 10, 9}},
        {Order(2, 2), {3, 7, -1, 2, 6, 10, 1, 5, 9, 0, 4, 8}},
        {Order(1, 2), {-1, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0}},
    };
    for (const Case& c : cases) {
        Chart chart;
        ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(11, 250, 350, 300, 60, c.order)), 0u);
        ASSERT_EQ(SetRgb(chart, NumberedRgb(11)), 0u);
        Band band = Render(chart, 0, 0, 10000, 0);
        ASSERT_EQ(band.result, 0u);
        const WEDGE_DATA w = Wedges(chart, 1)[0];
        ASSERT_EQ(w.width, 70u + 3 * 71);
        EXPECT_EQ(PatchNumbers(band, w, w.width * 3, 4), c.numbers) << c.order;
        EXPECT_EQ(w.patch_count, 11u);
    }
}

TEST(ChartRaster, PositioningBarColumns)
{
    for (uint32_t dpi : {300u, 600u}) {
        Chart chart;
        ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(4, kPageW, 1000, dpi)), 0u);
        ASSERT_EQ(SetRgb(chart, NumberedRgb(4)), 0u);
        Band band = Render(chart, 0, 0, 100000, 1);
        ASSERT_EQ(band.result, 0u);
        const WEDGE_DATA w = Wedges(chart, 1)[0];
        // The bar has a fixed physical size, so twice the resolution doubles both its length and
        // its height.
        const uint32_t barLength = dpi == 300 ? 1276 : 2552, barHeight = dpi == 300 ? 184 : 368;
        EXPECT_EQ(w.width, barLength);
        EXPECT_EQ(w.height - w.bar_y, barHeight);
        EXPECT_EQ(w.bar_x, 0u);
        // The first column is black all the way down, the second white then black.
        const uint8_t* top = band.bytes.data() + size_t(w.bar_y) * w.width * 3;
        const uint8_t* last = band.bytes.data() + size_t(w.height - 1) * w.width * 3;
        // The first column is 43 pixels wide at 300 dpi and scales with the resolution. One pixel
        // more lands safely inside the second: 44 at 300 dpi, 87 at 600.
        const uint32_t second = 43 * dpi / 300 + 1;
        EXPECT_EQ(top[0], 0);
        EXPECT_EQ(last[0], 0);
        EXPECT_EQ(top[second * 3], 255);
        EXPECT_EQ(last[second * 3], 0);
    }

    // At 100 dpi the 2/300-inch block at the top of column 9 is 0 pixels
    // high and still takes one white line.
    Chart chart;
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(4, 2000, 1000, 100)), 0u);
    ASSERT_EQ(SetRgb(chart, NumberedRgb(4)), 0u);
    Band band = Render(chart, 0, 0, 100000, 1);
    ASSERT_EQ(band.result, 0u);
    const WEDGE_DATA w = Wedges(chart, 1)[0];
    // At 300 dpi column 9 starts after one column of 43 and seven of 85, at 638. At 100 dpi that
    // is 212, and 2 more pixels move the sample off the edge.
    const uint32_t column9 = w.bar_x + (43 + 7 * 85) * 100 / 300 + 2;
    auto at = [&](uint32_t line) { return band.bytes[(size_t(w.bar_y) + line) * w.width * 3 + column9 * 3]; };
    EXPECT_EQ(at(0), 255);
    EXPECT_EQ(at(14), 255) << "42/300 inch of white is 14 lines after the one-line block";
    EXPECT_EQ(at(15), 0);
}

TEST(ChartRaster, SideBarGapsAndBlankPatches)
{
    // 12 mm patches at 300 dpi (142 px), margin line 30/300 inch: 30 px gaps.
    Chart chart;
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(4, 600, 400, 300, 120, Order(8, 4), 30)), 0u);
    // Patch 3 has 1 percent of each ink: 2.55, cut to 2 in every channel. In patch 0, 10 percent
    // gives 25.5, cut to 25.
    std::vector<double> cmyk = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(VRXCDL_SetMChartData_CMYK(chart, reinterpret_cast<const double(*)[4]>(cmyk.data()), 4), 0u);
    Band band = Render(chart, 0, 0, 100000, 0);
    ASSERT_EQ(band.result, 0u);
    const WEDGE_DATA w = Wedges(chart, 1)[0];
    ASSERT_EQ(w.patch_height, 142u);
    const size_t lineBytes = size_t(w.width) * 4;
    auto pixel = [&](size_t x, size_t y) {
        const uint8_t* p = band.bytes.data() + y * lineBytes + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The chart is CMYK, so paper is no ink at all and black is the fourth channel alone. In the
    // RGB tests paper is 255 and black is 0.
    const std::vector<int> paper = {0, 0, 0, 0}, black = {0, 0, 0, 255};
    for (size_t y : {size_t(0), size_t(29), size_t(112), size_t(141)}) EXPECT_EQ(pixel(0, y), paper) << y;
    for (size_t y : {size_t(30), size_t(70), size_t(111)}) EXPECT_EQ(pixel(0, y), black) << y;
    EXPECT_EQ(pixel(71 + 5, 70), (std::vector<int>{25, 51, 76, 102}));  // patch 0: value * 255 / 100
    ASSERT_EQ(w.columns, 3u);
    // Three patches fill the first row, so the second row holds patch 3 and then empty positions.
    EXPECT_EQ(pixel(71 + 142 + 5, 142 + 70), paper) << "a position without a patch";
    EXPECT_EQ(pixel(71 + 5, 142 + 70), (std::vector<int>{2, 2, 2, 2}));
}

TEST(ChartRaster, BandClipsToThePage)
{
    Chart chart;
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, kPageW, kPageH, 300)), 0u);
    ASSERT_EQ(SetRgb(chart, NumberedRgb(10)), 0u);
    // Four different values tell the sides apart. Margins are cut to whole pixels, where patch
    // sizes are rounded: 10 tenths of a millimetre are 11.8 pixels and become 11.
    MCHART_MARGIN margins{10, 20, 30, 40};  // 11, 23, 35, 47 px
    BAND_REQUEST request{0, 0, 100000};
    uint32_t size = 0;
    ASSERT_EQ(VRXCDL_CreateChartToBuffer(chart, 0, &margins, &request, nullptr, &size), 0u);
    const uint32_t lineBytes = (11 + 354 + 35) * 3, lines = 23 + 142 + 47;
    EXPECT_EQ(size, lineBytes * lines);
    // Five lines are left on the page although 100000 are asked for, so the size covers those
    // five.
    request.first_line = lines - 5;
    ASSERT_EQ(VRXCDL_CreateChartToBuffer(chart, 0, &margins, &request, nullptr, &size), 0u);
    EXPECT_EQ(size, lineBytes * 5);
    request.first_line = lines;
    // Starting at the line after the last one is an error and not an empty band.
    EXPECT_EQ(VRXCDL_CreateChartToBuffer(chart, 0, &margins, &request, nullptr, &size), 211u);
    request = BAND_REQUEST{0, 0, 0};
    EXPECT_EQ(VRXCDL_CreateChartToBuffer(chart, 0, &margins, &request, nullptr, &size), 211u);
    // The request still asks for zero lines, which alone gives 211. The result 206 shows that the
    // bar argument is looked at first.
    EXPECT_EQ(VRXCDL_CreateChartToBuffer(chart, 2, &margins, &request, nullptr, &size), 206u);

    Band band = Render(chart, 0, 0, 100000, 0, &margins);
    ASSERT_EQ(band.result, 0u);
    const WEDGE_DATA w = Wedges(chart, 2)[0];
    EXPECT_EQ(w.pattern_x, 11u);
    EXPECT_EQ(w.pattern_y, 23u);
    EXPECT_EQ(w.width, 400u);
    EXPECT_EQ(band.bytes[0], 255) << "the margins are paper";
    EXPECT_EQ(band.bytes[size_t(23) * lineBytes + 11 * 3], 0) << "the left side bar begins after the margin";
}

// --- TIFF pages ------------------------------------------------------------

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before the shift; as an int, a byte of 0x80 or more would be shifted
// into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// A TIFF directory entry without its tag. The value field holds the data itself when it fits into
// four bytes, and otherwise the offset of the data in the page.
struct Entry {
    uint16_t type;
    uint32_t count, value;
};

// Reads the directory straight after the 8-byte header: a 16-bit number of entries, then 12 bytes
// for each with tag, type, count and value. It relies on little-endian order and on a directory at
// offset 8, which MemoryPagesOfOneStrip confirms from the header.
std::map<uint16_t, Entry> Directory(const uint8_t* page)
{
    std::map<uint16_t, Entry> entries;
    const uint16_t n = Le16(page + 8);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = page + 10 + 12 * i;
        entries[Le16(e)] = Entry{Le16(e + 2), Le32(e + 4), Le32(e + 8)};
    }
    return entries;
}

TEST(ChartTiff, MemoryPagesOfOneStrip)
{
    Chart chart;
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(10, kPageW, kPageHWithBar, 300)), 0u);
    ASSERT_EQ(SetRgb(chart, NumberedRgb(10)), 0u);
    uint64_t size = 0;
    uint32_t pages = 0;
    // Without a buffer the call returns the bytes needed for all pages together and the number of
    // pages.
    ASSERT_EQ(VRXCDL_CreateTiff_M(chart, nullptr, &size, &pages, 1), 0u);
    EXPECT_EQ(pages, 2u);
    std::vector<uint8_t> buffer(size);
    // The size has to match exactly. Even a buffer said to be one byte larger is refused, and the
    // page count is then set to 0.
    uint64_t wrong = size + 1;
    EXPECT_EQ(VRXCDL_CreateTiff_M(chart, buffer.data(), &wrong, &pages, 1), 206u);
    EXPECT_EQ(pages, 0u);
    ASSERT_EQ(VRXCDL_CreateTiff_M(chart, buffer.data(), &size, &pages, 1), 0u);

    uint64_t first = 0;
    ASSERT_EQ(VRXCDL_GetPageSize(chart, 0, &first), 0u);
    EXPECT_EQ(VRXCDL_GetPageSize(chart, 2, &first), 206u);
    const uint8_t* page = buffer.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page), 4), std::string("II*\0", 4));
    EXPECT_EQ(Le32(page + 4), 8u);
    auto dir = Directory(page);
    EXPECT_EQ(dir.size(), 15u);
    // Header 8 and directory 2 + 15 * 12 + 4 = 186 put the BitsPerSample values at 194. Three
    // 16-bit numbers end at 200, where the two resolutions of 8 bytes each begin, and the pixels
    // follow at 216.
    EXPECT_EQ(dir[258].value, 194u);
    EXPECT_EQ(dir[273].count, 1u);
    EXPECT_EQ(dir[273].value, 216u) << "D = 8 + 186 + 6 + 16";
    EXPECT_EQ(dir[282].value, 200u);
    // The resolution is a fraction, 300 over 1.
    EXPECT_EQ(Le32(page + 200), 300u);
    EXPECT_EQ(Le32(page + 204), 1u);
    EXPECT_EQ(dir[256].value, 1276u);
    EXPECT_EQ(dir[257].value, 2 * 71u + 184);
    EXPECT_EQ(dir[279].value, 1276u * 3 * (2 * 71 + 184));
    EXPECT_EQ(first, 216u + dir[279].value);
    // The memory image draws the side bars over the whole patch row.
    const WEDGE_DATA w = Wedges(chart, 2)[0];
    EXPECT_EQ(page[216 + size_t(w.pattern_x) * 3], 0);

    TempDir dir2;
    // Page 0 is a complete TIFF on its own, so its bytes can be cut out and given to tiffdump,
    // which reads them independently of Directory above.
    testsupport::WriteFile(dir2 / "page0.tif", std::string(reinterpret_cast<const char*>(page), first));
    if (testsupport::HaveCommand("tiffdump")) {
        auto dump = testsupport::RunCommand({"tiffdump", (dir2 / "page0.tif").string()});
        EXPECT_EQ(dump.exitCode, 0);
        EXPECT_NE(dump.output.find("StripOffsets (273) LONG (4) 1<216>"), std::string::npos) << dump.output;
        EXPECT_NE(dump.output.find("BitsPerSample (258) SHORT (3) 3<8 8 8>"), std::string::npos);
        EXPECT_NE(dump.output.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos);
    }
}

TEST(ChartTiff, StripPlanAndDataOffset)
{
    EXPECT_EQ(cdl::tiff_data_offset(cdl::kind_cmyk, 4, 0, 3), 242u);
    EXPECT_EQ(cdl::tiff_data_offset(cdl::kind_rgb, 3, 0, 1), 216u);
    // Differencing adds one directory entry of 12 bytes. The ten strips add 80, a 4-byte offset
    // and a 4-byte length for each.
    EXPECT_EQ(cdl::tiff_data_offset(cdl::kind_rgb, 3, 2, 10), 8u + 186 + 12 + 6 + 80 + 16);
    const uint64_t line = 10000 * 4;  // 40,000 bytes a line: 838 lines fit 32 MiB
    // The rows of a strip divide the page height evenly. Of the divisors of 2400, 800 is the
    // largest that is not above 838, which gives three strips.
    auto plan = cdl::plan_strips(2400, line, 1);
    EXPECT_EQ(plan.rows_per_strip, 800u);
    EXPECT_EQ(plan.strips, 3u);
    EXPECT_EQ(cdl::plan_strips(2399, line, 0).rows_per_strip, 1u) << "2399 is prime";
    // With differencing the plan is one line a strip, however many would fit.
    EXPECT_EQ(cdl::plan_strips(2400, line, 2).strips, 2400u);
    EXPECT_EQ(cdl::plan_strips(100, line, 0).strips, 1u);
}

// Codes are packed from the highest bit down. For one byte they are Clear 256, 65 and end 257, 27
// bits in 9-bit codes, padded with zeros to four bytes.
TEST(ChartTiff, LzwCodes)
{
    cdl::lzw_coder coder;
    std::vector<uint8_t> out;
    const uint8_t a = 65;
    coder.encode(&a, 1, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x10, 0x60, 0x20}));
    coder.encode(nullptr, 0, out);
    // Empty input still gives Clear and the end code. The output replaces what the vector held,
    // and the coder starts afresh with each call.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x40, 0x40}));

    // Bytes 0..255: every pair is new, so code k + 258 is assigned as byte k
    // is written. The codes up to the one that assigns 511 are 9 bits wide,
    // the next 10.
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = uint8_t(i);
    coder.encode(bytes.data(), bytes.size(), out);
    size_t bit = 0;
    // Takes the next width bits, highest first, and moves on through out, so the reads below must
    // follow the order of the codes.
    auto read = [&](int width) {
        uint32_t code = 0;
        for (int i = 0; i < width; ++i, ++bit) code = code << 1 | ((out[bit / 8] >> (7 - bit % 8)) & 1);
        return code;
    };
    EXPECT_EQ(read(9), 256u);
    // Byte 253 assigns 253 + 258 = 511 and is the last one written with 9 bits. One code too early
    // or too late at this change of width would garble the rest for a decoder.
    for (uint32_t k = 0; k < 254; ++k) ASSERT_EQ(read(9), k) << k;
    EXPECT_EQ(read(10), 254u);
    EXPECT_EQ(read(10), 255u);
    EXPECT_EQ(read(10), 257u);
}

// The whole page as libtiff decodes it.
std::vector<uint8_t> DecodePage(const std::string& file, uint32_t* compression = nullptr)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    // An empty result stands for a page that cannot be opened or decoded; callers have to look for
    // it before they compare pages.
    if (tiff == nullptr) return {};
    std::vector<uint8_t> pixels;
    const tstrip_t strips = TIFFNumberOfStrips(tiff);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    std::vector<uint8_t> strip(stripSize);
    for (tstrip_t s = 0; s < strips; ++s) {
        tmsize_t got = TIFFReadEncodedStrip(tiff, s, strip.data(), stripSize);
        if (got < 0) {
            TIFFClose(tiff);
            return {};
        }
        // Appends the bytes that were decoded and not the full strip size, since the last strip
        // may be shorter.
        pixels.insert(pixels.end(), strip.begin(), strip.begin() + got);
    }
    uint16_t value = 0;
    // libtiff stores this field through a pointer to 16 bits, so it is read into a variable of
    // that size and widened afterwards.
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &value);
    if (compression) *compression = value;
    TIFFClose(tiff);
    return pixels;
}

// The largest compressed strip of a page, in bytes.
uint64_t LargestStrip(const std::string& file)
{
    // The array of counts belongs to libtiff and ends with TIFFClose, so the maximum is taken
    // before that. A result of 0 means the file or the field could not be read.
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (tiff == nullptr) return 0;
    uint64_t* counts = nullptr;
    uint64_t largest = 0;
    if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1) {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) largest = std::max(largest, counts[s]);
    }
    TIFFClose(tiff);
    return largest;
}

struct FileChart {
    uint32_t result;
    uint32_t pages = 0;
};

// Writes the chart with its positioning bar. The page number and ".tif" are added to the prefix,
// so "mode0_" gives "mode0_0.tif" for the first page.
FileChart WriteFiles(void* chart, const std::filesystem::path& prefix, uint32_t compression,
                     const MCHART_MARGIN* margins)
{
    FileChart f;
    f.result = VRXCDL_CreateTiffEx(chart, prefix.c_str(), &f.pages, 1, margins, compression);
    return f;
}

// Random colours on small patches: the coder meets 12-bit codes and Clear.
TEST(ChartTiff, LzwPagesDecodeToTheUncompressedPage)
{
    for (const char* kind : {"rgb", "cmyk", "alpha6"}) {
        TempDir dir;
        Chart chart;
        const uint32_t patches = 600;
        // Patches of 1 mm are 6 pixels at 150 dpi, so the colours change often along a line and
        // the code table fills up.
        ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(patches, 2100, 1500, 150, 10)), 0u);
        // A fixed seed gives the same colours in each run, and the three modes draw the same
        // chart.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(0, 100);
        uint32_t channels = std::string(kind) == "rgb" ? 3 : std::string(kind) == "cmyk" ? 4 : 6;
        std::vector<double> colours(patches * channels);
        for (double& v : colours) v = value(random);
        if (channels == 3) {
            ASSERT_EQ(VRXCDL_SetMChartData_RGB(chart, reinterpret_cast<const double(*)[3]>(colours.data()), patches), 0u);
        } else if (channels == 4) {
            ASSERT_EQ(VRXCDL_SetMChartData_CMYK(chart, reinterpret_cast<const double(*)[4]>(colours.data()), patches),
                      0u);
        } else {
            ASSERT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(chart, colours.data(), channels, patches), 0u);
        }
        MCHART_MARGIN margins{50, 30, 20, 40};
        std::vector<std::vector<uint8_t>> decoded;
        uint32_t pageCount = 0;
        for (uint32_t mode : {0u, 1u, 2u}) {
            // The mode is part of the name, so the three versions of a page stand side by side.
            auto prefix = dir / ("mode" + std::to_string(mode) + "_");
            FileChart f = WriteFiles(chart, prefix, mode, &margins);
            ASSERT_EQ(f.result, 0u) << kind << " mode " << mode;
            pageCount = f.pages;
            uint32_t compression = 0;
            decoded.push_back(DecodePage(prefix.string() + "0.tif", &compression));
            ASSERT_FALSE(decoded.back().empty()) << kind << " mode " << mode;
            // In the file, 1 stands for no compression and 5 for LZW; both LZW modes carry 5 and
            // differ in the predictor.
            EXPECT_EQ(compression, mode == 0 ? 1u : 5u);
            // Before the width reaches 12 bits the coder writes Clear, 254
            // codes of 9 bits, 512 of 10 and 1024 of 11: 18679 bits. A
            // longer strip has 12-bit codes in it.
            if (mode == 1) {
                // 9 + 254 * 9 + 512 * 10 + 1024 * 11 = 18679. The 24 bits more keep the end code
                // and the padding of the last byte from passing for a 12-bit code.
                EXPECT_GT(LargestStrip(prefix.string() + "0.tif") * 8, 18679u + 2 * 12) << kind;
            }
        }
        ASSERT_GE(pageCount, 1u);
        // Mode 2 data is differenced; undo it line by line with libtiff's
        // predictor already applied by TIFFReadEncodedStrip.
        EXPECT_EQ(decoded[1], decoded[0]) << kind << ": LZW";
        EXPECT_EQ(decoded[2], decoded[0]) << kind << ": LZW with differencing";

        // The raw band renders the same page.
        Band band = Render(chart, 0, 0, 1000000, 1, &margins);
        ASSERT_EQ(band.result, 0u);
        // Ties the two outputs together: the band and the files must agree in margins, bar and
        // colours.
        EXPECT_EQ(band.bytes, decoded[0]) << kind;
    }
}

TEST(ChartTiff, FileDirectories)
{
    TempDir dir;
    struct Case {
        uint32_t channels, compression;
        size_t entries;
        bool gap;
    };
    // A plain RGB page has 15 entries. Extra channels bring tags 332, 334 and 338, which makes 18
    // for six channels; differencing adds tag 317, which makes 19 for nine channels and 16 for
    // RGB. Four channels have no tag 338 and stop at 17.
    const Case cases[] = {{4, 0, 17, true}, {6, 0, 18, false}, {9, 2, 19, false}, {3, 2, 16, false}};
    for (const Case& c : cases) {
        Chart chart;
        ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(4, 600, 600, 100)), 0u);
        std::vector<double> values(4 * c.channels, 40);
        if (c.channels == 3) {
            ASSERT_EQ(VRXCDL_SetMChartData_RGB(chart, reinterpret_cast<const double(*)[3]>(values.data()), 4), 0u);
        } else {
            ASSERT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(chart, values.data(), c.channels, 4), 0u);
        }
        auto prefix = dir / ("c" + std::to_string(c.channels) + "_");
        FileChart f = WriteFiles(chart, prefix, c.compression, nullptr);
        ASSERT_EQ(f.result, 0u);
        const std::string bytes = testsupport::ReadFile(prefix.string() + "0.tif");
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data());
        auto d = Directory(page);
        EXPECT_EQ(d.size(), c.entries) << c.channels;
        // An uncompressed page is one strip, and the entry holds its offset directly. The
        // differenced pages have many strips, so the entry points to a list whose first number is
        // the start of the data.
        const uint32_t dataOffset = c.compression == 0 ? d[273].value : Le32(page + d[273].value);
        if (c.gap) {
            // Four channels set through the alpha call leave no extra channel to describe. Tag 338
            // is missing, and 12 zero bytes, as many as one directory entry takes, stand before
            // the pixels.
            EXPECT_EQ(std::string(bytes.substr(dataOffset - 12, 12)), std::string(12, '\0'));
            EXPECT_EQ(d.count(338), 0u);
        }
        if (c.channels > 4) {
            EXPECT_EQ(d[338].count, c.channels - 4) << "ExtraSamples names every extra channel";
            // These values are 16 bits wide and sit in the low half of the field.
            EXPECT_EQ(d[332].value & 0xFFFF, 1u);
            EXPECT_EQ(d[334].value & 0xFFFF, 4u);
        }
        EXPECT_EQ(d.count(317), c.compression == 2 ? 1u : 0u);
        if (c.compression == 2) {
            EXPECT_EQ(d[273].count, d[257].value) << "one strip a line";
        }
        if (testsupport::HaveCommand("tiffinfo")) {
            // libtiff warns that NumberOfInks (4) differs from SamplesPerPixel
            // when extra channels follow the inks, and then exits with 1.
            auto info = testsupport::RunCommand({"tiffinfo", prefix.string() + "0.tif"});
            if (c.channels <= 4) {
                EXPECT_EQ(info.exitCode, 0) << info.output;
            }
            EXPECT_NE(info.output.find("Samples/Pixel: " + std::to_string(c.channels)), std::string::npos)
                << info.output;
            if (c.channels > 4) {
                EXPECT_NE(info.output.find("Extra Samples: " + std::to_string(c.channels - 4) + "<"), std::string::npos)
                    << info.output;
            }
        }
        std::vector<uint8_t> pixels = DecodePage(prefix.string() + "0.tif");
        // All strips together decode to exactly one page of pixels, one byte a channel.
        EXPECT_EQ(pixels.size(), size_t(d[256].value) * d[257].value * c.channels);
    }
}

TEST(ChartTiff, RefusedFileCharts)
{
    TempDir dir;
    Chart chart;
    uint32_t pages = 0;
    // A page of 15 by 10 mm is 59 by 39 pixels at 100 dpi. With a patch of 24 and side bars of 12
    // it holds one patch, so 1001 patches make 1001 pages.
    ASSERT_EQ(VRXCDL_SetMChartSetting(chart, Setting(1001, 150, 100, 100)), 0u);
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, (dir / "x").c_str(), &pages, 0, nullptr, 0), 203u) << "no colours";
    ASSERT_EQ(SetRgb(chart, NumberedRgb(1001)), 0u);
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, (dir / "x").c_str(), &pages, 0, nullptr, 3), 206u) << "compression 3";
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, (dir / "x").c_str(), &pages, 2, nullptr, 0), 206u);
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, nullptr, &pages, 0, nullptr, 0), 206u);
    // This prefix is one character longer than the one below and is refused whatever the page
    // numbers are.
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, std::string(253, 'p').c_str(), &pages, 0, nullptr, 0), 206u);
    // 1001 one-patch pages: the last name needs four digits after a prefix
    // of 252 characters, more than the name buffer holds.
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, std::string(252, 'p').c_str(), &pages, 0, nullptr, 0), 206u);
    // The page count is reported although the call was refused.
    EXPECT_EQ(pages, 1001u);
    // A folder that does not exist has its own code, apart from the refused arguments.
    EXPECT_EQ(VRXCDL_CreateTiffEx(chart, (dir / "none" / "x").c_str(), &pages, 0, nullptr, 0), 208u);

    Chart onlyCmykAlpha;
    ASSERT_EQ(VRXCDL_SetMChartSetting(onlyCmykAlpha, Setting(2, 600, 600, 100)), 0u);
    std::vector<double> alpha(2 * 5, 10);
    ASSERT_EQ(VRXCDL_SetMChartData_CMYK_ALPHA(onlyCmykAlpha, alpha.data(), 5, 2), 0u);
    uint64_t size = 0;
    EXPECT_EQ(VRXCDL_CreateTiff_M(onlyCmykAlpha, nullptr, &size, &pages, 0), 0u) << "the size query needs no colours";
    std::vector<uint8_t> buffer(size);
    // The size query succeeds, but drawing into memory gives 203, the code for a chart without
    // colours: colours set through the alpha call do not count for this function.
    EXPECT_EQ(VRXCDL_CreateTiff_M(onlyCmykAlpha, buffer.data(), &size, &pages, 0), 203u);
}

}  // namespace
