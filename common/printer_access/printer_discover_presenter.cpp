/*
 * Searches for printers with the discovery library and turns its records into a list of discover
 * data. RunSearch is the centre: it fills a shared context, starts a detached thread that calls
 * the library, and polls until that thread is done or a limit passes. The library's callbacks add
 * accepted printers to the context, and RunSearch moves them to its caller. Cancelling goes
 * through one process-wide flag, which RunSearch clears at its start, so an earlier request has no
 * effect.
 */
#include "common/printer_access/printer_discover_presenter.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/printer_access/device_id_1284.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/snmp_community.h"
#include "common/foundation/program_libraries.h"
#include "platform/text.h"
#include "src/pdiscovery/qunbclPDiscovery.h"

// RunSearch hands the low half of a search type to the library untranslated, so these values must
// equal the library's own.
static_assert(kSearchNetwork == PD_SEARCH_NETWORK && kSearchIpv4 == PD_SEARCH_IPV4 &&
              kSearchIpv6 == PD_SEARCH_IPV6 && kSearchUsb == PD_SEARCH_USB);
static_assert(kSearchUseCommunity == PD_FLAG_SET_COMMUNITY << 16);

namespace {

// Set by the user-interface thread, read by the search's cancel query.
std::atomic<bool> g_cancelSearch{false};

constexpr std::chrono::milliseconds kWaitSlice{10};

// Everything one search shares with the library's threads. It stays alive
// until the search thread has ended, even when the caller stopped waiting.
struct SearchContext {
    DiscoverSearchParam param{};
    // Holds the text param.communityName points to, so it must not change once that pointer is
    // set.
    std::string community;
    std::atomic<int> recordCount{0};
    std::atomic<int> callbackCount{0};
    std::atomic<bool> asked{false};
    std::mutex resultsMutex;
    std::vector<CPrinterDiscoverData> results;
    // Set after exitCode, so whoever sees it true can read the final exit code.
    std::atomic<bool> done{false};
    std::atomic<int> exitCode{0};
};

// A library text of at most `bytes` - 1 bytes, or false.
bool FixedText(const char* field, size_t fieldSize, size_t bytes, std::string* out)
{
    // strnlen stops at the end of the field, so a text without a terminator is not read past it.
    // With `bytes` 65, 64 bytes pass and 65 are refused, not cut.
    const size_t length = strnlen(field, fieldSize);
    if (length >= bytes) return false;
    return WStringToString(std::string(field, length), *out);
}

bool ListsUlvo(const std::string& commandSet)
{
    for (const std::string& entry : SplitCsvLine(commandSet.c_str(), commandSet.size())) {
        if (::strcasecmp(entry.c_str(), "ULVO") == 0) return true;
    }
    return false;
}

// Turns one library record into discover data. A record that breaks a length limit or whose device
// ID cannot be checked is dropped, while a failed SetItem does not keep the entry out of the
// results.
void AcceptPrinter(const DiscoveredPrinterInfo& record, SearchContext& context)
{
    std::string deviceName;
    std::string serialNumber;
    std::string address;
    if (!FixedText(record.deviceName, sizeof record.deviceName, 256, &deviceName) ||
        !FixedText(record.serialNumber, sizeof record.serialNumber, 65, &serialNumber) ||
        !FixedText(record.port, sizeof record.port, 46, &address))
        return;
    // For this port type the name in portName2 replaces the address, but the port field must
    // already have passed its own limit of 45 bytes.
    if (record.portType == PORT_TYPE_NAME) {
        std::string portName;
        if (!FixedText(record.portName2, sizeof record.portName2, 256, &portName)) return;
        address = portName;
    }

    CPrinterDiscoverData data;
    if (!data.SetItem(kDiscoverItemPort, address))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to set port to discoverData.");
    if (!data.SetItem(kDiscoverItemPortType, std::to_string(record.portType)))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to set portType to discoverData.");
    data.SetItem(kDiscoverItemFirstNumber, std::to_string(record.extraValue));
    data.SetItem(kDiscoverItemSecondNumber, std::to_string(record.searchValue));

    if (record.portType == PORT_TYPE_NAME) {
        // A printer reached by name tells what it is through its device ID.
        CPrinterConnector connector(data);
        std::string deviceId;
        CDeviceID1284 parsed;
        if (connector.GetDeviceId(&deviceId) != CONNECT_OK || !parsed.Parse(deviceId.c_str()) ||
            !ListsUlvo(parsed.GetCommandSet()))
            return;
        deviceName = parsed.GetModel();
        serialNumber = parsed.GetSerialNumber();
        // These texts bypass FixedText, so its limits for name and serial number are repeated
        // here.
        if (deviceName.size() > 255 || serialNumber.size() > 64) return;
    } else {
        if (record.deviceIdKeys == nullptr) return;
        platform::DynamicLibrary library = LoadProgramLibrary(kDiscoveryLibraryName);
        if (!library.IsLoaded()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "pDll is NULL.");
            return;
        }
        auto* parse = library.Function<decltype(PDParseDeviceId)>("PDParseDeviceId");
        if (parse == nullptr) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "pParseDeviceId is NULL.");
            return;
        }
        if ((parse(record.deviceIdKeys) & PD_DEVICE_ID_DRNQU) != 0) data.SetFlags(kDiscoverFlagUsbAsOthers);
    }

    if (!data.SetItem(kDiscoverItemDeviceName, deviceName))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to set deveceName to discoverData.");
    if (!data.SetItem(kDiscoverItemSerialNumber, serialNumber))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to set serialNum to discoverData.");
    // Locked just for the insertion, so a slow device ID query above does not hold up other users
    // of the results.
    std::lock_guard<std::mutex> lock(context.resultsMutex);
    context.results.push_back(std::move(data));
}

