// End to end: PDSearchPrinter and the SNMP search library against a real
// net-snmp agent that this test starts on 127.0.0.1 and ::1 and that answers
// as a printer of ours (snmpget reads the same agent as the oracle), and
// against a device that answers badly. Nothing is sent anywhere else: the
// search targets and the port are settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "outside/device/qunbclDevice.h"
#include "outside/idsd/qunidsd.h"
#include "platform/settings.h"
#include "src/pdiscovery/qunbclPDiscovery.h"
#include "src/shared/printer_connect_info.h"
#include "tests/support/child_process.h"
#include "tests/support/snmpd_agent.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/service_library.h"

namespace {

using testsupport::SnmpdAgent;
using namespace std::chrono_literals;

// The agent is started with this community, the settings hold it, and the searches that should
// succeed pass it. Any other name finds nothing.
constexpr const char* kCommunity = "tvl-e2e";
// The CMD list has to contain ULVO for the printer to be reported, and the serial number stands
// both in its own value and behind PSE in the device ID.
const testsupport::SnmpdPrinter kPrinter{"Oxlen SC-P9500", "X3AB001234",
                                           "MFG:Oxlen;CMD:ULVO,VKM;MDL:SC-P9500;CLS:PRINTER;PSE:X3AB001234;"};

// One reported printer, copied out of the library's record so that nothing here points into it
// after the callback. In place of the device ID keys it keeps what PDParseDeviceId made of them.
struct FoundPrinter {
    std::string deviceName;
    std::string serial;
    std::string port;
    int portType = 0;
    int isPortType1 = 0;
    int searchValue = 0;
    int deviceIdFlags = -1;
};

// The user data of both callbacks. They take the mutex before they touch printers or
// cancelQueries, while the tests read these only after the search has returned. parseDeviceId must
// be set before a search starts, since OnFound calls it without a check.
struct Search {
    std::mutex mutex;
    std::vector<FoundPrinter> printers;
    int (*parseDeviceId)(const DeviceIdKeyList*) = nullptr;
    int cancelQueries = 0;
};

// Appends to the list and never clears it, so a test that searches more than once has to empty the
// list itself.
void OnFound(const DiscoveredPrinterInfo* printers, int count, void* userData)
{
    auto* search = static_cast<Search*>(userData);
    std::lock_guard<std::mutex> guard(search->mutex);
    for (int i = 0; i < count; ++i) {
        const DiscoveredPrinterInfo& info = printers[i];
        // The keys are reached through a pointer in the record, so they are parsed here, during
        // the callback, and only the result is kept.
        search->printers.push_back({info.deviceName, info.serialNumber, info.port, info.portType, info.isPortType1,
                                    info.searchValue, search->parseDeviceId(info.deviceIdKeys)});
    }
}

// Asks for the cancel at the first query. The count then shows whether the search went on asking
// after it had been told to stop.
void CancelAtOnce(int, int* cancelFlag, void* userData)
{
    auto* search = static_cast<Search*>(userData);
    std::lock_guard<std::mutex> guard(search->mutex);
    ++search->cancelQueries;
    *cancelFlag = 1;
}

// What this process writes to its standard error meanwhile, kept in a file.
class StandardErrorCapture {
public:
    // Redirects descriptor 2 itself rather than a C++ stream, so output of the loaded libraries is
    // caught as well, whether they write through stderr or straight to the descriptor.
    explicit StandardErrorCapture(const std::filesystem::path& file) : file_(file)
    {
        // Text still buffered belongs to the time before the capture and must not end up in the
        // file.
        std::fflush(stderr);
        // Keeps the original standard error open under another number, so that Restore can put it
        // back.
        saved_ = ::dup(2);
        // O_TRUNC lets one path serve several captures in turn, each starting empty. Once dup2 has
        // made descriptor 2 refer to the file, this descriptor is no longer needed and is closed.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardErrorCapture() { Restore(); }
    // A copy would hold the same saved descriptor, and both objects would restore and close it.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Ends the capture before it reads the file. What is written after this call goes to the real
    // standard error again, and a second call reads the same text.
    std::string Text()
    {
        Restore();
        return testsupport::ReadFile(file_);
    }

private:
    void Restore()
    {
        // A negative value means already restored, so the destructor does nothing after a call of
        // Text.
        if (saved_ < 0) return;
        // Pushes out what is still buffered while descriptor 2 refers to the file; after the dup2
        // it would be missing from the capture.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::filesystem::path file_;
    int saved_ = -1;
};

// The search of the deliverable, with the settings of a test's own.
class DiscoverySearchTest : public ::testing::Test {
protected:
    // Writes the settings first and then looks up the two entry points. With the loopback
    // addresses as targets, a whole-network search stays on this machine. The port is left to the
    // derived fixtures, because it is known only once an agent or responder runs.
    void SetUp() override
    {
        SetString("IPv4Targets", "127.0.0.1");
        SetString("IPv6Targets", "::1");
        SetString("Community", kCommunity);
        search_.parseDeviceId = library_.Fn<int(const DeviceIdKeyList*)>("PDParseDeviceId");
        searchPrinter_ = library_.Fn<int(const DiscoverSearchParam*, FoundCallback, CancelCallback, void*)>(
            "PDSearchPrinter");
    }

    void SetString(const char* name, const std::string& value) const
    {
        Store().WriteString(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Discovery", name, value);
    }
    void SetDword(const char* name, uint32_t value) const
    {
        Store().WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Discovery", name, value);
    }
    // Opens the two files in the test's temporary folder, the same folder that the environment
    // variables below name. Each write goes through a store of its own, so a test can change a
    // setting between two searches.
    platform::SettingsStore Store() const
    {
        return platform::SettingsStore(settings_.Path() / "user.ini", settings_.Path() / "machine.ini");
    }

    // Runs one search to its end and returns its result; the printers gather in search_. Fields
    // not set here stay zero, and an address too long for its field is cut and still terminated.
    // By default there is no cancel callback.
    int Run(uint16_t type, const char* ipaddr, uint16_t flags, const char* community, int32_t timeoutMs,
            CancelCallback cancel = nullptr, uint16_t cancelInterval = 0)
    {
        DiscoverSearchParam param{};
        param.searchType = type;
        param.flags = flags;
        std::snprintf(param.ipaddr, sizeof param.ipaddr, "%s", ipaddr);
        param.searchTimeout = timeoutMs;
        param.communityName = community;
        param.cancelInterval = cancelInterval;
        return searchPrinter_(&param, &OnFound, cancel, &search_);
    }

    // The order of these members matters. The folder must exist before the variables can name it,
    // and both variables are set before the library object is made. Destruction runs the other
    // way: the library goes first, the folder last.
    testsupport::TempDir settings_;
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", settings_.Path().string()};
    testsupport::ScopedEnv user_{"TVL_CONFIG_HOME", settings_.Path().string()};
    faketransport::ServiceLibrary library_{"libqunbclPDiscovery.so"};
    int (*searchPrinter_)(const DiscoverSearchParam*, FoundCallback, CancelCallback, void*) = nullptr;
    Search search_;
};

// One agent serves the whole suite, while the settings folder and the search state are new for
// each test.
class SnmpdSearchTest : public DiscoverySearchTest {
protected:
    static void SetUpTestSuite()
    {
        // Without an snmpd program the pointer stays null, and SetUp skips each test on that.
        if (SnmpdAgent::Program()) agent_ = new SnmpdAgent(kCommunity, kPrinter);
    }
    static void TearDownTestSuite()
    {
        delete agent_;
        agent_ = nullptr;
    }

    // Skipping or failing here returns before the base class is set up and keeps the test body
    // from running, so the bodies can use agent_ without a check. The port is written again for
    // each test because each has a fresh settings folder.
    void SetUp() override
    {
        if (agent_ == nullptr) GTEST_SKIP() << "snmpd is not installed: the search against a real agent is skipped";
        ASSERT_TRUE(agent_->Started()) << agent_->StartError();
        DiscoverySearchTest::SetUp();
        SetDword("Port", agent_->Port());
    }

    static SnmpdAgent* agent_;
};

SnmpdAgent* SnmpdSearchTest::agent_ = nullptr;

// Checks the oracle itself: the other tests compare the search with these values, so the agent has
// to serve them first.
TEST_F(SnmpdSearchTest, TheAgentAnswersAsThePrinter)
{
    // Get returns its values in the order asked for, so this list and the one below must stay in
    // step.
    const std::vector<std::string> oids = {testsupport::kModelOid, testsupport::kSerialOid,
                                           testsupport::kDeviceIdOid};
    const std::vector<std::string> values = {kPrinter.model, kPrinter.serial, kPrinter.deviceId};
    EXPECT_EQ(agent_->Get("127.0.0.1", oids), values);
    if (agent_->Ipv6()) {
        EXPECT_EQ(agent_->Get("::1", oids), values);
    }
}

TEST_F(SnmpdSearchTest, FindsThePrinterAtItsIpv4Address)
{
    const std::vector<std::string> oracle = agent_->Get("127.0.0.1", {testsupport::kModelOid, testsupport::kSerialOid});
    ASSERT_EQ(oracle.size(), 2u);
    const auto start = std::chrono::steady_clock::now();
    // The time-out is a minute and the limit below half of that, so a search that sat out its time
    // would fail the test.
    EXPECT_EQ(Run(PD_SEARCH_IPV4, "127.0.0.1", PD_FLAG_SET_COMMUNITY, kCommunity, 60000), PD_FOUND);
    // A search of one address ends with its answer, not with the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    ASSERT_EQ(search_.printers.size(), 1u);
    const FoundPrinter& printer = search_.printers[0];
    EXPECT_EQ(printer.deviceName, oracle[0]);
    EXPECT_EQ(printer.serial, oracle[1]);
    EXPECT_EQ(printer.port, "127.0.0.1");
    EXPECT_EQ(printer.portType, PD_PORT_IPV4);
    EXPECT_EQ(printer.isPortType1, 1);
    EXPECT_EQ(printer.searchValue, 1);
    EXPECT_EQ(printer.deviceIdFlags, PD_DEVICE_ID_ULVO);
}

TEST_F(SnmpdSearchTest, FindsThePrinterAtItsIpv6Address)
{
    if (!agent_->Ipv6()) GTEST_SKIP() << "::1 is not available on this machine";
    EXPECT_EQ(Run(PD_SEARCH_IPV6, "::1", PD_FLAG_SET_COMMUNITY, kCommunity, 60000), PD_FOUND);
    ASSERT_EQ(search_.printers.size(), 1u);
    EXPECT_EQ(search_.printers[0].deviceName, kPrinter.model);
    EXPECT_EQ(search_.printers[0].serial, kPrinter.serial);
    EXPECT_EQ(search_.printers[0].port, "::1");
    EXPECT_EQ(search_.printers[0].portType, PD_PORT_IPV6);
    // Over IPv4 this field is 1, over IPv6 it is 0, although both searches find the same agent.
    EXPECT_EQ(search_.printers[0].isPortType1, 0);
}

// The whole-network search of both families, its targets and community
// taken from the settings: one report from each address.
TEST_F(SnmpdSearchTest, SearchesBothFamiliesAtOnce)
{
    if (!agent_->Ipv6()) GTEST_SKIP() << "::1 is not available on this machine";
    // The community passed here is wrong on purpose. Since the agent answers to kCommunity alone,
    // finding it shows that the name from the settings takes precedence over the parameter when
    // PD_FLAG_COMMUNITY_FROM_FILE is set.
    EXPECT_EQ(Run(PD_SEARCH_NETWORK, "", PD_FLAG_SET_COMMUNITY | PD_FLAG_COMMUNITY_FROM_FILE, "ignored", 700),
              PD_FOUND);
    std::vector<std::pair<std::string, int>> found;
    for (const FoundPrinter& printer : search_.printers) found.emplace_back(printer.port, printer.portType);
    // The two addresses may answer in either order, so the comparison ignores it.
    EXPECT_THAT(found, ::testing::UnorderedElementsAre(::testing::Pair("127.0.0.1", PD_PORT_IPV4),
                                                       ::testing::Pair("::1", PD_PORT_IPV6)));
}

TEST_F(SnmpdSearchTest, AnotherCommunityFindsNothing)
{
    // No answer comes to end this search early, so it runs until its time-out, which is therefore
    // kept to 300 milliseconds.
    EXPECT_EQ(Run(PD_SEARCH_IPV4, "127.0.0.1", PD_FLAG_SET_COMMUNITY, "not-the-community", 300), PD_NOT_FOUND);
    EXPECT_TRUE(search_.printers.empty());
}

// The agent stays silent to another community, so only the cancel ends the
// search before its minute is up.
TEST_F(SnmpdSearchTest, ACancelEndsASearchThatWaitsForAnswers)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(PD_SEARCH_IPV4, "127.0.0.1", PD_FLAG_SET_COMMUNITY, "not-the-community", 60000, &CancelAtOnce, 1),
              PD_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // After the first query has set the flag, the search must not ask again.
    EXPECT_EQ(search_.cancelQueries, 1);
}

// The device library reads a printer's device ID over SNMP in the same
// process; neither it nor the search leaves anything on the standard error.
TEST_F(SnmpdSearchTest, DeviceIdOverSnmpWritesNothingToTheStandardError)
{
    // The device library has settings of its own: the port under another key of the machine's
    // settings, and the community in the user's. The ones written by SetUp do not serve it.
    Store().WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Device", "SnmpPort",
                       static_cast<uint32_t>(agent_->Port()));
    Store().WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin", "SO_SnmpCommunity", kCommunity);
    faketransport::ServiceLibrary device("libqunbclDevice.so");
    // The type is taken from the header's declaration, so the call follows any change to the
    // function's signature.
    auto* getDeviceId = device.Fn<decltype(PDGetDeviceId)>("PDGetDeviceId");
    PrinterConnectInfo connect{};
    connect.portTypeWord = PORT_TYPE_IPV4;
    std::strcpy(connect.address, "127.0.0.1");
    char id[1024] = {};
    // Starts once the device library is loaded and covers both SNMP users, first the device
    // library and then the search, until Text ends it.
    StandardErrorCapture standardError(settings_.Path() / "stderr.txt");
    EXPECT_EQ(getDeviceId(&connect, id, sizeof id, 0), PD_DEVICE_OK);
    EXPECT_EQ(Run(PD_SEARCH_IPV4, "127.0.0.1", PD_FLAG_SET_COMMUNITY, kCommunity, 60000), PD_FOUND);
    EXPECT_EQ(standardError.Text(), "");
    EXPECT_EQ(std::string(id), kPrinter.deviceId);
}

// Calls the search library directly, without PDSearchPrinter in between: first the argument
// checks, then searches, the cancel, and at last the community taken from the settings.
TEST_F(SnmpdSearchTest, SearchLibraryInterface)
{
    faketransport::ServiceLibrary idsd("libqunidsd.so");
    auto* create = idsd.Fn<void*()>("QUNNSCH_CreateInstance");
    auto* option = idsd.Fn<int(void*, int, int)>("QUNNSCH_OptSetting");
    auto* community = idsd.Fn<int(void*, const char*)>("QUNNSCH_SetCommunityName");
    auto* communityByFile = idsd.Fn<int(void*)>("QUNNSCH_SetCommunityNameByFile");
    auto* searchV4 = idsd.Fn<int(void*, const char*, QUNNSCH_NOTIFY, void*)>("QUNNSCH_Search");
    auto* cancel = idsd.Fn<int(void*)>("QUNNSCH_CancelSearch");
    auto* destroy = idsd.Fn<void(void*)>("QUNNSCH_DestroyInstance");

    void* instance = create();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(option(instance, QUNNSCH_OPT_TIMEOUT, 5000), QUNNSCH_OK);
    EXPECT_EQ(option(instance, QUNNSCH_OPT_TIMEOUT, 0), QUNNSCH_E_ARGUMENT);
    EXPECT_EQ(option(instance, 5, 100), QUNNSCH_E_ARGUMENT);
    EXPECT_EQ(option(nullptr, QUNNSCH_OPT_TIMEOUT, 100), QUNNSCH_E_INSTANCE);
    EXPECT_EQ(community(instance, nullptr), QUNNSCH_E_ARGUMENT);
    // The same length of 1021 gives another error when the name comes from the settings, as the
    // end of this test shows.
    EXPECT_EQ(community(instance, std::string(1021, 'c').c_str()), QUNNSCH_E_NAME_LENGTH);
    EXPECT_EQ(community(nullptr, "x"), QUNNSCH_E_INSTANCE);
    EXPECT_EQ(community(instance, kCommunity), QUNNSCH_OK);

    std::vector<QUNNSCH_PRINTER_INFO> records;
    // A lambda without captures converts to the plain function pointer the library takes, so the
    // vector has to travel as the context. The record is copied, not kept by pointer.
    auto collect = [](void* context, const QUNNSCH_PRINTER_INFO* printer) {
        static_cast<std::vector<QUNNSCH_PRINTER_INFO>*>(context)->push_back(*printer);
        return 0;
    };
    // The result is 1 for the one printer reported. It is 0 when nothing is found and -1 when
    // there is no callback to report to.
    EXPECT_EQ(searchV4(instance, "127.0.0.1", collect, &records), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].number, 1);
    EXPECT_STREQ(records[0].address, "127.0.0.1");
    EXPECT_EQ(records[0].serialNumber, kPrinter.serial);
    EXPECT_EQ(records[0].modelName, kPrinter.model);
    EXPECT_EQ(records[0].deviceId, kPrinter.deviceId);
    // An IPv6 address is nothing the IPv4 search can reach.
    EXPECT_EQ(searchV4(instance, "::1", collect, &records), 0);
    EXPECT_EQ(searchV4(instance, "127.0.0.1", nullptr, nullptr), -1);

