// The main form's printer choice and reading without a window: the start
// decision, the reading's result table, the check for a newer package, the
// command-line printer, the stored package and the preparation of a backup
// file from the command line.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_store_paths.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/command_line_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/main_form_presenter.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Drives MainFormPresenter against a fake application and a fake host, so choosing, reading,
// checking and restoring run without a window. The fixture keeps settings, package store and
// temporary files below one temporary folder and swaps in a message box service that records what
// is shown. A test stages answers in the fakes, replaces the presenter's seams and command
// handlers with lambdas, calls one step and then compares the recorded calls, the document and the
// boxes. Most steps run straight through; the stored copy test alone turns on background work,
// where a gate and an event queue fix the order between threads.
class RecordingAnalytics : public CTVLGaManagementLib {
public:
    void SetSelectedPrinter(const std::string& name) override { selected.push_back(name); }
    void SetOperatingMode(int mode) override { modes.push_back(mode); }
    // A list rather than the last value, so that a test can tell one report from none or from two.
    std::vector<std::string> selected;
    std::vector<int> modes;
};

// Plain fields stand for the command line. The presenter writes back to two of them, the launch
// mode and the started-with-printer flag, so a test can see whether a request was used up or is
// still waiting.
class FakeApplication : public IMainFormApplication {
public:
    int GetLaunchMode() const override { return launchMode; }
    void SetLaunchMode(int mode) override { launchMode = mode; }
    int GetUiLanguageId() const override { return 1; }
    bool StartedWithPrinter() const override { return startedWithPrinter; }
    void ClearStartedWithPrinter() override { startedWithPrinter = false; }
    std::string DeviceText() const override { return device; }
    std::string AddressText() const override { return address; }
    std::string PackageCopyPath() const override { return packageCopy; }
    std::string PackageSourcePath() const override { return packageSource; }
    CTVLGaManagementLib& Analytics() override { return analytics; }

    int launchMode = kLaunchMainWindow;
    bool startedWithPrinter = false;
    std::string device, address, packageCopy, packageSource;
    RecordingAnalytics analytics;
};

// Never asks the worker to stop. A cancelled run is staged in FakeHost instead, through the result
// it returns.
class NullReporter : public ProgressReporter {
public:
    bool CancelRequested() const override { return false; }
    void ReportCount(uint32_t, uint32_t) override {}
    void ReportPercent(uint32_t, uint32_t) override {}
};

