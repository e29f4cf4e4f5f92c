// Lab image, colour-difference map and the two preview images.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/glissor/glissor_fixtures.h"

namespace {

using namespace glissortest;
using namespace pqv::gls;

// The seed makes a test's pixels repeatable, and both limits are included in the range. The flat
// loop relies on TestImage rows having no padding between them.
TestImage RandomRgb(int width, int height, unsigned seed, int low = 0, int high = 255)
{
    TestImage image(Form::Rgb8, width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(low, high);
    for (int i = 0; i < width * height * 3; ++i) image.Bytes()[i] = static_cast<std::uint8_t>(byte(random));
    return image;
}

TEST(MakeLabImage, ConstantGamutGivesConstantImage)
{
    // These values pass the fixed-point round trip unchanged: 50 * 1000 and (0 + 500) * 100 are
    // both the whole number 50000. That is why the results are compared exactly.
    TestGamut gamut = ConstantGamut(50, 0, 0);
    TestImage rgb = RandomRgb(37, 5, 1);
    // The default 0xA5 fill is neither 50 nor 0 when read as a float, so a pixel the call skips
    // fails the comparison.
    TestImage lab(Form::LabF32, 37, 5);
    ASSERT_EQ(MakeLabImage(gamut.record, rgb.record, lab.record, nullptr), GLS_OK);
    for (int i = 0; i < 37 * 5; ++i) {
        ASSERT_EQ(lab.Floats()[i * 3 + 0], 50.0f) << i;
        ASSERT_EQ(lab.Floats()[i * 3 + 1], 0.0f) << i;
        ASSERT_EQ(lab.Floats()[i * 3 + 2], 0.0f) << i;
    }
}

TEST(MakeLabImage, GridPixelsGetTheirNodesColour)
{
    TestGamut gamut = SrgbGamut();
    // 81 * 9 = 729 pixels, one for each node. As rows have no padding, pixel n in memory order is
    // node n of the gamut, which lets the check below use one index for both.
    TestImage rgb(Form::Rgb8, 81, 9);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 9; ++k) {
                std::uint8_t* p = rgb.Bytes() + ((i * 9 + j) * 9 + k) * 3;
                p[0] = kNodeBytes[i];
                p[1] = kNodeBytes[j];
                p[2] = kNodeBytes[k];
            }
    TestImage lab(Form::LabF32, 81, 9);
    ASSERT_EQ(MakeLabImage(gamut.record, rgb.record, lab.record, nullptr), GLS_OK);
    for (int n = 0; n < 729; ++n) {
        const float* node = &gamut.points[n * 3];
        // At a node there is nothing to interpolate, so the only permitted change is the
        // fixed-point round trip of the node value.
        ASSERT_EQ(lab.Floats()[n * 3 + 0], FixedL(node[0])) << n;
        ASSERT_EQ(lab.Floats()[n * 3 + 1], FixedAB(node[1])) << n;
        ASSERT_EQ(lab.Floats()[n * 3 + 2], FixedAB(node[2])) << n;
    }
}

TEST(MakeLabImage, AffineGamutIsReproducedBetweenTheNodes)
{
    auto f = [](double r, double g, double b, double* lab) {
        // All three formulas are affine in the codes, so interpolation between the node values
        // brings in no error of its own. The results stay within 10..95 for the first channel and
        // -80..60 for the others, which the fixed-point form can hold.
        lab[0] = 10 + 80 * r / 255 + 5 * b / 255;
        lab[1] = -60 + 100 * g / 255 - 20 * r / 255;
        lab[2] = 50 - 90 * b / 255 + 10 * g / 255;
    };
    TestGamut gamut = GamutFrom([&](int r, int g, int b, float* lab) {
        double v[3];
        f(r, g, b, v);
        for (int c = 0; c < 3; ++c) lab[c] = static_cast<float>(v[c]);
    });
    TestImage rgb = RandomRgb(64, 32, 2);
    TestImage lab(Form::LabF32, 64, 32);
    ASSERT_EQ(MakeLabImage(gamut.record, rgb.record, lab.record, nullptr), GLS_OK);
    // The steepest slope is 100 / 255 per code. Losing 1/1024 of a 32-code interval is 1/32 of a
    // code and costs about 0.012 there; the rest of the tolerance is for the values' own
    // truncation.
    for (int p = 0; p < 64 * 32; ++p) {
        const std::uint8_t* px = rgb.Bytes() + p * 3;
        double expected[3];
        f(px[0], px[1], px[2], expected);
        // A fraction is truncated to 1/1024 of an interval (at most 32
        // codes) and the values to 0.001 / 0.01.
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(lab.Floats()[p * 3 + c], expected[c], 0.03) << p << " channel " << c;
        }
    }
}

