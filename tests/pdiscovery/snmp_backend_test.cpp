// The network back-end against a search library of the test: the calls it
// makes in order, the community-name outcomes, and what it makes of each
// printer record the library hands to the notify callback.

#include "src/pdiscovery/snmp_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using namespace pdiscovery;
using namespace std::chrono_literals;

// The scripted search library. Its functions are plain function pointers,
// so they reach the script of the running test through one pointer.
struct FakeLibrary {
    // The names of the functions in call order. FakeCancel is left out, because it runs on another
    // thread and this vector has no lock.
    std::vector<std::string> calls;
    std::vector<int> options;
    std::string communitySeen;
    // Returned by both community functions, whichever of the two the flags select.
    int communityResult = 0;
    bool createFails = false;
    std::vector<QUNNSCH_PRINTER_INFO> printers;
    bool blockUntilCancel = false;
    // Tells a search that was not made from one made with a null address, which is recorded as
    // "(null)".
    std::string addressSeen = "(not searched)";

    // Guards cancelCalled alone; the other fields are used without it.
    std::mutex mutex;
    std::condition_variable cancelled;
    bool cancelCalled = false;
};

// Set for the lifetime of one fixture, so the fakes work inside a SnmpBackendTest and two such
// tests cannot run at once in one process.
FakeLibrary* g_library = nullptr;
// Its address serves as a non-null instance handle; the fakes ignore the handle they are given.
int g_instance = 0;

void* FakeCreate()
{
    g_library->calls.push_back("CreateInstance");
    return g_library->createFails ? nullptr : &g_instance;
}
int FakeOption(void*, int option, int value)
{
    g_library->calls.push_back("OptSetting");
    g_library->options = {option, value};
    return 0;
}
int FakeSetCommunity(void*, const char* name)
{
    g_library->calls.push_back("SetCommunityName");
    g_library->communitySeen = name;
    return g_library->communityResult;
}
int FakeSetCommunityByFile(void*)
{
    g_library->calls.push_back("SetCommunityNameByFile");
    return g_library->communityResult;
}
// Shared by both search functions. It hands over the records on the calling thread before any
// blocking and returns how many it handed over, whatever the callback made of them.
int RunFakeSearch(const char* name, const char* address, QUNNSCH_NOTIFY notify, void* context)
{
    g_library->calls.push_back(name);
    g_library->addressSeen = address != nullptr ? address : "(null)";
    for (const QUNNSCH_PRINTER_INFO& printer : g_library->printers) notify(context, &printer);
    if (g_library->blockUntilCancel) {
        std::unique_lock<std::mutex> lock(g_library->mutex);
        // The condition is checked under the mutex before sleeping, so a cancel that came earlier
        // is not missed. After ten seconds the search returns anyway.
        g_library->cancelled.wait_for(lock, 10s, [] { return g_library->cancelCalled; });
    }
    return static_cast<int>(g_library->printers.size());
}
int FakeSearch(void*, const char* address, QUNNSCH_NOTIFY notify, void* context)
{
    return RunFakeSearch("Search", address, notify, context);
}
int FakeSearchV6(void*, const char* address, QUNNSCH_NOTIFY notify, void* context)
{
    return RunFakeSearch("SearchByIpv6", address, notify, context);
}
// Sets the flag under the mutex and wakes a blocked search, so it may be called from a thread
// other than the searching one.
int FakeCancel(void*)
{
    std::lock_guard<std::mutex> guard(g_library->mutex);
    g_library->cancelCalled = true;
    g_library->cancelled.notify_all();
    return 0;
}
void FakeDestroy(void*)
{
    g_library->calls.push_back("DestroyInstance");
}

// A complete function table. Tests set single entries to null to play a library that does not
// offer them.
SearchLibraryFunctions AllFunctions()
{
    SearchLibraryFunctions functions;
    functions.CreateInstance = &FakeCreate;
    functions.OptSetting = &FakeOption;
    functions.SetCommunityName = &FakeSetCommunity;
    functions.SetCommunityNameByFile = &FakeSetCommunityByFile;
    functions.Search = &FakeSearch;
    functions.SearchByIpv6 = &FakeSearchV6;
    functions.CancelSearch = &FakeCancel;
    functions.DestroyInstance = &FakeDestroy;
    return functions;
}

