// The generator reads TIFF images and job configuration files that other
// programs wrote: both readers must take any bytes.
#include <unistd.h>

#include <algorithm>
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

// Bands are 300 rows high whatever the image's height, so their size
// follows the width alone: a depth whose bands would pass this is left out.
// The height is not bound here: the reader must bind the rows it delivers
// by the input's bytes, and the target checks that it does.
constexpr uint64_t kMaxBandBytes = uint64_t{4} << 20;

// PackBits gives at most 128 bytes for 2, and no two strips may share
// bytes: no read can deliver more than 64 row bytes per byte of the input.
void CheckRowsBoundByInput(const ulvogen::OXTiff& tiff, size_t inputSize)
{
    if (uint64_t{tiff.rowsRead} * tiff.rowBytes > uint64_t{64} * inputSize) std::abort();
}

void ReadTiff(const std::string& path, size_t size)
{
    for (int depth : {1, 2, 4, 8, 10, 12, 16}) {
        auto single = ulvogen::OXTiff_New(path, Quiet());
        auto cmyk = ulvogen::OXTiff_New(path, Quiet());
        auto rgb = ulvogen::OXTiff_New(path, Quiet());
        if (!single) return;
        const uint32_t width = single->width;
        const size_t stride = ulvogen::GWorldRowStride(static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)),
                                                       depth, true);
        if (stride == ulvogen::kInvalidStride || stride * uint64_t{ulvogen::kBandRows} > kMaxBandBytes) continue;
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
        for (const auto* tiff : {single.get(), cmyk.get(), rgb.get()}) CheckRowsBoundByInput(*tiff, size);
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
    ReadTiff(path, size);
    ReadConfig(path);
    return 0;
}
