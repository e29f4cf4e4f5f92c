// End to end: the connector through the real print and device libraries,
// and raw jobs through the real port libraries, against the simulator; and
// the presenter's searches through the real discovery and SNMP search
// libraries against snmpd on loopback, whose printer is then reached where
// the simulator listens.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "common/printer_access/raw_port_access.h"
#include "platform/settings.h"
#include "tests/support/sim_process.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/test_support.h"

namespace {

class LibraryFolder {
public:
    LibraryFolder() { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    ~LibraryFolder() { SetProgramLibraryFolderForTesting(std::nullopt); }
};

CPrinterDiscoverData Printer(const std::string& portType, const std::string& address)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemPort, address);
    data.SetItem(kDiscoverItemPortType, portType);
    return data;
}

// The printer keeps each raw job as raw/NNNNNN.prn once it is complete.
std::filesystem::path WaitForJob(const std::filesystem::path& state, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%06d.prn", number);
    const std::filesystem::path file = state / "raw" / name;
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return file;
}

testsupport::SimOptions PtyOptions()
{
    testsupport::SimOptions options;
    options.pty = true;
    options.extraArguments = {"--partial-timeout", "300"};
    return options;
}

std::string JobBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

void SendJobs(testsupport::SimProcess& printer, const PrinterConnectInfo& info)
{
    testsupport::TempDir dir;
    const std::string empty = (dir.Path() / "empty.prn").string();
    testsupport::WriteFile(empty, "");
    bool busy = false;
    EXPECT_EQ(CQunmpuConnector(info).SendPrintFile(empty, &busy), CONNECT_ERR_PARAMETER);
    int number = 0;
    for (size_t size : {size_t{1}, size_t{65536}, size_t{65537}}) {
        SCOPED_TRACE(size);
        const std::string job = (dir.Path() / ("job" + std::to_string(size))).string();
        testsupport::WriteFile(job, JobBytes(size));
        ASSERT_EQ(CQunmpuConnector(info).SendPrintFile(job, &busy), CONNECT_OK);
        const std::filesystem::path received = WaitForJob(printer.State(), ++number);
        ASSERT_TRUE(std::filesystem::exists(received));
        EXPECT_EQ(testsupport::RunCommand({"cmp", job, received.string()}).exitCode, 0);
    }
    // The empty file never reached the printer: it would have been the
    // first job, and only the three sent jobs are there.
    size_t jobs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(printer.State() / "raw")) jobs += entry.is_regular_file();
    EXPECT_EQ(jobs, 3u);
}

// The printer answers as ready: idle, with the paper sizes it can print on.
void ExpectReady(CPrinterConnector& connector)
{
    int status = -1;
    std::vector<MarkerEntry> markers;
    ASSERT_EQ(connector.GetStatusInfo(&status, &markers), CONNECT_OK);
    EXPECT_EQ(status, kPrinterStateIdle);
    CPrinterCapabilityData capability;
    ASSERT_EQ(connector.GetPrintCapability(&capability), CONNECT_OK);
    EXPECT_FALSE(capability.GetPaperSizes().empty());
}

TEST(PrinterAccessSim, StatusCapabilityAndDeviceAnswers)
{
    testsupport::SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());
    LibraryFolder folder;
    CPrinterConnector connector(Printer("1", "127.0.0.1"));
    ExpectReady(connector);

    bool calibrationTarget = false;
    EXPECT_EQ(connector.GetMaintenanceCapability(&calibrationTarget), CONNECT_OK);

    std::vector<std::string> services;
    ASSERT_EQ(connector.QuerySupportService(&services), CONNECT_OK);
    EXPECT_EQ(services, (std::vector<std::string>{"media", "print", "maintenance"}));
    std::string mac;
    ASSERT_EQ(connector.ReceivePrinterMacAddress(&mac), CONNECT_OK);
    EXPECT_EQ(mac, "00:26:AB:5C:10:7E");

    printer.SetFaults({"print/GetStatus ng Suspended"});
    int status = -1;
    std::vector<MarkerEntry> markers;
    EXPECT_EQ(connector.GetStatusInfo(&status, &markers), CONNECT_ERR_STATUS);
}

TEST(PrinterAccessSim, RawJobsOverTheNetworkArriveWhole)
{
    testsupport::SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());
    LibraryFolder folder;
    PrinterConnectInfo info{};
    ASSERT_TRUE(CPrinterConnector(Printer("1", "127.0.0.1")).MakePortConnectInfo(&info));
    SendJobs(printer, info);
}

