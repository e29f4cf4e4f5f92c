// The raster stream byte by byte for small images: the command sequence,
// positioning, resolutions, skipped and trimmed rows, method changes and
// table files.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;
using ulvogen_test::TiffImage;

// Generates jobs from tiny pictures and compares their raster commands with byte strings spelled
// out in the tests. A test first writes its picture, then calls Raster with the settings for each
// section; Raster runs the generator, cuts the stream out of the job and keeps the error text in
// err_. The first test compares the whole stream, the others look for a run of adjoining commands
// in it.
const std::string kEsc = "\x1b";

// Takes numbers because a string built from a plain literal would end at the first zero byte;
// Bytes({0x00, 0xA0}) keeps both bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values) text.push_back(static_cast<char>(value));
    return text;
}

class RasterStreamTest : public ::testing::Test {
protected:
    // Writes the job without SendData documents and returns its raster
    // stream: from the first universal exit to the last.
    std::string Raster(const std::string& global, const std::string& sgraster, const std::string& image)
    {
        // The texts are pasted in as they are, so each must end its own lines. With no
        // SplitDataSize in the callers' settings the raster stays in one piece.
        ulvogen_test::WriteText(dir_ / "job.cfg", "[Global]\nOutFilePath=\"job.prn\"\n" + global + "[ULVO]\n" +
                                                      ulvogen_test::TemplateLines() + "[SGRaster]\n" + sgraster +
                                                      "[Image]\n" + image);
        const auto run = ulvogen_test::RunGenerator(dir_ / "job.cfg");
        EXPECT_EQ(run.code, 0) << run.err;
        err_ = run.err;
        const std::string job = ulvogen_test::ReadText(dir_ / "job.prn");
        const std::string exit = kEsc + "%-12345X";
        const size_t first = job.find(exit);
        const size_t last = job.rfind(exit);
        if (first == std::string::npos) return {};
        // The length takes in the closing exit sequence, 9 bytes long. If the job held just one,
        // first and last would be equal and only those 9 bytes would come back.
        return job.substr(first, last + exit.size() - first);
    }

    // Gives each row one colour over its full width, so every plane of a row is a single repeated
    // byte and easy to write down in the expected stream.
    void WriteRgb(const std::string& name, uint32_t width, const std::vector<std::array<uint8_t, 3>>& rows)
    {
        TiffImage image = ulvogen_test::MakeImage(width, static_cast<uint32_t>(rows.size()), 3, 8, PHOTOMETRIC_RGB);
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Samples are interleaved: component c of pixel x sits at byte 3 * x + c.
                for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = rows[y][c];
            }
        }
        ulvogen_test::WriteTiff(dir_ / name, image);
    }

    testsupport::TempDir dir_;
    // Holds the messages of the latest Raster call, which can be present even when the job
    // succeeds.
    std::string err_;
};

// Equal values in both directions give the single command "*t600R"; different ones give a separate
// command for each direction.
const std::string kResolution = "GraphicsResolutionH=600\nGraphicsResolutionV=600\n";
const std::string kRgbSeedRow =
    "ImageFileRGB=\"rgb.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=3\n"
    "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n";

TEST_F(RasterStreamTest, SkippedRowsResetTheSeedAndEqualRowsCostNothing)
{
    WriteRgb("rgb.tif", 4, {{10, 20, 30}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {40, 50, 60}, {40, 50, 60}});
    const std::string raster =
        Raster("", kResolution, kRgbSeedRow + "StartingPositionX=0\nStartingPositionY=+0\nYOffset=+0\n");
    // Four pixels make four bytes in each plane. V sends a plane with more to follow, and W sends
    // the last plane and ends the row.
    const auto row = [](char terminator, int value) {
        return kEsc + "*b4" + terminator + std::string(4, static_cast<char>(value));
    };
    // A method command appears only when the method changes. The row after the skip goes out under
    // method 0, which is still in force, so no "*b0M" is repeated; the last row equals the one
    // before it, so the stream returns to method 3 and sends three empty planes.
    const std::string expected =
        kEsc + "%-12345X" + kEsc + "%0A" + kEsc + "E" +                       // stream start
        kEsc + "$v8W" + Bytes({2, 3, 2, 8, 3, 8, 4, 8}) +                      // RGB, three planes of 8 bits
        kEsc + "*t600R" + kEsc + "*p0X" +                                      // "+0" gives no Y command
        kEsc + "*r1A" + kEsc + "*b3M" + kEsc + "*b0Y" +                        // YOffset "+0"
        kEsc + "*b0M" + row('V', 10) + row('V', 20) + row('W', 30) +           // first row: no seed
        kEsc + "*b3Y" +                                                        // three white rows
        row('V', 40) + row('V', 50) + row('W', 60) +                           // no seed after the skip
        kEsc + "*b3M" + kEsc + "*b0V" + kEsc + "*b0V" + kEsc + "*b0W" +        // equal to its seed
        kEsc + "*rC" + kEsc + "$E" + kEsc + "%-12345X";
    EXPECT_EQ(raster, expected);
}

