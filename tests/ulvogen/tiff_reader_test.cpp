// The generator's own TIFF reader against libtiff: fixtures made by tiffcp
// in both byte orders, with several strip sizes and PackBits, read into
// band buffers and compared with libtiff's scanlines converted here.

#include "src/ulvogen/tiff_reader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/ulvogen/gworld.h"
#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ulvogen::GWorld;
using ulvogen::LevelTable;
using ulvogen_test::Sample;
using ulvogen_test::TiffImage;

// Both output streams share one null sink. The function-local statics are built on the first call
// and last until the process ends, so the returned reference stays valid for every reader call in
// the tests.
const ulvogen::GenDiagnostics& QuietDiagnostics()
{
    static FILE* sink = std::fopen("/dev/null", "w");
    static const ulvogen::GenDiagnostics diag{sink, sink};
    return diag;
}

// What a band row should hold, computed from libtiff's scanline.
using Expectation = std::function<Bytes(const TiffImage&, uint32_t y)>;

// Builds the expected row for a single-plane read. The lambda copies its arguments, the table
// pointer included, so the table has to outlive the returned function. Black-is-zero samples are
// flipped first and cut to the band depth afterwards: a stored 8-bit 100 becomes 155, which gives
// 155 at 8 bits, 155 / 16 = 9 at 4 bits, 155 / 64 = 2 at 2 bits and 1 at 1 bit.
Expectation Gray(int depth, const LevelTable* table, bool noTable)
{
    return [=](const TiffImage& image, uint32_t y) {
        // Photometric 0 (white is zero) and 5 (separated) already count upwards with ink, so they
        // keep their stored values, as does any read made with the no-table marker.
        const bool invert = image.photometric != 0 && image.photometric != 5 && !noTable;
        std::vector<uint32_t> values;
        for (uint32_t x = 0; x < image.width; ++x) {
            uint32_t v = Sample(image, x, y, 0);
            if (image.bits == 16) {
                if (invert) v = 0xFFFF - v;
                // A 16-bit sample keeps its top bits without rounding: at depth 10 a stored 0x1234
                // is flipped to 0xEDCB and shifted by 6 to 951. Level tables play no part here,
                // because the loop goes on before the depth switch.
                values.push_back(v >> (16 - depth));
                continue;
            }
            if (invert) v = 255 - v;
            switch (depth) {
            // The cut comes after the flip, so for a black-is-zero image a stored 127 turns into
            // 128 and prints, while a stored 128 turns into 127 and does not.
            case 1: values.push_back(v >= 128 ? 1 : 0); break;
            case 2: values.push_back(table ? (*table)[v] : v / 64); break;
            case 4: values.push_back(table ? (*table)[v] : v / 16); break;
            default: values.push_back(v); break;
            }
        }
        return ulvogen_test::PackValues(values, depth);
    };
}

// A 1 in the result means ink. White-is-zero files hold that already; other photometrics have each
// bit turned over, so a stored black of 0 becomes 1.
Expectation Bilevel()
{
    return [](const TiffImage& image, uint32_t y) {
        std::vector<uint32_t> values;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t v = Sample(image, x, y, 0);
            values.push_back(image.photometric != 0 ? 1 - v : v);
        }
        return ulvogen_test::PackValues(values, 1);
    };
}

// RGB samples are never inverted, whatever the depth. Channel picks the sample inside the
// interleaved pixel, and the result is either packed tightly or put into 16-bit containers.
Expectation RgbChannel(uint16_t channel, int depth, bool containers)
{
    return [=](const TiffImage& image, uint32_t y) {
        std::vector<uint32_t> values;
        int bits = depth;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t v = Sample(image, x, y, channel);
            if (depth == 8 || depth == 16) {
                values.push_back(v);
            } else if (containers) {
                // A container keeps the value in its low bits and sets all the bits above it. For
                // a stored 0x8000, depth 10 gives 0x200 and so 0xFE00, and depth 12 gives 0x800
                // and so 0xF800.
                values.push_back(depth == 10 ? (0xFC00 | v >> 6) : (0xF000 | v >> 4));
                // Containers are packed as full 16-bit values, which PackValues lays down with the
                // high byte first.
                bits = 16;
            } else {
                values.push_back(v >> (16 - depth));
            }
        }
        return ulvogen_test::PackValues(values, bits);
    };
}

