// The configuration reader: what it stores, what it echoes, line
// numbering, quoting, sections and paths. Result codes of bad files are in
// result_codes_test.cpp.

#include "src/ulvogen/job_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;

// Feeds short configuration texts to the reader and checks what comes out: stored settings,
// overrides, echo, diagnostics and result code. Parse does the work for the tests: it writes the
// text to a file, runs the reader with both output streams in memory and returns the results in
// one Parsed. A GenFailure becomes a code there rather than an exception, together with whatever
// had been stored before it. The image files that the texts refer to are created beforehand by
// SetUp.
struct Parsed {
    int32_t code = 0;
    ulvogen::GenJobConfig config;
    std::vector<ulvogen::OverridePair> overrides;
    bool vendorCmdGiven = false;
    std::string out;
    std::string err;
};

class JobConfigTest : public ::testing::Test {
protected:
    // The reader accepts these one-byte files as images, so it does not look into them and real
    // TIFF data is not needed here.
    void SetUp() override
    {
        for (const char* name : {"a.tif", "b.tif", "photo #1.tif", "table.bin"}) {
            ulvogen_test::WriteText(dir_ / name, "x");
        }
        fs::create_directories(dir_ / "sub" / "images");
        ulvogen_test::WriteText(dir_ / "sub" / "images" / "c.tif", "x");
    }

