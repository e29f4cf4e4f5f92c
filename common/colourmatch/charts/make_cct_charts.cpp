// Writes the charts the colour-matching wizard ships beside the program:
// the measurement chart of the 9 x 9 x 9 RGB grid into "chart/", and the
// same patches as "DEFAULT_CHART.tif", the picture the table step previews
// and prints when the user chooses none. Run at build time.
//
//     tvl_make_cct_charts <program folder>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "src/cdl/libs/qunicdl.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNodes = 9;

// Node i of an axis: 0, 32, ..., 224, 255, as the gamut grid is measured.
double NodeValue(int i)
{
    return i == kNodes - 1 ? 255.0 : 32.0 * i;
}

bool WriteChart(const std::string& prefix, uint32_t compression)
{
    void* chart = VRXCDL_CreateMChartInstance();
    if (chart == nullptr) return false;
    std::vector<double> rgb;
    for (int r = 0; r < kNodes; ++r)
        for (int g = 0; g < kNodes; ++g)
            for (int b = 0; b < kNodes; ++b) rgb.insert(rgb.end(), {NodeValue(r), NodeValue(g), NodeValue(b)});
    const uint32_t patches = kNodes * kNodes * kNodes;
    // A4 portrait at 150 dpi, patches of 6 mm, filled row by row from the
    // top left: one page holds the whole grid.
    const MCHART_SETTING setting{patches, 2100, 2970, 150, 60, 60, 8u | (4u << 8), 0};
    uint32_t pages = 0;
    const bool ok = VRXCDL_SetMChartSetting(chart, setting) == VRXCDL_CHART_OK &&
                    VRXCDL_SetMChartData_RGB(chart, reinterpret_cast<const double(*)[3]>(rgb.data()), patches) ==
                        VRXCDL_CHART_OK &&
                    VRXCDL_CreateTiffEx(chart, prefix.c_str(), &pages, 1, nullptr, compression) == VRXCDL_CHART_OK &&
                    pages == 1;
    VRXCDL_DeleteMChartInstance(chart);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder / "chart", error);
    if (error) {
        std::fprintf(stderr, "cannot make %s\n", (folder / "chart").c_str());
        return 1;
    }
    // The chart library names each page prefix + page number + ".tif".
    if (!WriteChart((folder / "chart" / "CC_CHART_RGB729_").string(), 1) ||
        !WriteChart((folder / "DEFAULT_CHART_").string(), 0)) {
        std::fprintf(stderr, "cannot write the charts\n");
        return 1;
    }
    fs::rename(folder / "DEFAULT_CHART_0.tif", folder / "DEFAULT_CHART.tif", error);
    if (error) {
        std::fprintf(stderr, "cannot name DEFAULT_CHART.tif\n");
        return 1;
    }
    return 0;
}
