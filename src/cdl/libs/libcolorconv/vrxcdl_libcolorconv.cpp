// Spectral conversion and colour differences.

#include <cmath>

#include "src/cdl/libs/libcolorconv/spectrotransform.h"
#include "src/cdl/libs/libcolorconv/cie_tables.h"
#include "src/cdl/libs/liblock/liblock.h"
#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/qunicdl.h"

namespace cdl {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sq(double v) { return v * v; }

// The full-quadrant arctangent of y / x, in radians.
double conv_atan2(double x, double y)
{
    // The axes are handled first, since x = 0 would divide by zero below. Note the argument order,
    // x before y, the reverse of std::atan2.
    if (y == 0) return x >= 0 ? 0.0 : kPi;
    if (x == 0) return y > 0 ? kPi / 2 : -kPi / 2;
    double angle = std::atan(y / x);
    // atan covers only the right half-plane, so the left half is shifted by half a turn: (-1, -1)
    // gives pi/4 - pi = -3pi/4.
    if (x < 0 && y < 0) angle -= kPi;
    if (x < 0 && y > 0) angle += kPi;
    return angle;
}

// Hue angle of (a, b) in degrees, 0..360.
double hue_degrees(double a, double b)
{
    if (a == 0 && b == 0) return 0.0;
    double hue = conv_atan2(a, b) * 180.0 / kPi;
    // The angle is negative exactly when b is, so a full turn brings it into range: (0, -1) gives
    // -90 and then 270.
    if (b < 0) hue += 360.0;
    return hue;
}

double radians(double degrees) { return degrees * kPi / 180.0; }

double cal_delta_e76(double L1, double a1, double b1, double L2, double a2, double b2)
{
    return std::sqrt(sq(L1 - L2) + sq(a1 - a2) + sq(b1 - b2));
}

// ΔH from ΔE76, ΔL and ΔC; 0 when rounding leaves nothing positive.
double delta_h(double e76, double dL, double dC)
{
    // The squared difference splits into lightness, chroma and hue parts, and the hue part is what
    // remains. For (50, 10, 0) and (50, 0, 10) that is 200 - 0 - 0, so about 14.14.
    double radicand = sq(e76) - sq(dL) - sq(dC);
    return radicand > 0 ? std::sqrt(radicand) : 0.0;
}

double cal_delta_e94(double L1, double a1, double b1, double L2, double a2, double b2)
{
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double dL = L1 - L2, dC = c1 - c2;
    const double dH = delta_h(cal_delta_e76(L1, a1, b1, L2, a2, b2), dL, dC);
    // Using both chromas alike keeps the result the same when the colours are swapped. If either
    // colour is neutral, c is 0, both weights are 1 and the result equals the plain distance.
    const double c = std::sqrt(c1 * c2);  // the geometric mean of the two chromas
    const double sc = 1.0 + 0.045 * c;
    const double sh = 1.0 + 0.015 * c;
    return std::sqrt(sq(dL) + sq(dC / sc) + sq(dH / sh));
}

// CIEDE2000 with its three parametric factors at 1. The a values are stretched first, and chroma
// and hue are then taken from the stretched values, so the order of these steps matters.
double cal_delta_e00(double L1, double a1, double b1, double L2, double a2, double b2)
{
    const double pow25_7 = 6103515625.0;  // 25^7
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double cMean7 = std::pow((c1 + c2) / 2.0, 7);
    // Falls from 0.5 near grey towards 0 for strong colours; at a mean chroma of 25 it is 0.5 * (1
    // - sqrt(0.5)), about 0.146.
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + pow25_7)));
    const double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
    const double h1p = hue_degrees(a1p, b1), h2p = hue_degrees(a2p, b2);

    const double dLp = L2 - L1;
    const double dCp = c2p - c1p;
    const double d = h2p - h1p;
    double dhp = 0.0;
    // Takes the short way round the hue circle: hues 350 and 10 give d = -340 and so 20. A neutral
    // colour has no hue, so the difference stays 0.
    if (c1p * c2p != 0) dhp = d > 180 ? d - 360 : d < -180 ? d + 360 : d;
    const double dHp = 2.0 * std::sqrt(c1p * c2p) * std::sin(radians(dhp / 2.0));

    const double lMean = (L1 + L2) / 2.0;
    const double cMeanP = (c1p + c2p) / 2.0;
    double hMean;
    if (c1p * c2p == 0) {
        // hue_degrees returns 0 for a neutral colour, so the sum is simply the hue of the other
        // one.
        hMean = h1p + h2p;
    } else if (std::fabs(d) <= 180) {
        hMean = (h1p + h2p) / 2.0;
    } else if (h1p + h2p < 360) {
        // When the hues are more than 180 apart, the plain mean lies on the wrong side of the
        // circle. Hues 200 and 10 give (210 + 360) / 2 = 285; hues 350 and 10 take the last branch
        // and give 0.
        hMean = (h1p + h2p + 360) / 2.0;
    } else {
        hMean = (h1p + h2p - 360) / 2.0;
    }

    const double t = 1.0 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                     0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    // A bell curve around hue 275, 30 degrees at its peak. At hue 100 the exponent is -49, so the
    // rotation term rt all but vanishes away from the blues.
    const double dTheta = 30.0 * std::exp(-sq((hMean - 275.0) / 25.0));
    const double cMeanP7 = std::pow(cMeanP, 7);
    const double rc = 2.0 * std::sqrt(cMeanP7 / (cMeanP7 + pow25_7));
    const double sl = 1.0 + 0.015 * sq(lMean - 50) / std::sqrt(20 + sq(lMean - 50));
    const double sc = 1.0 + 0.045 * cMeanP;
    const double sh = 1.0 + 0.015 * cMeanP * t;
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    // The last term multiplies the chroma and hue differences, so their signs count; that is why
    // dHp is computed with a sign instead of through delta_h.
    return std::sqrt(sq(dLp / sl) + sq(dCp / sc) + sq(dHp / sh) + rt * (dCp / sc) * (dHp / sh));
}