// snprintf cuts each text to its field and ends it with a zero byte, so a field without an end has
// to be made by hand, as the noEnd record is.
QUNNSCH_PRINTER_INFO Printer(int number, const char* address, const char* serial, const char* model,
                             const char* deviceId)
{
    QUNNSCH_PRINTER_INFO printer{};
    printer.number = number;
    std::snprintf(printer.address, sizeof printer.address, "%s", address);
    std::snprintf(printer.serialNumber, sizeof printer.serialNumber, "%s", serial);
    std::snprintf(printer.modelName, sizeof printer.modelName, "%s", model);
    std::snprintf(printer.deviceId, sizeof printer.deviceId, "%s", deviceId);
    return printer;
}

// Holds its own copies of the texts and keys, so the tests can look at them after the search
// without following pointers from the callback's record.
struct Reported {
    std::string deviceName;
    std::string serial;
    std::string port;
    int portType = 0;
    int isPortType1 = 0;
    int reserved2 = 0;
    int searchValue = 0;
    std::vector<std::pair<std::string, std::string>> keys;
};

void Collect(const DiscoveredPrinterInfo* printers, int count, void* userData)
{
    auto* reported = static_cast<std::vector<Reported>*>(userData);
    for (int i = 0; i < count; ++i) {
        const DiscoveredPrinterInfo& info = printers[i];
        Reported copy{info.deviceName, info.serialNumber, info.port, info.portType, info.isPortType1,
                      info.reserved2,  info.searchValue, {}};
        // A record may come without a key list; the copy then has no keys.
        if (info.deviceIdKeys != nullptr) {
            for (int k = 0; k < info.deviceIdKeys->count; ++k)
                copy.keys.emplace_back(info.deviceIdKeys->entries[k].key, info.deviceIdKeys->entries[k].value);
        }
        reported->push_back(copy);
    }
}

class SnmpBackendTest : public ::testing::Test {
protected:
    // Points the fakes at this test's script before any back-end can call them.
    SnmpBackendTest() { g_library = &library_; }
    ~SnmpBackendTest() override { g_library = nullptr; }

    // The context of a search thread, as PDSearchPrinter fills it.
    void Prepare(SearchThreadContext& context, uint16_t type, uint16_t flags = 0, int ipv6 = 0)
    {
        context.param = &param_;
        context.cancelFlag = &cancelFlag_;
        context.foundCallback = &Collect;
        context.userData = &reported_;
        context.lock = &lock_;
        context.ipv6 = ipv6;
        // An arbitrary value that the tests expect to see again in the library's time-out option.
        context.searchTimeout = 1234;
        // Same layout as in a real request, with the flags widened before the shift: flags 0x3 and
        // type 2 give 0x30002.
        context.typeAndFlags = type | (static_cast<uint32_t>(flags) << 16);
    }
    CSnmpDiscovery Backend()
    {
        // The factory reads functions_ when the back-end calls it, so a test arranges the table
        // before it runs the search.
        return CSnmpDiscovery([this] { return std::make_unique<CQunmnSchMng>(functions_); });
    }

    // One search of the back-end with the request's type, flags and values.
    int Run(uint16_t type, uint16_t flags = 0, int ipv6 = 0)
    {
        SearchThreadContext context;
        Prepare(context, type, flags, ipv6);
        CSnmpDiscovery backend = Backend();
        backend.search(&context);
        // The context ends with this function, so what the tests need from it is copied out first.
        finished_ = context.finished.load();
        portType_ = context.portType.load();
        return context.result.load();
    }

    faketransport::CapturedLog log_;
    FakeLibrary library_;
    SearchLibraryFunctions functions_ = AllFunctions();
    DiscoverSearchParam param_{};
    std::atomic<int32_t> cancelFlag_{0};
    std::mutex lock_;
    std::vector<Reported> reported_;
    int finished_ = 0;
    int portType_ = 0;
};

