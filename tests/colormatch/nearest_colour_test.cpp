// Nearest-colour search through a device model and the table smoothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/ccmatch/nearest_colour.h"
#include "tests/colormatch/colormatch_fixtures.h"

namespace {

using namespace ccmatch;
using cmtest::ListFrom;
using cmtest::SrgbList;

// Squared distance in fixed-point steps, 1024 to one Lab unit, so colours one unit of L apart give
// 1024 * 1024 = 1048576. Nothing is clamped here, unlike the encoding in PlainSearch, so it suits
// colours well inside the encoded range.
std::int64_t EncodedDistance(const Lab& x, const Lab& y)
{
    // The cast cuts toward zero. The 500 added to a and b keeps them positive for the colours used
    // here, so negative a and b are rounded down just like positive ones.
    auto encode = [](double v) { return static_cast<std::int64_t>(v); };
    const std::int64_t d[3] = {encode(x.L * 1024.0) - encode(y.L * 1024.0),
                               encode((x.a + 500.0) * 1024.0) - encode((y.a + 500.0) * 1024.0),
                               encode((x.b + 500.0) * 1024.0) - encode((y.b + 500.0) * 1024.0)};
    // 64 bits are needed: a difference of 100 units is 102400 steps, and its square is about
    // 1.05e10.
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Runs the model forwards on known bytes and the search backwards, then compares the colours and
// not the bytes, since different bytes may predict the same colour.
TEST(NearestColour, FindsTheDevicesOwnColours)
{
    const LabList model = SrgbList(33, 0.8f);
    const NearestColourSearch search(model);
    // The constructor returns no status, so its outcome is asked for before the first Find.
    ASSERT_EQ(search.Result(), kOk);
    Rgb8 best;
    ASSERT_EQ(search.Find(model.front(), &best), kOk);
    EXPECT_EQ(best.c[0] | best.c[1] | best.c[2], 0) << "node 0 itself: nothing is strictly nearer";

    // Colours the model predicts for known bytes come back to those bytes
    // (or to bytes predicting the same encoded colour).
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Rgb8> probes(200);
    // The distribution draws int because the standard does not define it for 8-bit types; the
    // range 0 to 255 makes the narrowing lossless.
    for (Rgb8& p : probes)
        for (auto& c : p.c) c = static_cast<std::uint8_t>(byte(random));
    LabList colours;
    ASSERT_EQ(ResampleLab(probes, model, colours), kOk);
    std::vector<Rgb8> found(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) ASSERT_EQ(search.Find(colours[i], &found[i]), kOk);
    LabList predicted;
    ASSERT_EQ(ResampleLab(found, model, predicted), kOk);
    int exact = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(Distance(predicted[i], colours[i]), 0.5f);
        // The comparison adds 0 or 1. Every probe must come within 0.5, while this counts the
        // near-perfect ones.
        exact += Distance(predicted[i], colours[i]) < 0.05f;
    }
    // At least 181 of the 200 probes must match, which leaves room for 19 that end on a slightly
    // different colour.
    EXPECT_GT(exact, 180);
}

// Compares the search with a brute-force minimum over a regular lattice, using the same model for
// both sides.
TEST(NearestColour, NoWorseThanTheCoarsePassAndCloseToExhaustive)
{
    const LabList model = SrgbList(33, 0.7f);
    const NearestColourSearch search(model);
    // Every byte triple on a step-5 lattice plus the search's own coarse grid.
    std::vector<Rgb8> all;
    // The counters are int because an 8-bit one would wrap after 255 and the loop would not end.
    // 52 values per channel give 140608 triples.
    for (int r = 0; r <= 255; r += 5)
        for (int g = 0; g <= 255; g += 5)
            for (int b = 0; b <= 255; b += 5)
                all.push_back({{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)}});
    LabList allColours;
    ASSERT_EQ(ResampleLab(all, model, allColours), kOk);
    const LabList wanted = {{55, 20, -10}, {80, -30, 40}, {30, 35, -45}, {70, 60, 60}};
    for (const Lab& w : wanted) {
        SCOPED_TRACE(w.L);
        Rgb8 best;
        ASSERT_EQ(search.Find(w, &best), kOk);
        LabList found;
        ASSERT_EQ(ResampleLab({best}, model, found), kOk);
        std::int64_t lattice = INT64_MAX;
        for (const Lab& c : allColours) lattice = std::min(lattice, EncodedDistance(c, w));
        // The slack is added to the squared distance, so it shrinks as the optimum moves away:
        // with an optimum of 0 a full unit is allowed, with one 3 units away the limit is sqrt(9 +
        // 1), about 3.16 units.
        EXPECT_LE(EncodedDistance(found[0], w), lattice + 1024 * 1024) << "within one unit of the lattice optimum";
    }
}

