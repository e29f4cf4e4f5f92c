#pragma once

// Public interface of libquneGlissor: per-pixel Lab, gamut in/out and
// colour-difference maps of an image against a 9x9x9 gamut grid, and the
// preview images painted from them. Linked by the main program.

#include <cstdint>

#include "platform/export.h"

// A printer gamut: the Lab colours at the nodes of a 9x9x9 RGB grid, node
// (i, j, k) at index i*81 + j*9 + k (i follows R at 0, 32, ..., 224, 255).
struct CC_GAMUT {
    std::uint32_t count;  // 729
    union {               // callers know the pointer by either name
        float* points;    // count triples L*, a*, b*
        float* lpGamutData;
    };
};

// An RGB adjustment table on a 16x16x16 grid, entry (r, g, b) at index
// r*256 + g*16 + b, values on the 0..1020 scale (1020 stands for 255).
struct CC_TBL {
    std::uint32_t count;        // 4096
    std::uint16_t* entries;     // count triples R, G, B
};

namespace pqv {

struct PQVImage {
    void* imageData;         // first byte of row 0, owned by the caller
    std::int32_t width;      // 1..IMAGE_WIDTH_MAX
    std::int32_t height;     // 1..IMAGE_HEIGHT_MAX
    std::int32_t stride;     // bytes from one row to the next (packed)
    std::int32_t channels;
    std::int32_t dataType;   // 0 = 8-bit unsigned, 2 = 32-bit float
    std::int32_t colorType;  // 0 = map or single quantity, 1 = RGB, 3 = CIELAB
};

namespace gls {

inline constexpr std::int32_t IMAGE_WIDTH_MAX = 10000;
inline constexpr std::int32_t IMAGE_HEIGHT_MAX = 10000;

struct FillColor {
    const std::uint8_t* colors;  // count RGB triples; null: the function's defaults
    std::uint32_t count;         // 1..256 when colors is given
    std::uint32_t channels;      // 3 when colors is given
};

struct FillRange {
    const double* thresholds;  // count ascending thresholds; null: the default classes
    std::uint32_t count;       // 1..255 when thresholds is given
};

// Statuses: the high half names the class (1 memory, 2 image, 4 parameter,
// 8 engine), the low bits the check that failed.
inline constexpr std::uint32_t GLS_OK = 0;
inline constexpr std::uint32_t GLS_ERR_NO_MEMORY = 0x10000;
inline constexpr std::uint32_t GLS_ERR_IMAGE_NULL_DATA = 0x20001;
inline constexpr std::uint32_t GLS_ERR_IMAGE_SIZE = 0x20004;
inline constexpr std::uint32_t GLS_ERR_IMAGE_MISMATCH = 0x20006;
inline constexpr std::uint32_t GLS_ERR_IMAGE_COLOR_TYPE = 0x20008;
inline constexpr std::uint32_t GLS_ERR_IMAGE_CHANNELS = 0x20010;
inline constexpr std::uint32_t GLS_ERR_IMAGE_DATA_TYPE = 0x20020;
inline constexpr std::uint32_t GLS_ERR_PARAM_MODE = 0x40000;
inline constexpr std::uint32_t GLS_ERR_PARAM_NULL = 0x40001;
inline constexpr std::uint32_t GLS_ERR_PARAM_VALUE = 0x40004;
inline constexpr std::uint32_t GLS_ERR_ENGINE = 0x80000;
inline constexpr std::uint32_t GLS_ERR_NOT_SUPPORTED = 0x80000001;

// Every function checks all its arguments before it writes anything; the
// last argument is reserved (pass null).

// Lab colour of every RGB8 pixel, interpolated in the gamut (LabF32 out).
TVL_EXPORT std::uint32_t MakeLabImage(const CC_GAMUT& gamut, const PQVImage& rgb, PQVImage& lab,
                                      void* reserved);

// 1 for every LabF32 pixel inside the solid the gamut spans, else 0 (Map8).
TVL_EXPORT std::uint32_t MakeInOutMap(const PQVImage& lab, const CC_GAMUT& gamut, PQVImage& map,
                                      void* reserved);

// Colour difference (F32) between the reference Lab image and what the gamut
// reproduces for each RGB pixel sent through the table. Mode 1 only.
TVL_EXPORT std::uint32_t MakeDeltaMap(const PQVImage& lab, const CC_GAMUT& gamut,
                                      const CC_TBL& table, const PQVImage& rgb, PQVImage& delta,
                                      const unsigned& mode, void* reserved);

// The RGB image with every pixel outside the gamut (map 0) painted in the
// first fill colour (mid-grey by default).
TVL_EXPORT std::uint32_t MakeOutFillImage(const PQVImage& map, const PQVImage& rgb,
                                          const FillColor& fill, PQVImage& out, void* reserved);

// The RGB image (white when rgb.imageData is null) with every pixel outside
// the gamut painted in the colour of its colour-difference class.
TVL_EXPORT std::uint32_t MakeOutDeltaImage(const PQVImage& map, const PQVImage& delta,
                                           const PQVImage& rgb, const FillColor& fill,
                                           const FillRange& range, PQVImage& out,
                                           void* reserved);

}  // namespace gls
}  // namespace pqv
