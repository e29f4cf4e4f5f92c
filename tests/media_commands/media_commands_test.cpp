// The main form's media commands and the logic of the media list dialogs
// without a window (and without a printer but for the edit command's status
// queries): the preamble, the result tables of backup,
// export and update, the refusals of show/hide and delete, the check chain
// of the remove dialog, and the file names made from outside names.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/main_form_presenter.h"
#include "common/media_commands/export_media_presenter.h"
#include "common/media_commands/main_form_commands.h"
#include "common/media_commands/remove_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "tests/media_presenter/presenter_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using presentertest::Key;
using presentertest::MediaSpec;

namespace {

// Answers like a program started without a printer, device or address. Language id 1 is the one
// under which Plain files its panel and driver names, so the two must change together.
class FakeApplication : public IMainFormApplication {
public:
    int GetLaunchMode() const override { return 0; }
    void SetLaunchMode(int) override {}
    int GetUiLanguageId() const override { return 1; }
    bool StartedWithPrinter() const override { return false; }
    void ClearStartedWithPrinter() override {}
    std::string DeviceText() const override { return {}; }
    std::string AddressText() const override { return {}; }
    std::string PackageCopyPath() const override { return {}; }
    CTVLGaManagementLib& Analytics() override { return analytics; }
    CTVLGaManagementLib analytics;
};

// Workers are not run: the progress dialog ends as staged, after `onRun`.
class FakeHost : public IMainFormHost {
public:
    // Counts the run, lets `onRun` leave the files a worker would have left, and calls the cancel
    // function only for a staged cancel. The worker's result is handed back even then, so a test
    // can pair a cancel with any result code.
    ProgressResult RunProgress(const std::string&, const std::string&, ProgressRunner::Worker,
                               std::function<void()> cancel) override
    {
        ++runs;
        if (onRun) onRun();
        if (cancelled && cancel) cancel();
        return {cancelled ? kProgressCancel : kProgressOk, workerResult};
    }
    // Goes up for each switch on and down for each switch off. A count of 0 after a command shows
    // that the wait cursor was given back on the path taken.
    void SetWaitCursor(bool on) override { cursors += on ? 1 : -1; }
    bool HasWindow(MainFormWindow) const override { return true; }
    PrinterChoiceOutcome ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>&) override
    {
        ++choices;
        return {true, false, false, {}};
    }
    bool DiscoverPrinter(const std::string&, bool*) override { return false; }
    bool ShowReadBaseMedia(bool) override { return false; }
    void ShowPreferences() override {}
    void ShowClearCache() override {}

    int runs = 0;
    int choices = 0;
    int cursors = 0;
    bool cancelled = false;
    int workerResult = 0;
    std::function<void()> onRun;
};

class FakeWindows : public IMediaCommandWindows {
public:
    WindowHandle FormWindow() override { return nullptr; }
    bool HasExportDialog() const override { return true; }
    bool HasWizard(MediaWizardKind) const override { return false; }
    bool HasRenameDialog() const override { return true; }
    bool HasCustomWizard(CustomWizardKind) const override { return true; }
    bool HasParameterReference() const override { return true; }
    void ShowExportDialog() override { ++exports; }
    std::unique_ptr<IMediaWizard> MakeWizard(MediaWizardKind) override { return nullptr; }
    bool ShowRenameDialog() override { return renamed; }
    // No wizard comes back until a test sets `makeCustom`, which builds a fresh one for each call.
    std::unique_ptr<ICustomMediaWizard> MakeCustomWizard(CustomWizardKind, const std::string&) override
    {
        return makeCustom ? makeCustom() : nullptr;
    }
    void ShowParameterReference(const std::string& id) override { references.push_back(id); }
    bool ShowReadBaseMediaFor(const std::string&) override { return false; }
    std::function<std::unique_ptr<ICustomMediaWizard>()> makeCustom;
    std::vector<std::string> references;
    void StartDriverUtility() override { ++driverUtility; }

    int exports = 0;
    int driverUtility = 0;
    bool renamed = false;
};

class ScriptedFileDialogs : public IFileDialogService {
public:
    // Each request is kept, so tests can check the proposed name and extension. An empty `answer`
    // plays the user's cancel and leaves `chosen` untouched.
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosen) override
    {
        requests.push_back(request);
        if (answer.empty()) return IDCANCEL;
        chosen = answer;
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return {}; }
    std::vector<FileDialogRequest> requests;
    std::string answer;
};

// A plain media of category 1, shown, deletable and hideable.
MediaSpec Plain(const std::string& guid, const std::string& category = "1")
{
    // The entries 5 and 42 are "0" here. Tests that need a protected medium set one or both to "1"
    // before adding it.
    return {guid, {{0, Key(guid)}, {5, "0"}, {42, "0"}}, category, {{1, "Panel " + guid}}, {{1, "Driver " + guid}}};
}

class MediaCommandsTest : public presentertest::PresenterTest {
protected:
    // The message box, file dialog and text services are shared by the whole process, so each test
    // installs its own. The calibration question is answered from `calibrated` and
    // `calibrationAnswer`, and no printer is asked.
    MediaCommandsTest()
    {
        SetMessageBoxService(&boxes);
        SetFileDialogService(&files);
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        commands.executedCalibration = [this](CPrinterMediaPresenter&, const std::vector<std::string>& ids,
                                              bool* executed) {
            calibrationAsked = ids;
            *executed = calibrated;
            return calibrationAnswer;
        };
    }
    // The services point at members of this fixture. The destructor's body runs before the members
    // are destroyed, so nothing is left pointing at them when the next test starts.
    ~MediaCommandsTest() override
    {
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
    }

