// Image utilities on small fixtures, with libtiff and its tools as oracles.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <QImage>

#include <functional>

#include "common/testprint/image_admin.h"
#include "tests/support/test_support.h"
#include "tests/testprint/testprint_test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string TiffInfo(const fs::path& file)
{
    return testsupport::RunCommand({"tiffinfo", file.string()}).output;
}

class ImageAdminTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    CImageAdmin images_;
};

TEST_F(ImageAdminTest, CompressionCheckReadsTheFirstDirectoryInEitherByteOrder)
{
    const struct {
        const char* name;
        testprint_test::TiffFixture fixture;
        bool answer;
        bool uncompressed;
    } rows[] = {
        {"le-none.tif", {.compression = COMPRESSION_NONE}, true, true},
        {"be-none.tif", {.compression = COMPRESSION_NONE, .bigEndian = true}, true, true},
        {"le-packbits.tif", {.compression = COMPRESSION_PACKBITS}, true, false},
        {"be-packbits.tif", {.compression = COMPRESSION_PACKBITS, .bigEndian = true}, true, false},
    };
    for (const auto& row : rows) {
        testprint_test::WriteTiffFixture(dir_ / row.name, row.fixture);
        bool uncompressed = !row.uncompressed;
        EXPECT_EQ(images_.IsUncompressedTiff((dir_ / row.name).string(), &uncompressed), row.answer) << row.name;
        EXPECT_EQ(uncompressed, row.uncompressed) << row.name;
    }
    QImage png(2, 2, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString((dir_ / "p.png").string())));
    bool flag = false;
    EXPECT_FALSE(images_.IsUncompressedTiff((dir_ / "p.png").string(), &flag));
    // A directory offset beyond the end of the file.
    testsupport::WriteFile(dir_ / "short.tif", std::string("II*\0\xFF\0\0\0", 8));
    EXPECT_FALSE(images_.IsUncompressedTiff((dir_ / "short.tif").string(), &flag));
    EXPECT_FALSE(images_.IsUncompressedTiff((dir_ / "missing.tif").string(), &flag));
}

TEST_F(ImageAdminTest, ConversionKeepsThePhysicalSizeAtTheNewResolution)
{
    testprint_test::WriteTiffFixture(dir_ / "in.tif", {.width = 1200, .height = 600, .dpi = 300});
    const fs::path out = dir_ / "out.tif";
    ASSERT_TRUE(images_.ConvertToTiffAtResolution(600, 600, (dir_ / "in.tif").string(), out.string()));
    const std::string info = TiffInfo(out);
    EXPECT_NE(info.find("Image Width: 2400 Image Length: 1200"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 600, 600 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    bool uncompressed = false;
    EXPECT_TRUE(images_.IsUncompressedTiff(out.string(), &uncompressed));
    EXPECT_TRUE(uncompressed);
    EXPECT_TRUE(images_.IsRgb24Image(out.string()));

    // The picture survives the redraw: left edge dark red, right edge red.
    const auto oracle = ulvogen_test::ReadTiff(out);
    EXPECT_LT(ulvogen_test::Sample(oracle, 0, 0, 0), 8u);
    EXPECT_GT(ulvogen_test::Sample(oracle, 2399, 0, 0), 240u);

    // A source without a resolution counts as 72 dpi.
    testprint_test::WriteTiffFixture(dir_ / "72.tif", {.width = 72, .height = 36, .dpi = 0});
    ASSERT_TRUE(images_.ConvertToTiffAtResolution(144, 144, (dir_ / "72.tif").string(), out.string()));
    EXPECT_NE(TiffInfo(out).find("Image Width: 144 Image Length: 72"), std::string::npos);
    EXPECT_FALSE(images_.ConvertToTiffAtResolution(600, 600, (dir_ / "missing.tif").string(), out.string()));
}

// A little-endian file of one strip, its strip moved to `offset`.
void MoveSingleStrip(const fs::path& file, uint32_t offset)
{
    std::string bytes = testsupport::ReadFile(file);
    const auto get = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const uint32_t directory = get(4, 4);
    const uint32_t count = get(directory, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (get(entry, 2) != TIFFTAG_STRIPOFFSETS) continue;
        ASSERT_EQ(get(entry + 4, 4), 1u) << "one strip";
        for (int b = 0; b < 4; ++b) bytes[entry + 8 + b] = static_cast<char>(offset >> (8 * b));
        testsupport::WriteFile(file, bytes);
        return;
    }
    FAIL() << "no strip offsets";
}

// An image whose strip libtiff cannot read whole is refused at the choice
// of the image and by the conversion, never printed with made-up rows.
TEST_F(ImageAdminTest, DamagedImagesAreRefused)
{
    const fs::path image = dir_ / "damaged.tif";
    testprint_test::WriteTiffFixture(image, {.width = 40, .height = 30});
    EXPECT_TRUE(images_.IsRgb24Image(image.string()));
    MoveSingleStrip(image, static_cast<uint32_t>(fs::file_size(image) - 100));

    TIFF* oracle = TIFFOpen(image.c_str(), "r");
    ASSERT_NE(oracle, nullptr);
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(oracle)));
    EXPECT_EQ(TIFFReadEncodedStrip(oracle, 0, strip.data(), static_cast<tmsize_t>(strip.size())), -1);
    TIFFClose(oracle);

    EXPECT_FALSE(images_.IsRgb24Image(image.string()));
    const fs::path out = dir_ / "out.tif";
    EXPECT_FALSE(images_.ConvertToTiffAtResolution(600, 600, image.string(), out.string()));
    EXPECT_FALSE(fs::exists(out));
}

