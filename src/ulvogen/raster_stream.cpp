/*
 * Turns TIFF images into a stream of printer escape commands and raster rows, passed to the
 * JobOutput sink in the order they are made. SGRaster_BeginJob opens the stream and sends the
 * table files; ApplyImageSettings must then load a section's settings into state_ before
 * WriteImageSection runs for that section. WriteImageSection opens the image files, fills band
 * buffers plane by plane and hands each band to SGRaster_WriteBand, which sends it row by row or,
 * for sgrc, lets several threads encode it before the rows go out in order. The seed rule, the
 * pending skip and the current compression method live in state_ across bands and have to match
 * what the printer was last told. SGRaster_EndJob closes the stream.
 */
#include "src/ulvogen/raster_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "src/ulvogen/gworld.h"
#include "src/ulvogen/row_encoders.h"
#include "src/ulvogen/tiff_reader.h"

namespace ulvogen {

namespace {

constexpr char kEsc = '\x1b';
// Threads that encode the sgrc rows of a band.
constexpr size_t kMaxEncodeThreads = 8;

// The planes in the order they are written, with the configuration items
// that describe each.
struct PlaneKind {
    DepthKey depth;
    ImageFileKey file;
    int level;         // -1: the plane has no level table
    int cmykChannel;   // channel in an "ImageFileCMYK" file, or -1
    int rgbIndex;      // band of an "ImageFileRGB" file, or -1
};

// The order matters twice: WriteImageSection collects the planes in it, and numOfPlanes then cuts
// that list after its first entries. Moving an entry changes both what is sent and which planes
// are dropped. K comes before C although its CMYK channel is 3 and that of C is 0, so the list
// order and the channel numbers are separate things.
constexpr PlaneKind kPlaneList[kDepthCount] = {
    {kDepthPBK, kFilePBK, kLevelPBK, -1, -1}, {kDepthMBK, kFileMBK, kLevelMBK, -1, -1},
    {kDepthK, kFileK, kLevelK, 3, -1},        {kDepthC, kFileC, kLevelC, 0, -1},
    {kDepthM, kFileM, kLevelM, 1, -1},        {kDepthY, kFileY, kLevelY, 2, -1},
    {kDepthc, kFilec, kLevelc, -1, -1},       {kDepthm, kFilem, kLevelm, -1, -1},
    {kDepthGy, kFileGy, kLevelGy, -1, -1},    {kDepthPgy, kFilePgy, kLevelPgy, -1, -1},
    {kDepthR, kFileR, kLevelR, -1, 0},        {kDepthG, kFileG, -1, -1, 1},
    {kDepthB, kFileB, kLevelB, -1, 2},        {kDepthCO, kFileCO, kLevelCO, -1, -1},
    {kDepthCO2, kFileCO2, kLevelCO2, -1, -1},
};

// Modes whose rows are trimmed without the check for blank rows that SGRaster_WriteBand makes up
// front in the other modes. 3000 and 3002 also trim their rows but do get that check, so they are
// not listed here; WriteImageSection adds them to trimsRows itself.
bool IsTrimmingMode(int32_t mode)
{
    switch (mode) {
    case 1000: case 1002: case 2000: case 2002: case 4000: case 4002: case 5000: case 5002: return true;
    default: return false;
    }
}

// Compares eight bytes at a time and the rest singly; a length of 20 takes two words and four
// bytes. An empty range counts as a match, so a row of no bytes is blank.
bool AllBytesAre(const uint8_t* bytes, size_t length, uint8_t value)
{
    // The multiplication repeats the byte in all eight positions: 0xFF gives 0xFFFFFFFFFFFFFFFF.
    const uint64_t pattern = 0x0101010101010101ull * value;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // Copied rather than read through a cast pointer, as the row may start at an address that
        // is not aligned for a 64-bit word.
        std::memcpy(&word, bytes + i, 8);
        if (word != pattern) return false;
    }
    for (; i < length; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

}  // namespace

// One plane of the current image: where its samples come from and the buffer that holds the
// current band of them.
struct SGRasterWriter::Plane {
    enum class Source { None, Rgb, Cmyk, Single };

    const PlaneKind* kind = nullptr;
    // Bits per sample, at least 1: WriteImageSection leaves out planes with a smaller depth.
    int32_t depth = 0;
    Source source = Source::None;
    // Belongs to the section, not to the plane; null when the plane has no level table.
    const LevelTable* levelTable = nullptr;
    // Null for a plane without an image, unless the plane is among the written ones, which get a
    // blank band.
    std::unique_ptr<GWorld> band;
    // Rows of 16-bit samples that sgrc sends as a high-byte and a low-byte
    // part.
    bool split = false;
};

// What one WriteImageSection call works with. It is a local there, so the readers and the band
// buffers go away on each way out, exceptions included.
struct SGRasterWriter::ImageWork {
    std::vector<Plane> planes;  // planes with a pixel depth, in plane-list order
    size_t writtenPlanes = 0;   // the first ones of them are written
    std::unique_ptr<OXTiff> rgbReader;
    // The same file opened four times, one reader per channel, so that each channel moves through
    // the rows at its own pace.
    std::array<std::unique_ptr<OXTiff>, 4> cmykReaders;
    std::array<std::unique_ptr<OXTiff>, kImageFileCount> singleReaders;
    // True for 10 or 12-bit RGB samples under compression mode 4; such a plane is then treated
    // like one of 16-bit samples when WriteImageSection decides on splitting.
    bool containers = false;
    // The thousands of the writer mode: 3004 gives 3.
    int32_t family = 0;
    bool trimmingGroup = false;
    bool trimsRows = false;
    // The byte that blank areas consist of: 0xFF in families 2 and 3, 0x00 in the others. Blank
    // checks, row trimming and the filling of planes without an image all have to use the same
    // one.
    uint8_t blankByte = 0;
};

// Formats one command and sends it. The text has to stay below 64 characters, because the length
// passed on is the one vsnprintf reports, which is the full length even where the buffer cuts the
// text. Raster data therefore goes through SendBytes instead.
void SGRasterWriter::Emit(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0) SendBytes(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length));
}

