/*
 * Shifts the colours of a 17-node target grid so that its six saturated corners and their edges to
 * white suit the device. Each corner has a leaf, the triangle of nodes between it and the grey
 * axis. MoveHueLeaves and LayEdges work out moved leaves, and SpreadSectors then carries the
 * movement to the nodes between neighbouring leaves by their hue. The functions share one corner
 * order (red, yellow, green, cyan, blue, magenta) and one order of leaf entries, so a change to
 * either must be made throughout. The device grid may have another size than the target.
 */
#include "common/ccmatch/corner_colours.h"

#include <cmath>
#include <optional>

namespace ccmatch {

namespace {

constexpr int kN = 17;
constexpr float kTiny = 1.1920929e-7f;
constexpr double kRadians = 3.141592653589793 / 180.0;

std::size_t At(int r, int g, int b)
{
    return (std::size_t(r) * kN + g) * kN + b;
}

// Expects i <= j, where i is the grey part: i = 0 with j = 16 is the corner itself, i = j lies on
// the grey axis, and j = 16 is the edge to white.
std::size_t LeafNode(int corner, int i, int j)
{
    switch (corner) {
    case 0: return At(j, i, i);  // red
    case 1: return At(j, j, i);  // yellow
    case 2: return At(i, j, i);  // green
    case 3: return At(i, j, j);  // cyan
    case 4: return At(i, i, j);  // blue
    default: return At(j, i, j);  // magenta
    }
}

// Corner nodes of a grid with n nodes per axis.
std::size_t CornerNode(int corner, int n)
{
    const int e = n - 1;
    const int index[kCornerCount][3] = {{e, 0, 0}, {e, e, 0}, {0, e, 0}, {0, e, e}, {0, 0, e}, {e, 0, e}};
    return (std::size_t(index[corner][0]) * n + index[corner][1]) * n + index[corner][2];
}

// Node a (0 at the corner, n-1 at white) of a corner's edge to white.
std::size_t EdgeNode(int corner, int n, int a)
{
    const int e = n - 1;
    int index[3];
    switch (corner) {
    case 0: index[0] = e; index[1] = a; index[2] = a; break;
    case 1: index[0] = e; index[1] = e; index[2] = a; break;
    case 2: index[0] = a; index[1] = e; index[2] = a; break;
    case 3: index[0] = a; index[1] = e; index[2] = e; break;
    case 4: index[0] = a; index[1] = a; index[2] = e; break;
    default: index[0] = e; index[1] = a; index[2] = e; break;
    }
    return (std::size_t(index[0]) * n + index[1]) * n + index[2];
}

double Hue180(const Lab& c)
{
    return HueDegrees(c);
}

// Moves the break in the hue scale from 180 to 0 degrees, so -30 becomes 330. SpreadSectors needs
// both scales to keep the break out of each sector.
double Hue360(const Lab& c)
{
    const double h = HueDegrees(c);
    return h < 0 ? h + 360.0 : h;
}

Lab FromLCh(double L, double chroma, double hueDegrees)
{
    return {static_cast<float>(L), static_cast<float>(chroma * std::cos(hueDegrees * kRadians)),
            static_cast<float>(chroma * std::sin(hueDegrees * kRadians))};
}

using Leaves = std::array<std::array<Lab, kLeafSize>, kCornerCount>;

void UnmovedLeaves(const LabList& target, Leaves& leaves)
{
    for (int k = 0; k < kCornerCount; ++k) {
        const auto nodes = LeafNodes(k);
        for (int l = 0; l < kLeafSize; ++l) leaves[k][l] = target[nodes[l]];
    }
}

// Carries each leaf's movement over the sectors on both sides of it, by
// the hue of every node between the two leaves.
int SpreadSectors(const LabList& target, LabList& out, const Leaves& unmoved, const Leaves& moved)
{
    double h180[kCornerCount], h360[kCornerCount];
    for (int k = 0; k < kCornerCount; ++k) {
        h180[k] = Hue180(target[CornerNode(k, kN)]);
        h360[k] = Hue360(target[CornerNode(k, kN)]);
    }
    // Refuses corners whose sector would cross the break of its scale. Yellow at -10 and green at
    // 100 degrees would read as 350 and 100, and the fractions below would run the wrong way
    // round.
    if ((h360[0] < 180 && h360[1] > 180) || (h180[1] < 0 && h180[2] > 0) || (h180[2] < 0 && h180[3] > 0) ||
        (h180[3] < 0 && h180[4] > 0) || (h360[4] < 180 && h360[5] > 180) || (h360[5] < 180 && h360[0] > 180)) {
        return kDegenerate;
    }
    std::array<std::array<std::size_t, kLeafSize>, kCornerCount> leafNodes;
    for (int k = 0; k < kCornerCount; ++k) leafNodes[k] = LeafNodes(k);
    for (int k = 0; k < kCornerCount; ++k) {
        const int next = (k + 1) % kCornerCount;
        const bool wide = k >= 1 && k <= 3;  // yellow->green, green->cyan, cyan->blue
        auto hue = [wide](const Lab& c) { return wide ? Hue360(c) : Hue180(c); };
        for (const SectorPair& pair : SectorPairs(k)) {
            const int l = pair.entry;
            const double a = hue(target[leafNodes[k][l]]);
            const double b = hue(target[leafNodes[next][l]]);
            if (std::fabs(b - a) < kTiny) {
                return kDegenerate;
            }
            // Is 0 at this leaf and 1 at the next: between hues 40 and 100, a node at 55 gets 0.25
            // and takes three quarters of this leaf's movement and a quarter of the next one's.
            // Hues come from target while out changes, so the two must be separate lists.
            const double f = (hue(target[pair.node]) - a) / (b - a);
            const Lab dk{moved[k][l].L - unmoved[k][l].L, moved[k][l].a - unmoved[k][l].a,
                         moved[k][l].b - unmoved[k][l].b};
            const Lab dn{moved[next][l].L - unmoved[next][l].L, moved[next][l].a - unmoved[next][l].a,
                         moved[next][l].b - unmoved[next][l].b};
            Lab& o = out[pair.node];
            o.L += static_cast<float>(dk.L + (dn.L - dk.L) * f);
            o.a += static_cast<float>(dk.a + (dn.a - dk.a) * f);
            o.b += static_cast<float>(dk.b + (dn.b - dk.b) * f);
        }
    }
    // Comes last so that leaf nodes hold exactly their moved colour, not the sum from the loop
    // above. All six leaves contain the grey nodes, and there the last leaf wins.
    for (int k = 0; k < kCornerCount; ++k) {
        for (int l = 0; l < kLeafSize; ++l) out[leafNodes[k][l]] = moved[k][l];
    }
    return kOk;
}

// The sample nearest `colour` on a device edge walked as a polyline of
// segments, each sampled at 0, 0.1, ..., 0.9 of its length.
Lab NearestEdgeSample(const LabList& device, int corner, const Lab& colour)
{
    const int n = GridSize(device.size());
    Lab best{0, 0, 0};
    float bound = 1000.0f;
    // The last sample lies at 0.9 of the last segment, so the white node itself is not tried. On a
    // tie the sample nearer the corner stays.
    for (int s = 0; s + 1 < n; ++s) {
        const Lab& p = device[EdgeNode(corner, n, s)];
        const Lab& q = device[EdgeNode(corner, n, s + 1)];
        for (int m = 0; m < 10; ++m) {
            const float t = static_cast<float>(m) / 10.0f;
            const Lab sample{p.L + t * (q.L - p.L), p.a + t * (q.a - p.a), p.b + t * (q.b - p.b)};
            const float d = Distance(sample, colour);
            if (d < bound) {
                bound = d;
                best = sample;
            }
        }
    }
    return best;
}

}  // namespace

std::array<std::size_t, kLeafSize> LeafNodes(int corner)
{
    std::array<std::size_t, kLeafSize> nodes{};
    int l = 0;
    // This loop order sets the entry numbers: 0 is black, 16 the corner, the last one white.
    // SectorPairs has to run the same loops, since its entries index these lists.
    for (int i = 0; i < kN; ++i)
        for (int j = i; j < kN; ++j) nodes[l++] = LeafNode(corner, i, j);
    return nodes;
}

// From each leaf entry, walks towards the next leaf, taking in the leaf's own node and stopping
// before the next leaf's. Each node off the grey axis thus turns up once over the six sectors,
// which the additions in SpreadSectors rely on. Grey entries (i = j) give no pair.
std::vector<SectorPair> SectorPairs(int corner)
{
    std::vector<SectorPair> pairs;
    pairs.reserve(kSectorSize);
    int l = 0;
    for (int i = 0; i < kN; ++i) {
        for (int j = i; j < kN; ++j, ++l) {
            if (corner % 2 == 0) {
                for (int x = i; x <= j - 1; ++x) {
                    const std::size_t node = corner == 0 ? At(j, x, i) : corner == 2 ? At(i, j, x) : At(x, i, j);
                    pairs.push_back({node, l});
                }
            } else {
                for (int x = j; x >= i + 1; --x) {
                    const std::size_t node = corner == 1 ? At(x, j, i) : corner == 3 ? At(i, x, j) : At(j, i, x);
                    pairs.push_back({node, l});
                }
            }
        }
    }
    return pairs;
}

// Casts rays from the focal point towards aims of chroma 25 at the given hue and keeps the result
// nearest the colour: first 100 aims over lightness 0 to 100, then 500 between the neighbours of
// the best. If aim 50 wins, the second pass covers about 49.5 to 51.5.
SurfacePoint NearestSurfacePoint(const Lab& colour, const Lab& focal, const Mesh& device, double hue)
{
    // A colour the device holds is its own nearest point.
    if (CastRay(device, focal, colour).flag == -1) {
        return {colour, Chroma(colour)};
    }
    const float ca = static_cast<float>(25.0 * std::cos(hue * kRadians));
    const float cb = static_cast<float>(25.0 * std::sin(hue * kRadians));
    float bound = 100.0f;
    int bestJ = -1;
    for (int j = 0; j < 100; ++j) {
        const Lab result = CastRay(device, focal, Lab{static_cast<float>(j * 1.010101), ca, cb}).point;
        const float d = Distance(result, colour);
        if (d < bound) {
            bound = d;
            bestJ = j;
        }
    }
    double aimLow = 0, aimHigh = 0;
    if (bestJ >= 0) {
        aimLow = std::max(bestJ - 1, 0) * 1.010101;
        aimHigh = std::min(bestJ + 1, 99) * 1.010101;
    }
    Lab best{0, 0, 0};
    bound = 1000.0f;
    for (int k = 0; k < 500; ++k) {
        const double L = aimHigh + (aimLow - aimHigh) * k / 499.0;
        const Lab result = CastRay(device, focal, Lab{static_cast<float>(L), ca, cb}).point;
        const float d = Distance(result, colour);
        if (d < bound) {
            bound = d;
            best = result;
        }
    }
    if (bound < 1000.0f) {
        return {best, Chroma(best)};
    }
    return {Lab{0, 0, 0}, 200.0f};
}

int MoveHueLeaves(const LabList& target, const LabList& device, LabList& out, const CCMatchOption& options,
                  const Mesh* deviceSurface)
{
    const std::int32_t fit[kCornerCount] = {options.fitRed,  options.fitYellow, options.fitGreen,
                                            options.fitCyan, options.fitBlue,   options.fitMagenta};
    bool anyValid = false;
    for (std::int32_t f : fit) anyValid = anyValid || f == 0 || f == 1;
    if (!anyValid) return kRefused;

    out = target;
    std::optional<Mesh> built;
    if (deviceSurface == nullptr) deviceSurface = &built.emplace(BuildMesh(device));
    const Mesh& mesh = *deviceSurface;
    const Lab focal{(target.back().L + target.front().L) / 2, 0, 0};
    Leaves unmoved, moved;
    UnmovedLeaves(target, unmoved);
    moved = unmoved;
    for (int k = 0; k < kCornerCount; ++k) {
        if (fit[k] == 0) continue;
        const Lab corner = target[CornerNode(k, kN)];
        const float Cc = Chroma(corner);
        const double hc = HueDegrees(corner);
        const SurfacePoint surface = NearestSurfacePoint(corner, focal, mesh, hc);
        const Lab& x = surface.point;
        const float Cd = surface.chroma;
        double dL, dC;
        if (Cd < Cc) {
            // A surface point on the neutral axis gives no ratio to scale by.
            if (Cd < kTiny) return kDegenerate;
            // The corner has more chroma than the surface point, so only its lightness moves, onto
            // the ray from the focal point through x. With focal L 50, a corner of L 40 and chroma
            // 80, and x at L 60 and chroma 40, dL is 2 * 10 + 10 = 30: the corner ends at L 70.
            dL = (Cc / Cd) * (x.L - focal.L) + (focal.L - corner.L);
            dC = 0;
        } else {
            // The corner goes onto x itself. One that the device already holds got itself back as
            // x and does not move.
            dL = x.L - corner.L;
            dC = Cd - Cc;
        }
        const float half = Cc / 2;
        if (half < kTiny) return kDegenerate;
        for (int l = 0; l < kLeafSize; ++l) {
            const Lab& c = unmoved[k][l];
            const float ch = Chroma(c);
            if (ch > half) {
                // Weights the movement from 0 at half the corner's chroma to 1 at its full chroma:
                // with 80, an entry of 60 gets 0.5 and entries up to 40 stay.
                const double s = (ch - half) / half;
                moved[k][l] = FromLCh(c.L + dL * s, ch + dC * s, HueDegrees(c));
            }
        }
    }
    return SpreadSectors(target, out, unmoved, moved);
}

// Turns and shifts the leaves of the kept colours towards the device's own edges, then puts their
// edge nodes onto them. A keep flag other than 0 or 1 is refused before out is touched.
int LayEdges(const LabList& target, const LabList& device, LabList& out, const CCMatchOption& options)
{
    for (std::int32_t keep : {options.keepYellow, options.keepCyan, options.keepMagenta}) {
        if (keep != 0 && keep != 1) return kRefused;
    }
    const bool keep[kCornerCount] = {false, options.keepYellow == 1, false, options.keepCyan == 1, false,
                                     options.keepMagenta == 1};
    out = target;
    Leaves unmoved, moved;
    UnmovedLeaves(target, unmoved);
    moved = unmoved;
    for (int k = 0; k < kCornerCount; ++k) {
        if (Chroma(target[CornerNode(k, kN)]) < kTiny) return kDegenerate;
    }
    for (int k = 0; k < kCornerCount; ++k) {
        if (!keep[k]) continue;
        const Lab corner = target[CornerNode(k, kN)];
        const double Lc = corner.L, Cc = Chroma(corner), hc = HueDegrees(corner);
        const Lab sample = NearestEdgeSample(device, k, corner);
        const double dL = sample.L - Lc;
        const double dC = Chroma(sample) - Cc;
        // The shorter way round: a hue step across +-180 degrees must not
        // turn the leaf almost a full circle.
        double dh = HueDegrees(sample) - hc;
        // From 170 to -175 degrees the difference is -345, which becomes a turn of 15.
        if (dh > 180.0) dh -= 360.0;
        if (dh <= -180.0) dh += 360.0;
        for (int l = 0; l < kLeafSize; ++l) {
            const Lab& c = unmoved[k][l];
            // Grows with chroma, from 0 for a neutral colour to 1 at the corner, which therefore
            // lands on its sample.
            const double w = Chroma(c) / Cc;
            moved[k][l] = FromLCh(c.L + dL * w, Chroma(c) + dC * w, HueDegrees(c) + dh * w);
        }
    }
    const int result = SpreadSectors(target, out, unmoved, moved);
    if (result != kOk) return result;
    // Has to follow the spreading, which rewrites the leaf nodes. The weighted movement aims only
    // the corner at a sample, so the edge nodes are placed on the device's edge one by one.
    for (int k = 0; k < kCornerCount; ++k) {
        if (!keep[k]) continue;
        for (int a = 0; a < kN; ++a) {
            Lab& node = out[EdgeNode(k, kN, a)];
            node = NearestEdgeSample(device, k, node);
        }
    }
    // Restores the grey axis last: the leaves share its nodes and may have moved them, and the
    // step above replaces its white end by an edge sample.
    for (int k = 0; k < kN; ++k) out[At(k, k, k)] = target[At(k, k, k)];
    return kOk;
}

}  // namespace ccmatch
