#include "src/ulvogen/tiff_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include <sys/stat.h>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace ulvogen {

namespace {

// Limits that keep a hostile file from making the reader allocate or loop
// without bound.
constexpr uint32_t kMaxDirectories = 4096;
constexpr uint32_t kMaxStrips = 1u << 22;
constexpr uint32_t kMaxDimension = 1u << 24;
constexpr uint64_t kMaxRowBytes = uint64_t{1} << 28;

constexpr uint16_t kTagWidth = 256;
constexpr uint16_t kTagHeight = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagPlanarConfig = 284;
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagInkSet = 332;
constexpr uint16_t kTagExtraSamples = 338;
constexpr uint16_t kTagSampleFormat = 339;

constexpr int32_t kUnreadableImage = -40;

constexpr uint32_t kCompressionNone = 1;
constexpr uint32_t kCompressionPackBits = 32773;

constexpr uint32_t kPhotometricWhiteIsZero = 0;
constexpr uint32_t kPhotometricBlackIsZero = 1;
constexpr uint32_t kPhotometricRgb = 2;
constexpr uint32_t kPhotometricSeparated = 5;
constexpr uint32_t kInkSetCmyk = 1;
constexpr uint32_t kSampleFormatUnsigned = 1;

uint16_t Get16(const OXTiff& tiff, const uint8_t* p)
{
    return tiff.byteOrder == 'I' ? static_cast<uint16_t>(p[0] | p[1] << 8)
                                 : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Get32(const OXTiff& tiff, const uint8_t* p)
{
    return tiff.byteOrder == 'I'
               ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24
               : static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                     static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

bool ReadAt(FILE* file, uint64_t offset, void* buffer, size_t length)
{
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, length, file) == length;
}

size_t TypeSize(uint16_t type)
{
    switch (type) {
    case 1: case 6: return 1;
    case 3: case 8: return 2;
    case 4: case 9: return 4;
    default: return 0;
    }
}

struct DirectoryEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint8_t field[4];
};

// One value of an entry: inline when the values fit the 4-byte field,
// otherwise the first value at the offset the field holds.
bool ReadSingleValue(const OXTiff& tiff, const DirectoryEntry& entry, uint32_t& value)
{
    const size_t size = TypeSize(entry.type);
    if (size == 0 || entry.count == 0) return false;
    uint8_t bytes[4];
    const uint8_t* source = entry.field;
    if (static_cast<uint64_t>(size) * entry.count > 4) {
        if (!ReadAt(tiff.file, Get32(tiff, entry.field), bytes, size)) return false;
        source = bytes;
    }
    value = size == 1 ? source[0] : size == 2 ? Get16(tiff, source) : Get32(tiff, source);
    return true;
}

// Values the file cannot hold are not read: what is allocated for them is
// bound by the file's size, not by the count a header claims.
bool ReadValueArray(const OXTiff& tiff, const DirectoryEntry& entry, std::vector<uint32_t>& values)
{
    const size_t size = TypeSize(entry.type);
    if (size == 0 || entry.count == 0 || entry.count > kMaxStrips) return false;
    const uint64_t length = uint64_t{size} * entry.count;
    if (length > 4 && uint64_t{Get32(tiff, entry.field)} + length > tiff.fileSize) return false;
    std::vector<uint8_t> bytes(length);
    if (bytes.size() <= 4) {
        std::memcpy(bytes.data(), entry.field, bytes.size());
    } else if (!ReadAt(tiff.file, Get32(tiff, entry.field), bytes.data(), bytes.size())) {
        return false;
    }
    values.resize(entry.count);
    for (uint32_t i = 0; i < entry.count; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        values[i] = size == 1 ? p[0] : size == 2 ? Get16(tiff, p) : Get32(tiff, p);
    }
    return true;
}

void ApplyEntry(OXTiff& tiff, const DirectoryEntry& entry)
{
    uint32_t value = 0;
    if (entry.tag >= kTagTileWidth && entry.tag <= kTagTileByteCounts) {
        tiff.tiled = true;
        return;
    }
    // A value the file promises but does not hold would leave a default in
    // its place and the rows would be read as something else.
    const auto single = [&](uint32_t& out) {
        if (ReadSingleValue(tiff, entry, value)) {
            out = value;
        } else {
            tiff.damage = "a tag's value cannot be read";
        }
    };
    const auto array = [&](std::vector<uint32_t>& out) {
        std::vector<uint32_t> values;
        if (!ReadValueArray(tiff, entry, values)) {
            tiff.damage = "a tag's value cannot be read";
            return false;
        }
        out = std::move(values);
        return true;
    };
    switch (entry.tag) {
    case kTagFillOrder:
        single(tiff.fillOrder);
        return;
    case kTagSamplesPerPixel:
        single(tiff.samplesPerPixel);
        return;
    case kTagInkSet:
        single(tiff.inkSet);
        return;
    case kTagExtraSamples:
        tiff.extraSamples = entry.count;
        return;
    case kTagSampleFormat: {
        std::vector<uint32_t> formats;
        if (array(formats)) {
            tiff.samplesUnsigned = std::all_of(formats.begin(), formats.end(),
                                               [](uint32_t format) { return format == kSampleFormatUnsigned; });
        }
        return;
    }
    case kTagStripOffsets:
        array(tiff.stripOffsets);
        return;
    case kTagStripByteCounts:
        array(tiff.stripByteCounts);
        return;
    default:
        break;
    }
    switch (entry.tag) {
    case kTagWidth:
        if (ReadSingleValue(tiff, entry, value)) tiff.width = value;
        break;
    case kTagHeight:
        if (ReadSingleValue(tiff, entry, value)) tiff.height = value;
        break;
    case kTagBitsPerSample: {
        std::vector<uint32_t> values;
        if (!array(values)) break;
        value = values[0];
        tiff.bitsPerPixel = entry.count * value;
        tiff.bitsPerSampleCount = entry.count;
        tiff.bitsPerSampleDiffer =
            std::any_of(values.begin(), values.end(), [&](uint32_t bits) { return bits != value; });
        const uint32_t samples = entry.count >= 3 ? 4 : entry.count;
        for (uint32_t i = 0; i < samples; ++i) tiff.bitsPerSample[i] = value;
        break;
    }
    case kTagCompression:
        if (ReadSingleValue(tiff, entry, value)) tiff.compression = value;
        break;
    case kTagPhotometric:
        if (ReadSingleValue(tiff, entry, value)) {
            tiff.photometric = value;
            tiff.photometricGiven = true;
        }
        break;
    case kTagRowsPerStrip:
        if (ReadSingleValue(tiff, entry, value)) tiff.rowsPerStrip = value;
        break;
    case kTagPlanarConfig:
        if (ReadSingleValue(tiff, entry, value)) tiff.planarConfig = value;
        break;
    default:
        break;
    }
}

void WalkDirectories(OXTiff& tiff, uint32_t offset)
{
    std::set<uint32_t> visited;
    while (offset != 0 && visited.size() < kMaxDirectories && visited.insert(offset).second) {
        uint8_t countBytes[2];
        if (!ReadAt(tiff.file, offset, countBytes, 2)) return;
        const uint16_t count = Get16(tiff, countBytes);
        if (uint64_t{offset} + 2 + uint64_t{count} * 12 + 4 > tiff.fileSize) return;
        std::vector<uint8_t> entries(static_cast<size_t>(count) * 12 + 4);
        if (std::fread(entries.data(), 1, entries.size(), tiff.file) != entries.size()) return;
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* p = entries.data() + i * 12;
            DirectoryEntry entry{Get16(tiff, p), Get16(tiff, p + 2), Get32(tiff, p + 4), {}};
            std::memcpy(entry.field, p + 8, 4);
            ApplyEntry(tiff, entry);
        }
        offset = Get32(tiff, entries.data() + static_cast<size_t>(count) * 12);
    }
}

