// The test-print dialog's rules: the slider's allowed positions and its
// snapping, the fit of an image on the paper of the bin, and what a run
// takes as the confirmation shows it.
#include <gtest/gtest.h>

#include "common/custom_media_editor/test_print_dialog.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace {

TEST(TestPrintDialog, SliderSnapsToAnAllowedPosition)
{
    EXPECT_EQ(AllowedSliderPositions({0, 1}), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(AllowedSliderPositions({}), (std::set<int>{1, 2, 3, 4, 5}));
    struct Case {
        int position, accepted;
        std::vector<int> disallowed;
        int snapped;
    };
    const Case cases[] = {
        {5, 2, {0, 1}, 3},     // dragged to 5 from 2: back to the nearest allowed towards 2
        {4, 3, {0, 1}, 3},
        {1, 4, {4, 3}, 3},     // below: walks up
        {2, 2, {}, 2},
        {5, 5, {0}, 5},        // nothing allowed between: stays on the accepted one
        {1, 5, {0, 1, 2, 3, 4}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapSliderPosition(c.position, c.accepted, AllowedSliderPositions(c.disallowed)), c.snapped)
            << c.position << " from " << c.accepted;
    }
}

TEST(TestPrintDialog, ImageFitIsComputedSigned)
{
    PaperArea a4;
    a4.width = 21000;
    a4.length = 29700;
    a4.top = a4.bottom = a4.left = a4.right = 300;
    EXPECT_TRUE(ImageFitsPaper(204, 291, a4, false));
    EXPECT_FALSE(ImageFitsPaper(205, 291, a4, false));
    EXPECT_FALSE(ImageFitsPaper(204, 292, a4, false));
    // On a roll only the width counts.
    EXPECT_TRUE(ImageFitsPaper(204, 5000, a4, true));
    EXPECT_FALSE(ImageFitsPaper(205, 10, a4, true));
    // Margins wider than the paper: nothing fits (no wrap to a huge width).
    PaperArea narrow;
    narrow.width = 500;
    narrow.length = 500;
    narrow.left = narrow.right = 400;
    EXPECT_FALSE(ImageFitsPaper(0, 0, narrow, false));
    EXPECT_FALSE(ImageFitsPaper(1, 1, narrow, true));
}

TEST(TestPrintDialog, PrintSizes)
{
    TestPrintLayout need;
    need.widthMm = 200;
    need.lengthMm = 250;
    need.totalLengthMetres = 0.75;
    need.totalLengthInches = 29;
    PaperArea sheet;
    sheet.width = 21000;
    sheet.length = 29700;

    // Three levels on sheets 297 mm long.
    TestPrintSizes sizes = ComputeTestPrintSizes(false, 3, need, sheet, "iso_a4_210x297mm");
    EXPECT_EQ(sizes.prints, 3);
    EXPECT_EQ(sizes.paperSizeName, "iso_a4_210x297mm");
    EXPECT_EQ(sizes.storedLength, 29700);
    EXPECT_EQ(sizes.shownLengthMm, 250);
    EXPECT_DOUBLE_EQ(sizes.totalMetres, 0.891);
    EXPECT_EQ(sizes.totalInches, 35);
    EXPECT_EQ(sizes.storedWidth, 20000);

    // A roll 610 mm wide while 700 mm are needed.
    need.widthMm = 700;
    PaperArea roll;
    roll.width = 61000;
    sizes = ComputeTestPrintSizes(true, 2, need, roll, "a0");
    EXPECT_EQ(sizes.paperSizeName, "UserDefinitionSize");
    EXPECT_EQ(sizes.prints, 1);
    EXPECT_EQ(sizes.shownWidthMm, 610);
    EXPECT_EQ(sizes.storedWidth, 61000);
    EXPECT_EQ(sizes.storedLength, 25000);
    EXPECT_DOUBLE_EQ(sizes.totalMetres, 0.75);
    EXPECT_EQ(sizes.totalInches, 29);

    // No paper reported: the needed sizes are shown and stored.
    sizes = ComputeTestPrintSizes(false, 1, need, PaperArea{}, "iso_a4_210x297mm");
    EXPECT_EQ(sizes.storedWidth, 70000);
    EXPECT_EQ(sizes.storedLength, 25000);
    EXPECT_EQ(sizes.shownLengthMm, 250);

    // A sheet shorter than the print shows the sheet.
    PaperArea shortSheet;
    shortSheet.width = 80000;
    shortSheet.length = 20000;
    sizes = ComputeTestPrintSizes(false, 2, need, shortSheet, "x");
    EXPECT_EQ(sizes.shownLengthMm, 200);
    EXPECT_EQ(sizes.storedLength, 20000);
    EXPECT_DOUBLE_EQ(sizes.totalMetres, 0.4);
}

TEST(TestPrintDialog, ConfirmationCarriesTheEightValuesAndTheNote)
{
    const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    ASSERT_TRUE(english.has_value());
    SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    TestPrintSizes sizes;
    sizes.shownWidthMm = 254;
    sizes.shownLengthMm = 508;
    sizes.prints = 3;
    sizes.totalMetres = 0.891;
    sizes.totalInches = 35;
    const std::string text = TestPrintConfirmationText(3, sizes, false);
    for (const char* part : {"254", "10.0", "508", "20.0", "0.891", "35"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(text.find(LoadUiString(kTpMsgFrontNote)), std::string::npos);
    EXPECT_NE(TestPrintConfirmationText(3, sizes, true).find("\n\n" + LoadUiString(kTpMsgFrontNote)),
              std::string::npos);
    SetUiTexts(nullptr);
}

TEST(TestPrintDialog, AFailedPrintNamesThePrintAndCountsAsTheAdjustmentFailure)
{
    struct Usage : IUsageEventSender {
        void SendEvent(int, const std::map<int, std::string>& parameters) override
        {
            ids.push_back(parameters.at(kUsageParamErrorId));
        }
        std::vector<std::string> ids;
    } usage;
    const auto english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    ASSERT_TRUE(english.has_value());
    SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    SetUsageEventSender(&usage);
    ShowTestPrintError(nullptr, kTestPrintMsgFailed);
    ShowTestPrintError(nullptr, 1329);
    SetUsageEventSender(nullptr);
    SetMessageBoxService(nullptr);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Not the band adjustment's words, but its id in the usage events.
    EXPECT_EQ(boxes.shown[0].text, "The print could not be made or sent to the printer.");
    EXPECT_EQ(boxes.shown[0].caption, LoadUiString(kErrorCaptionId));
    EXPECT_EQ(boxes.shown[0].style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes.shown[1].text, LoadUiString(1329));
    EXPECT_EQ(usage.ids, (std::vector<std::string>{"1348", "1329"}));
    SetUiTexts(nullptr);
}

}  // namespace
