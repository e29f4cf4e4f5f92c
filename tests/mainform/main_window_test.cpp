// The main window offscreen, started as the operator starts it with a
// printer on the command line (-d and -i), against the simulator holding the
// demo printer's media: the list shows the printer's media in its order, a
// category narrows it, a media dragged down and back restores the order and
// leaves the edit pending.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_texts.h"
#include "platform/settings.h"
#include "common/mainform/media_list_model.h"
#include "platform/settings.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/program_windows.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/media_category_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/printers/discover_master_printer_dlg.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModel = "WQ-4400";
constexpr const char* kSerial = "SIMQ440001";

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
    analyticstest::FakeServiceManager sdk;
    CTVLGaManagementLib analytics{&sdk, "3.0.0"};
};

using Program = qttest::RunningProgram<ProgramEnvironment>;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetMessageBoxService(&boxes_);
    }
    ~MainWindowTest() override
    {
        CMainFormView::Windows() = {};
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    void SetUp() override
    {
        const fs::path demo = fs::path(TVL_DEMO_MEDIA_SET) / kModel;
        ASSERT_TRUE(fs::exists(demo)) << "no demo media set in " << TVL_DEMO_MEDIA_SET;
        fs::copy(demo, dir_ / "state", fs::copy_options::recursive);
        testsupport::SimOptions options;
        options.state = dir_ / "state";
        sim_ = std::make_unique<testsupport::SimProcess>(options);
        ASSERT_TRUE(sim_->Started()) << sim_->StartError();
        transport_ = std::make_unique<testsupport::TransportSettingsScope>(sim_->Port());

        // The printer is registered, as after an earlier run.
        const fs::path slot = dir_ / "common" / "1";
        fs::create_directories(slot);
        ConnectIdentifier record;
        record.modelName = kModel;
        record.portName = "127.0.0.1";
        record.serialNumber = kSerial;
        ASSERT_EQ(WriteConnectIdFile(&record, (slot / kConnectIdFileName).string()), 0);

        // What the printer choice does once it has decided: the printer in
        // the document, its media read by the main form.
        CMainFormView::Windows().chooseRegisteredPrinter = [this](CTVLDoc& document,
                                                                  const std::vector<PrinterConnectIdItem>& entries,
                                                                  QWidget* parent) {
            chosen_.push_back(entries);
            CPrinterDiscoverData printer;
            printer.SetItem(kDiscoverItemDeviceName, entries.front().modelName);
            printer.SetItem(kDiscoverItemSerialNumber, entries.front().serialNumber);
            printer.SetItem(kDiscoverItemPort, entries.front().portName);
            printer.SetItem(kDiscoverItemPortType, "1");
            std::string temp;
            document.GetTvlTempDir(&temp);
            const std::string key = entries.front().modelName + "_1";
            document.AddPrinterMediaPresenter(
                key, CPrinterMediaPresenter(printer, temp, (fs::path(temp) / key).string(), true, false));
            document.SetMasterPresenterKey(key);
            document.SetPresenterKey(key);
            read_ = static_cast<CMainFormView*>(parent)->Presenter().ReadPrinterMedia();
            return PrinterChoiceOutcome{true, false, false, {}};
        };
    }

    CPrinterMediaPresenter* Printer(CTVLDoc& document)
    {
        std::string key;
        CPrinterMediaPresenter* presenter = nullptr;
        if (!document.GetPresenterKey(&key) || !document.GetPrinterMediaPresenter(key, &presenter)) return nullptr;
        return presenter;
    }

    static QPoint RowCentre(CPrinterMediaListView* list, int row)
    {
        return list->visualItemRect(list->topLevelItem(row)).center();
    }
    static void Drag(CPrinterMediaListView* list, int from, int to)
    {
        QWidget* viewport = list->viewport();
        const QPoint start = RowCentre(list, from);
        const QPoint end = RowCentre(list, to);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(0, (end.y() - start.y()) / 2));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    }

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
    std::vector<std::vector<PrinterConnectIdItem>> chosen_;
    std::optional<ReadMediaOutcome> read_;
};