    Parsed Parse(const std::string& text, const std::string& name = "job.cfg")
    {
        ulvogen_test::WriteText(dir_ / name, text);
        Parsed parsed;
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0, errSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = open_memstream(&errText, &errSize);
        // Has to be set before the call, as the reader resolves relative paths against it.
        parsed.config.cfgFolder = (dir_ / name).parent_path().string();
        const std::string full = (dir_ / name).string();
        try {
            // The second argument is the job path used when the text gives none. Just the last
            // extension is replaced, so a.b.cfg gives a.b.dat.
            ulvogen::parseParameter(full, full.substr(0, full.rfind('.')) + ".dat", parsed.config, parsed.overrides,
                                    parsed.vendorCmdGiven, ulvogen::GenDiagnostics{out, err});
        } catch (const ulvogen::GenFailure& failure) {
            parsed.code = failure.code;
        }
        // open_memstream brings the pointers and sizes up to date on a flush or close, so the
        // streams are closed before the texts are copied. The buffers belong to the caller and are
        // freed afterwards.
        std::fclose(out);
        std::fclose(err);
        parsed.out.assign(outText, outSize);
        parsed.err.assign(errText, errSize);
        std::free(outText);
        std::free(errText);
        return parsed;
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    testsupport::TempDir dir_;
};

const std::string kRgbImage =
    "ImageFileRGB=\"a.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\n"
    "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n";

// Settings are echoed close to the form they were given in: hexadecimal padded to eight digits, a
// symbolic name with its value behind it, and signs kept even on +0. The text is compared as a
// whole, so a setting echoed twice or in another order fails too.
TEST_F(JobConfigTest, EchoesEverySettingInItsForm)
{
    const Parsed parsed = Parse(
        "[Global]\nOutFilePath=\"out.prn\"\nSplitDataSize=0x10\n"
        "[ULVO]\nStartJobXmlFile=\"tvl_xml\\1-StartJob.xml\"\ninputbin=\"tray 1\"\npaper_save=ON\n"
        "[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=300\n"
        "[Image]\nImageFileRGB=\"a.tif\"\nColorSpace=2\nNumOfPlanes=3\n"
        "CompressionMode=sgraster_id_val_compression_packbits_seedrow\n"
        "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\nStartingPositionX=+0\nStartingPositionY=-20\nYOffset=+5\n"
        "IndexLevelR=16\n");
    ASSERT_EQ(parsed.code, 0) << parsed.err;
    EXPECT_EQ(parsed.out,
              "----------------------------------------------------------------------\n"
              "The Parameters you set are...\n"
              "[Global]\nOutFilePath=\"out.prn\"\nSplitDataSize=0x00000010\n"
              "[ULVO]\nStartJobXmlFile=\"tvl_xml\\1-StartJob.xml\"\ninputbin=\"tray 1\"\npaper_save=ON\n"
              "[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=300\n"
              "[Image]\nImageFileRGB=\"a.tif\"\nColorSpace=2\nNumOfPlanes=3\n"
              "CompressionMode=sgraster_id_val_compression_packbits_seedrow (=0x00000100)\n"
              "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\nStartingPositionX=+0\nStartingPositionY=-20\n"
              "YOffset=+5\nIndexLevelR=16\n");

    const auto& config = parsed.config;
    EXPECT_EQ(config.splitDataSize, 16);
    EXPECT_EQ(config.outFilePath, Path("out.prn"));
    // Unlike the output path, the template name is stored as written, backslash included.
    EXPECT_EQ(config.templates[ulvogen::kStartJob], "tvl_xml\\1-StartJob.xml");
    ASSERT_EQ(parsed.overrides.size(), 2u);
    EXPECT_EQ(parsed.overrides[0].value, "tray 1");
    EXPECT_EQ(parsed.overrides[1].value, "ON");
    ASSERT_EQ(config.images.size(), 1u);
    const auto& image = config.images[0];
    EXPECT_EQ(image.compressionMode, 256);
    EXPECT_EQ(image.writerMode, 3256);
    EXPECT_EQ(image.startX, 0);
    // The sign is stored apart, since the value alone cannot tell +0 from 0: 1 stands for a plus,
    // -1 for a minus and 0 for no sign.
    EXPECT_EQ(image.startXSign, 1);
    EXPECT_EQ(image.startY, -20);
    EXPECT_EQ(image.startYSign, -1);
    EXPECT_EQ(image.yOffset, 5);
    EXPECT_EQ(image.yOffsetSign, 1);
    EXPECT_EQ(image.indexLevels[ulvogen::kLevelR], ulvogen::IndexLevelTable(16));
    EXPECT_EQ(image.imageFiles[ulvogen::kFileRGB], Path("a.tif"));
}

// The second section gives a file and positions and takes its format and compression 4 from the
// first. The third spells out the format with compression 0 and three separate files, and the
// fourth differs in colour space, planes and depth.
TEST_F(JobConfigTest, LaterSectionsInheritTheFirstFormat)
{
    const Parsed parsed = Parse(
        "[Global]\n[ULVO]\n[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n"
        "[Image]\n" + kRgbImage +
        "[Image]\nImageFileRGB=\"b.tif\"\nYOffsetC=+3\nStartingPositionY=40\nYOffsetC=7\n"
        "[Image]\nImageFileR=\"b.tif\"\nImageFileG=\"b.tif\"\nImageFileB=\"b.tif\"\nColorSpace=2\nNumOfPlanes=3\n"
        "CompressionMode=0\nPixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n"
        "[Image]\nImageFileK=\"a.tif\"\nColorSpace=4\nNumOfPlanes=1\nCompressionMode=2\nPixelDepthK=1\n");
    ASSERT_EQ(parsed.code, 0) << parsed.err;
    const auto& images = parsed.config.images;
    ASSERT_EQ(images.size(), 4u);
    EXPECT_FALSE(images[0].sameAsFirst);
    EXPECT_TRUE(images[1].sameAsFirst);
    EXPECT_EQ(images[1].compressionMode, 4);
    EXPECT_EQ(images[1].writerMode, 3004);
    // YOffsetC stands once before and once after StartingPositionY, and the two values are kept
    // apart: +3 with a sign, then 7 without one.
    EXPECT_EQ(images[1].yOffsetCBefore, 3);
    EXPECT_EQ(images[1].yOffsetCBeforeSign, 1);
    EXPECT_EQ(images[1].yOffsetCAfter, 7);
    EXPECT_EQ(images[1].yOffsetCAfterSign, 0);
    // The same format with another compression is still the same format.
    EXPECT_TRUE(images[2].sameAsFirst);
    EXPECT_EQ(images[2].writerMode, 3000);
    EXPECT_FALSE(images[3].sameAsFirst);
    EXPECT_EQ(images[3].writerMode, 1002);
    // "ColorSpace" written as "4" gives every plane the identity levels.
    EXPECT_EQ(images[3].indexLevels[ulvogen::kLevelCO2], ulvogen::IdentityLevelTable());
}

// A writer mode is a base that depends on the format plus the compression number: 8-bit gray with
// 3 gives 2000 + 3, and five 2-bit planes with 4 give 4000 + 4. The value -1 marks a combination
// without a mode, which the reader still accepts with code 0. The texts start at [SGRaster], so
// [Global] and [ULVO] may be left out.
TEST_F(JobConfigTest, WriterModesAndLevelTables)
{
    const struct {
        const char* image;
        int32_t mode;
    } cases[] = {
        {"ImageFileK=\"a.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=3\nPixelDepthK=8\n", 2003},
        {"ImageFileK=\"a.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=4\nPixelDepthK=8\n", -1},
        {"ImageFileCMYK=\"a.tif\"\nColorSpace=5\nNumOfPlanes=4\nCompressionMode=0\nPixelDepthK=1\n"
         "PixelDepthC=1\nPixelDepthM=1\nPixelDepthY=1\n", 4000},
        {"ImageFileCMYK=\"a.tif\"\nImageFilec=\"a.tif\"\nImageFilem=\"a.tif\"\nColorSpace=3\nNumOfPlanes=6\n"
         "CompressionMode=4\nPixelDepthK=1\nPixelDepthC=1\nPixelDepthM=1\nPixelDepthY=1\nPixelDepthc=1\nPixelDepthm=1\n",
         -1},
        {"ImageFilePBK=\"a.tif\"\nImageFileMBK=\"a.tif\"\nImageFileC=\"a.tif\"\nImageFileM=\"a.tif\"\n"
         "ImageFileY=\"a.tif\"\nColorSpace=4\nNumOfPlanes=5\nCompressionMode=4\nPixelDepthPBK=2\nPixelDepthMBK=2\n"
         "PixelDepthC=2\nPixelDepthM=2\nPixelDepthY=2\n", 4004},
    };
    for (const auto& c : cases) {
        const Parsed parsed =
            Parse("[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n[Image]\n" + std::string(c.image));
        ASSERT_EQ(parsed.code, 0) << c.image << parsed.err;
        EXPECT_EQ(parsed.config.images[0].writerMode, c.mode) << c.image;
    }
    const Parsed gray = Parse("[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n[Image]\n" +
                              std::string(cases[0].image));
    EXPECT_EQ(gray.config.images[0].indexLevels[ulvogen::kLevelK], ulvogen::NoTableMarker());
}

// The values cover a # directly behind the closing quote, doubled quotes, and quotes in the middle
// of a bare value. In raw=a"b#c"d the inner quotes protect the # but stay part of the value, as it
// does not begin with a quote.
TEST_F(JobConfigTest, QuotesKeepHashesAndBackslashes)
{
    // A "#" inside quotes is part of the value; outside it starts a comment.
    const Parsed parsed = Parse(
        "[Global]\nOutFilePath=\"out #1.prn\"   # the job\nImageProcessingFile=\"table.bin\"#\n"
        "[ULVO]\nusername=\"<![CDATA[a#b]]>\"\nprint_purpose=\"say \"\"cheese\"\"\"\nraw=a\"b#c\"d\n"
        "[SGRaster]\nGraphicsResolutionH=600 # dpi\nGraphicsResolutionV=600\n"
        "[Image]\nImageFileRGB=\"photo #1.tif\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\n"
        "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n");
    ASSERT_EQ(parsed.code, 0) << parsed.err;
    EXPECT_EQ(parsed.config.outFilePath, Path("out #1.prn"));
    EXPECT_EQ(parsed.config.images[0].imageFiles[ulvogen::kFileRGB], Path("photo #1.tif"));
    ASSERT_EQ(parsed.overrides.size(), 3u);
    EXPECT_EQ(parsed.overrides[0].value, "<![CDATA[a#b]]>");
    EXPECT_EQ(parsed.overrides[1].value, "say \"cheese\"");
    EXPECT_EQ(parsed.overrides[2].value, "a\"b#c\"d");
    EXPECT_EQ(parsed.config.resolutionH, 600);
}

// With the file in cfg, ..\out\job.prn becomes out/job.prn beside that folder: backslashes turn
// into slashes, and . and .. are resolved. An absolute path stays as it is. The test creates no
// out folder, and the reader accepts that.
TEST_F(JobConfigTest, PathsAreMadeAbsoluteAgainstTheConfigurationFolder)
{
    fs::create_directories(dir_ / "cfg");
    const Parsed parsed = Parse(
        "[Global]\nOutFilePath=\"..\\out\\job.prn\"\n[ULVO]\n[SGRaster]\nGraphicsResolutionH=1\nGraphicsResolutionV=1\n"
        "[Image]\nImageFileR=\"..\\sub\\images\\c.tif\"\nImageFileG=\"./.././sub/images/c.tif\"\n"
        "ImageFileB=\"" + Path("a.tif") + "\"\nColorSpace=2\nNumOfPlanes=3\nCompressionMode=0\n"
        "PixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n",
        "cfg/job.cfg");
    ASSERT_EQ(parsed.code, 0) << parsed.err;
    const auto& files = parsed.config.images[0].imageFiles;
    EXPECT_EQ(parsed.config.outFilePath, Path("out/job.prn"));
    EXPECT_EQ(files[ulvogen::kFileR], Path("sub/images/c.tif"));
    EXPECT_EQ(files[ulvogen::kFileG], Path("sub/images/c.tif"));
    EXPECT_EQ(files[ulvogen::kFileB], Path("a.tif"));
    EXPECT_NE(parsed.err.find("\nConverting directory separator...\n..\\out\\job.prn\n->\n../out/job.prn\n"),
              std::string::npos);
}

// The default job path is taken when [SGRaster] follows [Global] directly or opens the file, but
// not when [ULVO] stands in front of it; then outFilePath stays empty.
TEST_F(JobConfigTest, RelativeImagePathsAndDefaultJobName)
{
    const std::string sg = "GraphicsResolutionH=1\nGraphicsResolutionV=1\n";
    const std::string image =
        "ImageFileK=\"sub\\images\\c.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthK=8\n";

    const Parsed direct = Parse("[Global]\n[SGRaster]\n" + sg + "[Image]\n" + image, "a.b.cfg");
    ASSERT_EQ(direct.code, 0) << direct.err;
    EXPECT_EQ(direct.config.outFilePath, Path("a.b.dat"));
    EXPECT_EQ(direct.config.images[0].imageFiles[ulvogen::kFileK], Path("sub/images/c.tif"));
    // The input has no [ULVO], yet the echo must show it between the two other headings.
    EXPECT_EQ(direct.out.find("[Global]\n[ULVO]\n[SGRaster]\n"), direct.out.find("[Global]"));

    const Parsed noGlobal = Parse("[SGRaster]\n" + sg + "[Image]\n" + image, "a.b.cfg");
    EXPECT_EQ(noGlobal.config.outFilePath, Path("a.b.dat"));

    const Parsed afterUlvo = Parse("[Global]\n[ULVO]\n[SGRaster]\n" + sg + "[Image]\n" + image, "a.b.cfg");
    ASSERT_EQ(afterUlvo.code, 0) << afterUlvo.err;
    EXPECT_EQ(afterUlvo.config.outFilePath, "");
}

// The comment, the empty line and the three lines of the block comment are passed over but
// counted, so the line of blanks is number 7 and fails with -4. The byte order mark in front must
// not hide [Global], and \r\n has to count as one line end.
TEST_F(JobConfigTest, LineNumbersCountEveryPhysicalLine)
{
    const std::string lines[] = {"[Global]", "# comment", "", "/* block", "OutFilePath=1", "*/", "   ",
                                 "SplitDataSize=1"};
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text = "\xEF\xBB\xBF";
        for (const auto& line : lines) text += line + end;
        const Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.code, -4);
        EXPECT_NE(parsed.err.find("INVALID VALUE OF ITEM!: line 7.\n   \n"), std::string::npos)
            << "line end " << static_cast<int>(end[0]) << ": " << parsed.err;
    }
}

