// The Lab image, the colour-difference map and the two preview images.

#include <cmath>
#include <cstring>
#include <iterator>

#include "glissor/glissor_internal.h"

namespace pqv::gls {

using detail::CheckFillColor;
using detail::CheckFillRange;
using detail::CheckGamutGrid;
using detail::CheckImage;
using detail::CheckTable;
using detail::ImageForm;
using detail::SameSize;
using detail::TryAllocate;

namespace {

// Seven thresholds cut the scale into eight classes, the last one open-ended.
constexpr double kDefaultThresholds[] = {0.2, 0.3, 0.6, 1.2, 2.5, 5, 10};
// Eight RGB triples, one for each default class from smallest to largest difference. Adding a
// default threshold needs another triple here, or the default pairing fails the palette check in
// MakeOutDeltaImage.
constexpr std::uint8_t kDefaultClassColors[] = {
    255, 255, 255,  186, 227, 249,  121, 203, 232,  0,   116, 189,
    239, 234, 47,   243, 149, 24,   232, 52,  24,   89,  38,  63,
};
constexpr std::uint8_t kDefaultFill[] = {128, 128, 128};

// The offset counts bytes whatever the pixel type, so callers with float images cast the result.
const std::uint8_t* Row(const PQVImage& image, std::int32_t y)
{
    return static_cast<const std::uint8_t*>(image.imageData) + std::size_t(image.stride) * y;
}

std::uint8_t* Row(PQVImage& image, std::int32_t y)
{
    return static_cast<std::uint8_t*>(image.imageData) + std::size_t(image.stride) * y;
}

// Sends one row of RGB through the adjustment table, looks the adjusted colours up in the gamut to
// get the Lab that would be reproduced, and stores its distance from the reference Lab row.
// Nothing is kept between calls: the buffers and the float copy of the table are made anew for
// each row.
std::uint32_t MakeDeltaMapRow(const float* labRow, const CC_GAMUT& gamut, const CC_TBL& table,
                              const std::uint8_t* rgbRow, float* deltaRow, std::uint32_t width)
{
    auto tableValues = TryAllocate<float>(std::size_t{table.count} * 3);
    auto adjusted = TryAllocate<float>(std::size_t{width} * 3);
    auto adjustedCodes = TryAllocate<std::uint16_t>(std::size_t{width} * 3);
    auto reproduced = TryAllocate<float>(std::size_t{width} * 3);
    if (!tableValues || !adjusted || !adjustedCodes || !reproduced) {
        return GLS_ERR_NO_MEMORY;
    }
    // The interpolation takes grids of float triples, so the 16-bit entries are widened first; the
    // table then runs through the same code as a gamut.
    for (std::uint32_t i = 0; i < table.count * 3; ++i) {
        tableValues[i] = table.entries[i];
    }
    std::uint32_t status = detail::ConvertRgb8ToLab({width, rgbRow}, {table.count, tableValues.get()},
                                                    {width, adjusted.get()});
    if (status != GLS_OK) {
        return status;
    }
    // Rounds to the nearest code, as a plain cast would drop the fraction: 509.6 becomes
    // floor(510.1) = 510. The codes stay on the table's 0..1020 scale, which is what the 10-bit
    // conversion below expects.
    for (std::uint32_t i = 0; i < width * 3; ++i) {
        adjustedCodes[i] = static_cast<std::uint16_t>(std::floor(double{adjusted[i]} + 0.5));
    }
    status = detail::ConvertRgb10ToLab({width, adjustedCodes.get()}, {gamut.count, gamut.points},
                                       {width, reproduced.get()});
    if (status != GLS_OK) {
        return status;
    }
    // Plain Euclidean distance in Lab, worked out in double and narrowed at the end: differences
    // of 3, 4 and 0 give 5.
    for (std::uint32_t x = 0; x < width; ++x) {
        const double dL = double{labRow[x * 3 + 0]} - reproduced[x * 3 + 0];
        const double da = double{labRow[x * 3 + 1]} - reproduced[x * 3 + 1];
        const double db = double{labRow[x * 3 + 2]} - reproduced[x * 3 + 2];
        deltaRow[x] = static_cast<float>(std::sqrt(dL * dL + da * da + db * db));
    }
    return GLS_OK;
}

}  // namespace

// Converts row by row, using the gamut as the grid. An error in a later row returns at once and
// leaves the rows before it already written to `lab`.
std::uint32_t MakeLabImage(const CC_GAMUT& gamut, const PQVImage& rgb, PQVImage& lab, void*)
{
    // NaN nodes are refused because the conversion casts the nodes to integers. Each later test
    // runs only while the status is still GLS_OK, so the first failure is the one reported.
    std::uint32_t status = CheckGamutGrid(gamut, true);
    if (status == GLS_OK) status = CheckImage(rgb, ImageForm::Rgb8);
    if (status == GLS_OK) status = CheckImage(lab, ImageForm::LabF32);
    if (status == GLS_OK && !SameSize(rgb, lab)) status = GLS_ERR_IMAGE_MISMATCH;
    if (status != GLS_OK) {
        return status;
    }

    const auto width = static_cast<std::uint32_t>(rgb.width);
    for (std::int32_t y = 0; y < rgb.height; ++y) {
        // The engine writes to a buffer of its own, and the row reaches `lab` only after its
        // conversion succeeded.
        auto row = TryAllocate<float>(std::size_t{width} * 3);
        if (!row) {
            return GLS_ERR_NO_MEMORY;
        }
        status = detail::ConvertRgb8ToLab({width, Row(rgb, y)}, {gamut.count, gamut.points},
                                          {width, row.get()});
        if (status != GLS_OK) {
            return status;
        }
        std::memcpy(Row(lab, y), row.get(), std::size_t{width} * 3 * sizeof(float));
    }
    return GLS_OK;
}

// Checks the arguments, then leaves each row to MakeDeltaMapRow. Like MakeLabImage it stops at the
// first failing row, with earlier rows of `delta` already written.
std::uint32_t MakeDeltaMap(const PQVImage& lab, const CC_GAMUT& gamut, const CC_TBL& table,
                           const PQVImage& rgb, PQVImage& delta, const unsigned& mode, void*)
{
    std::uint32_t status = CheckImage(lab, ImageForm::LabF32);
    if (status == GLS_OK) status = CheckGamutGrid(gamut, true);
    if (status == GLS_OK) status = CheckTable(table);
    if (status == GLS_OK) status = CheckImage(rgb, ImageForm::Rgb8);
    if (status == GLS_OK) status = CheckImage(delta, ImageForm::F32);
    // Modes 2 and 3 are known but answer GLS_ERR_NOT_SUPPORTED, while 0 or 4 gives
    // GLS_ERR_PARAM_MODE. The test comes before the size comparison, so a wrong mode is reported
    // ahead of mismatched images.
    if (status == GLS_OK && mode != 1) {
        status = (mode == 2 || mode == 3) ? GLS_ERR_NOT_SUPPORTED : GLS_ERR_PARAM_MODE;
    }
    if (status == GLS_OK && (!SameSize(lab, rgb) || !SameSize(lab, delta))) {
        status = GLS_ERR_IMAGE_MISMATCH;
    }
    if (status != GLS_OK) {
        return status;
    }

    const auto width = static_cast<std::uint32_t>(lab.width);
    for (std::int32_t y = 0; y < lab.height; ++y) {
        status = MakeDeltaMapRow(reinterpret_cast<const float*>(Row(lab, y)), gamut, table,
                                 Row(rgb, y), reinterpret_cast<float*>(Row(delta, y)), width);
        if (status != GLS_OK) {
            return status;
        }
    }
    return GLS_OK;
}

// Copies the RGB image whole, then paints over the pixels whose map byte is 0.
std::uint32_t MakeOutFillImage(const PQVImage& map, const PQVImage& rgb, const FillColor& fill,
                               PQVImage& out, void*)
{
    std::uint32_t status = CheckImage(map, ImageForm::Map8);
    if (status == GLS_OK) status = CheckImage(rgb, ImageForm::Rgb8);
    if (status == GLS_OK) status = CheckFillColor(fill);
    if (status == GLS_OK) status = CheckImage(out, ImageForm::Rgb8);
    if (status == GLS_OK && (!SameSize(map, rgb) || !SameSize(map, out))) {
        status = GLS_ERR_IMAGE_MISMATCH;
    }
    if (status != GLS_OK) {
        return status;
    }

    // One copy covers the image because CheckImage accepts packed rows only and the sizes have
    // been found equal, so both buffers have the same layout.
    std::memcpy(out.imageData, rgb.imageData, std::size_t(rgb.stride) * rgb.height);
    // Just the first triple is used, however many colours `fill` holds.
    const std::uint8_t* color = fill.colors != nullptr ? fill.colors : kDefaultFill;
    const auto* inside = static_cast<const std::uint8_t*>(map.imageData);
    auto* pixels = static_cast<std::uint8_t*>(out.imageData);
    // With packed rows a single index walks both images: in a map 100 wide, pixel (5, 2) is map
    // byte 205 and starts at RGB byte 615.
    const std::size_t count = std::size_t(map.width) * map.height;
    for (std::size_t i = 0; i < count; ++i) {
        if (inside[i] == 0) {
            std::memcpy(pixels + i * 3, color, 3);
        }
    }
    return GLS_OK;
}

// Pixels inside the gamut keep their source colour; the others get the palette colour of the class
// their difference falls in. The palette and thresholds can each be given or defaulted
// independently, so their lengths have to be compared before painting.
std::uint32_t MakeOutDeltaImage(const PQVImage& map, const PQVImage& delta, const PQVImage& rgb,
                                const FillColor& fill, const FillRange& range, PQVImage& out,
                                void*)
{
    // Null data is a valid request for a white background here, so the other fields of `rgb` are
    // then neither checked nor compared.
    const bool haveRgb = rgb.imageData != nullptr;
    std::uint32_t status = CheckImage(map, ImageForm::Map8);
    if (status == GLS_OK) status = CheckImage(delta, ImageForm::F32);
    if (status == GLS_OK && haveRgb) status = CheckImage(rgb, ImageForm::Rgb8);
    if (status == GLS_OK) status = CheckFillColor(fill);
    if (status == GLS_OK) status = CheckFillRange(range);

    // These choices are made even after a failed check, but they only select pointers and counts;
    // nothing is read through them until the status has been tested.
    const double* thresholds = range.thresholds != nullptr ? range.thresholds : kDefaultThresholds;
    // One class more than thresholds, for the values at or above the last one: three thresholds
    // make four classes.
    const std::uint32_t classes =
        (range.thresholds != nullptr ? range.count : std::size(kDefaultThresholds)) + 1;
    const std::uint8_t* palette = fill.colors != nullptr ? fill.colors : kDefaultClassColors;
    // Nine custom thresholds make ten classes, more than the eight default colours, so such a
    // range needs its own palette.
    const std::uint32_t paletteSize =
        fill.colors != nullptr ? fill.count : std::size(kDefaultClassColors) / 3;
    // Every class indexes the palette; a shorter palette would be read past
    // its end.
    if (status == GLS_OK && paletteSize < classes) status = GLS_ERR_PARAM_VALUE;

    if (status == GLS_OK) status = CheckImage(out, ImageForm::Rgb8);
    if (status == GLS_OK && (!SameSize(map, delta) || !SameSize(map, out) ||
                             (haveRgb && !SameSize(map, rgb)))) {
        status = GLS_ERR_IMAGE_MISMATCH;
    }
    if (status != GLS_OK) {
        return status;
    }

    const auto width = static_cast<std::size_t>(map.width);
    for (std::int32_t y = 0; y < map.height; ++y) {
        // Declared outside the branch so that the white row outlives it while `source` points into
        // it.
        std::unique_ptr<std::uint8_t[]> white;
        const std::uint8_t* source;
        if (haveRgb) {
            source = Row(rgb, y);
        } else {
            white = TryAllocate<std::uint8_t>(width * 3);
            if (!white) {
                return GLS_ERR_NO_MEMORY;
            }
            std::memset(white.get(), 255, width * 3);
            source = white.get();
        }
        const std::uint8_t* inside = Row(map, y);
        const auto* deltas = reinterpret_cast<const float*>(Row(delta, y));
        std::uint8_t* target = Row(out, y);
        for (std::size_t x = 0; x < width; ++x) {
            // Any nonzero map byte counts as inside, not just 1.
            if (inside[x] != 0) {
                std::memcpy(target + x * 3, source + x * 3, 3);
                continue;
            }
            const double dE = deltas[x];
            std::uint32_t f = 0;
            // Stops at the first threshold greater than dE, so a value equal to a threshold
            // belongs to the class above. With the defaults, 2.5 passes 0.2 to 2.5, stops at 5 and
            // gets class 5. The bound on `f` ends the search in the last class without reading
            // past the thresholds. NaN is never below a threshold, so it also lands in the last
            // class.
            while (f + 1 < classes && !(thresholds[f] > dE)) {
                ++f;
            }
            std::memcpy(target + x * 3, palette + std::size_t{f} * 3, 3);
        }
    }
    return GLS_OK;
}

}  // namespace pqv::gls
