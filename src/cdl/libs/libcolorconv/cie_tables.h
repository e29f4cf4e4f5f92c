#pragma once

// Built-in CIE tables, one row per 5 nm from 380 to 780 nm. The illuminant
// table holds the columns the conversion can select (D50, D65, A); the other
// CIE illuminants are left out as no argument reaches them.

namespace cdl {

inline constexpr int cie_rows = 81;
inline constexpr int cie_first_nm = 380;
inline constexpr int cie_last_nm = 780;
inline constexpr int cie_pitch_nm = 5;

// {wavelength, D50, D65, A}
extern const double illuminant_table[cie_rows][4];
// {wavelength, x, y, z}
extern const double cmf_2deg[cie_rows][4];
extern const double cmf_10deg[cie_rows][4];

}  // namespace cdl