// The fewest bytes that hold `rows` rows of a strip: PackBits codes at best
// 128 bytes in two.
uint64_t LeastStripBytes(const OXTiff& tiff, uint64_t rows)
{
    const uint64_t raw = rows * tiff.rowBytes;
    return tiff.compression == kCompressionPackBits ? (raw + 127) / 128 * 2 : raw;
}

struct StripSpan {
    uint64_t offset, bytes;
};

// Why the strips the image needs cannot give its rows, or nullptr when they
// can: each must lie inside the file, hold at least the bytes its rows
// take, and own its bytes. Strips that share bytes would let a small file
// stand for any number of rows; with each strip's bytes its own, the rows
// read are bound by the file's real size and not by what its header claims.
// On success the byte counts are those of the needed strips.
const char* CheckStrips(OXTiff& tiff)
{
    const uint64_t fileSize = tiff.fileSize;
    const uint64_t perStrip = tiff.rowsPerStrip > 0 ? static_cast<uint64_t>(tiff.rowsPerStrip) : tiff.height;
    const uint64_t strips = (tiff.height + perStrip - 1) / perStrip;
    if (strips > tiff.stripOffsets.size()) return "it lists fewer strips than its rows need";
    std::vector<uint32_t>& counts = tiff.stripByteCounts;
    if (counts.empty()) {
        // Without byte counts only one strip can be bound, by the file's end.
        if (strips > 1) return "its strips have no byte counts";
        if (tiff.stripOffsets[0] > fileSize) return "its strips reach past the end of the file";
        counts.push_back(static_cast<uint32_t>(std::min<uint64_t>(fileSize - tiff.stripOffsets[0], UINT32_MAX)));
    }
    if (strips > counts.size()) return "it lists fewer strip byte counts than strips";
    counts.resize(strips);
    std::vector<StripSpan> spans(strips);
    bool ascending = true;
    for (uint64_t i = 0; i < strips; ++i) {
        spans[i] = {tiff.stripOffsets[i], counts[i]};
        if (spans[i].offset + spans[i].bytes > fileSize) return "its strips reach past the end of the file";
        const uint64_t rows = std::min<uint64_t>(perStrip, tiff.height - i * perStrip);
        if (spans[i].bytes < LeastStripBytes(tiff, rows)) return "a strip is too short for its rows";
        ascending = ascending && (i == 0 || spans[i].offset >= spans[i - 1].offset);
    }
    // Writers store strips in order; only a file that does not is sorted.
    if (!ascending) {
        std::sort(spans.begin(), spans.end(),
                  [](const StripSpan& a, const StripSpan& b) { return a.offset < b.offset; });
    }
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].offset < spans[i - 1].offset + spans[i - 1].bytes) return "its strips overlap";
    }
    return nullptr;
}

