// The select-add media dialog offscreen against the simulator holding the
// demo printer's media: the maker's demo package of the model is read, the
// rows show which media are new, changed or already registered, three media
// (new and changed) are checked and added, and the printer's database holds
// them afterwards. Also another model's package on the small demo printer:
// its custom media converted and sent, or the package refused.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "common/document/tvl_doc.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/read_base_media_custom_dlg.h"
#include "win/TVL/medialist/select_add_media_dlg.h"

namespace fs = std::filesystem;

namespace {

// Drives the real dialogs with clicks while a simulator process plays the printer on a temporary
// copy of the demo media. The fixture starts the simulator, reads its media into the document and
// registers the maker's package; each test then opens a dialog, checks rows and presses its
// button. Results are read from the simulator's own files or from the document. The cross-model
// tests skip the prepared package and build one themselves, and the last test needs no printer.
// Message boxes are recorded instead of shown, so an unexpected one can be reported as a failure.
constexpr const char* kModel = "WQ-4400";

class AddMediaWindowTest : public ::testing::Test {
protected:
    // Installs process-wide services that the dialogs look up by themselves, so this has to happen
    // before any dialog is made. The one English table serves as both tables of the texts.
    AddMediaWindowTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes);
        SetCurrentUiLanguageId(LANGUAGE_EN);
    }
    // Takes the services back before the members are destroyed: the message box service is a plain
    // pointer to boxes and must not outlive it.
    ~AddMediaWindowTest() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    void SetUp() override
    {
        // A failed ASSERT inside a helper leaves just the helper. This wrapper makes SetUp stop
        // too, so printer_ is not used while it is still null.
        ASSERT_NO_FATAL_FAILURE(StartPrinter(kModel, "SIMQ440001"));
        // The maker's package read, as the read base media dialog leaves it.
        std::string mitMap;
        ASSERT_EQ(printer_->PullMitMapFilePath(mitMap), 0u);
        std::string temp;
        ASSERT_TRUE(document.GetTvlTempDir(&temp));
        // The package is imported with the parameter map pulled from the printer, which is why the
        // printer has to be started and read first and the path put in before the import.
        CServerMediaPresenter package(printer, temp, temp + "/package", true, false);
        package.PutMitMapPath(mitMap);
        ASSERT_EQ(package.ImportMediaFile((Demo() / "packages" / "WQ-4400_model.am1x").string(),
                                          kMediaSetMakerPackage, LANGUAGE_EN, "", "", ""),
                  0);
        document.AddServerMediaPresenter("package", package);
        // Registered as the convert presenter alone. The document has no add presenter yet; the
        // dialog has to make the package that.
        document.SetConvertPresenterKey("package");
    }

    static fs::path Demo() { return fs::path(TVL_DEMO_MEDIA_SET); }

    // The simulator holding the demo printer of `model`, chosen and read as
    // the main form leaves it. `conversionGroup`: the group the printer
    // says its model converts media in, when not the demo's.
    void StartPrinter(const std::string& model, const std::string& serial, const std::string& conversionGroup = "")
    {
        // Checked before the copy, so a missing demo set is reported by its path instead of by an
        // exception from the copy.
        ASSERT_TRUE(fs::exists(Demo() / model)) << "no demo media set in " << Demo();
        // The simulator works on this copy, so media added by a test do not reach the demo set.
        fs::copy(Demo() / model, dir / "state", fs::copy_options::recursive);
        // The capability file is changed before the simulator starts, so that the printer reports
        // the wanted group from its first answer.
        if (!conversionGroup.empty()) {
            const fs::path capability = dir / "state" / "capability.xml";
            std::string text = testsupport::ReadFile(capability);
            const std::string open = "<ulvo:media_conversion_group>";
            const size_t start = text.find(open);
            const size_t end = text.find("</ulvo:media_conversion_group>");
            // Both tags must be present before the lengths are computed, since arithmetic on npos
            // would give a meaningless range.
            ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
            // Replaces what stands between the tags and keeps the tags. The opening tag has 29
            // characters: with start at 100 and end at 130 the value begins at 129 and is 1
            // character long.
            text.replace(start + open.size(), end - start - open.size(), conversionGroup);
            testsupport::WriteFile(capability, text);
        }
        testsupport::SimOptions options;
        options.state = dir / "state";
        sim_ = std::make_unique<testsupport::SimProcess>(options);
        ASSERT_TRUE(sim_->Started()) << sim_->StartError();
        // Needs the port of the running simulator and holds the transport settings for as long as
        // the fixture lives.
        transport_ = std::make_unique<testsupport::TransportSettingsScope>(sim_->Port());

        printer.SetItem(kDiscoverItemDeviceName, model);
        printer.SetItem(kDiscoverItemSerialNumber, serial);
        // The loopback address, as the simulator runs on the same machine.
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
        std::string temp;
        ASSERT_TRUE(document.GetTvlTempDir(&temp));
        document.AddPrinterMediaPresenter("printer",
                                          CPrinterMediaPresenter(printer, temp, temp + "/printer", true, false));
        document.SetMasterPresenterKey("printer");
        document.SetPresenterKey("printer");
        // Points at the presenter the document keeps, so it is valid only while the document holds
        // that presenter and is not deleted here.
        ASSERT_TRUE(document.GetPrinterMediaPresenter("printer", &printer_));
        const int32_t language = LANGUAGE_EN;
        ASSERT_EQ(printer_->ReceiveLatestMediaData(&language, true), 0);
    }

    // Reads the media order from the simulator's file, past the dialog and the document, so it
    // tells what the printer really holds. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::vector<std::string> PrinterOrder() const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((dir / "state" / "media" / "pop_header.xml").string(), header), 0);
        return header.GetMediaOrder();
    }

    // The order of the members matters. The folder comes first because the environment variables
    // and the simulator use it, and the document comes after the variables so that its temporary
    // folder lies inside. Destruction runs in reverse, so the document and the simulator are gone
    // before the variables are restored and the folder goes away.
    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir / "common").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir / "data").string()};
    RecordingMessageBoxService boxes;
    std::unique_ptr<testsupport::SimProcess> sim_;
    std::unique_ptr<testsupport::TransportSettingsScope> transport_;
    CTVLDoc document;
    CPrinterDiscoverData printer;
    CPrinterMediaPresenter* printer_ = nullptr;
};

}  // namespace

