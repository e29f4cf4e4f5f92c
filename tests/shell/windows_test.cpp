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
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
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
#include "tests/support/program_windows.h"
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
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/shell/window_sizing.h"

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
using StartedProgram = qttest::RunningProgram<ProgramEnvironment>;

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

// The laid-out line of a text view that holds `start`, from there on.
QString LineHolding(QTextBrowser* view, const QString& start)
{
    if (view == nullptr) return {};
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(start);
        if (at < 0 || block.layout() == nullptr) continue;
        const QTextLine line = block.layout()->lineForTextPosition(static_cast<int>(at));
        if (!line.isValid()) return {};
        return block.text().mid(at, line.textStart() + line.textLength() - at).trimmed();
    }
    return {};
}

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
            // The web address reads as one, on one line.
            EXPECT_EQ(LineHolding(qttest::Find<QTextBrowser>(modal, "richedit1876"), "https:").remove(QChar(0x2060)).toStdString(),
                      "https://www.oxlen.example/tavolin/privacy");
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
        // Each Alt key opens one thing in its menu (and the bar).
        const auto keysOf = [](const QList<QAction*>& actions) {
            std::map<QChar, QStringList> keys;
            for (QAction* action : actions) {
                const qsizetype at = action->text().indexOf(QRegularExpression("&[^&]"));
                if (!action->isSeparator() && at >= 0) keys[action->text().at(at + 1).toLower()] << action->text();
            }
            return keys;
        };
        std::vector<QList<QAction*>> menus{frame->menuBar()->actions()};
        for (QAction* title : frame->menuBar()->actions())
            if (title->menu() != nullptr) menus.push_back(title->menu()->actions());
        for (const QList<QAction*>& menu : menus)
            for (const auto& [key, texts] : keysOf(menu))
                EXPECT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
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

TEST_F(WindowsTest, TheMainWindowOpensWithinItsScreenWithItsStatusBarInSight)
{
    ProgramEnvironment environment;
    CTVLApp app(environment);
    CTVLDoc document;
    // The suites' screens (tests/support/offscreen_screens.json).
    const auto named = [](const char* name) -> const QScreen* {
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->name() == QLatin1String(name)) return screen;
        return nullptr;
    };
    struct Case {
        const char* screen;
        QRect stored;  // relative to the screen's top left
        bool storedFits;
    };
    const Case cases[] = {
        // As a larger screen or a smaller scale kept it.
        {"desktop-at-200", {100, 100, kMainFrameMinWidth, kMainFrameMinHeight}, false},
        {"laptop", {50, 40, 1200, 900}, false},
        // Half off the screen's corner.
        {"desktop", {1500, 900, 1000, 700}, false},
        {"laptop", {200, 60, 1000, 680}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + std::to_string(c.stored.width()) + "x" +
                     std::to_string(c.stored.height()));
        const QScreen* screen = named(c.screen);
        ASSERT_NE(screen, nullptr) << "the offscreen screens were not configured";
        const QRect available = screen->availableGeometry();
        const QRect stored = c.stored.translated(available.topLeft());
        ASSERT_TRUE(SaveWindowPlacement({kShowNormal, {stored.left(), stored.top(), stored.right() + 1, stored.bottom() + 1}}));

        CMainFrame frame(app, document);
        frame.LoadFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        QApplication::processEvents();
        // Room for the window manager's title bar above it, too.
        EXPECT_TRUE(available.contains(frame.geometry())) << frame.geometry().x() << "," << frame.geometry().y() << " "
                                                          << frame.width() << "x" << frame.height();
        EXPECT_GT(frame.geometry().top(), available.top());
        if (c.storedFits) {
            EXPECT_EQ(frame.geometry(), stored);
        }
        // Smaller than its first-run size where the screen is, and the user
        // can make it as small, but never smaller than its controls need.
        EXPECT_TRUE(available.size().expandedTo(frame.minimumSize()) == available.size());
        EXPECT_TRUE(qttest::SqueezedControls(&frame).empty()) << qttest::SqueezedControls(&frame).front();
        frame.hide();
    }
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
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QWidget* owner = nullptr;
        QWidget* asker = nullptr;
        qttest::WhenModal([&](QWidget* progress) {
            asker = progress;
            qttest::WhenModal([&](QWidget* box) {
                question = static_cast<QMessageBox*>(box)->text();
                icon = static_cast<QMessageBox::Icon>(box->property("tvlIcon").toInt());
                title = box->windowTitle();
                owner = box->parentWidget();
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
        // A question, not an error, and over the dialog that asks it.
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(title.toStdString(), LoadUiString(kInfoCaptionId));
        EXPECT_EQ(owner, asker);
        EXPECT_EQ(dialog.WorkerResult(), 7);
        EXPECT_EQ(cancelled.load(), c.answer == Answer::Yes);
    }
}

// Answers the next message box that comes up over `over` (any window,
// else the one open now) with `button`, after noting how it looks.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    QPoint centre;
};

void AnswerNextBox(std::vector<SeenBox>& seen, QMessageBox::StandardButton button)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        seen.push_back({static_cast<QMessageBox::Icon>(box->property("tvlIcon").toInt()), box->windowTitle(),
                        box->standardButtons(), box->parentWidget(),
                        box->frameGeometry().center()});
        box->button(button)->click();
    });
    timer->start();
}