// Runs workers at once; the windows of other subsystems answer as staged.
// With `background`, work the form goes on without reports its end through
// a queue that a wait pumps.
class FakeHost : public IMainFormHost {
public:
    ProgressResult RunProgress(const std::string& title, const std::string&, ProgressRunner::Worker worker,
                               std::function<void()> cancel) override
    {
        titles.push_back(title);
        NullReporter reporter;
        // The cancel callback comes before the worker, as if the operator had pressed cancel at
        // once.
        if (cancelProgress && cancel) cancel();
        const int result = worker(reporter);
        // The worker's result is passed on even when cancelled. In the reading test a cancelled
        // run with result 7 must count as cancelled, although 7 alone would show an error.
        return {cancelProgress ? kProgressCancel : kProgressOk, result};
    }
    void SetWaitCursor(bool) override {}
    bool HasWindow(MainFormWindow) const override { return true; }
    PrinterChoiceOutcome ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries) override
    {
        choices.push_back(entries);
        // The hook does to the document what a real choice would do, and it runs before the answer
        // is returned, so the caller finds the printer already in place.
        if (onChoose) onChoose();
        // Returns a copy, so the staged answer, including its stored copy write, serves again on
        // the next call until a test replaces it.
        return choice;
    }
    bool DiscoverPrinter(const std::string& filter, bool* notConnected) override
    {
        searches.push_back(filter);
        *notConnected = false;
        // The hook may put a printer in the document; whether the search reports one as chosen is
        // staged separately in discoverChosen.
        if (onDiscover) onDiscover();
        return discoverChosen;
    }
    bool ShowReadBaseMedia(bool autoStart) override
    {
        readBase.push_back(autoStart);
        return readBaseOk;
    }
    void ShowPreferences() override {}
    void ShowClearCache() override {}
    ProgressRunner::Post BackgroundPost() override
    {
        // Without background work the presenter gets an empty function, so there is nothing to
        // post to.
        if (!background) return {};
        return [this](std::function<void()> event) {
            // The post can come from the writing thread while the test thread waits on the same
            // queue, hence the lock. The lambda holds a pointer to this host, so the host must
            // outlive whatever may still post.
            const std::lock_guard lock(queueMutex);
            queued.push_back(std::move(event));
            queueChanged.notify_all();
        };
    }
    void WaitUntil(const std::function<bool()>& ended) override
    {
        // Work that has already ended leaves no "wait" event, so that event in a test's list
        // proves the presenter really had to wait.
        if (ended()) return;
        events.push_back("wait");
        // Must come before the loop: the stored copy test uses this hook to release the writer,
        // and without it the loop would block for good.
        if (onWait) onWait();
        // An event need not be the one that ends the work, so the condition is tested again after
        // each.
        while (!ended()) {
            std::function<void()> event;
            {
                std::unique_lock lock(queueMutex);
                // The predicate covers an event queued before the wait began as well as a wakeup
                // without one.
                queueChanged.wait(lock, [this] { return !queued.empty(); });
                event = std::move(queued.front());
                queued.pop_front();
            }
            // Run after the lock is released, so that an event may itself post another without a
            // deadlock.
            event();
        }
    }

    bool background = false;
    std::function<void()> onWait;
    // Written from the test thread and the writing thread without a lock of its own. The gate
    // orders "wait" before "written", and the queue orders "written" before whatever follows.
    std::vector<std::string> events;
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::function<void()>> queued;
    bool cancelProgress = false;
    std::vector<std::string> titles;
    // In the tests below, false as the first value is a cancelled dialog, and true as the third
    // asks for a search.
    PrinterChoiceOutcome choice{true, false, false, {}};
    std::function<void()> onChoose;
    std::vector<std::vector<PrinterConnectIdItem>> choices;
    bool discoverChosen = false;
    std::function<void()> onDiscover;
    std::vector<std::string> searches;
    std::vector<bool> readBase;
    bool readBaseOk = false;
};

CPrinterDiscoverData Printer()
{
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, "WQ-4400");
    printer.SetItem(kDiscoverItemSerialNumber, "SER001");
    printer.SetItem(kDiscoverItemPort, "192.0.2.9");
    printer.SetItem(kDiscoverItemPortType, "1");
    return printer;
}

// Members are built in the order declared: the folder, then the environment settings that point
// into it, then the document and the presenter that use them. Destruction runs backwards, so the
// presenter goes before the host, application and document it refers to. Keep that order when
// adding a member.
class MainFormPresenterTest : public ::testing::Test {
protected:
    MainFormPresenterTest()
    {
        SetMessageBoxService(&boxes);
        // If the text file cannot be loaded, the constructor carries on without installing a
        // table.
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        // These two seams keep the tests independent of the machine's free space and of local
        // registration. A test that needs a full disk replaces the first.
        presenter.GetSeams().diskSpaceOk = [] { return true; };
        presenter.GetSeams().registerLocal = [](CPrinterMediaPresenter&, bool, const auto&) { return 0; };
    }
    ~MainFormPresenterTest() override
    {
        // The service is held by address, so it is withdrawn here, before the member it points to
        // is destroyed.
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
    }

