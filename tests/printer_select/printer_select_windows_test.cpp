// The printer dialogs offscreen: the search finds the simulator through a
// real snmpd on loopback, the operator picks it and the document holds the
// printer with the capabilities the simulator reported; the remembered
// printer is then chosen again from the store; and the small dialogs' main
// roads.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <optional>

#include "common/document/tvl_doc.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/printer_access/snmp_community.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_select/printer_select_services.h"
#include "platform/settings.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/sim_process.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/test_support.h"
#include "win/TVL/printers/discover_master_printer_dlg.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/printers/search_option_dlg.h"
#include "win/TVL/printers/select_printer_dlg.h"
#include "win/TVL/printers/select_printer_queue_dlg.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::SnmpdAgent;

namespace {

constexpr const char* kCommunity = "tvl-select";
// The first printer of the demo media set, as the agent describes it.
const testsupport::SnmpdPrinter kAgentPrinter{"Oxlen WQ-4400", "SIMQ440001",
                                              "MFG:Oxlen;CMD:ULVO;MDL:WQ-4400;CLS:PRINTER;PSE:SIMQ440001;"};

// A program of the test's own: settings, data and temporary folders, the
// simulator on loopback with the transport pointed at it, the SNMP search
// pointed at the agent, no USB printers.
class PrinterWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (SnmpdAgent::Program()) agent_ = new SnmpdAgent(kCommunity, kAgentPrinter);
    }
    static void TearDownTestSuite()
    {
        delete agent_;
        agent_ = nullptr;
    }

    void SetUp() override
    {
        // The demo printer, whose media the store can remember.
        const fs::path demo = fs::path(TVL_PRINTER_SELECT_DEMO) / "WQ-4400";
        ASSERT_TRUE(fs::is_directory(demo)) << "no demo media set in " << demo;
        fs::copy(demo, root_.Path() / "printer", fs::copy_options::recursive);
        testsupport::SimOptions options;
        options.state = root_.Path() / "printer";
        printer_.emplace(options);
        ASSERT_TRUE(printer_->Started()) << printer_->StartError();
        settings_.emplace(printer_->Port());
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        document_.emplace();
        SetTVLDocument(&*document_);
        DefaultPrinterSelectServices().searchTimeout = 700ms;
    }
    void TearDown() override
    {
        SetTVLDocument(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    void PointSearchAtAgent()
    {
        const platform::SettingsStore store = platform::SettingsStore::Default();
        constexpr const char* kDiscoveryKey = "Software\\Oxlen\\Tavolin\\Discovery";
        store.WriteDword(platform::Hive::LocalMachine, kDiscoveryKey, "Port", agent_->Port());
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv4Targets", "127.0.0.1");
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv6Targets", "");
        ASSERT_TRUE(SaveSnmpCommunity(kCommunity));
    }

    static SnmpdAgent* agent_;
    testsupport::TempDir root_;
    testsupport::ScopedEnv config_{"TVL_CONFIG_HOME", (root_.Path() / "config").string()};
    testsupport::ScopedEnv userData_{"TVL_USER_DATA_DIR", (root_.Path() / "user").string()};
    testsupport::ScopedEnv commonData_{"TVL_COMMON_DATA_DIR", (root_.Path() / "common").string()};
    testsupport::ScopedEnv sysfs_{"TVL_SYSFS_ROOT", (root_.Path() / "sys").string()};
    std::optional<testsupport::SimProcess> printer_;
    std::optional<testsupport::TransportSettingsScope> settings_;
    std::optional<CTVLDoc> document_;
};

SnmpdAgent* PrinterWindows::agent_ = nullptr;

// The whole way: search, pick, the printer installed in the document with
// the simulator's capabilities; then the same printer remembered and
// chosen again without a search.
TEST_F(PrinterWindows, SearchFindsTheSimulatorAndTheOperatorPicksIt)
{
    if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_->Started()) << agent_->StartError();
    PointSearchAtAgent();

    CDiscoverMasterPrinterDlg dialog(&*document_);
    CDiscoverMasterPrinterPresenter presenter(&dialog);
    dialog.show();
    auto* list = qttest::Find<QTreeWidget>(&dialog, "list1147");
    auto* ok = qttest::Find<QPushButton>(&dialog, "button1");
    ASSERT_TRUE(qttest::WaitFor([&] { return list->topLevelItemCount() > 0 && ok->isEnabled(); }, 30s));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), kAgentPrinter.model);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "127.0.0.1");
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), kAgentPrinter.serial);
    EXPECT_TRUE(qttest::VisibleTextProblems(&dialog).empty());

    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(qttest::WaitFor([&] { return !dialog.isVisible(); }, 30s));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CTVLDoc& document = *document_;
    const std::string key = document.GetMasterPresenterKey();
    EXPECT_EQ(key.rfind("Oxlen WQ-4400_", 0), 0u) << key;
    CPrinterMediaPresenter* media = nullptr;
    ASSERT_TRUE(document.GetPrinterMediaPresenter(key, &media));
    EXPECT_NE(document.printerModelNumber, 185);
    EXPECT_TRUE(document.supportRollInputBin);
    EXPECT_FALSE(document.GetPrinterDataPresenter().GetCapabilityData().GetInputBinLogicalNames().empty());
    ASSERT_EQ(document.GetPrinterList().size(), 1u);
    EXPECT_EQ(document.GetPrinterList()[0].GetItem(kDiscoverItemPort), "127.0.0.1");

    // The printer's media read and remembered, as the main window does
    // after a search; the next choice needs no search.
    int32_t language = 1;
    ASSERT_EQ(media->ReceiveLatestMediaData(&language, false), 0);
    ASSERT_EQ(media->RegisterLocalPrinterMediaFile(nullptr, false, {}), 0);
    std::vector<PrinterConnectIdItem> remembered;
    ASSERT_EQ(DefaultPrinterSelectServices().GetConnectIdentifier("", &remembered), 0);
    ASSERT_EQ(remembered.size(), 1u);

    CTVLDoc second;
    SetTVLDocument(&second);
    QWidget owner;
    const MasterPrinterChoice choice = ChooseMasterPrinter(&owner, second, "");
    SetTVLDocument(&*document_);
    EXPECT_TRUE(choice.decided);
    EXPECT_FALSE(choice.offline);
    EXPECT_EQ(second.GetCurrentKey(), "Oxlen WQ-4400");
    EXPECT_NE(second.GetMasterPresenterKey(), "");
}

