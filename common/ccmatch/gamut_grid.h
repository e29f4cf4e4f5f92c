#pragma once

// Gamut grids: lists of Lab colours at the nodes of a regular RGB grid,
// their validation, resampling through the interpolation engine, the
// triangle mesh of a gamut's surface and rays cast against it. Every stage
// of the table build stands on these.
//
// Working memory comes from std::vector; an allocation failure surfaces as
// std::bad_alloc, which the entry point turns into its memory result.

#include <cstdint>
#include <vector>

#include "glissor/quneGlissor.h"

namespace ccmatch {

struct Lab {
    float L, a, b;
};

// Node k of a list with n nodes per axis belongs to (r, g, b) with
// k = (r * n + g) * n + b; node 0 is the black, the last node the white.
using LabList = std::vector<Lab>;

struct Rgb8 {
    std::uint8_t c[3];
};

struct Rgb16 {
    std::uint16_t c[3];
};

// Results shared by the stages.
inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;
inline constexpr int kNoMemory = 2;
inline constexpr int kDegenerate = 4;
inline constexpr int kInvalidGamut = 6;

// Nodes per axis of a list (125, 729, 4096, 4913, 35937 points); 0 else.
int GridSize(std::size_t count);

// Byte value of node index i: min(step * i, 255), step = 255 / (n - 1) when
// that divides, else 256 / (n - 1).
int NodeByte(int n, int i);
int NodeStep(int n);
// The n^3 byte triples of a grid in node order.
std::vector<Rgb8> NodeBytes(int n);

// The list's colour at the node nearest below the bytes (255 picks the
// last node).
Lab NearestNode(const LabList& list, Rgb8 rgb);

// Copies a 729-node gamut and checks it: node 0's L at most 50, node 728's
// at least 50, every L in 0..100 and a, b in -500..500 (NaN fails).
// kOk or kInvalidGamut.
int ValidateGamut(const CC_GAMUT& gamut, LabList& copy);

// The Lab colours of the list at the given bytes, by tetrahedral
// interpolation; kOk or the engine's result (kRefused, kNoMemory).
int ResampleLab(const std::vector<Rgb8>& at, const LabList& list, LabList& out);

// The values of a 16-bit RGB table (n nodes per axis) at the given bytes.
int ResampleTable(const std::vector<Rgb8>& at, const std::vector<Rgb16>& table,
                  std::vector<Rgb16>& out);

// One triangle of a gamut's surface with what the crossing test needs.
struct MeshTriangle {
    Lab v[3];
    std::int64_t exact[3][3];  // vertices times 1000, truncated
    float normal[3];           // (V1 - V0) x (V2 - V0)
    bool crossable;            // no two exact vertices equal, normal not zero
};

// The outer surface of a list: 12 (n-1)^2 triangles, faces in the order
// first channel 0, second 0, third 0, third n-1, second n-1, first n-1.
// A box tree over the triangles lets a ray skip those whose box its line
// misses; the rest are tested in triangle order, as if all were.
class Mesh {
public:
    explicit Mesh(std::vector<MeshTriangle> triangles);

    std::size_t size() const { return triangles_.size(); }
    const MeshTriangle& operator[](std::size_t i) const { return triangles_[i]; }

    // Indices, ascending, of the triangles whose boxes the line through
    // `origin` along `direction` (both in the exact integer space) meets.
    void Candidates(const std::int64_t origin[3], const std::int64_t direction[3],
                    std::vector<std::uint32_t>& out) const;
    // Every exact coordinate is below 2^19 in magnitude.
    bool Small() const { return small_; }

private:
    struct Node {
        double low[3], high[3];
        std::uint32_t first, count;  // leaf: range in order_
        std::uint32_t left, right;   // inner node: children
    };
    struct Extent {
        double low[3], high[3];
        std::int64_t centre[3];  // sum of the three vertices
    };
    std::uint32_t Build(std::uint32_t first, std::uint32_t count, const std::vector<Extent>& extents);

    std::vector<MeshTriangle> triangles_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;
    bool small_ = true;
};

Mesh BuildMesh(const LabList& list);

// flag 1: the query lies beyond the surface (outside the gamut); 0: on it;
// -1: inside, or no crossing at all.
struct RayResult {
    Lab point;      // the crossing nearest the origin, or the origin
    int flag;
    int crossings;  // distinct crossings of the whole line beyond the origin
};

RayResult CastRay(const Mesh& mesh, Lab origin, Lab query);

// Whether `query` lies inside the surface or on it, seen from `origin`,
// which must lie inside: the segment between them crosses the surface an
// even number of times, or the surface passes through the query. Unlike
// the nearest crossing of CastRay this holds for a folded surface too.
bool WithinSurface(const Mesh& mesh, Lab origin, Lab query);

// Helpers of the hue geometry used by several stages.
float Chroma(const Lab& c);
float Distance(const Lab& p, const Lab& q);
// atan2(b, a) in degrees, in (-180, 180].
double HueDegrees(const Lab& c);

}  // namespace ccmatch