// Ink samples pass through as stored. At depth 1 any nonzero amount counts as ink, so a value of 1
// prints here, unlike the cut at 128 that Gray applies.
Expectation CmykChannel(uint16_t channel, int depth)
{
    return [=](const TiffImage& image, uint32_t y) {
        std::vector<uint32_t> values;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t v = Sample(image, x, y, channel);
            values.push_back(depth == 1 ? (v != 0 ? 1 : 0) : v);
        }
        return ulvogen_test::PackValues(values, depth);
    };
}

// All rows of a file, read band by band through one of the reader's calls.
using BandRead = std::function<int(ulvogen::OXTiff&, const std::vector<GWorld*>&)>;

std::vector<Bytes> ReadAllRows(const fs::path& file, int depth, size_t bands, bool containers,
                               const BandRead& read, size_t bandIndex)
{
    // The open reader carries the position from one block call to the next, so a single object
    // must serve the whole loop below. A GenFailure raised by a read passes through this function
    // to the caller.
    auto tiff = ulvogen::OXTiff_New(file.string(), QuietDiagnostics());
    EXPECT_TRUE(tiff);
    if (!tiff) return {};
    // The worlds own the band buffers and the pointer list only borrows them in the same order.
    // There must be at least as many bands as the read call touches (three for Rgb), and bandIndex
    // must be below that number.
    std::vector<std::unique_ptr<GWorld>> worlds(bands);
    std::vector<GWorld*> pointers;
    for (auto& world : worlds) {
        const ulvogen::GWorldRect rect{0, 0, ulvogen::kBandRows, static_cast<int32_t>(tiff->width)};
        EXPECT_EQ(ulvogen::OXNewGWorld(world, depth, rect, containers, QuietDiagnostics()), 0);
        pointers.push_back(world.get());
    }
    std::vector<Bytes> rows;
    // A count of zero or less ends the loop. Only the first count rows of a band belong to the
    // current block, so a short last block adds no leftover rows.
    for (int count; (count = read(*tiff, pointers)) > 0;) {
        const GWorld& band = *pointers[bandIndex];
        // Rows are copied out at once because the next call reuses the same band. The copy is
        // RowBytes() long, so a later comparison also covers the padding bits and the row length.
        for (int y = 0; y < count; ++y) rows.emplace_back(band.Row(y), band.Row(y) + band.RowBytes());
    }
    return rows;
}

// Null and the no-table marker are different requests: with null the tests expect black-is-zero
// samples to be flipped, with the marker they expect the stored values. The table pointer is
// captured, not the table.
BandRead Single(const LevelTable* table)
{
    return [=](ulvogen::OXTiff& tiff, const std::vector<GWorld*>& bands) {
        return ulvogen::OXTiff_ReadNextRasterBlock(tiff, *bands[0], table, QuietDiagnostics());
    };
}

// One pass over the file yields one ink plane, so each channel is tested by opening and reading
// the file again.
BandRead Cmyk(int channel)
{
    return [=](ulvogen::OXTiff& tiff, const std::vector<GWorld*>& bands) {
        return ulvogen::OXTiff_ReadNextCmykPlaneBlock(tiff, *bands[0], nullptr, channel, QuietDiagnostics());
    };
}

// Fills three bands in one call, so the list passed in must hold at least three worlds even where
// a test compares only one of them.
BandRead Rgb(bool containers)
{
    return [=](ulvogen::OXTiff& tiff, const std::vector<GWorld*>& bands) {
        return ulvogen::OXTiff_ReadNextRgbBlock(tiff, *bands[0], *bands[1], *bands[2], containers,
                                                QuietDiagnostics());
    };
}

