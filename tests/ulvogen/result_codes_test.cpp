// Every negative result code that bad input can reach, with the line the
// generator prints for it.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;
using ulvogen_test::TiffImage;

const std::string kGlobal = "OutFilePath=\"out.prn\"\nSplitDataSize=0\n";
const std::string kSGRaster = "GraphicsResolutionH=600\nGraphicsResolutionV=600\n";
// A complete image section for the rgb.tif that SetUp writes. Rows append one extra key to it to
// test that key alone. Rows that need another value for a key already here write the whole section
// out, because a second ColorSpace, for instance, is an error with its own code, -32.
const std::string kImage =
    "ImageFileRGB=\"rgb.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\n"
    "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n";

// Joins the four sections in a fixed order, with nothing between them, so each argument has to end
// in a newline or the next header would run into its last line. To change a later section, a
// caller passes the earlier defaults by hand. All four headers are written each time, so rows
// about a missing section build their text themselves.
std::string Job(const std::string& global = kGlobal, const std::string& ulvo = ulvogen_test::TemplateLines(),
                const std::string& sgraster = kSGRaster, const std::string& image = kImage)
{
    return "[Global]\n" + global + "[ULVO]\n" + ulvo + "[SGRaster]\n" + sgraster + "[Image]\n" + image;
}

// Points one template key at another path while the other template lines stay valid, so a row
// fails on that template alone. The old line is removed first, which keeps the key from appearing
// twice.
std::string WithTemplate(const std::string& key, const std::string& path)
{
    std::string lines = ulvogen_test::TemplateLines();
    // A plain substring search: a key that is the tail of a longer key would match whichever of
    // the two comes first. If nothing is found, the new line is simply added.
    const size_t at = lines.find(key + "=");
    // The + 1 takes the newline along. With the key at 10 and the newline at 25, 16 characters go
    // and no blank line stays behind; a blank line in a section can be an error of its own.
    if (at != std::string::npos) lines.erase(at, lines.find('\n', at) - at + 1);
    return lines + key + "=\"" + path + "\"\n";
}

// A section for one 8-bit K plane. The last argument is appended as it is, so further keys in it
// need their own newlines.
std::string SingleImage(const std::string& file, const std::string& planes)
{
    return "ImageFileK=\"" + file + "\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthK=8\n" + planes;
}

// Rows whose sgrc code is long: no repeats, no seed matches, no jump of
// -128 (which would send the row uncompressed instead).
void RandomWalk(uint8_t* out, size_t count, size_t stride, std::mt19937& random)
{
    // The walk starts at a nonzero value, and the first byte written is already one step away from
    // it.
    uint8_t value = 0x11;
    for (size_t i = 0; i < count; ++i) {
        // The remainder is 0 to 253, so the step is -126 to 127. That leaves out -128, and the 0
        // in the range is replaced by 127 below, since a step of 0 would make a repeat, which
        // codes far shorter than a literal.
        int step = static_cast<int>(random() % 254) - 126;
        if (step == 0) step = 127;
        // The sum wraps modulo 256, but the encoder also takes differences modulo 256, so the step
        // it sees is the one drawn here.
        value = static_cast<uint8_t>(value + step);
        // The stride lets one walk fill a single byte position of interleaved pixels without
        // touching its neighbours.
        out[i * stride] = value;
    }
}

// Wide RGB images whose sgrc rows pass 65535 bytes: in the first row, or
// (after a plain first row) in the second, where the first is its seed.
void WriteLongRowImage(const fs::path& file, uint16_t bits, bool firstRowPlain)
{
    // With the literal codes listed in PlainSgrc of row_encoders_test.cpp, these steps average
    // about 11.7 bits. 50000 of them come to about 73000 bytes, well over 65535. A much narrower
    // image would fit and the expected errors would not appear.
    constexpr uint32_t kWide = 50000;
    TiffImage image = ulvogen_test::MakeImage(kWide, 2, 3, bits, PHOTOMETRIC_RGB);
    // A fixed seed gives the same image in each run. The one generator serves all byte positions
    // and both rows, so their walks differ.
    std::mt19937 random(3);
    const size_t bytesPerSample = bits / 8;
    for (uint32_t y = 0; y < 2; ++y) {
        uint8_t* row = image.Row(y);
        // A row of one repeated value encodes to a few bytes and passes, so the failure can only
        // come from the second row, which is then coded against this one.
        if (y == 0 && firstRowPlain) {
            std::fill(row, row + image.RowBytes(), 0x40);
            continue;
        }
        // Each byte of a pixel gets a walk of its own: three for 8-bit samples, six for 16-bit
        // ones, where the high and low bytes count separately.
        for (size_t part = 0; part < 3 * bytesPerSample; ++part) {
            RandomWalk(row + part, kWide, 3 * bytesPerSample, random);
        }
    }
    ulvogen_test::WriteTiff(file, image);
}

