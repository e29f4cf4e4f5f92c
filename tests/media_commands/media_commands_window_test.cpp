// The media commands from the main window offscreen, against the simulator
// holding the demo printer's media: a backup to a file, two media deleted
// through the remove dialog, the backup restored, three media exported and
// read back, a media hidden and the printer updated.
//
// The update and result dialogs of the wizards are stand-ins here: the
// update step sends the chosen media of an add or a new custom media, the
// result step sends the prepared backup of a restore, as the real dialogs
// do.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/add_media/add_media_list.h"
#include "common/add_media/update_media.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/media_list_model.h"
#include "common/media_commands/main_form_commands.h"
#include "common/media_commands/restore_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/program_windows.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/remove_media_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;

namespace {

// Names the demo folder, the registered record, the command line's printer and the start of the
// presenter key. The expected backup name and the maker's package path further down spell the
// model out again, so a change here has to be made there too.
constexpr const char* kModel = "WQ-4400";
// Goes into both the registered record and Printer(), so that the two describe one and the same
// device.
constexpr const char* kSerial = "SIMQ440001";

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
    // Has to stay above analytics, which is given its address: members are built in this order and
    // destroyed in reverse, so the SDK outlives its user.
    analyticstest::FakeServiceManager sdk;
    CTVLGaManagementLib analytics{&sdk, "3.0.0"};
};

using Program = qttest::RunningProgram<ProgramEnvironment>;

// Answers file dialogs from a script: an empty answer cancels, any other is returned as the chosen
// path with IDOK. The answer is not used up, so it serves later requests until a test replaces it.
class ScriptedFileDialogs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosen) override
    {
        // Recorded before the answer is looked at, so a cancelled request can be inspected as
        // well.
        requests.push_back(request);
        if (answer.empty()) return IDCANCEL;
        chosen = answer;
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::vector<FileDialogRequest> requests;
    std::string answer;
};

// A wizard step without a window: ShowModal runs the callable on the spot, and its return value
// becomes the dialog's result code.
class Step : public IWizardStepDialog {
public:
    explicit Step(std::function<int()> run) : run_(std::move(run)) {}
    int ShowModal() override { return run_(); }

private:
    std::function<int()> run_;
};
// Like Step, but it also reports whether the current printer received the media. That answer is
// fixed when the step is built and does not depend on what the callable does.
class ResultStep : public IUpdateResultStep {
public:
    ResultStep(std::function<int()> run, bool received) : run_(std::move(run)), received_(received) {}
    int ShowModal() override { return run_(); }
    bool CurrentPrinterReceived() const override { return received_; }

private:
    std::function<int()> run_;
    bool received_;
};

// Lets the sending code run to its end: it never asks for a cancel and drops the progress counts.
class SilentReporter : public ProgressReporter {
public:
    bool CancelRequested() const override { return false; }
    void ReportCount(uint32_t, uint32_t) override {}
    void ReportPercent(uint32_t, uint32_t) override {}
};

// Runs `step` with the modal window of that name once it is up, passing
// over the progress dialogs before it.
void WhenModalNamed(const QString& name, std::function<void(QWidget*)> step, int tries = 400)
{
    // A modal with another name uses up one try and arms the wait again. With the default 400, the
    // 401st wrong window fails the assertion. That assertion leaves only this lambda and the step
    // is not run, which is why callers set a flag inside the step and check it after the command
    // returns.
    qttest::WhenModal([name, step = std::move(step), tries](QWidget* modal) mutable {
        if (modal->objectName() != name && tries > 0) {
            WhenModalNamed(name, std::move(step), tries - 1);
            return;
        }
        ASSERT_EQ(modal->objectName(), name);
        step(modal);
    });
}