// One way to read a file together with the rows it should give. The depth and containers values
// size the band worlds, and the same choices are baked into read and expected when the table is
// built; the three must agree or the comparison means nothing.
struct Conversion {
    const char* name;
    int depth;
    size_t bands;
    bool containers;
    BandRead read;
    size_t bandIndex;
    Expectation expected;
};

// One source picture and the conversions tried on it. Each variant of the file is run through the
// whole list.
struct BaseImage {
    const char* name;
    uint16_t samples, bits, photometric;
    std::vector<Conversion> conversions;
};

// To add a case, pair a read call with an expectation of the same depth, channel and container
// choice. For the RGB rows, bandIndex and the channel given to RgbChannel must be the same number,
// while the Cmyk rows use band 0 and choose the plane through the read call.
std::vector<BaseImage> BaseImages()
{
    const LevelTable* noTable = ulvogen::NoTableMarker();
    // The same table goes to the reader and to Gray, so the case proves that the reader applies
    // the table to the flipped value; it does not check the table's own entries.
    const LevelTable* threshold = ulvogen::IndexLevelTable(2);
    return {
        {"gray8 black-is-zero", 1, 8, PHOTOMETRIC_MINISBLACK,
         {{"8 bit, no table", 8, 1, false, Single(noTable), 0, Gray(8, nullptr, true)},
          {"8 bit, inverted", 8, 1, false, Single(nullptr), 0, Gray(8, nullptr, false)},
          {"4 bit, default levels", 4, 1, false, Single(nullptr), 0, Gray(4, nullptr, false)},
          {"2 bit, default levels", 2, 1, false, Single(nullptr), 0, Gray(2, nullptr, false)},
          {"2 bit, threshold 140", 2, 1, false, Single(threshold), 0, Gray(2, threshold, false)},
          {"1 bit", 1, 1, false, Single(nullptr), 0, Gray(1, nullptr, false)}}},
        {"gray8 white-is-zero", 1, 8, PHOTOMETRIC_MINISWHITE,
         {{"2 bit, v/64", 2, 1, false, Single(nullptr), 0, Gray(2, nullptr, false)},
          {"1 bit", 1, 1, false, Single(nullptr), 0, Gray(1, nullptr, false)}}},
        {"gray16", 1, 16, PHOTOMETRIC_MINISBLACK,
         {{"10 bit", 10, 1, false, Single(nullptr), 0, Gray(10, nullptr, false)},
          {"12 bit", 12, 1, false, Single(nullptr), 0, Gray(12, nullptr, false)}}},
        {"bilevel white-is-zero", 1, 1, PHOTOMETRIC_MINISWHITE,
         {{"1 bit", 1, 1, false, Single(nullptr), 0, Bilevel()}}},
        {"bilevel black-is-zero", 1, 1, PHOTOMETRIC_MINISBLACK,
         {{"1 bit, inverted", 1, 1, false, Single(nullptr), 0, Bilevel()}}},
        {"rgb8", 3, 8, PHOTOMETRIC_RGB,
         {{"R", 8, 3, false, Rgb(false), 0, RgbChannel(0, 8, false)},
          {"G", 8, 3, false, Rgb(false), 1, RgbChannel(1, 8, false)},
          {"B", 8, 3, false, Rgb(false), 2, RgbChannel(2, 8, false)}}},
        {"rgb16", 3, 16, PHOTOMETRIC_RGB,
         {{"G 16 bit", 16, 3, false, Rgb(false), 1, RgbChannel(1, 16, false)},
          {"B 10 bit packed", 10, 3, false, Rgb(false), 2, RgbChannel(2, 10, false)},
          {"R 10 bit containers", 10, 3, true, Rgb(true), 0, RgbChannel(0, 10, true)},
          {"G 12 bit packed", 12, 3, false, Rgb(false), 1, RgbChannel(1, 12, false)},
          {"B 12 bit containers", 12, 3, true, Rgb(true), 2, RgbChannel(2, 12, true)}}},
        {"cmyk8", 4, 8, PHOTOMETRIC_SEPARATED,
         {{"C", 8, 1, false, Cmyk(0), 0, CmykChannel(0, 8)},
          {"M", 8, 1, false, Cmyk(1), 0, CmykChannel(1, 8)},
          {"Y", 8, 1, false, Cmyk(2), 0, CmykChannel(2, 8)},
          {"K", 8, 1, false, Cmyk(3), 0, CmykChannel(3, 8)},
          {"K 1 bit", 1, 1, false, Cmyk(3), 0, CmykChannel(3, 1)}}},
    };
}