// Rows of a file whose size information cannot be trusted are not read,
// and no band is made to its width.
void PrepareReading(OXTiff& tiff)
{
    const auto refuse = [&tiff](const char* why) {
        if (tiff.damage == nullptr) tiff.damage = why;
        tiff.width = 0;
        tiff.height = 0;
    };
    // Tiles, planes stored apart and other compressions have no strips this
    // reader can check; the read refuses their layout with the variant's
    // code.
    const uint32_t samples = tiff.samplesPerPixel != 0 ? tiff.samplesPerPixel : tiff.bitsPerSampleCount;
    if (tiff.tiled || (samples > 1 && tiff.planarConfig != 1) ||
        (tiff.compression != kCompressionNone && tiff.compression != kCompressionPackBits)) {
        tiff.width = 0;
        tiff.height = 0;
        return;
    }
    const uint64_t rowBytes = (static_cast<uint64_t>(tiff.bitsPerPixel) * tiff.width + 7) / 8;
    if (tiff.width == 0 || tiff.width > kMaxDimension || tiff.height == 0 || tiff.height > kMaxDimension ||
        tiff.bitsPerPixel == 0 || rowBytes > kMaxRowBytes || tiff.stripOffsets.empty()) {
        return refuse("the image has no size or no strips");
    }
    tiff.rowBytes = static_cast<size_t>(rowBytes);
    if (const char* why = CheckStrips(tiff)) return refuse(why);
    if (tiff.damage != nullptr) return refuse(tiff.damage);
    tiff.rowBuffer.assign(tiff.rowBytes, 0);
    tiff.currentStrip = 0;
    tiff.rowsLeftInStrip = tiff.rowsPerStrip > 0 ? tiff.rowsPerStrip : INT64_MAX;
    tiff.stripBytesLeft = tiff.stripByteCounts.empty() ? 0 : tiff.stripByteCounts[0];
    if (fseeko(tiff.file, tiff.stripOffsets[0], SEEK_SET) != 0) tiff.status = -1;
}

}  // namespace

OXTiff::~OXTiff()
{
    if (file != nullptr) std::fclose(file);
}

bool HasTiffExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1, 4);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == "TIF" || extension == "TIFF";
}

std::unique_ptr<OXTiff> OpenImageFile(const std::string& path, const GenDiagnostics& diag)
{
    if (!HasTiffExtension(path)) return nullptr;
    return OXTiff_New(path, diag);
}

