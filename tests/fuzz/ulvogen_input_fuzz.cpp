// The generator reads TIFF images and job configuration files that other
// programs wrote: both readers must take any bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/ulvogen/gworld.h"
#include "src/ulvogen/job_config.h"
#include "src/ulvogen/tiff_reader.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

const std::string& ScratchFile()
{
    static const std::string path = fuzzscratch::File("in");
    return path;
}

const ulvogen::GenDiagnostics& Quiet()
{
    static FILE* sink = std::fopen("/dev/null", "w");
    static const ulvogen::GenDiagnostics diag{sink, sink};
    return diag;
}

std::unique_ptr<ulvogen::GWorld> Band(int depth, uint32_t width, bool containers)
{
    std::unique_ptr<ulvogen::GWorld> band;
    ulvogen::OXNewGWorld(band, depth, {0, 0, ulvogen::kBandRows, static_cast<int32_t>(width)}, containers, Quiet());
    return band;
}

void ReadTiff(const std::string& path)
{
    for (int depth : {1, 2, 4, 8, 10, 12, 16}) {
        auto single = ulvogen::OXTiff_New(path, Quiet());
        auto cmyk = ulvogen::OXTiff_New(path, Quiet());
        auto rgb = ulvogen::OXTiff_New(path, Quiet());
        if (!single || single->width > 512 || single->height > 512) return;
        const uint32_t width = single->width;
        auto band = Band(depth, width, false);
        auto r = Band(depth, width, depth == 10 || depth == 12);
        auto g = Band(depth, width, depth == 10 || depth == 12);
        auto b = Band(depth, width, depth == 10 || depth == 12);
        if (!band || !r || !g || !b) return;
        try {
            while (ulvogen::OXTiff_ReadNextRasterBlock(*single, *band, nullptr, Quiet()) > 0) {
            }
            while (ulvogen::OXTiff_ReadNextCmykPlaneBlock(*cmyk, *band, ulvogen::NoTableMarker(), depth % 4, Quiet()) > 0) {
            }
            while (ulvogen::OXTiff_ReadNextRgbBlock(*rgb, *r, *g, *b, depth != 16, Quiet()) > 0) {
            }
        } catch (const ulvogen::GenFailure&) {
        }
    }
}

void ReadConfig(const std::string& path)
{
    ulvogen::GenJobConfig config;
    config.cfgFolder = fuzzscratch::Path().string();
    std::vector<ulvogen::OverridePair> overrides;
    bool vendor = false;
    try {
        ulvogen::parseParameter(path, fuzzscratch::File("fuzz.dat"), config, overrides, vendor, Quiet());
    } catch (const ulvogen::GenFailure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ReadTiff(path);
    ReadConfig(path);
    return 0;
}