    // The printer "WQ-4400" in the document with the media of `specs`; at
    // `address` when a test runs the printer.
    CPrinterMediaPresenter& Choose(const std::vector<MediaSpec>& specs, const std::string& device = "WQ-4400",
                                   const std::string& address = "192.0.2.9")
    {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, device);
        printer.SetItem(kDiscoverItemSerialNumber, "SER001");
        printer.SetItem(kDiscoverItemPort, address);
        printer.SetItem(kDiscoverItemPortType, "1");
        const fs::path folder = dir / "printer";
        fs::create_directories(folder);
        // The same key "P" is used in every call, and it becomes both the master and the current
        // presenter. Tests with several cases call this again for each case to start from a known
        // list.
        document.AddPrinterMediaPresenter("P", CPrinterMediaPresenter(printer, dir.Path().string(), folder.string(),
                                                                      true, false));
        document.SetMasterPresenterKey("P");
        document.SetPresenterKey("P");
        CPrinterMediaPresenter* presenter = nullptr;
        EXPECT_TRUE(document.GetPrinterMediaPresenter("P", &presenter));
        // Deletions must start empty, because tests compare the whole pending list with what their
        // own case removed.
        presenter->ClearPendingDeletions();
        CPopHeader header;
        // The limit of ten leaves room for the few media used here. The remove dialog shows it in
        // its status text, and the create test lowers it to get a full list.
        header.SetMaxMediumNum(10);
        presenter->PutPopHeader(header);
        for (const MediaSpec& spec : specs) EXPECT_EQ(presenter->AddMiniPop(Media(spec)), kMediaResultOk);
        return *presenter;
    }
    // The texts of the boxes in the order shown since `boxes.shown` was last cleared. Tests clear
    // it before each command, so comparing the list also proves that no further box came up.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }
    // The message for a printer that can't be reached is four texts joined by line breaks in one
    // box, so it counts as one entry in Texts.
    static std::string Communication()
    {
        return LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" +
               LoadUiString(1366);
    }

    // The four folder settings are declared ahead of the document and the presenters. Members are
    // built in order and destroyed in reverse, so the settings hold for the whole life of the
    // objects below them.
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir / "common").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir / "data").string()};
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", dir.Path().string()};
    RecordingMessageBoxService boxes;
    ScriptedFileDialogs files;
    CTVLDoc document;
    FakeApplication app;
    FakeHost host;
    FakeWindows windows;
    // Built from the document, application and host above it, and the commands below are built
    // from this form. Moving one of these declarations would pass on an object that isn't
    // constructed yet.
    MainFormPresenter form{document, app, host};
    MainFormMediaCommands commands{form, windows};
    bool calibrated = false;
    uint32_t calibrationAnswer = 0;
    std::vector<std::string> calibrationAsked;
};