std::unique_ptr<OXTiff> OXTiff_New(const std::string& path, const GenDiagnostics& diag)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        char text[kPathCapacity + 64];
        const int error = errno;
        std::snprintf(text, sizeof text, "OXTiff_New can't open '%s'. (errno=%d)\n", path.c_str(), error);
        ULVOGEN_MEMORY_ERROR(diag, text, error);
        return nullptr;
    }
    auto tiff = std::make_unique<OXTiff>();
    tiff->file = file;
    tiff->path = path;
    // Every size the header claims is measured against the file's own; a
    // pipe or device has none and is no image file.
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        tiff->file = nullptr;
        tiff->damage = "it is not a regular file";
        return tiff;
    }
    tiff->fileSize = static_cast<uint64_t>(status.st_size);

    uint8_t header[8];
    const bool haveHeader = std::fread(header, 1, 4, file) == 4;
    if (haveHeader && header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) {
        tiff->byteOrder = 'I';
    } else if (haveHeader && header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42) {
        tiff->byteOrder = 'M';
    } else {
        std::fclose(file);
        tiff->file = nullptr;
        tiff->damage = "it is not a TIFF file";
        return tiff;
    }
    if (std::fread(header + 4, 1, 4, file) == 4) WalkDirectories(*tiff, Get32(*tiff, header + 4));
    PrepareReading(*tiff);
    return tiff;
}

uint32_t OXTiff_GetWidth(const OXTiff& tiff)
{
    return tiff.width;
}

