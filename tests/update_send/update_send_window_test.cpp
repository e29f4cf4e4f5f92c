// The last two steps of the add road offscreen against three printer
// simulators of one model: the update media dialog finds the two further
// printers and registers them, the update result dialog sends three media
// to all three at once, one printer answers busy and fails its row alone,
// and Retry, once the printer is free, sends to that printer only.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "win/TVL/medialist/update_media_dlg.h"
#include "win/TVL/printers/update_printer_driver_dlg.h"
#include "win/TVL/medialist/update_result_dlg.h"

namespace fs = std::filesystem;

namespace {

// The same string names the demo folder copied for every simulator, the device name in the
// discovery records and the start of the keys under which the further printers are registered, so
// these places have to change together.
constexpr const char* kModel = "WQ-4400";

struct SimPrinter {
    const char* address;
    const char* serial;
    const char* mac;
};
// The first entry has to match the demo media set on disk: SetUp searches the copied files for its
// serial number and MAC address and puts each printer's own in their place.
constexpr SimPrinter kPrinters[3] = {{"127.0.0.1", "SIMQ440001", "00:26:AB:5C:10:7E"},
                                     {"127.0.0.2", "SIMQ440002", "00:26:AB:5C:10:7F"},
                                     {"127.0.0.3", "SIMQ440003", "00:26:AB:5C:10:80"}};

// Only the first occurrence is replaced, and a text that isn't there is a fatal failure. As
// ASSERT_NE returns from this helper alone, the caller carries on, but the failure is recorded and
// the file stays as it was.
void ReplaceInFile(const fs::path& path, const std::string& from, const std::string& to)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string content = text.str();
    const size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    content.replace(at, from.size(), to);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the new content is on disk before the caller's next step.
    std::ofstream(path) << content;
}

// The port item holds the printer's loopback address; the TCP port is set for the whole transport
// in SetUp. The model can be overridden so that a search can return a record of another model.
CPrinterDiscoverData Record(const SimPrinter& printer, const char* model = kModel)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, model);
    data.SetItem(kDiscoverItemSerialNumber, printer.serial);
    data.SetItem(kDiscoverItemPort, printer.address);
    data.SetItem(kDiscoverItemPortType, "1");
    return data;
}

class UpdateSendWindowTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the environment variables are already set
    // and boxes exists when it is registered as the message box service. English serves as both
    // text tables, and a missing text file leaves the texts unset.
    UpdateSendWindowTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes);
        SetCurrentUiLanguageId(LANGUAGE_EN);
    }
    // The body runs before the members are destroyed, so the global service pointer is cleared
    // while boxes is still alive.
    ~UpdateSendWindowTest() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // Builds the state in which the two dialogs normally start. A failed ASSERT here makes the
    // framework skip the test body, so the tests can rely on three running simulators, a document
    // that knows the master printer, and exactly three chosen media.
    void SetUp() override
    {
        const fs::path demo = fs::path(TVL_DEMO_MEDIA_SET);
        ASSERT_TRUE(fs::exists(demo / kModel)) << "no demo media set in " << demo;
        // Three printers of one model, told apart by address, serial number
        // and MAC address; one port for all, as the transport has one.
        uint16_t port = 0;
        for (size_t i = 0; i < 3; ++i) {
            const fs::path state = dir / ("state" + std::to_string(i));
            fs::copy(demo / kModel, state, fs::copy_options::recursive);
            ReplaceInFile(state / "model.ini", "serial=SIMQ440001", std::string("serial=") + kPrinters[i].serial);
            // For the first printer the text is replaced with itself; this still checks that the
            // demo file contains it.
            ReplaceInFile(state / "device_capability.xml", kPrinters[0].mac, kPrinters[i].mac);
            testsupport::SimOptions options;
            options.state = state;
            options.bind = kPrinters[i].address;
            // The first simulator starts without a given port, and the port it reports is passed
            // to the other two. They can share it because each binds its own loopback address. The
            // first therefore has to be running before the others are started.
            if (i != 0) options.extraArguments = {"--port", std::to_string(port)};
            sims_[i] = std::make_unique<testsupport::SimProcess>(options);
            ASSERT_TRUE(sims_[i]->Started()) << sims_[i]->StartError();
            if (i == 0) port = sims_[i]->Port();
            ASSERT_EQ(sims_[i]->Port(), port);
        }
        transport_ = std::make_unique<testsupport::TransportSettingsScope>(port);

        // The printer chosen and read, the maker's package read and three of
        // its media chosen, as the add dialog leaves them.
        std::string temp;
        ASSERT_TRUE(document.GetTvlTempDir(&temp));
        const CPrinterDiscoverData master = Record(kPrinters[0]);
        document.AddPrinterMediaPresenter("printer",
                                          CPrinterMediaPresenter(master, temp, temp + "/printer", true, false));
        document.SetMasterPresenterKey("printer");
        document.SetMasterPresenterKey("printer");
        document.SetPresenterKey("printer");
        document.SetOperationState(0);
        // 0 stands for an add here; the restore test overrides it with 2 before it creates its
        // dialog.
        document.additionOrigin = 0;
        CPrinterMediaPresenter* printer = nullptr;
        ASSERT_TRUE(document.GetPrinterMediaPresenter("printer", &printer));
        const int32_t language = LANGUAGE_EN;
        // The master's media are read before the package is imported, because the package is given
        // the map file path that comes from this presenter.
        ASSERT_EQ(printer->ReceiveLatestMediaData(&language, true), 0);
        std::string mitMap;
        ASSERT_EQ(printer->PullMitMapFilePath(mitMap), 0u);
        CServerMediaPresenter package(master, temp, temp + "/package", true, false);
        package.PutMitMapPath(mitMap);
        ASSERT_EQ(package.ImportMediaFile((demo / "packages" / "WQ-4400_model.am1x").string(), kMediaSetMakerPackage,
                                          LANGUAGE_EN, "", "", ""),
                  0);
        // The new media first, then one the printer holds; names the panel
        // can show.
        const std::vector<std::string> printerOrder = Order(0);
        const std::vector<std::string> packageOrder = package.GetMediaDataStore().GetPopHeader().GetMediaOrder();
        // The first pass takes media the printer lacks, the second those it holds. For an id the
        // printer holds, the test is true != false in the first pass, so it is skipped, and true
        // != true in the second, so it is considered. The second pass only fills places still
        // free, since the break leaves just the inner loop and fires again at once when three are
        // chosen.
        for (bool held : {false, true}) {
            for (const std::string& id : packageOrder) {
                if (chosen.size() == 3) break;
                if ((std::find(printerOrder.begin(), printerOrder.end(), id) != printerOrder.end()) != held) continue;
                CMiniPOP media;
                ASSERT_EQ(package.PullMiniPop(id, media), 0u);
                // A name of 20 characters still passes; one of 21 is left out.
                if (media.GetMitData().GetMediaNames().GetName(LANGUAGE_EN).size() > 20) continue;
                chosen.push_back(id);
            }
        }
        ASSERT_EQ(chosen.size(), 3u);
        package.PutConvertedMediaIdList(chosen);
        document.AddServerMediaPresenter("package", package);
        document.SetConvertPresenterKey("package");
        document.SetAddPresenterKey("package");
    }

    // Reads the simulator's own file instead of asking the program, so the result shows what
    // reached the printer. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value; after a failed load the order found in the header is still returned.
    std::vector<std::string> Order(size_t printer) const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((dir / ("state" + std::to_string(printer)) / "media" / "pop_header.xml").string(),
                                    header),
                  0);
        return header.GetMediaOrder();
    }
    // True only when all chosen media are present, so false means at least one is missing, not
    // that none arrived. An empty choice would give true; SetUp rules that out by requiring three.
    bool HoldsChosen(size_t printer) const
    {
        const std::vector<std::string> order = Order(printer);
        return std::all_of(chosen.begin(), chosen.end(), [&](const std::string& id) {
            return std::find(order.begin(), order.end(), id) != order.end();
        });
    }

    // The order of these members matters. The folder comes first because the variables and states
    // point into it, and the variables come before the document so that it is built under them.
    // Destruction runs backwards: document, transport and simulators go while the folder still
    // exists.
    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir / "common").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir / "data").string()};
    RecordingMessageBoxService boxes;
    std::unique_ptr<testsupport::SimProcess> sims_[3];
    std::unique_ptr<testsupport::TransportSettingsScope> transport_;
    CTVLDoc document;
    std::vector<std::string> chosen;
};

}  // namespace