// The table entry (r, g, b) = 68 * (r, g, b) on the 0..1020 scale sends
// every pixel to itself.
std::vector<std::uint16_t> IdentityTable()
{
    // The 16 nodes stand 17 codes apart, since 15 * 17 = 255, and the table scale has four steps
    // per code. Code 34 is node 2, its entry is 2 * 68 = 136, and 136 / 4 = 34 again. The last
    // node gives 15 * 68 = 1020.
    std::vector<std::uint16_t> values(4096 * 3);
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                std::uint16_t* e = &values[((r * 16 + g) * 16 + b) * 3];
                e[0] = static_cast<std::uint16_t>(68 * r);
                e[1] = static_cast<std::uint16_t>(68 * g);
                e[2] = static_cast<std::uint16_t>(68 * b);
            }
    return values;
}

// The reference Lab image comes from the same gamut and the same pixels, so with a table that
// changes nothing the difference should almost vanish. The limit is 0.5 and not 0 to leave room
// for small rounding on the longer way through the table.
TEST(MakeDeltaMap, IdentityTableReproducesTheLabImage)
{
    TestGamut gamut = SrgbGamut();
    TestImage rgb = RandomRgb(50, 7, 3);
    TestImage lab(Form::LabF32, 50, 7);
    ASSERT_EQ(MakeLabImage(gamut.record, rgb.record, lab.record, nullptr), GLS_OK);
    std::vector<std::uint16_t> values = IdentityTable();
    CC_TBL table{4096, values.data()};
    TestImage delta(Form::F32, 50, 7);
    const unsigned mode = 1;
    ASSERT_EQ(MakeDeltaMap(lab.record, gamut.record, table, rgb.record, delta.record, mode, nullptr), GLS_OK);
    for (int p = 0; p < 50 * 7; ++p) {
        ASSERT_GE(delta.Floats()[p], 0.0f);
        ASSERT_LT(delta.Floats()[p], 0.5f) << p;
    }
}

TEST(MakeDeltaMap, BlackTableMeasuresTheDistanceToNodeZero)
{
    TestGamut gamut = SrgbGamut();
    // Node (0, 0, 0) gets three distinct values away from zero, so a mixed-up channel or sign
    // changes the distance. The edit must come before the call, which reads these points through
    // the record.
    gamut.Node(0, 0, 0)[0] = 3.25f;
    gamut.Node(0, 0, 0)[1] = 1.5f;
    gamut.Node(0, 0, 0)[2] = -2.75f;
    TestImage rgb = RandomRgb(9, 4, 4);
    TestImage lab(Form::LabF32, 9, 4);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-50, 50);
    // The reference is random and unrelated to the RGB image: the expected distance depends on it
    // alone, as the zero table sends every pixel to the same node whatever its colour.
    for (int i = 0; i < 9 * 4 * 3; ++i) lab.Floats()[i] = value(random);
    std::vector<std::uint16_t> zeros(4096 * 3, 0);
    CC_TBL table{4096, zeros.data()};
    TestImage delta(Form::F32, 9, 4);
    const unsigned mode = 1;
    ASSERT_EQ(MakeDeltaMap(lab.record, gamut.record, table, rgb.record, delta.record, mode, nullptr), GLS_OK);
    // The library measures from the node value after its fixed-point round trip, so the expected
    // value has to start from there too.
    const double node[3] = {FixedL(3.25f), FixedAB(1.5f), FixedAB(-2.75f)};
    for (int p = 0; p < 9 * 4; ++p) {
        const float* ref = lab.Floats() + p * 3;
        const double expected = std::sqrt(std::pow(ref[0] - node[0], 2) + std::pow(ref[1] - node[1], 2) +
                                          std::pow(ref[2] - node[2], 2));
        ASSERT_FLOAT_EQ(delta.Floats()[p], static_cast<float>(expected)) << p;
    }
}