// Type and ipv6 together choose the function. A network search ignores the request's address and
// passes null, while an IPv6 request calls SearchByIpv6 even with ipv6 at 0.
TEST_F(SnmpBackendTest, CallsTheLibraryInOrderForEachSearchType)
{
    struct Case {
        uint16_t type;
        int ipv6;
        const char* ipaddr;
        std::vector<std::string> calls;
        std::string address;
        int portType;
        int result;
    };
    const std::vector<std::string> v4 = {"CreateInstance", "OptSetting", "Search", "DestroyInstance"};
    const std::vector<std::string> v6 = {"CreateInstance", "OptSetting", "SearchByIpv6", "DestroyInstance"};
    // An empty address makes the single-address search skip the library's search, yet the instance
    // is still created and destroyed and the result is not found.
    const std::vector<std::string> none = {"CreateInstance", "OptSetting", "DestroyInstance"};
    const Case cases[] = {
        {PD_SEARCH_NETWORK, 0, "ignored", v4, "(null)", PD_PORT_IPV4, PD_NOT_FOUND},
        {PD_SEARCH_NETWORK, 1, "ignored", v6, "(null)", PD_PORT_IPV6, PD_NOT_FOUND},
        {PD_SEARCH_IPV4, 0, "192.0.2.7", v4, "192.0.2.7", PD_PORT_IPV4, PD_NOT_FOUND},
        {PD_SEARCH_IPV6, 0, "fe80::1%eth0", v6, "fe80::1%eth0", PD_PORT_IPV6, PD_NOT_FOUND},
        {PD_SEARCH_IPV4, 0, "", none, "(not searched)", PD_PORT_IPV4, PD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + c.ipaddr);
        library_.calls.clear();
        // Put back for each case, or the case that makes no search would show the address of the
        // one before.
        library_.addressSeen = "(not searched)";
        std::snprintf(param_.ipaddr, sizeof param_.ipaddr, "%s", c.ipaddr);
        EXPECT_EQ(Run(c.type, 0, c.ipv6), c.result);
        EXPECT_EQ(library_.calls, c.calls);
        EXPECT_EQ(library_.addressSeen, c.address);
        EXPECT_EQ(portType_, c.portType);
        EXPECT_EQ(finished_, 1);
        EXPECT_EQ(library_.options, (std::vector<int>{QUNNSCH_OPT_TIMEOUT, 1234}));
    }
    // One line for each of the five cases, the one without a library search included.
    EXPECT_EQ(log_.Count("search completed."), 5);
}

