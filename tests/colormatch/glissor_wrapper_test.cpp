// The gamut image library's binding: which pictures it takes, how it scales
// them and what the preview files it writes hold. TIFF sources are written
// with libtiff here; the BMP results are read back with our own reader of
// the bytes the writer promises.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "colormatch_fixtures.h"
#include "common/colourmatch/glissor_wrapper.h"
#include "tests/support/test_support.h"

namespace {

using gls_wrap::GlissorWrapper;

// An RGB TIFF of width x height; `pixel` gives each pixel's colour. With
// `headerOnly` the file declares the size but holds one tiny strip, which
// is all the size checks read.
void WriteTiff(const std::filesystem::path& path, uint32_t width, uint32_t height,
               const std::function<std::array<uint8_t, 3>(uint32_t x, uint32_t y)>& pixel, bool headerOnly = false)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // A fatal assertion leaves only this helper, so after a failed open the calling test carries
    // on without the file.
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The whole picture is one strip, so strip 0 is the only one and the short raw write below
    // fills it.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    if (headerOnly) {
        uint8_t bytes[3] = {0, 0, 0};
        TIFFWriteRawStrip(tiff, 0, bytes, sizeof bytes);
    } else {
        // The samples of a pixel lie side by side, so a row takes 3 * width bytes and pixel x
        // starts at byte 3 * x.
        std::vector<uint8_t> row(3 * width);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const auto rgb = pixel(x, y);
                std::memcpy(&row[3 * x], rgb.data(), 3);
            }
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    TIFFClose(tiff);
}

