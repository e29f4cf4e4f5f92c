// A whole test print: built from a test image and captions, made into a job
// by the generator, sent to the simulated printer through the raw port
// library, and decoded from what the printer received.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/printer_access/printer_connector.h"
#include "common/printer_access/raw_port_access.h"
#include "common/foundation/program_libraries.h"
#include "common/testprint/test_print_builder.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/testprint/testprint_test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

namespace fs = std::filesystem;

// Looks for the first job's file up to 200 times, 50 ms apart, so it gives up after about 10
// seconds. The path is returned even when the file never appeared, so the caller has to check that
// it exists before reading it.
std::filesystem::path WaitForRawJob(const std::filesystem::path& state)
{
    const fs::path file = state / "raw" / "000001.prn";
    for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return file;
}

TEST(TestPrintSim, APrintReachesThePrinterAndDecodesToTheTestImageAndCaptions)
{
    testsupport::SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());
    SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
    testsupport::TempDir work;
    testsupport::TempDir temp;
    // The temporary folder is declared before this scope, so the scope ends first and the folder
    // object outlives the variable that names it.
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path().string());
    testprint_test::ModeScope mode(0);

    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemPort, "127.0.0.1");
    data.SetItem(kDiscoverItemPortType, "1");
    PrinterConnectInfo port{};
    ASSERT_TRUE(CPrinterConnector(data).MakePortConnectInfo(&port));

    testprint_test::RecordingPresenter presenter;
    presenter.workFolder = work.Path().string();
    // Stands in for the program's own send step. The lambda holds port by reference, which works
    // because port is declared before the presenter and outlives it. Any status other than
    // CONNECT_OK becomes 37, and the busy flag is not looked at.
    presenter.send = [&port](const std::string& file) {
        bool busy = false;
        const CONNECT_STATUS sent = CQunmpuConnector(port).SendPrintFile(file, &busy);
        return sent == CONNECT_OK ? 0u : 37u;
    };

    ulvogen_test::TiffImage picture = ulvogen_test::MakeImage(240, 120, 3, 8, 2);
    ulvogen_test::PaintTestPicture(picture, 7);
    ulvogen_test::WriteTiff(work / "Default.tif", picture);

    TestPrintRequest request;
    request.purpose = 0;
    request.inputBin = "roll_1";
    request.paperSize = "UserDefinitionSize";
    // The key is looked up in the presenter's resolution map, where 0 stands for 300; a different
    // key there would change the image width expected below.
    request.quality = "0";  // 300 dpi
    request.inkLevelName = "duty2";
    request.sourceImage = (work / "Default.tif").string();
    request.captions = {"Ink duty : Level 2", "Head height : Standard", "Ink adsorption : 3"};
    request.isLastPrint = true;
    request.immediateJob = true;
    request.paperWidth = 61000;
    request.paperHeight = 30000;
    request.inputBinName = "roll_1";
    ASSERT_EQ(MakeMediaTestPrint(presenter, "0001abcd", request), 0);

    const fs::path made = work / "custom" / "TestPrint.prn";
    const fs::path received = WaitForRawJob(printer.State());
    ASSERT_TRUE(fs::exists(received));
    // The whole file is compared, so a byte added, lost or changed on the way to the printer fails
    // here before any decoding.
    EXPECT_EQ(testsupport::ReadFile(received), testsupport::ReadFile(made));

    const auto decoded = ulvogen_test::DecodeJob(received, work / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    const auto& sections = decoded.summary["sections"];
    // One section for the image and one for each of the three captions.
    ASSERT_EQ(sections.size(), 4u);

    // The test image as redrawn for the print: the 72-dpi source at 300 dpi.
    const auto image = ulvogen_test::ReadTiff(work / "custom" / "TestPrintImage.tif");
    // 240 source pixels at 72 dpi become 240 * 300 / 72 = 1000 pixels at 300 dpi.
    EXPECT_EQ(image.width, 1000u);
    EXPECT_EQ(sections[0]["rows"], image.height);
    EXPECT_EQ(sections[0]["beforeRaster"], nlohmann::json({"*p0X", "*p0Y"}));
    for (size_t plane = 0; plane < 3; ++plane) {
        const auto got = decoded.Plane(0, plane, image.width, image.height, 0xFF);
        // Checks a grid of points instead of all pixels; with 1000 columns a step of 13 gives 77
        // points in a row.
        for (uint32_t y = 0; y < image.height; y += 17) {
            for (uint32_t x = 0; x < image.width; x += 13) {
                ASSERT_EQ(got[y * image.width + x], ulvogen_test::Sample(image, x, y, static_cast<uint16_t>(plane)))
                    << "plane " << plane << " at " << x << "," << y;
            }
        }
    }

    // Each caption starts where the one before it ends.
    uint32_t offset = image.height;
    // These follow the order of request.captions and form the file names of the caption images,
    // such as TestPrintInkDutyString.tif.
    const char* names[] = {"InkDuty", "HeadHeight", "Adsorption"};
    for (size_t i = 0; i < 3; ++i) {
        const auto caption =
            ulvogen_test::ReadTiff(work / "custom" / (std::string("TestPrint") + names[i] + "String.tif"));
        // The vertical position is the sum of the heights above. With an image of 500 rows and a
        // first caption of 40, the second caption would be expected at "*p540Y".
        EXPECT_EQ(sections[i + 1]["beforeRaster"], nlohmann::json({"*p0X", "*p" + std::to_string(offset) + "Y"}))
            << names[i];
        // Section 0 is the image, so caption i is in section i + 1. The first plane alone is
        // compared.
        const auto got = decoded.Plane(i + 1, 0, caption.width, caption.height, 0xFF);
        size_t dark = 0;
        for (uint32_t y = 0; y < caption.height; ++y) {
            for (uint32_t x = 0; x < caption.width; ++x) {
                ASSERT_EQ(got[y * caption.width + x], ulvogen_test::Sample(caption, x, y, 0));
                dark += got[y * caption.width + x] < 128 ? 1 : 0;
            }
        }
        // A blank caption would pass the comparison above, since both sides would be equally
        // empty; the count of dark pixels proves that text was drawn.
        EXPECT_GT(dark, 100u) << names[i];
        offset += caption.height;
    }

    // The job's documents carry the settings of the print.
    const std::string job = testsupport::ReadFile(received);
    EXPECT_NE(job.find("<ulvo:custom_papertype>0001abcd</ulvo:custom_papertype>"), std::string::npos);
    EXPECT_NE(job.find("<ulvo:job_execution_timing>immediate</ulvo:job_execution_timing>"), std::string::npos);
    EXPECT_NE(job.find("<ulvo:cutting_type>cut</ulvo:cutting_type>"), std::string::npos);
    // Matches just the opening of the element, so the test does not depend on the account it runs
    // under.
    EXPECT_NE(job.find("<ulvo:username><![CDATA["), std::string::npos);
    SetProgramLibraryFolderForTesting(std::nullopt);
}

}  // namespace
