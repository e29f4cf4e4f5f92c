// The wizard's prints against the simulator holding the second demo
// printer: the chart of step 2 reaches the printer's raw port and decodes to
// the chart; the test print of step 4 prints through a copy of the custom
// media that is gone afterwards, and Finish writes the table into the
// custom media's LUT files.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "colormatch_fixtures.h"
#include "common/colourmatch/cct_document.h"
#include "common/colourmatch/cct_print_helpers.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_data/printer_data_presenter.h"
#include "tests/support/demo_printer.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"
#include "win/TVL/colourmatch/edit_custom_cct_step2_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step4_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"

namespace fs = std::filesystem;
using qttest::Find;

namespace {

constexpr const char* kCustom = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E02";  // Gallery Matte
constexpr const char* kBase = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000141";    // its base

fs::path WaitForRawJob(const fs::path& state, const char* name)
{
    const fs::path file = state / "raw" / name;
    qttest::WaitFor([&file] { return fs::exists(file); }, std::chrono::milliseconds(10000));
    return file;
}

class CctPrintSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OperatingMode::SetMode(1);
        ASSERT_TRUE(demo.Start(testsupport::CustomMediaOnTheRoll(kCustom, kBase)));
        doc = &demo.Doc();
        ASSERT_TRUE(demo.Select(kCustom));
        editor = std::make_unique<CEditCustomDlg>(*doc);
        ASSERT_EQ(editor->PrepareEditMedia(), 0u);

        CCctDocumentFacts facts(*doc);
        CctQualityData qualities;
        ASSERT_TRUE(facts.GetSupportQualityList(0, &qualities));
        quality = qualities.defaultQuality;
        ASSERT_EQ(doc->GetPrinterDataPresenter().PullUlvoInputbinInfoFromLogical("roll_1", &rollBin), 0);
    }
    void TearDown() override
    {
        editor.reset();
        OperatingMode::SetMode(0);
    }

    // The work folder of the custom media being edited: its prints are made there.
    fs::path EditedFolder()
    {
        CPrinterMediaPresenter* edited = GetEditCustomPresenter(*doc, kCctEditedMedia);
        return edited != nullptr ? fs::path(edited->GetMediaFolder()) : fs::path();
    }

    testsupport::TempDir dir;
    testsupport::DemoPrinter demo{dir.Path()};
    RecordingMessageBoxService& boxes = demo.boxes;
    CTVLDoc* doc = nullptr;
    std::unique_ptr<CEditCustomDlg> editor;
    int quality = 0;
    std::string rollBin;
};

// The run's record names the base media as the maker's package, kept among
// the package presenters, has it.
TEST_F(CctPrintSimTest, TheRecordNamesTheBaseMediaFromThePackage)
{
    CCctDocumentFacts facts(*doc);
    std::string id, name;
    ASSERT_TRUE(facts.BaseMedia(&id, &name));
    EXPECT_EQ(id, kBase);
    EXPECT_EQ(name, "Enhanced Matte Paper");
}

TEST_F(CctPrintSimTest, ChartReachesThePrinterAndDecodesToTheChart)
{
    CCctDocumentPrintHost host(*doc);
    CEditCustomCctStep2Dlg page;
    page.SetHost(&host);
    page.BeginRun();
    ASSERT_NE(page.Presenter(), nullptr);
    page.Presenter()->SetPriority(0);
    page.Presenter()->SetQualityValue(quality);
    page.Presenter()->SetPriorityString("Photo");
    page.Presenter()->SetQualityString("Standard");
    page.show();
    EXPECT_TRUE(qttest::VisibleTextProblems(&page).empty());
    auto* charts = Find<QListWidget>(&page, "list5130");
    ASSERT_EQ(charts->count(), 1);
    EXPECT_EQ(charts->item(0)->text().toStdString(), "CC_CHART_RGB729_0.tif");
    auto* print = Find<QPushButton>(&page, "button5031");
    EXPECT_FALSE(print->isEnabled());
    charts->item(0)->setSelected(true);
    ASSERT_TRUE(print->isEnabled());

    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(IDS_CCT_MSG_CHART_PRINTED));
    for (const MessageBoxRequest& box : boxes.shown)
        EXPECT_EQ(box.text.find(LoadUiString(IDS_TP_MSG_CONFIRM_PROTRUDE_PAPER_SIZE)), std::string::npos)
            << "the chart fits the printer's 44-inch roll";
    EXPECT_EQ(doc->selectedInputBin, "roll_1");

    const fs::path received = WaitForRawJob(demo.Sim().State(), "000001.prn");
    ASSERT_TRUE(fs::exists(received));
    const auto decoded = ulvogen_test::DecodeJob(received, dir / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    const auto& sections = decoded.summary["sections"];
    // The chart, then the line that says how it was printed.
    ASSERT_EQ(sections.size(), 2u);
    const auto image = ulvogen_test::ReadTiff(EditedFolder() / "custom" / "TestPrintImage.tif");
    EXPECT_EQ(sections[0]["rows"], image.height);
    const auto source = ulvogen_test::ReadTiff(testsupport::BinaryFolder() / "chart" / "CC_CHART_RGB729_0.tif");
    // Redrawn at the print's resolution, the chart keeps its proportions.
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, static_cast<double>(source.width) / source.height,
                0.01);
    const std::string job = testsupport::ReadFile(received);
    EXPECT_NE(job.find(kCustom), std::string::npos);
}

