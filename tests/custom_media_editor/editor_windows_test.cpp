// The custom media windows offscreen against the simulator holding the demo
// printer's media: a custom media is made from a base media, named, its
// print settings changed and saved, then renamed. What the main form does
// between the windows (sending the media, sending the names) is done here
// with the presenter's own sends; the printer is then read anew.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/test_print_media.h"
#include "common/custom_media_editor/custom_media_save.h"
#include "common/custom_media_editor/test_print_dialog.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/model/file_name_substitution.h"
#include "common/printer_data/printer_data_host.h"
#include "platform/clock.h"
#include "tests/support/demo_printer.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"
#include "win/TVL/editors/custom_parameter_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/icc_page_dlg.h"
#include "win/TVL/editors/ink_page_dlg.h"
#include "win/TVL/editors/media_name_dlgs.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/editors/test_print_dlg.h"

namespace fs = std::filesystem;
using qttest::Find;

namespace {

constexpr const char* kBase = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000122";  // Premium Glossy 250
// A custom media the demo printer holds, made from that base media.
constexpr const char* kCustomGlossy = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E01";

// The file the user picks in the next file dialog.
class ChosenFile : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest&, std::string& chosen) override
    {
        chosen = path;
        return path.empty() ? IDCANCEL : IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::string path;
};

class EditorWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFileDialogService(&files);
        ASSERT_TRUE(demo.Start(PrinterOptions()));
        doc = &demo.Doc();
        printer = &demo.Printer();
    }
    virtual testsupport::DemoPrinterOptions PrinterOptions() const
    {
        testsupport::DemoPrinterOptions options;
        options.packageMedia = {kBase};
        return options;
    }
    void TearDown() override { SetFileDialogService(nullptr); }

    // The printer's media as a new reading finds them.
    std::unique_ptr<CPrinterMediaPresenter> ReadPrinter()
    {
        auto fresh = std::make_unique<CPrinterMediaPresenter>(demo.Record(), dir.Path().string(),
                                                              (dir / ("read" + std::to_string(++reads))).string(),
                                                              true, false);
        const int32_t language = LANGUAGE_EN;
        EXPECT_EQ(fresh->ReceiveLatestMediaData(&language, true), 0);
        return fresh;
    }
    // The profile the media names for photo prints.
    static std::string PhotoProfileName(const CMediaPresenter& presenter, const std::string& key)
    {
        std::string name;
        if (!PullIccProfileName(presenter, key, name, 0, false)) return "(none)";
        return name;
    }
    std::string PrinterProfileName(const std::string& key) { return PhotoProfileName(*ReadPrinter(), key); }
    // Shows the prepared editor and imports the file on its ICC page.
    void ImportProfile(CEditCustomDlg& editor, const fs::path& profile)
    {
        editor.show();
        ASSERT_NE(editor.IccPage(), nullptr);
        files.path = profile.string();
        QTest::mouseClick(Find<QPushButton>(editor.IccPage(), "button1125"), Qt::LeftButton);
        ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.back().text;
        EXPECT_EQ(Find<QLineEdit>(editor.IccPage(), "edit1198")->text().toStdString(), profile.string());
    }
    // A custom media made from the base media in the base-media dialog,
    // not named yet: its key.
    void ChooseBaseMedia(std::string* created)
    {
        CSelectBaseMediaDlg choose(*doc);
        choose.show();
        const std::vector<std::string>& ids = choose.Presenter().RowMediaIds();
        auto* media = Find<QTreeWidget>(&choose, "list1159");
        ASSERT_NE(media, nullptr);
        const auto at = std::find(ids.begin(), ids.end(), kBase);
        ASSERT_NE(at, ids.end());
        media->setCurrentItem(media->topLevelItem(static_cast<int>(at - ids.begin())));
        boxes.answers = {IDYES, IDYES};
        QTest::mouseClick(Find<QPushButton>(&choose, "button1163"), Qt::LeftButton);
        ASSERT_EQ(choose.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
        CServerMediaPresenter* package = nullptr;
        ASSERT_TRUE(doc->GetServerMediaPresenter("package", &package));
        ASSERT_FALSE(package->GetConvertedMediaIdList().empty());
        *created = package->GetConvertedMediaIdList().front();
    }
    // The file of a reference set's file name as the package store keeps it.
    static fs::path StoredFile(const std::string& plain)
    {
        const std::string name = fs::path(plain).filename().string();
        std::string stored(name.size() + 1, '\0');
        SubstituteChars(name.size(), name.data(), stored.data());
        stored.resize(name.size());
        return fs::path(plain).parent_path() / stored;
    }
    // The same, sent to the printer as the update after the naming does.
    void MakeCustomMediaOnThePrinter(std::string* created)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseBaseMedia(created));
        CServerMediaPresenter* package = nullptr;
        ASSERT_TRUE(doc->GetServerMediaPresenter("package", &package));
        CMiniPOP made;
        ASSERT_EQ(package->PullMiniPop(*created, made), 0u);
        ASSERT_EQ(printer->SendMedia(made.GetArchivePath(), false, LANGUAGE_EN, false), 0);
    }
    static void Type(QLineEdit* edit, const char* text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    testsupport::TempDir dir;
    testsupport::DemoPrinter demo{dir.Path()};
    RecordingMessageBoxService& boxes = demo.boxes;
    ChosenFile files;
    CTVLDoc* doc = nullptr;
    CPrinterMediaPresenter* printer = nullptr;
    int reads = 0;
};