// The parts build on each other through the shared document: the first dialog stores the further
// printers' keys there, the second sends to them, and Retry is pressed in that same second dialog,
// which still has the results of the first run.
TEST_F(UpdateSendWindowTest, MediaGoToThreePrintersAndRetrySendsOnlyToTheOneThatWasBusy)
{
    // ---- the further printers ----
    CUpdateMediaDlg choose(document);
    // The canned search replaces the network. It returns the master, the second printer, and the
    // third printer twice, first under another model. Two of the four records should be added to
    // the current printer's row, which gives the three rows expected below.
    choose.Presenter().SetSearch([](CPrinterDiscoverPresenter& discover) {
        discover.SetDiscoverList({Record(kPrinters[0]), Record(kPrinters[1]), Record(kPrinters[2], "WQ-2400"),
                                  Record(kPrinters[2])});
        return 0;
    });
    choose.show();
    auto* list = qttest::Find<QTreeWidget>(&choose, "list1168");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1) << "the current printer alone before a search";
    QTest::mouseClick(qttest::Find<QPushButton>(&choose, "button1167"), Qt::LeftButton);
    // The master itself and the other model are not offered.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), kPrinters[1].serial);
    EXPECT_EQ(list->topLevelItem(2)->text(2).toStdString(), kPrinters[2].address);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked) << "the current printer stays ticked";
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(qttest::VisibleTextProblems(&choose).empty());
    // The answer is queued before the click, because the handler runs inside mouseClick and asks
    // its question there.
    boxes.answers = {IDYES};
    QTest::mouseClick(qttest::Find<QPushButton>(&choose, "button1169"), Qt::LeftButton);
    EXPECT_EQ(choose.result(), QDialog::Accepted);
    ASSERT_EQ(document.SlavePrinterKeys().size(), 2u);
    EXPECT_NE(document.SlavePrinterKeys()[0], document.SlavePrinterKeys()[1]);
    // rfind with position 0 tests only the start of the string, so this checks that the key begins
    // with "WQ-4400_".
    EXPECT_EQ(document.SlavePrinterKeys()[0].rfind(std::string(kModel) + "_", 0), 0u);
    // Emptied so that the later check on boxes covers the send alone.
    boxes.shown.clear();

    // ---- the send, one printer busy printing ----
    const fs::path busyStatus = dir / "state2" / "status.xml";
    // state2 belongs to the third printer, whose result is row 2. The status is changed before the
    // result dialog is created, so the first run already meets a busy printer.
    ReplaceInFile(busyStatus, "<ulvo:status>idle</ulvo:status>", "<ulvo:status>printing</ulvo:status>");
    CUpdateResultDlg result(document);
    result.show();
    auto* rows = qttest::Find<QTreeWidget>(&result, "list1172");
    auto* ok = qttest::Find<QPushButton>(&result, "button1");
    auto* retry = qttest::Find<QPushButton>(&result, "button1121");
    auto* count = qttest::Find<QLabel>(&result, "static1038");
    auto* bar = qttest::Find<QProgressBar>(&result, "progress1138");
    ASSERT_TRUE(rows && ok && retry && count && bar);
    // The enabled OK button is the sign that the run has ended; the results are read only after
    // it.
    ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, std::chrono::seconds(60)));
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    const QString success = QString::fromStdString(LoadUiString(1340));
    EXPECT_EQ(rows->topLevelItem(0)->text(3), success);
    EXPECT_EQ(rows->topLevelItem(1)->text(3), success);
    EXPECT_NE(rows->topLevelItem(2)->text(3), success);
    EXPECT_EQ(rows->topLevelItem(2)->text(3), QString::fromStdString(LoadUiString(1372))) << "the printer is busy";
    // The counter and the bar reach their end although one row failed: they show work finished,
    // not work that succeeded.
    EXPECT_EQ(count->text().toStdString(), "(3/3)");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_TRUE(result.MasterUpdated());
    EXPECT_TRUE(HoldsChosen(0));
    EXPECT_TRUE(HoldsChosen(1));
    EXPECT_FALSE(HoldsChosen(2));
    // The streamed text is evaluated only if the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

    // ---- Retry once the printer is free ----
    const std::vector<std::string> masterBefore = Order(0);
    sims_[0]->SetFaults({"* drop"});  // a send to a printer that succeeded would fail now
    // The printer has to be idle before Retry is clicked, or its row would fail again.
    ReplaceInFile(busyStatus, "<ulvo:status>printing</ulvo:status>", "<ulvo:status>idle</ulvo:status>");
    QTest::mouseClick(retry, Qt::LeftButton);
    // This also makes the next wait meaningful: OK was enabled after the first run, and the wait
    // would end at once if the new run had not disabled it.
    EXPECT_FALSE(ok->isEnabled()) << "no way out while the run goes";
    ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, std::chrono::seconds(60)));
    // Rows 0 and 1 keep the success of the first run; only row 2 changes.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(rows->topLevelItem(row)->text(3), success) << row;
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_TRUE(HoldsChosen(2));
    EXPECT_EQ(Order(0), masterBefore);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(result.result(), QDialog::Accepted);
}

// A restore shows no steps, its bar runs while it goes; once done it stands
// full in the look of every finished bar, not in a grey of its own.
TEST_F(UpdateSendWindowTest, AFinishedRestoreShowsAFullBarLikeAnAdd)
{
    document.additionOrigin = 2;
    CUpdateResultDlg result(document);
    result.show();
    auto* ok = qttest::Find<QPushButton>(&result, "button1");
    auto* bar = qttest::Find<QProgressBar>(&result, "progress1138");
    ASSERT_TRUE(ok && bar);
    ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, std::chrono::seconds(60)));
    // Qt shows a bar as busy when its minimum and maximum are both 0, so a maximum above the
    // minimum means it has gone back to a normal range.
    EXPECT_GT(bar->maximum(), bar->minimum()) << "no longer running";
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->styleSheet().isEmpty()) << bar->styleSheet().toStdString();
}