// A default Bmp, 0 x 0 with no pixels, is also what ReadBmp returns for a file it refuses. At does
// not check its indices, so callers compare the size first.
struct Bmp {
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 3>> pixels;  // top row first, R G B
    std::array<uint8_t, 3> At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Reads the header fields it needs by offset, then turns the stored rows over and swaps the
// channels, so that At counts from the top left in R G B order. It expects three bytes per pixel
// and does not look at the depth field.
Bmp ReadBmp(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Assembles a little-endian word. Each char goes through uint8_t first, because a signed 0xFF
    // would widen to 0xFFFFFFFF and flood the higher bytes.
    auto u32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    Bmp bmp;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Below that size the fixed
    // offsets 10, 18 and 22 could lie outside the string.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return bmp;
    bmp.width = static_cast<int>(u32(18));
    bmp.height = static_cast<int>(u32(22));
    // BMP rows are padded to a multiple of four bytes: a width of 20 gives 60 bytes and stays 60,
    // a width of 7 gives 21 and becomes 24.
    const size_t rowBytes = (static_cast<size_t>(bmp.width) * 3 + 3) & ~size_t{3};
    // The word at offset 10 says where the pixels start. Checking the full extent here lets the
    // loops index without further tests.
    if (bytes.size() < u32(10) + rowBytes * static_cast<size_t>(bmp.height)) return {};
    for (int y = 0; y < bmp.height; ++y) {
        // The bottom row is stored first, so with a height of 10 the top row y = 0 is found at
        // stored row 9.
        const size_t row = u32(10) + static_cast<size_t>(bmp.height - 1 - y) * rowBytes;
        for (int x = 0; x < bmp.width; ++x) {
            const size_t at = row + 3 * static_cast<size_t>(x);
            // The file holds blue, green, red; reading offsets 2, 1, 0 gives R G B.
            bmp.pixels.push_back({static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                                  static_cast<uint8_t>(bytes[at])});
        }
    }
    return bmp;
}

TEST(GlissorWrapper, ExtensionAndSizeDecideWhatIsTaken)
{
    testsupport::TempDir dir;
    // This folder has a picture's extension. It serves as the parent of "plain", whose own name
    // has none, and later as a path that is not a file.
    std::filesystem::create_directories(dir / "charts.tif");
    const auto flat = [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{10, 20, 30}; };
    // The cases show that letter case does not matter, that only the last extension counts, and
    // that each side is judged by itself: 10000 x 10000 passes although its 100 million pixels
    // exceed the separate pixel limit, while 10001 x 10 fails.
    struct Case {
        std::string name;
        uint32_t width;
        uint32_t height;
        gls_wrap::IMAGE_ERROR expected;
    } cases[] = {
        {"a.TIF", 4, 4, gls_wrap::IMAGE_OK},
        {"b.tiff", 4, 4, gls_wrap::IMAGE_OK},
        {"c.tif.bak", 4, 4, gls_wrap::IMAGE_ERR_EXTENSION},
        {"charts.tif/plain", 4, 4, gls_wrap::IMAGE_ERR_EXTENSION},
        {"noextension", 4, 4, gls_wrap::IMAGE_ERR_EXTENSION},
        {"largest.tif", 10000, 10000, gls_wrap::IMAGE_OK},
        {"too_wide.tif", 10001, 10, gls_wrap::IMAGE_ERR_SIZE},
    };
    bool generated = false;
    GlissorWrapper wrapper(&generated);
    ASSERT_TRUE(generated);
    for (const Case& c : cases) {
        // The 4 x 4 pictures (16 pixels) are written in full; the large ones get only a header,
        // which saves 300 million bytes for the 10000 x 10000 case.
        WriteTiff(dir / c.name, c.width, c.height, flat, c.width * c.height > 100);
        EXPECT_EQ(wrapper.CheckCanProcessedImage((dir / c.name).string()), c.expected) << c.name;
    }
    EXPECT_EQ(wrapper.CheckCanProcessedImage((dir / "missing.tif").string()), gls_wrap::IMAGE_ERR_ARGUMENT);
    EXPECT_EQ(wrapper.CheckCanProcessedImage((dir / "charts.tif").string()), gls_wrap::IMAGE_ERR_ARGUMENT);

    // The limit: 32.5 million pixels, one more is over.
    WriteTiff(dir / "at_limit.tif", 6500, 5000, flat, true);
    // 6500 x 6000 is 39 million pixels; the file before it has exactly 32.5 million and must still
    // pass.
    WriteTiff(dir / "over_limit.tif", 6500, 6000, flat, true);
    EXPECT_FALSE(wrapper.IsOverPixelLimit((dir / "at_limit.tif").string()));
    EXPECT_TRUE(wrapper.IsOverPixelLimit((dir / "over_limit.tif").string()));
    // False does not prove that a file exists: a missing one is not over the limit either.
    EXPECT_FALSE(wrapper.IsOverPixelLimit((dir / "missing.tif").string()));
    // Both sides shrink by sqrt(32.5 / 39) = 0.91287, giving 5933.66 and 5477.2, and the fractions
    // are dropped. Rounding to 5934 x 5477 would give 32500518 pixels, over the limit again.
    EXPECT_EQ(gls_wrap::ScaledDownSize(6500, 6000), (std::pair<int, int>{5933, 5477}));
}

TEST(GlissorWrapper, ScaleDownRefusesMissingSourcesAndFolders)
{
    testsupport::TempDir dir;
    WriteTiff(dir / "small.tif", 8, 6, [](uint32_t x, uint32_t) { return std::array<uint8_t, 3>{uint8_t(x), 0, 0}; });
    bool generated = false;
    GlissorWrapper wrapper(&generated);
    EXPECT_FALSE(wrapper.ScaleDownImageFile((dir / "missing.tif").string(), (dir / "out.tif").string()));
    // The source is readable here, so the refusal comes from the destination, which is an existing
    // folder.
    EXPECT_FALSE(wrapper.ScaleDownImageFile((dir / "small.tif").string(), dir.Path().string()));
}

TEST(GlissorWrapper, FillAndDeltaImagesPaintWhatLiesOutsideTheDevice)
{
    testsupport::TempDir dir;
    // Left half grey (inside a smaller device gamut), right half saturated
    // red (outside it).
    WriteTiff(dir / "chart.tif", 20, 10, [](uint32_t x, uint32_t) {
        return x < 10 ? std::array<uint8_t, 3>{128, 128, 128} : std::array<uint8_t, 3>{255, 0, 0};
    });
    const cmtest::Gamut target(cmtest::SrgbList(9, 1.0f));
    const cmtest::Gamut device(cmtest::SrgbList(9, 0.5f));
    bool generated = false;
    GlissorWrapper wrapper(&generated);
    std::array<std::string, 7> fills;
    for (size_t i = 0; i < fills.size(); ++i) fills[i] = (dir / ("fill_image_" + std::to_string(i) + ".bmp")).string();

    // The count must be exactly seven. The array does hold seven names, so only the number passed
    // causes this refusal.
    EXPECT_FALSE(wrapper.MakeOutFillImageFiles((dir / "chart.tif").string(), target.record, device.record,
                                               fills.data(), 6));
    ASSERT_TRUE(wrapper.MakeOutFillImageFiles((dir / "chart.tif").string(), target.record, device.record,
                                              fills.data(), 7));
    for (size_t i = 0; i < fills.size(); ++i) {
        const Bmp bmp = ReadBmp(fills[i]);
        // The size is asserted before any pixel is read, because At on the empty Bmp of an
        // unreadable file would index past its vector.
        ASSERT_EQ(bmp.width, 20);
        ASSERT_EQ(bmp.height, 10);
        const auto& colour = gls_wrap::kFillColours[i];
        // Column 15 lies in the red half and column 2 in the grey half. File i takes colour i of
        // the list, and the grey passes through unchanged.
        EXPECT_EQ(bmp.At(15, 5), (std::array<uint8_t, 3>{colour[0], colour[1], colour[2]})) << i;
        EXPECT_EQ(bmp.At(2, 5), (std::array<uint8_t, 3>{128, 128, 128})) << i;
    }

    cmtest::Table table;
    const CCMatchOption option{};
    const CCMatchAdjust adjust{};
    const int built = CCMatch_CreateColorMatchingAdjustTBL(&target.record, &device.record, &option, &adjust,
                                                           &table.record);
    // A quality warning still delivers a table, so the delta image can be made from it.
    ASSERT_TRUE(built == CCMATCH_OK || built == CCMATCH_QUALITY_WARNING) << built;
    const std::string delta = (dir / "delta_image.bmp").string();
    ASSERT_TRUE(wrapper.MakeOutDeltaImageFile((dir / "chart.tif").string(), target.record, device.record,
                                              table.record, delta));
    const Bmp bmp = ReadBmp(delta);
    // White marks colours the device can reproduce; the red half must show some other colour,
    // whose value is left open.
    EXPECT_EQ(bmp.At(2, 5), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_NE(bmp.At(15, 5), (std::array<uint8_t, 3>{255, 255, 255}));

    ASSERT_TRUE(wrapper.ConvertImageFile((dir / "chart.tif").string(), (dir / "src_image.bmp").string()));
    EXPECT_EQ(ReadBmp(dir / "src_image.bmp").At(15, 0), (std::array<uint8_t, 3>{255, 0, 0}));

    // Success is the file: a source that cannot be read leaves none.
    std::ofstream(dir / "broken.tif") << "not a picture";
    EXPECT_FALSE(wrapper.ConvertImageFile((dir / "broken.tif").string(), (dir / "broken.bmp").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "broken.bmp"));

    PreviewImagePaths paths;
    paths.paths[0] = (dir / "src_image.bmp").string();
    paths.paths[8] = delta;
    paths.paths[9] = (dir / "never_made.tif").string();
    // Slots 1 to 7 are left unset and slot 9 names a file that was never made. Neither may keep
    // the two real files from being deleted.
    wrapper.DeleteImageFiles(paths);
    EXPECT_FALSE(std::filesystem::exists(delta));
    EXPECT_FALSE(std::filesystem::exists(dir / "src_image.bmp"));
}

TEST(GlissorWrapper, BlankImagesCheckTheirForm)
{
    bool generated = false;
    GlissorWrapper wrapper(&generated);
    // Zeroed first, so the null check after the refusal shows that no pixel buffer was attached.
    pqv::PQVImage image{};
    EXPECT_FALSE(wrapper.CreatePQVImage(10001, 10, 3, 0, 1, true, &image));
    EXPECT_FALSE(wrapper.CreatePQVImage(10, 10001, 3, 0, 1, true, &image));
    // An unsupported data type is refused after the size was taken.
    EXPECT_FALSE(wrapper.CreatePQVImage(7, 5, 3, 1, 1, true, &image));
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.imageData, nullptr);
    ASSERT_TRUE(wrapper.CreatePQVImage(7, 5, 3, 2, 3, true, &image));
    // Seven pixels of three channels at four bytes each make 84 bytes, with no padding between
    // rows.
    EXPECT_EQ(image.stride, 7 * 3 * 4);
    EXPECT_NE(image.imageData, nullptr);
    wrapper.ReleasePQVImage(&image);
}

}  // namespace