// ImageMagick's verdict on a picture: whether it reads it without an error
// or a warning.
bool ImageMagickReadsWhole(const fs::path& file)
{
    return testsupport::RunCommand({"identify", "-regard-warnings", file.string()}, {}, true).exitCode == 0;
}

// Pictures made by ImageMagick, whole and cut to 60 %. Qt's readers take a
// cut JPEG with its last rows flat grey and a cut bitmap with its first
// rows as the memory held; both are refused at the choice of the image and
// by the conversion.
TEST_F(ImageAdminTest, CutPicturesAreRefused)
{
    if (!testsupport::HaveCommand("convert")) GTEST_SKIP() << "ImageMagick missing";
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* format;  // ImageMagick's prefix of the output file
        bool rgb24;
    } pictures[] = {
        {"baseline.jpg", {"-quality", "90"}, "", true},
        {"progressive.jpg", {"-quality", "90", "-interlace", "JPEG"}, "", true},
        {"rgb.bmp", {"-type", "TrueColor"}, "BMP3:", true},
        {"rle.bmp", {"-type", "Palette", "-colors", "16", "-compress", "RLE"}, "BMP3:", false},
        {"rgb.png", {}, "PNG24:", true},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const fs::path whole = dir_ / picture.name;
        std::vector<std::string> command = {"convert", "-size", "160x120", "gradient:red-blue", "-seed", "7",
                                            "-attenuate", "0.3", "+noise", "Uniform"};
        command.insert(command.end(), picture.options.begin(), picture.options.end());
        command.push_back(picture.format + whole.string());
        ASSERT_EQ(testsupport::RunCommand(command).exitCode, 0);
        ASSERT_TRUE(ImageMagickReadsWhole(whole));
        EXPECT_EQ(images_.IsRgb24Image(whole.string()), picture.rgb24);
        EXPECT_TRUE(images_.ConvertToTiffAtResolution(72, 72, whole.string(), (dir_ / "whole.tif").string()));

        const std::string bytes = testsupport::ReadFile(whole);
        const fs::path cut = dir_ / (std::string("cut-") + picture.name);
        testsupport::WriteFile(cut, bytes.substr(0, bytes.size() * 6 / 10));
        EXPECT_FALSE(ImageMagickReadsWhole(cut));
        EXPECT_FALSE(images_.IsRgb24Image(cut.string()));
        const fs::path out = dir_ / (std::string("cut-") + picture.name + ".tif");
        EXPECT_FALSE(images_.ConvertToTiffAtResolution(72, 72, cut.string(), out.string()));
        EXPECT_FALSE(fs::exists(out));
    }
}

struct ChildRun {
    int exitCode = -1;
    long peakKilobytes = -1;
};

// `work` in a child process: its exit code and its peak memory.
ChildRun RunInChild(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.peakKilobytes = usage.ru_maxrss;
    }
    return run;
}