// Picks up to two new media and one changed media from whatever the demo package offers, sends
// them and compares the printer's order before and after.
TEST_F(AddMediaWindowTest, NewMediaOfThePackageAreAddedToThePrinter)
{
    CSelectAddMediaDlg dialog(document);
    dialog.SetStep(2, 2);
    ASSERT_EQ(dialog.Setup(), 0);
    dialog.show();
    auto* list = qttest::Find<QTreeWidget>(&dialog, "list1798");
    auto* add = qttest::Find<QPushButton>(&dialog, "button1803");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(add, nullptr);
    // Nothing is checked yet, so there is nothing to add; the button has to become enabled through
    // the checks below.
    EXPECT_FALSE(add->isEnabled());

    const std::vector<std::string> before = PrinterOrder();
    const std::vector<std::string> ids = dialog.Presenter().AddList();
    // The ids are looked up by row number in the loop, which holds only if both lists have the
    // same length and order.
    ASSERT_EQ(static_cast<int>(ids.size()), list->topLevelItemCount());
    std::vector<std::string> newIds, updateIds;
    std::map<std::string, int> statuses;
    // The maker's names may be longer than the panel shows: such a media
    // is added like any other.
    bool longNameChecked = false;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        // Column 3 holds the status text and column 1 the panel name.
        const std::string status = item->text(3).toStdString();
        ++statuses[status];
        const bool isNew = status == LoadUiString(1859);
        std::vector<std::string>& chosen = isNew ? newIds : updateIds;
        // Skips media that are already registered and stops choosing once a kind is full: two for
        // new media, one for changed ones. Later rows are still counted in statuses.
        if (status == LoadUiString(1862) || chosen.size() >= (isNew ? 2u : 1u)) continue;
        chosen.push_back(ids[static_cast<size_t>(row)]);
        item->setCheckState(0, Qt::Checked);
        longNameChecked = longNameChecked || item->text(1).size() > 20;
    }
    // The package holds media the printer lacks and media it holds changed.
    EXPECT_GE(statuses[LoadUiString(1859)], 2);
    EXPECT_GE(statuses[LoadUiString(1860)], 1);
    // Guards the counts the test relies on: two new and one changed. A demo package with fewer
    // would leave the later checks with little to prove.
    ASSERT_EQ(newIds.size() + updateIds.size(), 3u);
    ASSERT_GE(newIds.size(), 2u);
    // At least one of the chosen names must have more than 20 characters, or the run would say
    // nothing about long names.
    EXPECT_TRUE(longNameChecked);
    EXPECT_TRUE(add->isEnabled());

    QTest::mouseClick(add, Qt::LeftButton);
    // The click starts the send, so the test waits for the dialog to close before it reads the
    // result.
    EXPECT_TRUE(qttest::WaitFor([&] { return !dialog.isVisible(); })) << "the dialog closes after the send";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The text of the first box goes into the failure message; front is called only when there is
    // one.
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown.front().text);

    const std::vector<std::string> after = PrinterOrder();
    // New media lengthen the order and the update does not: with two new and one changed media the
    // printer ends up with two more than before.
    EXPECT_EQ(after.size(), before.size() + newIds.size());
    for (const std::string& id : newIds)
        EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << id;
    // An update keeps its place.
    for (const std::string& id : updateIds)
        EXPECT_EQ(std::find(after.begin(), after.end(), id) - after.begin(),
                  std::find(before.begin(), before.end(), id) - before.begin());
}