void SGRasterWriter::SendBytes(const uint8_t* bytes, size_t length)
{
    sink_.WriteRasterBytes(bytes, length);
}

// Sends the byte count and then the bytes: 5 bytes with 'V' become ESC*b5V and the data. 'V' means
// that more parts of the same row follow, 'W' ends the row; a row without its 'W' would run into
// the next one. A length of 0 sends the command alone.
void SGRasterWriter::SendRowCommand(char terminator, size_t length, const uint8_t* bytes)
{
    Emit("%c*b%zu%c", kEsc, length, terminator);
    SendBytes(bytes, length);
}

// Puts the per-job state back to its start values. The resolution and the printable width are left
// to SGRaster_BeginJob, and lastConfiguration_, the encode buffers and the thread crew are not
// touched.
void SGRasterWriter::SGRaster_Reset()
{
    for (auto& table : state_.tableFiles) table.clear();
    state_.tableSet.fill(false);
    state_.colorSpace = 0;
    state_.numOfPlanes = 0;
    state_.compression = 0;
    // -1 stands for no writer, which WriteImageSection refuses.
    state_.writerMode = -1;
    // -1 means not given, which RasterConfiguration tells apart from a depth of 0.
    state_.pixelDepths.fill(-1);
    state_.currentMethod = 0;
    state_.pendingSkip = 0;
    state_.seedReset = false;
    state_.rowBlankSoFar = false;
    state_.encodeOut.clear();
    state_.splitHigh.clear();
    state_.splitLow.clear();
}

// Returns 0, or -1 when the index is out of range or the path cannot be copied. The slot is marked
// as set after the copy has worked, so SGRaster_BeginJob does not send a slot whose path never
// arrived.
int SGRasterWriter::SGRaster_SetImageProcessingFile(size_t index, const std::string& path)
{
    if (index >= kMaxTableFiles) {
        ULVOGEN_MEMORY_ERROR(diag_, "SGRaster_SetImageProcessingFile: too many files", errno);
        return -1;
    }
    try {
        state_.tableFiles[index] = path;
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, "SGRaster_SetImageProcessingFile: memory error", ENOMEM);
        return -1;
    }
    state_.tableSet[index] = true;
    return 0;
}

void SGRasterWriter::SGRaster_BeginJob(const GenJobConfig& config)
{
    state_.resolutionH = config.resolutionH;
    state_.resolutionV = config.resolutionV;
    state_.printableWidth = config.printableWidth;
    // -1 asks for the width to be found: it becomes that of the widest image file in the job. If
    // one file does not open as TIFF, the -1 stays and the rest are not opened. Users of the value
    // test for more than 0, so -1 and 0 both mean that no width is known.
    if (state_.printableWidth == -1) {
        int64_t widest = 0;
        bool allTiff = true;
        for (const auto& image : config.images) {
            for (const auto& file : image.imageFiles) {
                if (file.empty() || !allTiff) continue;
                const auto tiff = OpenImageFile(file, diag_);
                if (!tiff) {
                    allTiff = false;
                } else {
                    widest = std::max<int64_t>(widest, OXTiff_GetWidth(*tiff));
                }
            }
        }
        if (allTiff) state_.printableWidth = static_cast<int32_t>(std::min<int64_t>(widest, INT32_MAX));
    }

    // The order is fixed: leave whatever language the printer is in, enter the raster language,
    // then reset it. The reset has to come before the tables, as it would otherwise follow
    // settings that are meant to last.
    Emit("%c%%-12345X", kEsc);
    Emit("%c%%0A", kEsc);
    Emit("%cE", kEsc);

    for (size_t i = 0; i < config.tableFiles.size(); ++i) {
        SGRaster_SetImageProcessingFile(i, config.tableFiles[i]);
    }
    bool tableStepEnded = false;
    // Tables go out by index and unset slots are passed over. The first one that cannot be opened
    // or held in memory ends the step, and those after it are not sent.
    for (size_t i = 0; i < kMaxTableFiles && !tableStepEnded; ++i) {
        if (state_.tableSet[i]) SGRaster_SendTableFile(state_.tableFiles[i], tableStepEnded);
    }
}

// Reads the whole file before sending anything, because the command has to state the byte count
// ahead of the data. On failure nothing of the table has been sent and tableStepEnded tells the
// caller to stop.
void SGRasterWriter::SGRaster_SendTableFile(const std::string& path, bool& tableStepEnded)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        char text[kPathCapacity + 64];
        std::snprintf(text, sizeof text, "OXBMP_New can't open '%s'. (errno=%d)\n", path.c_str(), error);
        ULVOGEN_MEMORY_ERROR(diag_, text, error);
        tableStepEnded = true;
        return;
    }
    std::vector<uint8_t> bytes;
    try {
        uint8_t piece[65536];
        size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, file.get())) > 0) {
            bytes.insert(bytes.end(), piece, piece + got);
        }
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, "SGRaster_SendTableFile memory error", ENOMEM);
        tableStepEnded = true;
        return;
    }
    Emit("%c$b%zuW", kEsc, bytes.size());
    SendBytes(bytes.data(), bytes.size());
}

// Loads the section's format into state_. It sends nothing; WriteImageSection tells the printer
// later, so the two calls have to be made for the same section and in this order.
void SGRasterWriter::ApplyImageSettings(const ImageSection& section)
{
    state_.colorSpace = section.colorSpace;
    state_.numOfPlanes = section.numOfPlanes;
    state_.compression = section.compressionMode;
    state_.writerMode = section.writerMode;
    state_.pixelDepths = section.pixelDepths;
    // Mode 256 is no method the printer knows: it stands for a choice between 3 and 2 made row by
    // row in SGRaster_WriteRow. It starts at 2, so the image start sends ESC*b2M and not
    // ESC*b256M.
    state_.currentMethod = section.compressionMode == 256 ? 2 : section.compressionMode;
}