TEST_F(JobConfigTest, OverlongLinesKeepTheirStart)
{
    // The closing quote would be character 1514 of its line, after 13 for the key and opening
    // quote and 1500 for the name.
    const Parsed parsed = Parse("[Global]\nOutFilePath=\"" + std::string(1500, 'x') + "\"\n");
    EXPECT_EQ(parsed.code, -28);  // cut before its closing quote
}

// With SendDataFile given, the absence of [SGRaster] and [Image] is no error. Its path is stored
// as written, and the test creates neither of the two files named here, so the reader does not
// insist on them.
TEST_F(JobConfigTest, SendDataFileAloneIsAJob)
{
    const Parsed parsed = Parse("[Global]\nSendDataFile=\"prepared.bin\"\n[ULVO]\nVendorCmdXmlFile=\"v.xml\"\n");
    ASSERT_EQ(parsed.code, 0) << parsed.err;
    EXPECT_EQ(parsed.config.sendDataFile, "prepared.bin");
    EXPECT_TRUE(parsed.vendorCmdGiven);
    EXPECT_TRUE(parsed.config.images.empty());
}

// The line PixelDepthK=0 is present, so it is not reported as missing, but a depth of 0 does not
// count as a plane: 0 found against NumOfPlanes=1 gives -19.
TEST_F(JobConfigTest, DepthLineOfZeroPassesTheRequiredCheckButNotThePlaneCount)
{
    const Parsed parsed = Parse(
        "[SGRaster]\nGraphicsResolutionH=1\nGraphicsResolutionV=1\n[Image]\n"
        "ImageFileK=\"a.tif\"\nColorSpace=2\nNumOfPlanes=1\nCompressionMode=0\nPixelDepthK=0\n");
    EXPECT_EQ(parsed.code, -19);
    EXPECT_NE(parsed.err.find("NumOfPlanes=1, the number of PixelDepthXXX=0"), std::string::npos);
}

}  // namespace