TEST_F(MainWindowTest, ThePrinterOnTheCommandLineShowsItsMediaFiltersAndReorders)
{
    Program program;
    CTVLApp& app = program.app;
    ASSERT_TRUE(app.InitInstance({"qunptvl", "-d", kModel, "-i", "127.0.0.1"}));
    // The program's boxes are the test's from here on.
    SetMessageBoxService(&boxes_);
    CMainFrame* frame = program.windows.MainFrame();
    ASSERT_NE(frame, nullptr);
    CTVLDoc& document = *app.GetDocument();
    auto* list = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    auto* categories = qttest::Find<CMediaCategoryView>(frame, "CMediaCategoryView");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(categories, nullptr);

    ASSERT_TRUE(qttest::WaitFor([&] { return read_.has_value(); }, std::chrono::seconds(60)));
    ASSERT_EQ(*read_, ReadMediaOutcome::kRead) << (boxes_.shown.empty() ? "" : boxes_.shown[0].text);
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0][0].serialNumber, kSerial);
    EXPECT_FALSE(app.startedWithPrinter);
    CPrinterMediaPresenter* printer = Printer(document);
    ASSERT_NE(printer, nullptr);
    const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    ASSERT_GE(order.size(), 3u);
    ASSERT_TRUE(qttest::WaitFor([&] { return list->RowKeys() == order; }));
    EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(order.size()));
    EXPECT_FALSE(list->topLevelItem(0)->text(0).isEmpty());
    const std::vector<std::string> problems = qttest::VisibleTextProblems(frame);
    EXPECT_TRUE(problems.empty()) << problems.front();

    // Photo paper (3) narrows the list to its media, in the printer's order.
    const std::vector<int> rows = categories->RowCategories();
    ASSERT_NE(std::find(rows.begin(), rows.end(), 3), rows.end());
    ASSERT_EQ(rows.back(), kAllMediaCategory);
    const int photoRow = static_cast<int>(std::find(rows.begin(), rows.end(), 3) - rows.begin());
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                      categories->visualItemRect(categories->topLevelItem(photoRow)).center());
    EXPECT_EQ(document.GetSelectionIndex(), 3);
    std::vector<std::string> photo;
    ASSERT_EQ(MediaKeysOfCategory(*printer, 3, &photo), 0u);
    EXPECT_EQ(list->RowKeys(), photo);
    EXPECT_LT(photo.size(), order.size());

    // Back to all media; the first media dragged one row down and back.
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                      categories->visualItemRect(categories->topLevelItem(categories->topLevelItemCount() - 1))
                          .center());
    ASSERT_EQ(document.GetSelectionIndex(), kAllMediaCategory);
    ASSERT_EQ(list->RowKeys(), order);
    EXPECT_FALSE(document.IsModified());
    Drag(list, 0, 1);
    std::vector<std::string> swapped = order;
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(list->RowKeys(), swapped);
    EXPECT_EQ(printer->GetMediaDataStore().GetPopHeader().GetMediaOrder(), swapped);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.GetIdList(), std::vector<int>{1});
    Drag(list, 1, 0);
    EXPECT_EQ(list->RowKeys(), order);
    EXPECT_EQ(document.GetIdList(), std::vector<int>{0});
    EXPECT_TRUE(document.IsModified()) << "the printer still holds the order it had";

    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The program started with the printer windows of the printer subsystem:
