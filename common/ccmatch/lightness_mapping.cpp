/*
 * Prepares the target and device lists so that their lightness ranges and neutral ends fit each
 * other. MapLightness first settles which white and black of the device count, asking
 * ReproduceOnDevice where matching is wanted, then runs RemoveTint over both lists and last
 * stretches the target's L beyond two knees. CleanNeutralAxis and NeutralAxisEnds stand apart from
 * that: they cast rays along the neutral axis against the surface of a device list. Failures come
 * back as result codes, and the outputs may then be partly written.
 */
#include "common/ccmatch/lightness_mapping.h"

#include "common/ccmatch/nearest_colour.h"

namespace ccmatch {

int RemoveTint(const LabList& in, LabList& out, const Lab& black, const Lab& white, int tintRangeLow,
               int tintRangeHigh, float commonBlackL, float commonWhiteL)
{
    // With common black 10, common white 90 and both ranges 50, mid is 50, upper 70 and lower 30.
    // A range of 0 puts the threshold at the common end itself, 100 puts it at mid.
    const float mid = (commonBlackL + commonWhiteL) / 2;
    const float upper = commonWhiteL - (commonWhiteL - mid) * tintRangeHigh / 100;
    const float lower = commonBlackL + (mid - commonBlackL) * tintRangeLow / 100;
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        Lab p = in[i];
        if (p.L > upper) {
            // Tested only once a colour lies beyond the threshold, so a list without such colours
            // is never refused. The negated form catches NaN as well.
            if (!(white.L - upper > 0)) return kRefused;
            // s grows from 0 at the threshold to 1 at the white's L, so the white itself ends with
            // a = b = 0 and there is no step at the threshold. L is not touched.
            const float s = (p.L - upper) / (white.L - upper);
            p.a -= s * white.a;
            p.b -= s * white.b;
        } else if (p.L < lower) {
            if (!(lower - black.L > 0)) return kRefused;
            const float s = (lower - p.L) / (lower - black.L);
            p.a -= s * black.a;
            p.b -= s * black.b;
        }
        out[i] = p;
    }
    return kOk;
}

// Goes backwards, then forwards: the search finds the RGB, and resampling the device list at that
// RGB tells which colour it gives. *reproduced is written only on success.
int ReproduceOnDevice(const Lab& colour, const LabList& device, Lab* reproduced)
{
    const NearestColourSearch search(device);
    Rgb8 rgb;
    int result = search.Find(colour, &rgb);
    if (result != kOk) return result;
    LabList out;
    result = ResampleLab({rgb}, device, out);
    if (result != kOk) return result;
    *reproduced = out[0];
    return kOk;
}

int MapLightness(const LabList& target, const LabList& device, LabList& targetOut, LabList& deviceOut,
                 const LightnessParameters& parameters)
{
    targetOut = target;
    deviceOut = device;
    const Lab Bt = target.front(), Wt = target.back();
    Lab Bd = device.front(), Wd = device.back();
    // Taken from the lists' own ends, before matching may replace Wd and Bd below; the tint
    // thresholds therefore do not depend on the match flags.
    const float commonBlack = std::max(Bt.L, Bd.L);
    const float commonWhite = std::min(Wt.L, Wd.L);

    int result;
    // From here on Wd is the colour the device reaches for the target's white, and both the
    // stretch decision and the device's tint removal use it.
    if (parameters.matchWhite && (result = ReproduceOnDevice(Wt, device, &Wd)) != kOk) return result;
    const bool stretchTop = Wt.L < Wd.L;
    if (parameters.matchBlack && (result = ReproduceOnDevice(Bt, device, &Bd)) != kOk) return result;
    const bool stretchBottom = Bd.L < Bt.L;

    if ((result = RemoveTint(target, targetOut, Bt, Wt, parameters.tintRangeLow, parameters.tintRangeHigh,
                             commonBlack, commonWhite)) != kOk ||
        (result = RemoveTint(device, deviceOut, Bd, Wd, parameters.tintRangeLow, parameters.tintRangeHigh,
                             commonBlack, commonWhite)) != kOk) {
        return result;
    }

    if (stretchTop || stretchBottom) {
        const float Wo = targetOut.back().L, Bo = targetOut.front().L;
        const float mid = (Wo + Bo) / 2;
        // With Wo = 90, Bo = 10 and kneeHigh = 50, mid is 50 and ku is 70. If Wd.L is 95, su = 25
        // / 20 = 1.25, so L = 90 goes to 95 and L = 80 to 82.5, while 70 stays put. A knee of 0
        // percent leaves no span either and is refused if that end needs stretching.
        const float ku = Wo - (Wo - mid) * parameters.kneeHigh / 100;
        const float kl = Bo + (mid - Bo) * parameters.kneeLow / 100;
        // A target whose white and black lightness coincide has no knee
        // span to scale.
        if ((stretchTop && !(Wo - ku > 0)) || (stretchBottom && !(kl - Bo > 0))) return kRefused;
        const float su = stretchTop ? (Wd.L - ku) / (Wo - ku) : 0;
        const float sl = stretchBottom ? (kl - Bd.L) / (kl - Bo) : 0;
        for (Lab& c : targetOut) {
            if (c.L > ku && stretchTop) {
                c.L = (c.L - ku) * su + ku;
            } else if (c.L < kl && stretchBottom) {
                c.L = kl - (kl - c.L) * sl;
            }
        }
    }
    return kOk;
}