    // What a printer choice leaves in the document.
    void ChoosePrinter()
    {
        // This hands over paths alone; the helper creates none of these folders or files.
        CPrinterMediaPresenter printer(Printer(), (dir / "root").string(), (dir / "root" / "printer").string(),
                                       true, false);
        printer.PutMitMapPath((dir / "root" / "printer" / "mit_map.xml").string());
        // The presenter is added before the two keys are set, so that both keys name an entry that
        // exists.
        document.AddPrinterMediaPresenter("WQ-4400_1", printer);
        document.SetMasterPresenterKey("WQ-4400_1");
        document.SetPresenterKey("WQ-4400_1");
    }
    bool PrinterChosen() const
    {
        std::string key;
        // The return value tells whether a key is set; the key's text does not matter.
        return document.GetPresenterKey(&key);
    }
    std::vector<uint32_t> Shown() const
    {
        std::vector<uint32_t> texts;
        for (const MessageBoxRequest& box : boxes.shown) texts.push_back(static_cast<uint32_t>(box.text.size()));
        return texts;
    }
    // A registered printer in slot `slot` of the package store.
    void Register(int slot, const std::string& model, const std::string& port, const std::string& serial = "SER001")
    {
        // The slot number is the folder's name below the common data folder, which the fixture's
        // environment setting makes the package store.
        const fs::path folder = dir / "common" / std::to_string(slot);
        fs::create_directories(folder);
        ConnectIdentifier record;
        record.modelName = model;
        record.portName = port;
        record.serialNumber = serial;
        // A failed write marks the test as failed but returns from this helper only, so the test
        // itself runs on.
        ASSERT_EQ(WriteConnectIdFile(&record, (folder / kConnectIdFileName).string()), 0);
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", (dir / "machine").string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir / "common").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir / "data").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", dir.Path().string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    RecordingMessageBoxService boxes;
    CTVLDoc document;
    FakeApplication app;
    FakeHost host;
    MainFormPresenter presenter{document, app, host};
};

TEST_F(MainFormPresenterTest, ReadingResultsBecomeMessagesAndDropThePrinter)
{
    // One row stages the worker's result, the cancel, the disk and the operator's answer, then
    // lists everything the presenter must leave behind.
    struct Case {
        const char* name;
        int worker;
        bool cancel;
        bool diskFull;
        int answer;  // to a question
        // Whether the staged restore sets the operation state back to 0. That is how the presenter
        // learns that the restore worked and the printer may stay.
        bool restoreKeeps;
        std::string message;  // the box's text, "" for none
        bool stillChosen;
        ReadMediaOutcome outcome;
    };
    // The communication message is four texts joined by line breaks, shared by the results 10 and
    // 21.
    const std::string communication = LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) +
                                      "\n" + LoadUiString(1366);
    const Case cases[] = {
        {"read", 0, false, false, IDOK, false, "", true, ReadMediaOutcome::kRead},
        {"cancelled", 7, true, false, IDOK, false, "", true, ReadMediaOutcome::kCancelled},
        {"status error", 10, false, false, IDOK, false, communication, false, ReadMediaOutcome::kDropped},
        {"no status", 21, false, false, IDOK, false, communication, false, ReadMediaOutcome::kDropped},
        {"other", 7, false, false, IDOK, false, LoadUiString(1367), false, ReadMediaOutcome::kDropped},
        {"disk full", 0, false, true, IDOK, false, LoadUiString(1652), false, ReadMediaOutcome::kDropped},
        {"no media, no restore", 15, false, false, IDNO, false, LoadUiString(1636), false,
         ReadMediaOutcome::kDropped},
        {"no media, restored", 15, false, false, IDYES, true, LoadUiString(1636), true, ReadMediaOutcome::kRestored},
        {"no media, restore failed", 15, false, false, IDYES, false, LoadUiString(1636), false,
         ReadMediaOutcome::kDropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for every row, because a row that drops the printer leaves the document without
        // one.
        ChoosePrinter();
        boxes.shown.clear();
        boxes.answers = {c.answer};
        app.analytics.selected.clear();
        // The edit marks are set beforehand, so the test can see which outcomes clear them.
        document.SetModifiedFlag(true);
        document.SetOperationState(0);
        presenter.mediaOrderChanged = 1;
        host.cancelProgress = c.cancel;
        // Holds the row by reference, which is sound because the next pass replaces the seam
        // before it is used again.
        presenter.GetSeams().diskSpaceOk = [&] { return !c.diskFull; };
        presenter.GetSeams().receiveMedia = [&](CPrinterMediaPresenter&, int32_t, bool readAll) {
            EXPECT_TRUE(readAll);
            return c.worker;
        };
        int restores = 0;
        // Stands for the restore window: it counts its calls and, if the row says so, reports
        // success through the operation state.
        presenter.Commands().restoreMedia = [&] {
            ++restores;
            if (c.restoreKeeps) document.SetOperationState(0);
        };
        EXPECT_EQ(presenter.ReadPrinterMedia(), c.outcome);
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.message);
        }
        EXPECT_EQ(PrinterChosen(), c.stillChosen);
        // Dropping the printer is reported to the analytics exactly once; keeping it is not
        // reported at all.
        EXPECT_EQ(app.analytics.selected, c.stillChosen ? std::vector<std::string>{}
                                                        : std::vector<std::string>{""});
        // A complete read alone replaces the edits. Cancelling, dropping and even a successful
        // restore leave the document marked as modified.
        EXPECT_EQ(document.IsModified(), c.outcome != ReadMediaOutcome::kRead);
        EXPECT_EQ(presenter.mediaOrderChanged, c.outcome == ReadMediaOutcome::kRead ? 0 : 1);
        // The rows that answer yes are those with result 15, the one result that asks a question.
        EXPECT_EQ(restores, c.answer == IDYES ? 1 : 0);
        // The state began at 0 for this row and must end at 1 when no restore has set it back.
        if (c.worker == 15 && !c.restoreKeeps) {
            EXPECT_EQ(document.GetOperationState(), 1);
        }
    }
}

