#pragma once

// Internals shared by the files of libquneGlissor.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "glissor/quneGlissor.h"

namespace pqv::gls::detail {

// The four image forms every image argument must be exactly one of.
enum class ImageForm { Rgb8, LabF32, Map8, F32 };

// First failing test decides: channels, colour type, data type, size, data,
// stride.
std::uint32_t CheckImage(const PQVImage& image, ImageForm form);

// NaN compares false with every bound. Where the gamut goes on to the
// fixed-point conversion, `rejectNaN` makes a NaN node out of range, since
// converting it to an integer is undefined; the in/out test keeps NaN
// nodes, which contain no colour.
std::uint32_t CheckGamutGrid(const CC_GAMUT& gamut, bool rejectNaN);
std::uint32_t CheckTable(const CC_TBL& table);
std::uint32_t CheckFillColor(const FillColor& fill);
std::uint32_t CheckFillRange(const FillRange& range);
bool SameSize(const PQVImage& a, const PQVImage& b);

// Runs of pixels and grids for the interpolation through a gamut or table.
struct Rgb8Run {
    std::uint32_t count;
    const std::uint8_t* pixels;  // count triples
};
struct Rgb10Run {
    std::uint32_t count;
    const std::uint16_t* pixels;  // count triples on the 0..1020 scale
};
struct FloatTriples {
    std::uint32_t count;
    const float* values;
};
struct FloatOut {
    std::uint32_t count;
    float* values;
};

// Interpolate any grid of float triples (the count names the grid size) at
// the given pixels. Statuses GLS_OK, GLS_ERR_NO_MEMORY, GLS_ERR_ENGINE.
std::uint32_t ConvertRgb8ToLab(Rgb8Run pixels, FloatTriples grid, FloatOut out);
std::uint32_t ConvertRgb10ToLab(Rgb10Run pixels, FloatTriples grid, FloatOut out);

template <typename T>
std::unique_ptr<T[]> TryAllocate(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace pqv::gls::detail
