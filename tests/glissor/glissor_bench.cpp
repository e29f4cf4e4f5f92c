// Speed of the gamut image library on a 4000 x 3000 picture, and of the
// interpolation engine against lcms2's 8-bit RGB -> Lab transform through a
// 9x9x9 CLUT on the same pixels.

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/ipl/ipl_engine.h"
#include "glissor/quneGlissor.h"
#include "tests/support/srgb_lab.h"

namespace {

// Four benchmarks work on the same generated picture and count pixels as items, so their rates
// compare directly. The picture and the gamut grids are built once, on first use; each benchmark
// prepares its images, tables, engine or transform before its loop, which keeps that cost out of
// the timing. The map benchmark also needs a Lab image first, which MakeLabImage gives it.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

// Smooth gradients with a little noise: many distinct colours, like a photo.
const std::vector<std::uint8_t>& Picture()
{
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(kPixels * 3);
        std::mt19937 random(1);
        std::uniform_int_distribution<int> noise(-3, 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = (std::size_t(y) * kWidth + x) * 3;
                // Red rises from left to right and green from top to bottom, both reaching 255 at
                // the last pixel: 3999 * 255 / 3999. The noise can leave the byte range, so the
                // sum is clamped before it is narrowed; 255 + 3 would otherwise wrap to 2.
                const int v[3] = {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1),
                                  static_cast<int>(127.5 + 127.5 * std::sin(x * 0.003 + y * 0.005))};
                for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(std::clamp(v[c] + noise(random), 0, 255));
            }
        }
        return p;
    }();
    return pixels;
}

std::vector<float>& SourceGamutPoints()
{
    static std::vector<float> points = testsupport::SrgbLabGrid(9);
    return points;
}

// A smaller printer: the source gamut with chroma cut to 80 %, so that part
// of the picture lies outside.
std::vector<float>& DestinationGamutPoints()
{
    static std::vector<float> points = [] {
        // Works on a copy, since the source grid is shared by the other benchmarks. L at index i
        // stays as it is; only a and b shrink towards the grey axis.
        std::vector<float> p = SourceGamutPoints();
        for (std::size_t i = 0; i < p.size(); i += 3) {
            p[i + 1] *= 0.8f;
            p[i + 2] *= 0.8f;
        }
        return p;
    }();
    return points;
}

pqv::PQVImage Rgb8(std::uint8_t* data)
{
    return {data, kWidth, kHeight, kWidth * 3, 3, 0, 1};
}

pqv::PQVImage LabF32(float* data)
{
    // A row takes 12 bytes per pixel, three floats of four bytes, so 48000 bytes.
    return {data, kWidth, kHeight, kWidth * 12, 3, 2, 3};
}

