// Hue-linearity correction: the CIECAM02 hue against lcms2's model with the
// same viewing conditions, the blend bands, and what must not change.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <random>

#include "common/ccmatch/hue_correction.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;

TEST(HueCorrection, CiecamHueAgreesWithLcms2)
{
    cmsViewingConditions conditions;
    // This white is on a scale where Y is 100, while the one given to cmsLab2XYZ has Y = 1. That
    // is why the converted XYZ is multiplied by 100 before the forward model.
    conditions.whitePoint = {96.42, 100, 82.49};
    conditions.Yb = 20;
    conditions.La = 40;
    conditions.surround = AVG_SURROUND;  // F 1.0, c 0.69, Nc 1.0
    conditions.D_value = D_CALCULATE;
    cmsHANDLE model = cmsCIECAM02Init(nullptr, &conditions);
    ASSERT_NE(model, nullptr);
    const cmsCIEXYZ white{0.9642, 1.0, 0.8249};

    std::mt19937 random(21);
    std::uniform_real_distribution<float> L(25, 95), ab(-70, 70);
    int compared = 0;
    // Only compared colours are counted, so the skipped ones do not reduce the 300.
    while (compared < 300) {
        // Braces fix the order of the draws as L, a, b, so the fixed seed gives the same colours
        // each run.
        const Lab c{L(random), ab(random), ab(random)};
        // Stay where both Lab inversions take the cube (no linear segment).
        const double fy = (c.L + 16) / 116.0;
        // The cube applies above 6/29, about 0.207, and 0.21 leaves a small margin. L = 25 with b
        // = 70 gives 0.353 - 0.35 = 0.003 and is skipped.
        if (fy + c.a / 500.0 < 0.21 || fy - c.b / 200.0 < 0.21) continue;
        double hue;
        ASSERT_TRUE(CiecamHue(c, kEngineViewing, &hue));
        const cmsCIELab lab{c.L, c.a, c.b};
        cmsCIEXYZ xyz;
        cmsLab2XYZ(&white, &xyz, &lab);
        xyz.X *= 100;
        xyz.Y *= 100;
        xyz.Z *= 100;
        cmsJCh jch;
        cmsCIECAM02Forward(model, &xyz, &jch);
        // CiecamHue may return a negative angle where lcms2 counts from 0 to 360: -75 becomes 285.
        const double mine = hue < 0 ? hue + 360 : hue;
        ASSERT_NEAR(mine, jch.h, 1e-3) << c.L << " " << c.a << " " << c.b;
        ++compared;
    }
    cmsCIECAM02Done(model);
}

TEST(HueCorrection, BlendBands)
{
    // In the yellow core the result is the CIELAB hue plus 3.875, so 80 gives 83.875. In the blue
    // core it is the CIELUV hue, taken below 180, plus 8.640001: 270 becomes -90 and then -81.36.
    // Halfway up the yellow ramp both hues weigh half: 0.5 * 73.875 + 0.5 * 83.55 = 78.71.
    struct Case {
        const char* name;
        double hcam, hab, huv, expected;
    } cases[] = {
        {"yellow core lower edge: CIELAB hue", 90.0, 80.0, 0, 83.875},
        {"yellow core upper edge", 105.0, 95.0, 0, 98.875},
        {"yellow band lower bound excluded", 77.1, 60.0, 0, 77.1},
        {"yellow band upper bound excluded", 118.83, 60.0, 0, 118.83},
        {"yellow ramp halfway", 77.1 + 12.900002 / 2, 70.0, 0, 0.5 * 73.875 + 0.5 * (77.1 + 12.900002 / 2)},
        {"blue core: CIELUV hue", -75.0, 0, 270.0, -90.0 + 8.640001},
        {"blue core edge", -85.0, 0, 100.0, 108.640001},
        {"blue band bound excluded", -47.27, 0, 270.0, -47.27},
        {"blue band lower bound excluded", -100.92, 0, 270.0, -100.92},
        {"elsewhere CIECAM02", 10.0, 50.0, 200.0, 10.0},
        {"result brought below 180", 105.0, 179.0, 0, 182.875 - 360.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(BlendHue(c.hcam, c.hab, c.huv), c.expected, 1e-9);
    }
}

TEST(HueCorrection, KeepsLightnessChromaAndNeutrals)
{
    LabList colours = cmtest::SrgbList(9);
    // The order of these three matters: the checks after the loop find this near-black at size - 3
    // and the grey at the back.
    colours.push_back({0.0000005f, 0, 0});
    colours.push_back({0, 0, 0});
    colours.push_back({63, 0, 0});
    LabList out;
    ASSERT_EQ(CorrectHue(colours, out, kEngineViewing), kOk);
    ASSERT_EQ(out.size(), colours.size());
    int hueChanged = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        const Lab& in = colours[i];
        if (std::fabs(in.L) <= 1e-6f && std::fabs(in.a) <= 1e-6f && std::fabs(in.b) <= 1e-6f) {
            EXPECT_EQ(out[i].L, 0);
            EXPECT_EQ(out[i].a, 0);
            continue;
        }
        EXPECT_EQ(out[i].L, in.L);
        // The tolerance grows with chroma: at 50 it is 0.0051.
        EXPECT_NEAR(Chroma(out[i]), Chroma(in), 1e-4 * (1 + Chroma(in)));
        // Hue means little close to the neutral axis, so those colours are not counted. The count
        // guards against a correction that changes nothing.
        if (Chroma(in) > 1 && std::fabs(HueDegrees(out[i]) - HueDegrees(in)) > 0.5) ++hueChanged;
    }
    EXPECT_EQ(out.back().a, 0);
    EXPECT_EQ(out.back().b, 0);
    // A lightness of 0.0000005 is under the 1e-6 threshold and must come out as exactly zero.
    EXPECT_EQ(out[out.size() - 3].L, 0);
    EXPECT_GT(hueChanged, 100);
}

// The first colour is ordinary, so one bad colour is enough to refuse the list. For the second,
// 17/116 = 0.147 leads to 0.147 - 0.6 and 0.147 - 1.5, both negative, and so to negative X and Z.
TEST(HueCorrection, NegativeAchromaticResponseRefuses)
{
    // Far outside real colours, the cone responses go negative.
    const LabList colours = {{50, 10, 10}, {1, -300, 300}};
    LabList out;
    EXPECT_EQ(CorrectHue(colours, out, kEngineViewing), kRefused);
}

}  // namespace