// Builds the configuration block: colour space, number of planes, then mostly pairs of a component
// code and its depth. Colour space 2 with three planes of 8 bits in R, G and B gives 2, 3, 2, 8,
// 3, 8, 4, 8. The branches are tried from top to bottom and the first match wins.
std::vector<uint8_t> SGRasterWriter::RasterConfiguration() const
{
    const auto& depths = state_.pixelDepths;
    // Not given means below 0 and given means at least 1. A depth of 0 is neither, so it fails
    // both tests and can send an ink set on to the last branch.
    const auto unset = [&](std::initializer_list<DepthKey> keys) {
        for (DepthKey key : keys) {
            if (depths[key] >= 0) return false;
        }
        return true;
    };
    const auto set = [&](std::initializer_list<DepthKey> keys) {
        for (DepthKey key : keys) {
            if (depths[key] < 1) return false;
        }
        return true;
    };
    const auto d = [&](DepthKey key) { return static_cast<uint8_t>(depths[key] < 0 ? 0 : depths[key]); };
    const int32_t space = state_.colorSpace;
    std::vector<uint8_t> data;
    // Enough for the longest block: 2 leading bytes, 24 for twelve inks and 2 for the extra one
    // make 28.
    data.reserve(32);
    data.push_back(static_cast<uint8_t>(space));
    data.push_back(static_cast<uint8_t>(state_.numOfPlanes));
    const auto add = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) data.push_back(byte);
    };
    const bool inks = space == 4 || space == 5;
    const auto fiveInks = [&] { add({9, d(kDepthPBK), 10, d(kDepthMBK), 6, d(kDepthC), 7, d(kDepthM), 8, d(kDepthY)}); };
    const auto eightInks = [&] {
        fiveInks();
        add({11, d(kDepthc), 12, d(kDepthm), 13, d(kDepthGy)});
    };
    const auto twelveInks = [&] {
        eightInks();
        add({14, d(kDepthPgy), 2, d(kDepthR), 4, d(kDepthB), 16, d(kDepthCO)});
    };

    if (space == 2 && depths[kDepthK] >= 1 && unset({kDepthR, kDepthG, kDepthB})) {
        add({5, d(kDepthK)});
    } else if (space == 2 || space == 0x12) {
        add({2, d(kDepthR), 3, d(kDepthG), 4, d(kDepthB)});
    } else if (space == 5 && depths[kDepthK] >= 1 &&
               unset({kDepthR, kDepthG, kDepthB, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthGy,
                      kDepthPgy})) {
        // This block has no pairs: a 0 and then seven depths by position. The condition leaves K
        // as the one depth that is not 0, so a K depth of 8 gives 0, 0, 0, 0, 8, 0, 0, 0.
        add({0, d(kDepthR), d(kDepthG), d(kDepthB), d(kDepthK), d(kDepthC), d(kDepthM), d(kDepthY)});
    } else if (inks && set({kDepthPBK, kDepthMBK, kDepthC, kDepthM, kDepthY}) &&
               unset({kDepthc, kDepthm, kDepthGy, kDepthPgy, kDepthR, kDepthB, kDepthCO, kDepthCO2})) {
        fiveInks();
    } else if (inks && set({kDepthPBK, kDepthMBK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthGy}) &&
               unset({kDepthPgy, kDepthR, kDepthB, kDepthCO, kDepthCO2})) {
        eightInks();
    } else if (inks &&
               set({kDepthPBK, kDepthMBK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthGy, kDepthPgy,
                    kDepthR, kDepthB, kDepthCO}) &&
               unset({kDepthCO2})) {
        twelveInks();
    } else if (inks && set({kDepthPBK, kDepthMBK, kDepthC, kDepthM, kDepthY, kDepthc, kDepthm, kDepthGy,
                            kDepthPgy, kDepthR, kDepthB, kDepthCO, kDepthCO2})) {
        twelveInks();
        add({128, d(kDepthCO2)});
    } else {
        // Whatever matched no branch above, including ink sets that are incomplete, is described
        // as plain K, C, M and Y; depths that were not given appear as 0.
        add({5, d(kDepthK), 6, d(kDepthC), 7, d(kDepthM), 8, d(kDepthY)});
    }
    return data;
}

// Remembers what was sent, as SGRaster_BeginImage compares against it to decide whether the
// printer needs a new block. A configuration sent by another route would make that comparison
// wrong.
void SGRasterWriter::SGRaster_ConfigureRaster(const std::vector<uint8_t>& data)
{
    Emit("%c$v%zuW", kEsc, data.size());
    SendBytes(data.data(), data.size());
    lastConfiguration_ = data;
}

void SGRasterWriter::SGRaster_BeginImage(const ImageSection& section)
{
    // A section in the first section's format needs no configuration of
    // its own, unless an image in another format came in between: the
    // printer keeps the configuration it got last.
    const std::vector<uint8_t> configuration = RasterConfiguration();
    if (!section.sameAsFirst || configuration != lastConfiguration_) SGRaster_ConfigureRaster(configuration);
    // Equal resolutions take one command, 600 by 600 giving ESC*t600R; different ones need a
    // command for each direction.
    if (state_.resolutionH == state_.resolutionV) {
        Emit("%c*t%dR", kEsc, state_.resolutionH);
    } else {
        Emit("%c$r%dX", kEsc, state_.resolutionH);
        Emit("%c$r%dY", kEsc, state_.resolutionV);
    }
}

// Sign 0 writes the plain number and sign 1 an explicit plus: 12 becomes ESC*b12Y or ESC*b+12Y. A
// zero is written as ESC*b0Y with either sign. A negative value, or another sign, writes nothing.
void SGRasterWriter::WriteOffset(int32_t value, int32_t sign)
{
    if (sign == 0 && value >= 0) {
        Emit("%c*b%dY", kEsc, value);
    } else if (sign == 1 && value > 0) {
        Emit("%c*b+%dY", kEsc, value);
    } else if (sign == 1 && value == 0) {
        Emit("%c*b%dY", kEsc, 0);
    }
}

