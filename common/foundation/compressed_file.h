#pragma once

// The reader of the program's compressed data files (the reference POP
// member of media packages):
//
//   offset 0, 4 bytes   not used
//   offset 4, 4 bytes   size of the expanded data, unsigned, big-endian
//   offset 8            LZ stream
//
// In the stream, data bytes and 16-bit little-endian bit-container words are
// interleaved in the order the decoder needs them: when it wants k bits and
// holds fewer, it reads the next word and places it above the bits it holds;
// bits are taken from the low end.
//
// The files come from downloaded packages, so the decoder trusts nothing:
// every read and copy is bounded, the expanded size is capped, and a stream
// that ends early or points before the start of the output is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The result of a failed ReadCompressedFile.
inline constexpr int kReadCompressedFileFailed = 14;
// The largest expanded size accepted.
inline constexpr uint32_t kMaxExpandedSize = 256u << 20;

enum class LzStatus {
    Complete,      // every output byte was produced
    EndCode,       // the end code came first; the rest of the output is untouched
    InputTooShort, // the stream ended before the output was complete
    BadDistance,   // a match reaches before the first output byte
};

// Decodes `stream` into `output` until the output is full or the end code
// comes. `output` should start zeroed: a near match of distance 0 copies the
// byte at its own place.
LzStatus DecompressLz(std::span<const uint8_t> stream, std::span<uint8_t> output);

// The expanded data of a whole compressed file held in memory; false for a
// file shorter than 8 bytes, a size above kMaxExpandedSize or a bad stream.
bool ExpandCompressedData(std::span<const uint8_t> file, std::vector<uint8_t>& out);

// Expands `sourcePath` into `targetPath` (created or replaced as a whole):
// 0, or kReadCompressedFileFailed.
int ReadCompressedFile(const std::string& sourcePath, const std::string& targetPath);
