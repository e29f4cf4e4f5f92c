// The colour-matching page and its step pages, offscreen: a run from the
// start button through step 1 and step 3 with two measurement files.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QLineEdit>
#include <QPushButton>

#include "cct_wizard_fakes.h"
#include "common/foundation/message_box.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"

namespace {

void WriteLabFile(const std::filesystem::path& file, int sets, double offset)
{
    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    cmsIT8SetSheetType(it8, "CGATS.17");
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", 3);
    cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", sets);
    cmsIT8SetDataFormat(it8, 0, "LAB_L");
    cmsIT8SetDataFormat(it8, 1, "LAB_A");
    cmsIT8SetDataFormat(it8, 2, "LAB_B");
    for (int i = 0; i < sets; ++i) {
        cmsIT8SetDataRowColDbl(it8, i, 0, i / 10.0 + offset);
        cmsIT8SetDataRowColDbl(it8, i, 1, 0.5);
        cmsIT8SetDataRowColDbl(it8, i, 2, -0.5);
    }
    ASSERT_TRUE(cmsIT8SaveToFile(it8, file.c_str()));
    cmsIT8Free(it8);
}

TEST(CctWindows, StartRunsStepOneAndStepThreeWithTypedMeasurementFiles)
{
    testsupport::TempDir dir;
    WriteLabFile(dir / "src.txt", 729, 0.0);
    WriteLabFile(dir / "dst.txt", 729, 10.0);
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);

    FakeQualitySource quality;
    CctQualityData photo;
    photo.defaultQuality = 2;
    photo.qualities = {0, 2};
    photo.frontPairs = {{0, 1}, {2, 0}};
    quality.data[0] = photo;
    FakeMediaFacts facts;
    facts.folder = dir.Path();
    CEditCustomCctDlg page(quality);
    CEditCustomCctPresenter presenter(&page, facts);
    page.show();

    bool sawStep1 = false;
    bool sawStep3 = false;
    qttest::WhenModal([&](QWidget* step1) {
        sawStep1 = step1 == page.Step1();
        EXPECT_TRUE(qttest::VisibleTextProblems(step1).empty());
        EXPECT_EQ(qttest::Find<QLineEdit>(step1, "edit5122")->text(), "3");
        qttest::WhenModal([&](QWidget* step3) {
            sawStep3 = step3 == page.Step3();
            auto* next = qttest::Find<QPushButton>(step3, "button5136");
            EXPECT_FALSE(next->isEnabled());
            qttest::Find<QLineEdit>(step3, "edit5140")->setText(QString::fromStdString((dir / "src.txt").string()));
            qttest::Find<QLineEdit>(step3, "edit5144")->setText(QString::fromStdString((dir / "dst.txt").string()));
            EXPECT_TRUE(next->isEnabled());
            EXPECT_TRUE(qttest::VisibleTextProblems(step3).empty());
            next->click();
        });
        qttest::Find<QPushButton>(step1, "button5023")->click();
    });
    qttest::Find<QPushButton>(&page, "button5003")->click();

    EXPECT_TRUE(sawStep1);
    EXPECT_TRUE(sawStep3);
    // Both files were read; the table step is not there yet and says so.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("not available"), std::string::npos);
    EXPECT_FALSE(presenter.HasSettingLog());
    SetMessageBoxService(nullptr);
}

}  // namespace
