// The simple add-media flow end to end, offscreen: the program started as
// `qunptvl -s /media-add -e WQ-4400_model.am1x` finds the simulated printer through the
// simple-mode search (snmpd on loopback), reads its media, and the operator
// adds new media of the package, then ends the driver step; the printer
// holds the media afterwards and the program ends with exit code 0. Also the
// search dialog's screen states.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_access/snmp_community.h"
#include "common/printer_select/printer_select_services.h"
#include "platform/settings.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/support/program_windows.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/test_support.h"
#include "win/TVL/medialist/remove_media_dlg.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/simpleadd/simple_add_flow.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCommunity = "tvl-simple";
// The demo printer under the model name of the model table, so that the
// package's product id lets it through the search's filter.
const testsupport::SnmpdPrinter kAgentPrinter{"Oxlen WQ-4400", "SIMQ440001",
                                              "MFG:Oxlen;CMD:ULVO;MDL:WQ-4400;CLS:PRINTER;PSE:SIMQ440001;"};

class TestAnalytics : public CTVLGaManagementLib {
public:
    explicit TestAnalytics(analyticstest::FakeServiceManager& sdk) : CTVLGaManagementLib(&sdk, "3.0.0") {}
    bool CheckStopCondition() override { return false; }
};

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }

    analyticstest::FakeServiceManager sdk;
    TestAnalytics analytics{sdk};
};

// The operator: answers each window of the flow as it comes up.
class Operator {
public:
    // `deleteFirst`: in the add step the operator first deletes that many
    // media registered in the printer, through "Delete Registered Media".
    explicit Operator(size_t deleteFirst = 0) : deleteFirst_(deleteFirst)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    std::vector<std::string> seen;
    std::vector<std::string> titles;
    size_t added = 0;
    std::vector<std::string> deleted;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->property("answered").toBool()) return;
        const std::string name = modal->objectName().toStdString();
        if (name == "CSelectAddMediaMasterPrinterDlg") {
            auto* list = qttest::Find<QTreeWidget>(modal, "list1847");
            auto* ok = qttest::Find<QPushButton>(modal, "button1");
            if (list->topLevelItemCount() == 0 || !ok->isEnabled()) return;
            Answer(modal, name);
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (name == "CSelectAddMediaDlg") {
            auto* list = qttest::Find<QTreeWidget>(modal, "list1798");
            if (list == nullptr || list->topLevelItemCount() == 0) return;
            if (deleteFirst_ > 0 && !removing_) {
                // The remove dialog runs in that click, outside this poll (a
                // timer does not fire within its own slot); this dialog is
                // answered when it is back.
                removing_ = true;
                auto* remove = qttest::Find<QPushButton>(modal, "button1800");
                QTimer::singleShot(0, remove, [remove] { QTest::mouseClick(remove, Qt::LeftButton); });
                return;
            }
            Answer(modal, name);
            for (int row = 0; row < list->topLevelItemCount() && added < 2; ++row) {
                QTreeWidgetItem* item = list->topLevelItem(row);
                if (item->text(3).toStdString() != LoadUiString(1859)) continue;
                item->setCheckState(0, Qt::Checked);
                ++added;
            }
            QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1803"), Qt::LeftButton);
        } else if (name == "CRemoveMediaDlg") {
            auto* list = qttest::Find<QTreeWidget>(modal, "list1806");
            if (list == nullptr || list->topLevelItemCount() == 0) return;
            Answer(modal, name);
            auto* dialog = static_cast<CRemoveMediaDlg*>(modal);
            // Media the printer lets go: no marks (not custom, not protected).
            for (int row = 0; row < list->topLevelItemCount() && deleted.size() < deleteFirst_; ++row) {
                if (!list->topLevelItem(row)->text(list->columnCount() - 1).isEmpty()) continue;
                list->topLevelItem(row)->setCheckState(0, Qt::Checked);
                deleted.push_back(dialog->Presenter().Rows()[static_cast<size_t>(row)].mediaId);
            }
            // A message box the delete shows is answered by a later poll.
            QPointer<QWidget> window = modal;
            QTimer::singleShot(0, modal, [window] {
                QTest::mouseClick(qttest::Find<QPushButton>(window, "button1807"), Qt::LeftButton);
                if (window != nullptr && window->isVisible())
                    QTest::mouseClick(qttest::Find<QPushButton>(window, "button1810"), Qt::LeftButton);
            });
        } else if (name == "CUpdatePrinterDriverDlg") {
            Answer(modal, name);
            QTest::mouseClick(qttest::Find<QPushButton>(modal, "button1811"), Qt::LeftButton);
        } else if (name != "CProgressMsgDlg") {
            // Anything else ends the run: the test then names it.
            Answer(modal, name);
            modal->close();
        }
    }
    void Answer(QWidget* modal, const std::string& name)
    {
        modal->setProperty("answered", true);
        seen.push_back(name);
        titles.push_back(modal->windowTitle().toStdString());
        EXPECT_TRUE(qttest::VisibleTextProblems(modal).empty()) << name;
    }

    size_t deleteFirst_ = 0;
    bool removing_ = false;
    QTimer timer_;
};

class SimpleAddWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (testsupport::SnmpdAgent::Program()) agent_ = new testsupport::SnmpdAgent(kCommunity, kAgentPrinter);
    }
    static void TearDownTestSuite()
    {
        delete agent_;
        agent_ = nullptr;
    }

    void SetUp() override
    {
        const fs::path demo = fs::path(TVL_SIMPLE_ADD_DEMO) / "WQ-4400";
        ASSERT_TRUE(fs::is_directory(demo)) << "no demo media set in " << demo;
        fs::copy(demo, dir_ / "printer", fs::copy_options::recursive);
        testsupport::SimOptions options;
        options.state = dir_ / "printer";
        printer_.emplace(options);
        ASSERT_TRUE(printer_->Started()) << printer_->StartError();
        transport_.emplace(printer_->Port());
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        DefaultPrinterSelectServices().searchTimeout = 700ms;
    }
    void TearDown() override { SetProgramLibraryFolderForTesting(std::nullopt); }

    void PointSearchAtAgent()
    {
        const platform::SettingsStore store = platform::SettingsStore::Default();
        constexpr const char* kDiscoveryKey = "Software\\Oxlen\\Tavolin\\Discovery";
        store.WriteDword(platform::Hive::LocalMachine, kDiscoveryKey, "Port", agent_->Port());
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv4Targets", "127.0.0.1");
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv6Targets", "");
        ASSERT_TRUE(SaveSnmpCommunity(kCommunity));
    }

    // The media the simulated printer holds, in its order.
    std::vector<std::string> PrinterOrder() const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((dir_ / "printer" / "media" / "pop_header.xml").string(), header), 0);
        return header.GetMediaOrder();
    }

    static testsupport::SnmpdAgent* agent_;
    testsupport::TempDir dir_;
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (dir_ / "config").string()};
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", (dir_ / "machine").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (dir_ / "data").string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (dir_ / "common").string()};
    testsupport::ScopedEnv sysfs_{"TVL_SYSFS_ROOT", (dir_ / "sys").string()};
    testsupport::ScopedEnv locks_{"TVL_LOCK_DIR", dir_.Path().string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path().string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
    // No print scheduler answers: the printer has no print queue, so the
    // driver step ends without a question.
    testsupport::ScopedEnv cups_{"CUPS_SERVER", "127.0.0.1:1"};
    std::optional<testsupport::SimProcess> printer_;
    std::optional<testsupport::TransportSettingsScope> transport_;
};

testsupport::SnmpdAgent* SimpleAddWindowTest::agent_ = nullptr;

TEST_F(SimpleAddWindowTest, APackageOpenedWithTheProgramAddsItsNewMediaToTheSearchedPrinter)
{
    if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_->Started()) << agent_->StartError();
    PointSearchAtAgent();
    const fs::path package = fs::path(TVL_SIMPLE_ADD_DEMO) / "packages" / "WQ-4400_model.am1x";
    ASSERT_TRUE(fs::exists(package));

    const size_t before = PrinterOrder().size();
    InstallSimpleAddWindows();
    qttest::ProgramWindows<ProgramEnvironment> program;
    Operator user;
    int exitCode = -1;
    {
        CTVLApp app(program.environment, &program.windows);
        exitCode = app.Run({"qunptvl", "-s", "/media-add", "-e", package.string()});
    }
    StartupEnvironment::SimpleAddMediaFlow() = nullptr;

    EXPECT_EQ(exitCode, 0);
    ASSERT_GE(user.seen.size(), 2u);
    EXPECT_EQ(user.seen[0], "CSelectAddMediaMasterPrinterDlg");
    EXPECT_NE(user.titles[0].find("step 1 of 3"), std::string::npos) << user.titles[0];
    EXPECT_EQ(user.seen[1], "CSelectAddMediaDlg");
    EXPECT_NE(user.titles[1].find("step 2 of 3"), std::string::npos) << user.titles[1];
    ASSERT_GE(user.seen.size(), 3u);
    EXPECT_EQ(user.seen[2], "CUpdatePrinterDriverDlg");
    EXPECT_NE(user.titles[2].find("step 3 of 3"), std::string::npos) << user.titles[2];
    EXPECT_EQ(user.seen.size(), 3u) << user.seen.back();
    EXPECT_EQ(user.added, 2u);
    EXPECT_EQ(PrinterOrder().size(), before + 2);
}

// The same flow on a printer not yet remembered, the operator first
// deleting a registered media to make room: the first delete reaches the
// printer, and the flow goes on to its end.
TEST_F(SimpleAddWindowTest, RegisteredMediaDeletedInThePackageFlowLeaveThePrinterTheFirstTime)
{
    if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_->Started()) << agent_->StartError();
    PointSearchAtAgent();
    const fs::path package = fs::path(TVL_SIMPLE_ADD_DEMO) / "packages" / "WQ-4400_model.am1x";
    const std::vector<std::string> before = PrinterOrder();
    InstallSimpleAddWindows();
    qttest::ProgramWindows<ProgramEnvironment> program;
    Operator user(1);
    int exitCode = -1;
    {
        CTVLApp app(program.environment, &program.windows);
        exitCode = app.Run({"qunptvl", "-s", "/media-add", "-e", package.string()});
    }
    StartupEnvironment::SimpleAddMediaFlow() = nullptr;

    EXPECT_EQ(user.seen, (std::vector<std::string>{"CSelectAddMediaMasterPrinterDlg", "CRemoveMediaDlg",
                                                   "CSelectAddMediaDlg", "CUpdatePrinterDriverDlg"}));
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(user.deleted.size(), 1u);
    const std::vector<std::string> after = PrinterOrder();
    EXPECT_EQ(std::find(after.begin(), after.end(), user.deleted[0]), after.end()) << "still on the printer";
    EXPECT_EQ(after.size(), before.size() - 1 + user.added);
}

}  // namespace
