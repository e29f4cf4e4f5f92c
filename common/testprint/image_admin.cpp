#include "common/testprint/image_admin.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCmPerInch = 2.54;
constexpr double kDefaultDpi = 72.0;
// 300 dpi as pixels per metre, as the caption bitmaps state it.
constexpr int32_t kBitmapPixelsPerMetre = 11811;
// Caption lines: 55 pixels high and at most 10000 pixels wide at 600 dpi.
constexpr int kLineHeightAt600 = 55;
constexpr int kLineWidthAt600 = 10000;
constexpr size_t kLayoutPathCapacity = 520;

// Text needs a GUI application object; without a display (batch mode, the
// tests) it draws off-screen. It lives until the process ends, since Qt
// cannot make a second one after the first is gone.
void EnsureGuiApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        if (QCoreApplication::instance() != nullptr) return;
        static int argc = 3;
        static char name[] = "qunptvl";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) argc = 1;
        new QGuiApplication(argc, argv);
    });
}

bool HasTiffSignature(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char head[4] = {};
    if (!file || std::fread(head, 1, 4, file.get()) != 4) return false;
    return (head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 0x2A);
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

TiffHandle OpenTiff(const std::string& path, const char* mode)
{
    return TiffHandle(TIFFOpen(path.c_str(), mode), &TIFFClose);
}

uint64_t FileSize(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

// The most bytes a picture's stored byte can decode to when the format
// itself gives no tighter bound: an LZW code of 9 bits or more stands for at
// most 4096 bytes, a baseline JPEG block of 64 samples takes at least two
// bits. Real pictures stay far below it.
constexpr uint64_t kAnyExpansion = 4096;

// The same per TIFF compression scheme: a two-byte PackBits run gives 128
// bytes, a Deflate stream at most 1032 times its size, and a fax-coded row
// can be a single bit whatever its width.
uint64_t MaxTiffExpansion(uint16_t compression, uint32_t width)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return std::max<uint64_t>(kAnyExpansion, uint64_t{width} + 8);
    default: return kAnyExpansion;
    }
}

// Every strip or tile lies inside the file and decodes to no more than its
// stored bytes can give. A header may declare rows of hundreds of millions
// of pixels over a few stored bytes; the buffers for decoding are sized
// from these values only once they pass. Gives the largest decoded chunk.
std::optional<uint64_t> LargestTiffChunk(TIFF* tiff, uint64_t fileSize)
{
    uint16_t compression = COMPRESSION_NONE;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        width == 0 || height == 0) {
        return std::nullopt;
    }
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (chunks == 0) return std::nullopt;
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const uint32_t stripsPerPlane = static_cast<uint32_t>((uint64_t{height} + rowsPerStrip - 1) / rowsPerStrip);
    const uint64_t expansion = MaxTiffExpansion(compression, width);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        uint64_t decoded = 0;
        if (tiled) {
            decoded = TIFFTileSize64(tiff);
        } else {
            const uint32_t first = i % stripsPerPlane * rowsPerStrip;
            decoded = TIFFVStripSize64(tiff, std::min(rowsPerStrip, height - first));
        }
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        const uint64_t stored = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        if (error != 0 || decoded == 0 || stored == 0 || offset > fileSize || stored > fileSize - offset) {
            return std::nullopt;
        }
        if ((decoded + expansion - 1) / expansion > stored) return std::nullopt;
        largest = std::max(largest, decoded);
    }
    return largest;
}

// Every strip or tile of the image decodes. A cut or damaged file would
// otherwise print rows libtiff could not read as whatever its buffer held.
bool TiffDataIsWhole(TIFF* tiff, uint64_t fileSize)
{
    const std::optional<uint64_t> largest = LargestTiffChunk(tiff, fileSize);
    if (!largest || *largest > static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max())) return false;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const auto size = static_cast<tmsize_t>(*largest);
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    for (uint32_t i = 0; i < chunks; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, i, buffer.data(), size)
                                   : TIFFReadEncodedStrip(tiff, i, buffer.data(), size);
        if (got < 0) return false;
    }
    return true;
}

// libjpeg patches over damage with a warning and goes on: a cut file gets a
// made-up end and its missing rows come out flat grey. Here every warning
// is a failure, as is a picture larger than its file's bytes can code.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFails(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

// Only plain C objects live between setjmp and the jumps back to it.
bool JpegDecodesCleanly(FILE* file, uint64_t fileSize)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFails;
    errors.manager.output_message = JpegSilent;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        uint64_t{info.image_width} * info.image_height * static_cast<uint64_t>(info.num_components) >
            fileSize * kAnyExpansion) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    const bool clean = errors.manager.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

