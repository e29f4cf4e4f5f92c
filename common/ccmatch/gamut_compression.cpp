/*
 * Shrinks a device's node list to an inner gamut and pulls target colours that lie past it back
 * towards a focal point. The work runs in order: BuildAnchors finds a cusp for each corner hue and
 * ties five lightness levels to percentages, BuildInnerGamut scales each node by what
 * ShrinkPercent reads from those anchors, and Compress takes the result as its inner list.
 * Compress measures distances along rays from the focal point, and KneeCurve turns them into a new
 * distance. Nothing is kept between calls.
 */
#include "common/ccmatch/gamut_compression.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ccmatch {

namespace {

constexpr double kRadians = 3.141592653589793 / 180.0;

double Hue360(const Lab& c)
{
    const double h = HueDegrees(c);
    return h < 0 ? h + 360.0 : h;
}

struct Bracket {
    double upper, lower;
    int upperPercent, lowerPercent;
};

// A level belongs to the bracket below it: with levels 0, 25, 50, 75 and 100, an L of 25 gives 0
// to 25. Past either end the end interval is mirrored outwards, so L 110 gives 100 to 125 with the
// white percentage on both sides.
Bracket BracketOf(const HueAnchor& anchor, double L)
{
    const double* l = anchor.level;
    const int* p = anchor.percent;
    if (L > l[4]) return {2 * l[4] - l[3], l[4], p[4], p[4]};
    if (L > l[3]) return {l[4], l[3], p[4], p[3]};
    if (L > l[2]) return {l[3], l[2], p[3], p[2]};
    if (L > l[1]) return {l[2], l[1], p[2], p[1]};
    if (L >= l[0]) return {l[1], l[0], p[1], p[0]};
    return {l[0], l[0] - (l[1] - l[0]), p[0], p[0]};
}

double Length(const Lab& from, const Lab& to)
{
    const double dL = double{to.L} - from.L, da = double{to.a} - from.a, db = double{to.b} - from.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

}  // namespace

// Tries 21 rays and keeps the first of equal chroma. A ray that meets nothing yields the focal
// point, and best starts below zero so that the first ray is accepted even then.
Lab FindCusp(const Mesh& device, double hue, const Lab& focal)
{
    const float ca = static_cast<float>(25.0 * std::cos(hue * kRadians));
    const float cb = static_cast<float>(25.0 * std::sin(hue * kRadians));
    Lab cusp{0, 0, 0};
    float best = -1.0f;
    for (int i = 0; i <= 20; ++i) {
        const Lab point = CastRay(device, focal, Lab{static_cast<float>(i * 1.010101), ca, cb}).point;
        if (Chroma(point) > best) {
            best = Chroma(point);
            cusp = point;
        }
    }
    return cusp;
}

std::array<HueAnchor, 6> BuildAnchors(const LabList& device, const Lab& focal, const ShrinkSettings& settings,
                                      const Mesh* deviceSurface)
{
    const Rgb8 corners[6] = {{{255, 0, 0}}, {{255, 255, 0}}, {{0, 255, 0}},
                             {{0, 255, 255}}, {{0, 0, 255}}, {{255, 0, 255}}};
    // Holds the mesh when none is passed in, and has to outlive the reference taken from it below.
    std::optional<Mesh> built;
    if (deviceSurface == nullptr) deviceSurface = &built.emplace(BuildMesh(device));
    const Mesh& mesh = *deviceSurface;
    const double black = device.front().L, white = device.back().L;
    std::array<HueAnchor, 6> anchors;
    for (int k = 0; k < 6; ++k) {
        const double h = Hue360(NearestNode(device, corners[k]));
        const double cusp = FindCusp(mesh, h, focal).L;
        anchors[k] = {h,
                      {black, (black + cusp) / 2, cusp, (cusp + white) / 2, white},
                      {settings.atBlack, settings.rows[k][0], settings.rows[k][1], settings.rows[k][2], settings.atWhite}};
    }
    // ShrinkPercent needs ascending hues. The settings rows are in corner order, so the sort has
    // to come after the loop that reads them.
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const HueAnchor& x, const HueAnchor& y) { return x.hue < y.hue; });
    return anchors;
}

double ShrinkPercent(const std::array<HueAnchor, 6>& anchors, double L, double hue)
{
    // The default pair, last and first anchor, serves hues outside the sorted range. With anchors
    // at 330 and 20, a hue of 10 becomes 370 and the end 380, so x is 40, y is 10 and w is 50.
    int r = 5, s = 0;
    for (int k = 0; k + 1 < 6; ++k) {
        if (anchors[k].hue <= hue && hue < anchors[k + 1].hue) {
            r = k;
            s = k + 1;
            break;
        }
    }
    const double d = anchors[r].hue;
    double e = anchors[s].hue;
    // Anchors of one hue make the way round the full circle.
    if (d >= e) e += 360.0;
    if (hue < d) hue += 360.0;
    const double x = hue - d, y = e - hue, w = e - d;
    const Bracket br = BracketOf(anchors[r], L);
    const Bracket bs = BracketOf(anchors[s], L);
    const double U = br.upper + (bs.upper - br.upper) * x / w;
    const double D = br.lower + (bs.lower - br.lower) * x / w;
    // Each percentage is weighted by the area opposite its corner, so the nearer anchor counts
    // more. For two brackets of 0 to 50, L 30, x 20 and y 40, the weights are 400, 600, 800 and
    // 1200 in the order written, and add up to the denominator, 3000.
    const double numerator = ((br.upper + U) / 2 - L) * x * bs.lowerPercent +
                             (L - (br.lower + D) / 2) * x * bs.upperPercent +
                             ((bs.upper + U) / 2 - L) * y * br.lowerPercent +
                             (L - (bs.lower + D) / 2) * y * br.upperPercent;
    const double denominator = ((bs.upper - bs.lower) + (br.upper - br.lower)) * w / 2;
    // The percentage is a weighted mean of the four corner percentages;
    // brackets of no height leave no weights, and the plain mean stands in.
    if (std::fabs(denominator) < 1e-12) {
        return (br.upperPercent + br.lowerPercent + bs.upperPercent + bs.lowerPercent) / 4.0;
    }
    return numerator / denominator;
}

