// One full colour-matching table build on smooth synthetic gamuts (sRGB
// through lcms2, shrunk like two printers), and the stages on their own to
// show where the time goes.

#include <benchmark/benchmark.h>

#include "common/ccmatch/ccmatch.h"
#include "common/ccmatch/corner_colours.h"
#include "common/ccmatch/gamut_compression.h"
#include "common/ccmatch/hue_correction.h"
#include "common/ccmatch/lightness_mapping.h"
#include "common/ccmatch/nearest_colour.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;

// The target: sRGB at 80 % chroma. The device: 65 % chroma with a greyer
// black and a darker white, so that every stage has work to do.
const LabList& Target()
{
    static const LabList list = cmtest::SrgbList(9, 0.8f);
    return list;
}

const LabList& Device()
{
    static const LabList list = [] {
        LabList l = cmtest::SrgbList(9, 0.65f);
        for (Lab& c : l) c.L = 4.0f + 0.92f * c.L;
        return l;
    }();
    return list;
}

constexpr CCMatchOption kOptions{0, 0, 1, 1, 1, 1, 1, 1, 0, 0};  // keep yellow, fit the rest

// The lists the stages work on, as the build prepares them.
struct Stages {
    LabList S, D33, Sc, Dc, Sl, Dl, Dp, Dpp, Sp, compressed, inner, predicted, smoothed, K;
    std::vector<Rgb16> first;
    Stages()
    {
        ResampleLab(NodeBytes(17), Target(), S);
        ResampleLab(NodeBytes(33), Device(), D33);
        CorrectHue(S, Sc, kEngineViewing);
        CorrectHue(D33, Dc, kEngineViewing);
        MapLightness(Sc, Dc, Sl, Dl, {20, 20, 50, 50, false, false});
        CleanNeutralAxis(Dl, Dp);
        Dpp = Dp;
        LabList leaves;
        MoveHueLeaves(Sl, Dp, leaves, kOptions);
        LayEdges(leaves, Dp, Sp, kOptions);
        const Lab focal{(Dpp.back().L + Dpp.front().L) / 2, 0, 0};
        BuildInnerGamut(Dpp, inner, focal, BuildAnchors(Dpp, focal, Shrink()));
        Compress(Sp, Dpp, inner, compressed, {(Sp.back().L + Sp.front().L) / 2, 0, 0}, {3, 3, 0});
        first.resize(compressed.size());
        FindNearestColours(compressed, Dp, first);
        SmoothRoughness(first, D33, 5.0, predicted, 4913, 0.0, 0x1802);
        const double weights[8] = {16, 16, 16, 16, 16, 16, 16, 16};
        SmoothShells(predicted, smoothed, weights, 2);
        ResampleLab(NodeBytes(16), smoothed, K);
    }
    static ShrinkSettings Shrink()
    {
        return {90, 90, {{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}}};
    }
};

const Stages& Prepared()
{
    static const Stages stages;
    return stages;
}

void BM_FullTableBuild(benchmark::State& state)
{
    cmtest::Gamut target(Target()), device(Device());
    const CCMatchAdjust adjust{0, 0, 0, 0, 0};
    cmtest::Table table;
    int result = 0;
    for (auto _ : state) {
        result = CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &kOptions, &adjust,
                                                      &table.record);
        benchmark::DoNotOptimize(table.values.data());
    }
    state.counters["result"] = result;
    // What a build may take at most.
    state.counters["target_ms"] = 150;
}
BENCHMARK(BM_FullTableBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage1_ResampleAndHueCorrection(benchmark::State& state)
{
    for (auto _ : state) {
        LabList S, D33, Sc, Dc;
        ResampleLab(NodeBytes(17), Target(), S);
        ResampleLab(NodeBytes(33), Device(), D33);
        CorrectHue(S, Sc, kEngineViewing);
        CorrectHue(D33, Dc, kEngineViewing);
        benchmark::DoNotOptimize(Dc.data());
    }
}
BENCHMARK(BM_Stage1_ResampleAndHueCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage2_LightnessAndNeutralAxis(benchmark::State& state)
{
    const Stages& s = Prepared();
    for (auto _ : state) {
        LabList Sl, Dl, Dp;
        MapLightness(s.Sc, s.Dc, Sl, Dl, {20, 20, 50, 50, false, false});
        CleanNeutralAxis(Dl, Dp);
        benchmark::DoNotOptimize(Dp.data());
    }
}
BENCHMARK(BM_Stage2_LightnessAndNeutralAxis)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage3_CornerColours(benchmark::State& state)
{
    const Stages& s = Prepared();
    for (auto _ : state) {
        LabList leaves, out;
        MoveHueLeaves(s.Sl, s.Dp, leaves, kOptions);
        LayEdges(leaves, s.Dp, out, kOptions);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Stage3_CornerColours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage4_InnerGamutAndCompression(benchmark::State& state)
{
    const Stages& s = Prepared();
    for (auto _ : state) {
        LabList inner, out;
        const Lab focal{(s.Dpp.back().L + s.Dpp.front().L) / 2, 0, 0};
        BuildInnerGamut(s.Dpp, inner, focal, BuildAnchors(s.Dpp, focal, Stages::Shrink()));
        Compress(s.Sp, s.Dpp, inner, out, {(s.Sp.back().L + s.Sp.front().L) / 2, 0, 0}, {3, 3, 0});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Stage4_InnerGamutAndCompression)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage5_FirstInversion(benchmark::State& state)
{
    const Stages& s = Prepared();
    for (auto _ : state) {
        std::vector<Rgb16> first(s.compressed.size());
        FindNearestColours(s.compressed, s.Dp, first);
        benchmark::DoNotOptimize(first.data());
    }
}
BENCHMARK(BM_Stage5_FirstInversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage6_Smoothing(benchmark::State& state)
{
    const Stages& s = Prepared();
    const double weights[8] = {16, 16, 16, 16, 16, 16, 16, 16};
    for (auto _ : state) {
        LabList predicted, smoothed;
        SmoothRoughness(s.first, s.D33, 5.0, predicted, 4913, 0.0, 0x1802);
        SmoothShells(predicted, smoothed, weights, 2);
        benchmark::DoNotOptimize(smoothed.data());
    }
}
BENCHMARK(BM_Stage6_Smoothing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage7_FinalInversion(benchmark::State& state)
{
    const Stages& s = Prepared();
    for (auto _ : state) {
        std::vector<Rgb16> table(s.K.size());
        FindNearestColours(s.K, s.D33, table);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_Stage7_FinalInversion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
