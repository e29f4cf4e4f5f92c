// Gamut in/out test: the solid that the 9x9x9 gamut grid spans is the union
// of its 512 cells, each cut into six tetrahedra along the main diagonal. A
// colour is inside when some tetrahedron holds it. A coarse lattice and a
// small cache decide most pixels without a geometry test.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "glissor/glissor_internal.h"

namespace pqv::gls {

using detail::CheckGamutGrid;
using detail::CheckImage;
using detail::ImageForm;
using detail::SameSize;
using detail::TryAllocate;

namespace {

constexpr int kGrid = 9;
constexpr int kCells = 8;
constexpr double kLow = -0.00001;
constexpr double kHigh = 1.00001;
constexpr double kTwoPi = 6.283185307179586;

constexpr int kLatticeL = 26;
constexpr int kLatticeAB = 51;
constexpr int kLatticeSize = kLatticeL * kLatticeAB * kLatticeAB;
constexpr int kCacheSize = 100;
constexpr int kCellCount = kCells * kCells * kCells;

// Broad phase: the box around all nodes cut into kBuckets^3 buckets, each
// with a bit per cell whose bounds reach into it. A colour can only be in
// a cell whose bit is set in its bucket, so the searches below visit those
// cells alone, in their own order; the answer is the same as visiting all
// 512, which for colours outside the gamut cost almost all the time.
constexpr int kBuckets = 24;
constexpr int kMaskWords = kCellCount / 64;

struct GamutNode {
    double lab[3];
};

// {minL, minA, minB, maxL, maxA, maxB} over the corners of the cell whose
// origin is the node.
struct GamutCellBounds {
    double min[3];
    double max[3];
};

// Vertices 1..3 of the six tetrahedra of a cell; vertex 0 is the origin.
constexpr int CubeTetrahedra[6][3][3] = {
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
    {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}},
    {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}},
    {{1, 1, 0}, {0, 1, 0}, {1, 1, 1}},
    {{1, 1, 1}, {0, 1, 0}, {0, 1, 1}},
    {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}},
};

struct GamutHueEntry {
    std::uint8_t i, j, k;
    double hue;
};

// The inverse of a tetrahedron's edge matrix depends on the gamut only, so
// it is computed once per call for all 3072 tetrahedra instead of once per
// test; the numbers are the same.
struct TetrahedronInverse {
    bool singular;
    double m[3][3];
};

struct InOutCache {
    float lab[kCacheSize][3];
    std::uint8_t result[kCacheSize];
    int write = 0;
    int filled = 0;
};

int NodeIndex(int i, int j, int k)
{
    return (i * kGrid + j) * kGrid + k;
}

double HueAngle(double a, double b)
{
    if (std::fabs(a) <= DBL_MIN) {
        return b > 0 ? kTwoPi / 4 : 3 * kTwoPi / 4;
    }
    double hue = std::atan2(b, a);
    if (hue < 0) {
        hue += kTwoPi;
    }
    return hue;
}

// Gauss-Jordan elimination with full pivoting, in place. A pivot of
// magnitude at most DBL_MIN (or none at all, when every candidate is NaN)
// makes the matrix singular.
bool InvertMatrix(double a[3][3])
{
    int used[3] = {0, 0, 0};
    int rowOf[3];
    int columnOf[3];
    for (int step = 0; step < 3; ++step) {
        double big = -1.0;
        int pivotRow = -1;
        int pivotColumn = -1;
        for (int r = 0; r < 3; ++r) {
            if (used[r]) continue;
            for (int c = 0; c < 3; ++c) {
                if (!used[c] && std::fabs(a[r][c]) >= big) {
                    big = std::fabs(a[r][c]);
                    pivotRow = r;
                    pivotColumn = c;
                }
            }
        }
        if (pivotRow < 0 || big <= DBL_MIN) {
            return false;
        }
        used[pivotColumn] = 1;
        if (pivotRow != pivotColumn) {
            for (int c = 0; c < 3; ++c) {
                std::swap(a[pivotRow][c], a[pivotColumn][c]);
            }
        }
        rowOf[step] = pivotRow;
        columnOf[step] = pivotColumn;
        const double inverse = 1.0 / a[pivotColumn][pivotColumn];
        a[pivotColumn][pivotColumn] = 1.0;
        for (int c = 0; c < 3; ++c) {
            a[pivotColumn][c] *= inverse;
        }
        for (int r = 0; r < 3; ++r) {
            if (r == pivotColumn) continue;
            const double factor = a[r][pivotColumn];
            a[r][pivotColumn] = 0.0;
            for (int c = 0; c < 3; ++c) {
                a[r][c] -= a[pivotColumn][c] * factor;
            }
        }
    }
    for (int step = 2; step >= 0; --step) {
        if (rowOf[step] != columnOf[step]) {
            for (int r = 0; r < 3; ++r) {
                std::swap(a[r][rowOf[step]], a[r][columnOf[step]]);
            }
        }
    }
    return true;
}

