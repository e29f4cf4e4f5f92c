// The test print and the calibration run of a custom media from its editor,
// offscreen against the simulator holding the second demo printer: two ink
// levels are printed and each reaches the printer's raw port as a job that
// decodes to the image and its caption lines; a calibration run stores what
// the printer measured.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "common/document/tvl_doc.h"
#include "common/custom_media_editor/select_inputbin.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"
#include "common/testprint/test_print_builder.h"
#include "tests/support/demo_printer.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"
#include "win/TVL/editors/calibration_pages_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/test_print_dlg.h"

namespace fs = std::filesystem;
using qttest::Find;

namespace {

constexpr const char* kCustom = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E02";  // Gallery Matte
constexpr const char* kBase = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000141";    // its base

// A value as the printer writes it in its measurement files.
std::string Le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

class TestPrintWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.Start(testsupport::CustomMediaOnTheRoll(kCustom, kBase)));
        doc = &demo.Doc();
        ASSERT_TRUE(demo.Select(kCustom));
        editor = std::make_unique<CEditCustomDlg>(*doc);
        ASSERT_EQ(editor->PrepareEditMedia(), 0u);
        doc->selectedInputBin = "roll_1";
        doc->selectedPaperSize = "PaperSizeAuto";
    }
    void TearDown() override { editor.reset(); }

    // An editor page over the edited media, shown, polling the printer on
    // the test's clock while each of its patterns prints for `polls` polls.
    template <typename Page>
    std::unique_ptr<Page> ShownPage(int polls)
    {
        testsupport::WriteFile(dir / "state" / "maintenance.ini",
                               "[testprint]\npolls=" + std::to_string(polls) + "\n");
        EditorPrintServices services = DefaultEditorPrintServices();
        services.clock = &clock;
        auto page = std::make_unique<Page>(*doc, nullptr, services);
        if (!page->Initialise()) {
            ADD_FAILURE() << (boxes.shown.empty() ? "" : boxes.shown.back().text);
            return nullptr;
        }
        page->show();
        return page;
    }

    testsupport::TempDir dir;
    testsupport::DemoPrinter demo{dir.Path()};
    RecordingMessageBoxService& boxes = demo.boxes;
    CTVLDoc* doc = nullptr;
    std::unique_ptr<CEditCustomDlg> editor;
    platform::ManualClock clock;
};

TEST_F(TestPrintWindowsTest, TwoInkLevelsReachThePrinterAndDecode)
{
    // The head height chosen on the print-settings page, one the printer names.
    CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
    ASSERT_NE(working, nullptr);
    ASSERT_EQ(working->PutMitParam(kCustom, CMitData::MitParamId(29), "2"), 0u);
    TestPrintArguments arguments;
    ASSERT_EQ(MakeTestPrintArguments(*doc, {1, 0, 0}, &arguments), 0u);
    CTestPrintDlg dialog(*doc, arguments);
    dialog.Presenter().clock = &clock;
    dialog.Presenter().programFolder = testsupport::BinaryFolder().string();
    // The media-group files come from the maker's package, which this test
    // has not installed; the rest of the print is the program's.
    std::vector<TestPrintRequest> requests;
    dialog.Presenter().builder = [&requests](ITestPrintLevelPresenter& level, const std::string& mediaId,
                                             const TestPrintRequest& request) {
        requests.push_back(request);
        bool tempBuffer = false;
        bool last = request.isLastPrint;
        return MakeTestPrint(level, mediaId, request.purpose, request.reserved, request.inputBin, request.paperSize,
                             request.quality, "", tempBuffer, request.sourceImage, request.captions, last,
                             request.immediateJob, request.paperWidth, request.paperHeight, request.marginTop,
                             request.marginLeft, request.marginBottom, request.marginRight, request.fileNameCaption,
                             request.inputBinName, request.outputBin);
    };
    ASSERT_TRUE(dialog.Initialise()) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    dialog.show();
    for (int box = 1481; box <= 1486; ++box) Find<QCheckBox>(&dialog, ("check" + std::to_string(box)).c_str())->setChecked(false);
    Find<QCheckBox>(&dialog, "check1482")->setChecked(true);
    Find<QCheckBox>(&dialog, "check1484")->setChecked(true);
    auto* print = Find<QPushButton>(&dialog, "button1215");
    ASSERT_TRUE(print->isEnabled());

    boxes.shown.clear();
    boxes.answers = {IDYES};
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[0].text.find("Number of test prints: 2."), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[1].text, LoadUiString(kTpMsgSent));

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].inkLevelName, "duty5");
    EXPECT_EQ(requests[1].inkLevelName, "duty3");
    EXPECT_FALSE(requests[0].isLastPrint);
    EXPECT_TRUE(requests[1].isLastPrint);
    EXPECT_EQ(requests[0].paperSize, "UserDefinitionSize");
    EXPECT_EQ(requests[0].sourceImage, (testsupport::BinaryFolder() / "Default.tif").string());
    ASSERT_EQ(requests[1].captions.size(), 3u);
    EXPECT_EQ(requests[1].captions[0], LoadUiString(1611) + " : " + LoadUiString(1484));
    for (const char* job : {"000001.prn", "000002.prn"}) {
        const fs::path received = demo.Sim().State() / "raw" / job;
        ASSERT_TRUE(fs::exists(received)) << job;
        const auto decoded = ulvogen_test::DecodeJob(received, dir / (std::string("decoded-") + job));
        ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
        // The image, then the ink level, head height and ink adsorption lines.
        EXPECT_EQ(decoded.summary["sections"].size(), 4u) << job;
    }
}