namespace {

// A row that cannot be read whole fails the image: a blank or partly old
// row would print as if it were the picture.
[[noreturn]] void FailRow(OXTiff& tiff, const GenDiagnostics& diag)
{
    tiff.status = -1;
    PrintError(diag, "ERROR!: Can't read row %u of \"%s\".\n", tiff.rowsRead, tiff.path.c_str());
    RaiseCode(kUnreadableImage);
}

void FillRowUncompressed(OXTiff& tiff, const GenDiagnostics& diag)
{
    if (tiff.stripBytesLeft < tiff.rowBytes) FailRow(tiff, diag);
    const size_t got = std::fread(tiff.rowBuffer.data(), 1, tiff.rowBytes, tiff.file);
    if (got != tiff.rowBytes) FailRow(tiff, diag);
    tiff.stripBytesLeft -= tiff.rowBytes;
    tiff.status = 0;
}

// The next byte of the current strip; a strip whose bytes end before its
// rows do fails the image.
uint8_t NextStripByte(OXTiff& tiff, const GenDiagnostics& diag)
{
    if (tiff.stripBytesLeft == 0) FailRow(tiff, diag);
    const int byte = std::getc(tiff.file);
    if (byte == EOF) FailRow(tiff, diag);
    --tiff.stripBytesLeft;
    return static_cast<uint8_t>(byte);
}

// PackBits runs may run over the end of a row: what is left of a run is
// carried into the next row.
void FillRowPackBits(OXTiff& tiff, const GenDiagnostics& diag)
{
    uint8_t* row = tiff.rowBuffer.data();
    size_t filled = 0;
    while (filled < tiff.rowBytes) {
        const size_t room = tiff.rowBytes - filled;
        if (tiff.packBitsCount > 0) {
            const size_t take = std::min(room, static_cast<size_t>(tiff.packBitsCount));
            if (tiff.stripBytesLeft < take || std::fread(row + filled, 1, take, tiff.file) != take) {
                FailRow(tiff, diag);
            }
            tiff.stripBytesLeft -= take;
            filled += take;
            tiff.packBitsCount -= static_cast<int32_t>(take);
        } else if (tiff.packBitsCount < 0) {
            const size_t take = std::min(room, static_cast<size_t>(-tiff.packBitsCount));
            std::memset(row + filled, tiff.packBitsByte, take);
            filled += take;
            tiff.packBitsCount += static_cast<int32_t>(take);
        } else {
            const uint8_t header = NextStripByte(tiff, diag);
            if (header < 128) {
                tiff.packBitsCount = header + 1;
            } else if (header > 128) {
                tiff.packBitsByte = NextStripByte(tiff, diag);
                tiff.packBitsCount = -(257 - header);
            }
        }
    }
    tiff.status = 0;
}

void CountRowOffStrip(OXTiff& tiff)
{
    ++tiff.rowsRead;
    if (--tiff.rowsLeftInStrip > 0) return;
    ++tiff.currentStrip;
    tiff.rowsLeftInStrip = tiff.rowsPerStrip > 0 ? tiff.rowsPerStrip : INT64_MAX;
    tiff.packBitsCount = 0;
    tiff.stripBytesLeft = 0;
    if (tiff.currentStrip >= tiff.stripByteCounts.size()) return;
    tiff.stripBytesLeft = tiff.stripByteCounts[tiff.currentStrip];
    if (fseeko(tiff.file, tiff.stripOffsets[tiff.currentStrip], SEEK_SET) != 0) tiff.status = -1;
}

enum class Variant { Single, Rgb, Cmyk };

// The sample layout every variant needs: strips of chunky samples, all of
// one size, most significant bit first.
bool PlainLayout(const OXTiff& tiff, uint32_t samples)
{
    const uint32_t declared = tiff.samplesPerPixel != 0 ? tiff.samplesPerPixel : tiff.bitsPerSampleCount;
    return !tiff.tiled && tiff.fillOrder == 1 && !tiff.bitsPerSampleDiffer && declared == samples &&
           tiff.bitsPerSampleCount == samples && (samples == 1 || tiff.planarConfig == 1);
}

// The colour model a variant converts: grey levels or one ink, RGB, or the
// four CMYK inks, as unsigned integers without extra samples. Anything
// else (palette indexes, L*a*b*, an alpha channel, signed or floating-point
// samples) would print its numbers as if they were those colours.
bool ColourModelFits(const OXTiff& tiff, Variant variant)
{
    if (tiff.extraSamples != 0 || !tiff.samplesUnsigned) return false;
    switch (variant) {
    case Variant::Single:
        return tiff.photometric == kPhotometricWhiteIsZero || tiff.photometric == kPhotometricBlackIsZero ||
               tiff.photometric == kPhotometricSeparated;
    case Variant::Rgb:
        return !tiff.photometricGiven || tiff.photometric == kPhotometricRgb;
    case Variant::Cmyk:
        return tiff.photometric == kPhotometricSeparated && tiff.inkSet == kInkSetCmyk;
    }
    return false;
}

bool VariantReads(const OXTiff& tiff, Variant variant)
{
    const uint32_t samples = variant == Variant::Single ? 1 : variant == Variant::Rgb ? 3 : 4;
    return PlainLayout(tiff, samples) && ColourModelFits(tiff, variant);
}

// A file the reader cannot read exactly is refused before any row: a
// damaged one with -40, one in a form the variant does not read with the
// variant's code.
void CheckReadable(const OXTiff& tiff, bool converts, bool layout, int32_t unsupportedCode, const char* depthMessage,
                   const GenDiagnostics& diag)
{
    if (tiff.damage != nullptr) {
        PrintError(diag, "ERROR!: Can't read image file \"%s\": %s.\n", tiff.path.c_str(), tiff.damage);
        RaiseCode(kUnreadableImage);
    }
    if (tiff.compression != kCompressionNone && tiff.compression != kCompressionPackBits) {
        PrintError(diag, "UNSUPPORTED COMPRESSION!: \"%s\".\n", tiff.path.c_str());
        RaiseCode(unsupportedCode);
    }
    if (!converts) {
        PrintError(diag, "%s", depthMessage);
        RaiseCode(unsupportedCode);
    }
    if (!layout) {
        PrintError(diag, "UNSUPPORTED IMAGE FORMAT!: \"%s\".\n", tiff.path.c_str());
        RaiseCode(unsupportedCode);
    }
}

// Reads the next rows of the file and hands each to `convert` with its
// index in the band.
template <class Convert>
int ReadRows(OXTiff& tiff, int32_t bandHeight, const GenDiagnostics& diag, Convert convert)
{
    if (tiff.rowsRead >= tiff.height || bandHeight <= 0) return 0;
    const uint32_t rows = std::min<uint32_t>(tiff.height - tiff.rowsRead, static_cast<uint32_t>(bandHeight));
    for (uint32_t r = 0; r < rows; ++r) {
        if (tiff.status != 0) FailRow(tiff, diag);
        if (tiff.compression == kCompressionNone) {
            FillRowUncompressed(tiff, diag);
        } else {
            FillRowPackBits(tiff, diag);
        }
        convert(static_cast<int32_t>(r));
        CountRowOffStrip(tiff);
    }
    return static_cast<int>(rows);
}

// Packs values of `bits` bits, most significant bit first; the last byte is
// padded with zero bits.
class BitPacker {
public:
    explicit BitPacker(uint8_t* out) : out_(out) {}
    void Put(uint32_t value, int bits)
    {
        accumulator_ = accumulator_ << bits | (value & ((1u << bits) - 1));
        pending_ += bits;
        while (pending_ >= 8) {
            pending_ -= 8;
            *out_++ = static_cast<uint8_t>(accumulator_ >> pending_);
        }
    }
    void Finish()
    {
        if (pending_ > 0) *out_++ = static_cast<uint8_t>(accumulator_ << (8 - pending_));
        pending_ = 0;
    }

private:
    uint8_t* out_;
    uint64_t accumulator_ = 0;
    int pending_ = 0;
};

enum class DotRule {
    // 1 bit from an 8-bit sample: a dot for a (possibly inverted) sample of
    // 128 or more, i.e. for the darker half.
    Threshold,
    // CMYK channels: a dot for any ink.
    AnyInk,
    InvertedAnyInk,
};

// 8-bit samples, `step` bytes apart, into a band row of `depth` bits.
bool Convert8(const uint8_t* samples, size_t step, uint32_t count, uint8_t* out, int depth,
              const LevelTable& table, bool invert, DotRule rule)
{
    const auto sample = [&](uint32_t i) {
        const uint8_t v = samples[i * step];
        return static_cast<uint8_t>(invert ? 255 - v : v);
    };
    switch (depth) {
    case 1: {
        BitPacker packer(out);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t raw = samples[i * step];
            bool dot = false;
            switch (rule) {
            case DotRule::Threshold: dot = sample(i) >= 128; break;
            case DotRule::AnyInk: dot = raw != 0; break;
            case DotRule::InvertedAnyInk: dot = raw == 0; break;
            }
            packer.Put(dot ? 1 : 0, 1);
        }
        packer.Finish();
        return true;
    }
    case 2:
    case 4: {
        BitPacker packer(out);
        for (uint32_t i = 0; i < count; ++i) packer.Put(table[sample(i)], depth);
        packer.Finish();
        return true;
    }
    case 8:
        for (uint32_t i = 0; i < count; ++i) out[i] = sample(i);
        return true;
    default:
        return false;
    }
}

