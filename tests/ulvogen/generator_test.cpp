// Whole jobs: configuration and TIFF images in, job file out, checked by the
// independent python decoder (documents through an XML parser, raster rows
// decoded from the format tables) and compared pixel for pixel with the
// images as libtiff reads them.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <set>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/module_loader.h"
#include "src/ulvogen/job_output.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ulvogen_test::Sample;
using ulvogen_test::TiffImage;

// Builds print jobs from painted TIFF images and checks that a separate decoder gets the same
// pixels back. A test writes the images, composes the configuration text with ImageSection and
// JobConfig, and usually hands its file to MakeAndDecode, which runs the generator and decodes
// job.prn. ExpectPicture then reads the TIFF afresh, works out the planes with ExpectedPlanes and
// compares them with the decoded ones row by row. The last two tests run the generator themselves,
// through the exported function or on a nearly full disk.
enum class Picture { Rgb8, Rgb16, Gray8, Bilevel, Cmyk8 };

// The numbers go into the [Image] section as they stand and also decide what the comparison
// expects.
struct ModeCase {
    const char* name;
    Picture picture;
    int colorSpace;
    int planes;
    // In the table of modes 0 is uncompressed, 2 packbits, 3 seedrow, 4 sgrc and 256 packbits with
    // seedrow.
    int compression;
    // Bits per sample in the job, which may be fewer than the picture has: a 16-bit picture is
    // also sent with 10 or 12.
    int depth;
};

// Not a multiple of 8, so bilevel rows end in a partly used byte: 157 bits take 20 bytes, with 3
// bits to spare.
constexpr uint32_t kWidth = 157;
constexpr uint32_t kHeight = 650;  // three bands

TiffImage MakePicture(Picture picture, uint32_t width, uint32_t height, uint32_t seed)
{
    TiffImage image;
    switch (picture) {
    case Picture::Rgb8: image = ulvogen_test::MakeImage(width, height, 3, 8, PHOTOMETRIC_RGB); break;
    case Picture::Rgb16: image = ulvogen_test::MakeImage(width, height, 3, 16, PHOTOMETRIC_RGB); break;
    case Picture::Gray8: image = ulvogen_test::MakeImage(width, height, 1, 8, PHOTOMETRIC_MINISBLACK); break;
    case Picture::Bilevel: image = ulvogen_test::MakeImage(width, height, 1, 1, PHOTOMETRIC_MINISWHITE); break;
    case Picture::Cmyk8: image = ulvogen_test::MakeImage(width, height, 4, 8, PHOTOMETRIC_SEPARATED); break;
    }
    ulvogen_test::PaintTestPicture(image, seed);
    return image;
}

// Puts out the file key and one PixelDepth line for each plane, which the reader counts against
// NumOfPlanes. The file name is set between quotes as it is, so it must not contain a quote
// itself. extra comes last and must consist of whole lines.
std::string ImageSection(const ModeCase& c, const std::string& file, const std::string& extra = {})
{
    std::string text;
    const std::string depth = std::to_string(c.depth);
    switch (c.picture) {
    case Picture::Rgb8:
    case Picture::Rgb16:
        text = "ImageFileRGB=\"" + file + "\"\nPixelDepthR=" + depth + "\nPixelDepthG=" + depth +
               "\nPixelDepthB=" + depth + "\n";
        break;
    case Picture::Gray8:
    case Picture::Bilevel: text = "ImageFileK=\"" + file + "\"\nPixelDepthK=" + depth + "\n"; break;
    case Picture::Cmyk8:
        text = "ImageFileCMYK=\"" + file + "\"\nPixelDepthK=" + depth + "\nPixelDepthC=" + depth +
               "\nPixelDepthM=" + depth + "\nPixelDepthY=" + depth + "\n";
        break;
    }
    return text + "ColorSpace=" + std::to_string(c.colorSpace) + "\nNumOfPlanes=" + std::to_string(c.planes) +
           "\nCompressionMode=" + std::to_string(c.compression) + "\n" + extra;
}

// An empty splitDataSize leaves the line out, which is a case of its own:
// LayoutsCarryTheSameRaster expects the unchunked layout then, but the single one for "0". The
// output name is relative to the folder of the configuration, where the tests look for job.prn.
std::string JobConfig(const std::string& splitDataSize, const std::vector<std::string>& images,
                      const std::string& ulvoExtra = {})
{
    std::string text = "[Global]\nOutFilePath=\"job.prn\"\n";
    if (!splitDataSize.empty()) text += "SplitDataSize=" + splitDataSize + "\n";
    text += "[ULVO]\n" + ulvogen_test::TemplateLines() + ulvoExtra;
    text += "[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n";
    for (const auto& image : images) text += "[Image]\n" + image;
    return text;
}

