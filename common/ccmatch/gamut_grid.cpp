/*
 * Lets a cubic list of Lab colours, its third channel running fastest, be interpolated at other
 * device values or intersected with a line. The resampling functions create an engine for one call
 * and pass it the list as a table. BuildMesh makes triangles of the cube's six faces, and the Mesh
 * constructor sorts them into a tree of boxes. CastRay and WithinSurface share one path:
 * LineCrossings asks Mesh::Candidates for triangles near the line, then FindCrossings confirms
 * them in integers and places the points in floats. These queries leave the mesh unchanged.
 */
#include "common/ccmatch/gamut_grid.h"

#include <algorithm>
#include <cmath>

#include "common/ipl/ipl_engine.h"

namespace ccmatch {

namespace {

__extension__ typedef __int128 Wide;

constexpr double kDegrees = 57.29577951308232;

// The engine interpolates unsigned 32-bit values below 2^22; the stages
// keep their colours far inside, so the clamp only guards the conversion
// against a colour that left the Lab range.
std::uint32_t Encode(double value)
{
    // The negated test turns NaN into 0 as well. Fractions are cut off, not rounded.
    if (!(value > 0.0)) return 0;
    return value >= 4194303.0 ? 4194303u : static_cast<std::uint32_t>(value);
}

// Scaled by 1000 and truncated; colours far outside Lab are held to a
// range in which the crossing test's products cannot overflow.
std::int64_t Exact(float value)
{
    // With values held to 1e12, differences reach 2e12, cross product terms 8e24 and the final dot
    // product 4.8e37, below the 1.7e38 that a signed 128-bit integer holds.
    return static_cast<std::int64_t>(std::clamp(double{value} * 1000.0, -1e12, 1e12));
}

// Owns one engine handle. Result has to be kOk before Convert is called; copying is barred because
// two owners would destroy the same handle twice.
class Engine {
public:
    Engine(std::uint32_t word, int n)
    {
        IplSetup setup;
        IplSetWord(setup, word);
        setup.channels = 3;
        setup.nodes[0] = setup.nodes[1] = setup.nodes[2] = static_cast<std::uint16_t>(n);
        result_ = IplCreate(&engine_, &setup);
    }
    ~Engine()
    {
        if (engine_ != nullptr) IplDestroy(engine_);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int Result() const { return result_ == IPL_OK ? kOk : result_ == IPL_NO_MEMORY ? kNoMemory : kRefused; }
    int Convert(const void* source, void* destination, const void* table, std::size_t count) const
    {
        return IplConvert(engine_, source, destination, table, static_cast<std::uint32_t>(count)) == IPL_OK
                   ? kOk
                   : kRefused;
    }

private:
    IplEngine* engine_ = nullptr;
    std::uint32_t result_;
};

}  // namespace

int GridSize(std::size_t count)
{
    // A count beyond 32 bits gives 0, since cutting it down could make it pass for the size of
    // another grid.
    return count > 0xFFFFFFFFu ? 0 : IplGridSize(static_cast<std::uint32_t>(count));
}

int NodeStep(int n)
{
    // n must be at least 2. A grid that divides 255 evenly uses that step, such as 51 for 6 nodes;
    // others divide 256, such as 32 for 9 nodes and 16 for 17.
    return 255 % (n - 1) == 0 ? 255 / (n - 1) : 256 / (n - 1);
}

int NodeByte(int n, int i)
{
    // With 9 nodes the last one would land on 8 * 32 = 256, which does not fit a byte.
    return std::min(NodeStep(n) * i, 255);
}

// Red is outermost and blue runs fastest, matching the index (r * n + g) * n + b used by
// NearestNode and BuildMesh, so entry k here belongs to entry k of a list.
std::vector<Rgb8> NodeBytes(int n)
{
    std::vector<Rgb8> bytes;
    bytes.reserve(std::size_t(n) * n * n);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                bytes.push_back({{static_cast<std::uint8_t>(NodeByte(n, r)), static_cast<std::uint8_t>(NodeByte(n, g)),
                                  static_cast<std::uint8_t>(NodeByte(n, b))}});
    return bytes;
}

Lab NearestNode(const LabList& list, Rgb8 rgb)
{
    const int n = GridSize(list.size());
    const int step = NodeStep(n);
    int index[3];
    // A byte goes to the node at or below it: with 9 nodes, 63 / 32 is node 1. 255 needs its own
    // case, as 255 / 32 would stop at node 7 instead of 8.
    for (int c = 0; c < 3; ++c) index[c] = rgb.c[c] == 255 ? n - 1 : rgb.c[c] / step;
    return list[(std::size_t(index[0]) * n + index[1]) * n + index[2]];
}

int ValidateGamut(const CC_GAMUT& gamut, LabList& copy)
{
    if (gamut.count != 729 || gamut.lpGamutData == nullptr) {
        return kInvalidGamut;
    }
    const float* points = gamut.lpGamutData;
    // The list is 9 * 9 * 9 nodes, so the buffer must hold 2187 floats. Its first node may not be
    // lighter than L 50, nor its last darker.
    bool valid = points[0] <= 50.0f && points[728 * 3] >= 50.0f;
    copy.assign(729, Lab{0, 0, 0});
    for (std::size_t k = 0; k < 729; ++k) {
        const Lab c{points[k * 3], points[k * 3 + 1], points[k * 3 + 2]};
        copy[k] = c;
        // NaN fails this negated range test too. The loop ends at the first bad colour, and copy
        // then holds zeros from the next entry on.
        if (!(c.L >= 0.0f && c.L <= 100.0f && c.a >= -500.0f && c.a <= 500.0f && c.b >= -500.0f && c.b <= 500.0f)) {
            valid = false;
            break;
        }
    }
    return valid ? kOk : kInvalidGamut;
}

int ResampleLab(const std::vector<Rgb8>& at, const LabList& list, LabList& out)
{
    const int n = GridSize(list.size());
    Engine engine(0x0008F104, n);
    if (engine.Result() != kOk) {
        return engine.Result();
    }
    std::vector<std::uint32_t> table(list.size() * 3);
    for (std::size_t k = 0; k < list.size(); ++k) {
        // L keeps three decimals, a and b two. The offset of 500 keeps a and b from going
        // negative: an a of -12.5 is stored as 48750 and comes back as 48750 / 100 - 500.
        table[k * 3 + 0] = Encode(double{list[k].L} * 1000.0);
        table[k * 3 + 1] = Encode((double{list[k].a} + 500.0) * 100.0);
        table[k * 3 + 2] = Encode((double{list[k].b} + 500.0) * 100.0);
    }
    std::vector<std::uint32_t> values(at.size() * 3);
    const int result = engine.Convert(at.data(), values.data(), table.data(), at.size());
    if (result != kOk) {
        return result;
    }
    // out changes only after a successful conversion, so it may be the input list itself and stays
    // intact on failure.
    out.resize(at.size());
    for (std::size_t p = 0; p < at.size(); ++p) {
        out[p] = {static_cast<float>(values[p * 3] / 1000.0), static_cast<float>(values[p * 3 + 1] / 100.0 - 500.0),
                  static_cast<float>(values[p * 3 + 2] / 100.0 - 500.0)};
    }
    return kOk;
}

int ResampleTable(const std::vector<Rgb8>& at, const std::vector<Rgb16>& table, std::vector<Rgb16>& out)
{
    Engine engine(0x0008F101, GridSize(table.size()));
    if (engine.Result() != kOk) {
        return engine.Result();
    }
    // Unlike in ResampleLab, out is resized before the conversion: it must not be the table being
    // read, and its contents mean nothing after a failure.
    out.resize(at.size());
    return engine.Convert(at.data(), out.data(), table.data(), at.size());
}

Mesh BuildMesh(const LabList& list)
{
    const int n = GridSize(list.size());
    std::vector<MeshTriangle> mesh;
    // Two triangles for each cell of six faces: 9 nodes a side give 12 * 8 * 8 = 768.
    mesh.reserve(std::size_t(12) * (n - 1) * (n - 1));
    const int fixedChannel[6] = {0, 1, 2, 2, 1, 0};
    const int fixedValue[6] = {0, 0, 0, n - 1, n - 1, n - 1};
    for (int face = 0; face < 6; ++face) {
        const int fixed = fixedChannel[face];
        // The free channels stay in ascending order: fixing 0 leaves 1 and 2, fixing 1 leaves 0
        // and 2, fixing 2 leaves 0 and 1.
        const int free0 = fixed == 0 ? 1 : 0;
        const int free1 = fixed == 2 ? 1 : 2;
        auto node = [&](int i, int j) {
            int index[3];
            index[fixed] = fixedValue[face];
            index[free0] = i;
            index[free1] = j;
            return list[(std::size_t(index[0]) * n + index[1]) * n + index[2]];
        };
        for (int i = 0; i + 1 < n; ++i) {
            for (int j = 0; j + 1 < n; ++j) {
                // Both triangles share the diagonal from (i, j + 1) to (i + 1, j), which leaves no
                // gap in the cell. Opposite faces use the same corner order, so normals may point
                // inwards or outwards; the crossing test accepts either.
                const Lab corners[2][3] = {{node(i, j + 1), node(i + 1, j), node(i, j)},
                                           {node(i, j + 1), node(i + 1, j + 1), node(i + 1, j)}};
                for (const auto& v : corners) {
                    MeshTriangle t;
                    for (int c = 0; c < 3; ++c) {
                        t.v[c] = v[c];
                        t.exact[c][0] = Exact(v[c].L);
                        t.exact[c][1] = Exact(v[c].a);
                        t.exact[c][2] = Exact(v[c].b);
                    }
                    const float e1[3] = {v[1].L - v[0].L, v[1].a - v[0].a, v[1].b - v[0].b};
                    const float e2[3] = {v[2].L - v[0].L, v[2].a - v[0].a, v[2].b - v[0].b};
                    // The normal keeps its length, because it stands in both the numerator and the
                    // divisor of the crossing position and cancels out.
                    t.normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
                    t.normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
                    t.normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
                    auto same = [&](int p, int q) {
                        return t.exact[p][0] == t.exact[q][0] && t.exact[p][1] == t.exact[q][1] &&
                               t.exact[p][2] == t.exact[q][2];
                    };
                    std::int64_t d1[3], d2[3];
                    for (int c = 0; c < 3; ++c) {
                        d1[c] = t.exact[1][c] - t.exact[0][c];
                        d2[c] = t.exact[2][c] - t.exact[0][c];
                    }
                    // The cross product of two edges is zero when the corners lie on one line.
                    // Differences of up to 2e12 give products of 4e24, too large for 64 bits.
                    const bool flat = Wide{d1[1]} * d2[2] == Wide{d1[2]} * d2[1] &&
                                      Wide{d1[2]} * d2[0] == Wide{d1[0]} * d2[2] &&
                                      Wide{d1[0]} * d2[1] == Wide{d1[1]} * d2[0];
                    // A triangle without area has no plane to cross. It keeps its place in the
                    // list, but the tree leaves it out.
                    t.crossable = !same(0, 1) && !same(1, 2) && !same(0, 2) && !flat;
                    mesh.push_back(t);
                }
            }
        }
    }
    return Mesh(std::move(mesh));
}

Mesh::Mesh(std::vector<MeshTriangle> triangles) : triangles_(std::move(triangles))
{
    // 2^19 is 524288, or 524.288 in Lab units. One coordinate that reaches it, even in a triangle
    // left out of the tree, clears small_ for the whole mesh.
    constexpr std::int64_t kSmall = std::int64_t{1} << 19;
    for (const MeshTriangle& t : triangles_)
        for (const auto& v : t.exact)
            for (std::int64_t x : v) small_ = small_ && std::abs(x) < kSmall;
    for (std::uint32_t i = 0; i < triangles_.size(); ++i) {
        if (triangles_[i].crossable) order_.push_back(i);
    }
    if (!order_.empty()) {
        // Each triangle's box and centre once, rather than at every level
        // of the tree.
        std::vector<Extent> extents(triangles_.size());
        for (std::uint32_t i : order_) {
            Extent& x = extents[i];
            for (int c = 0; c < 3; ++c) {
                const auto& e = triangles_[i].exact;
                x.low[c] = double(std::min({e[0][c], e[1][c], e[2][c]})) - 1;
                x.high[c] = double(std::max({e[0][c], e[1][c], e[2][c]})) + 1;
                // The sum serves as the centre, since dividing by three would not change the
                // order.
                x.centre[c] = e[0][c] + e[1][c] + e[2][c];
            }
        }
        // A tree over k triangles has fewer than 2k nodes.
        nodes_.reserve(2 * order_.size());
        Build(0, static_cast<std::uint32_t>(order_.size()), extents);
    }
}

// Median split along the longest extent of the triangles' centres. Boxes
// are in the exact space, one unit wider on each side, so that a line that
// touches a triangle is never missed by the rounding of the box test.
std::uint32_t Mesh::Build(std::uint32_t first, std::uint32_t count, const std::vector<Extent>& extents)
{
    // A node takes its place before its children, so the root is entry 0, where Candidates starts.
    // It is filled in a local and stored last, because the recursive calls append to nodes_ and
    // could move its elements.
    const std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    Node node{};
    double centreLow[3], centreHigh[3];
    for (int c = 0; c < 3; ++c) {
        node.low[c] = centreLow[c] = 1e300;
        node.high[c] = centreHigh[c] = -1e300;
    }
    for (std::uint32_t i = first; i < first + count; ++i) {
        const Extent& x = extents[order_[i]];
        for (int c = 0; c < 3; ++c) {
            node.low[c] = std::min(node.low[c], x.low[c]);
            node.high[c] = std::max(node.high[c], x.high[c]);
            centreLow[c] = std::min(centreLow[c], double(x.centre[c]));
            centreHigh[c] = std::max(centreHigh[c], double(x.centre[c]));
        }
    }
    // A count above zero marks a leaf, whose triangles are a range of order_.
    if (count <= 4) {
        node.first = first;
        node.count = count;
    } else {
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (centreHigh[c] - centreLow[c] > centreHigh[axis] - centreLow[axis]) axis = c;
        // Halving by count shrinks the range even if the centres coincide, so the recursion ends.
        // 768 triangles reach leaves of 3 after eight splits.
        const std::uint32_t half = count / 2;
        std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                         [&](std::uint32_t x, std::uint32_t y) { return extents[x].centre[axis] < extents[y].centre[axis]; });
        node.count = 0;
        node.left = Build(first, half, extents);
        node.right = Build(first + half, count - half, extents);
    }
    nodes_[index] = node;
    return index;
}

void Mesh::Candidates(const std::int64_t origin[3], const std::int64_t direction[3],
                      std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (nodes_.empty()) return;
    // Per axis the side of a box the line enters by; an axis the line runs
    // along only asks whether the origin lies between the sides.
    double o[3], inverse[3];
    bool rising[3];
    int moving[3], flat[3], movingCount = 0, flatCount = 0;
    for (int c = 0; c < 3; ++c) {
        o[c] = double(origin[c]);
        inverse[c] = direction[c] == 0 ? 0 : 1 / double(direction[c]);
        rising[c] = direction[c] > 0;
        if (direction[c] == 0) {
            flat[flatCount++] = c;
        } else {
            moving[movingCount++] = c;
        }
    }
    // A step takes one entry and adds at most two, so the stack holds no more than one entry per
    // level plus one. Halving a 32-bit count gives fewer than 32 levels.
    std::uint32_t stack[64];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const Node& node = nodes_[stack[--depth]];
        // The whole line, both ways from the origin: the crossing test
        // itself decides which side counts. (The boxes' margin of one unit
        // dwarfs the rounding of the reciprocal.) Entering only grows and
        // leaving only shrinks, so all axes are taken before the one test.
        bool hit = true;
        for (int i = 0; i < flatCount; ++i) {
            const int c = flat[i];
            hit = hit && o[c] >= node.low[c] && o[c] <= node.high[c];
        }
        double enter = -1e300, leave = 1e300;
        for (int i = 0; i < movingCount; ++i) {
            const int c = moving[i];
            // A box side from 10 to 20 seen from 0 with direction 5 is entered at 2 and left at 4.
            // With direction -5 the low side gives -2 and the high side -4, so the entry is tHigh.
            const double tLow = (node.low[c] - o[c]) * inverse[c], tHigh = (node.high[c] - o[c]) * inverse[c];
            enter = std::max(enter, rising[c] ? tLow : tHigh);
            leave = std::min(leave, rising[c] ? tHigh : tLow);
        }
        hit = hit && enter <= leave;
        if (!hit) continue;
        if (node.count > 0) {
            out.insert(out.end(), order_.begin() + node.first, order_.begin() + node.first + node.count);
        } else {
            stack[depth++] = node.left;
            stack[depth++] = node.right;
        }
    }
    // Ascending triangle order makes results independent of the tree's shape: FindCrossings keeps
    // the first of several nearly equal points, and CastRay the first of equal distance.
    std::sort(out.begin(), out.end());
}