TEST(PrinterAccessSim, RawJobsOverTheUsbDeviceArriveWhole)
{
    testsupport::SimProcess printer(PtyOptions());
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    LibraryFolder folder;
    PrinterConnectInfo info{};
    ASSERT_TRUE(CPrinterConnector(Printer("3", printer.Device())).MakePortConnectInfo(&info));
    SendJobs(printer, info);
}

// A USB printer as discovery names it ("USB005": lp4 of the device folder,
// here a link to the printer's pseudo-terminal) is reached by the service
// libraries through the transport and by the raw USB port alike.
TEST(PrinterAccessSim, AUsbPortNameReachesThePrinterOnItsDevice)
{
    testsupport::SimProcess printer(PtyOptions());
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(0);
    testsupport::TempDir devices;
    std::filesystem::create_symlink(printer.Device(), devices.Path() / "lp4");
    testsupport::ScopedEnv deviceFolder("TVL_USB_DEVICE_DIR", devices.Path().string());
    LibraryFolder folder;

    CPrinterConnector connector(Printer("3", "USB005"));
    ExpectReady(connector);
    PrinterConnectInfo info{};
    ASSERT_TRUE(connector.MakePortConnectInfo(&info));
    SendJobs(printer, info);

    // A name of no device present reaches nothing.
    int status = -1;
    std::vector<MarkerEntry> markers;
    CPrinterConnector absent(Printer("3", "USB004"));
    EXPECT_EQ(absent.GetStatusInfo(&status, &markers), CONNECT_ERR_STATUS);
    ASSERT_TRUE(absent.MakePortConnectInfo(&info));
    const std::string job = (devices.Path() / "job.prn").string();
    testsupport::WriteFile(job, JobBytes(10));
    bool busy = false;
    EXPECT_EQ(CQunmpuConnector(info).SendPrintFile(job, &busy), CONNECT_ERR_PARAMETER);
}

using testsupport::SnmpdAgent;
using namespace std::chrono_literals;

constexpr const char* kCommunity = "tvl-program";
const testsupport::SnmpdPrinter kSnmpdPrinter{"Oxlen SC-P9500", "X3AB005678",
                                              "MFG:Oxlen;CMD:ULVO,VKM;MDL:SC-P9500;CLS:PRINTER;PSE:X3AB005678;"};

// The SNMP search library's targets and port are machine settings, the
// community the user's; the simulator answers at the same loopback address
// on the transport's port.
class PresenterDiscovery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (SnmpdAgent::Program()) agent_ = new SnmpdAgent(kCommunity, kSnmpdPrinter);
    }
    static void TearDownTestSuite()
    {
        delete agent_;
        agent_ = nullptr;
    }

    void SetUp() override
    {
        if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed: discovery against a real agent is skipped";
        ASSERT_TRUE(agent_->Started()) << agent_->StartError();
        ASSERT_TRUE(printer_.Started()) << printer_.StartError();
        settings_.emplace(printer_.Port());
        constexpr const char* kDiscoveryKey = "Software\\Oxlen\\Tavolin\\Discovery";
        const platform::SettingsStore store = Store();
        store.WriteDword(platform::Hive::LocalMachine, kDiscoveryKey, "Port", agent_->Port());
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv4Targets", "127.0.0.1");
        store.WriteString(platform::Hive::LocalMachine, kDiscoveryKey, "IPv6Targets", "::1");
        SetCommunity(kCommunity);
        presenter_.searchTimeout = 700ms;
    }

    platform::SettingsStore Store() const
    {
        return platform::SettingsStore(userConfig_.Path() / "user.ini", settings_->Folder() / "machine.ini");
    }
    void SetCommunity(const std::string& community) const
    {
        Store().WriteString(platform::Hive::CurrentUser, kProductUserKey, "SO_SnmpCommunity", community);
    }

    // (address, port type) of each listed printer, in list order.
    std::vector<std::pair<std::string, std::string>> Listed() const
    {
        std::vector<std::pair<std::string, std::string>> listed;
        for (const CPrinterDiscoverData& data : presenter_.GetDiscoverList())
            listed.emplace_back(data.GetItem(kDiscoverItemPort), data.GetItem(kDiscoverItemPortType));
        return listed;
    }

    static SnmpdAgent* agent_;
    testsupport::SimProcess printer_;
    std::optional<testsupport::TransportSettingsScope> settings_;
    testsupport::TempDir userConfig_;
    testsupport::ScopedEnv userEnv_{"TVL_CONFIG_HOME", userConfig_.Path().string()};
    LibraryFolder folder_;
    CPrinterDiscoverPresenter presenter_;
};

SnmpdAgent* PresenterDiscovery::agent_ = nullptr;