uint32_t Le32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

uint16_t Le16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A run-length stream reaches its end-of-bitmap code, or gives all its
// lines, inside the file.
bool BitmapRunsAreWhole(const std::string& bytes, size_t at, uint64_t lines, bool fourBit)
{
    uint64_t ended = 0;
    while (at + 2 <= bytes.size()) {
        const auto count = static_cast<unsigned char>(bytes[at]);
        const auto code = static_cast<unsigned char>(bytes[at + 1]);
        at += 2;
        if (count != 0) continue;  // a run of one value
        if (code == 0) {
            if (++ended == lines) return true;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            at += 2;  // a jump
        } else {
            const size_t stored = fourBit ? (code + 1u) / 2 : code;
            at += (stored + 1) & ~size_t{1};  // literal pixels, padded to two bytes
        }
    }
    return false;
}

// A bitmap file holds the pixel data its header declares. Qt's reader stops
// at the end of a cut file and keeps the rows it did not read as they were
// allocated (a cut bitmap converted with its first rows near black).
bool BitmapIsWhole(const std::string& path, uint64_t fileSize)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::string head(54, '\0');
    if (!file || std::fread(head.data(), 1, 26, file.get()) != 26) return false;
    const uint32_t pixels = Le32(head, 10);
    const uint32_t headerSize = Le32(head, 14);
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        width = Le16(head, 18);
        height = Le16(head, 20);
        bits = Le16(head, 24);
    } else {
        if (headerSize < 40 || std::fread(head.data() + 26, 1, 28, file.get()) != 28) return false;
        const auto signedHeight = static_cast<int32_t>(Le32(head, 22));
        width = Le32(head, 18);
        height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(signedHeight)));
        bits = Le16(head, 28);
        compression = Le32(head, 30);
    }
    constexpr uint32_t kRle8 = 1, kRle4 = 2;
    if (compression == kRle8 || compression == kRle4) {
        std::string bytes(static_cast<size_t>(fileSize), '\0');
        std::rewind(file.get());
        return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
               BitmapRunsAreWhole(bytes, pixels, height, compression == kRle4);
    }
    // Uncompressed (also with bit-field masks): rows padded to four bytes.
    // Other codings are left to the reader, which does not take them.
    if (compression != 0 && compression != 3 && compression != 6) return true;
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    if (stride == 0 || height == 0 || height > fileSize / stride) return false;
    return pixels <= fileSize - stride * height;
}

// The pixel data of a picture Qt reads is all in the file, decoded without
// a warning where the decoder gives them.
bool OtherImageIsWhole(const std::string& path)
{
    const uint64_t size = FileSize(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char head[3] = {};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        std::rewind(file.get());
        return JpegDecodesCleanly(file.get(), size);
    }
    if (head[0] == 'B' && head[1] == 'M') return BitmapIsWhole(path, size);
    return true;
}

struct LoadedImage {
    QImage image;
    double dpiX = 0;  // 0: the file gives none
    double dpiY = 0;
};

void ReadTiffResolution(TIFF* tiff, double& dpiX, double& dpiY)
{
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1) x = 0;
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 1) y = 0;
    const double factor = unit == RESUNIT_CENTIMETER ? kCmPerInch : unit == RESUNIT_INCH ? 1.0 : 0.0;
    dpiX = x * factor;
    dpiY = y * factor;
}

bool LoadTiff(const std::string& path, LoadedImage& loaded, bool pixels)
{
    TiffHandle tiff = OpenTiff(path, "r");
    if (!tiff) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0 ||
        width > 100000 || height > 100000) {
        return false;
    }
    ReadTiffResolution(tiff.get(), loaded.dpiX, loaded.dpiY);
    if (!pixels) {
        loaded.image = QImage(1, 1, QImage::Format_RGBA8888);
        loaded.image.setText("width", QString::number(width));
        loaded.image.setText("height", QString::number(height));
        return true;
    }
    // The picture's size is only believed as far as its strips can hold it.
    if (!LargestTiffChunk(tiff.get(), FileSize(path))) return false;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull()) return false;
    // libtiff's RGBA words hold R in the lowest byte: the byte order of
    // RGBA8888 on this little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    // Stop at the first strip that cannot be read rather than keep the rows
    // of the one before.
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(image.bits()),
                                  ORIENTATION_TOPLEFT, 1) != 1) {
        return false;
    }
    loaded.image = std::move(image);
    return true;
}

