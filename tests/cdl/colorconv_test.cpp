// Spectral conversion and colour differences against published data and
// lcms2's difference formulas.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "src/cdl/libs/qunicdl.h"

namespace {

// Two CIELAB colours and the CIEDE2000 difference expected between them. The rows of kSharma fill
// these fields by position, so reordering the members would silently scramble the table.
struct Pair {
    double L1, a1, b1, L2, a2, b2, de00;
};

// Sharma, Wu and Dalal (2005), the CIEDE2000 test data, Table 1.
const Pair kSharma[] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

// Wraps VRXCDL_DeltaE for calls that must succeed. It uses EXPECT rather than ASSERT because a
// gtest ASSERT can only be used in a function returning void. Refused arguments are tested by
// calling VRXCDL_DeltaE directly.
double DeltaE(uint32_t type, const double c1[3], const double c2[3])
{
    // A colour difference cannot be negative, so -1 stands out if the call fails without writing a
    // result.
    double out = -1;
    EXPECT_EQ(VRXCDL_DeltaE(type, c1[0], c1[1], c1[2], c2[0], c2[1], c2[2], &out), 0u);
    return out;
}

TEST(DeltaE, Ciede2000OnThePublishedPairs)
{
    for (size_t i = 0; i < std::size(kSharma); ++i) {
        const Pair& p = kSharma[i];
        const double c1[] = {p.L1, p.a1, p.b1}, c2[] = {p.L2, p.a2, p.b2};
        const double ours = DeltaE(2, c1, c2);
        // The table is rounded to four decimals, so half a unit of the last digit is the tightest
        // tolerance it supports. The comparison with lcms2 below has no such rounding and can ask
        // for 1e-9.
        EXPECT_NEAR(ours, p.de00, 5e-5) << "pair " << i + 1;
        const cmsCIELab lab1{p.L1, p.a1, p.b1}, lab2{p.L2, p.a2, p.b2};
        EXPECT_NEAR(ours, cmsCIE2000DeltaE(&lab1, &lab2, 1, 1, 1), 1e-9) << "pair " << i + 1;
    }
}

// All formulas against lcms2 on random colours within the accepted ranges.
TEST(DeltaE, FormulasAgreeWithLcms2)
{
    // A fixed seed repeats the same colours from run to run, so a failure can be reproduced.
    std::mt19937 random(20050101);
    std::uniform_real_distribution<double> lightness(0.5, 100), chroma(-128, 128), small(-3, 3);
    for (int i = 0; i < 2000; ++i) {
        // Braced initialisers are evaluated left to right, so the three draws come in a defined
        // order.
        double c1[] = {lightness(random), chroma(random), chroma(random)};
        double c2[3];
        if (i % 2) {  // near pairs as well as far ones
            // Without the clamp, a step of up to 3 could leave the accepted range, and the call
            // would return 304 instead of a difference.
            c2[0] = std::clamp(c1[0] + small(random), 0.0, 100.0);
            c2[1] = std::clamp(c1[1] + small(random), -128.0, 128.0);
            c2[2] = std::clamp(c1[2] + small(random), -128.0, 128.0);
        } else {
            c2[0] = lightness(random);
            c2[1] = chroma(random);
            c2[2] = chroma(random);
        }
        const cmsCIELab lab1{c1[0], c1[1], c1[2]}, lab2{c2[0], c2[1], c2[2]};
        // The type numbers are 0 for the plain Euclidean distance, 2 for CIEDE2000, 3 for CMC 2:1
        // and 4 for CMC 1:1. Type 1, CIE94, is left to the next test because its weighting differs
        // from that of lcms2.
        EXPECT_NEAR(DeltaE(0, c1, c2), cmsDeltaE(&lab1, &lab2), 1e-9);
        EXPECT_NEAR(DeltaE(2, c1, c2), cmsCIE2000DeltaE(&lab1, &lab2, 1, 1, 1), 1e-9);
        EXPECT_NEAR(DeltaE(3, c1, c2), cmsCMCdeltaE(&lab1, &lab2, 2, 1), 1e-9);
        EXPECT_NEAR(DeltaE(4, c1, c2), cmsCMCdeltaE(&lab1, &lab2, 1, 1), 1e-9);
    }
}

// CIE94 here weighs by the geometric mean of the two chromas. With only the
// lightness apart, every weighting gives |ΔL|, as lcms2 does.
TEST(DeltaE, Cie94GeometricMeanChroma)
{
    // Both colours have chroma sqrt(30² + 40²) = 50 and the same hue, so the chroma and hue terms
    // vanish and 10 remains.
    const double c1[] = {50, 30, 40}, c2[] = {60, 30, 40};
    const cmsCIELab lab1{50, 30, 40}, lab2{60, 30, 40};
    EXPECT_NEAR(DeltaE(1, c1, c2), cmsCIE94DeltaE(&lab1, &lab2), 1e-12);
    EXPECT_NEAR(DeltaE(1, c1, c2), 10.0, 1e-12);

    // A chroma step of 10 at C1 = 50, C2 = 40: SC = 1 + 0.045 * sqrt(2000).
    const double d1[] = {50, 30, 40}, d2[] = {50, 24, 32};
    // (24, 32) is (30, 40) scaled by 0.8, so the hue is unchanged and the whole distance sqrt(6² +
    // 8²) = 10 is chroma. SC is about 3.012 and the result about 3.32. Weighing by C1 alone would
    // give 10 / 3.25, about 3.08.
    EXPECT_NEAR(DeltaE(1, d1, d2), 10.0 / (1 + 0.045 * std::sqrt(2000.0)), 1e-12);
    // A hue step at equal chroma: ΔH = ΔE76, SH = 1 + 0.015 * C.
    const double e1[] = {50, 50, 0}, e2[] = {50, 0, 50};
    // The distance is about 70.71 and SH is 1.75, which gives about 40.41.
    EXPECT_NEAR(DeltaE(1, e1, e2), std::sqrt(5000.0) / (1 + 0.015 * 50), 1e-9);
}

TEST(DeltaE, HueBranchesAndEdges)
{
    const double same[] = {40, -20, 30};
    // The comparison with zero is exact: identical colours must not leave a rounding residue or a
    // NaN in any of the five formulas.
    for (uint32_t type = 0; type <= 4; ++type) EXPECT_EQ(DeltaE(type, same, same), 0.0) << type;

    // The negative a axis is hue 180, which CMC puts in its first branch.
    const double neg1[] = {50, -30, 0}, neg2[] = {52, -28, 3};
    // The CMC 1:1 result is worked out by hand here, independently of lcms2. Hue 180 gives T =
    // 0.56 + |0.2 cos 348°|, about 0.756.
    const double t180 = 0.56 + std::fabs(0.2 * std::cos((180 + 168) * M_PI / 180));
    // The CMC weights come from the first colour only, here L = 50 and C = 30, so swapping the two
    // arguments may change the result. SC is about 2.012 and SL about 1.088.
    const double c1 = 30, sc = 0.0638 * c1 / (1 + 0.0131 * c1) + 0.638;
    const double sl = 0.040975 * 50 / (1 + 0.01765 * 50);
    const double f = std::sqrt(std::pow(c1, 4) / (std::pow(c1, 4) + 1900));
    const double sh = sc * (f * t180 + 1 - f);
    const double dC = 30 - std::hypot(28, 3);
    // ΔH² is what remains of the squared distance after lightness and chroma are removed: 17 - 4 -
    // dC², with dC about 1.84, so dH is about 3.10. The final difference is about 2.89.
    const double dH = std::sqrt(4 + 4 + 9 - 4 - dC * dC);
    EXPECT_NEAR(DeltaE(4, neg1, neg2), std::sqrt(std::pow(-2 / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2)),
                1e-9);

    // Exactly 164 and 345 degrees take the second branch of T.
    for (double hue : {164.0, 345.0}) {
        const double a = 40 * std::cos(hue * M_PI / 180), b = 40 * std::sin(hue * M_PI / 180);
        const double r[] = {50, a, b}, s[] = {55, a, b};
        const cmsCIELab lab1{50, a, b}, lab2{55, a, b};
        EXPECT_NEAR(DeltaE(4, r, s), cmsCMCdeltaE(&lab1, &lab2, 1, 1), 1e-9) << hue;
    }

    double out = 0;
    // The limits themselves are accepted: L from 0 to 100, a and b from -128 to 128.
    EXPECT_EQ(VRXCDL_DeltaE(0, 100, -128, 128, 0, 128, -128, &out), 0u);
    EXPECT_EQ(VRXCDL_DeltaE(0, 100.001, 0, 0, 0, 0, 0, &out), 304u);
    EXPECT_EQ(VRXCDL_DeltaE(0, 50, 0, 128.5, 0, 0, 0, &out), 304u);
    // NaN compares false with both limits, so a check that only looks for values below the minimum
    // or above the maximum would let it through.
    EXPECT_EQ(VRXCDL_DeltaE(0, 50, 0, 0, 0, std::nan(""), 0, &out), 304u);
    EXPECT_EQ(VRXCDL_DeltaE(7, 100.001, 0, 0, 0, 0, 0, &out), 304u) << "range before type";
    // Type 4 is the last valid one. An unknown type and a null result pointer both give 302, while
    // a colour out of range gives 304.
    EXPECT_EQ(VRXCDL_DeltaE(5, 50, 0, 0, 50, 0, 0, &out), 302u);
    EXPECT_EQ(VRXCDL_DeltaE(0, 50, 0, 0, 50, 0, 0, nullptr), 302u);
}

// Builds a flat spectrum with both end wavelengths included: 380 to 780 at step 10 gives 400 / 10
// + 1 = 41 values. The step must not be zero, and a remainder in the division is dropped.
std::vector<double> Constant(double value, int start, int end, int step)
{
    return std::vector<double>((end - start) / step + 1, value);
}

TEST(SpectroRef, ConstantReflectanceIdentities)
{
    struct Case {
        double rho;
        double L;
    };
    // 0.18 lies on the cube root part of the lightness curve, 116 * cbrt(0.18) - 16 = 49.4961.
    // 0.005 is below the limit of about 0.00886 and uses the linear part, 116 * 7.787 * 0.005,
    // about 4.5165.
    const Case cases[] = {{1.0, 100.0}, {0.18, 49.4961}, {0.005, 4.51645}, {0.0, 0.0}};
    for (uint32_t light = 1; light <= 3; ++light) {
        for (uint32_t observer = 0; observer <= 1; ++observer) {
            for (const auto& [start, end] : {std::pair{380, 780}, std::pair{400, 700}}) {
                for (const Case& c : cases) {
                    auto values = Constant(c.rho, start, end, 10);
                    // The set holds only a pointer into values, so the vector must outlive the
                    // calls. The casts are needed because braces forbid narrowing int to uint16_t.
                    SPECTROREF_DATA set{uint16_t(start), uint16_t(end), 10, values.data()};
                    double lab[3], xyz[3];
                    ASSERT_EQ(VRXCDL_SpectroRefToLAB(light, set, observer, lab), 0u);
                    ASSERT_EQ(VRXCDL_SpectroRefToXYZ(light, set, observer, xyz), 0u);
                    EXPECT_NEAR(lab[0], c.L, 5e-5) << light << observer << " rho " << c.rho;
                    // A flat reflectance scales X, Y and Z of the white by the same factor, so a
                    // and b vanish. This holds over 400 to 700 nm only if the reference white is
                    // summed over the same samples.
                    EXPECT_NEAR(lab[1], 0, 1e-9);
                    EXPECT_NEAR(lab[2], 0, 1e-9);
                    EXPECT_NEAR(xyz[1], 100 * c.rho, 1e-9);
                }
            }
        }
    }
}

// The perfect reflector gives the white of the samples: close to the
// published whites over 380..780 nm, and another white over 400..700 nm.
TEST(SpectroRef, WhitesOfTheIlluminants)
{
    // Only X and Z are listed, since Y of the perfect reflector is 100 by normalisation.
    struct White {
        uint32_t light, observer;
        double x, z;
    };
    // Light 1 is D50, 2 is D65 and 3 is A. Observer 0 is the 2 degree observer and 1 the 10 degree
    // one.
    const White whites[] = {{2, 0, 95.05, 108.88}, {1, 0, 96.42, 82.52}, {3, 0, 109.85, 35.58},
                            {2, 1, 94.81, 107.30}, {1, 1, 96.72, 81.43}, {3, 1, 111.14, 35.20}};
    auto full = Constant(1, 380, 780, 10), part = Constant(1, 400, 700, 10);
    for (const White& w : whites) {
        double xyz[3], narrow[3];
        ASSERT_EQ(VRXCDL_SpectroRefToXYZ(w.light, SPECTROREF_DATA{380, 780, 10, full.data()}, w.observer, xyz), 0u);
        EXPECT_NEAR(xyz[0], w.x, 0.1) << w.light << "/" << w.observer;
        EXPECT_NEAR(xyz[2], w.z, 0.1) << w.light << "/" << w.observer;
        ASSERT_EQ(VRXCDL_SpectroRefToXYZ(w.light, SPECTROREF_DATA{400, 700, 10, part.data()}, w.observer, narrow), 0u);
        // The X values must differ, which shows that the white follows the sampled range and is
        // not a fixed constant per illuminant.
        EXPECT_GT(std::fabs(narrow[0] - xyz[0]), 0.01);
    }
}

// A reflectance that is 1 at one wavelength only gives the ratios of the
// colour-matching functions there, whatever the illuminant: the CIE anchor
// rows, and the proof that each value meets its own wavelength at a 20 nm step.
TEST(SpectroRef, EachValueMeetsItsWavelength)
{
    struct Anchor {
        int nm;
        double x, y, z;
    };
    const Anchor anchors[] = {{380, 0.001368, 0.000039, 0.006450}, {560, 0.594500, 0.995000, 0.003900},
                              {700, 0.011359, 0.004102, 0.0}};
    for (int step : {10, 20}) {
        for (const Anchor& anchor : anchors) {
            auto values = Constant(0, 380, 780, step);
            // 560 nm is index 18 at step 10 and index 9 at step 20. An anchor must lie a multiple
            // of 20 nm above 380, or the division would round down to a neighbouring wavelength.
            values[(anchor.nm - 380) / step] = 1.0;
            double xyz[3];
            ASSERT_EQ(VRXCDL_SpectroRefToXYZ(2, SPECTROREF_DATA{380, 780, uint16_t(step), values.data()}, 0, xyz), 0u);
            // With one nonzero sample, X = k * S * x and Y = k * S * y, so the scale k and the
            // illuminant power S cancel. At 560 nm the ratio is 0.5945 / 0.995, about 0.5975.
            EXPECT_NEAR(xyz[0] / xyz[1], anchor.x / anchor.y, 1e-9) << anchor.nm << " nm, step " << step;
            EXPECT_NEAR(xyz[2] / xyz[1], anchor.z / anchor.y, 1e-9) << anchor.nm << " nm, step " << step;
        }
    }
    // Illuminant anchors: the Y of two single wavelengths relate as S * y.
    auto at = [](uint32_t light, int nm) {
        auto values = Constant(0, 380, 780, 10);
        values[(nm - 380) / 10] = 1.0;
        double xyz[3];
        EXPECT_EQ(VRXCDL_SpectroRefToXYZ(light, SPECTROREF_DATA{380, 780, 10, values.data()}, 0, xyz), 0u);
        return xyz[1];
    };
    // Both Y values share the same normalising factor, which cancels in the ratio. The illuminant
    // is 100 at 560 nm, so D65 at 380 nm gives about 1.96e-5. The 780 nm check below covers the
    // last sample.
    EXPECT_NEAR(at(2, 380) / at(2, 560), 49.98 * 0.000039 / (100.0 * 0.995), 1e-12);  // D65
    EXPECT_NEAR(at(2, 780) / at(2, 560), 63.38 * 0.000015 / (100.0 * 0.995), 1e-12);
    EXPECT_NEAR(at(3, 380) / at(3, 560), 9.80 * 0.000039 / (100.0 * 0.995), 1e-12);   // A
    EXPECT_NEAR(at(1, 380) / at(1, 560), 24.49 * 0.000039 / (100.0 * 0.995), 1e-12);  // D50
}

TEST(SpectroRef, RefusedArgumentsAndRanges)
{
    // At step 5 this holds 81 values, more than the cases below could need: even the refused 380
    // to 790 at step 10 would read only 42.
    auto values = Constant(0.5, 380, 780, 5);
    double out[3] = {7, 7, 7};
    struct Case {
        uint32_t light, observer;
        SPECTROREF_DATA set;
        bool nullOut;
        uint32_t result;
    };
    double* v = values.data();
    // 302 marks a bad light, observer or pointer, and 304 a bad range or step. The accepted cases
    // show that a single sample is enough and that the step need not divide the range: 380 to 780
    // at 30 ends at 770.
    const Case cases[] = {
        {0, 0, {380, 780, 10, v}, false, 302},  {4, 0, {380, 780, 10, v}, false, 302},
        {1, 2, {380, 780, 10, v}, false, 302},  {1, 0, {380, 780, 10, v}, true, 302},
        {0, 0, {385, 775, 10, v}, false, 302},  // arguments before the range
        {1, 0, {380, 780, 10, nullptr}, false, 302},
        {1, 0, {385, 775, 10, v}, false, 304},  {1, 0, {380, 780, 5, v}, false, 304},
        {1, 0, {380, 790, 10, v}, false, 304},  {1, 0, {370, 780, 10, v}, false, 304},
        {1, 0, {380, 780, 0, v}, false, 304},   {1, 0, {700, 400, 10, v}, false, 304},
        {1, 0, {500, 500, 10, v}, false, 0},    {1, 0, {380, 780, 30, v}, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VRXCDL_SpectroRefToLAB(c.light, c.set, c.observer, c.nullOut ? nullptr : out), c.result)
            << c.light << " " << c.observer << " " << c.set.start << ".." << c.set.end << "/" << c.set.step;
        if (c.result != 0) {
            // The array out is shared by the cases and a successful call overwrites the 7, so
            // refused cases must stay ahead of the accepted ones in the table.
            EXPECT_EQ(out[0], 7.0) << "nothing written on failure";
        }
    }
}

}  // namespace
