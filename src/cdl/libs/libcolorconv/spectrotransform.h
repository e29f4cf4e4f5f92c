#pragma once

#include <cstdint>

#include "src/cdl/libs/qunicdl.h"

namespace cdl {

enum class spectr_mode { lab = 0, xyz = 1 };

// Integrates one reflectance set under an illuminant (1 D50, 2 D65, 3 A)
// and an observer table into Lab or XYZ. The set must already be checked: a
// range inside 380..780 nm on multiples of 10 nm with a step above 0 and
// start <= end. Returns 0, or 303 when memory cannot be had.
uint32_t spectr_trans(uint32_t light, const SPECTROREF_DATA& spectro, const double (*cmf)[4], spectr_mode mode,
                      double out[3]);

// XYZ to Lab against the white (Xn, Yn, Zn).
void convert_xyz_to_lab(const double xyz[3], const double white[3], double lab[3]);

}  // namespace cdl