// A picture as wide as the old misread of a 44-inch roll (the roll's width
// in 1/100 mm taken for tenths) fits the roll: no question whether it may
// extend beyond the paper, and it is the print's image.
TEST_F(TestPrintWindowsTest, APictureOfAFewCentimetresFitsTheFortyFourInchRoll)
{
    class ChosenFile : public IFileDialogService {
    public:
        int ShowFileDialog(const FileDialogRequest&, std::string& chosen) override
        {
            chosen = path;
            return IDOK;
        }
        std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
        std::string path;
    } files;
    // 315 pixels at the 72 dpi of a picture that names none: 111 mm, which
    // the print's layout rounds up to 12 cm.
    files.path = (dir / "wide.tif").string();
    ulvogen_test::TiffImage image = ulvogen_test::MakeImage(315, 60, 3, 8, 2);
    ulvogen_test::PaintTestPicture(image, 7);
    ulvogen_test::WriteTiff(files.path, image);
    SetFileDialogService(&files);
    TestPrintArguments arguments;
    ASSERT_EQ(MakeTestPrintArguments(*doc, {1, 0, 0}, &arguments), 0u);
    CTestPrintDlg dialog(*doc, arguments);
    dialog.Presenter().clock = &clock;
    dialog.Presenter().programFolder = testsupport::BinaryFolder().string();
    ASSERT_TRUE(dialog.Initialise()) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    dialog.show();
    Find<QRadioButton>(&dialog, "radio1213")->setChecked(true);
    auto* browse = Find<QPushButton>(&dialog, "button1217");
    ASSERT_TRUE(browse->isEnabled());
    boxes.shown.clear();
    QTest::mouseClick(browse, Qt::LeftButton);
    SetFileDialogService(nullptr);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    EXPECT_EQ(dialog.Presenter().ImagePath(), files.path);
}

// The line-feed adjustment takes its input bin from the line-feed pattern
// the printer lists: the roll. A printer that lists no line-feed pattern
// has no bin for it: the page says so and starts nothing.
TEST_F(TestPrintWindowsTest, LineFeedAdjustmentOffersTheBinsOfThePrintersPattern)
{
    const std::unique_ptr<CEditCustomLfDlg> shown = ShownPage<CEditCustomLfDlg>(1);
    ASSERT_NE(shown, nullptr);
    CEditCustomLfDlg& page = *shown;
    auto* start = Find<QPushButton>(&page, "button1122");

    std::vector<std::vector<std::string>> offered;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&offered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != "CSelectInputbinDlg") return;
        auto* bins = Find<QComboBox>(modal, "list1258");
        offered.emplace_back();
        for (int i = 0; i < bins->count(); ++i) offered.back().push_back(bins->itemText(i).toStdString());
        QTest::mouseClick(Find<QPushButton>(modal, "button1"), Qt::LeftButton);
    });
    accept.start(20);
    boxes.shown.clear();
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(offered, (std::vector<std::vector<std::string>>{{LoadUiString(1631)}}));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(kLfMsgFinished));
    EXPECT_EQ(doc->selectedInputBin, "roll_1");

    // The printer without the pattern, as the document reads it anew.
    const fs::path capability = dir / "state" / "maintenance_capability.xml";
    std::string text = testsupport::ReadFile(capability);
    const size_t from = text.find("<ulvo:type value=\"lf_adjust\">");
    ASSERT_NE(from, std::string::npos);
    text.erase(from, text.find("</ulvo:type>", from) + std::string("</ulvo:type>").size() - from);
    testsupport::WriteFile(capability, text);
    CPrinterDataPresenter data;
    ASSERT_EQ(data.GetPrinterCapabilityData(demo.Record()), 0);
    doc->SetPrinterDataPresenter(data);
    offered.clear();
    boxes.shown.clear();
    QTest::mouseClick(start, Qt::LeftButton);
    accept.stop();
    EXPECT_TRUE(offered.empty()) << "no dialog without a bin to offer";
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(kMsgNoInputbinForAdjustment)) << "the start ends there";
    EXPECT_EQ(boxes.shown.back().parent, static_cast<WindowHandle>(&page))
        << "the page owns the box, as the dialog it would have opened is not up";
}

