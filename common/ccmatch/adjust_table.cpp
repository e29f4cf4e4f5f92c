// The colour-matching table build: validation, the stages in their order,
// the end fixes, the quality check and the user's adjustment.

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "common/ccmatch/ccmatch.h"
#include "common/ccmatch/corner_colours.h"
#include "common/ccmatch/gamut_compression.h"
#include "common/ccmatch/gamut_grid.h"
#include "common/ccmatch/hue_correction.h"
#include "common/ccmatch/lightness_mapping.h"
#include "common/ccmatch/nearest_colour.h"

namespace ccmatch {

namespace {

// The engine's fixed settings; every call starts from them.
struct CCMatchSettings {
    int tintRangeLow, tintRangeHigh;
    int kneeLow, kneeHigh;
    double topSlope, bottomSlope;
    int deviceFocusDivisor;
    ShrinkSettings shrink;
    int sourceFocusDivisor;
    KneeSettings knee;
    double roughnessLimit;
    std::size_t maxSmoothedNodes;
    double smoothSelfWeight;
    unsigned smoothFlags;
    double shellWeights[8];
    unsigned shellFlags;
    double meanDeltaELimit, maxDeltaELimit;
};

constexpr CCMatchSettings kSettings{
    20, 20, 50, 50, -3.0, 3.0, 2,
    {90, 90, {{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}}},
    2, {3, 3, 0}, 5.0, 4913, 0.0, 0x1802, {16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0}, 2, 3.2, 21.0,
};

constexpr int kTableNodes = 16;
// Must stay the cube of kTableNodes. The flat index (r * 16 + g) * 16 + b has red slowest and blue
// fastest, so node 1, 2, 3 is entry 291.
constexpr std::size_t kTableEntries = 4096;

// Lies on the neutral axis; the divisor 2 puts it halfway between black and white, so ends of L 5
// and 95 give 50. The list must not be empty.
Lab FocalPoint(const LabList& list, int divisor)
{
    return {(list.back().L + list.front().L) / static_cast<float>(divisor), 0, 0};
}

// Each entry its own grid input, in 8.8.
std::vector<Rgb16> IdentityTable()
{
    std::vector<Rgb16> table(kTableEntries);
    for (int r = 0; r < kTableNodes; ++r)
        for (int g = 0; g < kTableNodes; ++g)
            for (int b = 0; b < kTableNodes; ++b)
                table[(r * kTableNodes + g) * kTableNodes + b] = {
                    {static_cast<std::uint16_t>(NodeByte(kTableNodes, r) << 8),
                     static_cast<std::uint16_t>(NodeByte(kTableNodes, g) << 8),
                     static_cast<std::uint16_t>(NodeByte(kTableNodes, b) << 8)}};
    return table;
}

// Overrides the built values at the ends: white becomes full, black zero unless it is kept, and on
// a kept colour's edge to white the two components that are full at its corner are held full. The
// third stays as built. 0xFF00 is 255 in 8.8.
void FixEnds(std::vector<Rgb16>& table, const CCMatchOption& options)
{
    constexpr int e = kTableNodes - 1;
    constexpr std::uint16_t kFull = 0xFF00;
    auto at = [&](int r, int g, int b) -> Rgb16& { return table[(r * kTableNodes + g) * kTableNodes + b]; };
    if (options.keepBlack != 1) at(0, 0, 0) = {{0, 0, 0}};
    at(e, e, e) = {{kFull, kFull, kFull}};
    for (int x = 0; x < kTableNodes; ++x) {
        if (options.keepYellow == 1) at(e, e, x).c[0] = at(e, e, x).c[1] = kFull;
        if (options.keepMagenta == 1) at(e, x, e).c[0] = at(e, x, e).c[2] = kFull;
        if (options.keepCyan == 1) at(x, e, e).c[1] = at(x, e, e).c[2] = kFull;
    }
}

// How well the table reproduces the target through the caller's device
// gamut: 0, or 101 beyond the limits; an engine failure's code.
int CheckQuality(const std::vector<Rgb16>& table, const LabList& target, const LabList& device)
{
    std::vector<Rgb8> bytes(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        for (int c = 0; c < 3; ++c) bytes[i].c[c] = static_cast<std::uint8_t>((table[i].c[c] + 128) >> 8);
    LabList printed, atNodes;
    int result = ResampleLab(bytes, device, printed);
    // Reads the printed colours at 9 nodes per axis, because target is compared under the same
    // index and has to be such a grid.
    if (result == kOk) result = ResampleLab(NodeBytes(9), printed, atNodes);
    if (result != kOk) return result;
    double sum = 0, largest = 0;
    for (std::size_t k = 0; k < atNodes.size(); ++k) {
        const double dL = double{atNodes[k].L} - target[k].L;
        const double da = double{atNodes[k].a} - target[k].a;
        const double db = double{atNodes[k].b} - target[k].b;
        const double dE = std::sqrt(dL * dL + da * da + db * db);
        sum += dE;
        largest = std::max(largest, dE);
    }
    return sum / double(atNodes.size()) > kSettings.meanDeltaELimit || largest > kSettings.maxDeltaELimit
               ? CCMATCH_QUALITY_WARNING
               : kOk;
}

// Resamples the target to 17 nodes per axis and the device to 33, corrects both, fits the target's
// corners and edges, compresses it into the device and searches for device values. Each stage
// reads lists made by earlier ones, so the order is fixed. With kOk or the quality warning the
// table is full; with another code it may still be empty.
int Build(const LabList& targetGamut, const LabList& deviceGamut, const CCMatchOption& option,
          std::vector<Rgb16>& table)
{
    // Keeping a colour rules out fitting it, so its fit is switched off in a copy.
    CCMatchOption effective = option;
    if (option.keepCyan == 1) effective.fitCyan = 0;
    if (option.keepMagenta == 1) effective.fitMagenta = 0;
    if (option.keepYellow == 1) effective.fitYellow = 0;
    const bool keepBlack = option.keepBlack == 1;

    LabList S, D33;
    int result = ResampleLab(NodeBytes(17), targetGamut, S);
    if (result == kOk) result = ResampleLab(NodeBytes(33), deviceGamut, D33);
    if (result != kOk) return result;

    // A colour without an achromatic response leaves its list uncorrected.
    LabList Sc, Dc;
    if (CorrectHue(S, Sc, kEngineViewing) != kOk) Sc = S;
    if (CorrectHue(D33, Dc, kEngineViewing) != kOk) Dc = D33;

    LabList Sl, Dl, Dn;
    std::optional<Mesh> surfaceDp;
    const LightnessParameters lightness{kSettings.tintRangeLow, kSettings.tintRangeHigh, kSettings.kneeHigh,
                                        kSettings.kneeLow, false, keepBlack};
    if ((result = MapLightness(Sc, Dc, Sl, Dl, lightness)) != kOk) return result;
    if ((result = CleanNeutralAxis(Dl, Dn, &surfaceDp)) != kOk) return result;
    const LabList& Dp = Dn;  // D' from here on

    float blackL = Dp.front().L;
    if (keepBlack) {
        Lab black;
        NeutralAxisEnds(Dp, &black, nullptr);
        blackL = black.L;
    }
    const float whiteL = Dp.back().L;

    // Dpp is a copy of D' held between limits that close in with chroma: with white at 95 and
    // black at 10, a colour of chroma 50 must lie between 11.5 and 93.5. Dp stays unchanged for
    // the edges and the first search.
    LabList Dpp = Dp;
    for (std::size_t k = 0; k < Dp.size(); ++k) {
        const double ch = Chroma(Dp[k]);
        const double L = Dp[k].L;
        const double top = whiteL + kSettings.topSlope * ch / 100;
        const double bottom = blackL + kSettings.bottomSlope * ch / 100;
        if (L >= top) Dpp[k].L = static_cast<float>(top);
        if (L <= bottom) Dpp[k].L = static_cast<float>(bottom);
    }

    LabList leaves, Sp;
    if ((result = MoveHueLeaves(Sl, Dp, leaves, effective, surfaceDp ? &*surfaceDp : nullptr)) != kOk) return result;
    if ((result = LayEdges(leaves, Dp, Sp, effective)) != kOk) return result;

    LabList inner, compressed;
    const Lab deviceFocal = FocalPoint(Dpp, kSettings.deviceFocusDivisor);
    const Mesh surfaceDpp = BuildMesh(Dpp);
    BuildInnerGamut(Dpp, inner, deviceFocal, BuildAnchors(Dpp, deviceFocal, kSettings.shrink, &surfaceDpp));
    const float blackBefore = Sp.front().L;
    Compress(Sp, Dpp, inner, compressed, FocalPoint(Sp, kSettings.sourceFocusDivisor), kSettings.knee,
             &surfaceDpp);
    // With black kept, its lightness is not left to the compression: it takes the lighter of the
    // device's black and the target's black from before compressing.
    if (keepBlack) compressed.front().L = std::max(blackL, blackBefore);

    std::vector<Rgb16> first(compressed.size());
    if ((result = FindNearestColours(compressed, Dp, first)) != kOk) return result;
    LabList predicted, smoothed, K;
    // The values found against D' now go through D33, the device before hue and lightness
    // correction. The final search uses D33 too, so the table addresses the uncorrected device.
    if ((result = SmoothRoughness(first, D33, kSettings.roughnessLimit, predicted, kSettings.maxSmoothedNodes,
                                  kSettings.smoothSelfWeight, kSettings.smoothFlags)) != kOk) {
        return result;
    }
    SmoothShells(predicted, smoothed, kSettings.shellWeights, kSettings.shellFlags);
    if ((result = ResampleLab(NodeBytes(kTableNodes), smoothed, K)) != kOk) return result;

    table.assign(kTableEntries, Rgb16{});
    if ((result = FindNearestColours(K, D33, table)) != kOk) return result;
    for (Rgb16& entry : table)
        for (std::uint16_t& v : entry.c) v = static_cast<std::uint16_t>(v << 8);
    FixEnds(table, option);
    return CheckQuality(table, targetGamut, deviceGamut);
}

// Bends v in 0..1 in three steps: contrast about the middle, brightness as a sine bulge, then the
// colour shift as a power. 0 and 1 stay fixed, and settings of 0 leave v unchanged.
double Curve(double v, int contrast, int brightness, int shift)
{
    // Contrast 50 gives the exponent 2 and -50 gives 0.5, so 0.25 becomes 0.125 or about 0.354.
    // The upper half mirrors the lower, and 0.5 stays.
    const double k = contrast >= 0 ? 1 + 0.02 * contrast : 1 / (1 - 0.02 * contrast);
    v = v <= 0.5 ? 0.5 * std::pow(2 * v, k) : 1 - 0.5 * std::pow(2 * (1 - v), k);
    v = std::clamp(v, 0.0, 1.0);
    // The slope of this step is 1 + brightness / 60 * cos(pi * v), which stays above 0 for
    // -50..50, so the order of tones is kept. Brightness 50 lifts 0.5 to about 0.765.
    const double s = brightness / 60.0 / 3.141592653589793;
    v = std::clamp(v + s * std::sin(3.141592653589793 * v), 0.0, 1.0);
    // A positive shift gives an exponent above 1 and lowers the component: 50 takes 0.5 to about
    // 0.354. Less red means more cyan, and likewise for the other two.
    const double e = shift >= 0 ? 1 + 0.01 * shift : 1 / (1 - 0.01 * shift);
    return std::clamp(std::pow(v, e), 0.0, 1.0);
}

// Bends the inputs and not the outputs: each grid node is moved along the curves and the table is
// read at the moved place. The result goes into a second list, so a failure leaves the built table
// whole.
int Adjust(const CCMatchAdjust& adjust, std::vector<Rgb16>& table)
{
    const int values[5] = {adjust.cyan, adjust.magenta, adjust.yellow, adjust.contrast, adjust.brightness};
    for (int v : values) {
        if (v < -50 || v > 50) return CCMATCH_BAD_ARGUMENT;
    }
    const int shift[3] = {adjust.cyan, adjust.magenta, adjust.yellow};
    std::vector<Rgb8> bytes = NodeBytes(kTableNodes);
    for (Rgb8& node : bytes) {
        for (int c = 0; c < 3; ++c) {
            const double v = Curve(node.c[c] / 255.0, adjust.contrast, adjust.brightness, shift[c]);
            node.c[c] = static_cast<std::uint8_t>(v * 255 + 0.5);
        }
    }
    std::vector<Rgb16> adjusted;
    const int result = ResampleTable(bytes, table, adjusted);
    if (result != kOk) return result;
    table = std::move(adjusted);
    return kOk;
}

}  // namespace

}  // namespace ccmatch

// Works on an internal 8.8 list and fills the caller's table only at the end. The try blocks turn
// a failed allocation into a result code, so that it does not leave the function as an exception.
int CCMatch_CreateColorMatchingAdjustTBL(const CC_GAMUT* targetGamut, const CC_GAMUT* deviceGamut,
                                         const CCMatchOption* option, const CCMatchAdjust* adjust, CC_TBL* table)
{
    using namespace ccmatch;
    // A table of another size would be written or read past its storage.
    if (targetGamut == nullptr || deviceGamut == nullptr || option == nullptr || adjust == nullptr ||
        table == nullptr || table->entries == nullptr || table->count != kTableEntries) {
        return CCMATCH_BAD_ARGUMENT;
    }

    std::vector<Rgb16> values;
    int result;
    try {
        LabList target, device;
        result = ValidateGamut(*targetGamut, target);
        if (result == kOk) result = ValidateGamut(*deviceGamut, device);
        if (result == kOk) result = Build(target, device, *option, values);
    } catch (const std::bad_alloc&) {
        result = CCMATCH_NO_MEMORY;
    }

    if (result == kOk || result == CCMATCH_QUALITY_WARNING) {
        int adjusted;
        try {
            adjusted = Adjust(*adjust, values);
        } catch (const std::bad_alloc&) {
            adjusted = CCMATCH_NO_MEMORY;
        }
        // A quality warning outlives a successful adjustment; only a failed adjustment replaces
        // it.
        if (adjusted != kOk) result = adjusted;
    } else {
        try {
            // After a failed build the list may be empty, while the loop below reads 4096 entries.
            // The identity fills it and is not adjusted.
            values = IdentityTable();
        } catch (const std::bad_alloc&) {
            return CCMATCH_NO_MEMORY;
        }
    }

    // Rounds 8.8 to two fraction bits: 0xFF00 gives (65280 + 32) >> 6 = 1020, the top of the
    // range.
    for (std::size_t i = 0; i < kTableEntries; ++i)
        for (int c = 0; c < 3; ++c)
            table->entries[i * 3 + c] = static_cast<std::uint16_t>((values[i].c[c] + 32) >> 6);
    return result;
}