// CMC(l:c); colour 1 is the reference.
double cal_delta_ecmc(double L1, double a1, double b1, double L2, double a2, double b2, double l, double c)
{
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double dL = L1 - L2, dC = c1 - c2;
    const double dH = delta_h(cal_delta_e76(L1, a1, b1, L2, a2, b2), dL, dC);
    const double h1 = hue_degrees(a1, b1);
    const double t = (h1 > 164 && h1 < 345) ? 0.56 + std::fabs(0.2 * std::cos(radians(h1 + 168)))
                                            : 0.36 + std::fabs(0.4 * std::cos(radians(h1 + 35)));
    // All weights come from colour 1, so swapping the colours can change the result. At zero
    // chroma sc is still 0.638, which keeps the divisions below defined.
    const double sc = 0.0638 * c1 / (1 + 0.0131 * c1) + 0.638;
    // The two branches meet at L1 = 16, where the formula also gives about 0.511.
    const double sl = L1 < 16 ? 0.511 : 0.040975 * L1 / (1 + 0.01765 * L1);
    const double c1_4 = sq(sq(c1));
    // Near grey f approaches 0 and sh approaches sc, so the hue-dependent t hardly counts; for
    // strong colours f nears 1 and sh nears sc * t.
    const double f = std::sqrt(c1_4 / (c1_4 + 1900));
    const double sh = sc * (f * t + 1 - f);
    return std::sqrt(sq(dL / (l * sl)) + sq(dC / (c * sc)) + sq(dH / sh));
}

// A NaN fails both comparisons and is therefore out of range.
bool in_range(double value, double low, double high) { return value >= low && value <= high; }

bool is_multiple_of_10(uint16_t value) { return value % 10 == 0; }