TEST_F(SnmpBackendTest, CommunityNameOutcomes)
{
    struct Case {
        const char* name;
        uint16_t flags;
        const char* community;
        int libraryResult;
        int result;
        const char* call;  // the community call made, or nullptr
    };
    // One byte more than the longest accepted name; it fails before the library is called.
    const std::string tooLong(1021, 'c');
    const std::string longest(1020, 'c');
    // The library's -1 to -3 become 257 to 259, and -101 and -102 become 260 and 261; another
    // non-zero code such as 7 becomes PD_FAILED. Flag 0x2 counts only together with 0x1, and then
    // the library's own setting replaces the request's name.
    const Case cases[] = {
        {"accepted", 0x1, "tvl-secret", 0, PD_NOT_FOUND, "SetCommunityName"},
        {"-1", 0x1, "x", -1, 257, "SetCommunityName"},
        {"-2", 0x1, "x", -2, 258, "SetCommunityName"},
        {"-3", 0x1, "x", -3, 259, "SetCommunityName"},
        {"-101", 0x1, "x", -101, 260, "SetCommunityName"},
        {"-102", 0x1, "x", -102, 261, "SetCommunityName"},
        {"other code", 0x1, "x", 7, PD_FAILED, "SetCommunityName"},
        {"from the library's setting", 0x3, "ignored", -101, 260, "SetCommunityNameByFile"},
        {"flag 0x2 alone sets nothing", 0x2, "x", -1, PD_NOT_FOUND, nullptr},
        {"empty name", 0x1, "", -1, PD_NOT_FOUND, nullptr},
        {"null name", 0x1, nullptr, -1, PD_NOT_FOUND, nullptr},
        {"1020 bytes", 0x1, longest.c_str(), 0, PD_NOT_FOUND, "SetCommunityName"},
        {"1021 bytes", 0x1, tooLong.c_str(), 0, PD_FAILED, nullptr},
        {"not UTF-8", 0x1, "\xFF\xFE", 0, PD_FAILED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library_.calls.clear();
        library_.communityResult = c.libraryResult;
        param_.communityName = c.community;
        // A usable address, so that a search left out can be put down to the community name and
        // not to an empty address.
        std::snprintf(param_.ipaddr, sizeof param_.ipaddr, "192.0.2.7");
        EXPECT_EQ(Run(PD_SEARCH_IPV4, c.flags), c.result);
        const bool called = c.call != nullptr;
        // Where no call is expected, SetCommunityName is the one looked for and must occur zero
        // times.
        EXPECT_EQ(std::count(library_.calls.begin(), library_.calls.end(), c.call ? c.call : "SetCommunityName"),
                  called ? 1 : 0);
        // A refused name ends the search before it starts.
        const bool searched = std::count(library_.calls.begin(), library_.calls.end(), "Search") == 1;
        // Works because the library holds no printers in this test, so a search that ran gives not
        // found, and any other result means the name was refused.
        EXPECT_EQ(searched, c.result == PD_NOT_FOUND);
        // The instance is released after a refused name as well as after a search.
        EXPECT_EQ(library_.calls.back(), "DestroyInstance");
    }
    EXPECT_TRUE(log_.Contains("failed to convert community name."));
}

TEST_F(SnmpBackendTest, MissingFunctionsAndInstance)
{
    param_.communityName = "tvl";
    functions_.SetCommunityName = nullptr;
    functions_.SetCommunityNameByFile = nullptr;
    // With the function missing, a requested community name gives its own code, 262, by either way
    // of setting it, rather than searching without the name.
    EXPECT_EQ(Run(PD_SEARCH_NETWORK, 0x1), 262);
    EXPECT_EQ(Run(PD_SEARCH_NETWORK, 0x3), 262);
    EXPECT_TRUE(log_.Contains("GetProcAddress failed."));

    functions_ = AllFunctions();
    // The time-out option, by contrast, may be missing: the search simply goes ahead without it.
    functions_.OptSetting = nullptr;
    library_.calls.clear();
    EXPECT_EQ(Run(PD_SEARCH_NETWORK), PD_NOT_FOUND);
    EXPECT_THAT(library_.calls, ::testing::ElementsAre("CreateInstance", "Search", "DestroyInstance"));

    library_.createFails = true;
    library_.calls.clear();
    EXPECT_EQ(Run(PD_SEARCH_NETWORK), PD_FAILED);
    // No DestroyInstance follows, since there is no instance to destroy.
    EXPECT_THAT(library_.calls, ::testing::ElementsAre("CreateInstance"));
    EXPECT_TRUE(log_.Contains("m_pQunmnSchInstance is NULL."));

    SearchThreadContext context;
    context.param = &param_;
    // The factory itself yields nothing here. The search still stores a result, and it does so
    // with a context that has no callback or lock.
    CSnmpDiscovery missing([] { return std::unique_ptr<CQunmnSchMng>(); });
    missing.search(&context);
    EXPECT_EQ(context.result.load(), PD_FAILED);
}

TEST_F(SnmpBackendTest, ReportsUlvoPrintersAndDropsTheRest)
{
    const std::string address58(58, '1');
    // Fills the whole model field, leaving no room for a terminating zero.
    std::string unterminated(QUNNSCH_MODEL_SIZE, 'M');
    // Of these six, the second lacks ULVO among its commands, the third has no device ID and the
    // fourth has an address too long for the record; the other three are reported.
    library_.printers = {
        Printer(1, "192.0.2.7", "X3AB001234", "Oxlen SC-P9500", "MFG:Oxlen;CMD:ULVO,VKM;MDL:SC-P9500;"),
        Printer(2, "192.0.2.8", "S2", "Office", "MFG:Other;CMD:VKM;"),
        Printer(3, "192.0.2.9", "S3", "No ID", ""),
        Printer(4, address58.c_str(), "S4", "Long address", "CMD:ULVO;"),
        Printer(5, "192.0.2.10", "S5", "", "CMD:ULVO;"),
        Printer(6, "192.0.2.11", "S\xFF", "Bad byte", "CMD:ULVO;"),
    };
    QUNNSCH_PRINTER_INFO noEnd = Printer(7, "192.0.2.12", "S7", "", "CMD:ULVO;");
    // Copies exactly the size of the field, so the model has no end. That record is dropped,
    // unlike one whose model is merely too long.
    std::memcpy(noEnd.modelName, unterminated.data(), sizeof noEnd.modelName);
    library_.printers.push_back(noEnd);
    // The longest model the library keeps: cut to what the record holds.
    const std::string longModel(QUNNSCH_MODEL_SIZE - 1, 'L');
    library_.printers.push_back(Printer(8, "192.0.2.13", "S8", longModel.c_str(), "CMD:ULVO;"));
    // Cut at a character boundary: 254 units and a character of two bytes
    // that still fits, then one that does not.
    const std::string wideModel = std::string(254, 'W') + "\xC3\xA9\xC3\xA9";
    // 254 letters and one two-byte character make 255 units but 256 bytes, so the limit counts
    // units; the second such character would be the 256th unit.
    library_.printers.push_back(Printer(9, "192.0.2.14", "S9", wideModel.c_str(), "CMD:ULVO;"));
    std::snprintf(param_.ipaddr, sizeof param_.ipaddr, "192.0.2.255");

    EXPECT_EQ(Run(PD_SEARCH_IPV4), PD_FOUND);
    // Nine records went in; numbers 2, 3, 4 and 7 are dropped, leaving 1, 5, 6, 8 and 9 in that
    // order. Stopping here on a wrong size keeps the indexes below valid.
    ASSERT_EQ(reported_.size(), 5u);
    EXPECT_EQ(reported_[3].deviceName, std::string(255, 'L'));
    EXPECT_EQ(reported_[4].deviceName, std::string(254, 'W') + "\xC3\xA9");
    const Reported& first = reported_[0];
    EXPECT_EQ(first.deviceName, "Oxlen SC-P9500");
    EXPECT_EQ(first.serial, "X3AB001234");
    EXPECT_EQ(first.port, "192.0.2.7");
    EXPECT_EQ(first.portType, PD_PORT_IPV4);
    EXPECT_EQ(first.isPortType1, 1);
    EXPECT_EQ(first.reserved2, -1);
    EXPECT_EQ(first.searchValue, 1);
    // The keys arrive in alphabetical order, not in the order of the device ID, which starts with
    // MFG.
    EXPECT_THAT(first.keys, ::testing::ElementsAre(::testing::Pair("CMD", "ULVO,VKM"), ::testing::Pair("MDL", "SC-P9500"),
                                                   ::testing::Pair("MFG", "Oxlen")));
    // The value is the library's own printer number, not the position among the reported ones: the
    // second reported record is number 5. Its empty model is accepted as an empty name.
    EXPECT_EQ(reported_[1].searchValue, 5);
    EXPECT_EQ(reported_[1].deviceName, "");
    // A byte that is no UTF-8 is replaced, not fatal.
    EXPECT_EQ(reported_[2].serial, "S\xEF\xBF\xBD");

    EXPECT_TRUE(log_.Contains("not ulvo printer"));
    EXPECT_TRUE(log_.Contains("invalid device id"));
    EXPECT_TRUE(log_.Contains("fail convert wide char ipAddressStr_ (" + address58 + ")"));
    // Each record is logged, the dropped ones too, so the count is nine and not five.
    EXPECT_EQ(log_.Count("notify from seach library"), 9);
    EXPECT_TRUE(log_.Contains("deviceId = MFG:Oxlen;CMD:ULVO,VKM;MDL:SC-P9500;"));
    bool modelFailure = false;
    // Compared by its beginning, so the check does not depend on how the model without an end is
    // printed.
    for (const std::string& message : log_.Messages()) modelFailure |= message.starts_with("fail convert wide char modelName_ (");
    EXPECT_TRUE(modelFailure);
}

// Found means a printer in hand: devices that answered but were all
// dropped are no printer.
TEST_F(SnmpBackendTest, AnswersThatWereAllDroppedAreNotFound)
{
    library_.printers = {
        Printer(1, "192.0.2.8", "S2", "Office", "MFG:Other;CMD:VKM;"),
        Printer(2, "192.0.2.9", "S3", "No ID", ""),
    };
    std::snprintf(param_.ipaddr, sizeof param_.ipaddr, "192.0.2.255");
    // The fake library returns 2 for these records, so its count cannot be what decides the
    // result.
    EXPECT_EQ(Run(PD_SEARCH_IPV4), PD_NOT_FOUND);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(SnmpBackendTest, IPv6PrintersAreNotPortType1)
{
    // The same kind of record that an IPv4 search reports with isPortType1 as 1 has 0 here.
    library_.printers = {Printer(1, "fe80::1%eth0", "S", "M", "CMD:ULVO;")};
    EXPECT_EQ(Run(PD_SEARCH_NETWORK, 0, 1), PD_FOUND);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].portType, PD_PORT_IPV6);
    EXPECT_EQ(reported_[0].isPortType1, 0);
    EXPECT_EQ(reported_[0].port, "fe80::1%eth0");
}

