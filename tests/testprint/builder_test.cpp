// The test-print builder with a recording presenter: files it makes, the
// caption offsets, paper sizing, cutting, and its failures.

#include <gtest/gtest.h>
#include <tiffio.h>

#include "common/testprint/image_admin.h"
#include "common/testprint/test_print_builder.h"
#include "tests/support/test_support.h"
#include "tests/testprint/testprint_test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;
using testprint_test::ModeScope;
using testprint_test::ParseWithGenerator;
using testprint_test::RecordingPresenter;

// Runs MakeMediaTestPrint whole, from a request and a recording presenter to the files left on
// disk. SetUp builds a valid request for a small picture, and each test changes just the fields it
// is about and opens a ModeScope before the call. Results are then read from three places: the
// images and job files under the custom folder, the settings as the generator's parser returns
// them, and what the presenter recorded. Runs within a test reuse the same file names, so a result
// has to be checked before the next run replaces it.
class BuilderTest : public ::testing::Test {
protected:
    testsupport::TempDir work_;
    testsupport::TempDir temp_;
    // Members are built in the order they are declared, so temp_ has to stand above this line: its
    // path is read here. They are destroyed in reverse, so the folder outlives the object that
    // points TMPDIR at it.
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};
    RecordingPresenter presenter_;
    TestPrintRequest request_;

    void SetUp() override
    {
        presenter_.workFolder = work_.Path().string();
        testprint_test::WriteTiffFixture(work_ / "source.tif", {.width = 120, .height = 60, .dpi = 300});
        request_.purpose = 0;
        request_.inputBin = "roll_1";
        request_.paperSize = "A4";
        request_.quality = "1";
        request_.inkLevelName = "duty3";
        request_.sourceImage = (work_ / "source.tif").string();
        request_.captions = {"Ink : 3", "Head : Standard"};
        request_.isLastPrint = true;
        // A4 is 210 by 297 mm, so these sizes and the margins below count hundredths of a
        // millimetre: a margin of 500 is 5 mm.
        request_.paperWidth = 21000;
        request_.paperHeight = 29700;
        request_.marginTop = 300;
        request_.marginLeft = 500;
        request_.marginBottom = 300;
        request_.marginRight = 500;
        request_.inputBinName = "sheet_1";
    }

    fs::path Custom(const std::string& name) const { return work_.Path() / "custom" / name; }

    // A file that cannot be read records a failure and gives 0 instead of ending the test, because
    // an ASSERT cannot be used in a function that returns a value.
    int Size(const fs::path& file, bool height)
    {
        CImageAdmin images;
        int w = 0;
        int h = 0;
        EXPECT_TRUE(images.GetImageSize(file.string(), &w, &h)) << file;
        return height ? h : w;
    }
};