// 16-bit samples (file byte order), `step` bytes apart, packed to their top
// 10 or 12 bits.
bool Convert16(const OXTiff& tiff, const uint8_t* samples, size_t step, uint32_t count, uint8_t* out,
               int depth, bool invert)
{
    if (depth != 10 && depth != 12) return false;
    BitPacker packer(out);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t v = Get16(tiff, samples + i * step);
        if (invert) v = static_cast<uint16_t>(0xFFFF - v);
        packer.Put(static_cast<uint32_t>(v >> (16 - depth)), depth);
    }
    packer.Finish();
    return true;
}

const LevelTable& EffectiveTable(const LevelTable* table, int depth)
{
    if (table != nullptr) return *table;
    return *IndexLevelTable(depth == 2 ? 4 : 16);
}

// 8-bit RGB pixels into three planes: the one step of reading an RGB
// photograph that touches every byte, so it goes 16 pixels at a time where
// the processor can shuffle bytes.
void SplitRgbScalar(const uint8_t* in, uint32_t width, uint8_t* __restrict red, uint8_t* __restrict green,
                    uint8_t* __restrict blue)
{
    for (uint32_t x = 0; x < width; ++x) {
        red[x] = in[3 * x];
        green[x] = in[3 * x + 1];
        blue[x] = in[3 * x + 2];
    }
}

#if defined(__x86_64__)
// For each plane and each of the three 16-byte loads of 16 pixels, where the
// plane's bytes sit in that load (-1: not in it).
constexpr std::array<std::array<int8_t, 16>, 9> kPlaneLanes = [] {
    std::array<std::array<int8_t, 16>, 9> lanes{};
    for (int plane = 0; plane < 3; ++plane) {
        for (int part = 0; part < 3; ++part) {
            for (int lane = 0; lane < 16; ++lane) {
                const int from = 3 * lane + plane - 16 * part;
                lanes[3 * plane + part][lane] = static_cast<int8_t>(from >= 0 && from < 16 ? from : -1);
            }
        }
    }
    return lanes;
}();