TEST(TiffReaderTest, MatchesLibtiffAcrossByteOrdersStripsAndPackBits)
{
    testsupport::TempDir dir;
    // These are tiffcp options: -B and -L set the byte order, -r the rows per strip and -c the
    // compression. With 310 rows they give 310 strips of one row, 45 strips of which the last
    // holds two rows, and two strips of 301 and 9 rows.
    const std::vector<std::vector<std::string>> variants = {
        {},  // as libtiff wrote it: little-endian, default strips, uncompressed
        {"-B", "-r", "1"},
        {"-L", "-r", "7", "-c", "packbits"},
        {"-B", "-r", "301", "-c", "packbits"},
    };
    uint32_t seed = 1;
    for (const auto& base : BaseImages()) {
        // A width of 37 leaves partly used bytes in packed rows: 5 bytes with 3 padding bits at 1
        // bit, and 47 bytes for 370 bits at 10 bits.
        TiffImage image = ulvogen_test::MakeImage(37, 310, base.samples, base.bits, base.photometric);
        // The seed moves on with each base image, so the pictures differ from each other but are
        // the same in every run.
        ulvogen_test::PaintTestPicture(image, seed++);
        const fs::path original = dir / "original.tif";
        ulvogen_test::WriteTiff(original, image);
        for (size_t v = 0; v < variants.size(); ++v) {
            fs::path file = original;
            if (!variants[v].empty()) {
                file = dir / ("variant" + std::to_string(v) + ".tif");
                std::vector<std::string> arguments = variants[v];
                arguments.push_back(original.string());
                arguments.push_back(file.string());
                ASSERT_TRUE(ulvogen_test::TiffCopy(arguments)) << base.name;
            }
            // The expected samples come from the very file the reader gets, not from the image in
            // memory, so both sides start from what tiffcp wrote.
            const TiffImage oracle = ulvogen_test::ReadTiff(file);
            for (const auto& conversion : base.conversions) {
                SCOPED_TRACE(std::string(base.name) + ", variant " + std::to_string(v) + ", " + conversion.name);
                const auto rows = ReadAllRows(file, conversion.depth, conversion.bands, conversion.containers,
                                              conversion.read, conversion.bandIndex);
                // The row count must be checked first and must stop the test, because the loop
                // below indexes rows up to the oracle's height.
                ASSERT_EQ(rows.size(), oracle.height);
                for (uint32_t y = 0; y < oracle.height; ++y) {
                    ASSERT_EQ(rows[y], conversion.expected(oracle, y)) << "row " << y;
                }
            }
        }
    }
}

TEST(TiffReaderTest, MultiPageFileIsReadWithItsLastDirectory)
{
    testsupport::TempDir dir;
    // The two pages differ in width and height, so reading the wrong one shows at once as 9 rows
    // instead of 14.
    TiffImage first = ulvogen_test::MakeImage(20, 9, 1, 8, PHOTOMETRIC_MINISBLACK);
    TiffImage last = ulvogen_test::MakeImage(33, 14, 1, 8, PHOTOMETRIC_MINISBLACK);
    ulvogen_test::PaintTestPicture(first, 3);
    ulvogen_test::PaintTestPicture(last, 4);
    ulvogen_test::WriteTiff(dir / "first.tif", first);
    // The last page is written uncompressed, big-endian and with three rows per strip, which makes
    // five strips with two rows in the last.
    ulvogen_test::WriteTiff(dir / "last.tif", last, {1, true, 3});
    ASSERT_TRUE(ulvogen_test::TiffCopy(
        {(dir / "first.tif").string(), (dir / "last.tif").string(), (dir / "pages.tif").string()}));

    // The no-table marker asks for stored values, so the rows can be compared without the flip for
    // black-is-zero.
    const auto rows = ReadAllRows(dir / "pages.tif", 8, 1, false, Single(ulvogen::NoTableMarker()), 0);
    ASSERT_EQ(rows.size(), 14u);
    const TiffImage oracle = ulvogen_test::ReadTiff(dir / "last.tif");
    for (uint32_t y = 0; y < 14; ++y) EXPECT_EQ(rows[y], Gray(8, nullptr, true)(oracle, y)) << y;
}

