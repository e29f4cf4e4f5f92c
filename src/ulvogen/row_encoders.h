#pragma once

// Row compressions of the raster stream: PackBits (method 2), delta row
// against the previous row (method 3) and sgrc (method 4).

#include <cstddef>
#include <cstdint>

namespace ulvogen {

// Largest row that sgrc takes.
constexpr int64_t kSgrcMaxRowLength = 120000;

// sgrc results beside the argument errors (-1 no output, -2 no row, -3
// output is the row, -4 output is the seed, -5 length below 1, -6 length
// above kSgrcMaxRowLength).
// A byte whose difference to the previous byte is -128 matches neither the
// seed nor the previous byte: sgrc has no literal for it.
constexpr int64_t kSgrcUncodable = -7;
// The encoding needs more than the output's capacity.
constexpr int64_t kSgrcTooLong = -8;

// Bytes EncodePackBits may write for n input bytes.
constexpr size_t PackBitsBound(size_t n)
{
    return n + (n + 127) / 128;
}

// Returns the number of bytes written (at most PackBitsBound(n)).
size_t EncodePackBits(const uint8_t* row, size_t n, uint8_t* out);

// Delta row against `seed` (all zero bytes when null). False when the
// encoding would need more than `capacity` bytes.
bool EncodeSeedRow(const uint8_t* seed, const uint8_t* row, size_t length, uint8_t* out,
                   size_t capacity, size_t& written);

// sgrc against `seed` (none when null). Returns the encoded length or a
// negative code.
int64_t EncodeSgrc(uint8_t* out, size_t capacity, const uint8_t* seed, const uint8_t* row,
                   int64_t length);

}  // namespace ulvogen
