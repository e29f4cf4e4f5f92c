#pragma once

// Fixtures and oracles of the generator tests: TIFF files written and read
// with libtiff, the generator run with captured output, and the independent
// job decoder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ulvogen_test {

namespace fs = std::filesystem;

struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 8;
    uint16_t photometric = 1;  // min-is-black
    std::vector<uint8_t> pixels;  // rows of RowBytes() bytes, file byte order for 16-bit samples

    size_t RowBytes() const { return (static_cast<size_t>(width) * samples * bits + 7) / 8; }
    uint8_t* Row(uint32_t y) { return pixels.data() + y * RowBytes(); }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + y * RowBytes(); }
};

struct TiffWriteOptions {
    uint16_t compression = 1;
    bool bigEndian = false;
    uint32_t rowsPerStrip = 0;  // 0: libtiff's default
};

TiffImage MakeImage(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric);
// Writes with libtiff; 16-bit samples in `image` are native (little-endian).
void WriteTiff(const fs::path& file, const TiffImage& image, const TiffWriteOptions& options = {});
// Scanlines as libtiff decodes them (16-bit samples native).
TiffImage ReadTiff(const fs::path& file);

// Sample `s` of pixel (x, y).
uint32_t Sample(const TiffImage& image, uint32_t x, uint32_t y, uint16_t s);
// Values of `bits` bits packed most significant bit first, the last byte
// padded with zero bits.
std::vector<uint8_t> PackValues(const std::vector<uint32_t>& values, int bits);

// A photograph-like test picture: gradients and noise, white rows and
// white right margins, repeated rows, and rows that hold every difference
// between neighbouring bytes.
void PaintTestPicture(TiffImage& image, uint32_t seed);

// tiffcp with the given arguments; true on success.
bool TiffCopy(const std::vector<std::string>& arguments);

struct GenRun {
    int32_t code = 0;
    std::string out;
    std::string err;
};
// Runs the generator in this process with its streams captured.
GenRun RunGenerator(const fs::path& config);

struct DecodedJob {
    int exitCode = -1;
    std::string error;
    nlohmann::json summary;
    fs::path folder;

    // Decoded rows of one plane, each padded to `rowBytes` with `blank`,
    // `height` rows (missing rows at the end are blank).
    std::vector<uint8_t> Plane(size_t section, size_t plane, size_t rowBytes, uint32_t height,
                               uint8_t blank) const;
};
DecodedJob DecodeJob(const fs::path& job, const fs::path& folder);

std::string ReadText(const fs::path& file);
void WriteText(const fs::path& file, const std::string& text);

// "[ULVO]" lines naming the installed templates.
std::string TemplateLines();

}  // namespace ulvogen_test