// A little-endian TIFF built byte by byte, for what libtiff never writes.
Bytes RawTiff(uint16_t width, uint16_t height, uint16_t compression, uint16_t rowsPerStrip, const Bytes& strip,
              uint32_t nextDirectory = 0)
{
    // The fields of a TIFF directory entry in file order. Type 3 is a 16-bit value and type 4 a
    // 32-bit one.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint16_t entryCount = 8;
    // The pixel data follows the header (8), the entry count (2), eight entries of 12 bytes and
    // the link to the next directory (4), so it starts at byte 110.
    const uint32_t stripOffset = 8 + 2 + entryCount * 12 + 4;
    // TIFF wants the tags in ascending order. The position matters to the tests as well: the strip
    // offset is the entry at index 5, and DamagedStripsFailTheImage patches it by that index.
    const Entry entries[entryCount] = {
        {256, 3, 1, width},          {257, 3, 1, height},       {258, 3, 1, 8},
        {259, 3, 1, compression},    {262, 3, 1, 1},            {273, 4, 1, stripOffset},
        {278, 3, 1, rowsPerStrip},   {279, 4, 1, static_cast<uint32_t>(strip.size())},
    };
    Bytes file{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Writes the low byte first by hand, so the file is little-endian whatever the host is; put32
    // builds on it by sending the low half first.
    const auto put16 = [&](uint16_t v) { file.push_back(static_cast<uint8_t>(v)); file.push_back(static_cast<uint8_t>(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)); put16(static_cast<uint16_t>(v >> 16)); };
    put16(entryCount);
    for (const Entry& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(entry.count);
        // A 16-bit value sits in the first two bytes of the four-byte value field. In
        // little-endian order, writing it as a 32-bit number puts it there and fills the rest with
        // zeros.
        put32(entry.type == 3 ? static_cast<uint32_t>(entry.value & 0xFFFF) : entry.value);
    }
    // Zero ends the directory chain. Passing 8, the offset of this same directory, makes the chain
    // a loop.
    put32(nextDirectory);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

void WriteBytes(const fs::path& file, const Bytes& bytes)
{
    ulvogen_test::WriteText(file, std::string(bytes.begin(), bytes.end()));
}

TEST(TiffReaderTest, PackBitsRunsCarryAcrossRows)
{
    testsupport::TempDir dir;
    // A repeat of six 0x33 and a literal of six bytes over rows of four.
    WriteBytes(dir / "runs.tif", RawTiff(4, 3, 32773, 3, {0xFB, 0x33, 0x05, 1, 2, 3, 4, 5, 6}));
    const auto rows = ReadAllRows(dir / "runs.tif", 8, 1, false, Single(ulvogen::NoTableMarker()), 0);
    // In PackBits 0xFB is -5 and repeats the next byte six times, while 0x05 announces six literal
    // bytes. The twelve bytes fill three rows: the repeat runs out halfway through the second,
    // where the literal takes over.
    const std::vector<Bytes> expected = {{0x33, 0x33, 0x33, 0x33}, {0x33, 0x33, 1, 2}, {3, 4, 5, 6}};
    EXPECT_EQ(rows, expected);
}

// The code a read raises, 0 when every row was read, 1 when it ended with
// fewer rows than the file declares.
int32_t ReadCode(const fs::path& file, int depth, size_t bands, const BandRead& read)
{
    try {
        // This second open only supplies the declared height to compare with; ReadAllRows opens
        // the file for itself. A failure from either of them ends in the same handler.
        auto tiff = ulvogen::OXTiff_New(file.string(), QuietDiagnostics());
        const auto rows = ReadAllRows(file, depth, bands, false, read, 0);
        return tiff && rows.size() == tiff->height ? 0 : 1;
    } catch (const ulvogen::GenFailure& failure) {
        return failure.code;
    }
}

TEST(TiffReaderTest, HostileAndForeignFiles)
{
    testsupport::TempDir dir;
    // A directory chain that points back at itself ends the walk.
    WriteBytes(dir / "cycle.tif", RawTiff(4, 2, 1, 2, Bytes(8, 7), 8));
    // Getting both rows also shows that opening returned, since a walk that followed the link
    // forever would hang the test.
    EXPECT_EQ(ReadAllRows(dir / "cycle.tif", 8, 1, false, Single(ulvogen::NoTableMarker()), 0).size(), 2u);

    // A name that promises a TIFF file without holding one fails the image
    // rather than printing it blank.
    ulvogen_test::WriteText(dir / "text.tif", "not a tiff at all");
    auto foreign = ulvogen::OXTiff_New((dir / "text.tif").string(), QuietDiagnostics());
    ASSERT_TRUE(foreign);
    // A file that is present but not a TIFF still gives an object, with no file behind it, and the
    // failure appears only on reading. A missing file, checked at the end, gives no object at all.
    EXPECT_EQ(foreign->file, nullptr);
    EXPECT_EQ(ReadCode(dir / "text.tif", 8, 1, Single(nullptr)), -40);

    EXPECT_EQ(ulvogen::OXTiff_New((dir / "missing.tif").string(), QuietDiagnostics()), nullptr);
}

TEST(TiffReaderTest, BandDepthsWithoutAConversionFailTheImage)
{
    testsupport::TempDir dir;
    // The picture stays all zeros, because the failure depends on the depth and layout asked for
    // and not on the samples.
    TiffImage image = ulvogen_test::MakeImage(10, 5, 1, 8, PHOTOMETRIC_MINISBLACK);
    ulvogen_test::WriteTiff(dir / "gray.tif", image);
    // The code follows the read call rather than the file: one grey image gives -41 through the
    // single-plane call, -42 through the RGB call and -96 through the CMYK call.
    EXPECT_EQ(ReadCode(dir / "gray.tif", 10, 1, Single(nullptr)), -41);
    EXPECT_EQ(ReadCode(dir / "gray.tif", 16, 3, Rgb(false)), -42);
    EXPECT_EQ(ReadCode(dir / "gray.tif", 8, 1, Cmyk(0)), -96);
}

// Files libtiff writes in forms this reader does not follow: each is refused
// with the variant's code instead of being read as something else.
TEST(TiffReaderTest, LayoutsTheReaderDoesNotFollowAreRefused)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        uint16_t samples, bits, photometric;
        std::vector<std::string> copy;  // tiffcp options; none: as written
        int depth;
        size_t bands;
        BandRead read;
        int32_t code;
    };
    // Each row changes the layout while keeping a band depth suited to the call, so that the
    // layout is what gets refused. With 16 by 16 tiles the 40 by 20 image needs 3 by 2, that is
    // six tiles.
    const Case cases[] = {
        {"tiled gray", 1, 8, PHOTOMETRIC_MINISBLACK, {"-t", "-w", "16", "-l", "16"}, 8, 1, Single(nullptr), -41},
        {"tiled rgb", 3, 8, PHOTOMETRIC_RGB, {"-t", "-w", "16", "-l", "16"}, 8, 3, Rgb(false), -42},
        {"planar rgb", 3, 8, PHOTOMETRIC_RGB, {"-p", "separate"}, 8, 3, Rgb(false), -42},
        {"planar cmyk", 4, 8, PHOTOMETRIC_SEPARATED, {"-p", "separate"}, 8, 1, Cmyk(2), -96},
        {"fill order 2", 1, 1, PHOTOMETRIC_MINISWHITE, {"-f", "lsb2msb"}, 1, 1, Single(nullptr), -41},
        {"rgba", 4, 8, PHOTOMETRIC_RGB, {}, 8, 3, Rgb(false), -42},
        {"rgb into a grey plane", 3, 8, PHOTOMETRIC_RGB, {}, 8, 1, Single(nullptr), -41},
        {"gray into rgb", 1, 16, PHOTOMETRIC_MINISBLACK, {}, 16, 3, Rgb(false), -42},
        {"gray with alpha", 2, 8, PHOTOMETRIC_MINISBLACK, {}, 8, 1, Single(nullptr), -41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffImage image = ulvogen_test::MakeImage(40, 20, c.samples, c.bits, c.photometric);
        ulvogen_test::PaintTestPicture(image, 7);
        fs::path file = dir / "plain.tif";
        ulvogen_test::WriteTiff(file, image);
        if (!c.copy.empty()) {
            std::vector<std::string> arguments = c.copy;
            // The source name has to be added before file is changed to the copy, which then
            // becomes both the tiffcp target and the file under test.
            arguments.push_back(file.string());
            file = dir / "copied.tif";
            arguments.push_back(file.string());
            ASSERT_TRUE(ulvogen_test::TiffCopy(arguments));
        }
        // libtiff reads every one of them: the refusal is ours.
        TIFF* oracle = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(oracle, nullptr);
        const bool tiled = TIFFIsTiled(oracle) != 0;
        const uint32_t chunks = tiled ? TIFFNumberOfTiles(oracle) : TIFFNumberOfStrips(oracle);
        // Sized for one full tile or strip, the largest chunk in the file. A last strip may decode
        // to less, hence the check for more than zero bytes rather than for the full size.
        std::vector<uint8_t> chunk(static_cast<size_t>(tiled ? TIFFTileSize(oracle) : TIFFStripSize(oracle)));
        for (uint32_t i = 0; i < chunks; ++i) {
            const tmsize_t got = tiled ? TIFFReadEncodedTile(oracle, i, chunk.data(), static_cast<tmsize_t>(chunk.size()))
                                       : TIFFReadEncodedStrip(oracle, i, chunk.data(), static_cast<tmsize_t>(chunk.size()));
            EXPECT_GT(got, 0) << "chunk " << i;
        }
        TIFFClose(oracle);
        EXPECT_EQ(ReadCode(file, c.depth, c.bands, c.read), c.code);
    }
}

// Damaged strips fail the image with -40: whatever the header declares, the
// work is bound by what the file holds, and no row is made up.
TEST(TiffReaderTest, DamagedStripsFailTheImage)
{
    testsupport::TempDir dir;
    // One strip of 20 rows of 40 bytes; cut into it, libtiff cannot read the
    // last rows either.
    Bytes strip(800);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i * 7);
    Bytes cut = RawTiff(40, 20, 1, 20, strip);
    WriteBytes(dir / "whole.tif", cut);
    // The undamaged file has to read through first, so that the -40 below can be put down to the
    // cut alone.
    EXPECT_EQ(ReadCode(dir / "whole.tif", 8, 1, Single(nullptr)), 0);
    // The file shrinks from 910 to 900 bytes while its directory still declares a strip of 800.
    // Row 19 covers file bytes 870 to 909 and so loses its last ten.
    cut.resize(cut.size() - 10);
    WriteBytes(dir / "cut.tif", cut);
    EXPECT_EQ(ReadCode(dir / "cut.tif", 8, 1, Single(nullptr)), -40);
    TIFF* oracle = TIFFOpen((dir / "cut.tif").c_str(), "r");
    ASSERT_NE(oracle, nullptr);
    std::vector<uint8_t> row(40);
    EXPECT_EQ(TIFFReadScanline(oracle, row.data(), 19, 0), -1);
    TIFFClose(oracle);

    // A header that declares 60,000 rows over eight bytes of data, or rows
    // of 60,000 pixels: no band is made to that width.
    WriteBytes(dir / "tall.tif", RawTiff(4, 60000, 1, 60000, Bytes(8, 7)));
    // Eight bytes hold just two of the declared rows of four pixels.
    EXPECT_EQ(ReadCode(dir / "tall.tif", 8, 1, Single(nullptr)), -40);
    WriteBytes(dir / "wide.tif", RawTiff(60000, 2, 1, 2, Bytes(8, 7)));
    // The width is reported as 0 when the strip cannot hold even one row of it. The temporary
    // reader lives until the end of this statement, long enough for the call.
    EXPECT_EQ(ulvogen::OXTiff_GetWidth(*ulvogen::OXTiff_New((dir / "wide.tif").string(), QuietDiagnostics())), 0u);
    EXPECT_EQ(ReadCode(dir / "wide.tif", 8, 1, Single(nullptr)), -40);
    // PackBits data that ends inside the second row: the rows before it may
    // go out, the image still fails.
    WriteBytes(dir / "packed.tif", RawTiff(4, 3, 32773, 3, {0xFB, 0x33}));
    // The repeat gives six bytes: the whole first row and two bytes of the second.
    EXPECT_EQ(ReadCode(dir / "packed.tif", 8, 1, Single(nullptr)), -40);
    // The strip offsets point past the end.
    Bytes away = RawTiff(4, 2, 1, 2, Bytes(8, 7));
    // Skips the header, the entry count and five entries, then eight bytes into the strip offset
    // entry, to its lowest value byte. The offset goes from 110 to 240 in a file of 118 bytes.
    away[8 + 2 + 5 * 12 + 8] = 0xF0;
    WriteBytes(dir / "away.tif", away);
    EXPECT_EQ(ReadCode(dir / "away.tif", 8, 1, Single(nullptr)), -40);
}