// Loads any image the program meets: TIFF through libtiff, the rest
// through Qt's readers. With `pixels` false only size and resolution are
// needed.
bool LoadImage(const std::string& path, LoadedImage& loaded, bool pixels = true)
{
    if (HasTiffSignature(path)) return LoadTiff(path, loaded, pixels);
    if (pixels && !OtherImageIsWhole(path)) return false;
    QImageReader reader(QString::fromStdString(path));
    QImage image;
    if (!reader.read(&image)) return false;
    loaded.image = std::move(image);
    loaded.dpiX = loaded.image.dotsPerMeterX() * 0.0254;
    loaded.dpiY = loaded.image.dotsPerMeterY() * 0.0254;
    return true;
}

int LoadedWidth(const LoadedImage& loaded)
{
    return loaded.image.text("width").isEmpty() ? loaded.image.width() : loaded.image.text("width").toInt();
}

int LoadedHeight(const LoadedImage& loaded)
{
    return loaded.image.text("height").isEmpty() ? loaded.image.height() : loaded.image.text("height").toInt();
}

// Uncompressed 24-bit RGB, written beside the target and moved over it, so
// a failed save leaves the old file.
bool SaveTiff(const QImage& source, double dpiX, double dpiY, const std::string& target)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) return false;
    platform::AtomicFileWriter file(target);
    if (!file.Open()) return false;
    const std::string temp = file.TempPath().string();
    {
        TiffHandle tiff = OpenTiff(temp, "w");
        if (!tiff) return false;
        const uint32_t width = static_cast<uint32_t>(image.width());
        const uint32_t height = static_cast<uint32_t>(image.height());
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, static_cast<float>(dpiX));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, static_cast<float>(dpiY));
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
        bool written = true;
        for (uint32_t y = 0; y < height && written; ++y) {
            written = TIFFWriteScanline(tiff.get(), const_cast<uchar*>(image.constScanLine(static_cast<int>(y))),
                                        y, 0) == 1;
        }
        if (!written || TIFFFlush(tiff.get()) != 1) return false;
    }
    return file.Commit();
}

// `source` stretched over a new white-backed ARGB canvas of the given size.
QImage Redraw(const QImage& source, int width, int height)
{
    if (width <= 0 || height <= 0) return {};
    QImage canvas(width, height, QImage::Format_ARGB32);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height), source);
    return painter.end() ? canvas : QImage();
}

double CentimetresPlusOne(int pixels, double dpi)
{
    return std::floor(pixels / (dpi > 0 ? dpi : kDefaultDpi) * kCmPerInch) + 1.0;
}

void PutLe16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void PutLe32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A 24-bit bottom-up bitmap file with rows padded to four bytes.
std::string BitmapFile(const QImage& rgb)
{
    const uint32_t width = static_cast<uint32_t>(rgb.width());
    const uint32_t height = static_cast<uint32_t>(rgb.height());
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * height;
    std::string out;
    out.reserve(54 + imageSize);
    out += "BM";
    PutLe32(out, imageSize + 54);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe32(out, 54);
    PutLe32(out, 40);
    PutLe32(out, width);
    PutLe32(out, height);
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, imageSize);
    PutLe32(out, kBitmapPixelsPerMetre);
    PutLe32(out, kBitmapPixelsPerMetre);
    PutLe32(out, 0);
    PutLe32(out, 0);
    for (uint32_t y = height; y-- > 0;) {
        const uchar* row = rgb.constScanLine(static_cast<int>(y));
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(static_cast<char>(row[x * 3 + 2]));
            out.push_back(static_cast<char>(row[x * 3 + 1]));
            out.push_back(static_cast<char>(row[x * 3]));
        }
        out.append(stride - width * 3, '\xFF');
    }
    return out;
}

// Japanese, Chinese and Korean captions need a font that has their glyphs;
// the first family the machine has wins.
QFont CaptionFont(int lineHeight)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS-UI-Gothic"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("DejaVu Sans")});
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(lineHeight);
    // The line height is the height of the whole character cell.
    const int cell = QFontMetrics(font).height();
    if (cell > lineHeight) font.setPixelSize(std::max(1, lineHeight * lineHeight / cell));
    return font;
}

bool HasExtension(const fs::path& path, std::initializer_list<std::string_view> extensions)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace

CImageAdmin::CImageAdmin()
{
    EnsureGuiApplication();
}

CImageAdmin::~CImageAdmin() = default;