TEST_F(SnmpBackendTest, NotifyRefusesWhatItCannotUse)
{
    QUNNSCH_PRINTER_INFO printer = Printer(1, "192.0.2.7", "S", "M", "CMD:ULVO;");
    // A null context, a context nobody has filled and a missing record are each logged and
    // answered with 0, without any of them being used.
    EXPECT_EQ(CSnmpDiscovery::Notify(nullptr, &printer), 0);
    SearchThreadContext context;
    EXPECT_EQ(CSnmpDiscovery::Notify(&context, &printer), 0);
    EXPECT_EQ(CSnmpDiscovery::Notify(&context, nullptr), 0);
    EXPECT_EQ(log_.Count("parameter error"), 3);
}

// A cancel while the library searches: the printers found so far were
// reported, and the search ends as cancelled.
TEST_F(SnmpBackendTest, ACancelDuringASearchThatFoundPrintersGivesCancelled)
{
    library_.printers = {Printer(1, "192.0.2.7", "S", "M", "CMD:ULVO;")};
    library_.blockUntilCancel = true;
    SearchThreadContext context;
    Prepare(context, PD_SEARCH_NETWORK);
    CSnmpDiscovery backend = Backend();
    std::thread search([&] { backend.search(&context); });
    // Waits until the callback has delivered the printer, so the cancel surely falls after a find.
    // The guard ends with the loop body, so the lock is free during the sleep and the callback can
    // take it.
    for (bool found = false; !found; std::this_thread::sleep_for(1ms)) {
        std::lock_guard<std::mutex> guard(lock_);
        found = !reported_.empty();
    }
    // Raised before the library is woken: in the other order the search could return, find the
    // flag still 0 and report found.
    cancelFlag_.store(1);
    backend.cancel();
    // The thread uses context and backend, both locals of this test, so it has to end before they
    // are read or go away.
    search.join();
    EXPECT_EQ(context.result.load(), PD_CANCELLED);
    EXPECT_EQ(reported_.size(), 1u);
    // Once the search has ended a cancel reaches nothing.
    backend.cancel();
}

}  // namespace