// Each test gets fresh folders: dir_ holds the inputs and job.cfg, while TMPDIR points at temp_,
// so whatever a run leaves in its temporary folder can be seen there.
class ResultCodeTest : public ::testing::Test {
protected:
    // Runs before each test. The images are valid and small, 16 by 8 pixels, so a job fails
    // because of its configuration or the file it names, not because of the picture.
    void SetUp() override
    {
        TiffImage rgb = ulvogen_test::MakeImage(16, 8, 3, 8, PHOTOMETRIC_RGB);
        ulvogen_test::PaintTestPicture(rgb, 1);
        ulvogen_test::WriteTiff(dir_ / "rgb.tif", rgb);
        TiffImage gray = ulvogen_test::MakeImage(16, 8, 1, 8, PHOTOMETRIC_MINISBLACK);
        ulvogen_test::WriteTiff(dir_ / "gray.tif", gray);
        TiffImage cmyk = ulvogen_test::MakeImage(16, 8, 4, 8, PHOTOMETRIC_SEPARATED);
        ulvogen_test::WriteTiff(dir_ / "cmyk.tif", cmyk);
        // The copies named -lzw hold the same pictures in a compression the generator refuses; the
        // three "compressed ..." rows use them, one per kind of image.
        for (const char* name : {"rgb", "gray", "cmyk"}) {
            // A fatal failure in SetUp makes googletest skip the test body, so a missing copy
            // shows up here and not as a wrong result code later.
            ASSERT_TRUE(ulvogen_test::TiffCopy({"-c", "lzw", (dir_ / (std::string(name) + ".tif")).string(),
                                                (dir_ / (std::string(name) + "-lzw.tif")).string()}));
        }
        // The line that holds the key jkey1 has no closing ">", which is what the override row
        // with code -69 relies on.
        ulvogen_test::WriteText(dir_ / "no-close.xml", "<a>\n<p name=\"jkey1\n</a>\n");
        ulvogen_test::WriteText(dir_ / "size-without-tag.xml", "<a>\ndatasize follows\n</a>\n");
        // The size line is well formed here, so the run gets past it and fails at the bare
        // "continue" line, with -73 and not the -71 of the size line.
        ulvogen_test::WriteText(dir_ / "continue-without-tag.xml",
                                "<a>\n<u:datasize>0</u:datasize>\ncontinue\n</a>\n");
    }

    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    // Must stay below temp_: members are built in the order they are declared, and this
    // initializer reads temp_.Path().
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};
};