// The whole way: found by discovery, then status, capability and raw jobs
// that arrive byte for byte at the address discovery gave.
TEST_F(PresenterDiscovery, TheFoundPrinterIsReachedAtItsAddress)
{
    ASSERT_EQ(presenter_.DiscoverPrinterBySearchType(kSearchIpv4, "127.0.0.1"), kDiscoverFound);
    std::vector<CPrinterDiscoverData> selected;
    presenter_.SelectPrinterBySerialAndAddress(kSnmpdPrinter.serial, "127.0.0.1", &selected);
    ASSERT_EQ(selected.size(), 1u);
    const CPrinterDiscoverData& found = selected[0];
    EXPECT_EQ(found.GetItem(kDiscoverItemDeviceName), kSnmpdPrinter.model);
    EXPECT_EQ(found.GetItem(kDiscoverItemPortType), "1");
    EXPECT_EQ(found.GetFlags(), 0u);

    CPrinterConnector connector(found);
    ExpectReady(connector);
    PrinterConnectInfo info{};
    ASSERT_TRUE(connector.MakePortConnectInfo(&info));
    SendJobs(printer_, info);
}

// The user's community reaches the agent: with another one it stays silent
// and nothing is listed.
TEST_F(PresenterDiscovery, SearchesOfOneAddress)
{
    struct Case {
        int32_t type;
        std::string address;
        std::string community;
        int result;
        std::vector<std::pair<std::string, std::string>> listed;
    };
    const Case cases[] = {
        {kSearchIpv4, "127.0.0.1", kCommunity, kDiscoverFound, {{"127.0.0.1", "1"}}},
        {kSearchIpv6, "::1", kCommunity, kDiscoverFound, {{"::1", "2"}}},
        {kSearchIpv4, "127.0.0.1", "not-the-community", kDiscoverNone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + c.community);
        if (c.type == kSearchIpv6 && !agent_->Ipv6()) continue;
        SetCommunity(c.community);
        EXPECT_EQ(presenter_.DiscoverPrinterBySearchType(c.type, c.address), c.result);
        EXPECT_EQ(Listed(), c.listed);
    }
}

// The network search of both families lists its printers by serial number,
// port type and address; the USB search that follows only appends.
TEST_F(PresenterDiscovery, TheWholeSearchOrdersTheNetworkPrinters)
{
    ASSERT_EQ(presenter_.DiscoverPrinter(), kDiscoverFound);
    std::vector<std::pair<std::string, std::string>> network = Listed();
    std::erase_if(network, [](const auto& entry) { return entry.second != "1" && entry.second != "2"; });
    std::vector<std::pair<std::string, std::string>> expected = {{"127.0.0.1", "1"}};
    if (agent_->Ipv6()) expected.emplace_back("::1", "2");
    EXPECT_EQ(network, expected);
    EXPECT_EQ(Listed().front(), expected.front());
}

// A USB printer in the kernel's list (the test's own sysfs tree, whose lp4
// is the simulator's pseudo-terminal) is found under the port name
// discovery gives it and reached by that name.
TEST_F(PresenterDiscovery, AUsbPrinterIsReachedByItsPortName)
{
    testsupport::SimProcess usbPrinter(PtyOptions());
    ASSERT_TRUE(usbPrinter.Started()) << usbPrinter.StartError();
    testsupport::TempDir system;
    const std::filesystem::path entry = system.Path() / "class" / "usbmisc" / "lp4";
    std::filesystem::create_directories(entry / "device");
    testsupport::WriteFile(entry / "device" / "ieee1284_id", "MFG:Oxlen;CMD:ULVO;MDL:SC-T7;CLS:PRINTER;PSE:X7USB;\n");
    std::filesystem::create_directories(system.Path() / "dev");
    std::filesystem::create_symlink(usbPrinter.Device(), system.Path() / "dev" / "lp4");
    testsupport::ScopedEnv sysfs("TVL_SYSFS_ROOT", system.Path().string());
    testsupport::ScopedEnv devices("TVL_USB_DEVICE_DIR", (system.Path() / "dev").string());

    ASSERT_EQ(presenter_.DiscoverPrinter(), kDiscoverFound);
    std::vector<CPrinterDiscoverData> selected;
    presenter_.SelectPrinterBySerialAndAddress("X7USB", "USB005", &selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].GetItem(kDiscoverItemDeviceName), "SC-T7");
    EXPECT_EQ(selected[0].GetItem(kDiscoverItemPortType), "3");
    // The network printers come first.
    EXPECT_EQ(presenter_.GetDiscoverList().back().GetItem(kDiscoverItemPort), "USB005");

    CPrinterConnector connector(selected[0]);
    ExpectReady(connector);
    PrinterConnectInfo info{};
    ASSERT_TRUE(connector.MakePortConnectInfo(&info));
    SendJobs(usbPrinter, info);
}

}  // namespace