class GamutSolid {
public:
    bool Allocate()
    {
        nodes_ = TryAllocate<GamutNode>(kGrid * kGrid * kGrid);
        bounds_ = TryAllocate<GamutCellBounds>(kGrid * kGrid * kGrid);
        inverses_ = TryAllocate<TetrahedronInverse>(kCellCount * 6);
        hues_ = TryAllocate<GamutHueEntry>(kCellCount);
        lattice_ = TryAllocate<std::uint8_t>(kLatticeSize);
        buckets_ = TryAllocate<std::uint64_t>(std::size_t{kBuckets} * kBuckets * kBuckets * kMaskWords);
        return nodes_ && bounds_ && inverses_ && hues_ && lattice_ && buckets_;
    }

    void Build(const float* points)
    {
        for (int n = 0; n < kGrid * kGrid * kGrid; ++n) {
            for (int c = 0; c < 3; ++c) {
                nodes_[n].lab[c] = points[n * 3 + c];
            }
        }
        BuildGamutCellBounds();
        BuildInverses();
        BuildHueList();
        BuildBuckets();
        BuildLattice();
    }

    bool InLattice(float L, float a, float b, int* corners) const
    {
        if (!(L >= 0.0f && L < 100.0f && a >= -100.0f && a < 100.0f && b >= -100.0f && b < 100.0f)) {
            return false;
        }
        // a just below 100 can round to 200 when 100 is added in single
        // precision; the last cell keeps the corners inside the lattice.
        const int iL = std::min(static_cast<int>(L * 0.25f), kLatticeL - 2);
        const int ia = std::min(static_cast<int>((a + 100.0f) * 0.25f), kLatticeAB - 2);
        const int ib = std::min(static_cast<int>((b + 100.0f) * 0.25f), kLatticeAB - 2);
        int sum = 0;
        for (int dL = 0; dL < 2; ++dL) {
            for (int da = 0; da < 2; ++da) {
                for (int db = 0; db < 2; ++db) {
                    sum += lattice_[((iL + dL) * kLatticeAB + ia + da) * kLatticeAB + ib + db];
                }
            }
        }
        *corners = sum;
        return true;
    }