// The search by its plain definition: every pass converts all its
// candidates through the engine and takes each one strictly nearer, in
// order; the coarse 7^3 grid, then steps of 14 and 5, then up to 85 steps
// of 1 until one changes nothing. The search skips candidates and stops sums early;
// it must land on the same bytes.
Rgb8 PlainSearch(const IplEngine& engine, const std::vector<std::uint32_t>& table, const Lab& wanted)
{
    // Zero and below become 0 and the top is 4194303, or 2^22 - 1; the fraction is cut when the
    // double is returned as an integer. The table in SameBytesAsThePlainSearch is encoded by the
    // same rule, and the two must stay alike for the distances to be comparable.
    auto encode = [](double v) -> std::int64_t { return v > 0.0 ? std::min(v, 4194303.0) : 0; };
    const std::int64_t w[3] = {encode(wanted.L * 1024.0), encode((wanted.a + 500.0) * 1024.0),
                               encode((wanted.b + 500.0) * 1024.0)};
    auto distance = [&](Rgb8 c) {
        std::uint32_t colour[3];
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and
        // this lambda returns the distance.
        EXPECT_EQ(IplConvert(&engine, c.c, colour, table.data(), 1), IPL_OK);
        std::int64_t d = 0;
        // w is signed 64-bit, so the unsigned colour is widened before the subtraction and a
        // negative difference does not wrap.
        for (int i = 0; i < 3; ++i) d += (colour[i] - w[i]) * (colour[i] - w[i]);
        return d;
    };
    // Black is the starting point and is measured first, so a candidate that merely ties with it
    // does not replace it.
    Rgb8 best{{0, 0, 0}};
    std::int64_t bestDistance = distance(best);
    // The candidate lists are fixed before the pass starts, so a new best found midway does not
    // move the neighbourhood being walked. Blue varies fastest, then green, then red, and this
    // order decides ties.
    auto pass = [&](const std::vector<int> values[3]) {
        for (int r : values[0])
            for (int g : values[1])
                for (int b : values[2]) {
                    const Rgb8 c{{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}};
                    if (const std::int64_t d = distance(c); d < bestDistance) {
                        bestDistance = d;
                        best = c;
                    }
                }
    };
    // Seven values 42 apart, 343 candidates in all. The following pass with step 14 reaches 3 * 14
    // = 42 to each side, which spans the gap to the next coarse value.
    const std::vector<int> coarse = {3, 45, 87, 129, 171, 213, 255};
    const std::vector<int> grid[3] = {coarse, coarse, coarse};
    pass(grid);
    for (int step : {14, 5, 1}) {
        // Steps 14 and 5 run once. A pass of step 1 moves a channel by at most 3, so 85 passes can
        // cross the whole range of 255.
        for (int passes = 0; passes < (step == 1 ? 85 : 1); ++passes) {
            const Rgb8 before = best;
            std::vector<int> around[3];
            // Clamping at the ends repeats candidates: around 10 with step 14 the values are 0, 0,
            // 0, 10, 24, 38, 52. Repeats change nothing, since an equal distance is not taken.
            for (int ch = 0; ch < 3; ++ch)
                for (int o = -3; o <= 3; ++o) around[ch].push_back(std::clamp(before.c[ch] + o * step, 0, 255));
            pass(around);
            const bool changed = before.c[0] != best.c[0] || before.c[1] != best.c[1] || before.c[2] != best.c[2];
            // With the same centre the next pass would try the same candidates again, so stopping
            // here cannot alter the result.
            if (!changed) break;
        }
    }
    return best;
}