TEST_F(MainFormPresenterTest, ThePackageCheckAsksOnlyWhenAllowedAndOffered)
{
    struct Case {
        std::optional<uint32_t> permission;
        int download;
        int answer;
        bool readBaseOk;
        bool asked;
        bool added;
    };
    // The row without a permission has to stay first: later rows write the setting into the same
    // store and nothing removes it. Of the values tried, 1 forbids the check, while 0, 2 and an
    // absent value allow it.
    const Case cases[] = {
        {std::nullopt, kServerPackageOther, IDYES, true, true, true},
        {0, kServerPackageOther, IDYES, false, true, false},
        {2, kServerPackageOther, IDNO, true, true, false},
        {1, kServerPackageOther, IDYES, true, false, false},
        {0, kServerPackageCurrent, IDYES, true, false, false},
        {0, kServerListUnavailable, IDYES, true, false, false},
    };
    ChoosePrinter();
    // Hands back the printer it was given, so the device name from Printer() travels on to the
    // download seam, which checks it.
    presenter.GetSeams().findPrinter = [](CTVLDoc&, const CPrinterDiscoverData& printer, CPrinterDiscoverData* out) {
        *out = printer;
        return true;
    };
    // Opened after the fixture has redirected the configuration folders, so the writes land in the
    // temporary folder.
    const auto store = platform::SettingsStore::Default();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.permission ? std::to_string(*c.permission) : "absent") << " "
                                        << c.download);
        if (c.permission) {
            store.WriteDword(platform::Hive::CurrentUser, kProductUserKey, "IsInternetAccessPermission",
                             *c.permission);
        }
        int downloads = 0;
        presenter.GetSeams().downloadLatest = [&](const CPrinterDiscoverData&, const std::string&,
                                                  const std::string& device, const std::string& id) {
            ++downloads;
            EXPECT_EQ(device, "WQ-4400");
            EXPECT_EQ(id, "0000");
            return c.download;
        };
        int added = 0;
        presenter.Commands().addMedia = [&] { ++added; };
        boxes.shown.clear();
        boxes.answers = {c.answer};
        host.readBase.clear();
        host.readBaseOk = c.readBaseOk;
        presenter.CheckNewerMediaPackage();
        // An absent permission does not equal 1, so that row expects a download as well.
        EXPECT_EQ(downloads, c.permission == 1u ? 0 : 1);
        // A download that finds the package current, or no server list, ends without a question.
        EXPECT_EQ(boxes.shown.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(host.readBase, c.asked && c.answer == IDYES ? std::vector<bool>{true} : std::vector<bool>{});
        // Yes alone is not enough: in the second row the reading window opens but fails, and no
        // media are added.
        EXPECT_EQ(added, c.added ? 1 : 0);
    }
}