// Runs the generator once per row. A row changes as little as it can from a working job, so that
// the error it names is the one that is hit; a row with two mistakes would test whichever check
// comes first.
TEST_F(ResultCodeTest, BadInputGivesItsCode)
{
    const std::string dir = dir_.Path().string();
    // The parent folders do not exist either. Two rows use this path, because opening the job file
    // has one code with SplitDataSize=0 (-47) and another when the output is split (-49).
    const std::string missingFolder = dir + "/no/such/folder/out.prn";
    std::string manyPairs;
    // Makes key0 to key128, 129 pairs and so one more than the 128 of the row's name. The keys
    // differ from each other, so repetition cannot be the cause of the error.
    for (int i = 0; i < 129; ++i) manyPairs += "key" + std::to_string(i) + "=\"v\"\n";

    // Some codes belong to more than one row, such as -4, -28 and -36, where the message or the
    // row name tells them apart. The order of sections matters too: an [Image] placed where
    // [SGRaster] is still due gives -5, while a file that ends without [SGRaster] gives -9. The
    // SendDataFile row has neither raster section and still expects -74, so those sections may be
    // absent when that key is set.
    const struct Case {
        const char* name;
        // Numbers are read as signed 32-bit values, also in hex. 0x80000000 therefore counts as
        // negative and gives -31, while 0xFFFFFFFF is -1, which for the required NumOfPlanes gives
        // -35.
        std::string config;
        int32_t code;
        // A part of the error text, not the whole of it, so paths or line numbers around it may
        // vary.
        const char* message;
    } cases[] = {
        {"line without =", Job(kGlobal + "NoEquals\n"), -4, "INVALID VALUE OF ITEM!: line 4."},
        {"empty value", Job(kGlobal + "SendDataFile=\n"), -4, "INVALID VALUE OF ITEM!: line 4."},
        {"blank line", Job(kGlobal + "   \n"), -4, "INVALID VALUE OF ITEM!"},
        {"image before sgraster",
         "[Global]\n" + kGlobal + "[ULVO]\n" + ulvogen_test::TemplateLines() + "[Image]\n" + kImage, -5,
         "SECTION NOT FOUND!: The section \"[SGRaster]\" cannot be omitted."},
        {"open block comment", Job() + "/* left open\n", -8, "INVALID VALUE OF ITEM!"},
        {"no sgraster", "[Global]\n" + kGlobal + "[ULVO]\n" + ulvogen_test::TemplateLines(), -9,
         "The section \"[SGRaster]\" cannot be omitted"},
        {"no image", "[Global]\n" + kGlobal + "[ULVO]\n" + ulvogen_test::TemplateLines() + "[SGRaster]\n" + kSGRaster,
         -10, "The section \"[Image]\" cannot be omitted"},
        {"nested comment", Job() + "/*\n/*\n*/\n", -11, "INVALID VALUE OF ITEM!"},
        {"unknown global", Job(kGlobal + "Colour=1\n"), -12, "UNKNOWN ITEM!: line 4."},
        {"unknown sgraster", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster + "Dpi=1\n"), -13,
         "UNKNOWN ITEM!"},
        {"unknown image", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "Gamma=2\n"), -14,
         "UNKNOWN ITEM!"},
        {"repeated position", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                  kImage + "StartingPositionX=1\nStartingPositionX=2\n"), -15, ""},
        {"bad position", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "StartingPositionY=1a\n"),
         -16, ""},
        {"repeated offset", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "YOffset=1\nYOffset=2\n"),
         -17, ""},
        {"negative offset", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "YOffset=-5\n"), -18, ""},
        {"planes and depths differ",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileRGB=\"rgb.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=4\n"
             "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -19, "NumOfPlanes=1, the number of PixelDepthXXX=3"},
        {"pixel rgb without three depths",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileR=\"gray.tif\"\nColorSpace=0x12\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthR=8\n"),
         -20, "does not match"},
        {"rgb with two planes",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileR=\"gray.tif\"\nImageFileG=\"gray.tif\"\nColorSpace=2\nNumOfPlanes=2\nCompressionMode=0\n"
             "PixelDepthR=8\nPixelDepthG=8\n"),
         -22, "ColorSpace=2, NumOfPlanes=2"},
        {"kcmy with three planes", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                       "ImageFileK=\"gray.tif\"\nColorSpace=3\nNumOfPlanes=3\nCompressionMode=0\n"
                                       "PixelDepthK=8\nPixelDepthC=8\nPixelDepthM=8\n"),
         -23, "ColorSpace=3, NumOfPlanes=3"},
        {"inks with two planes", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                     "ImageFileK=\"gray.tif\"\nColorSpace=4\nNumOfPlanes=2\nCompressionMode=0\n"
                                     "PixelDepthK=8\nPixelDepthC=8\n"),
         -24, ""},
        {"pixel format with two planes", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                             "ImageFileK=\"gray.tif\"\nColorSpace=0x13\nNumOfPlanes=2\n"
                                             "CompressionMode=0\nPixelDepthK=8\nPixelDepthC=8\n"),
         -25, ""},
        {"unknown colour space", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                     "ImageFileK=\"gray.tif\"\nColorSpace=7\nNumOfPlanes=1\nCompressionMode=0\n"
                                     "PixelDepthK=8\n"),
         -26, ""},
        {"repeated text", Job(kGlobal + "OutFilePath=\"again.prn\"\n"), -27, "INVALID VALUE OF ITEM!: line 4."},
        {"unquoted text", Job("OutFilePath=out.prn\n"), -28, ""},
        {"stray quote in text", Job("OutFilePath=\"out\"x.prn\"\n"), -28, ""},
        {"repeated number", Job(kGlobal + "SplitDataSize=5\n"), -30, ""},
        {"negative number", Job("SplitDataSize=-1\n"), -31, ""},
        {"hex without digits", Job("SplitDataSize=0x\n"), -31, ""},
        {"negative chunk size", Job("SplitDataSize=0x80000000\n"), -31, ""},
        {"repeated name", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "ColorSpace=2\n"), -32, ""},
        {"repeated key with a name", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "CompressionMode=lzw\n"),
         -32, ""},
        {"unknown value name",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileRGB=\"rgb.tif\"\nColorSpace=rgb\n"),
         -33, ""},
        {"bad index level", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "IndexLevelK=7\n"), -34,
         ""},
        {"required item of -1",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileRGB=\"rgb.tif\"\nColorSpace=2\nNumOfPlanes=0xFFFFFFFF\nCompressionMode=4\n"
             "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -35, "NumOfPlanes=0xFFFFFFFF"},
        {"required compression missing",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileRGB=\"rgb.tif\"\nColorSpace=2\nNumOfPlanes=3\nPixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -36, "REQUIRED ITEM NOT FOUND!: The item \"CompressionMode\" must be set."},
        {"depth of a file missing", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, kImage + "ImageFilem=\"gray.tif\"\n"),
         -36, "The item \"PixelDepthm\" must be set."},
        {"resolution missing", Job(kGlobal, ulvogen_test::TemplateLines(), "GraphicsResolutionH=600\n"), -36,
         "\"GraphicsResolutionV\""},
        {"more than 128 overrides", Job(kGlobal, ulvogen_test::TemplateLines() + manyPairs), -7, ""},
        {"missing table file", Job(kGlobal + "ImageProcessingFile=\"tables/missing.bin\"\n"), -39,
         "ERROR!: Can't open file"},
        {"missing image file", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                   "ImageFileRGB=\"missing.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\n"
                                   "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -40, "missing.tif"},
        {"compressed gray image", Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster, SingleImage("gray-lzw.tif", "")),
         -41, "UNSUPPORTED COMPRESSION!"},
        {"compressed rgb image",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileRGB=\"rgb-lzw.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\n"
             "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -42, "UNSUPPORTED COMPRESSION!"},
        {"compressed cmyk image",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileCMYK=\"cmyk-lzw.tif\"\nColorSpace=4\nNumOfPlanes=4\nCompressionMode=0\n"
             "PixelDepthK=8\nPixelDepthC=8\nPixelDepthM=8\nPixelDepthY=8\n"),
         -96, "UNSUPPORTED COMPRESSION!"},
        {"format without writer",
         Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
             "ImageFileR=\"gray.tif\"\nImageFileG=\"gray.tif\"\nImageFileB=\"gray.tif\"\nColorSpace=0x12\n"
             "NumOfPlanes=1\nCompressionMode=0\nPixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"),
         -96, "No raster format"},
        {"job file folder missing, single layout", Job("OutFilePath=\"" + missingFolder + "\"\nSplitDataSize=0\n"), -47,
         "ERROR!: Can't open the file"},
        {"job file folder missing", Job("OutFilePath=\"" + missingFolder + "\"\nSplitDataSize=1000\n"), -49,
         "ERROR!: Can't open the file"},
        {"start template missing", Job(kGlobal, WithTemplate("StartJobXmlFile", "tvl_xml\\missing.xml")), -51,
         "missing.xml"},
        {"job configuration template missing",
         Job(kGlobal, WithTemplate("SetJobConfigurationXmlFile", "tvl_xml\\missing.xml")), -53, ""},
        {"configuration template missing", Job(kGlobal, WithTemplate("SetConfigurationXmlFile", "missing.xml")), -55,
         ""},
        {"vendor template missing", Job(kGlobal, WithTemplate("VendorCmdXmlFile", dir + "/missing.xml")), -57, ""},
        {"send data template missing, chunks",
         Job("OutFilePath=\"out.prn\"\nSplitDataSize=100\n", WithTemplate("SendDataXmlFile", "missing.xml")), -59, ""},
        {"send data template missing, single", Job(kGlobal, WithTemplate("SendDataXmlFile", "missing.xml")), -62, ""},
        {"end template missing", Job(kGlobal, WithTemplate("EndJobXmlFile", "missing.xml")), -65, ""},
        {"override too long", Job(kGlobal, ulvogen_test::TemplateLines() + "jkey1=\"" + std::string(1000, 'x') + "\"\n"),
         -67, "ERROR!: A value of too int32_t overriding"},
        {"override on a line without a tag end",
         Job(kGlobal, WithTemplate("StartJobXmlFile", dir + "/no-close.xml") + "jkey1=\"1\"\n"), -69,
         "OverrideValues failed(key:jkey1)."},
        {"size line without a tag", Job(kGlobal, WithTemplate("EndJobXmlFile", dir + "/size-without-tag.xml")), -71,
         "replaceCorrectSize(): strtok error"},
        {"continue line without a tag",
         Job(kGlobal, WithTemplate("SendDataXmlFile", dir + "/continue-without-tag.xml")), -73,
         "replaceCorrectContinueFlug(): strtok error"},
        {"send data file missing",
         "[Global]\n" + kGlobal + "SendDataFile=\"" + dir + "/missing.bin\"\n[ULVO]\n" + ulvogen_test::TemplateLines(),
         -74, "missing.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same job.cfg is overwritten for each row, so no setting carries over from the row
        // before.
        ulvogen_test::WriteText(dir_ / "job.cfg", c.config);
        const auto run = ulvogen_test::RunGenerator(dir_ / "job.cfg");
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the error
        // text is printed to show which check answered instead.
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A failed job must not also report that it finished.
        EXPECT_EQ(run.out.find("done."), std::string::npos);
        // Nothing empties temp_ between rows. Once one row leaves a file behind, the rows after it
        // fail here as well, so look at the first failure.
        EXPECT_TRUE(std::filesystem::is_empty(temp_.Path())) << "a failed job leaves its work folder behind";
    }
}