// Sends the method when it differs from the last one, which keeps the command out of most rows.
// This relies on currentMethod being what the printer really uses; WriteImageSection makes sure of
// it by sending the method at each image start.
void SGRasterWriter::SGRaster_SetCompression(int32_t method)
{
    if (method == state_.currentMethod) return;
    Emit("%c*b%dM", kEsc, method);
    state_.currentMethod = method;
}

// Returns false when memory runs out, which ends the section before its first band. It needs the
// bands of the written planes to exist, as it measures their rows.
bool SGRasterWriter::SGRaster_AllocEncodeBuffers(const ImageWork& work)
{
    const int32_t mode = state_.writerMode;
    // No buffer is made for these modes, so their rows have to be sent straight from the band.
    if (mode == 2000 || mode == 3000 || mode == 4000 || mode == 5000) return true;
    // Sized from the rows this image really has, so that no row can outgrow
    // them: PackBits and delta rows stay below 2L. sgrc bands encode into
    // buffers of their own; split rows that go uncompressed use the halves.
    size_t longest = 0;
    bool split = false;
    for (size_t i = 0; i < work.writtenPlanes; ++i) {
        longest = std::max(longest, work.planes[i].band->RowBytes());
        split = split || work.planes[i].split;
    }
    // For a longest row of 1000 bytes this is 2064.
    const size_t outSize = 2 * longest + 64;
    try {
        state_.encodeOut.assign(outSize, 0);
        if (split) {
            state_.splitHigh.assign(longest / 2 + 1, 0);
            state_.splitLow.assign(longest / 2 + 1, 0);
        }
    } catch (const std::bad_alloc&) {
        PrintError(diag_, "Memory Full.\n");
        return false;
    }
    return true;
}

// Writes one image section from its start commands to the end of its raster data. Files and band
// buffers are prepared first, so a failure there leaves nothing of the section in the stream. A
// file that does not open makes it return quietly; a missing writer or a failed band buffer raises
// kOtherFailure.
void SGRasterWriter::WriteImageSection(const ImageSection& section)
{
    if (section.writerMode < 0) {
        // No writer handles this format; leaving the image out would print
        // a job without it.
        PrintError(diag_,
                   "ERROR!: No raster format for ColorSpace=%d, NumOfPlanes=%d, CompressionMode=%d.\n",
                   section.colorSpace, section.numOfPlanes, section.compressionMode);
        RaiseCode(kOtherFailure);
    }
    ImageWork work;
    const int32_t mode = section.writerMode;
    work.family = mode / 1000;
    work.trimmingGroup = IsTrimmingMode(mode);
    work.trimsRows = work.trimmingGroup || mode == 3000 || mode == 3002;
    work.blankByte = (work.family == 2 || work.family == 3) ? 0xFF : 0x00;

    // 1. Every image file must open as a TIFF file, else nothing of the
    // section is written.
    const std::string& rgbFile = section.imageFiles[kFileRGB];
    const std::string& cmykFile = section.imageFiles[kFileCMYK];
    if (!rgbFile.empty() && !(work.rgbReader = OpenImageFile(rgbFile, diag_))) return;
    if (!cmykFile.empty()) {
        for (auto& reader : work.cmykReaders) {
            if (!(reader = OpenImageFile(cmykFile, diag_))) return;
        }
    }
    for (int file = 0; file < kImageFileCount; ++file) {
        if (file == kFileRGB || file == kFileCMYK || section.imageFiles[file].empty()) continue;
        if (!(work.singleReaders[file] = OpenImageFile(section.imageFiles[file], diag_))) return;
    }

    // 2. Band buffers.
    const int32_t depthR = section.pixelDepths[kDepthR];
    work.containers = section.compressionMode == 4 && (depthR == 10 || depthR == 12);
    int32_t widest = 0;
    for (const PlaneKind& kind : kPlaneList) {
        const int32_t depth = section.pixelDepths[kind.depth];
        if (depth < 1) continue;
        Plane plane;
        plane.kind = &kind;
        plane.depth = depth;
        plane.levelTable = kind.level >= 0 ? section.indexLevels[kind.level] : nullptr;
        const OXTiff* reader = nullptr;
        // An RGB file is preferred over a CMYK file, and both over the plane's own file. A plane
        // with none of them is still added, without a band, because its place in the list counts
        // for numOfPlanes.
        if (kind.rgbIndex >= 0 && work.rgbReader) {
            plane.source = Plane::Source::Rgb;
            reader = work.rgbReader.get();
        } else if (kind.cmykChannel >= 0 && work.cmykReaders[0]) {
            plane.source = Plane::Source::Cmyk;
            reader = work.cmykReaders[kind.cmykChannel].get();
        } else if (work.singleReaders[kind.file]) {
            plane.source = Plane::Source::Single;
            reader = work.singleReaders[kind.file].get();
        }
        if (reader != nullptr) {
            // The TIFF width is unsigned and is capped so that it fits the signed rectangle.
            const int32_t width = static_cast<int32_t>(std::min<uint32_t>(OXTiff_GetWidth(*reader), INT32_MAX));
            const bool containers = plane.source == Plane::Source::Rgb && work.containers;
            if (OXNewGWorld(plane.band, depth, GWorldRect{0, 0, kBandRows, width}, containers, diag_) != 0) {
                RaiseCode(kOtherFailure);
            }
            widest = std::max(widest, width);
        }
        work.planes.push_back(std::move(plane));
    }
    // With four planes in the list and numOfPlanes 3, the first three are written; a negative
    // numOfPlanes counts as 0.
    work.writtenPlanes = std::min<size_t>(work.planes.size(), static_cast<size_t>(std::max(section.numOfPlanes, 0)));
    // A written plane without an image of its own is sent blank, so that
    // every row still carries all its planes.
    for (size_t i = 0; i < work.writtenPlanes; ++i) {
        Plane& plane = work.planes[i];
        if (plane.band) continue;
        const int32_t width = state_.printableWidth > 0 ? state_.printableWidth : widest;
        if (OXNewGWorld(plane.band, plane.depth, GWorldRect{0, 0, kBandRows, width}, false, diag_) != 0) {
            RaiseCode(kOtherFailure);
        }
        // Filling it once is enough: the band loop reads nothing into a plane without a source, so
        // the blank bytes serve for each band.
        plane.band->Clear(work.blankByte);
    }
    for (Plane& plane : work.planes) {
        if (!plane.band) continue;
        // Splitting is for mode 3004. Samples of 10 or 12 bits qualify when they lie in
        // containers, as each then has a high and a low byte to separate.
        const bool sixteenBit = plane.depth == 16 || (plane.band->containers && (plane.depth == 10 || plane.depth == 12));
        plane.split = mode == 3004 && sixteenBit;
    }

    // 3. and 4. Image start and positioning.
    SGRaster_BeginImage(section);
    WriteOffset(section.yOffsetCBefore, section.yOffsetCBeforeSign);
    // A sign other than 0 makes a relative move: 5 is written as p+5X, and -5 brings its own minus
    // as p-5X. With sign 0 the value is a position, and -1 means that none was given.
    if (section.startXSign != 0 && section.startX != 0) {
        Emit(section.startX > 0 ? "%c*p+%dX" : "%c*p%dX", kEsc, section.startX);
    } else if (section.startXSign == 0 && section.startX != -1) {
        Emit("%c*p%dX", kEsc, section.startX);
    }
    if (section.startYSign != 0 && section.startY != 0) {
        Emit(section.startY > 0 ? "%c*p+%dY" : "%c*p%dY", kEsc, section.startY);
    } else if (section.startYSign == 0 && section.startY != -1) {
        Emit("%c*p%dY", kEsc, section.startY);
    }
    WriteOffset(section.yOffsetCAfter, section.yOffsetCAfterSign);
    Emit("%c*r1A", kEsc);
    // Sent even if the previous image used the same method, because ApplyImageSettings changed
    // currentMethod without telling the printer.
    Emit("%c*b%dM", kEsc, state_.currentMethod);
    WriteOffset(section.yOffset, section.yOffsetSign);

    // 5. Encode buffers; without them the section ends here.
    if (!SGRaster_AllocEncodeBuffers(work)) return;

    // 6. Bands.
    for (;;) {
        // Rows in this band, the largest count that a source delivers. Planes past writtenPlanes
        // are read as well and count here, though they are not sent.
        int rows = 0;
        Plane* rgb[3] = {nullptr, nullptr, nullptr};
        for (Plane& plane : work.planes) {
            if (!plane.band) continue;
            if (plane.source == Plane::Source::Rgb) {
                rgb[plane.kind->rgbIndex] = &plane;
            } else if (plane.source == Plane::Source::Cmyk) {
                rows = std::max(rows, OXTiff_ReadNextCmykPlaneBlock(*work.cmykReaders[plane.kind->cmykChannel],
                                                                   *plane.band, plane.levelTable,
                                                                   plane.kind->cmykChannel, diag_));
            } else if (plane.source == Plane::Source::Single) {
                rows = std::max(rows, OXTiff_ReadNextRasterBlock(*work.singleReaders[plane.kind->file],
                                                                 *plane.band, plane.levelTable, diag_));
            }
        }
        // The three colours come from one reader and are read together, so this waits until the
        // loop has found all three bands. A negative result ends the image.
        if (rgb[0] != nullptr && rgb[1] != nullptr && rgb[2] != nullptr) {
            const int got = OXTiff_ReadNextRgbBlock(*work.rgbReader, *rgb[0]->band, *rgb[1]->band,
                                                    *rgb[2]->band, work.containers, diag_);
            if (got < 0) break;
            rows = std::max(rows, got);
        }
        if (rows < 1) break;
        SGRaster_WriteBand(work, rows);
    }

    // 7. End of the image's raster data.
    Emit("%c*rC", kEsc);
}