int CleanNeutralAxis(const LabList& device, LabList& out, std::optional<Mesh>* surface)
{
    out = device;
    constexpr int kSizes[] = {33, 17, 16, 9, 5};
    const std::vector<Rgb8> ownNodes = NodeBytes(GridSize(device.size()));
    // The surface of `out` as it stands; remade only when `out` changes.
    std::optional<Mesh> mesh;
    for (int direction = 0; direction < 2; ++direction) {
        // The dark end is treated first; the light end then starts again from the full grid size
        // but keeps the changes made to the dark end.
        const Lab towards = direction == 0 ? Lab{0, 0, 0} : Lab{100, 0, 0};
        int n = GridSize(device.size());
        for (;;) {
            if (!mesh) mesh.emplace(BuildMesh(out));
            const RayResult ray = CastRay(*mesh, Lab{50, 0, 0}, towards);
            if (ray.crossings <= 1) break;
            int smaller = 0;
            for (int size : kSizes) {
                if (size < n) {
                    smaller = size;
                    break;
                }
            }
            // At 5 nodes there is nothing coarser to try, so the list is accepted even if the axis
            // still crosses more than once.
            if (smaller == 0) break;
            LabList coarse, smoothed;
            // Each round samples the original device list, not `out`, so smoothing does not pile
            // up from round to round. A 17-node list goes through 16, 9 and 5 nodes, each smoother
            // than its own grid.
            int result = ResampleLab(NodeBytes(smaller), device, coarse);
            if (result == kOk) result = ResampleLab(ownNodes, coarse, smoothed);
            if (result != kOk) return result;
            for (std::size_t k = 0; k < out.size(); ++k) {
                // ray.point is the crossing nearest mid-grey, so every node at or beyond its
                // lightness is replaced, including those around the later crossings. L stays as
                // measured against.
                const bool end = direction == 0 ? out[k].L <= ray.point.L : out[k].L >= ray.point.L;
                if (end) {
                    out[k].a = smoothed[k].a;
                    out[k].b = smoothed[k].b;
                }
            }
            mesh.reset();
            n = smaller;
        }
    }
    // Both loops leave only after a mesh was made for the current `out`, so the caller gets a
    // surface that matches the list and need not build it again.
    if (surface != nullptr) *surface = std::move(mesh);
    return kOk;
}

// Both rays share one mesh and start halfway between the list's own end lightnesses. Where a ray
// finds no crossing, the result is that starting point.
void NeutralAxisEnds(const LabList& device, Lab* black, Lab* white)
{
    const Mesh mesh = BuildMesh(device);
    const Lab origin{(device.back().L + device.front().L) / 2, 0, 0};
    if (black != nullptr) *black = CastRay(mesh, origin, Lab{0, 0, 0}).point;
    if (white != nullptr) *white = CastRay(mesh, origin, Lab{100, 0, 0}).point;
}

}  // namespace ccmatch