TEST_F(EditorWindowsTest, CreateEditAndRenameACustomMedia)
{
    std::string created;
    ASSERT_NO_FATAL_FAILURE(ChooseBaseMedia(&created));
    CServerMediaPresenter* package = nullptr;
    ASSERT_TRUE(doc->GetServerMediaPresenter("package", &package));

    // Its names: a name another media has is refused, then a new one is taken.
    CDecideMediaNamePresenter naming(*doc);
    CDecideMediaNameDlg name(naming);
    ASSERT_TRUE(name.Initialise());
    name.show();
    auto* panel = Find<QLineEdit>(&name, "edit1063");
    auto* driver = Find<QLineEdit>(&name, "edit1065");
    EXPECT_FALSE(panel->text().isEmpty()) << "a copy name is proposed";
    Type(panel, "Premium Glossy 250");
    boxes.shown.clear();
    QTest::mouseClick(Find<QPushButton>(&name, "button1083"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1335));
    Type(panel, "Studio Proof");
    Type(driver, "Studio Proof");
    EXPECT_EQ(Find<QLineEdit>(&name, "edit1069")->text(), "Studio Proof") << "the English name follows";
    QTest::mouseClick(Find<QPushButton>(&name, "button1083"), Qt::LeftButton);
    ASSERT_EQ(name.result(), QDialog::Accepted);

    CMiniPOP made;
    ASSERT_EQ(package->PullMiniPop(created, made), 0u);
    ASSERT_EQ(printer->SendMedia(made.GetArchivePath(), false, LANGUAGE_EN, false), 0);

    // Its print settings: another head height, written through and saved.
    ASSERT_TRUE(demo.Select(created));
    CEditCustomDlg editor(*doc);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    editor.SelectTab(2);
    editor.show();
    auto* head = Find<QComboBox>(&editor, "list1193");
    ASSERT_NE(head, nullptr);
    ASSERT_GT(head->count(), 1);
    CPrinterMediaPresenter* working = editor.Presenter().WorkingPresenter();
    ASSERT_NE(working, nullptr);
    ASSERT_NE(editor.RollPage(), nullptr);
    const auto headParameter = CMitData::MitParamId(editor.RollPage()->Presenter().HeadHeightMitParameter());
    std::string before, headHeight;
    ASSERT_EQ(working->PullMitParam(created, headParameter, before), 0u);
    const int chosen = head->currentIndex() == 1 ? 2 : 1;
    head->setCurrentIndex(chosen);
    ASSERT_EQ(working->PullMitParam(created, headParameter, headHeight), 0u);
    EXPECT_NE(headHeight, before) << "written through";
    boxes.answers = {IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    CMiniPOP edited;
    ASSERT_EQ(working->PullMiniPop(created, edited), 0u);
    ASSERT_EQ(printer->SendMedia(edited.GetArchivePath(), false, LANGUAGE_EN, false), 0);

    auto read = ReadPrinter();
    std::string panelName, driverName;
    ASSERT_EQ(read->GetMediaNamebyMediaID(created, panelName, driverName, LANGUAGE_EN), 0u);
    EXPECT_EQ(panelName, "Studio Proof");
    // The printer keeps the chosen head height: this model's media files
    // have no lift lever, so the choice must not go there.
    std::string held;
    ASSERT_EQ(read->PullMitParam(created, headParameter, held), 0u);
    EXPECT_EQ(held, headHeight);

    // The settings list of the media being edited.
    CCustomParameterDlg list(*doc, 2, created);
    EXPECT_GT(list.RowCount(), 10);
    {
        const int32_t language = LANGUAGE_EN;
        ASSERT_EQ(printer->ReceiveLatestMediaData(&language, true), 0);
        ASSERT_TRUE(demo.Select(created));
        CEditCustomDlg again(*doc);
        ASSERT_EQ(again.PrepareEditMedia(), 0u);
        again.SelectTab(2);
        again.show();
        EXPECT_EQ(Find<QComboBox>(&again, "list1193")->currentIndex(), chosen)
            << "the next editing shows the head height the printer holds";
        boxes.answers = {IDYES};
        again.reject();
    }

    // A rename reaches the printer with the table update.
    ASSERT_TRUE(demo.Select(created));
    CEditMediaNameDlg rename(*doc);
    ASSERT_TRUE(rename.Initialise());
    rename.show();
    Type(Find<QLineEdit>(&rename, "edit1152"), "Studio Proof II");
    Type(Find<QLineEdit>(&rename, "edit1154"), "Studio Proof Two");
    QTest::mouseClick(Find<QPushButton>(&rename, "button1"), Qt::LeftButton);
    ASSERT_EQ(rename.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    ASSERT_TRUE(rename.IsNameChanged());
    ASSERT_EQ(printer->UpdateEditMediaTable(LANGUAGE_EN), 0);
    read = ReadPrinter();
    ASSERT_EQ(read->GetMediaNamebyMediaID(created, panelName, driverName, LANGUAGE_EN), 0u);
    EXPECT_EQ(panelName, "Studio Proof II");
    EXPECT_EQ(driverName, "Studio Proof Two");
}

// An imported profile lives in the editor's working copy: a save writes
// it into the media's files, which the printer then takes; a cancel leaves
// the printer's media and the next editing without it.
TEST_F(EditorWindowsTest, AnImportedProfileIsSavedWithTheMediaAndDroppedOnCancel)
{
    const std::string before = PrinterProfileName(kCustomGlossy);
    const fs::path studio = dir / "Studio.icc";
    testsupport::WriteFile(studio, testsupport::OutputRgbProfile(4000));
    const fs::path other = dir / "Other.icc";
    testsupport::WriteFile(other, testsupport::OutputRgbProfile(3000));

    ASSERT_TRUE(demo.Select(kCustomGlossy));
    // Each editing gets a working folder of its own.
    uint64_t seconds = 1000;
    const auto clock = [&seconds] { return ++seconds; };
    {
        CEditCustomDlg editor(*doc, nullptr, clock);
        ASSERT_EQ(editor.PrepareEditMedia(), 0u);
        ImportProfile(editor, other);
        boxes.answers = {IDYES};
        editor.reject();
        ASSERT_EQ(editor.result(), QDialog::Rejected);
        EXPECT_EQ(boxes.shown.back().text, LoadUiString(kEditMsgConfirmCancel));
    }
    EXPECT_EQ(PrinterProfileName(kCustomGlossy), before);

    boxes.shown.clear();
    CEditCustomDlg editor(*doc, nullptr, clock);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    CPrinterMediaPresenter* working = editor.Presenter().WorkingPresenter();
    EXPECT_EQ(PhotoProfileName(*working, kCustomGlossy), before) << "the cancelled import is not in the next editing";

    ImportProfile(editor, studio);
    boxes.answers = {IDYES, IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    EXPECT_EQ(editor.IccPage()->Presenter().ShownFiles().at(0), studio.string())
        << "ink levels unchanged: the import stays";
    CMiniPOP saved;
    ASSERT_EQ(working->PullMiniPop(kCustomGlossy, saved), 0u);
    ASSERT_EQ(printer->SendMedia(saved.GetArchivePath(), false, LANGUAGE_EN, false), 0);
    EXPECT_EQ(PrinterProfileName(kCustomGlossy), "Studio.icc");
}

// A changed ink level resets the media's profiles at the save: the ICC page
// forgets its import then.
TEST_F(EditorWindowsTest, AnInkLevelChangeDropsTheImportAtTheSave)
{
    const fs::path studio = dir / "Studio.icc";
    testsupport::WriteFile(studio, testsupport::OutputRgbProfile(4000));
    ASSERT_TRUE(demo.Select(kCustomGlossy));
    CEditCustomDlg editor(*doc);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    ImportProfile(editor, studio);
    ASSERT_FALSE(editor.IccPage()->Presenter().ShownFiles().at(0).empty());

    editor.SelectTab(2);
    auto* photo = Find<QComboBox>(&editor, "list1531");
    ASSERT_NE(photo, nullptr);
    ASSERT_GT(photo->count(), 1);
    photo->setCurrentIndex(photo->currentIndex() == 0 ? 1 : 0);
    boxes.answers = {IDYES, IDYES, IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    EXPECT_TRUE(editor.Presenter().InkUseChanged());
    for (const auto& [purpose, file] : editor.IccPage()->Presenter().ShownFiles())
        EXPECT_TRUE(file.empty()) << purpose;
}

}  // namespace

// The maker's package of the model in the program's package store, as the
// demo files it, and the printer's roll found by the search.
class StoredPackageEditorTest : public EditorWindowsTest {
protected:
    testsupport::DemoPrinterOptions PrinterOptions() const override
    {
        testsupport::DemoPrinterOptions options;
        options.storedPackage = true;
        options.discovered = true;
        return options;
    }
};

// A custom media of a base media that declares ink levels takes another
// level from the package's ink set of that level: a test print at the
// level reaches the printer, and the save gives the media the set's LUT
// file and patch set.
TEST_F(StoredPackageEditorTest, AnInkLevelIsTestPrintedAndSavedFromThePackagesInkSet)
{
    std::string created;
    ASSERT_NO_FATAL_FAILURE(MakeCustomMediaOnThePrinter(&created));
    // The roll holds the new media.
    const fs::path status = demo.Sim().State() / "status.xml";
    std::string text = testsupport::ReadFile(status);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"roll1\">photo_glossy<", "\"roll1\"><"},
                                   {"custom-media-type-oxlen-00001234", created}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    testsupport::WriteFile(status, text);

    ASSERT_TRUE(demo.Select(created));
    CEditCustomDlg editor(*doc);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    editor.SelectTab(2);
    editor.show();
    auto* photo = Find<QComboBox>(&editor, "list1531");
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(photo->isEnabled()) << "the base media declares ink levels";
    photo->setCurrentIndex(2);
    CPrinterMediaPresenter* working = editor.Presenter().WorkingPresenter();
    ASSERT_NE(working, nullptr);
    const auto stored = [&](int id) {
        std::string value;
        EXPECT_EQ(working->PullMitParam(created, CMitData::MitParamId(id), value), 0u);
        return value;
    };
    ASSERT_EQ(stored(7), "2");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

    // A test print at that level.
    doc->selectedInputBin = "roll_1";
    doc->selectedPaperSize = "PaperSizeAuto";
    {
        TestPrintArguments arguments;
        ASSERT_EQ(MakeTestPrintArguments(*doc, {1, 0, 0}, &arguments), 0u);
        CTestPrintDlg dialog(*doc, arguments);
        platform::ManualClock clock;
        dialog.Presenter().clock = &clock;
        dialog.Presenter().programFolder = testsupport::BinaryFolder().string();
        ASSERT_TRUE(dialog.Initialise()) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
        dialog.show();
        for (int box = 1481; box <= 1486; ++box)
            Find<QCheckBox>(&dialog, ("check" + std::to_string(box)).c_str())->setChecked(box == 1485);
        boxes.shown.clear();
        boxes.answers = {IDYES};
        QTest::mouseClick(Find<QPushButton>(&dialog, "button1215"), Qt::LeftButton);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, LoadUiString(kTpMsgSent));
        EXPECT_TRUE(fs::exists(demo.Sim().State() / "raw" / "000001.prn")) << "the level's print reached the printer";
    }

    // The save takes the level's ink set.
    boxes.shown.clear();
    boxes.answers = {IDYES, IDYES, IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    EXPECT_EQ(stored(7), "2");
    EXPECT_EQ(stored(22), "12") << "the patch set the package's list gives media group 1 at duty2";
    std::vector<std::string> files;
    std::string patchSet;
    ASSERT_EQ(CMifManagementLib().PrepareReferencePop("9B02", "1", "duty2", "", &files, &patchSet), 0);
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> luts;
    ASSERT_EQ(working->GetLutFileNames(created, luts), 0u);
    const auto photoLut = std::find_if(luts.begin(), luts.end(),
                                       [](const std::string& lut) { return fs::path(lut).filename() == "photo.lut"; });
    ASSERT_NE(photoLut, luts.end());
    EXPECT_EQ(testsupport::ReadFile(*photoLut), testsupport::ReadFile(StoredFile(files[0])));
}

// The same level from a package without the maker's ink sets (one exported
// from a printer): the save says why it cannot take the level.
TEST_F(EditorWindowsTest, AnInkLevelThePackageHasNoInkSetForIsRefusedWithItsReason)
{
    std::string created;
    ASSERT_NO_FATAL_FAILURE(MakeCustomMediaOnThePrinter(&created));
    ASSERT_TRUE(demo.Select(created));
    CEditCustomDlg editor(*doc);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    editor.SelectTab(2);
    editor.show();
    Find<QComboBox>(&editor, "list1531")->setCurrentIndex(2);
    boxes.shown.clear();
    boxes.answers = {IDYES, IDYES, IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    EXPECT_NE(editor.result(), QDialog::Accepted);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, LoadUiString(kSaveMsgNoInkLevelData));
    editor.reject();
}

// Closing the editor and opening it again at once must not find the first
// one's working folder in the way.
TEST_F(EditorWindowsTest, EditorsOpenedWithinOneSecondWorkOnCopiesOfTheirOwn)
{
    ASSERT_TRUE(demo.Select(kBase));
    const auto sameSecond = [] { return uint64_t{1800000000}; };
    CEditCustomDlg first(*doc, nullptr, sameSecond);
    ASSERT_EQ(first.PrepareEditMedia(), 0u);
    std::string firstKey, secondKey;
    ASSERT_TRUE(doc->GetAddPresenterKey(&firstKey));
    CEditCustomDlg second(*doc, nullptr, sameSecond);
    ASSERT_EQ(second.PrepareEditMedia(), 0u);
    ASSERT_TRUE(doc->GetAddPresenterKey(&secondKey));
    EXPECT_NE(firstKey, secondKey);
    CPrinterMediaPresenter* copy = nullptr;
    EXPECT_TRUE(doc->GetPrinterMediaPresenter(firstKey, &copy)) << "the first copy stays";
}

// The ink page in the editor: a drying time written at once, the minor
// parameters written by their dialog's OK, the length by the editor's save.
TEST_F(EditorWindowsTest, InkPageAndItsMinorParametersReachTheWorkingCopy)
{
    doc->supportRollInputBin = true;
    ASSERT_TRUE(demo.Select(kCustomGlossy));
    CEditCustomDlg editor(*doc);
    ASSERT_EQ(editor.PrepareEditMedia(), 0u);
    CPrinterMediaPresenter* working = editor.Presenter().WorkingPresenter();
    ASSERT_EQ(working->PutMitParam(kCustomGlossy, CMitData::MitParamId(1045), "155"), 0u);
    editor.SelectTab(1);
    editor.show();
    ASSERT_NE(editor.InkPage(), nullptr);
    const auto stored = [&](int id) {
        std::string value;
        EXPECT_EQ(working->PullMitParam(kCustomGlossy, CMitData::MitParamId(id), value), 0u);
        return value;
    };

    auto* drying = Find<QComboBox>(editor.InkPage(), "list1186");
    ASSERT_NE(drying, nullptr);
    drying->setCurrentIndex(3);
    EXPECT_EQ(stored(25), "180");

    // The minor dialog as the button opens it, answered here.
    const auto saved = CEditCustomInkDlg::MinorParamWindow();
    bool opened = false;
    CEditCustomInkDlg::MinorParamWindow() = [&](CTVLDoc& document, QWidget* parent) {
        opened = true;
        CEditCustomInkMinorParamDlg dialog(document, parent);
        ASSERT_TRUE(dialog.Initialise());
        dialog.show();
        auto* bias = Find<QComboBox>(&dialog, "list1498");
        bias->setCurrentIndex(bias->currentIndex() == 1 ? 2 : 1);
        const std::string chosen = bias->currentIndex() == 1 ? "2" : "1";
        EXPECT_NE(stored(30), chosen) << "nothing before OK";
        QTest::mouseClick(Find<QPushButton>(&dialog, "button1"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(stored(30), chosen);
    };
    QTest::mouseClick(Find<QPushButton>(editor.InkPage(), "button1519"), Qt::LeftButton);
    CEditCustomInkDlg::MinorParamWindow() = saved;
    EXPECT_TRUE(opened);

    auto* length = Find<QLineEdit>(editor.InkPage(), "edit1748");
    ASSERT_EQ(length->text(), "15");
    length->setText("42");
    boxes.answers = {IDYES, IDYES};
    QTest::mouseClick(Find<QPushButton>(&editor, "button1097"), Qt::LeftButton);
    ASSERT_EQ(editor.result(), QDialog::Accepted) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    EXPECT_EQ(stored(1045), "420");
}