// True when each written plane holds nothing but blank bytes in row y. All planes have to agree,
// because a skip moves the whole row and not a single plane.
bool SGRasterWriter::RowIsBlank(const ImageWork& work, int32_t y) const
{
    for (size_t i = 0; i < work.writtenPlanes; ++i) {
        const GWorld& band = *work.planes[i].band;
        size_t length = band.RowBytes();
        // The three planes of an RGB image are only looked at over the
        // printable width.
        if (work.family == 3 && state_.printableWidth > 0) {
            // Mode 3004 counts samples deeper than 8 bits as 16: a printable width of 100 at depth
            // 10 covers 200 bytes, at depth 8 it covers 100. The division rounds up, so 10 pixels
            // of 1 bit take 2 bytes.
            const int64_t depth = (state_.writerMode == 3004 && work.planes[i].depth > 8) ? 16 : work.planes[i].depth;
            const int64_t printable = (int64_t{state_.printableWidth} * depth + 7) / 8;
            length = std::min<size_t>(length, static_cast<size_t>(printable));
        }
        if (!AllBytesAre(band.Row(y), length, work.blankByte)) return false;
    }
    return true;
}

// The move over the blank rows before a row that is sent; that row has no
// seed, as the printer's previous row is now a blank one.
void SGRasterWriter::SendPendingSkip()
{
    Emit("%c*b%lldY", kEsc, static_cast<long long>(state_.pendingSkip));
    state_.pendingSkip = 0;
    state_.seedReset = true;
}