TEST_F(BuilderTest, CaptionsFollowTheTestImageOneBelowTheOther)
{
    ModeScope mode(0);
    // With this flag the first caption goes to the file name's section, and the others take the
    // ink duty and head height sections, as the names checked below show.
    request_.fileNameCaption = true;
    request_.captions = {"source.tif", "Ink duty : 3", "Head height : Standard"};
    ASSERT_EQ(MakeMediaTestPrint(presenter_, "0001abcd", request_), 0);
    ASSERT_EQ(presenter_.sentFiles, std::vector<std::string>{Custom("TestPrint.prn").string()});

    for (const char* name : {"FileName", "InkDuty", "HeadHeight"}) {
        EXPECT_TRUE(fs::exists(Custom(std::string("TestPrint") + name + "String.bmp"))) << name;
        EXPECT_TRUE(fs::exists(Custom(std::string("TestPrint") + name + "String.tif"))) << name;
    }
    EXPECT_FALSE(fs::exists(Custom("TestPrintAdsorptionString.bmp")));
    // Quality 1 prints at 300 dpi; the 300-dpi source keeps its pixels.
    EXPECT_EQ(Size(Custom("TestPrintImage.tif"), false), 120);
    const int imageHeight = Size(Custom("TestPrintImage.tif"), true);
    const int first = Size(Custom("TestPrintFileNameString.tif"), true);
    const int second = Size(Custom("TestPrintInkDutyString.tif"), true);
    // A 300-dpi caption line is 27 pixels, doubled in its 600-dpi TIFF.
    EXPECT_EQ(first, 54);

    const auto parsed = ParseWithGenerator(Custom("TestPrint.cfg"));
    ASSERT_EQ(parsed.code, 0) << parsed.errors;
    ASSERT_EQ(parsed.config.images.size(), 4u);
    // Index 0 is the test image, so captions begin at 1. Each starts where the section before it
    // ends: with an image of 60 rows and a first line of 54, the first two start at 60 and 114.
    EXPECT_EQ(parsed.config.images[1].startY, imageHeight);
    EXPECT_EQ(parsed.config.images[2].startY, imageHeight + first);
    EXPECT_EQ(parsed.config.images[3].startY, imageHeight + first + second);
    EXPECT_EQ(parsed.config.resolutionH, 300);
    EXPECT_EQ(parsed.Override("printquality"), "2");
    EXPECT_EQ(parsed.Override("print_purpose"), "photo");
    // The print area is the paper less the margins on both sides: 21000 - 500 - 500 = 20000 and
    // 29700 - 300 - 300 = 29100.
    EXPECT_EQ(parsed.Override("printarea_width"), "20000");
    EXPECT_EQ(parsed.Override("printarea_height"), "29100");
    // Purpose 0 puts the ink level name in the first slot; the test of the purposes follows it
    // through the first three.
    EXPECT_EQ(presenter_.groupFiles, (std::vector<std::string>{"duty3", "", "", "7", "0"}));

    // The job file decodes into the image and the three caption sections.
    const auto decoded = ulvogen_test::DecodeJob(Custom("TestPrint.prn"), work_ / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    EXPECT_EQ(decoded.summary["sections"].size(), 4u);
}

TEST_F(BuilderTest, RollPaperIsMeasuredFromTheImages)
{
    ModeScope mode(0);
    testprint_test::WriteTiffFixture(work_ / "wide.tif", {.width = 4800, .height = 2400, .dpi = 600});
    request_.sourceImage = (work_ / "wide.tif").string();
    request_.quality = "2";  // 600 dpi
    // SetUp names a sheet here and its A4 size is still in the request; naming the roll is what
    // makes the builder measure the images instead.
    request_.inputBinName = "roll_1";
    // Without margins the print area equals the paper size, so the measured size can be read
    // straight from the two overrides.
    request_.marginTop = request_.marginLeft = request_.marginBottom = request_.marginRight = 0;
    presenter_.send = [](const std::string&) { return 0u; };
    ASSERT_EQ(MakeMediaTestPrint(presenter_, "m", request_), 0);
    const auto parsed = ParseWithGenerator(Custom("TestPrint.cfg"));
    ASSERT_EQ(parsed.code, 0) << parsed.errors;
    // 20.32 cm gives 21; 10.16 cm gives 11, and each caption line 1.
    EXPECT_EQ(parsed.Override("printarea_width"), "21000");
    // The image's 11 cm and two lines of 1 cm make 13 cm, which is 13000. The request still asks
    // for 29700, so this value shows that the sheet height was not used.
    EXPECT_EQ(parsed.Override("printarea_height"), "13000");
}

TEST_F(BuilderTest, PurposesAndCuttingReachTheJob)
{
    ModeScope mode(0);
    const struct {
        int purpose;
        bool immediate, last;
        std::vector<std::string> groupFiles;
        const char* purposeName;
        const char* cutting;
        const char* timing;
    } rows[] = {
        {1, false, true, {"", "", ""}, "proof", "cut", "<absent>"},
        {2, true, false, {"", "duty3", ""}, "cad", "none", "immediate"},
        {3, true, true, {"", "", "duty3"}, "fluorescence", "cut", "immediate"},
    };
    // The rows share one request_, so each field that varies is set again on each pass; otherwise
    // a value from the row before would carry over.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.purposeName);
        request_.purpose = row.purpose;
        request_.immediateJob = row.immediate;
        request_.isLastPrint = row.last;
        // A third caption section is listed for immediate jobs.
        request_.captions = row.immediate ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"a", "b"};
        ASSERT_EQ(MakeMediaTestPrint(presenter_, "m", request_), 0);
        // Just the three slots that depend on the purpose are compared: purpose 1 leaves them
        // empty, 2 fills the second and 3 the third. The range needs at least three recorded
        // entries to be valid.
        EXPECT_EQ(std::vector<std::string>(presenter_.groupFiles.begin(), presenter_.groupFiles.begin() + 3),
                  row.groupFiles);
        const auto parsed = ParseWithGenerator(Custom("TestPrint.cfg"));
        ASSERT_EQ(parsed.code, 0) << parsed.errors;
        EXPECT_EQ(parsed.Override("print_purpose"), row.purposeName);
        // Cutting follows isLastPrint: the one row that is not the last print expects no cut.
        EXPECT_EQ(parsed.Override("cutting_type"), row.cutting);
        // Suppressed values are passed on to remove the template's line.
        EXPECT_EQ(parsed.Override("job_execution_timing"),
                  std::string(row.timing) == "<absent>" ? "ULVOGEN_SUPPRESSION" : row.timing);
    }
}

