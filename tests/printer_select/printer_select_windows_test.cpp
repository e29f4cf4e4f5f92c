// The printer dialogs offscreen: the search finds the simulator through a
// real snmpd on loopback, the operator picks it and the document holds the
// printer with the capabilities the simulator reported; the remembered
// printer is then chosen again from the store; and the small dialogs' main
// roads.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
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
#include "common/foundation/message_box.h"
#include "tests/support/child_process.h"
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

// What the operator types goes where the keyboard focus is, as on a real
// display: a dot or a third digit moves it to the next field.
void TypeIntoFocus(const QString& text)
{
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, c.toLatin1());
    }
}

QLineEdit* AddressField(QWidget* dialog, int index)
{
    return dialog->findChild<QLineEdit*>(QString("ip1136_%1").arg(index));
}

std::string FieldsOf(QWidget* dialog)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i != 0) text += '|';
        text += AddressField(dialog, i)->text().toStdString();
    }
    return text;
}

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

// The files of the remembered printer's slot in the common data folder.
size_t SlotFileCount(const fs::path& slot)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(slot))
        if (entry.is_regular_file()) ++count;
    return count;
}

// A remembered printer whose media another program changed is read again
// when chosen, and its slot then holds its whole media set: chosen once
// more, the printer comes from the slot without a word. A slot found
// incomplete is read again too.
TEST_F(PrinterWindows, ARememberedPrinterChangedElsewhereIsStoredWholeAgain)
{
    if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed";
    ASSERT_TRUE(agent_->Started()) << agent_->StartError();
    PointSearchAtAgent();
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    struct Restore {
        ~Restore() { SetMessageBoxService(nullptr); }
    } restore;

    // Found by the search, its media read and remembered as the main
    // window does.
    {
        CDiscoverMasterPrinterDlg dialog(&*document_);
        CDiscoverMasterPrinterPresenter presenter(&dialog);
        dialog.show();
        auto* ok = qttest::Find<QPushButton>(&dialog, "button1");
        ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, 30s));
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(qttest::WaitFor([&] { return !dialog.isVisible(); }, 30s));
    }
    CPrinterMediaPresenter* media = nullptr;
    ASSERT_TRUE(document_->GetPrinterMediaPresenter(document_->GetMasterPresenterKey(), &media));
    int32_t language = 1;
    ASSERT_EQ(media->ReceiveLatestMediaData(&language, true), 0);
    ASSERT_EQ(media->RegisterLocalPrinterMediaFile(nullptr, true, {}), 0);
    const size_t held = media->GetMediaDataStore().GetPopHeader().GetMediaOrder().size();
    const fs::path slot = root_.Path() / "common" / "1";
    const size_t whole = SlotFileCount(slot);
    ASSERT_GT(whole, held);

    // Another program deletes a media on the printer.
    const fs::path request = root_.Path() / "delete.xml";
    testsupport::WriteFile(request, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<delete_request><item>"
                                    "<delete_papertype>custom-media-type-oxlen-00000000-0000-0000-0000-000000000191"
                                    "</delete_papertype><delete_papername>Banner Vinyl</delete_papername></item>"
                                    "</delete_request>\n");
    testsupport::ChildProcess other;
    ASSERT_TRUE(other.Start({(testsupport::BinaryFolder() / "qunptvl").string(), "-s", "/delete", "-e",
                             request.string(), "-g", (root_.Path() / "delete.log").string(), "-d", "WQ-4400", "-i",
                             "127.0.0.1"},
                            false));
    ASSERT_EQ(other.Wait(), 0) << testsupport::ReadFile(root_.Path() / "delete.log");

    // Each choice starts as the program does, with a document of its own.
    const auto choose = [&] {
        CTVLDoc next;
        SetTVLDocument(&next);
        QWidget owner;
        const MasterPrinterChoice choice = ChooseMasterPrinter(&owner, next, "");
        SetTVLDocument(&*document_);
        EXPECT_TRUE(choice.decided);
        EXPECT_FALSE(choice.offline);
        CPrinterMediaPresenter* chosen = nullptr;
        EXPECT_TRUE(next.GetPrinterMediaPresenter(next.GetMasterPresenterKey(), &chosen));
        return chosen == nullptr ? size_t{0} : chosen->GetMediaDataStore().GetMediaMap().size();
    };
    EXPECT_EQ(choose(), held - 1);
    EXPECT_EQ(SlotFileCount(slot), whole - 1);
    EXPECT_EQ(choose(), held - 1);

    // A slot an older program left with its headers alone.
    for (const auto& entry : fs::directory_iterator(slot))
        if (entry.path().extension() == ".tar") fs::remove(entry.path());
    ASSERT_LT(SlotFileCount(slot), held);
    EXPECT_EQ(choose(), held - 1);
    EXPECT_EQ(SlotFileCount(slot), whole - 1);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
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
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(edit->isEnabled());
        const char* parts[] = {"10", "0", "0", "7"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(ok->isEnabled());
            QTest::keyClicks(AddressField(&dialog, i), parts[i]);
        }
        EXPECT_TRUE(ok->isEnabled());
        ipv6->click();
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_FALSE(ok->isEnabled());
        // The address forms the dialog knows, typed key by key: OK follows
        // the text.
        const struct {
            const char* text;
            bool ok;
        } typed[] = {{"::", true},          {"::1", true},       {"1::", true},
                     {"fe80::1", true},     {"2001:db8:0:0:0:0:0:1", true},
                     {"1:2", false},        {"1::2::3", false},  {"1:::2", false},
                     {"1:2:3:4:5:6:7:", false}, {"12345::1", false}, {"1:2:3:4:5:6:7:8:9", false}};
        for (const auto& c : typed) {
            SCOPED_TRACE(c.text);
            edit->clear();
            QTest::keyClicks(edit, c.text);
            EXPECT_EQ(ok->isEnabled(), c.ok);
        }
        edit->clear();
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