// Checks errors that arise before any configuration line is read: a file that cannot be opened,
// and a path that cannot be turned into a full path, each with its own code.
TEST_F(ResultCodeTest, ConfigurationFileAndItsPath)
{
    const auto missing = ulvogen_test::RunGenerator(dir_ / "missing.cfg");
    EXPECT_EQ(missing.code, -3);
    EXPECT_NE(missing.err.find("ERROR!: Can't open file"), std::string::npos);
    // The failed open must not leave an output file behind under the configuration's name.
    EXPECT_FALSE(fs::exists(dir_ / "missing.dat"));

    const auto empty = ulvogen_test::RunGenerator("");
    EXPECT_EQ(empty.code, -43);
    EXPECT_NE(empty.err.find("cannot get full path of"), std::string::npos);
}

TEST_F(ResultCodeTest, TemporaryFileThatCannotBeCreated)
{
    // Hides the fixture's TMPDIR for this test only; the folder it names is never created.
    testsupport::ScopedEnv badTemp("TMPDIR", (dir_ / "no-such-temp").string());
    // The job itself is valid, so -46 can only come from the temporary file.
    ulvogen_test::WriteText(dir_ / "job.cfg", Job());
    EXPECT_EQ(ulvogen_test::RunGenerator(dir_ / "job.cfg").code, -46);
}