// Sends the first `rows` rows of the band buffers. Compression mode 4 outside the trimming modes
// goes to SGRaster_WriteSgrcBand. Elsewhere outside those modes, a blank row just raises
// pendingSkip, which may run on into the next band until a row with data comes.
void SGRasterWriter::SGRaster_WriteBand(ImageWork& work, int32_t rows)
{
    if (!work.trimmingGroup && state_.compression == 4) return SGRaster_WriteSgrcBand(work, rows);
    for (int32_t y = 0; y < rows; ++y) {
        if (work.trimmingGroup) {
            state_.rowBlankSoFar = true;
        } else {
            if (RowIsBlank(work, y)) {
                ++state_.pendingSkip;
                continue;
            }
            if (state_.pendingSkip > 0) SendPendingSkip();
        }
        for (size_t plane = 0; plane < work.writtenPlanes; ++plane) SGRaster_WriteRow(work, plane, y);
        if (work.trimmingGroup) {
            if (state_.rowBlankSoFar) ++state_.pendingSkip;
        } else {
            // Cleared after the last plane, not after the first, so that all planes of the row
            // behind a skip go without a seed.
            state_.seedReset = false;
        }
    }
}

// Sends one plane of one row, either trimmed or encoded against the row above it. The planes of a
// row have to be sent in index order, as the last written one carries the closing 'W'.
void SGRasterWriter::SGRaster_WriteRow(ImageWork& work, size_t planeIndex, int32_t y)
{
    const Plane& plane = work.planes[planeIndex];
    const GWorld& band = *plane.band;
    const uint8_t* row = band.Row(y);
    const size_t length = band.RowBytes();
    const char terminator = planeIndex + 1 == work.writtenPlanes ? 'W' : 'V';

    if (work.trimsRows) {
        // Bytes left once the blank ones at the end are dropped: a row of 100 bytes whose last 40
        // are blank keeps 60. Blank bytes further left stay.
        size_t kept = length;
        while (kept > 0 && row[kept - 1] == work.blankByte) --kept;
        if (kept == 0 && !state_.rowBlankSoFar) {
            Emit("%c*b0%c", kEsc, terminator);
            return;
        }
        if (state_.rowBlankSoFar) {
            if (state_.pendingSkip >= 1) {
                Emit("%c*b%lldY", kEsc, static_cast<long long>(state_.pendingSkip));
                state_.pendingSkip = 0;
            }
            for (size_t earlier = 0; earlier < planeIndex; ++earlier) Emit("%c*b0V", kEsc);
        }
        // No method command is sent on this path; the rows rely on the one given at the image
        // start.
        if (state_.compression == 2) {
            const size_t encoded = EncodePackBits(row, kept, state_.encodeOut.data());
            SendRowCommand(terminator, encoded, state_.encodeOut.data());
        } else {
            SendRowCommand(terminator, kept, row);
        }
        state_.rowBlankSoFar = false;
        return;
    }

    // The seed is the row above within the same band. The first row of a band has none, since its
    // predecessor was overwritten when the band was read, and neither has a row behind a skip.
    const uint8_t* seed = (y > 0 && !state_.seedReset) ? band.Row(y - 1) : nullptr;
    uint8_t* out = state_.encodeOut.data();
    size_t encoded = 0;
    switch (state_.compression) {
    case 3:
        // The row length is also the limit for the delta result, so a row that would not fit in it
        // goes out as it is, under method 0.
        if (seed != nullptr && EncodeSeedRow(seed, row, length, out, length, encoded)) {
            SGRaster_SetCompression(3);
            SendRowCommand(terminator, encoded, out);
        } else {
            SGRaster_SetCompression(0);
            SendRowCommand(terminator, length, row);
        }
        break;
    case 256:
        if (seed != nullptr && EncodeSeedRow(seed, row, length, out, length, encoded)) {
            SGRaster_SetCompression(3);
            SendRowCommand(terminator, encoded, out);
        } else {
            // Where mode 3 falls back to raw bytes, mode 256 falls back to PackBits, which needs
            // no seed.
            SGRaster_SetCompression(2);
            SendRowCommand(terminator, EncodePackBits(row, length, out), out);
        }
        break;
    default:
        SGRaster_SetCompression(0);
        SendRowCommand(terminator, length, row);
        break;
    }
    state_.rowBlankSoFar = false;
}

namespace {

// sgrc results above twice the row (32 bytes for rows below 16), or beyond
// the 16-bit counts the printer takes for them, are refused.
size_t SgrcLimit(size_t length)
{
    // A length of 10 gives 32, 1000 gives 2000 and 40000 gives 65535.
    return std::min<size_t>(length < 16 ? 32 : 2 * length, 65535);
}

// Rows of 16-bit samples as a row of their high bytes and one of their low
// bytes.
void SplitSamples(const uint8_t* row, size_t half, uint8_t* high, uint8_t* low)
{
    // The high byte comes first in each sample: 12 34 56 78 with a half of 2 becomes 12 56 and 34
    // 78.
    for (size_t i = 0; i < half; ++i) {
        high[i] = row[2 * i];
        low[i] = row[2 * i + 1];
    }
}

}  // namespace

// The sgrc codes of one plane's rows in a band. Its buffers are kept from
// band to band, so that a band costs no allocation once they have grown.
struct EncodedPlaneBand {
    struct Part {
        // An offset and not a pointer, because Reserve may move the buffer while later rows are
        // encoded.
        size_t offset = 0;
        int64_t length = 0;  // bytes, or EncodeSgrc's negative result
    };
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    // Indexed by the row's number in the band, even if this object encodes just a stretch of it,
    // so that the writer can look rows up directly.
    std::vector<std::array<Part, 2>> rows;  // the whole row, or its high and low parts
    std::vector<uint8_t> parts;             // a split row and its split seed
    bool noMemory = false;

    // Room for `more` bytes after the used ones.
    void Reserve(size_t more)
    {
        // Growing at least doubles the capacity, which keeps the number of copies low. Pointers
        // into the old buffer are invalid afterwards. The new block is allocated before anything
        // changes, so a failure leaves the object intact.
        if (size + more <= capacity) return;
        const size_t grown = std::max(size + more, capacity * 2);
        std::unique_ptr<uint8_t[]> larger(new uint8_t[grown]);
        if (size > 0) std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity = grown;
    }

