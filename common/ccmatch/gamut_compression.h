#pragma once

// Inner gamut and compression towards the focal point: the device gamut is
// shrunk towards its mid-grey by a hue- and lightness-dependent percentage,
// and every target colour beyond that inner gamut is moved along the ray
// from the target's mid-grey so that the stretch between the inner gamut
// and the target's own surface lands between the inner gamut and the
// device's surface.

#include <array>

#include "common/ccmatch/gamut_grid.h"

namespace ccmatch {

struct HueAnchor {
    double hue;       // degrees, [0, 360)
    double level[5];  // black L, between, cusp L, between, white L
    int percent[5];
};

struct ShrinkSettings {
    int atBlack;
    int atWhite;
    int rows[6][3];  // red, yellow, green, cyan, blue, magenta: below, at, above the cusp
};

// The most chromatic point that rays from the focal point towards L 0..20.2
// at the hue meet on the device surface.
Lab FindCusp(const Mesh& device, double hue, const Lab& focal);

// The six anchors from the device list's corner colours, sorted by hue.
// `deviceSurface`, when given, is BuildMesh(device).
std::array<HueAnchor, 6> BuildAnchors(const LabList& device, const Lab& focal, const ShrinkSettings& settings,
                                      const Mesh* deviceSurface = nullptr);

// Every device node moved towards the focal point to its percentage.
void BuildInnerGamut(const LabList& device, LabList& out, const Lab& focal,
                     const std::array<HueAnchor, 6>& anchors);

// The percentage of the inner gamut at lightness L and hue (degrees).
double ShrinkPercent(const std::array<HueAnchor, 6>& anchors, double L, double hue);

struct KneeSettings {
    int segmentsInner;
    int segmentsOuter;
    int hold;  // percent
};

// Where the compression curve maps v, for the stretch (0..t) -> (0..o).
double KneeCurve(double v, double o, double t, const KneeSettings& knee);

// `deviceSurface`, when given, is BuildMesh(device).
void Compress(const LabList& target, const LabList& device, const LabList& inner, LabList& out,
              const Lab& focal, const KneeSettings& knee, const Mesh* deviceSurface = nullptr);

}  // namespace ccmatch