// The planes the printer should end up with, from libtiff's reading of the
// image: sample layout of each mode as the format defines it.
struct ExpectedPlane {
    size_t rowBytes;
    Bytes rows;
};

std::vector<ExpectedPlane> ExpectedPlanes(const ModeCase& c, const TiffImage& image)
{
    // With sgrc, samples of 10 and 12 bits travel in 16-bit words, so a row of 157 samples takes
    // 314 bytes. With the other compressions they are packed tightly: 157 samples of 10 bits are
    // 1570 bits, or 197 bytes.
    const bool containers = c.picture == Picture::Rgb16 && c.compression == 4 && (c.depth == 10 || c.depth == 12);
    const int bits = containers ? 16 : c.depth;
    std::vector<uint16_t> channels;
    switch (c.picture) {
    case Picture::Rgb8:
    case Picture::Rgb16: channels = {0, 1, 2}; break;
    case Picture::Gray8:
    case Picture::Bilevel: channels = {0}; break;
    case Picture::Cmyk8: channels = {3, 0, 1, 2}; break;  // planes K, C, M, Y
    }
    std::vector<ExpectedPlane> planes;
    for (uint16_t channel : channels) {
        ExpectedPlane plane;
        plane.rowBytes = (static_cast<size_t>(image.width) * bits + 7) / 8;
        plane.rows.assign(plane.rowBytes * image.height, 0);
        for (uint32_t y = 0; y < image.height; ++y) {
            std::vector<uint32_t> values;
            for (uint32_t x = 0; x < image.width; ++x) {
                // A 16-bit sample sent with fewer bits loses its low ones; at depth 10 outside a
                // container it is shifted right by 6.
                uint32_t v = Sample(image, x, y, channel);
                // A container holds the top bits of the sample at its low end and has the bits
                // above set to 1. For 0x8000, depth 10 gives 0x200 and then 0xFE00, depth 12 gives
                // 0x800 and then 0xF800.
                if (containers) v = c.depth == 10 ? (0xFC00 | v >> 6) : (0xF000 | v >> 4);
                else if (image.bits == 16 && c.depth < 16) v >>= 16 - c.depth;
                values.push_back(v);
            }
            const Bytes row = ulvogen_test::PackValues(values, bits);
            std::copy(row.begin(), row.end(), plane.rows.begin() + static_cast<std::ptrdiff_t>(y * plane.rowBytes));
        }
        planes.push_back(std::move(plane));
    }
    return planes;
}

class GeneratorTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    // Must come after temp_, as members are initialised in the order of declaration and this one
    // asks temp_ for its path.
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};

    fs::path Config(const std::string& text, const std::string& name = "job.cfg")
    {
        ulvogen_test::WriteText(dir_ / name, text);
        return dir_ / name;
    }

    // Runs the generator and the decoder; fails the test when either fails.
    ulvogen_test::DecodedJob MakeAndDecode(const fs::path& config, const std::string& label)
    {
        const auto run = ulvogen_test::RunGenerator(config);
        // EXPECT and not ASSERT, because the fatal checks of gtest need a function returning void.
        // Callers therefore look at decoded.exitCode again before they use the summary.
        EXPECT_EQ(run.code, 0) << label << "\n" << run.err;
        EXPECT_NE(run.out.find("done.\n"), std::string::npos) << label;
        // The configuration must name job.prn as its output, as JobConfig does. The label keeps
        // the decoded files of several runs in one test apart.
        auto decoded = ulvogen_test::DecodeJob(dir_ / "job.prn", dir_ / ("decoded-" + label));
        EXPECT_EQ(decoded.exitCode, 0) << label << ": " << decoded.error;
        return decoded;
    }

    void ExpectPicture(const ulvogen_test::DecodedJob& decoded, size_t section, const ModeCase& c,
                       const fs::path& image)
    {
        const TiffImage oracle = ulvogen_test::ReadTiff(image);
        const auto expected = ExpectedPlanes(c, oracle);
        // White is 0xFF in colour space 2, where larger samples are lighter, and 0x00 in spaces 4
        // and 5, where the samples stand for ink.
        const uint8_t blank = c.colorSpace == 2 ? 0xFF : 0x00;
        ASSERT_EQ(decoded.summary["sections"][section]["planes"].size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            const Bytes got = decoded.Plane(section, p, expected[p].rowBytes, oracle.height, blank);
            // The row loop below needs equal sizes, as its iterators assume full rows in both
            // buffers.
            ASSERT_EQ(got.size(), expected[p].rows.size());
            for (uint32_t y = 0; y < oracle.height; ++y) {
                const auto at = static_cast<std::ptrdiff_t>(y * expected[p].rowBytes);
                const auto end = at + static_cast<std::ptrdiff_t>(expected[p].rowBytes);
                ASSERT_TRUE(std::equal(got.begin() + at, got.begin() + end, expected[p].rows.begin() + at))
                    << c.name << ": plane " << p << " row " << y;
            }
        }
    }
};

