#pragma once

// Band buffers: a fixed number of pixel rows of one plane at the printer's
// pixel depth.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "src/ulvogen/gen_diagnostics.h"

namespace ulvogen {

constexpr int32_t kBandRows = 300;

struct GWorldRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

struct GWorld {
    GWorld* self = nullptr;
    uint8_t* pixels = nullptr;
    size_t rowStride = 0;
    GWorldRect rect;
    int16_t depth = 0;
    // 10- and 12-bit samples kept in 16-bit containers instead of packed.
    bool containers = false;
    struct Free {
        void operator()(uint8_t* pixels) const { std::free(pixels); }
    };
    std::unique_ptr<uint8_t, Free> storage;

    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }
    uint8_t* Row(int32_t y) const { return pixels + static_cast<size_t>(y) * rowStride; }
    // Bytes of pixel data in a row (the stride without its padding).
    size_t RowBytes() const;
    void Clear(uint8_t value) const;
};

constexpr size_t kInvalidStride = static_cast<size_t>(-1);

// Stride of a row of `width` pixels at `depth` bits, rounded up to 4 bytes;
// kInvalidStride when it cannot be represented.
size_t GWorldRowStride(int32_t width, int32_t depth, bool containers);

// 0, or the error number after printing "OXNewGWorld failed.".
int OXNewGWorld(std::unique_ptr<GWorld>& out, int32_t depth, const GWorldRect& rect, bool containers,
                const GenDiagnostics& diag);

}  // namespace ulvogen