TEST_F(MediaCommandsTest, PreambleGuardsTheCommand)
{
    struct Case {
        const char* name;
        bool notConnected;
        bool modified;
        int answer;          // to 1302
        bool registered;     // the printer can be chosen again (No)
        int updateResult;    // the update's worker (Yes)
        bool runs;
        std::vector<std::string> texts;
    };
    // A missing connection ends the command before the question about changes. Yes to 1302 writes
    // the changes, and the command goes on only if that worked. No goes on only if the printer can
    // be chosen again; otherwise 1329 follows and nothing is exported.
    const Case cases[] = {
        {"not connected", true, true, IDYES, true, 0, false, {LoadUiString(1775)}},
        {"nothing pending", false, false, IDYES, false, 0, true, {}},
        {"written", false, true, IDYES, false, 0, true, {LoadUiString(1302), LoadUiString(1340)}},
        {"writing failed", false, true, IDYES, false, 7, false, {LoadUiString(1302), LoadUiString(1317)}},
        {"dropped", false, true, IDNO, true, 0, true, {LoadUiString(1302)}},
        {"cannot drop", false, true, IDNO, false, 0, false, {LoadUiString(1302), LoadUiString(1329)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose({Plain("A"), Plain("B")});
        // Takes away the record an earlier case wrote. Without this, "cannot drop" would find a
        // registered printer and run.
        fs::remove_all(dir / "common");
        if (c.registered) {
            fs::create_directories(dir / "common" / "1");
            // Model, serial number and port are the ones Choose gives its printer, so the record
            // can be matched with the printer in the document. A change there has to be made here
            // too.
            ConnectIdentifier record;
            record.modelName = "WQ-4400";
            record.serialNumber = "SER001";
            record.portName = "192.0.2.9";
            ASSERT_EQ(WriteConnectIdFile(&record, (dir / "common" / "1" / kConnectIdFileName).string()), 0);
        }
        form.notConnected = c.notConnected;
        document.SetModifiedFlag(c.modified);
        // Set in every case, also in "nothing pending", which shows no box. The question depends
        // on the document's modified flag and not on this one.
        form.mediaOrderChanged = 1;
        host.workerResult = c.updateResult;
        boxes.shown.clear();
        // The first answer is for the question 1302, the second closes the box that reports the
        // outcome.
        boxes.answers = {c.answer, IDOK};
        windows.exports = 0;
        commands.OnExportMedia();
        EXPECT_EQ(windows.exports, c.runs ? 1 : 0);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(host.cursors, 0);
    }
}

// The colour-matching edition asks the printer for its status once more
// before a custom media is edited and keeps the number of its ink entries
// (the wizard's front qualities depend on it); that second answer missing
// is no reason to stop the edit.
TEST_F(MediaCommandsTest, EditCountsThePrintersInkKindsInTheColourMatchingEdition)
{
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    testsupport::TransportSettingsScope transport(sim.Port());
    // Put into the presenter before each case. Finding it there afterwards shows that the command
    // didn't store a count, which a real count of 0 could not show.
    constexpr int32_t kUntouched = -1;
    struct Case {
        const char* name;
        int mode;
        std::vector<std::string> faults;
        int32_t inkKinds;
        std::vector<std::string> texts;
    };
    // The fault with skip=1 lets the first status query through and fails the second: the edit
    // goes on and reaches 1300, with the count left alone. Without the skip the first query fails,
    // and the command ends with the communication message.
    const Case cases[] = {
        {"standard edition", 0, {}, kUntouched, {LoadUiString(1300)}},
        // Six inks, the last one not installed: each entry counts.
        {"colour-matching edition", 1, {}, 6, {LoadUiString(1300)}},
        {"count not answered", 1, {"GetStatus ng skip=1"}, kUntouched, {LoadUiString(1300)}},
        {"printer not answering", 1, {"GetStatus ng"}, kUntouched, {Communication()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrinterMediaPresenter& printer = Choose({Plain("A")}, "WQ-4400", "127.0.0.1");
        printer.SetInkKindNum(kUntouched);
        sim.SetFaults(c.faults);
        commands.operatingMode = [&c] { return c.mode; };
        // Nothing selected: the command stops right after its status queries.
        document.SetIdList({});
        boxes.shown.clear();
        commands.OnEditCustomMedia();
        EXPECT_EQ(printer.GetInkKindNum(), c.inkKinds);
        EXPECT_EQ(Texts(), c.texts);
    }
}

TEST_F(MediaCommandsTest, BackupResultsBecomeMessages)
{
    struct Case {
        const char* name;
        bool cancelled;
        int worker;
        std::string message;
        bool replaced;
    };
    // Results 10 and 21 share one message, 17 and 56 have their own, and a code without one, such
    // as 7, ends in 1332. Only the result 0 may replace the user's file.
    const Case cases[] = {
        {"saved", false, 0, LoadUiString(1310), true},
        {"cancelled", true, 55, LoadUiString(1581), false},
        {"status", false, 10, Communication(), false},
        {"no status", false, 21, Communication(), false},
        {"firmware", false, 17, LoadUiString(1314), false},
        {"mask data", false, 56, LoadUiString(1315), false},
        {"other", false, 7, LoadUiString(1332), false},
    };
    // The slash in the device name is deliberate. Left in, it would split the work file's name
    // into a folder "WQ" and a file "4400_backup.amb".
    CPrinterMediaPresenter& printer = Choose({Plain("A")}, "WQ/4400");
    const fs::path chosen = dir / "mine.amb";
    files.answer = chosen.string();
    // The work file has the device name made safe; the worker writes it.
    const fs::path work = fs::path(printer.GetMediaFolder()) / "WQ_4400_backup.amb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(chosen, "earlier backup");
        host.cancelled = c.cancelled;
        host.workerResult = c.worker;
        // Runs where the worker would. The new work file is written in the failing cases too, so
        // an unchanged "earlier backup" shows that the result decides about the copy, not the
        // presence of a work file.
        host.onRun = [&] {
            EXPECT_FALSE(fs::exists(work)) << "the old work file goes first";
            testsupport::WriteFile(work, "new backup");
        };
        testsupport::WriteFile(work, "stale");
        boxes.shown.clear();
        boxes.answers = {IDYES};
        files.requests.clear();
        commands.OnBackupMedia();
        ASSERT_EQ(files.requests.size(), 1u);
        EXPECT_EQ(files.requests[0].initialName, "WQ_4400_backup.amb");
        EXPECT_EQ(files.requests[0].defaultExtension, ".amb");
        EXPECT_EQ(Texts(), (std::vector<std::string>{LoadUiString(1311), c.message}));
        EXPECT_EQ(testsupport::ReadFile(chosen), c.replaced ? "new backup" : "earlier backup");
    }
    // No to the question, and a cancelled save dialog, end quietly.
    boxes.shown.clear();
    // No ends the command before the save dialog. In the second round Yes leads to a dialog that
    // is cancelled. Both rounds show only the question 1311, and no worker starts.
    boxes.answers = {IDNO};
    host.runs = 0;
    commands.OnBackupMedia();
    files.answer.clear();
    boxes.answers = {IDYES};
    commands.OnBackupMedia();
    EXPECT_EQ(Texts(), (std::vector<std::string>{LoadUiString(1311), LoadUiString(1311)}));
    EXPECT_EQ(host.runs, 0);
}

TEST_F(MediaCommandsTest, UpdateResultsBecomeMessages)
{
    struct Case {
        const char* name;
        // True skips the question 1306, for a caller that has already asked.
        bool confirmed;
        int answer;
        bool cancelled;
        int worker;
        int result;
        std::vector<std::string> texts;
    };
    // Only a worker result of 0 makes UpdateEditInfo return 1. No, a cancel and every failure
    // return 0, and No is the one that shows nothing after the question.
    const Case cases[] = {
        {"written", true, IDYES, false, 0, 1, {LoadUiString(1340)}},
        {"asked, yes", false, IDYES, false, 0, 1, {LoadUiString(1306), LoadUiString(1340)}},
        {"asked, no", false, IDNO, false, 0, 0, {LoadUiString(1306)}},
        {"cancelled", true, IDYES, true, 0, 0, {LoadUiString(1316)}},
        {"status", true, IDYES, false, 10, 0, {Communication()}},
        {"no status", true, IDYES, false, 21, 0, {Communication()}},
        {"mismatch", true, IDYES, false, 16, 0, {LoadUiString(1869)}},
        {"other", true, IDYES, false, 7, 0, {LoadUiString(1317)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose({Plain("A"), Plain("B")});
        document.SetModifiedFlag(true);
        // Stands for a pending change. It must be cleared together with the modified flag on
        // success and kept on failure, so that the user can try the update again.
        form.mediaDeleted = 1;
        host.cancelled = c.cancelled;
        host.workerResult = c.worker;
        host.runs = 0;
        windows.driverUtility = 0;
        boxes.shown.clear();
        boxes.answers = {c.answer, IDOK};
        EXPECT_EQ(commands.UpdateEditInfo(c.confirmed), c.result);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(document.IsModified(), c.result == 0);
        EXPECT_EQ(form.mediaDeleted, c.result == 0 ? 1 : 0);
        // The result is 1 or 0, so this reads: the driver utility is started once after a
        // successful update and not at all otherwise.
        EXPECT_EQ(windows.driverUtility, c.result);
        EXPECT_EQ(host.runs, c.answer == IDNO ? 0 : 1);
        if (c.worker == 10) {
            // The mask takes the button bits out of the style, so the check holds whatever icon
            // the box has.
            EXPECT_EQ(boxes.shown[0].style & MB_TYPEMASK, MB_OK);
        }
    }
    // The connection is checked even when the update is already confirmed, and 1775 is the only
    // box.
    form.notConnected = true;
    boxes.shown.clear();
    EXPECT_EQ(commands.UpdateEditInfo(true), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1775)});
}

// Show/hide and delete refuse before anything changes.
TEST_F(MediaCommandsTest, ShowHideAndDeleteRefusals)
{
    const std::string never = "00000000-0000-0000-0000-000000000129";
    struct Case {
        const char* name;
        bool remove;             // delete, else show/hide
        int category;
        std::vector<int> selection;
        std::set<std::string> hidden;
        bool large;
        std::string protectedGuid;  // MIT 5 and 42 set to 1
        bool calibrated;
        uint32_t calibrationAnswer;
        std::string message;     // "" = done
    };
    // Rows 0 and 1 are A and B in category 1, row 2 is the fixed id in category 2. Hiding B while
    // the other two are hidden would leave nothing shown, hence 1384. Deleting A and B is allowed
    // while the third is shown, and refused with the same text when it is hidden.
    const Case cases[] = {
        {"hide: nothing selected", false, 0, {}, {}, false, "", false, 0, LoadUiString(1300)},
        {"hide one", false, 0, {0}, {}, false, "", false, 0, ""},
        {"hide the last shown", false, 0, {1}, {"A", never}, false, "", false, 0, LoadUiString(1384)},
        {"hide all", false, 0, {0, 1}, {never}, false, "", false, 0, LoadUiString(1384)},
        {"show hidden", false, 0, {0}, {"A"}, false, "", false, 0, ""},
        {"fixed id on a small printer", false, 0, {0, 2}, {}, false, "", false, 0, LoadUiString(1633)},
        {"fixed id on a large printer", false, 0, {2}, {}, true, "", false, 0, ""},
        {"protected on a large printer", false, 0, {1}, {}, true, "B", false, 0, LoadUiString(1633)},
        {"delete: nothing selected", true, 0, {}, {}, false, "", false, 0, LoadUiString(1300)},
        {"delete all", true, 0, {0, 1, 2}, {}, false, "", false, 0, LoadUiString(1325)},
        {"delete all of a category", true, 1, {0, 1}, {}, false, "", false, 0, ""},
        {"only hidden would stay", true, 0, {0, 1}, {never}, false, "", false, 0, LoadUiString(1384)},
        {"protected", true, 0, {0, 1}, {}, false, "B", false, 0, LoadUiString(1326)},
        {"common calibration", true, 0, {0}, {}, false, "", true, 0, LoadUiString(1745)},
        {"calibration unknown", true, 0, {0}, {}, false, "", false, 21, Communication()},
        {"calibration failed", true, 0, {0}, {}, false, "", false, 7, LoadUiString(1329)},
        {"delete one", true, 0, {1}, {}, false, "", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MediaSpec> specs = {Plain("A"), Plain("B"), Plain(never, "2")};
        // Both entries are set because the case is used for hiding as well as for deleting. An
        // empty `protectedGuid` matches no medium.
        for (MediaSpec& spec : specs)
            if (spec.guid == c.protectedGuid) spec.mit[5] = spec.mit[42] = "1";
        CPrinterMediaPresenter& printer = Choose(specs);
        // Media start as shown, so one toggle hides them. The key is built from the short name, as
        // it was when the medium was added.
        for (const std::string& guid : c.hidden) ASSERT_EQ(printer.ToggleShowFlag(Key(guid)), 0u);
        document.firstPrinterFlag = c.large;
        document.SetSelectionIndex(c.category);
        document.SetIdList(c.selection);
        document.SetModifiedFlag(false);
        // Clears what earlier cases set, so that the 1 expected further down can only come from
        // this case's command.
        form.ClearChangeFlags();
        calibrated = c.calibrated;
        calibrationAnswer = c.calibrationAnswer;
        boxes.shown.clear();
        // Taken after the hiding above and before the command. A refusal has to leave the
        // presenter equal to this, so checks must come before the first change and not between two
        // changes.
        const presentertest::Snapshot before(printer);
        if (c.remove) {
            commands.OnDeleteMedia();
        } else {
            commands.OnShowHide();
        }
        if (!c.message.empty()) {
            EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
            EXPECT_TRUE(presentertest::Snapshot(printer) == before);
            EXPECT_FALSE(document.IsModified());
            continue;
        }
        EXPECT_TRUE(Texts().empty()) << Texts().front();
        EXPECT_TRUE(document.IsModified());
        EXPECT_EQ(c.remove ? form.mediaDeleted : form.mediaViewToggled, 1);
        const auto order = printer.GetMediaDataStore().GetPopHeader().GetMediaOrder();
        if (c.remove) {
            // A deleted medium leaves the order at once but is also noted as a pending deletion,
            // one for each selected row.
            EXPECT_EQ(order.size(), 3 - c.selection.size());
            EXPECT_EQ(printer.GetPendingDeletions().size(), c.selection.size());
            // A whole category gone: back to all media.
            EXPECT_EQ(document.GetSelectionIndex(), c.category == 1 ? 0 : c.category);
        } else {
            // The hide cases all use category 0, so a selected row is also the position in the
            // whole order.
            for (int row : c.selection) {
                bool shown = false;
                printer.GetShowFlag(order[static_cast<size_t>(row)], shown);
                // The flag must have flipped: a medium hidden before is shown now, and the
                // reverse. Cutting 24 characters off the key leaves the short name that `hidden`
                // holds.
                EXPECT_EQ(shown, c.hidden.count(order[static_cast<size_t>(row)].substr(24)) != 0);
            }
        }
    }
}

TEST_F(MediaCommandsTest, MovesMarkOnlyWhatMoved)
{
    // Category 1 shows A and C as rows 0 and 1, with B of category 2 between them in the printer's
    // order.
    CPrinterMediaPresenter& printer = Choose({Plain("A"), Plain("B", "2"), Plain("C")});
    document.SetSelectionIndex(1);
    document.SetIdList({0});
    commands.OnOrderUp();
    EXPECT_FALSE(document.IsModified()) << "the first row up changes nothing";
    // A has to land behind C, the next row of its category, and so passes B as well: A, B, C
    // becomes B, C, A. The selection follows A from row 0 to row 1.
    commands.OnOrderDown();
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(form.mediaOrderChanged, 1);
    EXPECT_EQ(document.GetIdList(), std::vector<int>{1});
    EXPECT_EQ(printer.GetMediaDataStore().GetPopHeader().GetMediaOrder(),
              (std::vector<std::string>{Key("B"), Key("C"), Key("A")}));
    document.SetIdList({});
    boxes.shown.clear();
    commands.OnOrderUp();
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1300)});
}

TEST_F(MediaCommandsTest, FileNamesFromOutsideNamesAreOneComponent)
{
    using mediacmd::SafeFileNameComponent;
    EXPECT_EQ(SafeFileNameComponent("WQ-4400"), "WQ-4400");
    // Separators become underscores while the dots stay, since dots inside a longer name lead
    // nowhere.
    EXPECT_EQ(SafeFileNameComponent("../../etc"), ".._.._etc");
    // Alone, two dots name the parent folder, so an underscore is put in front to make an ordinary
    // name of them.
    EXPECT_EQ(SafeFileNameComponent(".."), "_..");
    // The backslash and the colon give one underscore each, and the seven characters after the c,
    // the line break among them, give seven. Each character is replaced by itself, so the length
    // stays the same.
    EXPECT_EQ(SafeFileNameComponent("a\\b:c*?\"<>|\n"), "a_b_c_______");
    EXPECT_EQ(SafeFileNameComponent("Fotopapier glänzend"), "Fotopapier glänzend");
    EXPECT_EQ(SafeFileNameComponent(""), "");
    // The custom media package: the media name as typed stays the media's;
    // the file name loses what a path would read.
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 126 is 2026 and 11 is the twelfth
    // month. The day, hour and minute come out padded to two digits.
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    // Two underscores stand before the time: one replaces the closing asterisk, the other joins
    // the parts of the name.
    EXPECT_EQ(CustomPackageStem("WQ-4400", "Canvas 50/50: *proof*", when), "WQ-4400_Canvas 50_50_ _proof__202612070905");
}

// The create wizard steps as the user answers; the printer's custom media
// join the base media choice only while its first three steps show.
class ScriptedCustomWizard : public ICustomMediaWizard {
public:
    // What the wizard saw goes to `steps` and `copiesShown`, which outlive it.
    ScriptedCustomWizard(std::vector<int> answers, bool received, std::function<bool()> copiesThere,
                         std::vector<int>& steps, std::vector<bool>& copiesShown)
        : steps_(steps), copiesShown_(copiesShown), answers_(std::move(answers)), received_(received),
          copiesThere_(std::move(copiesThere))
    {
    }
    // Notes the step and whether the copies are in the base media at that moment, then takes the
    // next answer. When the answers run out it cancels, so a longer walk than planned ends with a
    // wrong step list and not in an endless loop.
    int ShowStep(int step) override
    {
        steps_.push_back(step);
        copiesShown_.push_back(copiesThere_());
        if (answers_.empty()) return IDCANCEL;
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    bool CurrentPrinterReceived() const override { return received_; }
    bool PrepareEditMedia() override { return true; }
    void CopyInkLevelFlags() override {}
    bool HasSettingLog() const override { return false; }
    std::string CreateAndGetLogFile() override { return {}; }

private:
    std::vector<int>& steps_;
    std::vector<bool>& copiesShown_;
    std::vector<int> answers_;
    bool received_;
    std::function<bool()> copiesThere_;
};

TEST_F(MediaCommandsTest, CreateWizardRemovesTheCopiesOnEveryPath)
{
    struct Case {
        const char* name;
        // IDOK goes one step on, 20 one step back, and IDCANCEL ends the wizard.
        std::vector<int> answers;
        bool received;
        std::vector<int> steps;
        int reads;  // the printer read again
    };
    // In "back from the name" the answers OK, 20, OK, OK, OK, cancel lead through the steps 0, 1,
    // 0, 1, 2, 3. It is the one case that leaves step 3 by a cancel, and the one after which the
    // printer is read again.
    const Case cases[] = {
        {"cancelled at the base media", {IDCANCEL}, false, {0}, 0},
        {"back from the base media ends", {20}, false, {0}, 0},
        {"back from the name", {IDOK, 20, IDOK, IDOK, IDOK, IDCANCEL}, false, {0, 1, 0, 1, 2, 3}, 1},
        {"back from the update, then cancelled", {IDOK, IDOK, 20, IDCANCEL}, false, {0, 1, 2, 1}, 0},
        {"sent to another printer", {IDOK, IDOK, IDOK, IDOK}, false, {0, 1, 2, 3}, 0},
        {"sent to this printer", {IDOK, IDOK, IDOK, IDOK}, true, {0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose({Plain("A"), Plain("C1", "14"), Plain("C2", "14")});
        document.SetModifiedFlag(false);
        document.AddServerMediaPresenter("base", CServerMediaPresenter(presenter.Printer(), dir.Path().string(),
                                                                       (dir / "base").string(), true, false));
        document.SetConvertPresenterKey("base");
        CServerMediaPresenter* package = nullptr;
        ASSERT_TRUE(document.GetServerMediaPresenter("base", &package));
        package->ClearMediaDataStore();
        // The base package gets its own limit of ten, which leaves room for BASE and the two
        // custom media copied in beside it.
        CPopHeader header;
        header.SetMaxMediumNum(10);
        package->PutPopHeader(header);
        ASSERT_EQ(package->AddMiniPop(Media(Plain("BASE"))), kMediaResultOk);
        // What the result dialog leaves: the new media in the add presenter.
        document.AddServerMediaPresenter("added", CServerMediaPresenter(presenter.Printer(), dir.Path().string(),
                                                                        (dir / "added").string(), true, false));
        document.SetAddPresenterKey("added");
        const auto copiesThere = [package] {
            std::vector<std::string> ids;
            package->GetMediaIDList(ids);
            // Three ids are BASE plus the copies of C1 and C2, the printer's media of category 14.
            // A, in category 1, isn't copied.
            return ids.size() == 3;
        };
        std::vector<int> steps;
        std::vector<bool> copiesShown;
        windows.makeCustom = [&] {
            return std::make_unique<ScriptedCustomWizard>(c.answers, c.received, copiesThere, steps, copiesShown);
        };
        host.runs = 0;
        boxes.shown.clear();
        // Answers 1436, which is asked only when this printer received the new medium. The other
        // cases show no box and leave the answer unused.
        boxes.answers = {IDNO};
        commands.OnCreateCustomMedia();
        EXPECT_EQ(steps, c.steps);
        // For the steps 0, 1, 2, 3 the copies must be seen as true, true, true, false. After a
        // step back to 1 they must still be there.
        for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(copiesShown[i], steps[i] < 3) << "step " << steps[i];
        std::vector<std::string> left;
        package->GetMediaIDList(left);
        // Whichever way the wizard ended, the base package holds just its own medium again and the
        // commands remember no copies.
        EXPECT_EQ(left, std::vector<std::string>{Key("BASE")});
        EXPECT_TRUE(commands.CopiedCustomMedia().empty());
        EXPECT_EQ(host.runs, c.reads);
        if (c.received) {
            EXPECT_EQ(document.GetSelectionIndex(), kCustomCategory);
            EXPECT_EQ(document.GetIdList(), std::vector<int>{1});
            EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1436)});
        } else {
            EXPECT_TRUE(Texts().empty()) << Texts().front();
        }
        EXPECT_EQ(document.additionKind, 0);
    }
    // A full media list refuses before any dialog.
    CPrinterMediaPresenter& printer = Choose({Plain("A"), Plain("B")});
    // Lowers the limit to the two media already there. The list then counts as full without ten
    // media having to be added.
    CPopHeader full = printer.GetMediaDataStore().GetPopHeader();
    full.SetMaxMediumNum(2);
    printer.PutPopHeader(full);
    windows.makeCustom = [] { return nullptr; };
    boxes.shown.clear();
    commands.OnCreateCustomMedia();
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1687)});
}