// Runs the modes one after another over the same job.cfg and job.prn. Gray has no sgrc entry, as
// the reader assigns writer mode -1 to 8-bit gray with compression 4.
TEST_F(GeneratorTest, EveryWriterModeDecodesToTheSourcePixels)
{
    const ModeCase cases[] = {
        {"rgb8-none", Picture::Rgb8, 2, 3, 0, 8},
        {"rgb8-packbits", Picture::Rgb8, 2, 3, 2, 8},
        {"rgb8-seedrow", Picture::Rgb8, 2, 3, 3, 8},
        {"rgb8-sgrc", Picture::Rgb8, 2, 3, 4, 8},
        {"rgb8-packbits-seedrow", Picture::Rgb8, 2, 3, 256, 8},
        {"rgb16-sgrc", Picture::Rgb16, 2, 3, 4, 16},
        {"rgb10-sgrc-containers", Picture::Rgb16, 2, 3, 4, 10},
        {"rgb12-sgrc-containers", Picture::Rgb16, 2, 3, 4, 12},
        {"rgb16-seedrow", Picture::Rgb16, 2, 3, 3, 16},
        {"rgb10-packbits-seedrow", Picture::Rgb16, 2, 3, 256, 10},
        {"gray8-none", Picture::Gray8, 2, 1, 0, 8},
        {"gray8-packbits", Picture::Gray8, 2, 1, 2, 8},
        {"gray8-seedrow", Picture::Gray8, 2, 1, 3, 8},
        {"gray8-packbits-seedrow", Picture::Gray8, 2, 1, 256, 8},
        {"bilevel-none", Picture::Bilevel, 5, 1, 0, 1},
        {"bilevel-packbits", Picture::Bilevel, 5, 1, 2, 1},
        {"bilevel-seedrow", Picture::Bilevel, 5, 1, 3, 1},
        {"bilevel-sgrc", Picture::Bilevel, 5, 1, 4, 1},
        {"bilevel-packbits-seedrow", Picture::Bilevel, 5, 1, 256, 1},
        {"cmyk8-none", Picture::Cmyk8, 4, 4, 0, 8},
        {"cmyk8-packbits", Picture::Cmyk8, 4, 4, 2, 8},
        {"cmyk8-seedrow", Picture::Cmyk8, 4, 4, 3, 8},
        {"cmyk8-sgrc", Picture::Cmyk8, 4, 4, 4, 8},
        {"cmyk8-packbits-seedrow", Picture::Cmyk8, 4, 4, 256, 8},
    };
    uint32_t seed = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir_ / (std::string(c.name) + ".tif");
        ulvogen_test::WriteTiff(image, MakePicture(c.picture, kWidth, kHeight, seed++));
        const auto decoded = MakeAndDecode(Config(JobConfig("0", {ImageSection(c, image.filename().string())})), c.name);
        ASSERT_EQ(decoded.exitCode, 0);
        ASSERT_EQ(decoded.summary["sections"].size(), 1u);
        ExpectPicture(decoded, 0, c, image);
        if (c.compression == 4 && c.depth == 8) {
            // The picture has neighbours 0x00 and 0x80: those rows go
            // uncompressed, the others as sgrc.
            const auto methods = decoded.summary["sections"][0]["methods"].get<std::set<int>>();
            // The set drops repeats, so this asks that both methods occur and no third one does.
            EXPECT_EQ(methods, (std::set<int>{0, 4}));
        }
    }
}

