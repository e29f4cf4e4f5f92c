#pragma once

// An outside Lab model for colour tests and benchmarks: sRGB to CIELAB
// (D50) through lcms2. Gives smooth, realistic printer-like gamuts.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// Lab (L, a, b per triple) of the given 8-bit sRGB triples; L clamped to
// 0..100 so that the result is a valid gamut value.
std::vector<float> SrgbToLab(const std::vector<std::uint8_t>& rgb);

// The Lab colours of sRGB at the nodes of an n x n x n grid with the node
// bytes min(step * i, 255), step = 255 / (n - 1) when that divides, else
// 256 / (n - 1); node (r, g, b) at (r * n + g) * n + b.
std::vector<float> SrgbLabGrid(int n);

std::vector<std::uint8_t> GridNodeBytes(int n);

// Writes the n-grid's Lab colours with a and b scaled by `chroma` as a
// measuring instrument would (CGATS.17, LAB_L/LAB_A/LAB_B, two decimals and
// no exponent forms), so that two chromas differ as two gamuts do. False
// when the file cannot be written.
bool WriteSrgbGridMeasurement(const std::filesystem::path& file, int n, float chroma);

}  // namespace testsupport
