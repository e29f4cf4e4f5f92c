// Grids, validation, resampling, the surface mesh and ray casts against an
// analytic box whose crossings are known.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::BoxList;
using cmtest::Gamut;
using cmtest::ListFrom;

TEST(GridNodes, ByteValuesPerGridSize)
{
    struct Case {
        int n;
        std::vector<int> first;  // the first nodes
        int beforeLast;
    } cases[] = {
        {5, {0, 64, 128, 192}, 192},
        {9, {0, 32, 64, 96, 128}, 224},
        {16, {0, 17, 34}, 238},
        {17, {0, 16, 32}, 240},
        {33, {0, 8, 16}, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(NodeByte(c.n, static_cast<int>(i)), c.first[i]);
        EXPECT_EQ(NodeByte(c.n, c.n - 2), c.beforeLast);
        EXPECT_EQ(NodeByte(c.n, c.n - 1), 255);
        const std::vector<Rgb8> bytes = NodeBytes(c.n);
        ASSERT_EQ(bytes.size(), std::size_t(c.n) * c.n * c.n);
        EXPECT_EQ(bytes[1].c[2], c.first[1]);          // third channel fastest
        EXPECT_EQ(bytes[std::size_t(c.n) * c.n].c[0], c.first[1]);
        EXPECT_EQ(GridSize(bytes.size()), c.n);
    }
    EXPECT_EQ(GridSize(728), 0);
}

TEST(GridNodes, NearestNodeOfBytes)
{
    const LabList list = ListFrom(33, [](int r, int g, int b) {
        return Lab{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    });
    const Lab a = NearestNode(list, {{255, 254, 9}});
    EXPECT_EQ(a.L, 255);  // index 32
    EXPECT_EQ(a.a, 248);  // 254 / 8 = index 31
    EXPECT_EQ(a.b, 8);
    const LabList nine = ListFrom(9, [](int r, int g, int b) {
        return Lab{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    });
    const Lab c = NearestNode(nine, {{255, 224, 223}});
    EXPECT_EQ(c.L, 255);
    EXPECT_EQ(c.a, 224);
    EXPECT_EQ(c.b, 192);
}

TEST(GamutValidation, BoundsAndEnds)
{
    const LabList base = BoxList(9, {20, -40, -40}, {80, 40, 40});
    struct Case {
        const char* name;
        std::size_t node;
        int component;
        float value;
        int result;
    } cases[] = {
        {"valid", 5, 0, 30, kOk},
        {"black L 50 and white L 50 pass", 0, 0, 50, kOk},
        {"black L 50.001", 0, 0, 50.001f, kInvalidGamut},
        {"white L 49.99", 728, 0, 49.99f, kInvalidGamut},
        {"L 100.5", 300, 0, 100.5f, kInvalidGamut},
        {"L below 0", 1, 0, -0.5f, kInvalidGamut},
        {"b -501", 17, 2, -501, kInvalidGamut},
        {"a 500 passes", 17, 1, 500, kOk},
        {"NaN", 400, 1, std::numeric_limits<float>::quiet_NaN(), kInvalidGamut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabList list = base;
        if (c.node == 0 && c.value == 50) list.back().L = 50;
        float* fields[3] = {&list[c.node].L, &list[c.node].a, &list[c.node].b};
        *fields[c.component] = c.value;
        Gamut gamut(list);
        LabList copy;
        EXPECT_EQ(ValidateGamut(gamut.record, copy), c.result);
    }
    Gamut short728(base);
    short728.record.count = 728;
    LabList copy;
    EXPECT_EQ(ValidateGamut(short728.record, copy), kInvalidGamut);
    Gamut empty(base);
    empty.record.lpGamutData = nullptr;
    EXPECT_EQ(ValidateGamut(empty.record, copy), kInvalidGamut);
}

TEST(Resampling, OwnNodesGiveTheListUpToTheEncoding)
{
    for (int n : {9, 17, 33}) {
        SCOPED_TRACE(n);
        const LabList list = cmtest::SrgbList(n);
        LabList out;
        ASSERT_EQ(ResampleLab(NodeBytes(n), list, out), kOk);
        ASSERT_EQ(out.size(), list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            ASSERT_NEAR(out[k].L, list[k].L, 0.001) << k;
            ASSERT_NEAR(out[k].a, list[k].a, 0.0101) << k;
            ASSERT_NEAR(out[k].b, list[k].b, 0.0101) << k;
        }
    }
    std::vector<Rgb16> table(4096);
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = {{static_cast<std::uint16_t>(k), 7, 65535}};
    std::vector<Rgb16> out;
    ASSERT_EQ(ResampleTable(NodeBytes(16), table, out), kOk);
    for (std::size_t k = 0; k < table.size(); ++k) {
        ASSERT_EQ(out[k].c[0], table[k].c[0]);
        ASSERT_EQ(out[k].c[2], 65535);
    }
    const LabList notAGrid(100);
    LabList refused;
    EXPECT_EQ(ResampleLab(NodeBytes(5), notAGrid, refused), kRefused);
}

TEST(SurfaceMesh, CountFaceOrderAndVertexOrder)
{
    // Lab = the node's bytes, so each vertex names its node.
    const LabList list = ListFrom(5, [](int r, int g, int b) {
        return Lab{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
    });
    const Mesh mesh = BuildMesh(list);
    ASSERT_EQ(mesh.size(), 12u * 4 * 4);
    auto expect = [&](std::size_t t, std::initializer_list<Lab> vertices) {
        SCOPED_TRACE(t);
        int v = 0;
        for (const Lab& want : vertices) {
            EXPECT_EQ(mesh[t].v[v].L, want.L);
            EXPECT_EQ(mesh[t].v[v].a, want.a);
            EXPECT_EQ(mesh[t].v[v].b, want.b);
            ++v;
        }
    };
    expect(0, {{0, 0, 64}, {0, 64, 0}, {0, 0, 0}});        // first channel 0, square (0, 0)
    expect(1, {{0, 0, 64}, {0, 64, 64}, {0, 64, 0}});
    expect(32, {{0, 0, 64}, {64, 0, 0}, {0, 0, 0}});       // second channel 0
    expect(96, {{0, 64, 255}, {64, 0, 255}, {0, 0, 255}});  // third channel n-1
    expect(191, {{255, 192, 255}, {255, 255, 255}, {255, 255, 192}});  // first channel n-1, last square
}

TEST(RayCasting, AnalyticBox)
{
    // The box L 10..90, a -40..40, b -30..30 has flat faces, so every
    // crossing is known exactly.
    const Mesh mesh = BuildMesh(BoxList(9, {10, -40, -30}, {90, 40, 30}));
    struct Case {
        const char* name;
        Lab origin, query, point;
        int flag, crossings;
    } cases[] = {
        {"query outside", {50, 0, 0}, {50, 80, 0}, {50, 40, 0}, 1, 1},
        {"query inside: crossing beyond it", {50, 0, 0}, {50, 10, 5}, {50, 40, 20}, -1, 1},
        {"query on the surface", {50, 0, 0}, {50, 40, 0}, {50, 40, 0}, 0, 1},
        {"query equal to origin", {50, 0, 0}, {50, 0, 0}, {50, 0, 0}, -1, 0},
        {"through an edge of two faces", {50, 0, 0}, {100, 50, 0}, {90, 40, 0}, 1, 1},
        {"through a corner of three faces", {50, 0, 0}, {98, 48, 36}, {90, 40, 30}, 1, 1},
        {"origin outside: two crossings, the nearer kept", {50, 100, 0}, {50, -100, 0}, {50, 40, 0}, 1, 2},
        {"away from the box", {50, 100, 0}, {50, 200, 0}, {50, 100, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RayResult r = CastRay(mesh, c.origin, c.query);
        EXPECT_NEAR(r.point.L, c.point.L, 1e-3);
        EXPECT_NEAR(r.point.a, c.point.a, 1e-3);
        EXPECT_NEAR(r.point.b, c.point.b, 1e-3);
        EXPECT_EQ(r.flag, c.flag);
        EXPECT_EQ(r.crossings, c.crossings);
    }
}

// Every triangle on its own, merged as the cast merges them: the box tree
// may only skip triangles that a line cannot cross.
RayResult CastThroughEachTriangle(const Mesh& mesh, Lab origin, Lab query)
{
    struct Hit {
        Lab point;
        int mark;
    };
    std::vector<Hit> kept;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const RayResult one = CastRay(Mesh({mesh[i]}), origin, query);
        if (one.crossings == 0) continue;
        const Hit hit{one.point, one.flag == -1 ? -1 : 1};
        bool known = false;
        for (const Hit& k : kept) {
            known = known || (std::fabs(k.point.L - hit.point.L) < 0.001f && std::fabs(k.point.a - hit.point.a) < 0.001f &&
                              std::fabs(k.point.b - hit.point.b) < 0.001f);
        }
        if (!known) kept.push_back(hit);
    }
    RayResult result{origin, -1, static_cast<int>(kept.size())};
    float nearest = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const float d = Distance(kept[k].point, origin);
        if (k == 0 || d < nearest) {
            nearest = d;
            result.point = kept[k].point;
            result.flag = kept[k].mark == 1 ? (Distance(kept[k].point, query) > 1e-6f ? 1 : 0) : -1;
        }
    }
    return result;
}

TEST(RayCasting, SkippingTrianglesChangesNothing)
{
    const Mesh mesh = BuildMesh(cmtest::SrgbList(17, 0.9f));
    std::mt19937 random(17);
    std::uniform_real_distribution<float> L(0, 100), ab(-90, 90), near(-10, 10);
    for (int ray = 0; ray < 60; ++ray) {
        const Lab origin{50 + near(random), near(random), near(random)};
        const Lab query = ray % 3 == 0 ? Lab{origin.L + near(random) * 0.01f, origin.a, origin.b}
                                       : Lab{L(random), ab(random), ab(random)};
        const RayResult fast = CastRay(mesh, origin, query);
        const RayResult each = CastThroughEachTriangle(mesh, origin, query);
        ASSERT_EQ(fast.crossings, each.crossings) << ray;
        ASSERT_EQ(fast.flag, each.flag) << ray;
        ASSERT_EQ(Distance(fast.point, each.point), 0.0f) << ray;
    }
}

}  // namespace