TEST_F(MainFormPresenterTest, StartChoosesByTheStoredPrintersAndTheCommandLine)
{
    EXPECT_EQ(presenter.DecideStart().step, MainFormPresenter::StartStep::kDiscover) << "nothing stored";

    Register(1, "WQ-4400", "192.0.2.9");
    MainFormPresenter::StartDecision decision = presenter.DecideStart();
    // A single stored printer still leads to the choice; it is not taken automatically.
    EXPECT_EQ(decision.step, MainFormPresenter::StartStep::kChoose);
    EXPECT_EQ(decision.entries.size(), 1u);
    Register(2, "WQ-2400", "192.0.2.10", "SER002");
    EXPECT_EQ(presenter.DecideStart().entries.size(), 2u);

    // -d and -i: the model and the port must both match.
    app.startedWithPrinter = true;
    // The model belongs to slot 1 and the address to slot 2, so neither printer matches on both
    // and the start falls back to the search.
    app.device = "WQ-4400";
    app.address = "192.0.2.10";
    EXPECT_EQ(presenter.DecideStart().step, MainFormPresenter::StartStep::kDiscover);
    // A request that matched nothing is not used up, which lets the next call try again with the
    // corrected address.
    EXPECT_TRUE(app.startedWithPrinter);
    app.address = "192.0.2.9";
    decision = presenter.DecideStart();
    EXPECT_EQ(decision.step, MainFormPresenter::StartStep::kChoose);
    // Two printers are stored, but the list is narrowed to the one that matches.
    ASSERT_EQ(decision.entries.size(), 1u);
    EXPECT_EQ(decision.entries[0].serialNumber, "SER001");
    EXPECT_FALSE(app.startedWithPrinter) << "read once";

    // A backup file on the command line takes precedence over the stored printers, which would
    // otherwise lead to the choice.
    app.launchMode = kLaunchBackupFile;
    EXPECT_EQ(presenter.DecideStart().step, MainFormPresenter::StartStep::kOpenBackup);
}

TEST_F(MainFormPresenterTest, AChosenPrinterClearsTheEditsAndChecksForANewerPackage)
{
    int checks = 0;
    // The check for a newer package looks the printer up first, so counting lookups counts checks.
    // Returning false ends the check there, without a download.
    presenter.GetSeams().findPrinter = [&](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData*) {
        ++checks;
        return false;
    };
    // Without this hook the document would hold no printer after the choice.
    host.onChoose = [&] { ChoosePrinter(); };
    document.SetModifiedFlag(true);
    presenter.mediaDeleted = 1;
    PrinterConnectIdItem entry;
    entry.modelName = "WQ-4400";
    presenter.ChooseRegisteredPrinter({entry});
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(presenter.mediaDeleted, 0);
    EXPECT_EQ(checks, 1);

    // Cancelled: nothing changes. A search asked for: the search runs.
    document.SetModifiedFlag(true);
    host.choice = {false, false, false, {}};
    presenter.ChooseRegisteredPrinter({entry, entry});
    EXPECT_TRUE(document.IsModified());
    host.choice = {true, true, true, {}};
    document.SetModifiedFlag(false);
    presenter.ChooseRegisteredPrinter({entry});
    EXPECT_EQ(host.searches, std::vector<std::string>{""});
    EXPECT_TRUE(presenter.notConnected == false) << "the search starts by clearing it";
}