// This dialog ends with the checked ids stored in the package presenter, so the test looks at the
// document and not at the printer's files.
TEST_F(AddMediaWindowTest, TheAddDialogStoresTheCheckedMediaAndCloses)
{
    CAddMediaDlg dialog(document);
    EXPECT_EQ(dialog.SetupMessage(), 0u);
    dialog.show();
    auto* list = qttest::Find<QTreeWidget>(&dialog, "list1077");
    auto* add = qttest::Find<QPushButton>(&dialog, "button1068");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->topLevelItemCount(), 2);
    std::string key;
    ASSERT_TRUE(document.GetAddPresenterKey(&key));
    EXPECT_EQ(key, "package") << "the package becomes the add presenter";
    // Checking a selected row checks the whole selection.
    const std::vector<int> rows{0, 1};
    list->topLevelItem(rows[0])->setSelected(true);
    list->topLevelItem(rows[1])->setSelected(true);
    // Only row 1 is checked here, while rows 0 and 1 are both selected. The dialog has to carry
    // the check over to row 0.
    list->topLevelItem(rows[1])->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list->topLevelItem(rows[0])->checkState(0), Qt::Checked);
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    // Read directly after the click, without waiting: the dialog is already closed when the click
    // returns.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CServerMediaPresenter* package = nullptr;
    ASSERT_TRUE(document.GetServerMediaPresenter("package", &package));
    const std::vector<std::string> ids = dialog.Presenter().AddList();
    // Exactly the two checked ids, in row order; a further id would mean that an unchecked row was
    // stored.
    EXPECT_EQ(package->GetConvertedMediaIdList(),
              (std::vector<std::string>{ids[static_cast<size_t>(rows[0])], ids[static_cast<size_t>(rows[1])]}));
}

namespace {

// The one custom media kept in the built package. The small printer holds a media with the same
// id, so the conversion replaces that one.
const std::string kCustomMatte = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E02";

// A package of the big model on a printer of the small model. When the small
// model converts media in the big model's group, the package's custom media
// whose base the printer holds is listed, converted onto the printer's base
// and sent; otherwise the package is refused.
class CrossModelAddTest : public AddMediaWindowTest {
protected:
    // Empty on purpose: the inherited SetUp would start the big model and import its maker
    // package. Here each test starts the small model itself, one of them with a changed conversion
    // group.
    void SetUp() override {}