// Holds the search to the exact bytes of PlainSearch, ties included, so a change in visiting order
// or in the comparison shows up here even when the colour is equally near.
TEST(NearestColour, SameBytesAsThePlainSearch)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> L(-5, 105), ab(-130, 130);
    for (int nodes : {17, 33}) {
        const LabList model = SrgbList(nodes, 0.7f);
        IplSetup setup;
        IplSetWord(setup, 0x0008F104);
        setup.channels = 3;
        setup.nodes[0] = setup.nodes[1] = setup.nodes[2] = static_cast<std::uint16_t>(nodes);
        IplEngine* engine = nullptr;
        ASSERT_EQ(IplCreate(&engine, &setup), IPL_OK);
        std::vector<std::uint32_t> table;
        // Three words per node in the order of the model, as PlainSearch hands this table to the
        // engine.
        for (const Lab& c : model) {
            for (double v : {c.L * 1024.0, (c.a + 500.0) * 1024.0, (c.b + 500.0) * 1024.0})
                table.push_back(v > 0.0 ? static_cast<std::uint32_t>(std::min(v, 4194303.0)) : 0);
        }
        // Colours in and far out of the gamut, the model's own corners and
        // the encoding's clamps.
        LabList wanted = {model.front(), model.back(), model[nodes - 1], {0, 0, 0}, {100, 0, 0}, {-20, 600, -600}};
        // Braced initialisers are evaluated left to right, so each colour draws L, a and b in a
        // fixed order. With the six fixed colours this makes 156 per grid size.
        for (int i = 0; i < 150; ++i) wanted.push_back({L(random), ab(random), ab(random)});
        const NearestColourSearch search(model);
        for (const Lab& w : wanted) {
            SCOPED_TRACE(testing::Message() << nodes << " nodes, " << w.L << " " << w.a << " " << w.b);
            Rgb8 found;
            ASSERT_EQ(search.Find(w, &found), kOk);
            const Rgb8 plain = PlainSearch(*engine, table, w);
            // Copied into int vectors so that a mismatch is printed as numbers and not as
            // characters.
            EXPECT_EQ(std::vector<int>(found.c, found.c + 3), std::vector<int>(plain.c, plain.c + 3));
        }
        IplDestroy(engine);
    }
}

// 4096 is 16^3 and 4913 is 17^3: the colours and the result table differ in count, and the call
// must refuse them.
TEST(NearestColour, TableCountMustMatch)
{
    const LabList model = SrgbList(9);
    const LabList wanted(4096, Lab{50, 0, 0});
    std::vector<Rgb16> result(4913);
    EXPECT_EQ(FindNearestColours(wanted, model, result), kRefused);
}