TEST(TiffReaderTest, UnsupportedCompressionRaisesTheVariantsCode)
{
    testsupport::TempDir dir;
    struct Case {
        uint16_t samples, photometric;
        BandRead read;
        size_t bands;
        int32_t code;
    } cases[] = {
        {1, PHOTOMETRIC_MINISBLACK, Single(nullptr), 1, -41},
        {3, PHOTOMETRIC_RGB, Rgb(false), 3, -42},
        {4, PHOTOMETRIC_SEPARATED, Cmyk(1), 1, -96},
    };
    // Both file names are reused, so each pass overwrites the files of the one before.
    for (const auto& c : cases) {
        TiffImage image = ulvogen_test::MakeImage(16, 4, c.samples, 8, c.photometric);
        ulvogen_test::WriteTiff(dir / "plain.tif", image);
        ASSERT_TRUE(ulvogen_test::TiffCopy({"-c", "lzw", (dir / "plain.tif").string(), (dir / "lzw.tif").string()}));
        try {
            ReadAllRows(dir / "lzw.tif", 8, c.bands, false, c.read, 0);
            // Reached only when the read returns normally. Without it, a reader that accepted LZW
            // data would pass unnoticed, since the check on the code sits in the handler.
            ADD_FAILURE() << "no failure for code " << c.code;
        } catch (const ulvogen::GenFailure& failure) {
            EXPECT_EQ(failure.code, c.code);
        }
    }
}

TEST(TiffReaderTest, OpensOnlyTiffNames)
{
    // Case is ignored and the extension only has to begin with "tif", so "Tiffx" counts. It is the
    // last extension of the last path component that decides: a dot in a folder name does not
    // help, and neither does an earlier ".tif".
    const struct {
        const char* name;
        bool tiff;
    } cases[] = {
        {"image.TIF", true},    {"image.tif", true},  {"image.tiff", true}, {"image.Tiffx", true},
        {"image.bmp", false},   {"image.ti", false},  {"image", false},     {"dir.tif/image", false},
        {"image.tif.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ulvogen::HasTiffExtension(c.name), c.tiff) << c.name;
}

}  // namespace