// The stored copy of the media read is written beside the window once they
// are shown: each command, a new choice and a search first wait for its
// end. A choice that shows nothing writes it at once, before the search.
TEST_F(MainFormPresenterTest, TheStoredCopyIsWrittenOnceTheMediaShowAndWhatFollowsWaitsForIt)
{
    host.background = true;
    std::vector<std::string>& events = host.events;
    // Each write holds until a wait lets it go.
    struct Gate {
        // A promise can be fulfilled just once, so each write needs a gate of its own.
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
    };
    std::shared_ptr<Gate> gate;
    const auto slowWrite = [&] {
        gate = std::make_shared<Gate>();
        // The lambda shares ownership of its gate, so the gate survives when the outer pointer
        // moves on to the next one. The shared pointer also makes the lambda copyable, as
        // std::function requires, which a promise held directly would not be.
        return std::function<int()>([&events, held = gate] {
            held->opened.wait();
            events.push_back("written");
            return 0;
        });
    };
    // Opens the newest gate, so no more than one gated write may be pending at a time.
    host.onWait = [&] { gate->open.set_value(); };
    host.onChoose = [&] {
        events.push_back("choose");
        ChoosePrinter();
    };
    PrinterConnectIdItem entry;
    entry.modelName = "WQ-4400";

    host.choice.storedCopyWrite = slowWrite();
    presenter.ChooseRegisteredPrinter({entry});
    // Nothing has opened the gate yet, so returning at all shows that the choice did not wait for
    // the write.
    EXPECT_TRUE(presenter.StoredCopyWriting()) << "the media show while their copy is written";
    EXPECT_EQ(events, std::vector<std::string>{"choose"});

    for (const int command : {kCmdBackupMedia, kCmdExportMedia, kCmdDeleteMedia, kCmdUpdatePrinter, kCmdClearCache,
                              kCmdSelectPrinter}) {
        SCOPED_TRACE(command);
        // The first command meets the write left over from the choice above; each later one starts
        // its own, since the command before it has waited that one out.
        if (!presenter.StoredCopyWriting()) presenter.StartStoredCopyWrite(slowWrite());
        // Clearing here cannot race with the writer, which is still held at its gate.
        events.clear();
        // The real command is replaced by a marker, because what counts is that the wait comes
        // before it.
        presenter.Commands().handlers[command] = [&events] { events.push_back("command"); };
        presenter.RunCommand(command);
        EXPECT_EQ(events, (std::vector<std::string>{"wait", "written", "command"}));
        EXPECT_FALSE(presenter.StoredCopyWriting());
    }

    presenter.StartStoredCopyWrite(slowWrite());
    events.clear();
    // The staged answer still carries the earlier write, whose gate is already used up; without
    // this reset the choice would start it again.
    host.choice.storedCopyWrite = nullptr;
    presenter.ChooseRegisteredPrinter({entry});
    // The wait comes before the dialog opens, not after the operator has chosen.
    EXPECT_EQ(events, (std::vector<std::string>{"wait", "written", "choose"}));

    events.clear();
    host.onDiscover = [&] { events.push_back("search"); };
    // This write has no gate. With a search asked for, it must be finished when the search begins,
    // and no "wait" event may appear.
    host.choice = {true, false, true, [&events] {
                       events.push_back("written");
                       return 0;
                   }};
    presenter.ChooseRegisteredPrinter({entry});
    EXPECT_EQ(events, (std::vector<std::string>{"choose", "written", "search"}));
    EXPECT_FALSE(presenter.StoredCopyWriting());
}