// A TIFF header may declare far more pixels than its strips can hold: the
// fixture (152 bytes, found by fuzzing) declares a PackBits strip of two
// rows of 791 million pixels over 15 stored bytes, and the check once
// allocated 4.7 GB for it. tiffcp refuses it too. Highly compressed
// pictures that libtiff's tools made still pass.
TEST_F(ImageAdminTest, PictureSizesAreBelievedOnlyAsFarAsTheFileHoldsThem)
{
    const fs::path huge = fs::path(TVL_SOURCE_DIR) / "tests/testprint/fixtures/tiff-huge-row.tif";
    EXPECT_NE(testsupport::RunCommand({"tiffcp", huge.string(), (dir_ / "copy.tif").string()}, {}, true).exitCode, 0);
    const ChildRun check = RunInChild([&] {
        const fs::path out = dir_ / "huge-out.tif";
        const bool taken = images_.IsRgb24Image(huge.string()) ||
                           images_.ConvertToTiffAtResolution(72, 72, huge.string(), out.string());
        return taken ? 1 : 0;
    });
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_GT(check.peakKilobytes, 0);
    EXPECT_LT(check.peakKilobytes, 1L << 20) << "a gigabyte or more for a 152-byte file";

    // One flat colour in a single strip: the most these schemes compress.
    if (!testsupport::HaveCommand("convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path flat = dir_ / "flat.tif";
    ASSERT_EQ(testsupport::RunCommand({"convert", "-size", "2000x1000", "xc:#3060c0", "-type", "TrueColor", "-depth",
                                       "8", "-compress", "None", flat.string()})
                  .exitCode,
              0);
    for (const char* scheme : {"none", "packbits", "lzw", "zip"}) {
        SCOPED_TRACE(scheme);
        const fs::path packed = dir_ / (std::string(scheme) + ".tif");
        ASSERT_EQ(testsupport::RunCommand({"tiffcp", "-c", scheme, "-r", "1000", flat.string(), packed.string()})
                      .exitCode,
                  0);
        EXPECT_TRUE(images_.IsRgb24Image(packed.string()));
        EXPECT_TRUE(images_.ConvertToTiffAtResolution(72, 72, packed.string(), (dir_ / "out.tif").string()));
    }
}

TEST_F(ImageAdminTest, SaveAsTiffTakesTiffNamesInAnyCaseOnly)
{
    testprint_test::WriteTiffFixture(dir_ / "PICTURE.TIFF", {.width = 10, .height = 10});
    ASSERT_TRUE(images_.SaveAsTiff(20, 5, (dir_ / "PICTURE.TIFF").string()));
    EXPECT_NE(TiffInfo(dir_ / "PICTURE.TIFF").find("Image Width: 20 Image Length: 5"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "PICTURE.TIFF.part"));

    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(QString::fromStdString((dir_ / "p.png").string())));
    EXPECT_FALSE(images_.SaveAsTiff(8, 8, (dir_ / "p.png").string()));
    fs::copy_file(dir_ / "p.png", dir_ / "p.tif");
    EXPECT_FALSE(images_.SaveAsTiff(8, 8, (dir_ / "missing.tif").string()));
}

TEST_F(ImageAdminTest, CaptionLinesAreFiftyFivePixelsHighAtSixHundredDpi)
{
    const uint8_t red[3] = {0, 0, 255};  // blue, green, red
    const struct {
        int resolution;
        int height;
    } rows[] = {{600, 55}, {300, 27}};
    for (const auto& row : rows) {
        const fs::path bitmap = dir_ / ("line" + std::to_string(row.resolution) + ".bmp");
        ASSERT_TRUE(images_.DrawTextToBitmap(bitmap.string(), "Ink duty : 100%", red, row.resolution));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(images_.GetImageSize(bitmap.string(), &width, &height));
        EXPECT_EQ(height, row.height);
        EXPECT_GT(width, row.height);
        EXPECT_LT(width, row.resolution * 10000 / 600);
        EXPECT_TRUE(images_.IsRgb24Image(bitmap.string()));

        // The header says 300 dpi; the text is red, with nothing black left.
        const std::string bytes = testsupport::ReadFile(bitmap);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<uint8_t>(bytes[38]) | static_cast<uint8_t>(bytes[39]) << 8, 11811);
        const QImage image(QString::fromStdString(bitmap.string()));
        int redPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                EXPECT_NE(pixel & 0xFFFFFF, 0u);
                redPixels += pixel == qRgb(255, 0, 0) ? 1 : 0;
            }
        }
        EXPECT_GT(redPixels, 20);
    }
}