TEST_F(MediaCommandsTest, ParameterReferenceOpensForTheFirstSelectedRow)
{
    Choose({Plain("A"), Plain("B", "2"), Plain("C", "2")});
    document.SetSelectionIndex(2);
    // Category 2 shows B and C as rows 0 and 1. The selection lists row 1 first, so C opens: the
    // first entry of the list counts, not the topmost row.
    document.SetIdList({1, 0});
    commands.OnPaperReference();
    EXPECT_EQ(windows.references, std::vector<std::string>{Key("C")});
    document.SetIdList({});
    commands.OnPaperReference();
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1300)});
}

// ---------------------------------------------------------------- dialogs

class FakeListView : public IExportMediaView, public IRemoveMediaView {
public:
    void ClearRows() override { rows.clear(); }
    void AddRow(const std::string& panel, const std::string&) override { rows.push_back(panel); }
    void ShowStatus(const std::string& text) override { status = text; }
    // Joins name and marks so that one comparison covers both. Every check mark is dropped when
    // the rows are shown, so tests set `checked` after Initialise and not before.
    void ShowRows(const std::vector<RegisteredMediaInfo>& shown) override
    {
        rows.clear();
        for (const RegisteredMediaInfo& row : shown) rows.push_back(row.panelName + "|" + row.marks);
        checked.assign(rows.size(), false);
    }
    std::vector<bool> CheckedRows() const override { return checked; }
    void EnableOk(bool enabled) override { okEnabled = enabled; }
    // The remove dialog's delete button shares `okEnabled` with the export dialog's OK button. A
    // test uses the view for one dialog at a time.
    void EnableDelete(bool enabled) override { okEnabled = enabled; }
    WindowHandle Handle() override { return nullptr; }
    mediacmd::ProgressOutcome RunProgress(const std::string&, const std::string&, ProgressRunner::Worker, bool,
                                          std::function<void()> cancel) override
    {
        ++runs;
        if (onRun) onRun();
        if (cancelled && cancel) cancel();
        return {cancelled ? kProgressCancel : kProgressOk, workerResult};
    }
    // Keeps the dialog's result. 0 means that the dialog has not been ended.
    void EndDialog(int result) override { ended = result; }