TEST_F(BuilderTest, ModeOneAddsIntentAndBuffer)
{
    ModeScope mode(1);
    // Mode 1 takes four captions here, while the failure table below expects 54 for four in mode
    // 0.
    request_.captions = {"1", "2", "3", "4"};
    ASSERT_EQ(MakeMediaTestPrint(presenter_, "m", request_), 0);
    EXPECT_TRUE(fs::exists(Custom("TestPrintColSettingString.tif")));
    const auto parsed = ParseWithGenerator(Custom("TestPrint.cfg"));
    ASSERT_EQ(parsed.code, 0) << parsed.errors;
    EXPECT_EQ(parsed.Override("printcolormode_intent"), "none");
    EXPECT_EQ(parsed.Override("temp_buffer"), "ON");
    EXPECT_EQ(parsed.config.images.size(), 5u);
}

TEST_F(BuilderTest, FailuresOfItsOwnStepsAre54AndOthersPassThrough)
{
    ModeScope mode(0);
    {
        SCOPED_TRACE("print file that cannot be deleted");
        // A directory with something in it stands where the print file belongs, and a plain delete
        // does not remove a directory that is not empty. The builder has to stop there, before it
        // makes the image or sends anything.
        fs::create_directories(Custom("TestPrint.prn") / "held");
        EXPECT_EQ(MakeMediaTestPrint(presenter_, "m", request_), 54);
        EXPECT_FALSE(fs::exists(Custom("TestPrintImage.tif")));
        EXPECT_TRUE(presenter_.sentFiles.empty());
        // If the directory stayed, the rows below would meet the same obstacle, and those that
        // expect 43, 38 or 16 would get 54.
        fs::remove_all(Custom("TestPrint.prn"));
    }
    const struct {
        const char* name;
        std::function<void(RecordingPresenter&, TestPrintRequest&)> change;
        int result;
    } rows[] = {
        {"quality not in the map", [](auto&, auto& r) { r.quality = "4"; }, 54},
        {"quality not a number", [](auto&, auto& r) { r.quality = "1x"; }, 54},
        {"too many captions", [](auto&, auto& r) { r.captions.assign(4, "x"); }, 54},
        {"unknown purpose", [](auto&, auto& r) { r.purpose = 9; }, 54},
        {"missing image", [](auto&, auto& r) { r.sourceImage += ".gone"; }, 54},
        {"invalid patch set", [](auto& p, auto&) { p.groupResult = 43; }, 43},
        {"send timed out", [](auto& p, auto&) { p.send = [](const std::string&) { return 38u; }; }, 38},
        {"media mismatch", [](auto& p, auto&) { p.send = [](const std::string&) { return 16u; }; }, 16},
    };
    for (const auto& row : rows) {
        // Copies keep one row's change out of the next. The work folder is still shared, since the
        // copied presenter holds the same path.
        RecordingPresenter presenter = presenter_;
        TestPrintRequest request = request_;
        row.change(presenter, request);
        // Failures in the builder's own steps become 54, while a code from the presenter comes
        // back unchanged: a send that returns 38 gives 38.
        EXPECT_EQ(MakeMediaTestPrint(presenter, "m", request), row.result) << row.name;
    }
}

}  // namespace