TEST_F(GeneratorTest, LayoutsCarryTheSameRaster)
{
    const ModeCase c{"rgb8-sgrc", Picture::Rgb8, 2, 3, 4, 8};
    ulvogen_test::WriteTiff(dir_ / "image.tif", MakePicture(c.picture, kWidth, kHeight, 5));
    // SplitDataSize picks the layout: 0 gives one SendData, 4096 splits the data, and a missing
    // line gives the unchunked form.
    const struct {
        const char* split;
        const char* layout;
    } layouts[] = {{"0", "single"}, {"4096", "chunked"}, {"", "unchunked"}};
    for (const auto& layout : layouts) {
        const auto decoded = MakeAndDecode(Config(JobConfig(layout.split, {ImageSection(c, "image.tif")})),
                                           layout.layout);
        ASSERT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.summary["layout"], layout.layout);
        ExpectPicture(decoded, 0, c, dir_ / "image.tif");
    }
    // The single-SendData layout leaves no temporary file behind.
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

// A main image with two captions below it, as three [Image] sections in one job. The three share a
// format, so the raster configuration has to go out once. The file names with a space and a # also
// put the reader's quoting to work.
TEST_F(GeneratorTest, TestPrintJobWithCaptionsSendsTheFormatOnce)
{
    const ModeCase c{"rgb8-sgrc", Picture::Rgb8, 2, 3, 4, 8};
    ulvogen_test::WriteTiff(dir_ / "main.tif", MakePicture(c.picture, 300, 320, 1));
    ulvogen_test::WriteTiff(dir_ / "caption one.tif", MakePicture(c.picture, 200, 40, 2));
    ulvogen_test::WriteTiff(dir_ / "caption#2.tif", MakePicture(c.picture, 120, 30, 3));
    // The vertical positions leave no overlap: the main image is 320 rows high and the captions
    // start at 400 and 480.
    const auto position = [](int y) {
        return "StartingPositionX=0\nStartingPositionY=" + std::to_string(y) + "\n";
    };
    // The suppression value must remove the element from the documents, the doubled quotes must
    // arrive as single ones, and the CDATA text must pass through unescaped.
    const std::string overrides =
        "job_execution_timing=\"ULVOGEN_SUPPRESSION\"\ninputbin=\"tray \"\"2\"\"\"\ncustom_papertype=\"abc\"\n"
        "username=\"<![CDATA[operator]]>\"\npaper_orient=\"ULVOGEN_SUPPRESSION\"\n";
    const auto decoded = MakeAndDecode(
        Config(JobConfig("0",
                         {ImageSection(c, "main.tif", position(0)), ImageSection(c, "caption one.tif", position(400)),
                          ImageSection(c, "caption#2.tif", position(480))},
                         overrides)),
        "testprint");
    ASSERT_EQ(decoded.exitCode, 0);
    const auto& sections = decoded.summary["sections"];
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0]["beforeRaster"], nlohmann::json({"*p0X", "*p0Y"}));
    EXPECT_EQ(sections[1]["beforeRaster"], nlohmann::json({"*p0X", "*p400Y"}));
    EXPECT_EQ(sections[2]["resolution"], nlohmann::json({600, 600}));
    ExpectPicture(decoded, 0, c, dir_ / "main.tif");
    ExpectPicture(decoded, 1, c, dir_ / "caption one.tif");
    ExpectPicture(decoded, 2, c, dir_ / "caption#2.tif");

    // One raster configuration for the three images, and the overrides in
    // the documents.
    const std::string job = ulvogen_test::ReadText(dir_ / "job.prn");
    // The same position from the front and from the back means that the command is not repeated.
    EXPECT_EQ(job.find("\x1b$v8W"), job.rfind("\x1b$v8W"));
    EXPECT_NE(job.find("<ulvo:inputbin>tray \"2\"</ulvo:inputbin>"), std::string::npos);
    EXPECT_NE(job.find("<ulvo:username><![CDATA[operator]]></ulvo:username>"), std::string::npos);
    EXPECT_EQ(job.find("job_execution_timing"), std::string::npos);
    EXPECT_EQ(job.find("paper_orient"), std::string::npos);
}

