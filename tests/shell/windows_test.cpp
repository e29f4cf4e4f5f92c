// The shell's windows, offscreen: the program's real start-up showing the
// licence agreement on a fresh settings folder and then the main window;
// the main window's close question, placement and menu states; the progress
// dialog's Cancel in each of its moments; the confirmations and their
// remembered answers.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/frame_placement.h"
#include "platform/profile.h"
#include "tests/analytics/fake_sdk.h"
#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/printer_data/printer_data_presenter.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tvl_version.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/qt_services.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/shell/running_instance.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMeasurementId = "G-TESTID0001";

// The program's analytics over an SDK played by the test, with no stop
// condition to fetch; everything else (consent file, regions) is real.
class TestAnalytics : public CTVLGaManagementLib {
public:
    explicit TestAnalytics(analyticstest::FakeServiceManager& sdk) : CTVLGaManagementLib(&sdk, "3.0.0") {}
    bool CheckStopCondition() override { return false; }
};

// This build's start-up, with the test's analytics.
class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }

    analyticstest::FakeServiceManager sdk;
    TestAnalytics analytics{sdk};
};

// The program as main() makes it, with the test's analytics; start-up is
// the test's to run.
struct StartedProgram {
    int argc = 1;
    char name[8] = "qunptvl";
    char* argv[2] = {name, nullptr};
    QtShellWindows windows{argc, argv};
    ProgramEnvironment environment;
    CTVLApp app{environment, &windows};
};

