#pragma once

// The generator's own TIFF reader: one image per file, strips, chunky
// samples, uncompressed or PackBits. It delivers rows into band buffers at
// the printer's pixel depths.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/ulvogen/gen_diagnostics.h"
#include "src/ulvogen/gworld.h"
#include "src/ulvogen/job_config.h"

namespace ulvogen {

struct OXTiff {
    static constexpr uint32_t kKindMark = 0x4F585446;  // "OXTF"

    uint32_t kind = kKindMark;
    FILE* file = nullptr;
    std::string path;
    uint64_t fileSize = 0;
    uint32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 1;
    std::array<uint32_t, 4> bitsPerSample{1, 1, 1, 1};
    uint32_t rowsRead = 0;
    size_t rowBytes = 0;
    uint32_t compression = 1;
    uint32_t photometric = 0;
    uint32_t planarConfig = 1;
    int64_t rowsPerStrip = -1;
    std::vector<uint32_t> stripOffsets;
    // Tag 279; once the file is checked, the bytes of each strip the image
    // needs (a single strip without the tag runs to the end of the file).
    std::vector<uint32_t> stripByteCounts;
    size_t currentStrip = 0;
    int64_t rowsLeftInStrip = 0;
    // Bytes of the current strip not read yet: a row is decoded from its
    // own strip only, never from the bytes that follow it.
    uint64_t stripBytesLeft = 0;
    std::vector<uint8_t> rowBuffer;
    char byteOrder = 'I';
    int status = 0;
    // PackBits run carried from one row into the next: > 0 literal bytes
    // still to copy, < 0 repeats of packBitsByte still to write.
    int32_t packBitsCount = 0;
    uint8_t packBitsByte = 0;
    // What the header promises beyond the tags above, so that a file laid
    // out in a way the reader cannot follow is refused instead of read as
    // something else.
    uint32_t samplesPerPixel = 0;  // tag 277; 0 when absent
    uint32_t bitsPerSampleCount = 1;
    bool bitsPerSampleDiffer = false;
    uint32_t fillOrder = 1;
    bool tiled = false;
    // The colour model beyond tag 262: a variant converts plain unsigned
    // samples of its own model only.
    bool photometricGiven = false;
    uint32_t extraSamples = 0;      // count of tag 338
    bool samplesUnsigned = true;    // every value of tag 339 is 1
    uint32_t inkSet = 1;            // tag 332; 1 is CMYK
    // Why the rows cannot be read: the header is not a TIFF header, the
    // image has no size or strips, or its strips do not hold its rows
    // within the file (past its end, too short, or overlapping).
    const char* damage = nullptr;

    OXTiff() = default;
    ~OXTiff();
    OXTiff(const OXTiff&) = delete;
    OXTiff& operator=(const OXTiff&) = delete;
};

// The name ends in a TIFF extension: the text after the last "." compared
// upper-cased on at most four characters is "TIF" or "TIFF".
bool HasTiffExtension(const std::string& path);

// nullptr when the name has no TIFF extension or the file cannot be opened.
std::unique_ptr<OXTiff> OpenImageFile(const std::string& path, const GenDiagnostics& diag);
// nullptr when the file cannot be opened. A file that is not a TIFF file
// gives a reader without a file, whose reads raise -40.
std::unique_ptr<OXTiff> OXTiff_New(const std::string& path, const GenDiagnostics& diag);

// A reader that cannot deliver rows (no TIFF file, damaged, tiled) reports
// width 0, so that no band is made to the measure of a header alone.
uint32_t OXTiff_GetWidth(const OXTiff& tiff);

// Each read delivers the next rows (at most the band's height) and returns
// their number. An unsupported compression, sample layout, colour model or
// bit depth for the band raises the variant's code (-41 single plane, -42
// RGB, -96 CMYK channel); a file that is no TIFF file, or whose rows cannot
// all be read from their own strips, raises -40.
int OXTiff_ReadNextRasterBlock(OXTiff& tiff, const GWorld& band, const LevelTable* levelTable,
                               const GenDiagnostics& diag);
// Channel of a chunky CMYK file: C 0, M 1, Y 2, K 3.
int OXTiff_ReadNextCmykPlaneBlock(OXTiff& tiff, const GWorld& band, const LevelTable* levelTable,
                                  int channel, const GenDiagnostics& diag);
int OXTiff_ReadNextRgbBlock(OXTiff& tiff, const GWorld& bandR, const GWorld& bandG,
                            const GWorld& bandB, bool containers, const GenDiagnostics& diag);

}  // namespace ulvogen