TEST_F(MainFormPresenterTest, ACancelledPackageReadRegistersNothingAndStopsTheCaller)
{
    ChoosePrinter();
    presenter.GetSeams().findPrinter = [](CTVLDoc&, const CPrinterDiscoverData& printer, CPrinterDiscoverData* out) {
        *out = printer;
        return true;
    };
    presenter.GetSeams().calibrationGroup = [](CPrinterMediaPresenter&, std::string* group) {
        *group = "1";
        return 0u;
    };
    // A fixed time makes the name of the work folder predictable for the last check of this test.
    presenter.GetSeams().now = [] { return 1700000000LL; };
    // The read itself reports 0, so the refusal below can come from the cancel alone.
    presenter.GetSeams().readMediaFile = [](CServerMediaPresenter&, const std::string&, int32_t, const std::string&) {
        return 0;
    };
    host.cancelProgress = true;
    EXPECT_FALSE(presenter.LoadStoredMediaPackage());
    std::string key;
    EXPECT_FALSE(document.GetConvertPresenterKey(&key));
    // The operator cancelled on purpose, so no message is shown, unlike the bad device name
    // further down.
    EXPECT_TRUE(boxes.shown.empty());

    // A device name that is no plain file name makes no folder.
    presenter.GetSeams().findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData* out) {
        // Joined to a folder, this name would climb out of it into the parent.
        out->SetItem(kDiscoverItemDeviceName, "../WQ");
        return true;
    };
    // With the cancel switched off, the second refusal is due to the device name.
    host.cancelProgress = false;
    EXPECT_FALSE(presenter.LoadStoredMediaPackage());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1634));
    std::string temp;
    ASSERT_TRUE(document.GetTvlTempDir(&temp));
    // With the time appended, "../WQ" would become WQ_1700000000 beside the document's temporary
    // folder, so that is where a stray folder would turn up.
    EXPECT_FALSE(fs::exists(fs::path(temp).parent_path() / "WQ_1700000000"));
}

TEST_F(MainFormPresenterTest, ColourMatchingLogBesideTheExport)
{
    std::string path;
    // The folder and the base name come from the export: model_export.am1x gives
    // CC_LOG_model_export.txt in the folder of the export, not in that of the settings.
    EXPECT_TRUE(MainFormPresenter::MakeColorMatchingLogPath("/logs/settings.txt", "/out/model_export.am1x", &path));
    EXPECT_EQ(path, "/out/CC_LOG_model_export.txt");
    // An export path without a folder gives no place for the log, so the call returns false.
    EXPECT_FALSE(MainFormPresenter::MakeColorMatchingLogPath("/logs/settings.txt", "model_export.am1x", &path));
    EXPECT_FALSE(MainFormPresenter::MakeColorMatchingLogPath("a.txt", "/out/b.am1x", nullptr));
}