    // Cells in the order i, j, k (k innermost).
    bool IsInGamutScan(const double p[3]) const
    {
        const std::uint64_t* mask = Candidates(p);
        if (mask == nullptr) {
            return false;
        }
        for (int word = 0; word < kMaskWords; ++word) {
            for (std::uint64_t bits = mask[word]; bits != 0; bits &= bits - 1) {
                const int cell = word * 64 + __builtin_ctzll(bits);
                if (TestCell(cell >> 6, (cell >> 3) & 7, cell & 7, p)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Cells by their origin's hue, starting at the entry whose hue is
    // nearest the colour's and going outward: best, best-1, best+1, best-2,
    // best+2, ..., best-256 (around the list's end).
    bool IsInGamutByHue(const double p[3]) const
    {
        const std::uint64_t* mask = Candidates(p);
        if (mask == nullptr) {
            return false;
        }
        const int best = NearestHueEntry(HueAngle(p[1], p[2]));
        struct Visit {
            int rank;
            int entry;
        } visits[kCellCount];
        int count = 0;
        for (int word = 0; word < kMaskWords; ++word) {
            for (std::uint64_t bits = mask[word]; bits != 0; bits &= bits - 1) {
                const int entry = hueEntryOfCell_[word * 64 + __builtin_ctzll(bits)];
                const int up = (entry - best + kCellCount) % kCellCount;
                const int rank = up == 0 ? 0 : up < kCellCount / 2 ? 2 * up : 2 * (kCellCount - up) - 1;
                int at = count++;
                for (; at > 0 && visits[at - 1].rank > rank; --at) visits[at] = visits[at - 1];
                visits[at] = {rank, entry};
            }
        }
        for (int v = 0; v < count; ++v) {
            const GamutHueEntry& entry = hues_[visits[v].entry];
            if (TestCell(entry.i, entry.j, entry.k, p)) {
                return true;
            }
        }
        return false;
    }

private:
    // The first entry of the sorted list with the smallest (h - hue)^2,
    // starting from (2 pi)^2 and index 0 and replacing only on a strictly
    // smaller value. The list is sorted, so the minimum sits next to where
    // h would be inserted; ties go to the first of equal hues.
    int NearestHueEntry(double h) const
    {
        int low = 0, high = kCellCount;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (hues_[mid].hue < h) low = mid + 1; else high = mid;
        }
        int best = 0;
        double bestDistance = kTwoPi * kTwoPi;
        for (int e : {low - 1, low}) {
            if (e < 0 || e >= kCellCount) continue;
            const double d = (h - hues_[e].hue) * (h - hues_[e].hue);
            if (d < bestDistance) {
                bestDistance = d;
                best = e;
            }
        }
        while (best > 0 && bestDistance < kTwoPi * kTwoPi &&
               (h - hues_[best - 1].hue) * (h - hues_[best - 1].hue) == bestDistance) {
            --best;
        }
        return best;
    }

    int BucketIndex(int axis, double value) const
    {
        const double at = (value - bucketOrigin_[axis]) * bucketScale_[axis];
        if (!(at > 0.0)) return 0;
        return at >= kBuckets - 1 ? kBuckets - 1 : static_cast<int>(at);
    }

    // The candidate mask of the point's bucket, or null when no cell's
    // bounds can hold the point (also for NaN).
    const std::uint64_t* Candidates(const double p[3]) const
    {
        for (int c = 0; c < 3; ++c) {
            if (!(p[c] >= nodeLow_[c] && p[c] <= nodeHigh_[c])) {
                return nullptr;
            }
        }
        const int bucket = (BucketIndex(0, p[0]) * kBuckets + BucketIndex(1, p[1])) * kBuckets + BucketIndex(2, p[2]);
        return &buckets_[std::size_t(bucket) * kMaskWords];
    }

    void BuildBuckets()
    {
        for (int c = 0; c < 3; ++c) {
            nodeLow_[c] = 10000.0;
            nodeHigh_[c] = -10000.0;
        }
        for (int n = 0; n < kGrid * kGrid * kGrid; ++n) {
            for (int c = 0; c < 3; ++c) {
                nodeLow_[c] = std::min(nodeLow_[c], nodes_[n].lab[c]);
                nodeHigh_[c] = std::max(nodeHigh_[c], nodes_[n].lab[c]);
            }
        }
        for (int c = 0; c < 3; ++c) {
            const double extent = nodeHigh_[c] - nodeLow_[c];
            bucketOrigin_[c] = nodeLow_[c];
            bucketScale_[c] = extent > 0 ? kBuckets / extent : 0.0;
        }
        std::memset(buckets_.get(), 0, sizeof(std::uint64_t) * kBuckets * kBuckets * kBuckets * kMaskWords);
        for (int cell = 0; cell < kCellCount; ++cell) {
            const GamutCellBounds& box = bounds_[NodeIndex(cell >> 6, (cell >> 3) & 7, cell & 7)];
            // A cell with a NaN corner holds nothing: its tetrahedra fail.
            if (!(box.min[0] <= box.max[0] && box.min[1] <= box.max[1] && box.min[2] <= box.max[2])) {
                continue;
            }
            int from[3], to[3];
            for (int c = 0; c < 3; ++c) {
                from[c] = BucketIndex(c, box.min[c]);
                to[c] = BucketIndex(c, box.max[c]);
            }
            for (int x = from[0]; x <= to[0]; ++x)
                for (int y = from[1]; y <= to[1]; ++y)
                    for (int z = from[2]; z <= to[2]; ++z)
                        buckets_[std::size_t((x * kBuckets + y) * kBuckets + z) * kMaskWords + cell / 64] |=
                            std::uint64_t{1} << (cell % 64);
        }
    }

    bool TestCell(int i, int j, int k, const double p[3]) const
    {
        const int origin = NodeIndex(i, j, k);
        const GamutCellBounds& box = bounds_[origin];
        for (int c = 0; c < 3; ++c) {
            if (!(box.min[c] <= p[c] && p[c] <= box.max[c])) {
                return false;
            }
        }
        const double d[3] = {p[0] - nodes_[origin].lab[0], p[1] - nodes_[origin].lab[1],
                             p[2] - nodes_[origin].lab[2]};
        const TetrahedronInverse* rows = &inverses_[((i * kCells + j) * kCells + k) * 6];
        for (int row = 0; row < 6; ++row) {
            if (TestTetrahedron(rows[row], d)) {
                return true;
            }
        }
        return false;
    }

    static bool TestTetrahedron(const TetrahedronInverse& t, const double d[3])
    {
        if (t.singular) {
            return false;
        }
        double lambda[3];
        for (int r = 0; r < 3; ++r) {
            lambda[r] = t.m[r][0] * d[0] + t.m[r][1] * d[1] + t.m[r][2] * d[2];
        }
        const double sum = 0.0 + lambda[0] + lambda[1] + lambda[2];
        // Written so that NaN fails every test.
        return lambda[0] >= kLow && lambda[0] <= kHigh && lambda[1] >= kLow && lambda[1] <= kHigh &&
               lambda[2] >= kLow && lambda[2] <= kHigh && sum >= kLow && sum <= kHigh;
    }

    void BuildGamutCellBounds()
    {
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                for (int k = 0; k < kGrid; ++k) {
                    GamutCellBounds& box = bounds_[NodeIndex(i, j, k)];
                    for (int c = 0; c < 3; ++c) {
                        box.min[c] = 10000.0;
                        box.max[c] = -10000.0;
                    }
                    for (int corner = 0; corner < 8; ++corner) {
                        const int ci = i + (corner >> 2), cj = j + ((corner >> 1) & 1),
                                  ck = k + (corner & 1);
                        if (ci >= kGrid || cj >= kGrid || ck >= kGrid) continue;
                        const double* lab = nodes_[NodeIndex(ci, cj, ck)].lab;
                        for (int c = 0; c < 3; ++c) {
                            box.min[c] = std::min(box.min[c], lab[c]);
                            box.max[c] = std::max(box.max[c], lab[c]);
                        }
                    }
                }
            }
        }
    }

    void BuildInverses()
    {
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                for (int k = 0; k < kCells; ++k) {
                    const double* v0 = nodes_[NodeIndex(i, j, k)].lab;
                    TetrahedronInverse* rows = &inverses_[((i * kCells + j) * kCells + k) * 6];
                    for (int row = 0; row < 6; ++row) {
                        double m[3][3];
                        for (int column = 0; column < 3; ++column) {
                            const int* step = CubeTetrahedra[row][column];
                            const double* v = nodes_[NodeIndex(i + step[0], j + step[1], k + step[2])].lab;
                            for (int r = 0; r < 3; ++r) {
                                m[r][column] = v[r] - v0[r];
                            }
                        }
                        rows[row].singular = !InvertMatrix(m);
                        std::memcpy(rows[row].m, m, sizeof m);
                    }
                }
            }
        }
    }

    void BuildHueList()
    {
        const int count = kCellCount;
        int e = 0;
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                for (int k = 0; k < kCells; ++k) {
                    const double* lab = nodes_[NodeIndex(i, j, k)].lab;
                    hues_[e++] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j),
                                  static_cast<std::uint8_t>(k), HueAngle(lab[1], lab[2])};
                }
            }
        }
        // The exchange sort decides the order of equal hues, and with it the
        // visiting order of the search.
        for (int p = 0; p < count - 1; ++p) {
            for (int q = p + 1; q < count; ++q) {
                if (hues_[p].hue > hues_[q].hue) {
                    std::swap(hues_[p], hues_[q]);
                }
            }
        }
        for (int e = 0; e < count; ++e) {
            hueEntryOfCell_[(hues_[e].i * kCells + hues_[e].j) * kCells + hues_[e].k] = static_cast<std::int16_t>(e);
        }
    }

    void BuildLattice()
    {
        double low[3] = {10000.0, 10000.0, 10000.0};
        double high[3] = {-10000.0, -10000.0, -10000.0};
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                for (int k = 0; k < kGrid; ++k) {
                    const bool surface = i == 0 || j == 0 || k == 0 || i == kGrid - 1 ||
                                         j == kGrid - 1 || k == kGrid - 1;
                    if (!surface) continue;
                    const double* lab = nodes_[NodeIndex(i, j, k)].lab;
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], lab[c]);
                        high[c] = std::max(high[c], lab[c]);
                    }
                }
            }
        }
        for (int iL = 0; iL < kLatticeL; ++iL) {
            for (int ia = 0; ia < kLatticeAB; ++ia) {
                for (int ib = 0; ib < kLatticeAB; ++ib) {
                    const double p[3] = {4.0 * iL, -100.0 + 4.0 * ia, -100.0 + 4.0 * ib};
                    bool inside = true;
                    for (int c = 0; c < 3; ++c) {
                        if (p[c] < low[c] || p[c] > high[c]) inside = false;
                    }
                    lattice_[(iL * kLatticeAB + ia) * kLatticeAB + ib] =
                        inside && IsInGamutByHue(p) ? 1 : 0;
                }
            }
        }
    }

    std::unique_ptr<GamutNode[]> nodes_;
    std::unique_ptr<GamutCellBounds[]> bounds_;
    std::unique_ptr<TetrahedronInverse[]> inverses_;
    std::unique_ptr<GamutHueEntry[]> hues_;
    std::unique_ptr<std::uint8_t[]> lattice_;
    std::unique_ptr<std::uint64_t[]> buckets_;
    std::int16_t hueEntryOfCell_[kCellCount];
    double nodeLow_[3], nodeHigh_[3];
    double bucketOrigin_[3], bucketScale_[3];
};