TEST_F(CctPrintSimTest, TestPrintUsesACopyAndFinishWritesTheCustomMediasTable)
{
    cmtest::Gamut target{cmtest::SrgbList(9, 1.0f)};
    cmtest::Gamut device{cmtest::SrgbList(9, 0.6f)};
    CCctDocumentStep4Media media(*doc);
    CCctDocumentPrintHost host(*doc);
    // The editor named its own folder by the printer and this second.
    host.now = [] { return std::time(nullptr) + 3600; };
    const std::string lutFolder = GetMiniPOPDirPath(*doc, kCctEditedMedia);
    ASSERT_FALSE(lutFolder.empty());
    const std::string before = testsupport::ReadFile(fs::path(lutFolder) / "photo.lut");
    ASSERT_EQ(before.size(), 24700u);

    CEditCustomCctStep4Dlg page;
    page.SetMedia(&media);
    int chooserShown = 0;
    page.SetTestPrint(&host, [&](QWidget*, std::string* inputBin, std::string* paperSize) {
        ++chooserShown;
        *inputBin = rollBin;
        *paperSize = "PaperSizeAuto";
        return true;
    });
    page.BeginRun();
    CctStep4Input input;
    input.priority = 0;
    input.selectedQuality = quality;
    input.srcGamut = &target.record;
    input.dstGamut = &device.record;
    input.priorityText = "Photo";
    input.qualityText = "Standard";

    bool printed = false;
    qttest::WhenModal([&](QWidget* modal) {
        auto* print = Find<QPushButton>(modal, "button5155");
        ASSERT_TRUE(print->isEnabled());
        QTest::mouseClick(print, Qt::LeftButton);
        printed = !boxes.shown.empty() && boxes.shown.back().text == LoadUiString(IDS_TP_MSG_PRINT_SENT);
        // The copy is gone once the print is done.
        EXPECT_TRUE(doc->GetTestPrintPresenterKey().empty());
        // The test print leaves the custom media's own table alone.
        EXPECT_EQ(testsupport::ReadFile(fs::path(lutFolder) / "photo.lut"), before);
        QTest::mouseClick(Find<QPushButton>(modal, "button5160"), Qt::LeftButton);
    });
    EXPECT_EQ(page.Show(input), kCctResultNext);
    page.EndRun();
    EXPECT_EQ(chooserShown, 1);
    ASSERT_TRUE(printed) << (boxes.shown.empty() ? "no box" : boxes.shown.back().text);

    const fs::path received = WaitForRawJob(demo.Sim().State(), "000001.prn");
    ASSERT_TRUE(fs::exists(received));
    const auto decoded = ulvogen_test::DecodeJob(received, dir / "decoded");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.error;
    // The picture and the nine lines of the settings it was printed with.
    EXPECT_EQ(decoded.summary["sections"].size(), 10u);

    // Finish: the custom media's LUT file holds the table now.
    const std::string after = testsupport::ReadFile(fs::path(lutFolder) / "photo.lut");
    EXPECT_EQ(after.size(), 24700u);
    EXPECT_NE(after, before);
}

}  // namespace