void Type(QLineEdit* edit, const char* text)
{
    // Leaves only this helper on failure; the caller goes on with its next statement.
    ASSERT_NE(edit, nullptr);
    // Any text already in the field is selected and deleted first, so the typed text replaces it
    // instead of being added to it. Real key events are used so the field reacts as it does to an
    // operator.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

CPrinterMediaPresenter* CurrentPrinter(CTVLDoc& document)
{
    // Two lookups in order: the document's current key, then the presenter stored under it. Null
    // if either fails. The callers look it up at the time of use, as the current key is set only
    // once a printer was chosen.
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPresenterKey(&key) || !document.GetPrinterMediaPresenter(key, &presenter)) return nullptr;
    return presenter;
}

class MediaCommandsWindowTest : public ::testing::Test {
protected:
    MediaCommandsWindowTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        // The expected box texts are read through LoadUiString, so the English table goes in
        // before a test starts. GoogleTest's fatal assertions cannot be used in a constructor, so
        // a table that does not load is simply not installed.
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    }
    ~MediaCommandsWindowTest() override
    {
        // The hooks set in SetUp capture this fixture, and the box and file services point at its
        // members. All are program-wide, so they are cleared here, while the members still exist;
        // otherwise the next test would call into a destroyed fixture.
        CMainFormView::Windows() = {};
        MediaWizardDialogs() = {};
        CPrinterMediaListView::RenameWindow() = {};
        RestoreMediaPresenter::DefaultSeams() = savedSeams_;
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    void SetUp() override
    {
        const fs::path demo = fs::path(TVL_DEMO_MEDIA_SET) / kModel;
        ASSERT_TRUE(fs::exists(demo)) << "no demo media set in " << TVL_DEMO_MEDIA_SET;
        // The simulator works on a copy in the temporary folder, so the deletes, renames and
        // restores of a test leave the demo set as it was.
        fs::copy(demo, dir_ / "state", fs::copy_options::recursive);
        testsupport::SimOptions options;
        options.state = dir_ / "state";
        sim_ = std::make_unique<testsupport::SimProcess>(options);
        ASSERT_TRUE(sim_->Started()) << sim_->StartError();
        // Made after the simulator has started, because it needs the port the simulator listens
        // on.
        transport_ = std::make_unique<testsupport::TransportSettingsScope>(sim_->Port());

        // The registered printer has to be on disk before StartOnPrinter runs the program. Its
        // model, address and serial number are the ones Printer() returns.
        const fs::path slot = dir_ / "common" / "1";
        fs::create_directories(slot);
        ConnectIdentifier record;
        record.modelName = kModel;
        record.portName = "127.0.0.1";
        record.serialNumber = kSerial;
        ASSERT_EQ(WriteConnectIdFile(&record, (slot / kConnectIdFileName).string()), 0);
        // The model's mask set, as the maker's package leaves it in the
        // store: a backup of the calibration media carries it.
        fs::create_directories(dir_ / "common" / "9B02");
        testsupport::WriteFile(dir_ / "common" / "9B02" / "MSK9B02_03.tar", "mask set");

        // Takes the place of the printer choice at startup. The presenter is added under a key
        // such as "WQ-4400_1", then made master and current, and only then are the media read,
        // since the current key is what leads to the printer. Setting read_ is the signal
        // StartOnPrinter waits for. The parent must be the main form, because it is cast without a
        // check.
        CMainFormView::Windows().chooseRegisteredPrinter = [this](CTVLDoc& document,
                                                                  const std::vector<PrinterConnectIdItem>& entries,
                                                                  QWidget* parent) {
            std::string temp;
            document.GetTvlTempDir(&temp);
            const std::string key = entries.front().modelName + "_1";
            document.AddPrinterMediaPresenter(
                key, CPrinterMediaPresenter(Printer(), temp, (fs::path(temp) / key).string(), true, false));
            document.SetMasterPresenterKey(key);
            document.SetPresenterKey(key);
            read_ = static_cast<CMainFormView*>(parent)->Presenter().ReadPrinterMedia();
            return PrinterChoiceOutcome{true, false, false, {}};
        };
        // The discovered printer is the chosen one.
        savedSeams_ = RestoreMediaPresenter::DefaultSeams();
        RestoreMediaPresenter::DefaultSeams().findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&,
                                                               CPrinterDiscoverData* found) {
            *found = Printer();
            return true;
        };
        // The later wizard steps: the update dialog sends the add
        // presenter's media to the current printer (a restore goes on), the
        // result dialog sends the prepared backup of a restore.
        MediaWizardDialogs().updateMedia = [this](CTVLDoc& document, QWidget*) {
            return std::make_unique<Step>([this, &document] {
                // An origin of 2 marks a restore: nothing is sent in this step, and IDOK lets the
                // wizard go on to the result step, which does the sending.
                if (document.additionOrigin == 2) return IDOK;
                UpdateMediaArgs args;
                args.document = &document;
                args.language = 1;
                args.printer = CurrentPrinter(document);
                // Without a printer, sent_ keeps its earlier value. Tests therefore start from -1,
                // which tells "never sent" from the 0 of a successful send.
                if (args.printer == nullptr) return IDCANCEL;
                SilentReporter reporter;
                // Called directly instead of on a worker thread, so the send is finished and sent_
                // is set before ShowModal returns.
                sent_ = ThreadUpdateMedia(args, reporter, UpdateMediaServices::Defaults());
                return IDOK;
            });
        };
        MediaWizardDialogs().updateResult = [this](CTVLDoc& document, QWidget*) {
            // Read when the step is created, not when it is shown. The one value decides both what
            // the step runs and what it reports as received: true for an add or a new media, false
            // for a restore.
            const bool restore = document.additionOrigin == 2;
            return std::make_unique<ResultStep>(
                [this, &document, restore] {
                    if (!restore) return IDOK;
                    CPrinterMediaPresenter* printer = CurrentPrinter(document);
                    std::string printerId;
                    // The printer's id is fetched right before the restore, which needs it as an
                    // argument. If the printer or its id is not to be had, the step cancels and
                    // restored_ stays -1.
                    if (printer == nullptr || printer->GetPrinterId(&printerId) != 0) return IDCANCEL;
                    restored_ = printer->RestoreMedia(document.restoreFilePath, nullptr, 1, 0, printerId, false);
                    return IDOK;
                },
                !restore);
        };
    }

    // Started with the demo printer on the command line, the test's boxes
    // and file dialogs installed: its window once the printer's media are
    // read, else null.
    CMainFrame* StartOnPrinter(Program& program)
    {
        if (!program.app.InitInstance({"qunptvl", "-d", kModel, "-i", "127.0.0.1"})) return nullptr;
        // Installed after InitInstance, so boxes_ and files_ hold nothing from the start itself.
        // The printer may be read during InitInstance or later, while WaitFor runs, for at most 60
        // seconds.
        SetMessageBoxService(&boxes_);
        SetFileDialogService(&files_);
        if (!qttest::WaitFor([&] { return read_.has_value(); }, std::chrono::seconds(60))) return nullptr;
        if (*read_ != ReadMediaOutcome::kRead) return nullptr;
        return program.windows.MainFrame();
    }

    // The one description of the simulated printer, built anew on each call. It serves as the
    // chosen printer, as the one the restore discovers, and for the test's own presenters.
    static CPrinterDiscoverData Printer()
    {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, kModel);
        printer.SetItem(kDiscoverItemSerialNumber, kSerial);
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
        return printer;
    }

    // What the printer itself holds now: its order and hidden media.
    struct Held {
        // Media keys in the printer's order; the two maps below are looked up by the same keys.
        std::vector<std::string> order;
        std::map<std::string, int32_t> flags;
        std::map<std::string, std::string> names;
    };
    Held ReadPrinter()
    {
        // A separate presenter reads into a folder emptied on each call. The result thus comes
        // from the printer and not from the open document or an earlier read, which is what lets a
        // test tell a pending change from one that was sent.
        const fs::path folder = dir_ / "reread";
        fs::remove_all(folder);
        fs::create_directories(folder);
        CPrinterMediaPresenter presenter(Printer(), folder.string(), (folder / "media").string(), true, false);
        const int32_t language = 1;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(presenter.ReceiveLatestMediaData(&language, true), 0);
        Held held;
        held.order = presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder();
        held.flags = presenter.GetMediaDataStore().GetPopHeader().GetHiddenFlags();
        for (const std::string& key : held.order) {
            std::string panel, driver;
            // Both names are fetched but only the panel name is kept, so checks on Held::names say
            // nothing about the driver name.
            presenter.GetMediaNamebyMediaID(key, panel, driver, 1);
            held.names[key] = panel;
        }
        return held;
    }

    // The texts of the recorded boxes in the order shown. They pile up until a test clears
    // boxes_.shown, so clear it before a step whose boxes are compared.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }
    static void CheckRows(QTreeWidget* list, std::initializer_list<int> rows)
    {
        // Changes the check state through the item, which makes the tree report the change to the
        // dialog. The row has to exist: topLevelItem returns null past the end.
        for (int row : rows) list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }

    // Declared first because the scopes below take their paths from it. It is also destroyed last,
    // after the simulator and the environment settings that use the folder.
    testsupport::TempDir dir_;
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir_ / "config").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir_ / "data").string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir_ / "common").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", dir_.Path().string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path().string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
    std::unique_ptr<testsupport::SimProcess> sim_;
    std::unique_ptr<testsupport::TransportSettingsScope> transport_;
    RecordingMessageBoxService boxes_;
    ScriptedFileDialogs files_;
    RestoreMediaPresenter::Seams savedSeams_;
    // Empty until the printer choice hook has run, which sets "not read yet" apart from a read
    // that failed.
    std::optional<ReadMediaOutcome> read_;
    // Both results start at -1, so a step that never ran cannot pass for the 0 of success.
    int32_t restored_ = -1;
    int sent_ = -1;
};