// The library folder is a global override, set after the base fixture is ready and taken back
// before the base is torn down.
class PrepareMediaFileTest : public MainFormPresenterTest {
protected:
    PrepareMediaFileTest() { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    ~PrepareMediaFileTest() override { SetProgramLibraryFolderForTesting(std::nullopt); }

    // A backup container with the type text.
    std::string Container(const std::string& typeText)
    {
        // The type text is part of the folder and file names, so containers of different types do
        // not collide within one test.
        const fs::path source = dir / ("source" + typeText);
        fs::create_directories(source / "miniPOP_x");
        for (const char* name : {"HMN.xml", "HMI3.xml", "MIT.bin", "lut.bin", "HMI1.xml", "HMI2.xml"})
            testsupport::WriteFile(source / "miniPOP_x" / name, std::string("content of ") + name);
        const std::string archive = (dir / (typeText + ".tar")).string();
        // Packing and encoding failures are recorded with ADD_FAILURE, because ASSERT cannot be
        // used in a function that returns a value. The caller gets an empty path and must check
        // for it.
        if (const int32_t packed = ArchiveMiniPopFiles(source.string(), archive, typeText, false); packed != 0) {
            ADD_FAILURE() << "packing " << typeText << ": " << packed;
            return {};
        }
        // Encodes the archive where it lies; the rename to .amb comes last, so a container path is
        // returned for a finished file only.
        if (TransformPackageForWriting(archive) != PackageTransformOutcome::Done) {
            ADD_FAILURE() << "encoding " << archive;
            return {};
        }
        const std::string container = (dir / (typeText + ".amb")).string();
        fs::rename(archive, container);
        return container;
    }
    // The work folders the preparation left behind in the temporary folder.
    std::vector<std::string> WorkFoldersLeft() const
    {
        std::vector<std::string> left;
        // The fixture sets TMPDIR to this folder, so a work folder left behind appears directly in
        // it, recognised by the start of its name.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().rfind(kWorkFolderName, 0) == 0)
                left.push_back(entry.path().filename().string());
        return left;
    }
};

TEST_F(PrepareMediaFileTest, ResultsAndAnEmptyWorkFolderAfterwards)
{
    // The product id 0x9B02 goes into the type text and must come back as the text "9B02".
    const std::string good = Container(MakeBackupTypeText(0x9B02, 3));
    ASSERT_FALSE(good.empty());
    testsupport::WriteFile(dir / "empty.amb", "");
    testsupport::WriteFile(dir / "noise.amb", std::string(300, 'x'));
    struct Case {
        const char* name;
        std::string path;
        int result;
        std::string productId;
    };
    const Case cases[] = {
        {"empty path", "", kPrepareNoPath, "kept"},
        {"missing file", (dir / "missing.amb").string(), 54, "kept"},
        {"empty file", (dir / "empty.amb").string(), kPrepareInvalid, "kept"},
        {"not an archive", (dir / "noise.amb").string(), kPrepareInvalid, "kept"},
        {"backup", good, kPrepareOk, "9B02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: the refused files must leave the caller's id untouched, not clear it.
        std::string productId = "kept";
        EXPECT_EQ(presenter.PrepareMediaFile(c.path, &productId), c.result);
        EXPECT_EQ(productId, c.productId);
        // Checked after failures as well as after success, since the work folder must go in either
        // case.
        EXPECT_EQ(WorkFoldersLeft(), std::vector<std::string>{});
    }
}

TEST_F(PrepareMediaFileTest, ABackupOnTheCommandLineRestoresOnItsRegisteredPrinter)
{
    app.launchMode = kLaunchBackupFile;
    app.packageCopy = Container(MakeBackupTypeText(0x9B02, 3));
    ASSERT_FALSE(app.packageCopy.empty());
    // Serves as a name to show; the test creates no file at this path.
    app.packageSource = "/home/operator/WQ-4400_backup.amb";
    std::vector<std::string> restored;
    std::vector<std::string> shownNames;
    presenter.Commands().restoreFromBackup = [&](const std::string& path, const std::string& shown) {
        restored.push_back(path);
        shownNames.push_back(shown);
    };
    // Ends the check for a newer package early, so that it adds no boxes or downloads to this
    // test.
    presenter.GetSeams().findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData*) {
        return false;
    };

    // No printer of its product id: the search, filtered by it; cancelled.
    EXPECT_EQ(presenter.OpenBackupFileFromCommandLine(), 0);
    EXPECT_EQ(host.searches, std::vector<std::string>{"9B02"});
    EXPECT_TRUE(restored.empty());
    // The request counts as handled although the search was cancelled, so the form goes on as a
    // normal main window.
    EXPECT_EQ(app.launchMode, kLaunchMainWindow);
    EXPECT_EQ(app.analytics.modes, std::vector<int>{0});

    // A search that chooses a printer: the backup goes onto it.
    app.launchMode = kLaunchBackupFile;
    host.discoverChosen = true;
    host.onDiscover = [&] { ChoosePrinter(); };
    // The chosen printer is read before the restore, and a result of 0 lets the restore follow.
    presenter.GetSeams().receiveMedia = [](CPrinterMediaPresenter&, int32_t, bool) { return 0; };
    EXPECT_EQ(presenter.OpenBackupFileFromCommandLine(), 0);
    EXPECT_EQ(restored, std::vector<std::string>{app.packageCopy});
    // The restore dialog names the file the operator opened, not the copy.
    EXPECT_EQ(shownNames, std::vector<std::string>{app.packageSource});

    // A file that is no backup: the message, nothing chosen, the mode stays.
    app.launchMode = kLaunchBackupFile;
    // An empty file is refused by the preparation, before a printer is looked for.
    testsupport::WriteFile(dir / "bad.amb", "");
    app.packageCopy = (dir / "bad.amb").string();
    boxes.shown.clear();
    // The return value is 0 in all three runs, so the outcome has to be read from the box, the
    // restores and the launch mode.
    EXPECT_EQ(presenter.OpenBackupFileFromCommandLine(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadUiString(1380));
    EXPECT_EQ(app.launchMode, kLaunchBackupFile);
}

}  // namespace