// Covers the length limit along both axes: 8-bit or 16-bit samples, and the long row coded without
// a seed or against the row above. Each of the four combinations has a code of its own.
TEST_F(ResultCodeTest, RowsTooLongForSgrc)
{
    WriteLongRowImage(dir_ / "long8.tif", 8, false);
    WriteLongRowImage(dir_ / "long8-seed.tif", 8, true);
    WriteLongRowImage(dir_ / "long16.tif", 16, false);
    WriteLongRowImage(dir_ / "long16-seed.tif", 16, true);
    const struct {
        const char* file;
        int depth;
        int32_t code;
    } cases[] = {
        {"long8.tif", 8, -77},
        {"long8-seed.tif", 8, -80},
        {"long16.tif", 16, -76},
        {"long16-seed.tif", 16, -79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string depth = std::to_string(c.depth);
        // The section is written out in full because kImage already sets all three depths to 8,
        // and the 16-bit files need 16. Appending the depths to kImage would repeat keys.
        ulvogen_test::WriteText(dir_ / "job.cfg",
                                Job(kGlobal, ulvogen_test::TemplateLines(), kSGRaster,
                                    "ImageFileRGB=\"" + std::string(c.file) +
                                        "\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\nPixelDepthR=" + depth +
                                        "\nPixelDepthG=" + depth + "\nPixelDepthB=" + depth + "\n"));
        const auto run = ulvogen_test::RunGenerator(dir_ / "job.cfg");
        EXPECT_EQ(run.code, c.code) << run.err;
    }
}

}  // namespace
