/*
 * Validates the caller's records before the image functions touch any pixel data, returning GLS_OK
 * or the status of the first rule broken. Images are compared with a table of rules per form,
 * while grids and tables have their pointer and count tested before their values are scanned. The
 * loops that follow in the image functions rely on these limits for their buffer sizes, packed
 * layout and integer conversions.
 */
#include <cmath>

#include "glissor/glissor_internal.h"

namespace pqv::gls::detail {

namespace {

struct FormRule {
    std::int32_t channels;
    std::int32_t dataType;
    std::int32_t colorType;
    std::int32_t bytesPerPixel;
};

// The columns are channels, data type, colour type and bytes per pixel; LabF32 has three 4-byte
// floats, hence 12.
FormRule RuleOf(ImageForm form)
{
    switch (form) {
    case ImageForm::Rgb8: return {3, 0, 1, 3};
    case ImageForm::LabF32: return {3, 2, 3, 12};
    case ImageForm::Map8: return {1, 0, 0, 1};
    case ImageForm::F32: return {1, 2, 0, 4};
    }
    return {0, 0, 0, 0};
}

// Both bounds are themselves allowed. Without `rejectNaN` a NaN passes, since neither comparison
// is true for it.
bool OutOf(float value, float low, float high, bool rejectNaN)
{
    if (rejectNaN && std::isnan(value)) {
        return true;
    }
    return value < low || value > high;
}

}  // namespace

std::uint32_t CheckImage(const PQVImage& image, ImageForm form)
{
    const FormRule rule = RuleOf(form);
    if (image.channels != rule.channels) {
        return GLS_ERR_IMAGE_CHANNELS;
    }
    if (image.colorType != rule.colorType) {
        return GLS_ERR_IMAGE_COLOR_TYPE;
    }
    if (image.dataType != rule.dataType) {
        return GLS_ERR_IMAGE_DATA_TYPE;
    }
    if (image.width < 1 || image.width > IMAGE_WIDTH_MAX || image.height < 1 ||
        image.height > IMAGE_HEIGHT_MAX) {
        return GLS_ERR_IMAGE_SIZE;
    }
    if (image.imageData == nullptr) {
        return GLS_ERR_IMAGE_NULL_DATA;
    }
    // Rows must be packed: a LabF32 image 100 wide needs a stride of exactly 1200. The width has
    // been limited by now, so the product cannot overflow.
    if (image.stride != image.width * rule.bytesPerPixel) {
        return GLS_ERR_IMAGE_MISMATCH;
    }
    return GLS_OK;
}

std::uint32_t CheckGamutGrid(const CC_GAMUT& gamut, bool rejectNaN)
{
    if (gamut.points == nullptr) {
        return GLS_ERR_PARAM_NULL;
    }
    // The count is fixed before the scan, which reads 729 * 3 floats from the caller's pointer.
    if (gamut.count != 729) {
        return GLS_ERR_PARAM_VALUE;
    }
    for (std::uint32_t node = 0; node < gamut.count; ++node) {
        const float* lab = gamut.points + node * 3;
        // The lower limits keep the later fixed-point values from going negative: an a* of -500
        // becomes 0.
        if (OutOf(lab[0], 0.0f, 100.0f, rejectNaN) || OutOf(lab[1], -500.0f, 500.0f, rejectNaN) ||
            OutOf(lab[2], -500.0f, 500.0f, rejectNaN)) {
            return GLS_ERR_PARAM_VALUE;
        }
    }
    return GLS_OK;
}

std::uint32_t CheckTable(const CC_TBL& table)
{
    if (table.entries == nullptr) {
        return GLS_ERR_PARAM_NULL;
    }
    if (table.count != 4096) {
        return GLS_ERR_PARAM_VALUE;
    }
    // The entries are unsigned, so the upper limit is the only one to test.
    for (std::uint32_t i = 0; i < table.count * 3; ++i) {
        if (table.entries[i] > 1020) {
            return GLS_ERR_PARAM_VALUE;
        }
    }
    return GLS_OK;
}

// With null colours the defaults apply, and the count and channels are ignored.
std::uint32_t CheckFillColor(const FillColor& fill)
{
    if (fill.colors != nullptr && (fill.channels != 3 || fill.count == 0 || fill.count > 256)) {
        return GLS_ERR_PARAM_VALUE;
    }
    return GLS_OK;
}

// At most 255 thresholds, because they make 256 classes and a palette holds no more than 256
// colours.
std::uint32_t CheckFillRange(const FillRange& range)
{
    if (range.thresholds != nullptr && (range.count == 0 || range.count > 255)) {
        return GLS_ERR_PARAM_VALUE;
    }
    return GLS_OK;
}

bool SameSize(const PQVImage& a, const PQVImage& b)
{
    return a.width == b.width && a.height == b.height;
}

}  // namespace pqv::gls::detail