// The third section gives just a file and so takes the format of the first image. Since the gray
// image comes in between, a generator that compared with the first image and not with the one
// before would leave the printer on the gray format.
TEST_F(GeneratorTest, FormatIsSentAgainWhenTheLastImageHadAnother)
{
    const ModeCase rgb{"rgb8", Picture::Rgb8, 2, 3, 4, 8};
    const ModeCase gray{"gray8", Picture::Gray8, 2, 1, 256, 8};
    ulvogen_test::WriteTiff(dir_ / "rgb.tif", MakePicture(rgb.picture, 40, 20, 1));
    ulvogen_test::WriteTiff(dir_ / "gray.tif", MakePicture(gray.picture, 40, 20, 2));
    const auto decoded = MakeAndDecode(
        Config(JobConfig("0", {ImageSection(rgb, "rgb.tif"), ImageSection(gray, "gray.tif"),
                               "ImageFileRGB=\"rgb.tif\"\n"})),
        "alternating");
    ASSERT_EQ(decoded.exitCode, 0);
    ASSERT_EQ(decoded.summary["sections"].size(), 3u);
    ExpectPicture(decoded, 0, rgb, dir_ / "rgb.tif");
    ExpectPicture(decoded, 1, gray, dir_ / "gray.tif");
    ExpectPicture(decoded, 2, rgb, dir_ / "rgb.tif");
}

// Calls the generator as a library function inside the test process. The job is decoded after the
// two failing calls, so these must also leave the finished job.prn as it is.
TEST_F(GeneratorTest, ExportedFunctionWritesTheJob)
{
    const ModeCase c{"rgb8-sgrc", Picture::Rgb8, 2, 3, 4, 8};
    ulvogen_test::WriteTiff(dir_ / "image.tif", MakePicture(c.picture, 64, 64, 9));
    const fs::path config = Config(JobConfig("0", {ImageSection(c, "image.tif")}));

    auto library = platform::DynamicLibrary::BesideProgram("ulvogen.dll");
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    using MakeULVOData = int32_t(const char*);
    // The lookup goes by name, so the signature given here has to match the export; a difference
    // would not show at this point.
    auto* make = library.Function<MakeULVOData>("makeULVOData");
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make(config.c_str()), 0);
    EXPECT_EQ(make(config.c_str()), 0);  // a second call in the same load starts afresh
    EXPECT_EQ(make((dir_ / "missing.cfg").c_str()), -3);
    EXPECT_EQ(make(nullptr), -43);

    const auto decoded = ulvogen_test::DecodeJob(dir_ / "job.prn", dir_ / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    ExpectPicture(decoded, 0, c, dir_ / "image.tif");
}

// The disk is asked before a job's bytes go out: a job that would eat into
// the reserve of free space fails in every layout and leaves the reserve
// to the rest of the system; a job that fits is made on the same disk.
TEST_F(GeneratorTest, JobThatDoesNotFitBesideTheReserveFailsBeforeWriting)
{
    // The reserve plus 1,048,576 bytes. The large picture needs 1000 * 1000 * 3 = 3,000,000 bytes
    // of raster and cannot fit; the small one needs 64 * 64 * 3 = 12,288 and does.
    testsupport::SmallTmpfs disk(ulvogen::kFreeSpaceReserve + (1 << 20));
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    // 3 MB of raster sent uncompressed, 12 KB.
    const ModeCase c{"rgb8-none", Picture::Rgb8, 2, 3, 0, 8};
    // The images stay in dir_, so they take no room on the small disk, and the configuration names
    // them by absolute path.
    ulvogen_test::WriteTiff(dir_ / "large.tif", MakePicture(c.picture, 1000, 1000, 12));
    ulvogen_test::WriteTiff(dir_ / "small.tif", MakePicture(c.picture, 64, 64, 13));
    for (const char* split : {"0", "4096", ""}) {
        SCOPED_TRACE(std::string("SplitDataSize ") + split);
        ulvogen_test::WriteText(disk / "job.cfg", JobConfig(split, {ImageSection(c, (dir_ / "large.tif").string())}));
        const auto run = ulvogen_test::RunGenerator(disk / "job.cfg");
        EXPECT_EQ(run.code, -96);
        EXPECT_NE(run.err.find("ERROR!: Not enough free space for the file"), std::string::npos) << run.err;
        EXPECT_GE(platform::AvailableBytes(disk.Path()).value_or(0), ulvogen::kFreeSpaceReserve);
    }
    ulvogen_test::WriteText(disk / "job.cfg", JobConfig("0", {ImageSection(c, (dir_ / "small.tif").string())}));
    ASSERT_EQ(ulvogen_test::RunGenerator(disk / "job.cfg").code, 0);
    const auto decoded = ulvogen_test::DecodeJob(disk / "job.prn", dir_ / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    ExpectPicture(decoded, 0, c, dir_ / "small.tif");
}

}  // namespace