namespace {

// mark is 1 for a crossing from the origin up to the query and -1 for one beyond it.
struct Crossing {
    Lab point;
    int mark;
};

// The crossings of the line through `o` along `d` with the mesh, in
// integer arithmetic of type T for the pre-test: 64 bits when every scaled
// coordinate is below 2^19 (always so for Lab colours), else 128.
template <typename T>
void FindCrossings(const Mesh& mesh, const std::vector<std::uint32_t>& candidates, const std::int64_t o[3],
                   const std::int64_t d64[3], Lab origin, Lab query, std::vector<Crossing>& kept)
{
    // In 64 bits, coordinates below 2^19 give differences below 2^20, cross product terms below
    // 2^41 and dot products below 3 * 2^61, which stays under 2^63.
    const T d[3] = {d64[0], d64[1], d64[2]};
    const float df[3] = {query.L - origin.L, query.a - origin.a, query.b - origin.b};
    for (std::uint32_t index : candidates) {
        const MeshTriangle& t = mesh[index];
        T e[3][3];
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c) e[v][c] = t.exact[v][c] - o[c];
        auto cross = [](const T* x, const T* y, T* z) {
            z[0] = x[1] * y[2] - x[2] * y[1];
            z[1] = x[2] * y[0] - x[0] * y[2];
            z[2] = x[0] * y[1] - x[1] * y[0];
        };
        auto dot = [](const T* x, const T* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        T c01[3], c12[3], c20[3];
        cross(e[1], e[2], c12);
        if (dot(e[0], c12) == 0) continue;  // the origin lies in the triangle's plane
        cross(e[0], e[1], c01);
        cross(e[2], e[0], c20);
        // The signs tell on which side of the line each edge passes; all alike means the line goes
        // through the triangle. Zeros count as either sign, so a line that meets a shared edge is
        // reported by both neighbours rather than by neither.
        const T s0 = dot(d, c01), s1 = dot(d, c12), s2 = dot(d, c20);
        if (!((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) continue;

        const float dn = df[0] * t.normal[0] + df[1] * t.normal[1] + df[2] * t.normal[2];
        // A line almost parallel to the plane would divide by nearly zero.
        if (std::fabs(dn) <= 1e-6f) continue;
        const float w[3] = {t.v[0].L - origin.L, t.v[0].a - origin.a, t.v[0].b - origin.b};
        // along is 0 at the origin and 1 at the query: from L 50 towards L 90, a surface at L 80
        // gives 0.75 and one at L 100 gives 1.25. Crossings behind the origin come out negative
        // and are dropped.
        const float along = (w[0] * t.normal[0] + w[1] * t.normal[1] + w[2] * t.normal[2]) / dn;
        if (along < 1e-6f) continue;
        const Lab x{origin.L + along * df[0], origin.a + along * df[1], origin.b + along * df[2]};
        // A line through an edge or corner meets several triangles at one point. It must count
        // once, because WithinSurface depends on whether the number is odd or even.
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const Crossing& k) {
            return std::fabs(k.point.L - x.L) < 0.001f && std::fabs(k.point.a - x.a) < 0.001f &&
                   std::fabs(k.point.b - x.b) < 0.001f;
        });
        if (!known) kept.push_back({x, along <= 1.0f ? 1 : -1});
    }
}

// Every crossing of the line from `origin` through `query` and beyond.
std::vector<Crossing> LineCrossings(const Mesh& mesh, Lab origin, Lab query)
{
    const std::int64_t o[3] = {Exact(origin.L), Exact(origin.a), Exact(origin.b)};
    const std::int64_t q[3] = {Exact(query.L), Exact(query.a), Exact(query.b)};
    std::vector<Crossing> kept;
    // Points with the same scaled coordinates give no direction, so the list stays empty.
    if (o[0] != q[0] || o[1] != q[1] || o[2] != q[2]) {
        const std::int64_t d[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
        constexpr std::int64_t kSmall = std::int64_t{1} << 19;
        bool small = mesh.Small();
        // The origin and query enter the same products as the mesh, so they must be small too
        // before 64 bits will do.
        for (int c = 0; c < 3; ++c) small = small && std::abs(o[c]) < kSmall && std::abs(q[c]) < kSmall;
        std::vector<std::uint32_t> candidates;
        mesh.Candidates(o, d, candidates);
        if (small) {
            FindCrossings<std::int64_t>(mesh, candidates, o, d, origin, query, kept);
        } else {
            FindCrossings<Wide>(mesh, candidates, o, d, origin, query, kept);
        }
    }
    return kept;
}

}  // namespace

RayResult CastRay(const Mesh& mesh, Lab origin, Lab query)
{
    const std::vector<Crossing> kept = LineCrossings(mesh, origin, query);
    // Without a crossing, this goes back as it stands: the origin, flag -1 and count 0.
    RayResult result{origin, -1, static_cast<int>(kept.size())};
    const Crossing* nearest = nullptr;
    float nearestDistance = 0;
    for (const Crossing& k : kept) {
        const float d = Distance(k.point, origin);
        if (nearest == nullptr || d < nearestDistance) {
            nearest = &k;
            nearestDistance = d;
        }
    }
    if (nearest != nullptr) {
        result.point = nearest->point;
        // The flag is 1 when the surface is met before the query and 0 when the query lies on it.
        // If the first crossing is past the query, the flag stays -1 although point holds that
        // crossing.
        if (nearest->mark == 1) result.flag = Distance(nearest->point, query) > 1e-6f ? 1 : 0;
    }
    return result;
}

// Counts how often the surface is passed on the way, taking the origin to be inside. With
// crossings at distances 40, 55 and 70, a query at 50 has one before it and is outside, one at 60
// has two and is inside. A query on the surface counts as inside, and so does one whose line meets
// nothing.
bool WithinSurface(const Mesh& mesh, Lab origin, Lab query)
{
    int before = 0;
    for (const Crossing& k : LineCrossings(mesh, origin, query)) {
        if (Distance(k.point, query) <= 1e-3f) return true;
        if (k.mark == 1) ++before;
    }
    return before % 2 == 0;
}

float Chroma(const Lab& c)
{
    return std::sqrt(c.a * c.a + c.b * c.b);
}

float Distance(const Lab& p, const Lab& q)
{
    const float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

double HueDegrees(const Lab& c)
{
    const double h = std::atan2(double{c.b}, double{c.a}) * kDegrees;
    // atan2 can give -180 when b is a negative zero; folding it onto 180 leaves one value for that
    // hue.
    return h <= -180.0 ? h + 360.0 : h;
}

}  // namespace ccmatch