// A private machine: settings, data, locks and temporary files.
class WindowsTest : public ::testing::Test {
protected:
    WindowsTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        const auto store = platform::SettingsStore::Default();
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsMeasurementId", kMeasurementId);
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsApiSecret", "secret_0123456789");
        english_ = *UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        SetUiTexts(std::make_shared<UiTexts>(english_, english_));
    }
    ~WindowsTest() override
    {
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    static void Click(QWidget* window, const char* name)
    {
        auto* button = qttest::Find<QAbstractButton>(window, name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void ClickStandard(QWidget* window, QDialogButtonBox::StandardButton which)
    {
        auto* box = window->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    std::optional<std::string> ConsentValue() const
    {
        return platform::profile::Read(dir_ / "data" / "Metrova4" / "Metrova.ini", kMeasurementId, "LicenseAgreement");
    }

    testsupport::TempDir dir_;
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir_ / "config").string()};
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", (dir_ / "machine").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir_ / "data").string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir_ / "common").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", dir_.Path().string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path().string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
    UiTextTable english_;
};

TEST_F(WindowsTest, TheProgramAsksForConsentOnAFreshSettingsFolderThenShowsItsMainWindow)
{
    struct Case {
        const char* button;  // null: the window is closed
        std::optional<std::string> stored;
    };
    const Case cases[] = {{"button1874", "1"}, {"button1875", "0"}, {nullptr, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button != nullptr ? c.button : "closed");
        fs::remove_all(dir_ / "data");
        StartedProgram program;
        QtShellWindows& windows = program.windows;
        CTVLApp& app = program.app;
        bool asked = false;
        qttest::WhenModal([&](QWidget* modal) {
            asked = modal->objectName() == "CLicenceAgreementDlg";
            EXPECT_TRUE(qttest::VisibleTextProblems(modal).empty());
            if (c.button != nullptr) Click(modal, c.button);
            else modal->close();
        });
        ASSERT_TRUE(app.InitInstance({"qunptvl"}));
        EXPECT_TRUE(asked);
        EXPECT_EQ(ConsentValue(), c.stored);

        CMainFrame* frame = windows.MainFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_GE(frame->width(), kMainFrameMinWidth);
        EXPECT_GE(frame->height(), kMainFrameMinHeight);
        EXPECT_EQ(frame->menuBar()->actions().size(), 3);
        for (int command : kMainFormCommands) {
            ASSERT_NE(frame->Action(command), nullptr) << command;
            EXPECT_FALSE(frame->Action(command)->isEnabled()) << "no main form takes command " << command;
        }
        for (int command : {kCmdWebManual, kCmdPrivacyPolicy, kCmdAbout, kCmdExit})
            EXPECT_NE(frame->Action(command), nullptr) << command;
        EXPECT_NE(frame->findChild<QWidget*>("CPrinterMediaListView"), nullptr);
        const std::vector<std::string> problems = qttest::VisibleTextProblems(frame);
        EXPECT_TRUE(problems.empty()) << problems.front();

        frame->close();
        EXPECT_EQ(ReadProductRegDword(kRegWindowPositionRight), static_cast<uint32_t>(frame->normalGeometry().right() + 1));
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

TEST_F(WindowsTest, ALaterStartOfTheSessionBringsTheRunningWindowToTheFront)
{
    // An instance that died left its socket behind; nobody answers on it.
    const std::string socketPath = RunningInstanceChannel::SocketPath().string();
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(RunningInstanceChannel::AskToRaise());
    {
        StartedProgram program;
        QtShellWindows& windows = program.windows;
        CTVLApp& app = program.app;
        qttest::WhenModal([&](QWidget* modal) { Click(modal, "button1874"); });
        ASSERT_TRUE(app.InitInstance({"qunptvl"}));
        CMainFrame* frame = windows.MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->showMinimized();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(qttest::WaitFor([&] { return QApplication::activeWindow() == &other; }));

        EXPECT_TRUE(RunningInstanceChannel::AskToRaise());
        EXPECT_TRUE(qttest::WaitFor([&] { return !frame->isMinimized() && QApplication::activeWindow() == frame; }));
        frame->close();
        app.ExitInstance();
    }
    // The socket goes with the instance: a later start asks nobody.
    EXPECT_FALSE(RunningInstanceChannel::AskToRaise());
}

TEST_F(WindowsTest, TheStartedProgramSavesThePrintersHeadHeightNamesInItsSlot)
{
    if (!testsupport::HaveCommand("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    testsupport::SimProcess sim;
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    testsupport::TransportSettingsScope transport(sim.Port());
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, "Tavolin Printer Simulator");
    printer.SetItem(kDiscoverItemSerialNumber, "SIM0000001");
    printer.SetItem(kDiscoverItemPort, "127.0.0.1");
    printer.SetItem(kDiscoverItemPortType, "1");
    // The printer's slot in the package store, as a backup made it.
    const fs::path slot = dir_ / "common" / "7";
    fs::create_directories(slot);
    ConnectIdentifier record;
    record.serialNumber = "SIM0000001";
    record.modelName = "Tavolin Printer Simulator";
    ASSERT_EQ(WriteConnectIdFile(&record, (slot / "printer-connect-id.xml").string()), 0);

    // Nothing but the program's own start-up registers the document and the
    // package store.
    StartedProgram program;
    ASSERT_TRUE(program.app.InitInstance({"qunptvl"}));
    CPrinterDataPresenter data;
    ASSERT_EQ(data.GetPrinterCapabilityData(printer), 0);

    const auto count = [](const fs::path& file) {
        return testsupport::RunCommand(
                   {"xmllint", "--xpath", "count(//*[local-name()='head_height_name'])", file.string()})
            .output;
    };
    const std::string reported = count(sim.State() / "device_capability.xml");
    ASSERT_NE(reported, "0\n");
    EXPECT_EQ(count(slot / "printer-connect-id.xml"), reported);
    EXPECT_EQ(program.app.GetDocument()->GetHeadHeightLabels().size(), std::stoul(reported));
}

class RecordedBoxes {
public:
    RecordedBoxes() { SetMessageBoxService(&boxes); }
    ~RecordedBoxes() { SetMessageBoxService(nullptr); }
    RecordingMessageBoxService boxes;
};

class StagedForm : public IMainFormCommands {
public:
    bool CanRunCommand(int command) const override { return command == kCmdAddMedia; }
    void RunCommand(int command) override { run.push_back(command); }
    std::vector<int> run;
};

TEST_F(WindowsTest, TheMainWindowAsksBeforeDroppingEditsAndKeepsItsPlacement)
{
    ProgramEnvironment environment;
    CTVLApp app(environment);
    CTVLDoc document;
    RecordedBoxes recorded;
    {
        CMainFrame frame(app, document);
        frame.LoadFrame();
        EXPECT_EQ(frame.size(), QSize(kMainFrameMinWidth, kMainFrameMinHeight));
        frame.setGeometry(40, 50, 1000, 700);
        frame.showMaximized();

        document.SetModifiedFlag();
        recorded.boxes.answers = {IDNO};
        EXPECT_FALSE(frame.close());
        EXPECT_TRUE(frame.isVisible());
        EXPECT_EQ(ReadProductRegDword(kRegWindowPositionRight), 0u);
        ASSERT_EQ(recorded.boxes.shown.size(), 1u);
        EXPECT_EQ(recorded.boxes.shown[0].text, LoadUiString(1303));

        recorded.boxes.answers = {IDYES};
        EXPECT_TRUE(frame.close());
    }
    const std::optional<WindowPlacement> stored = PlacementToRestore(ReadStoredPlacement());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->showCmd, kShowMaximized);
    EXPECT_EQ(stored->normalPosition.right - stored->normalPosition.left, 1000);

    // The next start opens maximised again.
    CMainFrame next(app, document);
    next.LoadFrame();
    EXPECT_TRUE(next.isMaximized());
}

TEST_F(WindowsTest, TheMenuAsksTheMainFormAndOffersNoPrivacyPolicyWithoutAnalytics)
{
    ProgramEnvironment environment;
    CTVLApp app(environment);
    CTVLDoc document;
    StagedForm form;
    CMainFrame frame(app, document);
    frame.SetMainFormCommands(&form);
    // Analytics never started: not enabled.
    EXPECT_EQ(frame.Action(kCmdPrivacyPolicy), nullptr);

    QMenu* media = frame.findChild<QMenu*>("menu34902");
    ASSERT_NE(media, nullptr);
    emit media->aboutToShow();
    EXPECT_TRUE(frame.Action(kCmdAddMedia)->isEnabled());
    EXPECT_FALSE(frame.Action(kCmdDeleteMedia)->isEnabled());
    frame.Action(kCmdAddMedia)->trigger();
    frame.OnCommand(kCmdDeleteMedia);  // unavailable: not run
    EXPECT_EQ(form.run, std::vector<int>{kCmdAddMedia});
}

// The desktop's file dialog opens in the documents folder the first time,
// then where a file of the same kind was last chosen.
TEST_F(WindowsTest, TheFileDialogOpensWhereItsKindWasLastChosen)
{
    testsupport::ScopedEnv home("HOME", (dir_ / "home").string());
    testsupport::ScopedEnv userDirs("XDG_CONFIG_HOME", std::nullopt);
    const fs::path documents = dir_ / "home" / "Documents";
    const fs::path backups = dir_ / "backups";
    fs::create_directories(documents);
    fs::create_directories(backups);
    testsupport::WriteFile(backups / "WQ-4400_backup.amb", "backup");
    // The desktop's own dialog cannot be driven from here; Qt's takes the
    // same settings.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QtFileDialogService service;
    SetFileDialogService(&service);
    const uint32_t filter[] = {1456, 0};
    std::vector<std::string> openedIn;
    const auto open = [&](const fs::path& choose) {
        qttest::WhenModal([&, choose](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            openedIn.push_back(dialog->directory().absolutePath().toStdString());
            if (choose.empty()) {
                dialog->reject();
                return;
            }
            // As the operator types the name.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(choose.string()));
            static_cast<QDialog*>(dialog)->accept();
        });
        std::string path;
        return ShowFileDialog(FileKind::Backup, true, nullptr, filter, {}, nullptr, path) == IDOK ? path : "";
    };
    EXPECT_EQ(open(backups / "WQ-4400_backup.amb"), (backups / "WQ-4400_backup.amb").string());
    EXPECT_EQ(open({}), "");
    SetFileDialogService(nullptr);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    EXPECT_EQ(openedIn, (std::vector<std::string>{documents.string(), backups.string()}));
}

// Without an installer's "Appver" the About box names the build's version.
TEST_F(WindowsTest, TheAboutBoxNamesTheVersion)
{
    const auto shown = [] {
        CAboutDlg about;
        return qttest::Find<QLabel>(&about, "static1176")->text().toStdString();
    };
    EXPECT_EQ(shown(), std::string("Version ") + TVL_VERSION_TEXT);
    platform::SettingsStore::Default().WriteString(platform::Hive::LocalMachine, kProductMachineKey, "Appver",
                                                   "3.1.7");
    EXPECT_EQ(shown(), "Version 3.1.7");
}

TEST_F(WindowsTest, AProgressDialogThatCannotBeCancelledIgnoresEscapeEnterAndClose)
{
    std::atomic<bool> release{false};
    CProgressMsgDlg dialog("Reading", "Reading the media", [&](ProgressReporter&) {
        while (!release.load()) std::this_thread::yield();
        return 55;
    }, nullptr, false);
    bool stayed = false;
    qttest::WhenModal([&](QWidget* modal) {
        EXPECT_FALSE(qttest::Find<QPushButton>(modal, "button2")->isVisibleTo(modal));
        QTest::keyClick(modal, Qt::Key_Escape);
        QTest::keyClick(modal, Qt::Key_Return);
        modal->close();
        QApplication::processEvents();
        stayed = modal->isVisible();
        release = true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.WorkerResult(), 55);
}

TEST_F(WindowsTest, CancelAsksAndEndsAsTheWorkerDoes)
{
    QtMessageBoxService qtBoxes;
    SetMessageBoxService(&qtBoxes);
    enum class Answer { No, Yes, WorkerEndsWhileAsked };
    struct Case {
        Answer answer;
        int dialogResult;
    };
    for (const Case& c : {Case{Answer::No, IDOK}, Case{Answer::Yes, IDCANCEL}, Case{Answer::WorkerEndsWhileAsked, IDOK}}) {
        std::atomic<bool> release{false};
        std::atomic<bool> cancelled{false};
        CProgressMsgDlg dialog(
            "Sending", "Sending the media",
            [&](ProgressReporter& reporter) {
                while (!release.load() && !reporter.CancelRequested()) std::this_thread::yield();
                return 7;
            },
            nullptr, true, [&] { cancelled = true; });
        QString question;
        qttest::WhenModal([&](QWidget* progress) {
            qttest::WhenModal([&](QWidget* box) {
                question = static_cast<QMessageBox*>(box)->text();
                if (c.answer == Answer::WorkerEndsWhileAsked) {
                    release = true;  // the dialog answers the question itself
                    return;
                }
                QTest::mouseClick(static_cast<QMessageBox*>(box)->button(c.answer == Answer::Yes ? QMessageBox::Yes
                                                                                                 : QMessageBox::No),
                                  Qt::LeftButton);
                if (c.answer == Answer::No) release = true;
            });
            Click(progress, "button2");
        });
        EXPECT_EQ(dialog.DoModal(), c.dialogResult);
        EXPECT_EQ(question.toStdString(), LoadUiString(1466));
        EXPECT_EQ(dialog.WorkerResult(), 7);
        EXPECT_EQ(cancelled.load(), c.answer == Answer::Yes);
    }
}

TEST_F(WindowsTest, ASelfReportingWorkerShowsItsCountAndPercent)
{
    std::atomic<bool> release{false};
    CProgressMsgDlg dialog("Sending", "Sending ", [&](ProgressReporter& reporter) {
        reporter.Report(3, 10);
        while (!release.load()) std::this_thread::yield();
        return 0;
    }, nullptr, true);
    dialog.SetDeterminate(true);
    dialog.SetSelfReporting(true);
    qttest::WhenModal([&](QWidget* modal) {
        auto* text = qttest::Find<QLabel>(modal, "text1437");
        auto* bar = qttest::Find<QProgressBar>(modal, "progress1425");
        EXPECT_TRUE(qttest::WaitFor([&] { return bar->value() == 30; }));
        EXPECT_EQ(text->text(), "Sending (3/10)");
        EXPECT_EQ(bar->maximum(), 99);
        release = true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(WindowsTest, AConfirmationRemembersOnlyAConfirmedTick)
{
    struct Case {
        QDialogButtonBox::StandardButton button;
        std::optional<uint32_t> stored;
    };
    for (const Case& c : {Case{QDialogButtonBox::Cancel, std::nullopt}, Case{QDialogButtonBox::Ok, 2u}}) {
        CConfirmConnectInternetDlg dialog;
        qttest::WhenModal([&](QWidget* modal) {
            qttest::Find<QCheckBox>(modal, "check1839")->click();
            ClickStandard(modal, c.button);
        });
        EXPECT_EQ(OpenConfirmation(ConfirmationKind::ConnectInternet, dialog), c.button == QDialogButtonBox::Ok);
        EXPECT_EQ(platform::SettingsStore::Default().ReadDword(platform::Hive::CurrentUser, kProductUserKey,
                                                               "IsShowInternetAccessPermission"),
                  c.stored);
    }
}

// Qt hands the user's locale to the C library; the media files' numbers
// must still be written with a decimal point once the windows are open.
TEST(ShellNumbersTest, NumbersKeepTheirDecimalPointUnderACommaLocale)
{
    testsupport::TempDir dir;
    const fs::path locales = dir / "locales";
    fs::create_directories(locales);
    const auto made = testsupport::RunCommand(
        {"localedef", "-i", "de_DE", "-f", "ISO-8859-1", (locales / "de_DE.ISO-8859-1").string()});
    testsupport::ScopedEnv locpath("LOCPATH", locales.string());
    if (made.exitCode != 0 || std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    int argc = 1;
    char name[] = "qunptvl";
    char* argv[] = {name, nullptr};
    QtShellWindows windows(argc, argv);
    ASSERT_TRUE(windows.Open());
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 82.2);
    EXPECT_STREQ(text, "82.2");
    std::setlocale(LC_NUMERIC, "C");
}

TEST(ShellTextsTest, FileFiltersAndLinkedText)
{
    EXPECT_EQ(NameFiltersOf("Media packages|*.am1x;*.amb|All files|*.*||"),
              (QStringList{"Media packages (*.am1x *.amb)", "All files (*.*)"}));
    EXPECT_EQ(NameFiltersOf("Backups (*.amb)|*.amb||"), QStringList{"Backups (*.amb)"});
    EXPECT_TRUE(NameFiltersOf("").isEmpty());

    EXPECT_EQ(CLicenceAgreementDlg::LinkedText("See https://x.example/p. <b>\nBye"),
              "See <a href=\"https://x.example/p\">https://x.example/p</a>. &lt;b&gt;<br>Bye");
}

}  // namespace