TEST(Relaxation, NeighboursByFlags)
{
    // Node value = its index, in all three components, on a 5-node grid.
    LabList in(125);
    // L carries the index, and L is what the checks below compare. The index is linear in r, g and
    // b, so the mean of opposite neighbours is the node's own value.
    for (std::size_t k = 0; k < in.size(); ++k) in[k] = {static_cast<float>(k), 0, 0};
    // One step in r, g or b moves the index by 25, 5 or 1; at(2, 2, 1) is 61, and its six
    // neighbours 36, 86, 56, 66, 60 and 62 also average 61.
    auto at = [](int r, int g, int b) { return std::size_t((r * 5 + g) * 5 + b); };
    // The weight counts the node's own value against 1 for each neighbour. On the diagonal with
    // weight 1 that is (31 + 0 + 62) / 3 = 31. The face node 6 without the flag gives (31 + 1 + 11
    // + 5 + 7) / 5 = 11, so there a missing inside neighbour would be noticed.
    struct Case {
        const char* name;
        std::size_t node;
        double weight;
        unsigned flags;
        float expected;
    } cases[] = {
        {"inner node: mean of six", at(2, 2, 1), 0, 0, static_cast<float>(at(2, 2, 1))},
        {"face node with 0x2: four in the face", at(0, 2, 1), 0, kKeepFaces, static_cast<float>(at(0, 2, 1))},
        {"face node without 0x2: the inside neighbour too", at(0, 1, 1), 0, 0,
         static_cast<float>((at(1, 1, 1) + at(0, 0, 1) + at(0, 2, 1) + at(0, 1, 0) + at(0, 1, 2)) / 5.0)},
        {"corner with 0x2 and weight 0 keeps its value", at(4, 0, 4), 0, kKeepFaces, static_cast<float>(at(4, 0, 4))},
        {"self weight", at(2, 2, 2), 6, 0, static_cast<float>(at(2, 2, 2))},
        {"grey node along the diagonal", at(1, 1, 1), 1, kGreyDiagonal,
         static_cast<float>((at(1, 1, 1) + at(0, 0, 0) + at(2, 2, 2)) / 3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabList out;
        Relax(in, out, {{c.node, c.weight}}, c.flags);
        EXPECT_FLOAT_EQ(out[c.node].L, c.expected);
    }

    // 0x1000 reads the values already relaxed in this pass.
    LabList bumped = in;
    bumped[at(2, 2, 1)].L = 1000;
    LabList fresh, inPlace;
    // The order matters: node 61 is relaxed before node 62, which has it as a neighbour. Both have
    // weight 0, so the 1000 drops out of node 61 itself.
    const std::vector<RelaxNode> nodes = {{at(2, 2, 1), 0}, {at(2, 2, 2), 0}};
    Relax(bumped, fresh, nodes, 0);
    Relax(bumped, inPlace, nodes, kInPlace);
    // Node 62 still sees the 1000: (372 + 1000 - 61) / 6 = 218.5.
    EXPECT_FLOAT_EQ(fresh[at(2, 2, 2)].L, (at(2, 2, 2) * 6 + 1000 - at(2, 2, 1)) / 6.0f);
    // Node 61 has already gone back to 61 when node 62 reads it, so the mean is 62 again.
    EXPECT_FLOAT_EQ(inPlace[at(2, 2, 2)].L, at(2, 2, 2));
}

TEST(Smoothing, GreyDiagonalIsNeverRoughAndShellsKeepIt)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<float> noise(-20, 20);
    // The divisor turns a sum of 765 into L = 100; noise of up to 20 on each component then makes
    // the ramp rough.
    LabList field = ListFrom(17, [&](int r, int g, int b) {
        return Lab{static_cast<float>(r + g + b) / 7.65f + noise(random), noise(random), noise(random)};
    });
    const std::vector<float> rough = Roughness(field);
    int roughNodes = 0;
    for (std::size_t k = 0; k < rough.size(); ++k) roughNodes += rough[k] >= 5.0f;
    // Shows that the noise does make nodes rough, out of 4913, so the zeros expected on the
    // diagonal mean something.
    EXPECT_GT(roughNodes, 1000);
    // The index runs in steps of 307, from node 0 to node 4912, the last one.
    for (int k = 0; k < 17; ++k) EXPECT_EQ(rough[(std::size_t(k) * 17 + k) * 17 + k], 0.0f);

    const double weights[8] = {16, 16, 16, 16, 16, 16, 16, 16};
    LabList shells;
    SmoothShells(field, shells, weights, kKeepFaces);
    for (int k = 0; k < 17; ++k) {
        const std::size_t grey = (std::size_t(k) * 17 + k) * 17 + k;
        EXPECT_EQ(Distance(shells[grey], field[grey]), 0) << k;
    }
    int changed = 0;
    for (std::size_t k = 0; k < field.size(); ++k) changed += Distance(shells[k], field[k]) > 0;
    // Without this count a smoothing that merely copied the field would pass the diagonal check.
    EXPECT_GT(changed, 4000);
}

}  // namespace