    std::vector<std::string> rows;
    std::vector<bool> checked;
    std::string status;
    bool okEnabled = true;
    int runs = 0;
    bool cancelled = false;
    int workerResult = 0;
    std::function<void()> onRun;
    int ended = 0;
};

TEST_F(MediaCommandsTest, ExportResultsAndTheUsersEarlierFile)
{
    struct Case {
        const char* name;
        bool cancelled;
        int worker;
        std::string message;
        // A cancelled export leaves the dialog open, shown by 0. Success and every failure close
        // it with IDOK, so the code doesn't tell them apart; the message does.
        int ended;
    };
    const Case cases[] = {
        {"saved", false, 0, LoadUiString(1310), IDOK},   {"cancelled", true, 55, LoadUiString(1581), 0},
        {"status", false, 10, Communication(), IDOK},    {"no status", false, 21, Communication(), IDOK},
        {"firmware", false, 17, LoadUiString(1314), IDOK}, {"mask", false, 56, LoadUiString(1315), IDOK},
        {"other", false, 4, LoadUiString(1332), IDOK},
    };
    CPrinterMediaPresenter& printer = Choose({Plain("A"), Plain("B"), Plain("C")});
    const fs::path chosen = dir / "mine.am1x";
    const fs::path work = fs::path(printer.GetMediaFolder()) / "WQ-4400_export.am1x";
    files.answer = chosen.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeListView view;
        ExportMediaPresenter presenter(document, 1, app.analytics, view);
        ASSERT_TRUE(presenter.Initialise());
        EXPECT_EQ(view.rows, (std::vector<std::string>{"Panel A", "Panel B", "Panel C"}));
        // Nothing is checked at first, so OK is off. It changes only when OnCheckChanged reads the
        // check marks again, which is why the test calls it after setting them.
        EXPECT_FALSE(view.okEnabled);
        view.checked = {true, false, true};
        presenter.OnCheckChanged();
        EXPECT_TRUE(view.okEnabled);
        testsupport::WriteFile(chosen, "earlier export");
        view.cancelled = c.cancelled;
        view.workerResult = c.worker;
        // The package is written in every case, also the failing ones. The user's earlier file may
        // be replaced only when the worker's result is 0.
        view.onRun = [&] { testsupport::WriteFile(work, "package"); };
        boxes.shown.clear();
        presenter.OnOk();
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(view.ended, c.ended);
        EXPECT_EQ(testsupport::ReadFile(chosen), c.worker == 0 ? "package" : "earlier export");
    }
    // Nothing checked: 1320 and closed; a cancelled save dialog: open, quiet.
    FakeListView view;
    ExportMediaPresenter presenter(document, 1, app.analytics, view);
    ASSERT_TRUE(presenter.Initialise());
    view.checked = {false, false, false};
    boxes.shown.clear();
    presenter.OnOk();
    EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1320)});
    EXPECT_EQ(view.ended, IDOK);
    // The OnOk before this ended the dialog with IDOK. Without the reset, the check that a
    // cancelled save dialog leaves it open would fail.
    view.ended = 0;
    view.checked = {true, false, false};
    files.answer.clear();
    boxes.shown.clear();
    presenter.OnOk();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(view.ended, 0);
    EXPECT_EQ(view.runs, 0);
}

