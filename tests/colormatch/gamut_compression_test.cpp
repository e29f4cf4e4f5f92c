// Inner gamut percentages, the knee curve and the compression of target
// colours into the device gamut.

#include <gtest/gtest.h>

#include "common/ccmatch/gamut_compression.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::BoxList;
using cmtest::SrgbList;

constexpr ShrinkSettings kAll90{90, 90, {{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}}};

TEST(InnerGamut, EqualPercentagesShrinkEveryNodeToThatShare)
{
    const LabList device = SrgbList(33, 0.8f);
    const Lab focal{(device.back().L + device.front().L) / 2, 0, 0};
    const auto anchors = BuildAnchors(device, focal, kAll90);
    for (int k = 0; k + 1 < 6; ++k) EXPECT_LE(anchors[k].hue, anchors[k + 1].hue);
    for (const HueAnchor& a : anchors) {
        EXPECT_LE(a.level[0], a.level[2]);
        EXPECT_LE(a.level[2], a.level[4]);
    }
    LabList inner;
    BuildInnerGamut(device, inner, focal, anchors);
    for (std::size_t k = 0; k < device.size(); ++k) {
        ASSERT_NEAR(inner[k].L, focal.L + 0.9f * (device[k].L - focal.L), 1e-3) << k;
        ASSERT_NEAR(inner[k].a, 0.9f * device[k].a, 1e-3) << k;
        ASSERT_NEAR(inner[k].b, 0.9f * device[k].b, 1e-3) << k;
    }
}

// Six anchors sharing their levels 0, 20, 40, 70, 100.
std::array<HueAnchor, 6> Anchors(const int percent[6][5])
{
    const double hues[6] = {10, 70, 130, 190, 250, 310};
    std::array<HueAnchor, 6> anchors;
    for (int k = 0; k < 6; ++k) {
        anchors[k] = {hues[k], {0, 20, 40, 70, 100}, {}};
        for (int i = 0; i < 5; ++i) anchors[k].percent[i] = percent[k][i];
    }
    return anchors;
}

TEST(InnerGamut, PercentageBetweenAnchorsAndLevels)
{
    const int byHue[6][5] = {{80, 80, 80, 80, 80}, {95, 95, 95, 95, 95}, {90, 90, 90, 90, 90},
                             {90, 90, 90, 90, 90}, {90, 90, 90, 90, 90}, {60, 60, 60, 60, 60}};
    const int byLevel[6][5] = {{50, 60, 70, 80, 90}, {50, 60, 70, 80, 90}, {50, 60, 70, 80, 90},
                               {50, 60, 70, 80, 90}, {50, 60, 70, 80, 90}, {50, 60, 70, 80, 90}};
    struct Case {
        const char* name;
        const int (*percent)[5];
        double L, hue, expected;
    } cases[] = {
        {"at an anchor", byHue, 50, 10, 80},
        {"between two anchors", byHue, 50, 40, 87.5},
        {"below the first anchor: across 360", byHue, 50, 5, (55 * 80 + 5 * 60) / 60.0},
        {"above the last anchor", byHue, 50, 350, (40 * 80 + 20 * 60) / 60.0},
        {"between two levels", byLevel, 30, 100, 65},
        {"at a level", byLevel, 70, 100, 80},
        {"lighter than white", byLevel, 110, 100, 90},
        {"darker than black", byLevel, -10, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ShrinkPercent(Anchors(c.percent), c.L, c.hue), c.expected, 1e-9);
    }
}

TEST(Compression, KneeCurveIsLinearWithoutHold)
{
    const KneeSettings knee{3, 3, 0};
    for (double v : {0.5, 1.0, 2.5, 4.0, 7.3, 10.0}) {
        EXPECT_NEAR(KneeCurve(v, 4.0, 10.0, knee), v * 0.4, 1e-12) << v;
    }
}

TEST(Compression, BringsTargetColoursIntoTheDevice)
{
    const LabList device = BoxList(9, {10, -40, -40}, {90, 40, 40});
    const LabList target = BoxList(17, {5, -70, -60}, {95, 60, 70});
    const Lab deviceFocal{50, 0, 0};
    LabList inner, out;
    BuildInnerGamut(device, inner, deviceFocal, BuildAnchors(device, deviceFocal, kAll90));
    const Lab focal{50, 0, 0};
    Compress(target, device, inner, out, focal, {3, 3, 0});
    const Mesh deviceMesh = BuildMesh(device);
    const Mesh innerMesh = BuildMesh(inner);
    int moved = 0;
    for (std::size_t k = 0; k < target.size(); ++k) {
        SCOPED_TRACE(k);
        const RayResult check = CastRay(deviceMesh, focal, out[k]);
        ASSERT_TRUE(check.flag != 1 || Distance(check.point, out[k]) < 1e-3) << "inside the device or on it";
        if (CastRay(innerMesh, focal, target[k]).flag != 1) {
            ASSERT_EQ(Distance(out[k], target[k]), 0) << "inside the inner gamut";
            continue;
        }
        ++moved;
        // Along the ray from the focal point.
        const float t = Distance(out[k], focal) / Distance(target[k], focal);
        ASSERT_NEAR(out[k].a, target[k].a * t, 1e-3);
        ASSERT_NEAR(out[k].L - focal.L, (target[k].L - focal.L) * t, 1e-3);
    }
    EXPECT_GT(moved, 1000);

    // A device that covers the target leaves it alone.
    LabList same;
    Compress(device, target, inner, same, focal, {3, 3, 0});
    for (std::size_t k = 0; k < device.size(); ++k) ASSERT_EQ(Distance(same[k], device[k]), 0) << k;
}

}  // namespace
