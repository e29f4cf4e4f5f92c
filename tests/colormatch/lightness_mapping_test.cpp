// Paper-tint removal, the lightness stretch, the guards where the stretch
// or the tint has nothing to scale by, and the neutral-axis clean-up.

#include <gtest/gtest.h>

#include "common/ccmatch/lightness_mapping.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::ListFrom;

// A neutral ramp plus one colour: black first, white last.
LabList Ramp(Lab black, Lab white, Lab probe)
{
    return {black, probe, white};
}

TEST(TintRemoval, ThresholdsAndScaling)
{
    const Lab black{10, 0, 0};
    const Lab white{95, 2, -3};
    // common black 10, white 95: mid 52.5, upper threshold 95 - 42.5 * 0.2 = 86.5,
    // lower threshold 10 + 42.5 * 0.2 = 18.5.
    struct Case {
        const char* name;
        Lab probe, expected;
    } cases[] = {
        {"at the upper threshold keeps a and b", {86.5f, 5, 5}, {86.5f, 5, 5}},
        {"halfway between threshold and white", {90.75f, 5, 5}, {90.75f, 4, 6.5f}},
        {"between the thresholds unchanged", {50, 5, 5}, {50, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabList out;
        ASSERT_EQ(RemoveTint(Ramp(black, white, c.probe), out, black, white, 20, 20, 10, 95), kOk);
        EXPECT_NEAR(out[1].a, c.expected.a, 1e-5);
        EXPECT_NEAR(out[1].b, c.expected.b, 1e-5);
        EXPECT_EQ(out[1].L, c.probe.L);
        EXPECT_NEAR(out[2].a, 0, 1e-6) << "the white becomes neutral";
        EXPECT_NEAR(out[2].b, 0, 1e-6);
    }

    const Lab tintedBlack{10, -4, 2};
    LabList out;
    ASSERT_EQ(RemoveTint(Ramp(tintedBlack, white, {14.25f, 1, 1}), out, tintedBlack, white, 20, 20, 10, 95), kOk);
    EXPECT_NEAR(out[1].a, 3, 1e-5);  // half the black's tint removed
    EXPECT_NEAR(out[1].b, 0, 1e-5);
    EXPECT_NEAR(out[0].a, 0, 1e-6);

    const Lab neutralWhite{95, 0, 0};
    ASSERT_EQ(RemoveTint(Ramp(black, neutralWhite, {93, 3, 4}), out, black, neutralWhite, 20, 20, 10, 95), kOk);
    EXPECT_EQ(out[1].a, 3);
    EXPECT_EQ(out[1].b, 4);
}

TEST(TintRemoval, NothingToScaleByIsRefusedNotNaN)
{
    // A white at or below the upper threshold: the division is by zero or
    // less, for the colours above the threshold.
    const Lab black{50, 0, 0};
    const Lab white{50, 2, 2};
    LabList out;
    EXPECT_EQ(RemoveTint(Ramp(black, white, {50.5f, 0, 0}), out, black, white, 20, 20, 50, 50), kRefused);
    EXPECT_EQ(RemoveTint(Ramp(black, white, {49.5f, 0, 0}), out, black, white, 20, 20, 50, 50), kRefused);
}

// A 5-node box that runs from black to white along the first channel.
LabList Box(float blackL, float whiteL)
{
    return ListFrom(5, [&](int r, int g, int b) {
        const float t = static_cast<float>(r + g + b) / 765.0f;
        return Lab{blackL + (whiteL - blackL) * t, static_cast<float>(g - b) / 8.0f, static_cast<float>(r - g) / 8.0f};
    });
}

TEST(LightnessMapping, StretchesTheTargetWhereTheDeviceReachesFurther)
{
    const LightnessParameters off{20, 20, 50, 50, false, false};
    struct Case {
        const char* name;
        float targetBlack, targetWhite, deviceBlack, deviceWhite;
        float newBlack, newWhite;
    } cases[] = {
        {"equal ends: nothing", 10, 95, 10, 95, 10, 95},
        {"lighter device white", 10, 93, 10, 96, 10, 96},
        {"darker device black", 10, 93, 4, 93, 4, 93},
        {"lighter device black: left to the compression", 10, 93, 15, 93, 10, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LabList target = Box(c.targetBlack, c.targetWhite);
        const LabList device = Box(c.deviceBlack, c.deviceWhite);
        LabList targetOut, deviceOut;
        ASSERT_EQ(MapLightness(target, device, targetOut, deviceOut, off), kOk);
        EXPECT_NEAR(targetOut.front().L, c.newBlack, 1e-4);
        EXPECT_NEAR(targetOut.back().L, c.newWhite, 1e-4);
        for (std::size_t k = 0; k < device.size(); ++k) ASSERT_EQ(deviceOut[k].L, device[k].L);
        // The knees stay put: mid 51.5, upper knee 72.25, lower knee 30.75.
        for (std::size_t k = 0; k < target.size(); ++k) {
            if (target[k].L >= 30.75f && target[k].L <= 72.25f) {
                ASSERT_EQ(targetOut[k].L, target[k].L) << k;
            }
        }
    }
}

TEST(LightnessMapping, FlatTargetCannotBeStretched)
{
    // White and black of the target at one lightness: the knees coincide.
    LabList target = Box(50, 50);
    const LabList device = Box(5, 96);
    LabList targetOut, deviceOut;
    EXPECT_EQ(MapLightness(target, device, targetOut, deviceOut, {20, 20, 50, 50, false, false}), kRefused);
}

TEST(LightnessMapping, BlackMatchingUsesTheDevicesReproduction)
{
    const LabList target = Box(10, 93);
    const LabList device = Box(4, 93);
    LabList targetOut, deviceOut;
    ASSERT_EQ(MapLightness(target, device, targetOut, deviceOut, {20, 20, 50, 50, false, true}), kOk);
    // The target's black lands on the device's reproduction of it.
    Lab reproduced;
    ASSERT_EQ(ReproduceOnDevice(target.front(), device, &reproduced), kOk);
    EXPECT_NEAR(reproduced.L, 10, 0.1);
    EXPECT_NEAR(targetOut.front().L, std::min(reproduced.L, 10.0f), 1e-4);
}

// Neutral axis from mid-grey to black: a parallelepiped whose grey diagonal
// is the neutral axis, with one thin slice of dark colours (between nodes
// of every coarser grid) pushed aside, so that the axis leaves the solid
// and comes back before the black.
LabList Folded()
{
    return ListFrom(33, [](int r, int g, int b) {
        Lab c{100.0f * static_cast<float>(r + g + b) / 765.0f, static_cast<float>(r - g) * 0.25f,
              static_cast<float>(g - b) * 0.25f};
        if (r + g + b == 24) c.a += 10;
        return c;
    });
}

TEST(NeutralAxis, CleanUpLeavesOneCrossing)
{
    const LabList folded = Folded();
    ASSERT_GT(CastRay(BuildMesh(folded), {50, 0, 0}, {0, 0, 0}).crossings, 1);
    LabList out;
    ASSERT_EQ(CleanNeutralAxis(folded, out), kOk);
    EXPECT_LE(CastRay(BuildMesh(out), {50, 0, 0}, {0, 0, 0}).crossings, 1);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k].L, folded[k].L);
    EXPECT_EQ(out.back().a, folded.back().a) << "the light end was not touched";

    const LabList straight = ListFrom(33, [](int r, int g, int b) {
        return Lab{100.0f * static_cast<float>(r + g + b) / 765.0f, static_cast<float>(r - g) * 0.25f,
                   static_cast<float>(g - b) * 0.25f};
    });
    ASSERT_EQ(CleanNeutralAxis(straight, out), kOk);
    for (std::size_t k = 0; k < out.size(); ++k) {
        ASSERT_EQ(out[k].a, straight[k].a);
        ASSERT_EQ(out[k].b, straight[k].b);
    }
    Lab black, white;
    NeutralAxisEnds(straight, &black, &white);
    EXPECT_NEAR(black.L, 0, 1e-3);
    EXPECT_NEAR(white.L, 100, 1e-3);
}

}  // namespace