void BM_MakeLabImage(benchmark::State& state)
{
    std::vector<std::uint8_t> rgb = Picture();
    std::vector<float> lab(kPixels * 3);
    // 729 is 9 * 9 * 9, the node count of the grid made by SrgbLabGrid(9); the two must change
    // together. The record points into the static vector, which outlives the benchmark.
    CC_GAMUT gamut{729, {SourceGamutPoints().data()}};
    pqv::PQVImage in = Rgb8(rgb.data());
    pqv::PQVImage out = LabF32(lab.data());
    for (auto _ : state) {
        if (pqv::gls::MakeLabImage(gamut, in, out, nullptr) != pqv::gls::GLS_OK) state.SkipWithError("failed");
        benchmark::DoNotOptimize(lab.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
// Wall-clock time is the basis for the rate, since the main thread's CPU time would leave out work
// done on other threads.
BENCHMARK(BM_MakeLabImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeInOutMap(benchmark::State& state)
{
    std::vector<std::uint8_t> rgb = Picture();
    std::vector<float> lab(kPixels * 3);
    CC_GAMUT source{729, {SourceGamutPoints().data()}};
    CC_GAMUT destination{729, {DestinationGamutPoints().data()}};
    pqv::PQVImage in = Rgb8(rgb.data());
    pqv::PQVImage labImage = LabF32(lab.data());
    // The map is made from Lab colours, so the picture goes through the larger source gamut once,
    // outside the timed loop.
    pqv::gls::MakeLabImage(source, in, labImage, nullptr);
    std::vector<std::uint8_t> map(kPixels);
    pqv::PQVImage mapImage{map.data(), kWidth, kHeight, kWidth, 1, 0, 0};
    for (auto _ : state) {
        if (pqv::gls::MakeInOutMap(labImage, destination, mapImage, nullptr) != pqv::gls::GLS_OK)
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(map.data());
    }
    std::size_t inside = 0;
    // The map holds 1 for inside and 0 for outside, so the sum is a count: 9 million of the 12
    // million pixels would give a share of 0.75.
    for (std::uint8_t m : map) inside += m;
    state.counters["inside_share"] = static_cast<double>(inside) / kPixels;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_MakeInOutMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IplConvert(benchmark::State& state)
{
    const std::vector<std::uint8_t>& rgb = Picture();
    std::vector<std::uint32_t> table(729 * 3);
    const std::vector<float>& points = SourceGamutPoints();
    // Packs Lab into unsigned words: L times 1000, a and b shifted by 500 and then times 100. L 50
    // becomes 50000 and a = -20 becomes 48000. Without the shift a negative a or b would be cast
    // to unsigned, which is undefined for floats.
    for (std::size_t i = 0; i < table.size(); i += 3) {
        table[i] = static_cast<std::uint32_t>(points[i] * 1000.0f);
        table[i + 1] = static_cast<std::uint32_t>((points[i + 1] + 500.0f) * 100.0f);
        table[i + 2] = static_cast<std::uint32_t>((points[i + 2] + 500.0f) * 100.0f);
    }
    IplSetup setup;
    IplSetWord(setup, 0x0008F104);
    setup.channels = 3;
    setup.nodes[0] = setup.nodes[1] = setup.nodes[2] = 9;
    IplEngine* engine = nullptr;
    if (IplCreate(&engine, &setup) != IPL_OK) {
        state.SkipWithError("IplCreate failed");
        return;
    }
    std::vector<std::uint32_t> out(kPixels * 3);
    for (auto _ : state) {
        IplConvert(engine, rgb.data(), out.data(), table.data(), static_cast<std::uint32_t>(kPixels));
        benchmark::DoNotOptimize(out.data());
    }
    IplDestroy(engine);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_IplConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// An RGB input profile whose only content is a 9x9x9 CLUT to Lab, turned
// into an 8-bit RGB -> 16-bit Lab transform kept at 9 grid points.
void BM_Lcms2Transform9x9x9(benchmark::State& state)
{
    const std::vector<std::uint8_t>& rgb = Picture();
    const std::vector<float>& points = SourceGamutPoints();
    std::vector<cmsUInt16Number> grid(729 * 3);
    for (std::size_t i = 0; i < grid.size(); i += 3) {
        cmsCIELab lab{points[i], points[i + 1], points[i + 2]};
        // This gives the version 4 Lab encoding, which is why the profile below is set to a 4.x
        // version.
        cmsFloat2LabEncoded(&grid[i], &lab);
    }
    cmsHPROFILE input = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(input, 4.3);
    cmsSetDeviceClass(input, cmsSigInputClass);
    cmsSetColorSpace(input, cmsSigRgbData);
    cmsSetPCS(input, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, 9, 3, 3, grid.data()));
    cmsWriteTag(input, cmsSigAToB0Tag, pipeline);
    // cmsWriteTag keeps its own copy of the pipeline, so this one is freed here.
    cmsPipelineFree(pipeline);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Without cmsFLAGS_NOCACHE lcms2 would reuse the last result for a run of equal pixels, and
    // the time would depend on such runs in the picture.
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_8, lab, TYPE_Lab_16, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_GRIDPOINTS(9) | cmsFLAGS_NOCACHE);
    // The finished transform no longer needs the profiles. Closing them before the null check
    // releases them on the failure path too.
    cmsCloseProfile(input);
    cmsCloseProfile(lab);
    if (transform == nullptr) {
        state.SkipWithError("cmsCreateTransform failed");
        return;
    }
    std::vector<cmsUInt16Number> out(kPixels * 3);
    for (auto _ : state) {
        cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::DoNotOptimize(out.data());
    }
    cmsDeleteTransform(transform);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_Lcms2Transform9x9x9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