TEST_F(MediaCommandsWindowTest, BackUpDeleteRestoreExportRenameHideAndUpdate)
{
    Program program;
    CMainFrame* frame = StartOnPrinter(program);
    ASSERT_NE(frame, nullptr) << (boxes_.shown.empty() ? "" : boxes_.shown[0].text);
    CTVLApp& app = program.app;
    ProgramEnvironment& environment = program.environment;
    CTVLDoc& document = *app.GetDocument();
    auto* form = qttest::Find<CMainFormView>(frame, "CMainFormView");
    ASSERT_NE(form, nullptr);
    // The state that the later checks of this test are measured against.
    const Held original = ReadPrinter();
    // Four is the least the test can work with: the export below checks rows 0, 2 and 3.
    ASSERT_GE(original.order.size(), 4u);
    for (int command : {kCmdRestoreMedia, kCmdAddMedia, kCmdCreateCustomMedia, kCmdChangeMediaName, kCmdPaperReference})
        EXPECT_TRUE(form->CanRunCommand(command)) << command;

    // Back up into a file of the user's choice.
    const fs::path backup = dir_ / "saved" / "demo.amb";
    fs::create_directories(backup.parent_path());
    files_.answer = backup.string();
    // One answer for each of the two boxes expected below, text 1311 and then 1310.
    boxes_.answers = {IDYES, IDOK};
    form->RunCommand(kCmdBackupMedia);
    EXPECT_EQ(Texts(), (std::vector<std::string>{LoadUiString(1311), LoadUiString(1310)}));
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(files_.requests.back().initialName, "WQ-4400_backup.amb");

    // Two media deleted through the remove dialog.
    boxes_.shown.clear();
    std::vector<std::string> deleted;
    {
        // Opened directly and shown without a modal loop, so the test can look at the list and the
        // button between its steps.
        CRemoveMediaDlg remove(document, 1, environment.analytics, &app, frame);
        remove.show();
        auto* list = qttest::Find<QTreeWidget>(&remove, "list1806");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(original.order.size()));
        const std::vector<std::string> problems = qttest::VisibleTextProblems(&remove);
        EXPECT_TRUE(problems.empty()) << problems.front();
        auto* button = qttest::Find<QPushButton>(&remove, "button1807");
        // The delete button is off while no row is checked and comes on with the first check.
        EXPECT_FALSE(button->isEnabled());
        CheckRows(list, {0, 1});
        EXPECT_TRUE(button->isEnabled());
        // Copied before the click, since the rows are gone from the list afterwards.
        deleted = {remove.Presenter().Rows()[0].mediaId, remove.Presenter().Rows()[1].mediaId};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(Texts().empty()) << Texts().front();
        EXPECT_EQ(remove.IsMediaRemoved(), 1);
        EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(original.order.size()) - 2);
    }
    // The remaining keys in their old order: from A, B, C, D with A and B deleted, C, D is
    // expected. Going by key and not by position means the dialog's rows need not follow the
    // printer's order.
    std::vector<std::string> expected;
    for (const std::string& key : original.order)
        if (std::find(deleted.begin(), deleted.end(), key) == deleted.end()) expected.push_back(key);
    EXPECT_EQ(ReadPrinter().order, expected);
    // The dialog was opened outside the form's commands, so the form is made to read the printer
    // again before the restore starts.
    form->Presenter().ReadPrinterMedia();

    // The backup restored: the printer holds the backup's media in order.
    boxes_.shown.clear();
    files_.answer = backup.string();
    bool prepared = false;
    qttest::WhenModal([&](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "CRestoreMediaDlg");
        const std::vector<std::string> problems = qttest::VisibleTextProblems(modal);
        EXPECT_TRUE(problems.empty()) << problems.front();
        auto* ok = qttest::Find<QPushButton>(modal, "button1");
        EXPECT_FALSE(ok->isEnabled());
        // The click asks for a file, which files_ answers with the backup's path. The OK button
        // comes on only if that file could be prepared, so its state is the result the test keeps.
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1105"), Qt::LeftButton);
        prepared = ok->isEnabled();
        if (prepared) QTest::mouseClick(ok, Qt::LeftButton);
        else static_cast<QDialog*>(modal)->reject();
    });
    form->RunCommand(kCmdRestoreMedia);
    ASSERT_TRUE(prepared) << (Texts().empty() ? "" : Texts().front());
    EXPECT_EQ(restored_, 0);
    // Checked twice: on the printer by a fresh read, and below in the program's own presenter,
    // which has to follow the restore as well.
    EXPECT_EQ(ReadPrinter().order, original.order);
    EXPECT_EQ(CurrentPrinter(document)->GetMediaDataStore().GetPopHeader().GetMediaOrder(), original.order);
    EXPECT_EQ(document.GetOperationState(), 0);

    // A backup the program was opened with is prepared (from the program's
    // copy of it) before the dialog shows, which then offers the file the
    // operator opened, ready to restore.
    const fs::path copy = dir_ / "copy" / "mif.am1x";
    fs::create_directories(copy.parent_path());
    fs::copy_file(backup, copy);
    bool offered = false;
    WhenModalNamed("CRestoreMediaDlg", [&](QWidget* modal) {
        // The field shows the second path handed to restoreFromBackup, the operator's file, and
        // not the copy the data is read from.
        EXPECT_EQ(qttest::Find<QLineEdit>(modal, "edit1074")->text().toStdString(), backup.string());
        offered = qttest::Find<QPushButton>(modal, "button1")->isEnabled();
        // Only the offer is tested here, so the dialog is cancelled and nothing is sent to the
        // printer a second time.
        static_cast<QDialog*>(modal)->reject();
    });
    form->Presenter().Commands().restoreFromBackup(copy.string(), backup.string());
    EXPECT_TRUE(offered) << (Texts().empty() ? "" : Texts().front());

    // Three media exported and read back with the media library.
    const fs::path exported = dir_ / "saved" / "three.am1x";
    files_.answer = exported.string();
    boxes_.shown.clear();
    qttest::WhenModal([&](QWidget* modal) {
        ASSERT_EQ(modal->objectName(), "CExportMediaDlg");
        const std::vector<std::string> problems = qttest::VisibleTextProblems(modal);
        EXPECT_TRUE(problems.empty()) << problems.front();
        // Row 1 is left out on purpose of the check: the package must then hold original.order[0],
        // [2] and [3], which an export of simply the first three media would not give.
        CheckRows(qttest::Find<QTreeWidget>(modal, "list1104"), {0, 2, 3});
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1"), Qt::LeftButton);
    });
    form->RunCommand(kCmdExportMedia);
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1310)});
    ASSERT_TRUE(fs::exists(exported));
    {
        const fs::path folder = dir_ / "readback";
        fs::create_directories(folder);
        // A presenter of its own, with its own folder, reads the file, so the order compared below
        // comes from the package and not from the open document.
        CServerMediaPresenter package(Printer(), folder.string(), folder.string(), true, false);
        ASSERT_EQ(package.ImportMediaFile(exported.string(), kMediaSetExportedPackage, 1, "", "", ""), 0);
        EXPECT_EQ(package.GetMediaDataStore().GetPopHeader().GetMediaOrder(),
                  (std::vector<std::string>{original.order[0], original.order[2], original.order[3]}));
    }

    // A media renamed and another hidden, then the printer updated.
    document.SetSelectionIndex(kAllMediaCategory);
    // The selection is given as row positions in the list of all media. Row 1 is
    // original.order[1], whose new name is looked for after the update; row 2, hidden further
    // down, is original.order[2].
    document.SetIdList({1});
    bool renamed = false;
    WhenModalNamed("CEditMediaNameDlg", [&](QWidget* modal) {
        Type(qttest::Find<QLineEdit>(modal, "edit1152"), "Renamed Proof");
        Type(qttest::Find<QLineEdit>(modal, "edit1154"), "Renamed Proof Driver");
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1"), Qt::LeftButton);
        // The dialog closes itself once it accepts the names. If it is still up, they were
        // refused, and it is rejected so that RunCommand can return.
        renamed = !modal->isVisible();
        if (!renamed) static_cast<QDialog*>(modal)->reject();
    });
    form->RunCommand(kCmdChangeMediaName);
    ASSERT_TRUE(renamed) << (Texts().empty() ? "" : Texts().front());
    EXPECT_TRUE(document.IsModified());
    document.SetIdList({2});
    form->RunCommand(kCmdShowHideMedia);
    EXPECT_TRUE(document.IsModified());
    boxes_.shown.clear();
    boxes_.answers = {IDYES, IDOK};
    form->RunCommand(kCmdUpdatePrinter);
    EXPECT_EQ(Texts(), (std::vector<std::string>{LoadUiString(1306), LoadUiString(1340)}));
    EXPECT_FALSE(document.IsModified());
    const Held updated = ReadPrinter();
    EXPECT_EQ(updated.order, original.order);
    EXPECT_EQ(updated.flags.at(original.order[2]), CPopHeader::kHidden);
    // A media that was not touched keeps the flag it had, so hiding one does not spill over to
    // another.
    EXPECT_EQ(updated.flags.at(original.order[0]), original.flags.at(original.order[0]));
    EXPECT_EQ(updated.names.at(original.order[1]), "Renamed Proof");

    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The maker's package of the model, read as the read base media dialog