void OnPrinterFound(const DiscoveredPrinterInfo* printers, int count, void* userData)
{
    auto* context = static_cast<SearchContext*>(userData);
    if (context == nullptr) return;
    for (int i = 0; printers != nullptr && i < count; ++i) AcceptPrinter(printers[i], *context);
    context->recordCount += count;
    ++context->callbackCount;
}

// Writes the answer both ways, 1 to cancel and 0 to go on, so no stale value stays in the
// library's variable.
void OnCancelQuery(int, int* cancelFlag, void* userData)
{
    if (auto* context = static_cast<SearchContext*>(userData)) context->asked = true;
    if (cancelFlag != nullptr) *cancelFlag = g_cancelSearch.load() ? 1 : 0;
}

// Without the library the result is kDiscoverNone, which callers that test just for
// kDiscoverFailed treat as a search that found nothing.
int SearchThread(SearchContext& context)
{
    platform::DynamicLibrary library = LoadProgramLibrary(kDiscoveryLibraryName);
    if (!library.IsLoaded()) return kDiscoverNone;
    auto* search = library.Function<decltype(PDSearchPrinter)>("PDSearchPrinter");
    if (search == nullptr) return 0;
    return search(&context.param, OnPrinterFound, OnCancelQuery, &context);
}

int CompareBytes(const std::string& a, const std::string& b)
{
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The ordering of the network search: serial number, port type, address.
int CompareDiscoverData(const CPrinterDiscoverData& a, const CPrinterDiscoverData& b)
{
    // The first item that differs decides. The port type is compared as text too, so "10" sorts
    // before "2".
    for (int item : {kDiscoverItemSerialNumber, kDiscoverItemPortType, kDiscoverItemPort}) {
        if (int order = CompareBytes(a.GetItem(item), b.GetItem(item)); order != 0) return order;
    }
    return 0;
}

// Matches exactly and keeps the list's order. An empty key is no wildcard: it keeps entries whose
// item is empty.
std::vector<CPrinterDiscoverData> FilterByItem(const std::vector<CPrinterDiscoverData>& list, int item,
                                               const std::string& key)
{
    std::vector<CPrinterDiscoverData> kept;
    for (const CPrinterDiscoverData& entry : list) {
        if (entry.GetItem(item) == key) kept.push_back(entry);
    }
    return kept;
}

}  // namespace

// Sets the flag and returns at once; the library learns of it the next time it calls
// OnCancelQuery.
void CancelPrinterDiscovery()
{
    g_cancelSearch = true;
}

bool PrinterDiscoveryCancelRequested()
{
    return g_cancelSearch.load();
}

std::string CPrinterDiscoverPresenter::LoadCommunityName()
{
    std::string community;
    if (!LoadSnmpCommunity(&community)) return {};
    return community;
}

// Blocks the calling thread while the search runs. `results` is written after the search thread
// has finished, so the early failure returns leave it as it was.
int CPrinterDiscoverPresenter::RunSearch(int32_t searchType, const std::string& address,
                                         const std::string* community, const std::chrono::milliseconds* limit,
                                         std::vector<CPrinterDiscoverData>* results)
{
    g_cancelSearch = false;
    auto context = std::make_shared<SearchContext>();
    DiscoverSearchParam& param = context->param;
    // Splits the type into halves: 0x10002 becomes search type 2 with flags 1, and kSearchUsb
    // becomes 3 with flags 0.
    param.searchType = static_cast<uint16_t>(searchType & 0xFFFF);
    param.flags = static_cast<uint16_t>((static_cast<uint32_t>(searchType) >> 16) & 0xFFFF);
    std::string wideAddress;
    // The address may have 255 UTF-16 units and must also fit param.ipaddr in bytes; >= leaves
    // room for the terminator copied below.
    if (!StringToWString(address, wideAddress) || platform::Utf16Length(wideAddress) > 255 ||
        wideAddress.size() >= sizeof param.ipaddr)
        return kDiscoverFailed;
    std::memcpy(param.ipaddr, wideAddress.c_str(), wideAddress.size() + 1);
    param.isEachNotify = 1;
    param.cancelInterval = 1;
    param.searchTimeout = static_cast<int32_t>(searchTimeout.count());
    param.ttl = 1;
    // The pointer must lead into the context, not to the caller's string, because the library may
    // still be searching after RunSearch has returned at its limit.
    if (community != nullptr) {
        context->community = *community;
        param.communityName = context->community.c_str();
    }

    try {
        std::thread([context] {
            context->exitCode = SearchThread(*context);
            context->done = true;
        }).detach();
    } catch (const std::system_error&) {
        return kDiscoverFailed;
    }
    const platform::Clock::SteadyTime start = clock_.Now();
    while (!context->done) {
        // Passing the limit ends the wait, not the thread; later results stay in the context.
        if (limit != nullptr && clock_.Now() - start >= *limit) return kDiscoverFailed;
        clock_.Sleep(kWaitSlice);
    }
    std::lock_guard<std::mutex> lock(context->resultsMutex);
    *results = std::move(context->results);
    return context->exitCode;
}