    // The big model's media as its maker would ship them, with the one
    // custom media whose base the small model has too.
    std::string BigModelPackage() const
    {
        const fs::path media = Demo() / "WQ-4400" / "media";
        const fs::path source = dir / "package source";
        fs::create_directories(source);
        // The package names this file with a hyphen, while the printer's folder has it with an
        // underscore.
        fs::copy_file(media / "pop_header.xml", source / "pop-header.xml");
        fs::copy_file(media / "mit_map.xml", source / "mit_map.xml");
        const std::string prefix = "custom-media-type-oxlen-";
        for (const auto& entry : fs::directory_iterator(media / "minipop")) {
            const std::string key = entry.path().stem().string();
            // A search from position 0 that must match at 0 is a test for the beginning of the
            // key. Custom media share the start 5F2C1A7E after the prefix, and all of them except
            // kCustomMatte are left out.
            const bool otherCustom = key.rfind(prefix + "5F2C1A7E", 0) == 0 && key != kCustomMatte;
            if (otherCustom) continue;
            // The prefix of 24 characters is cut off, so the archive of kCustomMatte becomes
            // miniPOP_ followed by the part from 5F2C1A7E on. This expects every file name in the
            // folder to begin with the prefix.
            fs::copy_file(entry.path(), source / ("miniPOP_" + key.substr(prefix.size()) + ".tar"));
        }
        const std::string path = (dir / "WQ-4400_export.am1x").string();
        // Type 3, version 01, product 9B02, format 03, calibration link group 01.
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), path, "03019B020301", false), 0);
        // Works on the archive just written, under the same path, so it has to follow the packing.
        EXPECT_EQ(TransformPackageForWriting(path), PackageTransformOutcome::Done);
        return path;
    }

    // The document's list of found printers holds the printer.
    void FindThePrinter(CSelectAddMediaDlg& dialog) const
    {
        // The lambda refers to the fixture, which outlives the dialogs made in the tests, and
        // answers each search with the simulated printer.
        dialog.Presenter().Services().findPrinter = [this](CTVLDoc&, const CPrinterDiscoverData&,
                                                           CPrinterDiscoverData* found) {
            *found = printer;
            return true;
        };
    }
};

}  // namespace

TEST_F(CrossModelAddTest, AnotherModelsCustomMediaIsConvertedOntoThePrinter)
{
    ASSERT_NO_FATAL_FAILURE(StartPrinter("WQ-2400", "SIMQ240001"));
    const std::string package = BigModelPackage();
    const std::vector<std::string> before = PrinterOrder();
    // The media must already be on the printer, or the test would see an added media instead of a
    // replaced one.
    ASSERT_NE(std::find(before.begin(), before.end(), kCustomMatte), before.end());
    const fs::path archive = dir / "state" / "media" / "minipop" / (kCustomMatte + ".tar");
    // The archive's bytes before the add. The order of the media will not change, so the content
    // is the evidence that something was sent.
    const std::string archiveBefore = testsupport::ReadFile(archive);

    CSelectAddMediaDlg dialog(document);
    // Set before the import, so that the lookup is already replaced when the package is read.
    FindThePrinter(dialog);
    ASSERT_EQ(dialog.ImportMedia(package, 0), 0);
    dialog.SetStep(2, 2);
    dialog.show();
    auto* list = qttest::Find<QTreeWidget>(&dialog, "list1798");
    auto* add = qttest::Find<QPushButton>(&dialog, "button1803");
    ASSERT_TRUE(list && add);
    // The package also carries the maker's other media, but only the custom media with a base on
    // this printer is offered.
    EXPECT_EQ(dialog.Presenter().AddList(), std::vector<std::string>{kCustomMatte});
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    boxes.answers.assign({IDYES});
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(qttest::WaitFor([&] { return !dialog.isVisible(); })) << "the dialog closes after the send";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Reports each recorded box by its text, so a failed run shows what the dialog said.
    for (const MessageBoxRequest& shown : boxes.shown) ADD_FAILURE() << shown.text;

    EXPECT_EQ(PrinterOrder(), before) << "the custom media is replaced in its place";
    // Compares inside EXPECT_TRUE because EXPECT_NE would print both binary archives on a failure.
    EXPECT_TRUE(testsupport::ReadFile(archive) != archiveBefore) << "the printer holds the converted media";
}

