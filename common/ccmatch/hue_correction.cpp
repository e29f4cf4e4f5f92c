/*
 * Turns each Lab colour to a corrected hue while its L and its chroma stay as they were.
 * CorrectHue builds one AppearanceModel for the whole list, converts each colour to XYZ and takes
 * two hues from it, the CIECAM02 one and the CIELUV one. BlendHue then mixes these with the hue of
 * the Lab values themselves, and the result is turned back into a and b. CiecamHue runs only the
 * first half of that path, for a single colour. Apart from the constants nothing is shared between
 * calls.
 */
#include "common/ccmatch/hue_correction.h"

#include <cfloat>
#include <cmath>

namespace ccmatch {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = 180.0 / kPi;

constexpr double kCat02[3][3] = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
constexpr double kToHpe[3][3] = {
    {0.7409792, 0.2180250, 0.0410058}, {0.2853532, 0.6242014, 0.0904454}, {-0.0096280, -0.0056980, 1.0153260}};

constexpr double kWhiteX = 96.42, kWhiteY = 100.0, kWhiteZ = 82.49;
constexpr double kUn = 0.20916648, kVn = 0.48809853;

// A power that is not a finite number becomes the largest float (with its
// sign) or 0, so that no infinity or NaN travels on.
double Power(double base, double exponent)
{
    // A negative base with a fractional exponent gives NaN here and so comes out as 0; callers
    // that need the sign must take the magnitude first and put the sign back, as Achromatic does.
    const double r = std::pow(base, exponent);
    if (std::isnan(r)) return 0.0;
    if (std::isinf(r)) return r > 0 ? FLT_MAX : -FLT_MAX;
    return r;
}

void Multiply(const double m[3][3], const double v[3], double out[3])
{
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
}

double Wrap180(double degrees)  // into (-180, 180]
{
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees <= -180.0) degrees += 360.0;
    return degrees;
}

class AppearanceModel {
public:
    // The order matters: Achromatic reads D_, FL_, Nbb_ and white_, so Aw_ can only be computed
    // once all of them are set. For the engine's conditions n_ is 20 / 100 = 0.2, which makes Nbb_
    // about 1.0 and z_ about 1.93.
    explicit AppearanceModel(const ViewingConditions& v) : v_(v)
    {
        D_ = v.F * (1.0 - (1.0 / 3.6) * std::exp((-v.LA - 42.0) / 92.0));
        const double k = 1.0 / (5.0 * v.LA + 1.0);
        const double k4 = k * k * k * k;
        FL_ = 0.2 * k4 * (5.0 * v.LA) + 0.1 * (1.0 - k4) * (1.0 - k4) * Power(5.0 * v.LA, 1.0 / 3.0);
        n_ = v.Yb / v.Yw;
        Nbb_ = 0.725 * Power(1.0 / n_, 0.2);
        z_ = 1.48 + std::sqrt(n_);
        const double white[3] = {v.Xw, v.Yw, v.Zw};
        Multiply(kCat02, white, white_);
        double compressed[3];
        Aw_ = Achromatic(white_, compressed);
    }

    // A and the compressed responses of a colour's CAT02 responses.
    double Achromatic(const double rgb[3], double compressed[3]) const
    {
        double adapted[3];
        // The gain brings the white's own responses to v_.Yw when D_ is 1 and leaves colours
        // unchanged when D_ is 0.
        for (int c = 0; c < 3; ++c) adapted[c] = (v_.Yw * D_ / white_[c] + 1.0 - D_) * rgb[c];
        double hpe[3];
        Multiply(kToHpe, adapted, hpe);
        for (int c = 0; c < 3; ++c) {
            const double p = Power(FL_ * std::fabs(hpe[c]) / 100.0, 0.42);
            compressed[c] = (hpe[c] >= 0 ? 400.0 : -400.0) * p / (p + 27.13) + 0.1;
        }
        // The 0.305 takes out what the 0.1 offsets add (0.2 + 0.1 + 0.005), so a colour with zero
        // responses has A = 0 and passes the sign test in Hue.
        return (2.0 * compressed[0] + compressed[1] + compressed[2] / 20.0 - 0.305) * Nbb_;
    }

    bool Hue(const double xyz[3], double* hue) const
    {
        double rgb[3], ra[3];
        Multiply(kCat02, xyz, rgb);
        const double A = Achromatic(rgb, ra);
        // Leaves *hue unset. A negative A would also have no real power for J below.
        if (A < 0) return false;
        const double a2 = ra[0] - 12.0 * ra[1] / 11.0 + ra[2] / 11.0;
        const double b2 = (ra[0] + ra[1] - 2.0 * ra[2]) / 9.0;
        const double h = std::atan2(b2, a2);
        const double J = 100.0 * Power(A / Aw_, v_.c * z_);
        const double et = 0.25 * (std::cos(h + 2.0) + 3.8);
        const double t = (50000.0 / 13.0 * v_.Nc * Nbb_ * et * std::sqrt(a2 * a2 + b2 * b2)) /
                         (ra[0] + ra[1] + 21.0 / 20.0 * ra[2]);
        // Cm scales both arguments of atan2, so a positive Cm leaves the angle at h. A negative t
        // becomes 0 in Power, and Cm with it.
        const double Cm = Power(t, 0.9) * std::sqrt(J / 100.0) * Power(1.64 - Power(0.29, n_), 0.73);
        *hue = Wrap180(std::atan2(Cm * std::sin(h), Cm * std::cos(h)) * kDegrees);
        return true;
    }

private:
    ViewingConditions v_;
    double D_, FL_, n_, Nbb_, z_, Aw_;
    double white_[3];
};

