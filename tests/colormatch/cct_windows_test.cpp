// The colour-matching page and its step pages, offscreen: a run from the
// start button through step 1 and step 3 with two measurement files.

#include <gtest/gtest.h>
#include <lcms2.h>


#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "cct_wizard_fakes.h"
#include "colormatch_fixtures.h"
#include "common/foundation/message_box.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/srgb_lab.h"
#include "platform/atomic_file.h"
#include "tests/support/test_support.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_preview_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step4_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step_option_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"

namespace {

// Writes `sets` Lab patches through Little CMS: L of patch i is i / 10 + offset, a and b stay
// constant. With offset 10, patch 5 has L 10.5. ASSERT_TRUE needs a void function and, when it
// fails, ends this helper but not the test that called it, which goes on to its next line.
void WriteLabFile(const std::filesystem::path& file, int sets, double offset)
{
    cmsHANDLE it8 = cmsIT8Alloc(nullptr);
    cmsIT8SetSheetType(it8, "CGATS.17");
    // The library sizes its field and data tables from these two properties, so both have to be
    // set before formats and values are stored.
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

// The step with the next modal window other than `current`.
void WhenNextModal(QWidget* current, std::function<void(QWidget*)> step)
{
    // The hook can fire while `current` is still the active modal; it then arms itself again and
    // waits for the next one. `step` is captured by copy because the hook may run after this
    // function has returned.
    qttest::WhenModal([current, step](QWidget* modal) {
        if (modal == current) {
            WhenNextModal(current, step);
        } else {
            step(modal);
        }
    });
}

// Serves step 4 from an ordinary directory: the package, the table folder and the temporary files
// are all under `folder`, so a test can inspect what was written. `folder` has to be set before
// the page runs.
struct DirectoryMedia : ICctStep4Media {
    std::filesystem::path folder;
    int restores = 0;
    std::string MiniPopDirPath(int) override { return (folder / "miniPOP_CM0001").string(); }
    std::string RadodaFilePath(int) override { return (folder / "media.radoda").string(); }
    bool RestoreMiniPop() override
    {
        // Counted so that a test can show that the run finished without asking for a restore.
        ++restores;
        return true;
    }
    bool KeepOnlySelectedQuality(int, int) override { return true; }
    std::optional<std::filesystem::path> TempFolder() override { return folder; }
    std::filesystem::path ProgramFolder() override { return folder; }
};

// The whole run from the start button: purpose and quality, both
// measurements, the options, Finish; the table is in the media's LUT
// files and the run in the settings log.
TEST(CctWindows, WizardRegistersTheTableAndLogsTheRun)
{
    testsupport::TempDir dir;
    // Nine steps per channel give 9 x 9 x 9 = 729 patches, as many as the wizard asks for. The
    // differing last argument gives the two files different contents.
    ASSERT_TRUE(testsupport::WriteSrgbGridMeasurement(dir / "src.txt", 9, 1.0f));
    ASSERT_TRUE(testsupport::WriteSrgbGridMeasurement(dir / "dst.txt", 9, 0.6f));
    cmtest::Radoda radoda;
    radoda.keys = {{0x0484AC00 | 0x11, 7}};  // photo, quality index 2
    // Key value 7 occurs in both map rows, so this one purpose and quality leads to two table
    // files; the test looks for both at the end.
    radoda.maps = {{7, 1}, {7, 2}};
    radoda.names = {"CM_PHOTO_A.lut", "CM_PHOTO_B.lut"};
    testsupport::WriteFile(dir / "media.radoda", radoda.Bytes());
    // The name has to match what MiniPopDirPath returns, as the tables are looked for in this
    // folder after the run.
    std::filesystem::create_directories(dir / "miniPOP_CM0001");
    RecordingMessageBoxService boxes;
    // The service is a global that keeps pointing at this local object, so it is set back to null
    // before `boxes` goes out of scope.
    SetMessageBoxService(&boxes);

    FakeQualitySource quality;
    CctQualityData photo;
    photo.defaultQuality = 2;
    photo.qualities = {0, 2};
    // Each pair is a quality and its front quality id: quality 0 goes with id 1 and quality 2 with
    // id 0, where id 0 leaves the choice to the slider.
    photo.frontPairs = {{0, 1}, {2, 0}};
    quality.data[0] = photo;
    FakeMediaFacts facts;
    facts.folder = dir.Path();
    DirectoryMedia media;
    media.folder = dir.Path();
    CEditCustomCctDlg page(quality);
    // Without this call the run stops after the measurements with a message, as the next test
    // shows, so it has to come before the click on the start button.
    page.SetStep4Media(&media);
    CEditCustomCctPresenter presenter(&page, facts);
    page.show();

    // The hooks are nested so that each is armed before the click that opens its page. A modal
    // page keeps the opener's click() from returning, so code placed after the click would run too
    // late.
    qttest::WhenModal([&](QWidget* step1) {
        qttest::WhenModal([&](QWidget* step3) {
            qttest::Find<QLineEdit>(step3, "edit5140")->setText(QString::fromStdString((dir / "src.txt").string()));
            qttest::Find<QLineEdit>(step3, "edit5144")->setText(QString::fromStdString((dir / "dst.txt").string()));
            // Step 3 can still be the active modal when this hook fires, hence the variant that
            // passes over it.
            WhenNextModal(step3, [&](QWidget* step4) {
                EXPECT_EQ(step4, page.Step4()) << step4->objectName().toStdString();
                EXPECT_TRUE(qttest::VisibleTextProblems(step4).empty());
                EXPECT_FALSE(qttest::Find<QPushButton>(step4, "button5155")->isEnabled());
                // Armed before the two clicks below, because the option page opens on top of step
                // 4 and holds up the click that opened it.
                WhenNextModal(step4, [&](QWidget* options) {
                    // This value is the marker looked for in the written log further down.
                    qttest::Find<QLineEdit>(options, "edit5039")->setText("-10");
                    qttest::Find<QCheckBox>(options, "check5205")->click();  // confirmed by the recorded box
                    qttest::Find<QPushButton>(options, "button1")->click();
                });
                qttest::Find<QPushButton>(step4, "button5157")->click();
                qttest::Find<QPushButton>(step4, "button5160")->click();
            });
            qttest::Find<QPushButton>(step3, "button5136")->click();
        });
        qttest::Find<QPushButton>(step1, "button5023")->click();
    });
    // Returns once the nested steps have closed the wizard, so the checks below see the finished
    // run.
    qttest::Find<QPushButton>(&page, "button5003")->click();

    // The sizes show that both tables were written; their contents are not compared here.
    EXPECT_EQ(std::filesystem::file_size(dir / "miniPOP_CM0001" / "CM_PHOTO_A.lut"), 24700u);
    EXPECT_EQ(std::filesystem::file_size(dir / "miniPOP_CM0001" / "CM_PHOTO_B.lut"), 24700u);
    EXPECT_EQ(media.restores, 0);
    ASSERT_TRUE(presenter.HasSettingLog());
    ASSERT_FALSE(boxes.shown.empty());
    // The last box is the one to compare, because the keep-black confirmation was recorded before
    // it.
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(IDS_ECC_CCT_MSG_FINISHED));
    std::string logPath;
    // The source path and the typed -10 in the log show that values from step 3 and from the
    // option page both reached the presenter.
    ASSERT_TRUE(presenter.CreateLogFile(&logPath));
    const std::string log = testsupport::ReadFile(logPath);
    EXPECT_NE(log.find((dir / "src.txt").string()), std::string::npos);
    EXPECT_NE(log.find("-10"), std::string::npos);
    SetMessageBoxService(nullptr);
}

TEST(CctWindows, StartRunsStepOneAndStepThreeWithTypedMeasurementFiles)
{
    testsupport::TempDir dir;
    WriteLabFile(dir / "src.txt", 729, 0.0);
    // The offset gives the destination other L values than the source: 10.0 to 82.8 against 0.0 to
    // 72.8.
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
    // No step 4 media is set on this page, which is what makes the run end after step 3.
    CEditCustomCctDlg page(quality);
    CEditCustomCctPresenter presenter(&page, facts);
    page.show();

    // Set from inside the hooks. Expectations in a hook that does not fire would go unnoticed, so
    // these flags prove that both pages were opened.
    bool sawStep1 = false;
    bool sawStep3 = false;
    qttest::WhenModal([&](QWidget* step1) {
        sawStep1 = step1 == page.Step1();
        EXPECT_TRUE(qttest::VisibleTextProblems(step1).empty());
        // The level shown is the quality plus one, so the default quality 2 reads as 3.
        EXPECT_EQ(qttest::Find<QLineEdit>(step1, "edit5122")->text(), "3");
        qttest::WhenModal([&](QWidget* step3) {
            sawStep3 = step3 == page.Step3();
            auto* next = qttest::Find<QPushButton>(step3, "button5136");
            // Next stays disabled until both paths are filled in. Setting the text, without
            // browsing, has to be enough to enable it.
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

// The option page: typed values move slider and spin, Cancel discards what
// changed since the last OK, the exclusive pairs and the keep-black
// confirmation act on the real check boxes.
TEST(CctWindows, OptionPageKeepsControlsInStepAndOnlyOkStores)
{
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    CEditCustomCctStepOptionDlg page;

    // One opening of the page: a fresh presenter, the step run while the page is modal, then the
    // dialog result. The step has to close the page, or exec() does not return. The presenter is
    // gone after each opening, so what comes back at the next one has to be held by the page.
    const auto open = [&page](const std::function<void()>& step) {
        CEditCustomCctStepOptionPresenter presenter(&page);
        qttest::WhenModal([&](QWidget*) { step(); });
        return page.exec();
    };
    EXPECT_EQ(open([&] {
                  EXPECT_FALSE(qttest::Find<QPushButton>(&page, "button5163")->isVisible());
                  auto* edit = qttest::Find<QLineEdit>(&page, "edit5045");
                  struct Case {
                      const char* text;
                      int slider;
                  } cases[] = {{"-7", -7}, {"abc", -7}, {" 12", 12}, {"99999999999", 12}, {"+3", 3}, {"80", 50}};
                  // The cases run in order, each starting from the value the one before left. Text
                  // that is no number ("abc") or does not fit an int (99999999999) leaves the last
                  // value, a leading blank or plus sign is accepted, and 80 is cut to the limit of
                  // 50.
                  for (const Case& c : cases) {
                      edit->setText(c.text);
                      EXPECT_EQ(qttest::Find<QSlider>(&page, "slider5048")->value(), c.slider) << c.text;
                      EXPECT_EQ(qttest::Find<QSpinBox>(&page, "spin5046")->value(), c.slider) << c.text;
                  }
                  // The other direction: moving the slider rewrites the text.
                  qttest::Find<QSlider>(&page, "slider5042")->setValue(-20);
                  EXPECT_EQ(qttest::Find<QLineEdit>(&page, "edit5039")->text(), "-20");
                  // 5174 (flag 7) while 5180 (flag 1) is ticked: refused.
                  qttest::Find<QCheckBox>(&page, "check5180")->click();
                  qttest::Find<QCheckBox>(&page, "check5174")->click();
                  EXPECT_FALSE(qttest::Find<QCheckBox>(&page, "check5174")->isChecked());
                  // Queued after the refused click, so that the answer is there for the keep-black
                  // question and not for the refusal's box. IDOK leaves the check box ticked.
                  boxes.answers.push_back(IDOK);
                  qttest::Find<QCheckBox>(&page, "check5205")->click();
                  EXPECT_TRUE(qttest::Find<QCheckBox>(&page, "check5205")->isChecked());
                  EXPECT_TRUE(qttest::VisibleTextProblems(&page).empty());
                  qttest::Find<QPushButton>(&page, "button1")->click();
              }),
              QDialog::Accepted);
    // Cyan comes from the slider moved to -20, magenta from the last typed case, 80 cut to 50.
    EXPECT_EQ(page.GetAdjustCyan(), -20);
    EXPECT_EQ(page.GetAdjustMagenta(), 50);
    // Flags count from 1 in the page's terms and from 0 here: flag 1 (5180) is index 0, the
    // refused flag 7 (5174) is index 6, and 5205 is index 9.
    EXPECT_TRUE(page.SavedFlags()[0]);
    EXPECT_FALSE(page.SavedFlags()[6]);
    EXPECT_TRUE(page.SavedFlags()[9]);
    // One box for the refused pair and one for the keep-black question.
    ASSERT_EQ(boxes.shown.size(), 2u);

    open([&] {
        EXPECT_EQ(qttest::Find<QSlider>(&page, "slider5042")->value(), -20);
        // This change and the click that unticks 5180 are both thrown away by reject().
        qttest::Find<QSlider>(&page, "slider5042")->setValue(30);
        qttest::Find<QCheckBox>(&page, "check5180")->click();
        page.reject();
    });
    EXPECT_EQ(page.GetAdjustCyan(), -20);
    EXPECT_TRUE(page.SavedFlags()[0]);
    // The stored values alone do not show that the controls are refilled. They stood at 30 and
    // unticked when the page was cancelled, so a third opening has to bring back -20 and the tick.
    open([&] {
        EXPECT_EQ(qttest::Find<QSlider>(&page, "slider5042")->value(), -20);
        EXPECT_TRUE(qttest::Find<QCheckBox>(&page, "check5180")->isChecked());
        page.reject();
    });
    SetMessageBoxService(nullptr);
}

// Stands in for the user at the save dialog: it accepts at once with `path` and keeps the file
// name the caller offered, so a test can check both.
class SaveAs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosen) override
    {
        initialName = request.initialName;
        chosen = path;
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::string path;
    std::string initialName;
};

PreviewImagePaths WritePreviewImages(const std::filesystem::path& dir)
{
    PreviewImagePaths images;
    for (size_t i = 0; i < images.paths.size(); ++i) {
        // Each image a different size, so the shown one can be told apart.
        QImage image(40 + static_cast<int>(i), 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        images.paths[i] = (dir / ("image" + std::to_string(i) + ".bmp")).string();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(image.save(QString::fromStdString(images.paths[i]), "BMP"));
    }
    return images;
}

// The preview: modes and the unadjusted toggle choose image, guide bar and
// usable controls; the choices of a close come back at the next opening;
// the shown image is saved; a missing image closes with 5245.
TEST(CctWindows, PreviewFollowsChoicesRemembersThemAndSavesTheShownImage)
{
    testsupport::TempDir dir;
    const PreviewImagePaths images = WritePreviewImages(dir.Path());
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    SaveAs saveAs;
    saveAs.path = (dir / "saved.bmp").string();
    SetFileDialogService(&saveAs);
    CEditCustomCctPreviewDlg preview;

    qttest::WhenModal([&](QWidget*) {
        // First opening, with nothing remembered: the fill mode 5215 is on, its colour list is
        // usable and 5227 is disabled.
        EXPECT_TRUE(qttest::Find<QRadioButton>(&preview, "radio5215")->isChecked());
        EXPECT_TRUE(qttest::Find<QComboBox>(&preview, "combo5216")->isEnabled());
        EXPECT_FALSE(qttest::Find<QWidget>(&preview, "static5227")->isEnabled());
        qttest::Find<QComboBox>(&preview, "combo5216")->setCurrentIndex(3);
        // Saved while fill entry 3 is shown, before the mode changes below, so the file on disk
        // has to be that image.
        qttest::Find<QPushButton>(&preview, "button5237")->click();
        // Difference mode swaps the two: the colour list goes off and 5227 comes on.
        qttest::Find<QRadioButton>(&preview, "radio5218")->click();
        EXPECT_FALSE(qttest::Find<QComboBox>(&preview, "combo5216")->isEnabled());
        EXPECT_TRUE(qttest::Find<QWidget>(&preview, "static5227")->isEnabled());
        qttest::Find<QCheckBox>(&preview, "check5214")->click();
        // With the unadjusted image chosen, saving is not offered.
        EXPECT_FALSE(qttest::Find<QPushButton>(&preview, "button5237")->isEnabled());
        EXPECT_TRUE(qttest::VisibleTextProblems(&preview).empty());
        qttest::Find<QPushButton>(&preview, "button5238")->click();
    });
    EXPECT_EQ(preview.ShowPreview(images), QDialog::Accepted);
    EXPECT_EQ(saveAs.initialName, "Preview.bmp");
    // Fill entry 3 is image 4 in the array, so the width is 40 + 4 = 44.
    EXPECT_EQ(QImage(QString::fromStdString(saveAs.path)).width(), 44);  // fill entry 3
    EXPECT_EQ(preview.Remembered().fillColour, 3);
    EXPECT_TRUE(preview.Remembered().differenceMode);
    EXPECT_TRUE(preview.Remembered().unadjusted);

    // Second opening: the fill entry comes back too, although the list is out of use in difference
    // mode.
    qttest::WhenModal([&](QWidget*) {
        EXPECT_TRUE(qttest::Find<QRadioButton>(&preview, "radio5218")->isChecked());
        EXPECT_TRUE(qttest::Find<QCheckBox>(&preview, "check5214")->isChecked());
        EXPECT_EQ(qttest::Find<QComboBox>(&preview, "combo5216")->currentIndex(), 3);
        preview.reject();
    });
    preview.ShowPreview(images);
    EXPECT_TRUE(boxes.shown.empty());

    PreviewImagePaths missing = images;
    missing.paths[0] = (dir / "gone.bmp").string();
    // No hook is armed, as there is nothing to click: the preview ends by itself with Accepted
    // after its message. If it stayed open, this call would not return.
    EXPECT_EQ(preview.ShowPreview(missing), QDialog::Accepted);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(IDS_ECC_CCT_MSG_ERR_PREVIEW_IMAGE));
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
}

// Save replaces the chosen file only with a whole copy: a full disk leaves
// the old file as it was (and says so), and a file with a second name is
// split, the other name keeping the old bytes.
TEST(CctWindows, PreviewSaveReplacesTheChosenFileOnlyWhenWhole)
{
    testsupport::TempDir dir;
    const PreviewImagePaths images = WritePreviewImages(dir.Path());
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    SaveAs saveAs;
    const std::filesystem::path saved = dir / "saved.bmp";
    saveAs.path = saved.string();
    SetFileDialogService(&saveAs);
    testsupport::WriteFile(saved, "old picture");
    // A second hard link shares the bytes of the first name. Writing into the existing file would
    // change both, so old bytes under this name at the end show that a new file took the place of
    // the chosen one.
    std::filesystem::create_hard_link(saved, dir / "second name.bmp");
    // Counted when the set-up is complete, so that a temporary file left behind by the failed save
    // would raise the number.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
    CEditCustomCctPreviewDlg preview;
    const auto saveOnce = [&] {
        // One full opening: save the shown image, then close with OK.
        qttest::WhenModal([&](QWidget*) {
            qttest::Find<QPushButton>(&preview, "button5237")->click();
            qttest::Find<QPushButton>(&preview, "button5238")->click();
        });
        preview.ShowPreview(images);
    };

    // The hook compares the path it is given with the chosen file. ENOSPC makes that write fail as
    // a full disk would, and 0 lets other files through.
    platform::SetWriteFaultHookForTesting(
        [&](const std::filesystem::path& file, size_t, size_t) { return file == saved ? ENOSPC : 0; });
    saveOnce();
    // Cleared at once, since the hook refers to locals and the second save has to go through.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(testsupport::ReadFile(saved), "old picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), entries);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(IDS_ECC_CCT_MSG_ERR_SAVE_PREVIEW));

    // Same page and same target without the fault: the box count stays at 1 and the file now loads
    // as an image.
    saveOnce();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(QImage(QString::fromStdString(saveAs.path)).isNull());
    EXPECT_EQ(testsupport::ReadFile(dir / "second name.bmp"), "old picture");
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
}

}  // namespace