// the printer commands have their windows; the remembered printer is tried
// without a dialog and, as it cannot be used (its MAC address was never
// stored), the operator is asked and the printer search opens; cancelled,
// the main window stays without a printer.
TEST_F(MainWindowTest, ARememberedPrinterThatCannotBeUsedLeadsToThePrinterSearch)
{
    // The search the dialog starts stays on loopback.
    const platform::SettingsStore store = platform::SettingsStore::Default();
    constexpr const char* kDiscoveryKey = "Software\\Oxlen\\Tavolin\\Discovery";
    store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv4Targets", "127.0.0.1");
    store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv6Targets", "");
    InstallPrinterWindows();
    Program program;
    CTVLApp& app = program.app;
    ASSERT_TRUE(app.InitInstance({"qunptvl"}));
    SetMessageBoxService(&boxes_);
    CMainFrame* frame = program.windows.MainFrame();
    ASSERT_NE(frame, nullptr);
    auto* form = qttest::Find<CMainFormView>(frame, "CMainFormView");
    auto* list = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    ASSERT_NE(form, nullptr);
    ASSERT_NE(list, nullptr);
    for (int command : {kCmdSelectPrinter, kCmdPreferences, kCmdClearCache})
        EXPECT_TRUE(form->CanRunCommand(command)) << command;

    bool searched = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* search = dynamic_cast<CDiscoverMasterPrinterDlg*>(QApplication::activeModalWidget())) {
            searched = true;
            search->reject();
        }
    });
    watch.start(10);
    ASSERT_TRUE(qttest::WaitFor([&] { return searched; }, std::chrono::seconds(60)));
    ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    watch.stop();
    EXPECT_FALSE(boxes_.shown.empty());
    CTVLDoc& document = *app.GetDocument();
    EXPECT_EQ(document.GetMasterPresenterKey(), "");
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(form->Button(1262)->isEnabled());

    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The remembered printer is out of reach and the operator takes its stored
// media: the title and the status bar say that the window shows the copy
// stored on this computer, and a command that needs the printer says so
// again instead of failing on the connection.
TEST_F(MainWindowTest, AnUnreachablePrinterShowsItsStoredCopyAndSaysSo)
{
    // Remembered as a run with the printer there leaves it.
    fs::remove_all(dir_ / "common" / "1");
    std::vector<std::string> stored;
    {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, kModel);
        printer.SetItem(kDiscoverItemSerialNumber, kSerial);
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
        const fs::path work = dir_ / "earlier";
        fs::create_directories(work);
        CPrinterMediaPresenter media(printer, work.string(), (work / "media").string(), true, false);
        int32_t language = 1;
        ASSERT_EQ(media.ReceiveLatestMediaData(&language, true), 0);
        ASSERT_EQ(media.RegisterLocalPrinterMediaFile(nullptr, true, {}), 0);
        stored = media.GetMediaDataStore().GetPopHeader().GetMediaOrder();
    }
    ASSERT_GE(stored.size(), 2u);
    sim_.reset();
    // No look for newer packages on the internet.
    platform::SettingsStore::Default().WriteDword(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin",
                                                  "IsInternetAccessPermission", 1);

    InstallPrinterWindows();
    Program program;
    CTVLApp& app = program.app;
    ASSERT_TRUE(app.InitInstance({"qunptvl"}));
    SetMessageBoxService(&boxes_);
    boxes_.answers = {IDYES};
    CMainFrame* frame = program.windows.MainFrame();
    ASSERT_NE(frame, nullptr);
    auto* form = qttest::Find<CMainFormView>(frame, "CMainFormView");
    auto* list = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
    auto* notice = qttest::Find<QLabel>(frame, "statusStoredCopy");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    ASSERT_TRUE(qttest::WaitFor([&] { return list->RowKeys() == stored; }, std::chrono::seconds(60)))
        << (boxes_.shown.empty() ? "" : boxes_.shown.back().text);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, LoadUiString(1761));
    EXPECT_TRUE(form->Presenter().notConnected);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), LoadUiString(66702));
    EXPECT_TRUE(frame->windowTitle().endsWith(QString::fromStdString("    " + LoadUiString(66701))))
        << frame->windowTitle().toStdString();
    EXPECT_TRUE(frame->windowTitle().contains(kModel));

    // The backup and the delete need the printer: each says it is out of
    // reach.
    boxes_.shown.clear();
    form->RunCommand(kCmdBackupMedia);
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, LoadUiString(1775));
    EXPECT_EQ(boxes_.shown[1].text, LoadUiString(1775));
    EXPECT_EQ(list->RowKeys(), stored);

    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace
