// Hue leaves and sectors, the switches, the hue-order check and the edges
// laid onto the device.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/ccmatch/corner_colours.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::SrgbList;

std::size_t At(int r, int g, int b)
{
    return (std::size_t(r) * 17 + g) * 17 + b;
}

TEST(HueLeaves, SectorsAndGreyDiagonalCoverEveryNodeOnce)
{
    std::vector<int> seen(4913, 0);
    for (int k = 0; k < kCornerCount; ++k) {
        const std::vector<SectorPair> pairs = SectorPairs(k);
        ASSERT_EQ(pairs.size(), static_cast<std::size_t>(kSectorSize));
        for (const SectorPair& p : pairs) {
            ASSERT_GE(p.entry, 0);
            ASSERT_LT(p.entry, kLeafSize);
            ++seen[p.node];
        }
        // Each sector starts with its own leaf.
        const auto leaf = LeafNodes(k);
        EXPECT_EQ(pairs.front().node, leaf[pairs.front().entry]);
    }
    for (int k = 0; k < 17; ++k) ++seen[At(k, k, k)];
    for (std::size_t node = 0; node < seen.size(); ++node) ASSERT_EQ(seen[node], 1) << node;
}

TEST(HueLeaves, CornerNodesAndLeafOrder)
{
    // Entry 16 is the pair (0, 16): the corner itself.
    const std::size_t corners[kCornerCount] = {4624, 4896, 272, 288, 16, 4640};
    for (int k = 0; k < kCornerCount; ++k) {
        const auto leaf = LeafNodes(k);
        EXPECT_EQ(leaf[16], corners[k]) << k;
        EXPECT_EQ(leaf[0], 0u) << "(0, 0) is black";
        EXPECT_EQ(leaf[kLeafSize - 1], 4912u) << "(16, 16) is white";
    }
    EXPECT_EQ(LeafNodes(0)[17], At(1, 1, 1));  // (1, 1)
    EXPECT_EQ(LeafNodes(1)[18], At(2, 2, 1));  // (1, 2): yellow (j, j, i)
}

// Fit switches in corner order: red, yellow, green, cyan, blue, magenta.
CCMatchOption Options(std::array<std::int32_t, 6> f = {0, 0, 0, 0, 0, 0}, std::int32_t keepYellow = 0)
{
    return {0, 0, keepYellow, f[0], f[2], f[4], f[3], f[5], f[1], 0};
}

TEST(HueLeaves, SwitchValues)
{
    const LabList target = SrgbList(17, 0.8f);
    const LabList device = SrgbList(33, 0.6f);
    LabList out;
    EXPECT_EQ(MoveHueLeaves(target, device, out, Options({2, 2, 2, 2, 2, 2})), kRefused);
    EXPECT_EQ(LayEdges(target, device, out, Options({0, 0, 0, 0, 0, 0}, 2)), kRefused);

    // Everything off: nothing moves.
    ASSERT_EQ(MoveHueLeaves(target, device, out, Options()), kOk);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(Distance(out[k], target[k]), 0) << k;
    ASSERT_EQ(LayEdges(target, device, out, Options()), kOk);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(Distance(out[k], target[k]), 0) << k;

    // One switch 0 makes the others (2 counts as on) valid: five corners move.
    ASSERT_EQ(MoveHueLeaves(target, device, out, Options({0, 2, 2, 2, 2, 2})), kOk);
    const std::size_t corners[kCornerCount] = {4624, 4896, 272, 288, 16, 4640};
    EXPECT_EQ(Distance(out[corners[0]], target[corners[0]]), 0) << "red stays";
    for (int k = 1; k < kCornerCount; ++k) {
        // Where the device is less chromatic, only the lightness moves.
        EXPECT_GT(Distance(out[corners[k]], target[corners[k]]), 1) << k;
        EXPECT_NEAR(Chroma(out[corners[k]]), Chroma(target[corners[k]]), 1e-3) << k;
    }
    for (int k = 0; k < 17; ++k) EXPECT_EQ(Distance(out[At(k, k, k)], target[At(k, k, k)]), 0);
}

TEST(HueLeaves, CornersInsideTheDeviceStay)
{
    // Every corner of the smaller target but yellow (which lies just above
    // the device's light end) is inside the device.
    const LabList target = SrgbList(17, 0.5f);
    const LabList device = SrgbList(33, 0.9f);
    LabList out;
    ASSERT_EQ(MoveHueLeaves(target, device, out, Options({1, 0, 1, 1, 1, 1})), kOk);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_LT(Distance(out[k], target[k]), 1e-3) << k;
}

TEST(HueLeaves, HueOrderOfTheCornersIsChecked)
{
    LabList target = SrgbList(17, 0.8f);
    const LabList device = SrgbList(33, 0.8f);
    auto setHue = [&](std::size_t node, double degrees) {
        const float c = Chroma(target[node]);
        target[node].a = static_cast<float>(c * std::cos(degrees * 3.141592653589793 / 180));
        target[node].b = static_cast<float>(c * std::sin(degrees * 3.141592653589793 / 180));
    };
    setHue(4624, 170);  // red
    setHue(4896, 190);  // yellow
    LabList out;
    EXPECT_EQ(LayEdges(target, device, out, Options()), kDegenerate);
    EXPECT_EQ(MoveHueLeaves(target, device, out, Options()), kDegenerate);

    LabList grey = SrgbList(17, 0.8f);
    grey[288] = {60, 0, 0};  // a cyan corner without chroma
    EXPECT_EQ(LayEdges(grey, device, out, Options()), kDegenerate);
}

TEST(SecondaryEdges, KeepYellowLaysTheEdgeOntoTheDevice)
{
    const LabList target = SrgbList(17, 0.8f);
    const LabList device = SrgbList(33, 0.6f);
    LabList out;
    ASSERT_EQ(LayEdges(target, device, out, Options({0, 0, 0, 0, 0, 0}, 1)), kOk);
    // Every node of the target's yellow-to-white edge but white lies on the
    // device's yellow-to-white polyline.
    for (int a = 0; a < 16; ++a) {
        const Lab& node = out[At(16, 16, a)];
        float nearest = 1e9f;
        for (int s = 0; s < 32; ++s) {
            const Lab& p = device[(std::size_t(32) * 33 + 32) * 33 + s];
            const Lab& q = device[(std::size_t(32) * 33 + 32) * 33 + s + 1];
            for (int m = 0; m <= 100; ++m) {
                const float t = static_cast<float>(m) / 100.0f;
                nearest = std::min(nearest, Distance(node, {p.L + t * (q.L - p.L), p.a + t * (q.a - p.a), p.b + t * (q.b - p.b)}));
            }
        }
        EXPECT_LT(nearest, 1e-3f) << a;
    }
    EXPECT_EQ(Distance(out[4912], target[4912]), 0) << "white keeps the target's white";
    EXPECT_EQ(Distance(out[At(16, 0, 0)], target[At(16, 0, 0)]), 0) << "red has no edge switch";
}

}  // namespace