// An IPv4 address typed with its dots, typed without them, pasted whole,
// mended with Backspace; OK only for a whole address, and what OK hands the
// search is what was typed.
TEST_F(PrinterWindows, AddressFieldsTakeATypedOrPastedAddress)
{
    const struct {
        const char* keys;
        const char* fields;
        bool ok;
        const char* address;
    } cases[] = {
        {"127.0.0.9", "127|0|0|9", true, "127.0.0.9"},
        {"192168001010", "192|168|001|010", true, "192.168.1.10"},
        {"10.1.2", "10|1|2|", false, nullptr},
        {"127", "127|||", false, nullptr},
        {"0.0.0.0", "0|0|0|0", false, nullptr},
        {"10..1.2", "10|1|2|", false, nullptr},
        {"300.1.1.1", "255|1|1|1", true, "255.1.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        CSelectPrinterDlg dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* ok = qttest::Find<QPushButton>(&dialog, "button1");
        // The last case's address is offered; typed over from the start.
        for (int i = 0; i < 4; ++i) AddressField(&dialog, i)->clear();
        AddressField(&dialog, 0)->setFocus();
        TypeIntoFocus(c.keys);
        EXPECT_EQ(FieldsOf(&dialog), c.fields);
        EXPECT_EQ(ok->isEnabled(), c.ok);
        if (c.address == nullptr) continue;
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.SearchType(), 1);
        EXPECT_EQ(dialog.Address(), c.address);
    }

    CSelectPrinterDlg dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The last address is offered again.
    EXPECT_EQ(FieldsOf(&dialog), "255|1|1|1");
    auto* first = AddressField(&dialog, 0);
    auto* ok = qttest::Find<QPushButton>(&dialog, "button1");
    for (int i = 0; i < 4; ++i) AddressField(&dialog, i)->clear();
    EXPECT_FALSE(ok->isEnabled());
    first->setFocus();
    QApplication::clipboard()->setText(" 10.0.0.7\n");
    QTest::keySequence(first, QKeySequence::Paste);
    EXPECT_EQ(FieldsOf(&dialog), "10|0|0|7");
    EXPECT_TRUE(ok->isEnabled());
    // Backspace at the start of a field goes on in the field before.
    auto* last = AddressField(&dialog, 3);
    last->setFocus();
    last->selectAll();
    QTest::keyClick(last, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), AddressField(&dialog, 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    TypeIntoFocus("5.8");
    EXPECT_EQ(FieldsOf(&dialog), "10|0|5|8");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.Address(), "10.0.5.8");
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