void BuildInnerGamut(const LabList& device, LabList& out, const Lab& focal, const std::array<HueAnchor, 6>& anchors)
{
    out.resize(device.size());
    for (std::size_t i = 0; i < device.size(); ++i) {
        const Lab& p = device[i];
        const double q = ShrinkPercent(anchors, p.L, Hue360(p)) / 100.0;
        // L shrinks towards the focal L, a and b towards zero: at 80 percent and focal L 50, {70,
        // 40, -20} becomes {66, 32, -16}.
        out[i] = {static_cast<float>(focal.L + (p.L - focal.L) * q), static_cast<float>(p.a * q),
                  static_cast<float>(p.b * q)};
    }
}

// Each knot first steps along the line to the end point (t, o), then moves by hold percent towards
// min(o, x). A hold of 0 gives a straight line; 100 leaves values up to o unchanged and flattens
// the rest. With o 10, t 20, one segment on either side and hold 50, the middle knot is (10, 7.5),
// so v 5 maps to 3.75.
double KneeCurve(double v, double o, double t, const KneeSettings& knee)
{
    const int m = knee.segmentsInner, k = knee.segmentsOuter, N = m + k;
    std::vector<double> xs(N + 1), ys(N + 1);
    xs[0] = ys[0] = 0;
    for (int i = 1; i <= N; ++i) {
        xs[i] = i <= m ? i * o / m : o + (t - o) * (i - m) / k;
        ys[i] = ys[i - 1] + (xs[i] - xs[i - 1]) * (o - ys[i - 1]) / (t - xs[i - 1]);
        ys[i] += (std::min(o, xs[i]) - ys[i]) * knee.hold / 100.0;
    }
    xs[N] = t;
    ys[N] = o;
    int segment = N;
    for (int i = 1; i <= N; ++i) {
        // The intervals are open at their lower end, so v must be above 0. A v that rounding puts
        // past t stays on the last segment.
        if (xs[i - 1] < v && v <= xs[i]) {
            segment = i;
            break;
        }
    }
    const double span = xs[segment] - xs[segment - 1];
    return ys[segment - 1] + (span > 0 ? (v - xs[segment - 1]) * (ys[segment] - ys[segment - 1]) / span : 0);
}

void Compress(const LabList& target, const LabList& device, const LabList& inner, LabList& out, const Lab& focal,
              const KneeSettings& knee, const Mesh* deviceSurface)
{
    // Starting from a copy lets each colour skipped below keep its target value.
    out = target;
    const Mesh innerMesh = BuildMesh(inner);
    std::optional<Mesh> built;
    if (deviceSurface == nullptr) deviceSurface = &built.emplace(BuildMesh(device));
    const Mesh& deviceMesh = *deviceSurface;
    const Mesh targetMesh = BuildMesh(target);
    for (std::size_t i = 0; i < target.size(); ++i) {
        const Lab& p = target[i];
        const RayResult throughInner = CastRay(innerMesh, focal, p);
        if (throughInner.flag != 1) continue;
        const double e0 = Length(focal, p);
        double e1 = Length(focal, throughInner.point);
        const double e2 = Length(focal, CastRay(deviceMesh, focal, p).point);
        // Where the device's surface folds, the ray may leave and re-enter
        // the gamut before it reaches a colour the device can print: such a
        // colour is not compressed.
        if (e2 < e0 && WithinSurface(deviceMesh, focal, p)) continue;
        double e3 = Length(focal, CastRay(targetMesh, focal, p).point);
        // CastRay returns the focal point when a ray meets nothing, which shows here as a length
        // of 0.
        if (e0 <= 0 || e1 <= 0 || e2 <= 0 || e3 <= 0) {
            out[i] = focal;
            continue;
        }
        // Holding the inner distance to the device's keeps o from going negative.
        e1 = std::min(e1, e2);
        if (e0 <= e1) continue;
        // A folded target surface can be crossed before p, so the far end is raised to p itself,
        // which keeps v within t.
        e3 = std::max(e3, e0);
        if (e2 >= e3) continue;
        const double v = e0 - e1, o = e2 - e1, t = e3 - e1;
        // With e1 40, e2 50, e3 60 and e0 50, v and o are 10 and t is 20; one segment on either
        // side and hold 50 give 7.5, so the colour lands at distance 47.5.
        const double r = o == 0 ? e1 : e1 + KneeCurve(v, o, t, knee);
        const double u[3] = {(p.L - focal.L) / e0, p.a / e0, p.b / e0};
        out[i] = {static_cast<float>(focal.L + u[0] * r), static_cast<float>(u[1] * r), static_cast<float>(u[2] * r)};
    }
}

}  // namespace ccmatch