void MakeInOutMapRows(const GamutSolid& solid, const float* lab, std::uint8_t* map,
                      std::size_t count)
{
    InOutCache cache;
    for (std::size_t pixel = 0; pixel < count; ++pixel, lab += 3) {
        const float L = lab[0], a = lab[1], b = lab[2];
        int corners = 0;
        if (solid.InLattice(L, a, b, &corners) && corners == 8) {
            map[pixel] = 1;
            continue;
        }
        int hit = -1;
        for (int e = 0; e < cache.filled; ++e) {
            if (cache.lab[e][0] == L && cache.lab[e][1] == a && cache.lab[e][2] == b) {
                hit = e;
                break;
            }
        }
        if (hit >= 0) {
            map[pixel] = cache.result[hit];
            continue;
        }
        const double p[3] = {L, a, b};
        const bool inside = corners > 0 ? solid.IsInGamutByHue(p) : solid.IsInGamutScan(p);
        map[pixel] = inside ? 1 : 0;
        cache.lab[cache.write][0] = L;
        cache.lab[cache.write][1] = a;
        cache.lab[cache.write][2] = b;
        cache.result[cache.write] = map[pixel];
        cache.write = (cache.write + 1) % kCacheSize;
        cache.filled = std::min(cache.filled + 1, kCacheSize);
    }
}

}  // namespace

std::uint32_t MakeInOutMap(const PQVImage& lab, const CC_GAMUT& gamut, PQVImage& map, void*)
{
    std::uint32_t status = CheckImage(lab, ImageForm::LabF32);
    if (status == GLS_OK) status = CheckGamutGrid(gamut, false);
    if (status == GLS_OK) status = CheckImage(map, ImageForm::Map8);
    if (status == GLS_OK && !SameSize(lab, map)) status = GLS_ERR_IMAGE_MISMATCH;
    if (status != GLS_OK) {
        return status;
    }

    GamutSolid solid;
    if (!solid.Allocate()) {
        return GLS_ERR_NO_MEMORY;
    }
    solid.Build(gamut.points);
    // Valid images are packed, so the whole image is one run of pixels.
    MakeInOutMapRows(solid, static_cast<const float*>(lab.imageData),
                     static_cast<std::uint8_t*>(map.imageData),
                     std::size_t(lab.width) * std::size_t(lab.height));
    return GLS_OK;
}

}  // namespace pqv::gls