void LabToXyz(const Lab& c, double xyz[3])
{
    const double fy = (c.L + 16.0) / 116.0;
    const double f[3] = {fy + c.a / 500.0, fy, fy - c.b / 200.0};
    double lin[3];
    for (int i = 0; i < 3; ++i) {
        const double cube = Power(f[i], 3.0);
        // Small values take the straight segment of the CIELAB curve. L = 0 with a = b = 0 gives f
        // = 16/116, whose cube of about 0.0026 is below the limit, so the result is exactly 0
        // rather than that cube.
        lin[i] = cube > 0.008856 ? cube : (f[i] - 16.0 / 116.0) / 7.787;
    }
    xyz[0] = kWhiteX * lin[0];
    xyz[1] = kWhiteY * lin[1];
    xyz[2] = kWhiteZ * lin[2];
}

double LuvHue(const double xyz[3])  // degrees in [0, 360)
{
    double u = 0, v = 0;
    // With all three values near zero the denominator would vanish too, so u and v stay 0.
    if (!(std::fabs(xyz[0]) <= 1e-6 && std::fabs(xyz[1]) <= 1e-6 && std::fabs(xyz[2]) <= 1e-6)) {
        const double den = xyz[0] + 15.0 * xyz[1] + 3.0 * xyz[2];
        u = 4.0 * xyz[0] / den;
        v = 9.0 * xyz[1] / den;
    }
    const double y = xyz[1] / 100.0;
    const double L = y > 0.008856 ? 116.0 * Power(y, 1.0 / 3.0) - 16.0 : 903.3 * y;
    double h = std::atan2(13.0 * L * (v - kVn), 13.0 * L * (u - kUn)) * kDegrees;
    if (h < 0) h += 360.0;
    return h;
}

}  // namespace

double BlendHue(double hcam, double hab, double huv)
{
    // Outside the two bands the CIECAM02 hue passes through unchanged.
    double h = hcam;
    if (hcam > 77.1 && hcam < 118.83) {
        // w is the share of hcam: 1 at the band's edges, 0 between 90 and 105, linear in between,
        // so the hue does not jump on entering the band. At hcam = 83.55, w = 1 - 6.45 / 12.9 =
        // 0.5 and both hues count equally.
        double w = 0;
        if (hcam < 90.0) w = 1.0 - (hcam - 77.1) / 12.900002;
        else if (hcam > 105.0) w = (hcam - 105.0) / 13.830002;
        h = (1.0 - w) * (hab + 3.875) + w * hcam;
    } else if (hcam > -100.92 && hcam < -47.27) {
        double w = 0;
        if (hcam < -85.0) w = 1.0 - (hcam + 100.92) / 15.919998;
        else if (hcam > -66.0) w = (hcam + 66.0) / 18.73;
        // huv must have the same signed range as hcam before the two are averaged: 280 becomes
        // -80, which with w = 0 yields -71.36.
        const double uv = huv > 180.0 ? huv - 360.0 : huv;
        h = (1.0 - w) * (uv + 8.640001) + w * hcam;
    }
    if (h >= 180.0) h -= 360.0;
    if (h < -180.0) h += 360.0;
    return h;
}

bool CiecamHue(const Lab& colour, const ViewingConditions& conditions, double* hue)
{
    double xyz[3];
    LabToXyz(colour, xyz);
    return AppearanceModel(conditions).Hue(xyz, hue);
}

int CorrectHue(const LabList& in, LabList& out, const ViewingConditions& conditions)
{
    const AppearanceModel model(conditions);
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Lab& c = in[i];
        // Black has no hue to correct and is written as exact zeros.
        if (std::fabs(c.L) <= 1e-6f && std::fabs(c.a) <= 1e-6f && std::fabs(c.b) <= 1e-6f) {
            out[i] = {0, 0, 0};
            continue;
        }
        double xyz[3];
        LabToXyz(c, xyz);
        double hcam;
        if (!model.Hue(xyz, &hcam)) {
            return kRefused;
        }
        const double h = BlendHue(hcam, HueDegrees(c), LuvHue(xyz)) / kDegrees;
        // Since the new a and b are chroma times cosine and sine, a neutral colour stays neutral
        // whatever hue was found for it.
        const double chroma = std::sqrt(double{c.a} * c.a + double{c.b} * c.b);
        out[i] = {c.L, static_cast<float>(chroma * std::cos(h)), static_cast<float>(chroma * std::sin(h))};
    }
    return kOk;
}

}  // namespace ccmatch