TEST_F(MediaCommandsTest, RemoveDialogChecksInOrder)
{
    const std::string never = "00000000-0000-0000-0000-000000000129";
    struct Case {
        const char* name;
        std::vector<bool> checked;  // rows A, B, C(custom), D(protected)
        std::set<std::string> hidden;
        bool calibrated;
        uint32_t calibrationAnswer;
        std::string message;  // "" = removed
    };
    // Checking A and B leaves only C and D, which are hidden, so 1384 comes up. With D alone
    // checked enough media stay, and its protection refuses. The calibration answer counts only
    // for a selection that passes both.
    const Case cases[] = {
        {"nothing checked", {false, false, false, false}, {}, false, 0, LoadUiString(1325)},
        {"only hidden stay", {true, true, false, false}, {"C", "D"}, false, 0, LoadUiString(1384)},
        {"protected", {false, false, false, true}, {}, false, 0, LoadUiString(1326)},
        {"common calibration", {true, false, false, false}, {}, true, 0, LoadUiString(1745)},
        {"calibration unknown", {true, false, false, false}, {}, false, 10, Communication()},
        {"calibration failed", {true, false, false, false}, {}, false, 3, LoadUiString(1329)},
        {"removed", {true, false, true, false}, {}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaSpec protectedMedia = Plain("D");
        protectedMedia.mit[5] = "1";
        // The printer's order is D, A, C, B, but the dialog lists A, B, C, D. Check marks must be
        // read against the dialog's rows: marks on rows 0 and 2 mean A and C, while in the
        // printer's order they would hit D and C.
        CPrinterMediaPresenter& printer = Choose({protectedMedia, Plain("A"), Plain("C", "14"), Plain("B")});
        for (const std::string& guid : c.hidden) ASSERT_EQ(printer.ToggleShowFlag(Key(guid)), 0u);
        FakeListView view;
        RemoveMediaPresenter presenter(document, 1, app.analytics, view);
        presenter.executedCalibration = [&](CPrinterMediaPresenter&, const std::vector<std::string>&, bool* executed) {
            *executed = c.calibrated;
            return c.calibrationAnswer;
        };
        presenter.Initialise();
        // Sorted by kind, the printer's order within a kind.
        ASSERT_EQ(view.rows, (std::vector<std::string>{"Panel A|", "Panel B|", "Panel C|" + LoadUiString(1831),
                                                       "Panel D|" + LoadUiString(1832)}));
        // Four media are listed, and ten is the limit that Choose puts into the header.
        EXPECT_EQ(view.status, LoadUiString(1829) + "4" + LoadUiString(1830) + "10");
        view.checked = c.checked;
        boxes.shown.clear();
        presenter.OnDelete();
        if (!c.message.empty()) {
            EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
            // A refusal must come before the progress dialog, with all four media still in the
            // printer's order.
            EXPECT_EQ(view.runs, 0);
            EXPECT_EQ(printer.GetMediaDataStore().GetPopHeader().GetMediaOrder().size(), 4u);
            continue;
        }
        EXPECT_TRUE(Texts().empty()) << Texts().front();
        EXPECT_EQ(view.runs, 1);
        EXPECT_EQ(presenter.IsMediaRemoved(), 1);
        // The pending deletions carry the keys of the two checked rows and not their positions,
        // which change as soon as the first medium is gone.
        EXPECT_EQ(printer.GetPendingDeletions(), (std::vector<std::string>{Key("A"), Key("C")}));
        EXPECT_EQ(view.rows.size(), 2u) << "the list follows";
        // The two remaining rows come without check marks, so there is nothing to delete and the
        // button goes off again.
        EXPECT_FALSE(view.okEnabled);
    }
}

TEST_F(MediaCommandsTest, RemoveDialogFailuresEndOrRestore)
{
    // The printer unreachable and no local copy to return to: the dialog
    // ends with 3; any other failure too.
    for (int worker : {21, 7}) {
        SCOPED_TRACE(worker);
        Choose({Plain("A"), Plain("B")});
        FakeListView view;
        RemoveMediaPresenter presenter(document, 1, app.analytics, view);
        // Reports success and no calibration, so the checks before the removal pass and the staged
        // worker result is what fails.
        presenter.executedCalibration = [](CPrinterMediaPresenter&, const std::vector<std::string>&, bool* executed) {
            *executed = false;
            return 0u;
        };
        presenter.Initialise();
        // One of the two media stays and is shown, so neither 1325 nor 1384 stops the removal
        // before the worker runs.
        view.checked = {true, false};
        view.workerResult = worker;
        boxes.shown.clear();
        presenter.OnDelete();
        EXPECT_EQ(view.ended, kRemoveDialogBroken);
        // Result 21 first shows the communication message and then 1329, because the return to a
        // local copy fails as well. Result 7 goes straight to 1329.
        if (worker == 21) {
            EXPECT_EQ(Texts(), (std::vector<std::string>{Communication(), LoadUiString(1329)}));
        } else {
            EXPECT_EQ(Texts(), std::vector<std::string>{LoadUiString(1329)});
        }
    }
}

}  // namespace