uint32_t spectro_convert(const char* name, uint32_t light, const SPECTROREF_DATA& spectro, uint32_t percmf,
                         double* out, spectr_mode mode)
{
    CDL_TRACE(trace_info, "%s in", name);
    // VRXCDL_DeltaE takes this same lock, so conversions and differences run one at a time.
    lock_scope hold(conversion_lock());
    uint32_t result = VRXCDL_CONV_OK;
    if (out == nullptr || percmf > 1 || light < 1 || light > 3 || spectro.data == nullptr) {
        result = VRXCDL_CONV_BAD_ARGUMENT;
    } else if (!in_range(spectro.start, cie_first_nm, cie_last_nm) || !in_range(spectro.end, cie_first_nm, cie_last_nm) ||
               !is_multiple_of_10(spectro.start) || !is_multiple_of_10(spectro.end) ||
               !is_multiple_of_10(spectro.step) || spectro.step == 0 || spectro.end < spectro.start) {
        // A zero step or a reversed range describes no values to integrate.
        result = VRXCDL_CONV_OUT_OF_RANGE;
    } else {
        CDL_TRACE(trace_info, "in_light = %u", light);
        CDL_TRACE(trace_info, "in_percmf = %u", percmf);
        try {
            // spectr_trans does not repeat the checks above but indexes its tables by them: light
            // selects column 1 to 3, column 0 being the wavelength, and 380 nm is row 0 and 780 nm
            // row 80.
            result = spectr_trans(light, spectro, percmf == 0 ? cmf_2deg : cmf_10deg, mode, out);
        } catch (...) {
            // spectr_trans handles bad_alloc itself; this catches what else may be thrown, such as
            // a length_error from resize, so no exception leaves through the public functions.
            result = VRXCDL_CONV_NO_MEMORY;
        }
    }
    CDL_TRACE(trace_info, "%s out", name);
    return result;
}

}  // namespace

}  // namespace cdl

uint32_t VRXCDL_SpectroRefToLAB(uint32_t light, SPECTROREF_DATA spectro, uint32_t percmf, double* out)
{
    return cdl::spectro_convert("SpectroRefToLAB", light, spectro, percmf, out, cdl::spectr_mode::lab);
}

uint32_t VRXCDL_SpectroRefToXYZ(uint32_t light, SPECTROREF_DATA spectro, uint32_t percmf, double* out)
{
    return cdl::spectro_convert("SpectroRefToXYZ", light, spectro, percmf, out, cdl::spectr_mode::xyz);
}

uint32_t VRXCDL_DeltaE(uint32_t type, double L1, double a1, double b1, double L2, double a2, double b2, double* out)
{
    using namespace cdl;
    CDL_TRACE(trace_info, "DeltaE in");
    lock_scope hold(conversion_lock());
    const bool valid = in_range(L1, 0, 100) && in_range(L2, 0, 100) && in_range(a1, -128, 128) &&
                       in_range(b1, -128, 128) && in_range(a2, -128, 128) && in_range(b2, -128, 128);
    // The range is tested before type and out, so a lightness of 101 with a null out returns the
    // range code. In both failures out is left unwritten.
    if (!valid) return VRXCDL_CONV_OUT_OF_RANGE;
    if (type > 4 || out == nullptr) return VRXCDL_CONV_BAD_ARGUMENT;
    switch (type) {
    case 0: *out = cal_delta_e76(L1, a1, b1, L2, a2, b2); break;
    case 1: *out = cal_delta_e94(L1, a1, b1, L2, a2, b2); break;
    case 2: *out = cal_delta_e00(L1, a1, b1, L2, a2, b2); break;
    // Types 3 and 4 are CMC 2:1 and 1:1. Larger types have already been refused, so default is
    // reached only by 4.
    case 3: *out = cal_delta_ecmc(L1, a1, b1, L2, a2, b2, 2.0, 1.0); break;
    default: *out = cal_delta_ecmc(L1, a1, b1, L2, a2, b2, 1.0, 1.0); break;
    }
    CDL_TRACE(trace_info, "DeltaE out");
    return VRXCDL_CONV_OK;
}
