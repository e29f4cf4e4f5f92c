// Gamut in/out map. A gamut whose nodes are an affine image of the RGB cube
// (here a box) spans exactly that box, so "inside" must equal "inside the box"
// away from the tolerance band; a realistic gamut (sRGB through lcms2) must
// hold its own nodes and every interpolated interior colour.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/glissor/glissor_fixtures.h"

namespace {

using namespace glissortest;
using namespace pqv::gls;

struct Box {
    float low[3];
    float high[3];
    bool Contains(const float* p) const
    {
        for (int c = 0; c < 3; ++c)
            if (p[c] < low[c] || p[c] > high[c]) return false;
        return true;
    }
    float Distance(const float* p) const  // to the nearest face plane
    {
        float d = 1e9f;
        for (int c = 0; c < 3; ++c) d = std::min({d, std::fabs(p[c] - low[c]), std::fabs(p[c] - high[c])});
        return d;
    }
};

// a reaches past 100 so that colours at the lattice's upper edge are inside.
const Box kBox{{5, -90, -80}, {95, 110, 90}};

TestGamut BoxGamut(const Box& box)
{
    return GamutFrom([&](int r, int g, int b, float* lab) {
        const int v[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) lab[c] = box.low[c] + (box.high[c] - box.low[c]) * static_cast<float>(v[c]) / 255.0f;
    });
}

// The colours as rows of at most 1000 pixels (the last row padded with the
// last colour); returns one map byte per colour.
std::vector<std::uint8_t> InOut(const TestGamut& gamut, const std::vector<float>& colours)
{
    const int count = static_cast<int>(colours.size() / 3);
    const int width = std::min(count, 1000);
    const int height = (count + width - 1) / width;
    TestImage lab(Form::LabF32, width, height);
    for (int p = 0; p < width * height; ++p) {
        std::copy_n(&colours[std::min(p, count - 1) * 3], 3, lab.Floats() + p * 3);
    }
    TestImage map(Form::Map8, width, height, 0x77);
    EXPECT_EQ(MakeInOutMap(lab.record, gamut.record, map.record, nullptr), GLS_OK);
    return std::vector<std::uint8_t>(map.Bytes(), map.Bytes() + count);
}

TEST(MakeInOutMap, AffineBoxGamutMatchesTheBox)
{
    const TestGamut gamut = BoxGamut(kBox);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> L(-5, 105), ab(-125, 125);
    std::vector<float> colours;
    while (colours.size() < 3 * 30000) {
        const float p[3] = {L(random), ab(random), ab(random)};
        if (kBox.Distance(p) > 0.01f) colours.insert(colours.end(), p, p + 3);
    }
    // Repeats of earlier colours exercise the cache.
    colours.insert(colours.end(), colours.begin(), colours.begin() + 3 * 500);
    const std::vector<std::uint8_t> map = InOut(gamut, colours);
    for (std::size_t p = 0; p < map.size(); ++p) {
        ASSERT_EQ(map[p], kBox.Contains(&colours[p * 3]) ? 1 : 0)
            << colours[p * 3] << " " << colours[p * 3 + 1] << " " << colours[p * 3 + 2];
    }
    EXPECT_EQ(InOut(gamut, colours), map) << "a second call gives the same map";
}

TEST(MakeInOutMap, EdgesOfTheBoxAndOfTheLattice)
{
    const TestGamut gamut = BoxGamut(kBox);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float lab[3];
        std::uint8_t inside;
    } cases[] = {
        {"node colour (corner)", {5, -90, -80}, 1},
        {"on a face", {95, 0, 0}, 1},
        {"just outside a face (no cell's box holds it)", {95.00001f, 0, 0}, 0},
        {"L 100 is outside the lattice range", {100, 0, 0}, 0},
        {"a 100 is outside the lattice range", {50, 100, 0}, 1},
        // 100 added in single precision rounds this a to 200: the lattice
        // must not be read past its last cell.
        {"a just below 100", {99.9f, 99.99999f, 89.99999f}, 0},
        {"a just below 100 inside", {50, 99.99999f, 0}, 1},
        {"NaN L", {nan, 0, 0}, 0},
        {"NaN b", {50, 0, nan}, 0},
    };
    std::vector<float> colours;
    for (const Case& c : cases) colours.insert(colours.end(), c.lab, c.lab + 3);
    const std::vector<std::uint8_t> map = InOut(gamut, colours);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(map[i], cases[i].inside) << cases[i].name;
    }
}

TEST(MakeInOutMap, ToleranceAtASlantedFace)
{
    // The face r = 255 runs through L = 75 + 0.1 (a + 90): at a = b = 0 it
    // lies at L 84, inside the L range of the cells that touch it.
    const TestGamut gamut = GamutFrom([](int r, int g, int b, float* lab) {
        lab[0] = 5 + 70 * static_cast<float>(r) / 255 + 20 * static_cast<float>(g) / 255;
        lab[1] = -90 + 200 * static_cast<float>(g) / 255;
        lab[2] = -80 + 170 * static_cast<float>(b) / 255;
    });
    const std::vector<std::uint8_t> map = InOut(gamut, {84.00001f, 0, 0, 84.01f, 0, 0, 83.99f, 0, 0});
    EXPECT_EQ(map, std::vector<std::uint8_t>({1, 0, 1}));
}

TEST(MakeInOutMap, RealisticGamutHoldsItsNodesAndInterpolatedColours)
{
    const TestGamut gamut = SrgbGamut();
    std::vector<float> colours(gamut.points.begin(), gamut.points.end());

    // Lab colours the library interpolates for RGB values away from the
    // cube's surface lie well inside the solid.
    TestImage rgb(Form::Rgb8, 400, 1);
    std::mt19937 random(13);
    std::uniform_int_distribution<int> byte(8, 247);
    for (int i = 0; i < 400 * 3; ++i) rgb.Bytes()[i] = static_cast<std::uint8_t>(byte(random));
    TestImage lab(Form::LabF32, 400, 1);
    ASSERT_EQ(MakeLabImage(gamut.record, rgb.record, lab.record, nullptr), GLS_OK);
    colours.insert(colours.end(), lab.Floats(), lab.Floats() + 400 * 3);

    const std::vector<std::uint8_t> map = InOut(gamut, colours);
    for (std::size_t p = 0; p < map.size(); ++p) {
        ASSERT_EQ(map[p], 1) << "colour " << p;
    }

    const std::vector<float> outside = {50, 120, 0, 98, -60, -60, 2, 40, 40, 50, 0, -110};
    for (std::uint8_t inside : InOut(gamut, outside)) EXPECT_EQ(inside, 0);
}

TEST(MakeInOutMap, GamutOfOneColourHoldsNothing)
{
    const TestGamut gamut = ConstantGamut(50, 10, -10);
    const std::vector<std::uint8_t> map = InOut(gamut, {50, 10, -10, 50, 0, 0, 0, 0, 0});
    EXPECT_EQ(map, std::vector<std::uint8_t>({0, 0, 0}));
}

}  // namespace