TEST(MakeOutFillImage, PaintsOutsidePixelsWithTheFirstColourOnly)
{
    TestImage rgb = RandomRgb(4, 2, 6);
    TestImage map(Form::Map8, 4, 2, 0);
    // Any nonzero byte counts as inside, which the 2 checks next to the usual 1. Those pixels keep
    // their source colour.
    const std::uint8_t inside[8] = {1, 0, 1, 0, 0, 2, 1, 0};
    std::copy(inside, inside + 8, map.Bytes());
    const std::uint8_t colors[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Of the three colours given only 10, 20, 30 may appear; the map has no classes to choose the
    // others by. Without colours the fill is mid grey.
    struct Case {
        const char* name;
        FillColor fill;
        std::uint8_t painted[3];
    } cases[] = {
        {"three colours", {colors, 3, 3}, {10, 20, 30}},
        {"default grey", {nullptr, 0, 0}, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage out(Form::Rgb8, 4, 2);
        ASSERT_EQ(MakeOutFillImage(map.record, rgb.record, c.fill, out.record, nullptr), GLS_OK);
        for (int p = 0; p < 8; ++p) {
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint8_t expected = inside[p] != 0 ? rgb.Bytes()[p * 3 + ch] : c.painted[ch];
                ASSERT_EQ(out.Bytes()[p * 3 + ch], expected) << p;
            }
        }
    }
}

// The first row lies outside the gamut and shows the class colours, the second row has the same
// differences but lies inside and must ignore them.
TEST(MakeOutDeltaImage, ClassesByThresholdWithDefaultsAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A difference equal to a limit belongs to the class above it: 4.99 is class 5 and 5.0 already
    // class 6. NaN is expected in the highest class, the same as a huge difference, and must not
    // index outside the palette.
    struct Pixel {
        float deltaE;
        int expectedClass;
    } pixels[] = {
        {0.0f, 0}, {0.19f, 0}, {0.2f, 1},  // the float nearest 0.2 lies above 0.2
        {0.29f, 1}, {0.3f, 2},  {1.0f, 3},  {2.4f, 4}, {4.99f, 5},
        {5.0f, 6},  {9.99f, 6}, {10.0f, 7}, {1e30f, 7}, {nan, 7},
    };
    const int count = static_cast<int>(std::size(pixels));
    const std::uint8_t palette[8][3] = {{255, 255, 255}, {186, 227, 249}, {121, 203, 232}, {0, 116, 189},
                                        {239, 234, 47},  {243, 149, 24},  {232, 52, 24},   {89, 38, 63}};
    TestImage map(Form::Map8, count, 2, 0);
    TestImage delta(Form::F32, count, 2);
    for (int x = 0; x < count; ++x) {
        delta.Floats()[x] = delta.Floats()[count + x] = pixels[x].deltaE;
        map.Bytes()[count + x] = 1;  // the second row lies inside
    }
    // A source record without pixels is accepted here, and inside pixels then come out white.
    pqv::PQVImage white{nullptr, 0, 0, 0, 0, 0, 0};
    TestImage out(Form::Rgb8, count, 2);
    ASSERT_EQ(MakeOutDeltaImage(map.record, delta.record, white, {nullptr, 0, 0}, {nullptr, 0}, out.record, nullptr),
              GLS_OK);
    for (int x = 0; x < count; ++x) {
        SCOPED_TRACE(x);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(out.Bytes()[x * 3 + ch], palette[pixels[x].expectedClass][ch]);
            EXPECT_EQ(out.Bytes()[(count + x) * 3 + ch], 255);
        }
    }
}

TEST(MakeOutDeltaImage, GivenPaletteThresholdsAndSource)
{
    TestImage rgb = RandomRgb(4, 1, 7);
    TestImage map(Form::Map8, 4, 1, 0);
    map.Bytes()[3] = 1;
    TestImage delta(Form::F32, 4, 1);
    const float values[4] = {0.5f, 1.5f, 7.0f, 100.0f};
    std::copy(values, values + 4, delta.Floats());
    // Two thresholds separate three classes, one per colour: 0.5 takes the first, 1.5 the second
    // and 7.0 the third.
    const double thresholds[2] = {1.0, 2.0};
    const std::uint8_t colors[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    TestImage out(Form::Rgb8, 4, 1);
    ASSERT_EQ(MakeOutDeltaImage(map.record, delta.record, rgb.record, {colors, 3, 3}, {thresholds, 2}, out.record,
                                nullptr),
              GLS_OK);
    EXPECT_EQ(out.Bytes()[0], 1);
    EXPECT_EQ(out.Bytes()[3], 2);
    EXPECT_EQ(out.Bytes()[6], 3);
    // The fourth pixel is inside, so its difference of 100 does not matter and the source colour
    // is copied. Its first and last channels are bytes 9 and 11.
    EXPECT_EQ(out.Bytes()[9], rgb.Bytes()[9]);
    EXPECT_EQ(out.Bytes()[11], rgb.Bytes()[11]);
}

}  // namespace