    // A cancelled instance searches no more.
    EXPECT_EQ(cancel(instance), QUNNSCH_OK);
    EXPECT_EQ(searchV4(instance, "127.0.0.1", collect, &records), 0);
    destroy(instance);

    // The first instance was cancelled and stays so, hence a new one. It goes through a good
    // setting, a missing one and one that is too long; the differing results show that each call
    // reads the settings afresh.
    instance = create();
    EXPECT_EQ(communityByFile(instance), QUNNSCH_OK);
    Store().DeleteValue(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Discovery", "Community");
    EXPECT_EQ(communityByFile(instance), QUNNSCH_E_NO_SETTING);
    SetString("Community", std::string(1021, 'c'));
    EXPECT_EQ(communityByFile(instance), QUNNSCH_E_BAD_SETTING);
    destroy(instance);
}

// tests/pdiscovery/hostile_snmp_responder.py: a device that sends a message
// net-snmp cannot parse before each answer.
class HostileResponder {
public:
    // Starts the script and waits for its first line, which is the port it listens on. Failure is
    // thrown, because the fatal assertions of the test framework cannot be used in a constructor.
    explicit HostileResponder(const testsupport::SnmpdPrinter& printer)
    {
        const std::string script =
            (testsupport::SourceFolder() / "tests" / "pdiscovery" / "hostile_snmp_responder.py").string();
        if (!process_.Start({"python3", script, "--model", printer.model, "--serial", printer.serial, "--device-id",
                             printer.deviceId})) {
            throw std::runtime_error("cannot start the responder");
        }
        // No line becomes an empty string, and atoi gives 0 for that as for any text that is not a
        // number, so the one check below covers both.
        port_ = std::atoi(process_.ReadLine().value_or("").c_str());
        if (port_ <= 0) throw std::runtime_error("the responder gave no port");
    }
    int Port() const { return port_; }

private:
    testsupport::ChildProcess process_;
    int port_ = 0;
};

// No port is set here: each case of the test starts a responder of its own and writes that one's
// port.
class HostileResponderTest : public DiscoverySearchTest {
protected:
    void SetUp() override
    {
        if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
        DiscoverySearchTest::SetUp();
    }
};

// Found means a printer in hand; a model name longer than the record holds
// is cut, not a reason to drop the printer; net-snmp's complaint about the
// unreadable message goes into the log, not onto the standard error.
TEST_F(HostileResponderTest, OnlyReportedPrintersAreFound)
{
    // This makes 306 characters, of which the report keeps the first 255.
    const std::string longModel = "Oxlen " + std::string(300, 'M');
    struct Case {
        const char* name;
        testsupport::SnmpdPrinter printer;
        int result;
        std::string reportedModel;
    };
    const Case cases[] = {
        {"not a ULVO printer", {"Office", "S1", "MFG:Other;CMD:VKM;MDL:Office;"}, PD_NOT_FOUND, ""},
        {"no device ID", {"Office", "S2", ""}, PD_NOT_FOUND, ""},
        {"long model", {longModel, "S3", "MFG:Oxlen;CMD:ULVO;"}, PD_FOUND, longModel.substr(0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileResponder responder(c.printer);
        SetDword("Port", static_cast<uint32_t>(responder.Port()));
        // The cases share one search state, and OnFound only appends to it.
        search_.printers.clear();
        // The log and the capture live for one case, so each case has to show net-snmp's complaint
        // anew, and the standard error is put back before the next one starts.
        faketransport::CapturedLog log;
        StandardErrorCapture standardError(settings_.Path() / "stderr.txt");
        EXPECT_EQ(Run(PD_SEARCH_IPV4, "127.0.0.1", PD_FLAG_SET_COMMUNITY, kCommunity, 60000), c.result);
        EXPECT_EQ(standardError.Text(), "");
        EXPECT_TRUE(log.Contains("net-snmp: Bad PDU type received: 0xaf"));
        if (c.result == PD_FOUND) {
            ASSERT_EQ(search_.printers.size(), 1u);
            EXPECT_EQ(search_.printers[0].deviceName, c.reportedModel);
            EXPECT_EQ(search_.printers[0].serial, c.printer.serial);
        } else {
            EXPECT_TRUE(search_.printers.empty());
        }
    }
}

}  // namespace