// Every adjustment of an editing stores what the printer measured on its
// pattern then: a second run's automatic media distinction replaces the
// first run's, though the first run's file is still in the exchange folder.
TEST_F(TestPrintWindowsTest, ASecondLineFeedAdjustmentStoresThePrintersNewMeasurement)
{
    const std::unique_ptr<CEditCustomLfDlg> shown = ShownPage<CEditCustomLfDlg>(1);
    ASSERT_NE(shown, nullptr);
    CEditCustomLfDlg& page = *shown;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == "CSelectInputbinDlg")
            QTest::mouseClick(Find<QPushButton>(modal, "button1"), Qt::LeftButton);
    });
    accept.start(20);
    CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
    ASSERT_NE(working, nullptr);
    fs::create_directories(dir / "state" / "resources");
    for (const uint32_t measured : {1200u, 1350u}) {
        testsupport::WriteFile(dir / "state" / "resources" / "auto_distinction", Le32(measured) + Le32(340) + Le32(270));
        boxes.shown.clear();
        QTest::mouseClick(Find<QPushButton>(&page, "button1122"), Qt::LeftButton);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, LoadUiString(kLfMsgFinished));
        std::string stored;
        ASSERT_EQ(working->PullMitParam(kCustom, CMitData::MitParamId(43), stored), 0u);
        EXPECT_EQ(stored, std::to_string(measured));
    }
    accept.stop();
}

// A calibration-target run from its page: the roll chosen in the input-bin
// dialog, the line-feed pattern and the target printed by the simulator,
// which reports each job processing for a few polls; the polls wait on the
// injected clock. What the printer measured ends up in the working copy.
TEST_F(TestPrintWindowsTest, CalibrationRunStoresThePrintersResults)
{
    const std::string lineFeed(360, '\x07');
    fs::create_directories(dir / "state" / "resources");
    testsupport::WriteFile(dir / "state" / "resources" / "lf_adjust", lineFeed);
    testsupport::WriteFile(dir / "state" / "resources" / "calibration_target", Le32(6) + "TARGET" + Le32(3) + "INK");

    CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
    ASSERT_NE(working, nullptr);
    ASSERT_EQ(working->PutMitParam(kCustom, CMitData::MitParamId(4), "0"), 0u);
    // The media takes a calibration of its own.
    ASSERT_EQ(working->PutMitParam(kCustom, custommit::kColorCalibrationKind, "1"), 0u);
    const std::unique_ptr<CEditCustomCaribrationDlg> shown = ShownPage<CEditCustomCaribrationDlg>(3);
    ASSERT_NE(shown, nullptr);
    CEditCustomCaribrationDlg& page = *shown;
    auto* start = Find<QPushButton>(&page, "button1124");
    ASSERT_TRUE(start->isEnabled());

    // The input-bin dialog is taken as it comes up, with what it offers first.
    int binDialogs = 0;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&binDialogs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != "CSelectInputbinDlg") return;
        ++binDialogs;
        QTest::mouseClick(Find<QPushButton>(modal, "button1"), Qt::LeftButton);
    });
    accept.start(20);
    boxes.shown.clear();
    const auto started = clock.Now();
    QTest::mouseClick(start, Qt::LeftButton);
    accept.stop();

    EXPECT_EQ(binDialogs, 1);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(kCalibMsgFinished)) << "the run's end";
    EXPECT_GE(clock.Now() - started, 2 * kCalibPollInterval) << "each pattern was polled while printing";
    std::string done;
    ASSERT_EQ(working->PullMitParam(kCustom, CMitData::MitParamId(4), done), 0u);
    EXPECT_EQ(done, "1");
    CMiniPOP media;
    ASSERT_EQ(working->PullMiniPop(kCustom, media), 0u);
    const auto& binary = media.GetMitData().GetBinaryParams();
    ASSERT_EQ(binary.count(CMitData::FEED_ADJUST_ALL), 1u);
    EXPECT_EQ(std::string(binary.at(CMitData::FEED_ADJUST_ALL).begin(), binary.at(CMitData::FEED_ADJUST_ALL).end()),
              lineFeed);
    const fs::path folder = MiniPopFolderOf(media);
    EXPECT_EQ(testsupport::ReadFile(folder / kCalibrationTargetFileName), "TARGET");
    EXPECT_EQ(testsupport::ReadFile(folder / kInkSpecificationFileName), "INK");
    std::string year;
    ASSERT_EQ(working->PullMitParam(kCustom, CMitData::MitParamId(10), year), 0u);
    EXPECT_GE(std::atoi(year.c_str()), 2023) << "the calibration is dated";
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