TEST_F(ImageAdminTest, JapaneseAndChineseCaptionsGetGlyphs)
{
    const uint8_t black[3] = {0, 0, 0};
    for (const char* text : {"インク量 : 標準", "墨水量 : 标准", "잉크 양"}) {
        const fs::path bitmap = dir_ / "cjk.bmp";
        ASSERT_TRUE(images_.DrawTextToBitmap(bitmap.string(), text, black, 600)) << text;
        const QImage image(QString::fromStdString(bitmap.string()));
        // A missing glyph is drawn as an empty box: few dark pixels and the
        // same box for every character. Real glyphs fill far more.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        EXPECT_GT(dark, image.width() * 4) << text;
    }
    EXPECT_FALSE(images_.DrawTextToBitmap((dir_ / "x.bmp").string(), nullptr, black, 600));
    EXPECT_FALSE(images_.DrawTextToBitmap((dir_ / "x.bmp").string(), "x", nullptr, 600));
}

TEST_F(ImageAdminTest, PhysicalSizesAreWholeCentimetresPlusOne)
{
    const struct {
        uint32_t width, height;
        float dpi;
        double widthCm, heightCm;
    } rows[] = {
        {4800, 2400, 600, 21, 11},   // 20.32 cm and 10.16 cm
        {1181, 1181, 300, 10, 10},   // 9.9991 cm
        {1000, 500, 254, 11, 6},     // exactly 10 cm and 5 cm
        {1200, 600, 0, 43, 22},      // no resolution: 72 dpi
    };
    for (const auto& row : rows) {
        testprint_test::WriteTiffFixture(dir_ / "size.tif", {.width = row.width, .height = row.height, .samples = 1, .dpi = row.dpi});
        double width = 0;
        double height = 0;
        ASSERT_TRUE(images_.GetImageSizeAndResolution((dir_ / "size.tif").string(), &width, &height));
        EXPECT_EQ(width, row.widthCm) << row.width;
        EXPECT_EQ(height, row.heightCm) << row.height;
    }
    EXPECT_FALSE(images_.GetImageSizeAndResolution((dir_ / "size.tif").string(), nullptr, nullptr));
    EXPECT_FALSE(images_.IsRgb24Image((dir_ / "size.tif").string()));
}

TEST_F(ImageAdminTest, TestPrintLayoutAddsLinesLeadAndTail)
{
    // 1200 pixels at 300 dpi: 10.16 cm, so 11; one caption line is 1 cm.
    testprint_test::WriteTiffFixture(dir_ / "image.tif", {.width = 600, .height = 1200, .dpi = 300});
    const std::string image = (dir_ / "image.tif").string();
    const std::string scratch = (dir_ / "scratch.bmp").string();
    const struct {
        bool fileName, extra, shortTail;
        int prints;
        int lengthMm;
    } rows[] = {
        {false, false, false, 1, 234},  // 2 + 11 + 3.2 + 7.2
        {true, false, false, 1, 168},   // 3 + 11 + 0.5 + 2.3
        {true, true, true, 1, 160},     // 4 + 11 + 0.5 + 0.5
        {false, false, false, 3, 234},
    };
    for (const auto& row : rows) {
        TestPrintLayout layout;
        images_.CalcTestPrintLayout(image, scratch, row.prints, row.fileName, row.extra, row.shortTail, &layout);
        EXPECT_EQ(layout.lengthMm, row.lengthMm);
        EXPECT_DOUBLE_EQ(layout.lengthInches, row.lengthMm / 25.4);
        EXPECT_NEAR(layout.totalLengthMetres, std::max(0.3, row.prints * row.lengthMm / 1000.0), 1e-9);
        EXPECT_EQ(layout.totalLengthInches, static_cast<int>(layout.totalLengthMetres * 100 / 2.54));
        EXPECT_GE(layout.widthMm, 60);  // at least the image's 6 cm and the 10 mm added
        EXPECT_FALSE(fs::exists(scratch));
    }
}

}  // namespace