__attribute__((target("ssse3"))) void SplitRgbShuffled(const uint8_t* in, uint32_t width, uint8_t* red,
                                                       uint8_t* green, uint8_t* blue)
{
    __m128i masks[9];
    for (int i = 0; i < 9; ++i) masks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPlaneLanes[i].data()));
    uint8_t* const planes[3] = {red, green, blue};
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* p = in + 3 * static_cast<size_t>(x);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        for (int plane = 0; plane < 3; ++plane) {
            const __m128i* m = masks + 3 * plane;
            const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[0]), _mm_shuffle_epi8(b, m[1])),
                                               _mm_shuffle_epi8(c, m[2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[plane] + x), bytes);
        }
    }
    SplitRgbScalar(in + 3 * static_cast<size_t>(x), width - x, red + x, green + x, blue + x);
}
#endif

void SplitRgb(const uint8_t* in, uint32_t width, uint8_t* red, uint8_t* green, uint8_t* blue)
{
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) return SplitRgbShuffled(in, width, red, green, blue);
#endif
    SplitRgbScalar(in, width, red, green, blue);
}

uint32_t UsableWidth(const OXTiff& tiff, const GWorld& band)
{
    return std::min<uint32_t>(tiff.width, static_cast<uint32_t>(std::max(band.Width(), 0)));
}

}  // namespace