// leaves it: the convert presenter of the add and create commands.
void UseMakersPackage(CTVLDoc& document, CPrinterMediaPresenter& printer, const fs::path& package)
{
    std::string temp, mitMap;
    ASSERT_TRUE(document.GetTvlTempDir(&temp));
    // The map comes from the printer and has to be handed to the server presenter before the
    // import below.
    ASSERT_EQ(printer.PullMitMapFilePath(mitMap), 0u);
    CServerMediaPresenter server(printer.GetConnector().GetDiscoverData(), temp, temp + "/package", true, false);
    server.PutMitMapPath(mitMap);
    ASSERT_EQ(server.ImportMediaFile(package.string(), kMediaSetMakerPackage, 1, "", "", ""), 0);
    document.AddServerMediaPresenter("package", server);
    // Selects by its key the presenter added just above, so the two strings must match.
    document.SetConvertPresenterKey("package");
}

// The key of the first media, in key order, with that panel name, or an empty string if there is
// none. Use a name that occurs once if the key is to be certain.
std::string KeyOfName(const std::map<std::string, std::string>& names, const std::string& name)
{
    for (const auto& [key, panel] : names)
        if (panel == name) return key;
    return {};
}

TEST_F(MediaCommandsWindowTest, AddCreateAndRenameFromTheMainForm)
{
    Program program;
    CMainFrame* frame = StartOnPrinter(program);
    ASSERT_NE(frame, nullptr) << (boxes_.shown.empty() ? "" : boxes_.shown[0].text);
    CTVLApp& app = program.app;
    CTVLDoc& document = *app.GetDocument();
    auto* form = qttest::Find<CMainFormView>(frame, "CMainFormView");
    ASSERT_NE(form, nullptr);
    UseMakersPackage(document, *CurrentPrinter(document),
                     fs::path(TVL_DEMO_MEDIA_SET) / "packages" / "WQ-4400_model.am1x");
    // A fatal assertion inside UseMakersPackage leaves only that helper, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());
    const Held original = ReadPrinter();

    // A media of the package the printer lacks, added.
    std::string added;
    WhenModalNamed("CAddMediaDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CAddMediaDlg*>(modal);
        auto* list = qttest::Find<QTreeWidget>(modal, "list1077");
        const std::vector<AddMediaRow>& rows = dialog->Presenter().Rows();
        // Checks the first row that the printer lacks and that is offered for adding. Filling
        // added also ends the loop, so exactly one media is chosen. Row numbers of the presenter
        // are used as row numbers of the tree.
        for (size_t row = 0; row < rows.size() && added.empty(); ++row) {
            const bool held = std::find(original.order.begin(), original.order.end(), rows[row].mediaId) !=
                              original.order.end();
            if (held || rows[row].status != AddMediaStatus::kAdd) continue;
            added = rows[row].mediaId;
            list->topLevelItem(static_cast<int>(row))->setCheckState(0, Qt::Checked);
        }
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1068"), Qt::LeftButton);
        // If the click did not close the dialog, it is rejected so the command returns and the
        // checks below can report what went wrong.
        if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    form->RunCommand(kCmdAddMedia);
    ASSERT_FALSE(added.empty()) << "the package offers a media the printer lacks";
    EXPECT_EQ(sent_, 0);
    const Held afterAdd = ReadPrinter();
    EXPECT_NE(std::find(afterAdd.order.begin(), afterAdd.order.end(), added), afterAdd.order.end());

    // A custom media created from the first base media and named.
    sent_ = -1;
    bool named = false;
    WhenModalNamed("CSelectBaseMediaDlg", [&](QWidget* modal) {
        auto* media = qttest::Find<QTreeWidget>(modal, "list1159");
        ASSERT_GT(media->topLevelItemCount(), 0);
        media->setCurrentItem(media->topLevelItem(0));
        // Armed before the click that leads to the naming dialog, since that click may not return
        // while the dialog waits for input. The inner step uses only the test's own variables, not
        // this handler's locals, and so may run after the handler has returned.
        WhenModalNamed("CDecideMediaNameDlg", [&](QWidget* naming) {
            Type(qttest::Find<QLineEdit>(naming, "edit1063"), "Studio Proof");
            Type(qttest::Find<QLineEdit>(naming, "edit1065"), "Studio Proof");
            // The offer to edit the new media at once, declined.
            boxes_.answers = {IDNO};
            QTest::mouseClick(qttest::Find<QPushButton>(naming, "button1083"), Qt::LeftButton);
            named = !naming->isVisible();
            if (!named) static_cast<QDialog*>(naming)->reject();
        });
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1163"), Qt::LeftButton);
        if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    boxes_.shown.clear();
    form->RunCommand(kCmdCreateCustomMedia);
    ASSERT_TRUE(named) << (Texts().empty() ? "" : Texts().back());
    EXPECT_EQ(sent_, 0);
    EXPECT_EQ(Texts().back(), LoadUiString(1436));
    EXPECT_TRUE(form->MediaCommands().CopiedCustomMedia().empty());
    const Held afterCreate = ReadPrinter();
    const std::string created = KeyOfName(afterCreate.names, "Studio Proof");
    ASSERT_FALSE(created.empty());
    // Exactly one media more than after the add: the base media is kept and the new one stands
    // beside it.
    EXPECT_EQ(afterCreate.order.size(), afterAdd.order.size() + 1);
    // The new media is the selected row of the custom category.
    EXPECT_EQ(document.GetSelectionIndex(), kCustomCategory);

    // The new media renamed by a double-click in the media list, then sent.
    auto* view = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->topLevelItemCount(), 0);
    // The new media is taken to be the last row of the custom category. The check by its key after
    // the update would fail if another row had been renamed.
    QTreeWidgetItem* row = view->topLevelItem(view->topLevelItemCount() - 1);
    bool renamed = false;
    WhenModalNamed("CEditMediaNameDlg", [&](QWidget* modal) {
        Type(qttest::Find<QLineEdit>(modal, "edit1152"), "Studio Proof II");
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1"), Qt::LeftButton);
        renamed = !modal->isVisible();
        if (!renamed) static_cast<QDialog*>(modal)->reject();
    });
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates. The handler for the rename window is armed before the double-click because that
    // window opens from within it.
    const QPoint centre = view->visualItemRect(row).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(document.IsModified());
    boxes_.shown.clear();
    boxes_.answers = {IDYES, IDOK};
    form->RunCommand(kCmdUpdatePrinter);
    EXPECT_EQ(Texts(), (std::vector<std::string>{LoadUiString(1306), LoadUiString(1340)}));
    EXPECT_EQ(ReadPrinter().names.at(created), "Studio Proof II");

    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The media list's keys: F2 renames the selected media and Delete deletes
// it, each as its menu command (the rename window, the delete's rules and
// the pending update); the menu names the keys.
TEST_F(MediaCommandsWindowTest, TheMediaListRenamesOnF2AndDeletesOnDelete)
{
    Program program;
    CMainFrame* frame = StartOnPrinter(program);
    ASSERT_NE(frame, nullptr) << (boxes_.shown.empty() ? "" : boxes_.shown[0].text);
    CTVLApp& app = program.app;
    CTVLDoc& document = *app.GetDocument();
    auto* list = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> order = list->RowKeys();
    ASSERT_GE(order.size(), 3u);
    // The shortcut follows a tab in the action's text. Delete is compared in its native spelling,
    // which can differ between platforms.
    EXPECT_TRUE(frame->Action(kCmdDeleteMedia)->text().endsWith("\t" + QKeySequence(Qt::Key_Delete).toString(
                                                                               QKeySequence::NativeText)));
    EXPECT_TRUE(frame->Action(kCmdChangeMediaName)->text().endsWith("\tF2"));
    list->setFocus();

    // Nothing selected: the delete says what it needs.
    document.SetIdList({});
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1300)});
    EXPECT_EQ(list->RowKeys(), order);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    // The click has to reach the document, because the commands behind the keys act on its id
    // list.
    ASSERT_EQ(document.GetIdList(), std::vector<int>{1});
    bool renamed = false;
    WhenModalNamed("CEditMediaNameDlg", [&](QWidget* modal) {
        Type(qttest::Find<QLineEdit>(modal, "edit1152"), "Keyed Proof");
        QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1"), Qt::LeftButton);
        renamed = !modal->isVisible();
        if (!renamed) static_cast<QDialog*>(modal)->reject();
    });
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "Keyed Proof");

    boxes_.shown.clear();
    // No new click is needed: row 1 is still selected after the rename, so Delete acts on the same
    // media.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    std::vector<std::string> rest = order;
    // Only row 1 goes, with the others in their old order: A, B, C becomes A, C.
    rest.erase(rest.begin() + 1);
    EXPECT_EQ(list->RowKeys(), rest);
    EXPECT_TRUE(document.IsModified()) << "deleted on the printer only with the update";

    // The rename and the deletion are never sent in this test. The flag is cleared so that the
    // window closes on a document with no pending changes.
    document.SetModifiedFlag(false);
    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