bool CImageAdmin::IsRgb24Image(const std::string& path)
{
    if (HasTiffSignature(path)) {
        TiffHandle tiff = OpenTiff(path, "r");
        if (!tiff) return false;
        uint16_t samples = 0;
        uint16_t bits = 0;
        uint16_t photometric = 0;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        return TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_RGB &&
               samples == 3 && bits == 8 && TiffDataIsWhole(tiff.get(), FileSize(path));
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char head[32] = {};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    file.reset();
    bool rgb24 = false;
    // Qt's readers widen 24-bit pictures to 32 bits, so the headers say it.
    if (head[0] == 'B' && head[1] == 'M') {
        rgb24 = head[28] == 24 && head[29] == 0;
    } else if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        rgb24 = head[24] == 8 && head[25] == 2;
    } else {
        QImageReader reader(QString::fromStdString(path));
        const QImage::Format format = reader.imageFormat();
        rgb24 = format == QImage::Format_RGB32 || format == QImage::Format_RGB888;
    }
    // As for a TIFF, the pixels must all be there: a cut file would print
    // what the reader made up for the rows it did not find.
    LoadedImage loaded;
    return rgb24 && LoadImage(path, loaded);
}

bool CImageAdmin::GetImageSize(const std::string& path, int* width, int* height)
{
    if (width == nullptr || height == nullptr) return false;
    LoadedImage loaded;
    if (!LoadImage(path, loaded, false)) return false;
    *width = LoadedWidth(loaded);
    *height = LoadedHeight(loaded);
    return true;
}

bool CImageAdmin::GetImageSizeAndResolution(const std::string& path, double* widthCm, double* heightCm)
{
    if (widthCm == nullptr || heightCm == nullptr) return false;
    LoadedImage loaded;
    if (!LoadImage(path, loaded, false)) return false;
    *widthCm = CentimetresPlusOne(LoadedWidth(loaded), loaded.dpiX);
    *heightCm = CentimetresPlusOne(LoadedHeight(loaded), loaded.dpiY);
    return true;
}

bool CImageAdmin::ReadTiffLong(FILE* file, char order, uint32_t* value)
{
    unsigned char bytes[4];
    if (file == nullptr || value == nullptr || std::fread(bytes, 1, 4, file) != 4) return false;
    *value = order == 'M' ? (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3]
                          : (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
    return true;
}

bool CImageAdmin::IsUncompressedTiff(const std::string& path, bool* uncompressed)
{
    if (uncompressed == nullptr) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char head[4];
    if (!file || std::fread(head, 1, 4, file.get()) != 4) return false;
    char order;
    if (head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A && head[3] == 0) {
        order = 'I';
    } else if (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 0x2A) {
        order = 'M';
    } else {
        return false;
    }
    uint32_t offset = 0;
    if (!ReadTiffLong(file.get(), order, &offset) || std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
        return false;
    }
    const auto read16 = [&](uint16_t& value) {
        unsigned char bytes[2];
        if (std::fread(bytes, 1, 2, file.get()) != 2) return false;
        value = order == 'M' ? static_cast<uint16_t>((bytes[0] << 8) | bytes[1])
                             : static_cast<uint16_t>((bytes[1] << 8) | bytes[0]);
        return true;
    };
    uint16_t count = 0;
    if (!read16(count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        if (!read16(tag)) return false;
        if (tag == TIFFTAG_COMPRESSION) {
            uint32_t value = 0;
            if (std::fseek(file.get(), 6, SEEK_CUR) != 0 || !ReadTiffLong(file.get(), order, &value)) return false;
            // A SHORT value sits in the first two bytes of the field.
            if (order == 'M') value >>= 16;
            *uncompressed = value == COMPRESSION_NONE;
            return true;
        }
        if (std::fseek(file.get(), 10, SEEK_CUR) != 0) return false;
    }
    return false;
}

bool CImageAdmin::ConvertToTiffAtResolution(int dpiH, int dpiV, const std::string& source, const std::string& target)
{
    std::error_code error;
    if (dpiH <= 0 || dpiV <= 0 || !fs::is_regular_file(source, error)) return false;
    LoadedImage loaded;
    if (!LoadImage(source, loaded)) return false;
    const double sourceX = loaded.dpiX > 0 ? loaded.dpiX : kDefaultDpi;
    const double sourceY = loaded.dpiY > 0 ? loaded.dpiY : kDefaultDpi;
    const double width = std::floor(loaded.image.width() * dpiH / sourceX + 1e-9);
    const double height = std::floor(loaded.image.height() * dpiV / sourceY + 1e-9);
    if (width < 1 || height < 1 || width > 100000 || height > 100000) return false;
    const QImage redrawn = Redraw(loaded.image, static_cast<int>(width), static_cast<int>(height));
    return !redrawn.isNull() && SaveTiff(redrawn, dpiH, dpiV, target);
}

bool CImageAdmin::SaveAsTiff(int width, int height, const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error) || !HasExtension(path, {".tif", ".tiff"})) return false;
    LoadedImage loaded;
    if (!LoadImage(path, loaded)) return false;
    const QImage redrawn = Redraw(loaded.image, width, height);
    return !redrawn.isNull() && SaveTiff(redrawn, loaded.dpiX > 0 ? loaded.dpiX : kDefaultDpi,
                                         loaded.dpiY > 0 ? loaded.dpiY : kDefaultDpi, path);
}