TEST_F(WindowsTest, ABoxAskedWithoutAWindowOpensCentredOnTheOneInUseAndLooksAsWhatItAsks)
{
    QtMessageBoxService qtBoxes;
    SetMessageBoxService(&qtBoxes);
    // A dialog away from the middle of the screen, so that "centred on the
    // screen" and "centred on the dialog" differ.
    QDialog dialog;
    const QRect screen = dialog.screen()->availableGeometry();
    dialog.setGeometry(screen.x() + screen.width() / 2, screen.y() + screen.height() / 2 - 60, screen.width() / 3,
                       screen.height() / 3);
    std::vector<SeenBox> seen;
    std::vector<int> answers;
    qttest::WhenModal([&](QWidget* modal) {
        // What a presenter that knows no window asks: an error message with
        // Yes and No, a plain error, and an information.
        AnswerNextBox(seen, QMessageBox::No);
        answers.push_back(ShowErrorMessage(nullptr, 1303));
        AnswerNextBox(seen, QMessageBox::Ok);
        answers.push_back(ShowErrorMessage(nullptr, 1329));
        AnswerNextBox(seen, QMessageBox::Ok);
        answers.push_back(ShowInfoMessage(nullptr, 1310));
        static_cast<QDialog*>(modal)->reject();
    });
    dialog.exec();
    EXPECT_EQ(answers, (std::vector<int>{IDNO, IDOK, IDOK}));
    ASSERT_EQ(seen.size(), 3u);
    const struct {
        QMessageBox::Icon icon;
        uint32_t caption;
        QMessageBox::StandardButtons buttons;
    } expected[] = {
        {QMessageBox::Question, kInfoCaptionId, QMessageBox::Yes | QMessageBox::No},
        {QMessageBox::Critical, kErrorCaptionId, QMessageBox::Ok},
        {QMessageBox::Information, kInfoCaptionId, QMessageBox::Ok},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].icon, expected[i].icon);
        EXPECT_EQ(seen[i].title.toStdString(), LoadUiString(expected[i].caption));
        EXPECT_EQ(seen[i].buttons, expected[i].buttons);
        EXPECT_EQ(seen[i].owner, &dialog);
        EXPECT_LE((seen[i].centre - dialog.frameGeometry().center()).manhattanLength(), 8);
    }
}

// A dialog that fills its guide as it shows, as the wizard pages do from
// their presenters.
class GuideFilledOnShow : public QDialog {
public:
    explicit GuideFilledOnShow(QWidget* owner) : QDialog(owner)
    {
        guide_ = new QLabel(this);
        guide_->setObjectName("guide");
        guide_->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(guide_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        setMinimumWidth(300);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        guide_->setText(QString("Choose the measurement file of the chart you printed on this media. ").repeated(8));
        QDialog::showEvent(event);
    }

private:
    QLabel* guide_;
};

TEST_F(WindowsTest, AWindowIsFittedToTheTextsItFillsAsItShowsAndStaysCentredOnItsOwner)
{
    InstallLayoutSizing(*qApp);
    QWidget owner;
    const QRect screen = owner.screen()->availableGeometry();
    owner.setGeometry(screen.x() + screen.width() / 4, screen.y() + screen.height() / 4, screen.width() / 2,
                      screen.height() / 2);
    owner.show();
    GuideFilledOnShow dialog(&owner);
    std::vector<std::string> squeezed{"not shown"};
    QPoint centre;
    QSize size;
    qttest::WhenModal([&](QWidget* shown) {
        squeezed = qttest::SqueezedControls(shown);
        centre = shown->geometry().center();
        size = shown->size();
        static_cast<QDialog*>(shown)->reject();
    });
    dialog.exec();
    EXPECT_EQ(squeezed, std::vector<std::string>{});
    // Grown to the guide's lines before it was placed, and placed on that size.
    EXPECT_GT(size.height(), 150);
    EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 8);
}

TEST_F(WindowsTest, ListColumnsFitWhatTheyHoldAndTheNamesShareTheRest)
{
    QTreeWidget list;
    list.setRootIsDecorated(false);
    list.setHeaderLabels({"", "Panel name", "Driver name", "Status"});
    for (int column = 0; column < 4; ++column) list.setColumnWidth(column, 200);
    FitColumnsToContent(&list, {1, 2});
    const QString longName = "Premium Glossy 250 (new formula)";
    auto* row = new QTreeWidgetItem(&list, {"", longName, longName, "New"});
    row->setCheckState(0, Qt::Unchecked);
    list.resize(760, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    const QHeaderView* header = list.header();
    // The status as wide as its title; the names whole; no space left over.
    EXPECT_LE(header->sectionSize(3), header->sectionSizeHint(3) + 8);
    EXPECT_LE(header->sectionSize(0), CheckColumnWidth(&list) + 8);
    for (int column : {1, 2})
        EXPECT_GE(header->sectionSize(column), list.fontMetrics().horizontalAdvance(longName)) << column;
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3),
              list.viewport()->width());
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
    // Named in the text's own spelling: once, in the dialog's.
    EXPECT_EQ(NameFiltersOf("TIFF images (*.tif;*.tiff)|*.tif;*.tiff||"), QStringList{"TIFF images (*.tif *.tiff)"});
    EXPECT_EQ(NameFiltersOf("TIFF (*.tif *.tiff)|*.tif;*.tiff||"), QStringList{"TIFF (*.tif *.tiff)"});
    EXPECT_TRUE(NameFiltersOf("").isEmpty());

    EXPECT_EQ(CLicenceAgreementDlg::LinkedText("See https://x.example/p. <b>\nBye"),
              QString("See <a href=\"https://x.example/p\">https:/\u2060/\u2060x.example/\u2060p</a>. &lt;b&gt;<br>Bye"));
}

}  // namespace
