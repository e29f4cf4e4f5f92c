/*
 * Computes Lab values of sRGB colours with lcms2 and can save them as a measurement file.
 * GridNodeBytes gives the levels of one channel, SrgbLabGrid combines them into a cube of colours,
 * and SrgbToLab converts that cube in one call. WriteSrgbGridMeasurement writes the result as a
 * CGATS table in the same node order.
 */
#include "tests/support/srgb_lab.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace testsupport {

std::vector<float> SrgbToLab(const std::vector<std::uint8_t>& rgb)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // The finished transform does not need the profiles, so they are closed before the check and
    // are released on the failing path too.
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    if (transform == nullptr) {
        throw std::runtime_error("lcms2 refused the sRGB to Lab transform");
    }
    // Three bytes in give three floats out, so both vectors have the same length; rgb must hold
    // whole triples.
    std::vector<float> out(rgb.size());
    cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
    cmsDeleteTransform(transform);
    for (std::size_t i = 0; i < out.size(); i += 3) {
        // Only L, the first of each three, is held to 0 to 100; a and b may be negative and stay
        // as they are.
        out[i] = std::clamp(out[i], 0.0f, 100.0f);
    }
    return out;
}

std::vector<std::uint8_t> GridNodeBytes(int n)
{
    // n must be at least 2. For n = 18 the step is 255 / 17 = 15 and ends at 255; for n = 17 it is
    // 256 / 16 = 16, and the last node, 256, is cut to 255. The top level reaches 255 only if n -
    // 1 divides 255 or 256.
    const int step = 255 % (n - 1) == 0 ? 255 / (n - 1) : 256 / (n - 1);
    std::vector<std::uint8_t> bytes(n);
    for (int i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::min(step * i, 255));
    }
    return bytes;
}

std::vector<float> SrgbLabGrid(int n)
{
    const std::vector<std::uint8_t> levels = GridNodeBytes(n);
    std::vector<std::uint8_t> rgb;
    // Blue runs fastest and red slowest, so node (r, g, b) is triple (r * n + g) * n + b; n = 17
    // gives 4913 triples.
    rgb.reserve(std::size_t(n) * n * n * 3);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                rgb.insert(rgb.end(), {levels[r], levels[g], levels[b]});
    return SrgbToLab(rgb);
}

bool WriteSrgbGridMeasurement(const std::filesystem::path& file, int n, float chroma)
{
    const std::vector<float> lab = SrgbLabGrid(n);
    const int sets = static_cast<int>(lab.size() / 3);
    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    if (it8 == nullptr) return false;
    cmsIT8SetSheetType(it8, "CGATS.17");
    // The counts come before the formats and the data because lcms2 sizes its table from them.
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 3);
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", sets);
    cmsIT8SetDataFormat(it8, 0, "LAB_L");
    cmsIT8SetDataFormat(it8, 1, "LAB_A");
    cmsIT8SetDataFormat(it8, 2, "LAB_B");
    const auto rounded = [](float value) { return std::round(value * 100.0) / 100.0; };
    for (int i = 0; i < sets; ++i) {
        const size_t at = static_cast<size_t>(i) * 3;
        cmsIT8SetDataRowColDbl(it8, i, 0, rounded(lab[at]));
        // chroma scales a and b but not L: 1 keeps the colour, 0 makes it neutral at the same
        // lightness.
        cmsIT8SetDataRowColDbl(it8, i, 1, rounded(lab[at + 1] * chroma));
        cmsIT8SetDataRowColDbl(it8, i, 2, rounded(lab[at + 2] * chroma));
    }
    const bool saved = cmsIT8SaveToFile(it8, file.c_str()) != 0;
    cmsIT8Free(it8);
    return saved;
}

}  // namespace testsupport
