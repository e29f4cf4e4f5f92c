#pragma once

// Lightness mapping: removes the tint of each list's own white and black
// from its light and dark colours, stretches the target's lightness where
// the device reaches further, and repairs a device list whose neutral axis
// folds back through its surface.

#include <optional>

#include "common/ccmatch/gamut_grid.h"

namespace ccmatch {

struct LightnessParameters {
    int tintRangeLow;   // percent
    int tintRangeHigh;  // percent
    int kneeHigh;       // percent
    int kneeLow;        // percent
    bool matchWhite;
    bool matchBlack;
};

// Removes the tint of `black` and `white` from the colours beyond the
// thresholds between the common black and white lightness. A list whose
// white lies at or below the upper threshold (or black at or above the
// lower) leaves nothing to scale by: kRefused.
int RemoveTint(const LabList& in, LabList& out, const Lab& black, const Lab& white, int tintRangeLow,
               int tintRangeHigh, float commonBlackL, float commonWhiteL);

// The colour the device prints for its nearest RGB to `colour`.
int ReproduceOnDevice(const Lab& colour, const LabList& device, Lab* reproduced);

// kOk, or the code of a failing reproduction, or kRefused for a target
// whose white and black lightness coincide where it must be stretched.
int MapLightness(const LabList& target, const LabList& device, LabList& targetOut, LabList& deviceOut,
                 const LightnessParameters& parameters);

// Smooths a and b of the dark (then light) end of the device list until a
// ray from mid-grey to black (then white) crosses its surface once. The
// surface of `out` goes to `surface` when given.
int CleanNeutralAxis(const LabList& device, LabList& out, std::optional<Mesh>* surface = nullptr);

// Where the neutral axis from the list's mid-grey meets its surface towards
// black and towards white (either output may be null).
void NeutralAxisEnds(const LabList& device, Lab* black, Lab* white);

}  // namespace ccmatch
