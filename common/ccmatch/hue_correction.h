#pragma once

// Hue-linearity correction: every colour keeps its lightness and CIELAB
// chroma and takes the CIECAM02 hue angle, blended with the CIELAB hue in a
// yellow band and with the CIELUV hue in a blue band. All later stages work
// in this corrected space.

#include "common/ccmatch/gamut_grid.h"

namespace ccmatch {

struct ViewingConditions {
    double Yb, F, c, Nc, LA, Xw, Yw, Zw;
};

// The conditions the engine always uses (white D50 as 96.42, 100, 82.49).
inline constexpr ViewingConditions kEngineViewing{20, 1.0, 0.69, 1.0, 40, 96.42, 100, 82.49};

// The corrected hue of one colour from its three hue angles (degrees; huv
// in [0, 360)); the result lies in [-180, 180).
double BlendHue(double hcam, double hab, double huv);

// The CIECAM02 hue (degrees, in (-180, 180]) of a Lab colour; false when
// the colour's achromatic response is negative.
bool CiecamHue(const Lab& colour, const ViewingConditions& conditions, double* hue);

// kOk, or kRefused when a colour has a negative achromatic response (the
// output is then incomplete and the caller goes on with the input).
int CorrectHue(const LabList& in, LabList& out, const ViewingConditions& conditions);

}  // namespace ccmatch