TEST_F(RasterStreamTest, ResolutionsAndPositions)
{
    WriteRgb("rgb.tif", 2, {{1, 2, 3}});
    // The sign in the configuration decides the form of a position: "+7" becomes "*p+7X", while a
    // plain 2 becomes "*p2Y". A signed zero moves nothing and gives no command, but a plain 0 is
    // sent as "*p0X".
    const struct {
        const char* name;
        std::string sgraster;
        std::string extra;
        std::string expected;
    } cases[] = {
        {"different resolutions", "GraphicsResolutionH=600\nGraphicsResolutionV=300\n", "",
         kEsc + "$r600X" + kEsc + "$r300Y" + kEsc + "*r1A"},
        {"signed positions", kResolution, "StartingPositionX=+7\nStartingPositionY=-5\n",
         kEsc + "*t600R" + kEsc + "*p+7X" + kEsc + "*p-5Y" + kEsc + "*r1A"},
        {"offsets around the positions", kResolution,
         "YOffsetC=+3\nStartingPositionX=+0\nStartingPositionY=2\nYOffsetC=4\nYOffset=6\n",
         kEsc + "*t600R" + kEsc + "*b+3Y" + kEsc + "*p2Y" + kEsc + "*b4Y" + kEsc + "*r1A" + kEsc + "*b3M" + kEsc +
             "*b6Y"},
        {"zero positions", kResolution, "StartingPositionX=0\nStartingPositionY=-0\nYOffset=+8\n",
         kEsc + "*t600R" + kEsc + "*p0X" + kEsc + "*r1A" + kEsc + "*b3M" + kEsc + "*b+8Y"},
    };
    for (const auto& c : cases) {
        const std::string raster = Raster("", c.sgraster, kRgbSeedRow + c.extra);
        // Each expected piece runs unbroken at least up to the start of the raster, so an extra
        // command between its parts, such as one for a zero position, makes the search fail.
        EXPECT_NE(raster.find(c.expected), std::string::npos) << c.name;
    }
}

TEST_F(RasterStreamTest, BlankInkRowsAreSentEmpty)
{
    // A bi-level image stored white-is-zero: its white row has no ink.
    TiffImage image = ulvogen_test::MakeImage(12, 2, 1, 1, PHOTOMETRIC_MINISWHITE);
    // 0xA0 is 1010 0000, so the first and third pixels of the second row carry ink. Twelve pixels
    // of one bit take two bytes, and the second byte stays zero.
    image.Row(1)[0] = 0xA0;
    ulvogen_test::WriteTiff(dir_ / "k.tif", image);
    const std::string raster = Raster(
        "", kResolution, "ImageFileK=\"k.tif\"\nColorSpace=5\nNumOfPlanes=1\nCompressionMode=2\nPixelDepthK=1\n");
    // The blank row is sent as "*b0W" and not skipped with a Y command. In the inked row the
    // trailing zero byte is trimmed, and PackBits codes the remaining one as 0x00, meaning one
    // literal byte, followed by 0xA0.
    EXPECT_NE(raster.find(kEsc + "*r1A" + kEsc + "*b2M" + kEsc + "*b0W" + kEsc + "*b2W" + Bytes({0x00, 0xA0}) +
                          kEsc + "*rC"),
              std::string::npos);
    // The config command of a K-only image lists every depth.
    EXPECT_NE(raster.find(kEsc + "$v10W" + Bytes({5, 1, 0, 0, 0, 0, 1, 0, 0, 0})), std::string::npos);
}

TEST_F(RasterStreamTest, TableFilesFollowTheStreamStart)
{
    WriteRgb("rgb.tif", 2, {{1, 2, 3}});
    std::string tables;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "table" + std::to_string(i) + ".bin";
        // Each table has its own length and letter, from "a" for the first to seven times "g" for
        // the last, so a swapped or cut table shows in the stream.
        ulvogen_test::WriteText(dir_ / name, std::string(static_cast<size_t>(i + 1), static_cast<char>('a' + i)));
        tables += "ImageProcessingFile=\"" + name + "\"\n";
    }
    // Seven tables are one too many, yet Raster expects exit code 0: the extra file brings a
    // message and does not fail the job.
    const std::string raster = Raster(tables, kResolution, kRgbSeedRow);
    std::string expected = kEsc + "E";
    // Stops at six, and commands are numbered from 1: "$b1Wa" up to "$b6Wffffff".
    for (int i = 0; i < 6; ++i) {
        expected += kEsc + "$b" + std::to_string(i + 1) + "W" + std::string(static_cast<size_t>(i + 1), static_cast<char>('a' + i));
    }
    // The configuration command must follow the sixth table directly, which proves that the
    // seventh was not sent there.
    EXPECT_NE(raster.find(expected + kEsc + "$v8W"), std::string::npos);
    EXPECT_NE(err_.find("SGRaster_SetImageProcessingFile: too many files"), std::string::npos);
}

}  // namespace