// The same package and printer model as in the test before; the conversion group the printer
// reports is the one difference, so it alone causes the refusal.
TEST_F(CrossModelAddTest, APrinterConvertingInAnotherGroupRefusesThePackage)
{
    ASSERT_NO_FATAL_FAILURE(StartPrinter("WQ-2400", "SIMQ240001", "3"));
    const std::string package = BigModelPackage();
    CSelectAddMediaDlg dialog(document);
    FindThePrinter(dialog);
    EXPECT_EQ(dialog.ImportMedia(package, 0), kAmResultFailed);
    // Stops here if no box was shown, as the next line reads the first one.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1371));
    std::string key;
    // The refusal comes before the package is made the add presenter, so no key may be set; a
    // leftover key is printed.
    EXPECT_FALSE(document.GetAddPresenterKey(&key)) << key;
}

namespace {

// Replaces the file dialog: it confirms at once with a path fixed beforehand and keeps the filter
// of each request, so the number of filters is the number of times the dialog was opened.
class ChosenFile : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) override
    {
        filters.push_back(request.filter);
        chosenPath = path;
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::string path;
    std::vector<std::string> filters;
};

}  // namespace

// Without a printer every read fails: the dialog stays open, says so, and
// forgets the file it was given.
TEST(ReadBaseMediaWindowTest, AFailedLocalReadClearsTheChosenFile)
{
    const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    ChosenFile files;
    // A path that does not exist is enough, because the dialog takes the chosen path without the
    // read having succeeded.
    files.path = "/nonexistent/package.am1x";
    SetFileDialogService(&files);
    testsupport::TempDir dir;
    // Set before the document is made, so that temporary files go to the test's own folder.
    testsupport::ScopedEnv tmp{"TMPDIR", dir.Path().string()};
    {
        // The inner block ends the dialog and the document before the services below are taken
        // away, so neither can use one that is gone.
        CTVLDoc document;
        CReadBaseMediaCustomDlg dialog(document, {}, false);
        std::vector<int> events;
        // Records the events instead of sending them on.
        dialog.Presenter().Services().sendEvent = [&](int event, const std::map<int, std::string>&) {
            events.push_back(event);
        };
        dialog.show();
        auto* local = qttest::Find<QRadioButton>(&dialog, "radio1251");
        auto* browse = qttest::Find<QPushButton>(&dialog, "button1780");
        auto* read = qttest::Find<QPushButton>(&dialog, "button1254");
        auto* edit = qttest::Find<QLineEdit>(&dialog, "edit1253");
        ASSERT_TRUE(local && browse && read && edit);
        // The dialog opens with the Internet source chosen: reading is possible and browsing is
        // not. Choosing the local source turns both around until a file has been picked.
        EXPECT_FALSE(browse->isEnabled());
        EXPECT_TRUE(read->isEnabled()) << "the Internet source needs no file";
        local->click();
        EXPECT_TRUE(browse->isEnabled());
        EXPECT_FALSE(read->isEnabled()) << "no file chosen yet";
        browse->click();
        EXPECT_EQ(edit->text().toStdString(), files.path);
        // One click on the browse button opens the file dialog once.
        EXPECT_EQ(files.filters.size(), 1u);
        ASSERT_TRUE(read->isEnabled());
        read->click();
        EXPECT_TRUE(dialog.isVisible());
        // The failed read sends exactly one event, number 9, and leaves the dialog open.
        EXPECT_EQ(events, std::vector<int>{9});
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, LoadUiString(1329));
        EXPECT_TRUE(edit->text().isEmpty());
        // With the path cleared the local source has no file again, so the read button goes back
        // to the state it had before browsing.
        EXPECT_FALSE(read->isEnabled());
    }
    // Both services are pointers to local objects of this test and have to be reset before those
    // go out of scope.
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
    SetUiTexts(nullptr);
}