// The search type goes through unchanged: passing a community does not add kSearchUseCommunity, so
// the caller sets it. discoverList_ is not touched.
int CPrinterDiscoverPresenter::Discover(int32_t searchType, std::vector<CPrinterDiscoverData>* out,
                                        const std::string* community)
{
    if (out == nullptr) return kDiscoverNoOutput;
    std::vector<CPrinterDiscoverData> results;
    const std::chrono::milliseconds limit = discoverWait;
    const int result = RunSearch(searchType, "", community, &limit, &results);
    if (result == 0) *out = std::move(results);
    return result;
}

// Neither search has a time limit here. The list is emptied first, and if the USB search fails it
// still holds the network printers.
int CPrinterDiscoverPresenter::DiscoverPrinter()
{
    discoverList_.clear();
    const std::string community = LoadCommunityName();
    std::vector<CPrinterDiscoverData> results;
    if (RunSearch(kSearchNetwork | kSearchUseCommunity, "", &community, nullptr, &results) == kDiscoverFailed)
        return kDiscoverFailed;
    // Starting from an empty list and merging one by one keeps the list sorted, as
    // MergeDiscoverData requires.
    for (const CPrinterDiscoverData& entry : results) MergeDiscoverData(discoverList_, entry);
    results.clear();
    if (RunSearch(kSearchUsb, "", nullptr, nullptr, &results) == kDiscoverFailed) return kDiscoverFailed;
    discoverList_.insert(discoverList_.end(), results.begin(), results.end());
    return discoverList_.empty() ? kDiscoverNone : kDiscoverFound;
}

int CPrinterDiscoverPresenter::DiscoverPrinterBySearchType(int32_t searchType, const std::string& address)
{
    std::string community;
    // Worked out before the community flag is added, since it compares with the bare types.
    // kSearchNetwork does not qualify and gets no community here.
    const bool network = searchType == kSearchIpv4 || searchType == kSearchIpv6;
    if (network) {
        searchType |= kSearchUseCommunity;
        community = LoadCommunityName();
    }
    std::vector<CPrinterDiscoverData> results;
    if (RunSearch(searchType, address, network ? &community : nullptr, nullptr, &results) == kDiscoverFailed)
        return kDiscoverFailed;
    // Assigned after the failure check, so a failed search keeps the previous list, unlike in
    // DiscoverPrinter.
    discoverList_ = std::move(results);
    return discoverList_.empty() ? kDiscoverNone : kDiscoverFound;
}

void CPrinterDiscoverPresenter::SelectPrinterBySerialAndAddress(const std::string& serial, const std::string& address,
                                                                std::vector<CPrinterDiscoverData>* out) const
{
    if (out == nullptr) return;
    *out = FilterDiscoverDataByAddress(FilterDiscoverDataBySerial(discoverList_, serial), address);
}

std::vector<CPrinterDiscoverData> FilterDiscoverDataByKey(const std::vector<CPrinterDiscoverData>& list,
                                                          const std::string& key)
{
    return FilterByItem(list, kDiscoverItemDeviceName, key);
}

std::vector<CPrinterDiscoverData> FilterDiscoverDataBySerial(const std::vector<CPrinterDiscoverData>& list,
                                                             const std::string& key)
{
    return FilterByItem(list, kDiscoverItemSerialNumber, key);
}

// The port item holds the port name instead of an address for printers of type PORT_TYPE_NAME.
std::vector<CPrinterDiscoverData> FilterDiscoverDataByAddress(const std::vector<CPrinterDiscoverData>& list,
                                                              const std::string& key)
{
    return FilterByItem(list, kDiscoverItemPort, key);
}

// Needs a list that is already sorted. It steps past entries that sort before the new one, so
// serial B lands between A and C. An equal entry stays, with the new one placed in front of it.
void MergeDiscoverData(std::vector<CPrinterDiscoverData>& list, const CPrinterDiscoverData& entry)
{
    auto at = list.begin();
    while (at != list.end() && CompareDiscoverData(entry, *at) > 0) ++at;
    list.insert(at, entry);
}