int OXTiff_ReadNextRasterBlock(OXTiff& tiff, const GWorld& band, const LevelTable* levelTable,
                               const GenDiagnostics& diag)
{
    const bool noTable = levelTable == NoTableMarker();
    const int depth = band.depth;
    const uint32_t fileBits = tiff.bitsPerPixel;
    // A band depth without a conversion would print a blank plane.
    const bool converts = (fileBits == 8 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                          (fileBits == 16 && (depth == 10 || depth == 12)) || (fileBits == 1 && depth == 1);
    CheckReadable(tiff, converts, VariantReads(tiff, Variant::Single), -41,
                  "OXTiff_ReadNextRasterBlock: unsupported bit depth.\n", diag);
    band.Clear(noTable ? 0xFF : 0x00);
    const bool invertWide = tiff.photometric != 0 && tiff.photometric != 5 && !noTable;
    const bool invertBits = tiff.photometric != 0;
    const LevelTable& table = EffectiveTable(noTable ? nullptr : levelTable, depth);
    const uint32_t width = UsableWidth(tiff, band);

    return ReadRows(tiff, band.Height(), diag, [&](int32_t r) {
        uint8_t* out = band.Row(r);
        const uint8_t* in = tiff.rowBuffer.data();
        if (fileBits == 8) {
            Convert8(in, 1, width, out, depth, table, invertWide, DotRule::Threshold);
        } else if (fileBits == 16) {
            Convert16(tiff, in, 2, width, out, depth, invertWide);
        } else {
            const size_t bytes = (width + 7) / 8;
            for (size_t i = 0; i < bytes; ++i) out[i] = invertBits ? static_cast<uint8_t>(~in[i]) : in[i];
            if (width % 8 != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
            std::memset(out + bytes, 0, band.rowStride - bytes);
        }
    });
}

int OXTiff_ReadNextCmykPlaneBlock(OXTiff& tiff, const GWorld& band, const LevelTable* levelTable,
                                  int channel, const GenDiagnostics& diag)
{
    const bool noTable = levelTable == NoTableMarker();
    if (channel < 0 || channel > 3) {
        band.Clear(noTable ? 0xFF : 0x00);
        return 0;
    }
    const int depth = band.depth;
    const uint32_t sampleBits = tiff.bitsPerSample[channel];
    const bool converts = (sampleBits == 8 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                          (sampleBits == 16 && (depth == 10 || depth == 12)) || (sampleBits == 1 && depth == 1);
    CheckReadable(tiff, converts, VariantReads(tiff, Variant::Cmyk), kOtherFailure,
                  "OXTiff_ReadNextCmykPlaneBlock: unsupported bit depth.\n", diag);
    band.Clear(noTable ? 0xFF : 0x00);
    const bool inkIsHigh = tiff.photometric == 0 || tiff.photometric == 5 || noTable;
    const bool invertWide = !inkIsHigh;
    const LevelTable& table = EffectiveTable(noTable ? nullptr : levelTable, depth);
    const uint32_t width = UsableWidth(tiff, band);

    return ReadRows(tiff, band.Height(), diag, [&](int32_t r) {
        uint8_t* out = band.Row(r);
        const uint8_t* in = tiff.rowBuffer.data();
        if (sampleBits == 8) {
            Convert8(in + channel, 4, width, out, depth, table, invertWide,
                     inkIsHigh ? DotRule::AnyInk : DotRule::InvertedAnyInk);
        } else if (sampleBits == 16) {
            Convert16(tiff, in + 2 * channel, 8, width, out, depth, invertWide);
        } else {
            BitPacker packer(out);
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t nibble = x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
                packer.Put((nibble >> (3 - channel)) & 1u, 1);
            }
            packer.Finish();
        }
    });
}

int OXTiff_ReadNextRgbBlock(OXTiff& tiff, const GWorld& bandR, const GWorld& bandG,
                            const GWorld& bandB, bool containers, const GenDiagnostics& diag)
{
    const GWorld* bands[3] = {&bandR, &bandG, &bandB};
    const int depth = bandR.depth;
    const bool supported = bandG.depth == depth && bandB.depth == depth &&
                           (depth == 8 ? tiff.bitsPerPixel == 24
                                       : (depth == 10 || depth == 12 || depth == 16) && tiff.bitsPerPixel == 48);
    const int32_t height = std::min({bandR.Height(), bandG.Height(), bandB.Height()});
    uint32_t width = UsableWidth(tiff, bandR);
    width = std::min({width, UsableWidth(tiff, bandG), UsableWidth(tiff, bandB)});
    const bool littleEndian = tiff.byteOrder == 'I';
    // Containers need bands made for them: their rows are twice as wide.
    const bool useContainers = containers && bandR.containers && bandG.containers && bandB.containers;
    // Rows that are read are written in full, so only the rest of the band
    // needs its white background.
    const bool packedIntoContainers =
        (depth == 10 || depth == 12) && !useContainers && (bandR.containers || bandG.containers || bandB.containers);
    const bool fullRows = supported && !packedIntoContainers && width == static_cast<uint32_t>(bandR.Width()) &&
                          bandG.Width() == bandR.Width() && bandB.Width() == bandR.Width();
    // An RGBA file or one of other sample sizes would print shifted colours.
    CheckReadable(tiff, supported, VariantReads(tiff, Variant::Rgb), -42,
                  "OXTiff_ReadNextRgbBlock: unsupported bit depth.\n", diag);
    if (!fullRows) {
        for (const GWorld* band : bands) band->Clear(0xFF);
    }

    const int rows = ReadRows(tiff, height, diag, [&](int32_t r) {
        const uint8_t* in = tiff.rowBuffer.data();
        if (depth == 8) return SplitRgb(in, width, bandR.Row(r), bandG.Row(r), bandB.Row(r));
        for (int c = 0; c < 3; ++c) {
            uint8_t* out = bands[c]->Row(r);
            const uint8_t* samples = in + 2 * c;
            const auto sample = [&](uint32_t x) {
                const uint8_t* p = samples + 6 * x;
                return static_cast<uint16_t>(littleEndian ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
            };
            if (depth == 16 || useContainers) {
                for (uint32_t x = 0; x < width; ++x) {
                    uint16_t v = sample(x);
                    if (depth == 10) v = static_cast<uint16_t>(0xFC00 | v >> 6);
                    if (depth == 12) v = static_cast<uint16_t>(0xF000 | v >> 4);
                    out[2 * x] = static_cast<uint8_t>(v >> 8);
                    out[2 * x + 1] = static_cast<uint8_t>(v);
                }
            } else {
                BitPacker packer(out);
                for (uint32_t x = 0; x < width; ++x) {
                    packer.Put(static_cast<uint32_t>(sample(x) >> (16 - depth)), depth);
                }
                packer.Finish();
            }
        }
    });
    if (fullRows) {
        for (const GWorld* band : bands) {
            const size_t data = band->RowBytes();
            for (int32_t y = 0; y < band->Height(); ++y) {
                if (y >= rows) {
                    std::memset(band->Row(y), 0xFF, band->rowStride);
                } else {
                    std::memset(band->Row(y) + data, 0xFF, band->rowStride - data);
                }
            }
        }
    }
    return rows;
}

}  // namespace ulvogen
