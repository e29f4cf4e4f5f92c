/*
 * Makes TIFF pictures in memory, writes and reads them through libtiff, and runs the generator and
 * a separate job decoder for the tests to compare. A picture is sized by MakeImage, filled by
 * PaintTestPicture through SetSample, and stored by WriteTiff; ReadTiff brings a file back into
 * the same form, so Sample works on both. PackValues turns expected sample values into the bit
 * layout of a band row. The generator runs inside the test process with its streams caught in
 * memory, while tiffcp and the Python decoder run as child processes. Failures of the libtiff
 * calls checked here are thrown as runtime_error.
 */
#include "tests/ulvogen/ulvogen_test_support.h"

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "src/ulvogen/job_driver.h"
#include "tests/support/test_support.h"

namespace ulvogen_test {

TiffImage MakeImage(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric)
{
    TiffImage image;
    image.width = width;
    image.height = height;
    image.samples = samples;
    image.bits = bits;
    image.photometric = photometric;
    // The size must be worked out after the fields above are set, since RowBytes() depends on
    // them: 37 pixels of 1 bit take 5 bytes, so 310 rows take 1550. The zeros mean black in RGB
    // and no ink in separated images.
    image.pixels.assign(image.RowBytes() * height, 0);
    return image;
}

void WriteTiff(const fs::path& file, const TiffImage& image, const TiffWriteOptions& options)
{
    // The mode fixes the byte order of the file, and libtiff swaps 16-bit samples itself when that
    // differs from the host's order.
    TIFF* tiff = TIFFOpen(file.c_str(), options.bigEndian ? "wb" : "wl");
    if (tiff == nullptr) throw std::runtime_error("TIFFOpen failed: " + file.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
    if (image.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    // RGB has three colour samples, so a fourth must be declared as an extra one; here it is
    // marked as associated alpha.
    if (image.photometric == PHOTOMETRIC_RGB && image.samples == 4) {
        const uint16_t alpha[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
    }
    // This must come after the size, sample and compression fields, because libtiff works out its
    // default strip size from them.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 options.rowsPerStrip != 0 ? options.rowsPerStrip : TIFFDefaultStripSize(tiff, 0));
    // libtiff may swap bytes inside the buffer it is given, so each row is written from a scratch
    // copy and the caller's image stays unchanged.
    std::vector<uint8_t> row(image.RowBytes());
    for (uint32_t y = 0; y < image.height; ++y) {
        std::copy(image.Row(y), image.Row(y) + image.RowBytes(), row.begin());
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("TIFFWriteScanline failed");
        }
    }
    TIFFClose(tiff);
}

TiffImage ReadTiff(const fs::path& file)
{
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (tiff == nullptr) throw std::runtime_error("TIFFOpen failed: " + file.string());
    TiffImage image;
    uint16_t samples = 1, bits = 1, photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
    // The defaulted getter supplies the TIFF default of 1 when a file leaves out the sample count
    // or the bit depth, as bilevel files may.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    image.samples = samples;
    image.bits = bits;
    image.photometric = photometric;
    image.pixels.assign(image.RowBytes() * image.height, 0);
    // Rows are read from top to bottom because compressed strips can only be decoded in order. The
    // buffer must already have its full size, as libtiff writes straight into it.
    for (uint32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, image.Row(y), y, 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("TIFFReadScanline failed");
        }
    }
    TIFFClose(tiff);
    return image;
}

namespace {

// Index counts samples, not pixels, from the start of the row. For 1-bit images the leftmost
// sample is the top bit: index 10 is byte 1 with mask 0x20. A zero clears the bit, so painting
// over a copied row works; 16-bit samples are stored low byte first.
void SetSample(TiffImage& image, uint32_t x, uint32_t y, uint16_t sample, uint32_t value)
{
    uint8_t* row = image.Row(y);
    const size_t index = static_cast<size_t>(x) * image.samples + sample;
    switch (image.bits) {
    case 1: {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (index % 8));
        row[index / 8] = static_cast<uint8_t>(value ? row[index / 8] | mask : row[index / 8] & ~mask);
        break;
    }
    case 8: row[index] = static_cast<uint8_t>(value); break;
    case 16:
        row[2 * index] = static_cast<uint8_t>(value);
        row[2 * index + 1] = static_cast<uint8_t>(value >> 8);
        break;
    default: throw std::runtime_error("unsupported test depth");
    }
}

}  // namespace

// The reading side of SetSample and bound to the same layout: for 1-bit index 10 it shifts byte 1
// right by 5. Any depth other than 1 or 8 is read as 16 bits.
uint32_t Sample(const TiffImage& image, uint32_t x, uint32_t y, uint16_t s)
{
    const uint8_t* row = image.Row(y);
    const size_t index = static_cast<size_t>(x) * image.samples + s;
    switch (image.bits) {
    case 1: return (row[index / 8] >> (7 - index % 8)) & 1;
    case 8: return row[index];
    default: return static_cast<uint32_t>(row[2 * index] | row[2 * index + 1] << 8);
    }
}

// Values run on across byte borders without gaps: 2, 1, 3 at 2 bits give 10 01 11 and two padding
// bits, the byte 0x9C. Bits of a value above the given width are dropped, and 16-bit values come
// out high byte first.
std::vector<uint8_t> PackValues(const std::vector<uint32_t>& values, int bits)
{
    std::vector<uint8_t> out((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t value : values) {
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if ((value >> b) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    }
    return out;
}

void PaintTestPicture(TiffImage& image, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same picture everywhere. One
    // more or one fewer draw would change every random pixel after it.
    std::mt19937 random(seed);
    const uint32_t maxValue = image.bits == 16 ? 0xFFFF : image.bits == 8 ? 0xFF : 1;
    // "White" is no ink: the highest value for RGB and gray, 0 for ink
    // planes and for bi-level images that store white as 0.
    const bool whiteIsHigh = image.photometric == PHOTOMETRIC_RGB || image.photometric == PHOTOMETRIC_MINISBLACK;
    const uint32_t white = whiteIsHigh ? maxValue : 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint32_t phase = y % 50;
        // Repeated rows are decided before all other kinds. Row 10 is therefore a copy of row 9,
        // although its phase falls in the white band, and white starts at row 11. The y > 0 test
        // keeps the copy from reaching above the image.
        if (y > 0 && y % 7 == 3) {
            std::copy(image.Row(y - 1), image.Row(y - 1) + image.RowBytes(), image.Row(y));
            continue;
        }
        if (y > 0 && y % 11 == 7) {
            // The previous row with a few pixels changed: long stretches
            // equal to the seed row between them.
            std::copy(image.Row(y - 1), image.Row(y - 1) + image.RowBytes(), image.Row(y));
            // Positions past the right edge are skipped, so a picture 37 wide changes only at y %
            // 5, for example at x = 3 in row 18.
            for (uint32_t x : {y % 5, 45u, 46u, 150u, 400u}) {
                if (x >= image.width) continue;
                for (uint16_t s = 0; s < image.samples; ++s) {
                    // Each sample moves by a different step and wraps at the top: 255 becomes 0 in
                    // the first sample and 1 in the second. In a bilevel image the first sample
                    // simply flips.
                    SetSample(image, x, y, s, (Sample(image, x, y, s) + 1 + s) % (maxValue + 1));
                }
            }
            continue;
        }
        for (uint32_t x = 0; x < image.width; ++x) {
            for (uint16_t s = 0; s < image.samples; ++s) {
                uint32_t value;
                if (phase >= 10 && phase <= 12) {
                    value = white;
                } else if (y % 13 == 5) {
                    // Every difference between neighbouring bytes: 0, d, 0, d+1, ...
                    const uint32_t d = (x / 2 + y + s) % 256;
                    // In row 5 the first sample runs 0, 5, 0, 6 and so on at 8 bits. At 1 bit
                    // maxValue / 255 is 0, which makes the whole row zero.
                    value = x % 2 == 0 ? 0 : d * (maxValue / 255);
                    // The 16-bit form puts d in the high byte and a different pattern in the low
                    // one, so d = 5 gives 0x0523 and swapped bytes would show.
                    if (image.bits == 16) value = x % 2 == 0 ? 0 : (d << 8) | ((d * 7) & 0xFF);
                } else if (x > image.width * 3 / 4 && y % 3 == 0) {
                    value = white;
                } else if (image.bits == 1) {
                    // Blocks of five pixels by three rows alternate, and about one pixel in three
                    // is flipped at random.
                    value = (random() % 3 == 0) ^ ((x / 5 + y / 3) % 2);
                } else {
                    const uint32_t base = (x * 3 + y * 2 + s * 40) % 256;
                    const uint32_t noise = random() % 9;
                    // The ramp wraps from 255 to 0, which makes hard edges, while the noise of 0
                    // to 8 is clamped so that it cannot wrap as well.
                    const uint32_t v8 = std::min<uint32_t>(255, base + noise);
                    value = image.bits == 16 ? (v8 << 8) | (random() & 0xFF) : v8;
                }
                SetSample(image, x, y, s, value);
            }
        }
    }
}

// The arguments are options first, then the source files, then the target. Success means only that
// the tool ended with exit code 0.
bool TiffCopy(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testsupport::RunCommand(argv).exitCode == 0;
}

namespace {

// Closing comes first because a memory stream brings its buffer and size up to date only on a
// flush or close. Both are references for that reason: a size passed by value would be the one
// from before the close. The buffer belongs to the caller of open_memstream and is freed here.
std::string TakeStream(FILE* stream, char*& buffer, size_t& size)
{
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    buffer = nullptr;
    return text;
}

}  // namespace

GenRun RunGenerator(const fs::path& config)
{
    char* outBuffer = nullptr;
    char* errBuffer = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    // The streams keep the addresses of these locals and write to them until TakeStream closes
    // them, so the variables must stay in place until then.
    FILE* out = open_memstream(&outBuffer, &outSize);
    FILE* err = open_memstream(&errBuffer, &errSize);
    GenRun run;
    run.code = ulvogen::GenerateJob(config.c_str(), ulvogen::GenDiagnostics{out, err});
    run.out = TakeStream(out, outBuffer, outSize);
    run.err = TakeStream(err, errBuffer, errSize);
    return run;
}

DecodedJob DecodeJob(const fs::path& job, const fs::path& folder)
{
    DecodedJob decoded;
    decoded.folder = folder;
    fs::create_directories(folder);
    const fs::path script = testsupport::SourceFolder() / "tests" / "ulvogen" / "decode_job.py";
    // The system interpreter (the Debian python3 package) starts fastest;
    // any python3 on the path serves too.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const auto result = testsupport::RunCommand({python, script.string(), job.string(), folder.string()});
    decoded.exitCode = result.exitCode;
    // The error text is read whatever the exit code was. Give each decode its own folder, or an
    // error.txt from an earlier run would be picked up.
    if (fs::exists(folder / "error.txt")) decoded.error = ReadText(folder / "error.txt");
    // The summary is parsed only after a successful run and is otherwise left empty, so check
    // exitCode before calling Plane.
    if (decoded.exitCode == 0) decoded.summary = nlohmann::json::parse(ReadText(folder / "summary.json"));
    return decoded;
}

std::vector<uint8_t> DecodedJob::Plane(size_t section, size_t plane, size_t rowBytes, uint32_t height,
                                       uint8_t blank) const
{
    const auto& info = summary.at("sections").at(section);
    const size_t decodedBytes = info.at("rowBytes").at(plane).get<size_t>();
    const size_t rows = info.at("rows").get<size_t>();
    const std::string data = ReadText(folder / info.at("files").at(plane).get<std::string>());
    // Starting from blank means that only the decoded part has to be copied: with 5 decoded bytes
    // in rows of 8, the last three of each row stay blank. Surplus rows and bytes are cut off.
    std::vector<uint8_t> result(rowBytes * height, blank);
    for (size_t y = 0; y < rows && y < height; ++y) {
        const size_t take = std::min(decodedBytes, rowBytes);
        // The source advances by the decoded row length and the target by the requested one, so
        // the rows stay aligned when the two differ.
        std::copy_n(data.data() + y * decodedBytes, take, result.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    }
    return result;
}

// Binary mode keeps every byte, which Plane relies on for raw plane data. A file that cannot be
// opened gives an empty string.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string TemplateLines()
{
    // Each doubled backslash is one backslash in the text. Every line ends with a newline, so more
    // lines can be appended directly.
    return "StartJobXmlFile=\"tvl_xml\\1-StartJob.xml\"\n"
           "SetJobConfigurationXmlFile=\"tvl_xml\\2-SetJobConf.xml\"\n"
           "SetConfigurationXmlFile=\"tvl_xml\\3-SetConf.xml\"\n"
           "SendDataXmlFile=\"tvl_xml\\5-SendData.xml\"\n"
           "EndJobXmlFile=\"tvl_xml\\6-EndJob.xml\"\n";
}

}  // namespace ulvogen_test