namespace {

// Stands in for the system's print queues. It reports three, of which two belong to the model. The
// WQ-4400S queue is a near miss that a comparison by prefix would let through.
class TwoQueues : public pdiscovery::PrintQueueSource {
public:
    bool Drivers(std::vector<pdiscovery::InstalledDriver>&, uint32_t&) override { return false; }
    bool Queues(std::vector<pdiscovery::LocalQueue>& out, uint32_t&) override
    {
        out = {{"WQ4400_office", "Oxlen WQ-4400 Model Driver", "usb://Oxlen/WQ-4400?serial=1"},
               {"WQ4400S", "Oxlen WQ-4400S Model Driver", "usb://Oxlen/WQ-4400S?serial=2"},
               {"WQ4400 hall", "Oxlen WQ-4400 Model Driver", "usb://Oxlen/WQ-4400?serial=3"}};
        return true;
    }
};

// Starts no process: it keeps the argument list and reports success, so the dialog continues as
// after a real start.
class RecordingLauncher : public platform::ProcessLauncher {
public:
    Result Launch(const std::vector<std::string>& argv, bool) override
    {
        launched.push_back(argv);
        Result result;
        result.started = true;
        return result;
    }
    std::vector<std::vector<std::string>> launched;
};

}  // namespace

// The driver step with two queues of the model: the button lets the user
// choose one and starts the properties launcher for it; the step then ends
// without a question.
TEST(UpdatePrinterDriverWindowTest, TheChosenQueueIsOpenedAndTheStepEnds)
{
    const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
    if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp{"TMPDIR", dir.Path().string()};
    {
        // The inner block ends the life of the dialog, presenter and document before the message
        // boxes and texts are taken away below.
        CTVLDoc document;
        std::string temp;
        ASSERT_TRUE(document.GetTvlTempDir(&temp));
        document.AddPrinterMediaPresenter("printer",
                                          CPrinterMediaPresenter(Record(kPrinters[0]), temp, temp + "/p", true, false));
        document.SetMasterPresenterKey("printer");
        document.SetPresenterKey("printer");
        // Declared before the dialog, which is given its address, so that it outlives it.
        RecordingLauncher launcher;
        CUpdatePrinterDriverDlg dialog(document);
        dialog.SetDriverServices([] { return std::make_unique<TwoQueues>(); }, &launcher);
        CUpdatePrinterDriverPresenter presenter(&dialog, document, [](const char*) { return 1u; });
        dialog.SetSteps(3, 3);
        EXPECT_TRUE(dialog.windowTitle().contains("3")) << dialog.windowTitle().toStdString();
        dialog.show();
        EXPECT_TRUE(qttest::VisibleTextProblems(&dialog).empty());
        std::vector<std::string> offered;
        // Registered before the click, since the chooser is modal and the click on the dialog's
        // button does not return until it is closed.
        qttest::WhenModal([&](QWidget* modal) {
            auto* combo = qttest::Find<QComboBox>(modal, "combo1717");
            ASSERT_NE(combo, nullptr);
            for (int i = 0; i < combo->count(); ++i) offered.push_back(combo->itemText(i).toStdString());
            // Index 1 is "WQ4400 hall" in the filtered list but "WQ4400S" in the full one, so the
            // launched name also shows that the choice is looked up among the offered queues.
            combo->setCurrentIndex(1);
            QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1"), Qt::LeftButton);
        });
        QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "button1812"), Qt::LeftButton);
        EXPECT_EQ(offered, (std::vector<std::string>{"WQ4400_office", "WQ4400 hall"}))
            << "the queue of another model is not offered";
        ASSERT_EQ(launcher.launched.size(), 1u);
        ASSERT_EQ(launcher.launched[0].size(), 3u);
        // Only the file name is compared, as the folder depends on where the launcher is found.
        EXPECT_EQ(fs::path(launcher.launched[0][0]).filename(), "qunpdrvutl");
        EXPECT_EQ(launcher.launched[0][1], "-p");
        // The queue name contains a space and still arrives as one argument, without quotes.
        EXPECT_EQ(launcher.launched[0][2], "WQ4400 hall");
        EXPECT_TRUE(boxes.shown.empty()) << "no question before and no notice after";
        QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "button1811"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    SetMessageBoxService(nullptr);
    SetUiTexts(nullptr);
}