    // Encodes rows [first, last) of a band. Touches nothing but this object,
    // so that several can be encoded at once.
    void Encode(const GWorld& band, bool split, int32_t first, int32_t last, int32_t bandRows,
                const std::vector<uint8_t>& sent, const std::vector<uint8_t>& seeded) noexcept
    {
        // Reuses the buffer from its start; what the last band left there is overwritten. Running
        // out of memory is noted in noMemory instead of thrown, because this runs on helper
        // threads, where an exception could not reach the writer.
        size = 0;
        noMemory = false;
        try {
            const size_t length = band.RowBytes();
            const size_t partLength = split ? length / 2 : length;
            rows.assign(static_cast<size_t>(bandRows), {});
            // The rows stay empty then, and the writer sends commands of length 0 for them.
            if (partLength == 0) return;
            if (split) parts.resize(4 * partLength);
            // Space for the longest result EncodeSgrc may write; it is reserved again before each
            // part, so the encoder has that much room behind the used bytes.
            const size_t worst = 2 * partLength + 64;
            // Rows mostly encode to less than their length: one step of
            // growth for a band, and none for the bands after it.
            Reserve(static_cast<size_t>(last - first) * partLength * (split ? 2 : 1) + worst);
            const auto encode = [&](const uint8_t* part, const uint8_t* seed, Part& into) {
                Reserve(worst);
                into.offset = size;
                into.length = EncodeSgrc(bytes.get() + size, worst, seed, part, static_cast<int64_t>(partLength));
                // A refused part adds nothing, so the next one is written over its bytes.
                if (into.length > 0) size += static_cast<size_t>(into.length);
            };
            for (int32_t y = first; y < last; ++y) {
                if (!sent[y]) continue;
                const uint8_t* row = band.Row(y);
                // For the first row of a stretch the seed lies in the stretch before. That is no
                // conflict, since the bands are read and not changed while they are encoded.
                const uint8_t* seed = seeded[y] ? band.Row(y - 1) : nullptr;
                auto& into = rows[static_cast<size_t>(y)];
                if (!split) {
                    encode(row, seed, into[0]);
                    continue;
                }
                // Four areas of partLength bytes each: the high and low bytes of the row, then
                // those of its seed.
                uint8_t* high = parts.data();
                uint8_t* low = high + partLength;
                uint8_t* seedHigh = low + partLength;
                uint8_t* seedLow = seedHigh + partLength;
                SplitSamples(row, partLength, high, low);
                if (seed != nullptr) SplitSamples(seed, partLength, seedHigh, seedLow);
                encode(high, seed != nullptr ? seedHigh : nullptr, into[0]);
                encode(low, seed != nullptr ? seedLow : nullptr, into[1]);
            }
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    }
};

// Helper threads that stay for the whole job: a band comes every few
// milliseconds, and starting threads for each (their stacks mapped and
// unmapped every time) cost a tenth of the encoding.
class EncodeCrew {
public:
    // Starts up to `helpers` threads; fewer when the system has no more.
    explicit EncodeCrew(size_t helpers)
    {
        // Helper i serves slot i + 1, as slot 0 belongs to the calling thread. If a thread cannot
        // be started, the crew works with those it has, possibly none.
        for (size_t i = 0; i < helpers; ++i) {
            try {
                threads_.emplace_back([this, i] { Serve(i + 1); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    // The flag is set under the mutex, so a helper about to wait cannot miss it. No Run may be
    // going on at this point.
    ~EncodeCrew()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    EncodeCrew(const EncodeCrew&) = delete;
    EncodeCrew& operator=(const EncodeCrew&) = delete;

    // Runs work(slot) for every slot in [0, slots): slot k on helper k, slot
    // 0 and the slots without a helper on the calling thread. `work` must
    // not throw.
    void Run(size_t slots, const std::function<void(size_t)>& work)
    {
        {
            const std::lock_guard lock(mutex_);
            // A pointer to the caller's function is enough, because Run does not return before the
            // helpers are through with it.
            work_ = &work;
            slots_ = slots;
            // Counts all helpers, also those without a slot in this round. Run thus waits until
            // each has seen the round, and none can still be looking at work_ when the next round
            // sets it.
            busy_ = threads_.size();
            ++round_;
        }
        start_.notify_all();
        // Slot 0 is run without a check, so there has to be at least one slot.
        work(0);
        // With 3 helpers and 8 slots the helpers take 1 to 3 and the caller takes 0 and then 4 to
        // 7.
        for (size_t slot = threads_.size() + 1; slot < slots; ++slot) work(slot);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        work_ = nullptr;
    }

private:
    // The loop of one helper thread: wait for a new round, run its slot if the round has one,
    // report back.
    void Serve(size_t slot)
    {
        uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            // Comparing round numbers keeps a helper from running a round twice or on a stray
            // wake-up. A thread that comes up late still finds the first round, as its own count
            // starts at 0.
            start_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            // Read under the lock and run without it, so that the helpers work at the same time.
            const std::function<void(size_t)>* work = work_;
            const bool mine = slot < slots_;
            lock.unlock();
            if (mine) (*work)(slot);
            lock.lock();
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t slots_ = 0;
    size_t busy_ = 0;
    uint64_t round_ = 0;
    bool stop_ = false;
    // Declared last, so the mutex, the conditions and the counters exist before a thread that uses
    // them can start.
    std::vector<std::thread> threads_;
};

SGRasterWriter::SGRasterWriter(JobOutput& sink, const GenDiagnostics& diag) : sink_(sink), diag_(diag) {}

// Defined here because EncodeCrew and EncodedPlaneBand are complete types at this point, which
// deleting them through a unique_ptr requires.
SGRasterWriter::~SGRasterWriter() = default;

// sgrc bands: which rows are sent and which have a seed is decided first,
// the planes are then encoded side by side, and the rows are written in
// order, exactly as one row after the other would write them.
void SGRasterWriter::SGRaster_WriteSgrcBand(ImageWork& work, int32_t rows)
{
    std::vector<uint8_t> sent(static_cast<size_t>(rows));
    std::vector<uint8_t> seeded(static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        sent[y] = RowIsBlank(work, y) ? 0 : 1;
        // The same rule that SGRaster_WriteRow applies through seedReset, worked out ahead for the
        // whole band: rows sent as 1, 1, 0, 1 are seeded as 0, 1, 0, 0.
        seeded[y] = y > 0 && sent[y] && sent[y - 1];
    }

    // Rows only read their seed row, which is not changed any more: planes,
    // and stretches of rows within a plane, encode independently.
    const size_t planes = work.writtenPlanes;
    // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxEncodeThreads);
    // Planes are cut up when there are fewer of them than threads: 8 threads and 3 planes give 3
    // stretches and 9 tasks. There are never more stretches than rows.
    const size_t stretches = std::max<size_t>(1, std::min<size_t>((threads + planes - 1) / planes,
                                                                  static_cast<size_t>(rows)));
    const size_t tasks = planes * stretches;
    while (encodedBands_.size() < tasks) encodedBands_.push_back(std::make_unique<EncodedPlaneBand>());
    // Stretch k holds the rows y with k <= y * stretches / rows < k + 1.
    const auto firstRow = [&](size_t stretch) {
        // Rounds up: 32 rows in 3 stretches start at 0, 11 and 22, and the end is 32. The writing
        // loop finds a row's stretch with the matching division, so the two formulas have to
        // change together.
        return static_cast<int32_t>((static_cast<size_t>(rows) * stretch + stretches - 1) / stretches);
    };
    const size_t slots = std::min(threads, tasks);
    const auto encodeSlot = [&](size_t slot) {
        // Each slot takes every slots-th task, so no two slots share an EncodedPlaneBand. With 8
        // slots and 9 tasks, slot 0 does tasks 0 and 8.
        for (size_t task = slot; task < tasks; task += slots) {
            const Plane& plane = work.planes[task / stretches];
            const size_t stretch = task % stretches;
            encodedBands_[task]->Encode(*plane.band, plane.split, firstRow(stretch), firstRow(stretch + 1), rows,
                                        sent, seeded);
        }
    };
    // Made for the first sgrc band and kept afterwards. One helper less than threads, since the
    // calling thread encodes too.
    if (!crew_) crew_ = std::make_unique<EncodeCrew>(threads - 1);
    crew_->Run(slots, encodeSlot);
    // Checked before any row of the band goes out, so a lack of memory does not leave half a band
    // in the stream.
    for (size_t task = 0; task < tasks; ++task) {
        if (encodedBands_[task]->noMemory) {
            ULVOGEN_MEMORY_ERROR(diag_, "memory error", ENOMEM);
            RaiseCode(-75);
        }
    }

    for (int32_t y = 0; y < rows; ++y) {
        if (!sent[y]) {
            ++state_.pendingSkip;
            continue;
        }
        if (state_.pendingSkip > 0) SendPendingSkip();
        const size_t stretch = static_cast<size_t>(y) * stretches / static_cast<size_t>(rows);
        for (size_t p = 0; p < planes; ++p) {
            // The task number as encodeSlot splits it up: all stretches of plane 0 first, then
            // those of plane 1.
            const EncodedPlaneBand& encoded = *encodedBands_[p * stretches + stretch];
            const Plane& plane = work.planes[p];
            const GWorld& band = *plane.band;
            const uint8_t* row = band.Row(y);
            const size_t length = band.RowBytes();
            const char terminator = p + 1 == planes ? 'W' : 'V';
            const auto& parts = encoded.rows[static_cast<size_t>(y)];
            const uint8_t* bytes = encoded.bytes.get();
            const size_t partLength = plane.split ? length / 2 : length;
            if (partLength == 0) {
                SendRowCommand(terminator, 0, row);
            } else if (parts[0].length == kSgrcUncodable || (plane.split && parts[1].length == kSgrcUncodable)) {
                // sgrc cannot carry this row exactly; it goes uncompressed.
                SGRaster_SetCompression(0);
                // Both halves go uncompressed even if just one could not be encoded, as a single
                // method is set for the two. They are split again here, into the buffers from
                // SGRaster_AllocEncodeBuffers, because the encoder does not keep its copies.
                if (plane.split) {
                    uint8_t* high = state_.splitHigh.data();
                    uint8_t* low = state_.splitLow.data();
                    SplitSamples(row, partLength, high, low);
                    SendRowCommand('V', partLength, high);
                    SendRowCommand(terminator, partLength, low);
                } else {
                    SendRowCommand(terminator, length, row);
                }
            } else {
                const size_t limit = SgrcLimit(partLength);
                // The limit holds for each part by itself. The result code raised depends on
                // whether the plane is split and whether the row had a seed.
                for (int part = 0; part < (plane.split ? 2 : 1); ++part) {
                    if (parts[part].length < 0 || static_cast<size_t>(parts[part].length) > limit) {
                        ULVOGEN_MEMORY_ERROR(diag_, "SGRaster_WriteRow(): encoded row too long", ENOSPC);
                        RaiseCode(plane.split ? (seeded[y] ? -79 : -76) : (seeded[y] ? -80 : -77));
                    }
                }
                SGRaster_SetCompression(4);
                if (plane.split) {
                    // The high bytes end in 'V' because the low bytes still follow: three split
                    // planes make five commands with 'V' and one with 'W' per row.
                    SendRowCommand('V', static_cast<size_t>(parts[0].length), bytes + parts[0].offset);
                    SendRowCommand(terminator, static_cast<size_t>(parts[1].length), bytes + parts[1].offset);
                } else {
                    SendRowCommand(terminator, static_cast<size_t>(parts[0].length), bytes + parts[0].offset);
                }
            }
            state_.rowBlankSoFar = false;
        }
        state_.seedReset = false;
    }
}

// Ends the raster and then leaves the printer language again with the sequence that
// SGRaster_BeginJob started with. Nothing of the raster may be sent after it.
void SGRasterWriter::SGRaster_EndJob()
{
    Emit("%c$E", kEsc);
    Emit("%c%%-12345X", kEsc);
}

}  // namespace ulvogen