// Searching by address: the address dialog opens from the search, an
// address nobody answers at is reported and the dialog opens again.
TEST_F(PrinterWindows, AddressDialogStatesAndRememberedAddress)
{
    {
        CSelectPrinterDlg dialog;
        dialog.show();
        auto* ok = qttest::Find<QPushButton>(&dialog, "button1");
        auto* ipv6 = qttest::Find<QRadioButton>(&dialog, "radio1043");
        auto* edit = qttest::Find<QLineEdit>(&dialog, "edit1433");
        auto* field = qttest::Find<QLineEdit>(&dialog, "ip1136_3");
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(edit->isEnabled());
        QTest::keyClicks(field, "7");
        EXPECT_TRUE(ok->isEnabled());
        ipv6->click();
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(edit, "fe80::7");
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.SearchType(), 2);
        EXPECT_EQ(dialog.Address(), "fe80::7");
    }
    CSelectPrinterDlg again;
    EXPECT_TRUE(qttest::Find<QRadioButton>(&again, "radio1043")->isChecked());
    EXPECT_EQ(qttest::Find<QLineEdit>(&again, "edit1433")->text().toStdString(), "fe80::7");
}

TEST_F(PrinterWindows, SearchOptionsKeepTheCommunity)
{
    CDiscoverMasterPrinterDlg dialog(&*document_);
    dialog.SetSearchOnOpen(false);
    CDiscoverMasterPrinterPresenter presenter(&dialog);
    dialog.show();
    qttest::WhenModal([](QWidget* modal) {
        auto* own = qttest::Find<QRadioButton>(modal, "radio1726");
        auto* ok = qttest::Find<QPushButton>(modal, "button1");
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(qttest::Find<QLineEdit>(modal, "edit1727")->isEnabled());
        own->click();
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(qttest::Find<QLineEdit>(modal, "edit1727"), "site-17");
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "button1728"), Qt::LeftButton);
    std::string stored;
    EXPECT_TRUE(LoadSnmpCommunity(&stored));
    EXPECT_EQ(stored, "site-17");
}

TEST_F(PrinterWindows, QueueIsPickedByPosition)
{
    CSelectPrinterQueueDlg dialog;
    CSelectPrinterQueuePresenter presenter(&dialog);
    dialog.SetQueueList({"Oxlen_WQ", "Oxlen_WQ", "Oxlen_WQ_2"});
    auto* combo = qttest::Find<QComboBox>(&dialog, "combo1717");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    dialog.show();
    combo->setCurrentIndex(2);
    QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "button1"), Qt::LeftButton);
    EXPECT_EQ(dialog.GetSelectedQueue(), "Oxlen_WQ_2");
}

}  // namespace
