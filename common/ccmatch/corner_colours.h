#pragma once

// Corner colours, hue leaves and secondary edges of the 17-node target
// list: selected corners are moved onto the device gamut, selected
// secondary-to-white edges laid onto the device's, and each movement is
// carried over the rest of the target by hue interpolation between
// neighbouring corners.

#include <array>
#include <cstddef>
#include <vector>

#include "common/ccmatch/ccmatch.h"
#include "common/ccmatch/gamut_grid.h"

namespace ccmatch {

// Corner order of every list here: red, yellow, green, cyan, blue, magenta.
inline constexpr int kCornerCount = 6;
inline constexpr int kLeafSize = 153;
inline constexpr int kSectorSize = 816;

// The 153 nodes of a corner's hue leaf on the 17-node grid, entry l for the
// pair (i, j), 0 <= i <= j <= 16, i outer.
std::array<std::size_t, kLeafSize> LeafNodes(int corner);

struct SectorPair {
    std::size_t node;
    int entry;  // the leaf entry the node interpolates between
};
// The nodes between corner k's leaf and corner k+1's (k's included).
std::vector<SectorPair> SectorPairs(int corner);

// The device surface point on the hue plane of `hue` (degrees) nearest to
// `colour`, seen from the target focal point; `colour` itself when the
// device holds it. Without any point: (0, 0, 0) with chroma 200.
struct SurfacePoint {
    Lab point;
    float chroma;
};
SurfacePoint NearestSurfacePoint(const Lab& colour, const Lab& focal, const Mesh& device, double hue);

// The hue-leaf part for the fit switches: kOk, kRefused, kDegenerate.
// `deviceSurface`, when given, is BuildMesh(device).
int MoveHueLeaves(const LabList& target, const LabList& device, LabList& out, const CCMatchOption& options,
                  const Mesh* deviceSurface = nullptr);

// The edge part for the keep switches: kOk, kRefused, kDegenerate.
int LayEdges(const LabList& target, const LabList& device, LabList& out, const CCMatchOption& options);

}  // namespace ccmatch