bool CImageAdmin::DrawTextToBitmap(const std::string& path, const char* text, const uint8_t* colour, int resolution)
{
    if (text == nullptr || colour == nullptr || resolution <= 0) return false;
    const int height = resolution * kLineHeightAt600 / 600;
    const int canvasWidth = resolution * kLineWidthAt600 / 600;
    if (height <= 0 || canvasWidth <= 0) return false;

    QImage canvas(canvasWidth, height, QImage::Format_RGB888);
    if (canvas.isNull()) return false;
    canvas.fill(Qt::white);
    const QString line = QString::fromUtf8(text);
    const QFont font = CaptionFont(height);
    const int measured = QFontMetrics(font).horizontalAdvance(line);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, canvasWidth, height), Qt::AlignLeft | Qt::AlignTop, line);
        if (!painter.end()) return false;
    }
    // The line is as wide as its text, but never wider than the canvas it
    // was drawn on.
    const int width = std::min(measured, canvasWidth);
    if (width <= 0) return false;
    QImage cut = canvas.copy(0, 0, width, height);
    for (int y = 0; y < height; ++y) {
        uchar* row = cut.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar* pixel = row + x * 3;
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
                pixel[0] = colour[2];
                pixel[1] = colour[1];
                pixel[2] = colour[0];
            }
        }
    }
    return platform::WriteFileAtomically(path, BitmapFile(cut));
}

void CImageAdmin::CalcTestPrintLayout(const std::string& imagePath, const std::string& scratchBitmap, int prints,
                                      bool withFileNameLine, bool withExtraLine, bool shortTail,
                                      TestPrintLayout* layout)
{
    if (layout == nullptr) return;
    *layout = TestPrintLayout{};
    double imageWidth = 0;
    double imageHeight = 0;
    GetImageSizeAndResolution(imagePath, &imageWidth, &imageHeight);

    // The file-name line is measured with the path as it would be printed;
    // a path too long for that line's buffer is measured by its first part.
    const std::string text = imagePath.substr(0, kLayoutPathCapacity - 1);
    const uint8_t black[3] = {0, 0, 0};
    double lineWidth = 0;
    double lineHeight = 0;
    if (DrawTextToBitmap(scratchBitmap, text.c_str(), black, 600)) {
        GetImageSizeAndResolution(scratchBitmap, &lineWidth, &lineHeight);
    }
    std::error_code ignored;
    fs::remove(scratchBitmap, ignored);

    const int lines = 2 + (withFileNameLine ? 1 : 0) + (withExtraLine ? 1 : 0);
    const double lead = withFileNameLine ? 0.5 : 3.2;
    const double tail = shortTail ? 0.5 : (withFileNameLine ? 2.3 : 7.2);
    const double lengthCm = lineHeight * lines + imageHeight + lead + tail;

    layout->lengthMm = std::max(0, static_cast<int>(lengthCm * 10 + 1e-9));
    layout->widthMm = std::max(0, static_cast<int>(10 * std::max(lineWidth, imageWidth) + 1e-9) + 10);
    layout->widthInches = layout->widthMm / 25.4;
    layout->lengthInches = layout->lengthMm / 25.4;
    layout->totalLengthMetres = std::max(0.3, std::max(0, prints) * lengthCm / 100);
    layout->totalLengthInches = std::max(0, static_cast<int>(layout->totalLengthMetres * 100 / kCmPerInch));
}

bool CImageAdmin::GetTiffEncoderClsid(std::string* mimeType)
{
    if (mimeType == nullptr) return false;
    *mimeType = "image/tiff";
    return true;
}
