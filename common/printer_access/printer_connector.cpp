/*
 * Queries a printer's status, capabilities, current paper, test patterns and device data through
 * the print, maintenance and device libraries, whose functions are bound by name for each call. A
 * query checks its outputs, builds a connect record, calls the library and copies what it needs
 * into the caller's types before the library's memory is released. MakeConnectInfo attaches the
 * stop query, link watcher and open jobs to such a record, drawing on the connector's own state
 * and on process-wide pointers. Helpers that create and delete temporary folders close the code.
 */
#include "common/printer_access/printer_connector.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>

#include "common/capability_parsers/device_capability_parser.h"
#include "common/capability_parsers/print_capability_parser.h"
#include "common/foundation/app_log.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/string_conversion.h"
#include "common/printer_access/connector_call.h"
#include "common/printer_access/operation_bound.h"
#include "common/foundation/program_libraries.h"
#include "outside/device/qunbclDevice.h"
#include "platform/folders.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/quibmedia/qunbclMedia.h"

using namespace connector_detail;

namespace {

struct StateRow {
    int word;
    const char* text;
};
// A state that is missing from the table gives kPrinterStateUnknown just like the empty text, so
// callers can pass "" for a null status.
constexpr std::array<StateRow, 9> kStateTable{{
    {kPrinterStateUnknown, ""},
    {kPrinterStateProcessing, "processing"},
    {kPrinterStateStopped, "stopped"},
    {kPrinterStateIdle, "idle"},
    {kPrinterStateCanceling, "canceling"},
    {kPrinterStateBusying, "busying"},
    {kPrinterStateSleep, "sleep"},
    {kPrinterStateInteraction, "interaction"},
    {kPrinterStateShuttingDown, "shutting_down"},
}};

// Joins the lines of a file without their line ends.
bool ReadJoinedLines(const std::string& path, std::string* text)
{
    // Binary mode keeps carriage returns in the line on every platform, so they are taken off by
    // hand below. "ab\r\ncd" becomes "abcd": nothing is put in place of the line end.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    text->clear();
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        *text += line;
    }
    // The loop ends with the stream in a failed state even at a normal end of file; only bad()
    // tells a read error from that.
    return !in.bad();
}

}  // namespace

int PrinterStateWord(const std::string& state)
{
    // Case is ignored but the whole word must match: "Idle" gives kPrinterStateIdle, while "idle "
    // with a blank gives unknown.
    for (const StateRow& row : kStateTable) {
        if (::strcasecmp(row.text, state.c_str()) == 0) return row.word;
    }
    return kPrinterStateUnknown;
}

CPrinterConnector::CPrinterConnector(const CPrinterDiscoverData& discoverData) : discoverData_(discoverData) {}

CPrinterConnector::~CPrinterConnector() = default;

namespace {

// These pointers are borrowed, not owned. The stop flag is read during printer calls, so it must
// outlive them or be replaced by null once no call is using it.
std::atomic<const std::atomic<bool>*> g_processStop{nullptr};
std::atomic<CPrinterConnector::LinkFailureWatcher> g_linkWatcher{nullptr};
std::atomic<void*> g_linkWatcherContext{nullptr};

}  // namespace

void CPrinterConnector::SetProcessStopFlag(const std::atomic<bool>* stop)
{
    g_processStop = stop;
}

void CPrinterConnector::SetLinkFailureWatcher(LinkFailureWatcher watcher, void* context)
{
    // The context goes in before the watcher. MakeConnectInfo loads them in the opposite order, so
    // when it sees a newly set watcher, that watcher's context is already there.
    g_linkWatcherContext = context;
    g_linkWatcher = watcher;
}

bool CPrinterConnector::StopAsked() const
{
    const std::atomic<bool>* process = g_processStop.load();
    // Any one of the three sources is enough: the connector's own flag, the process flag or the
    // passed operation bound. They are read afresh on each question, so a stop asked for in the
    // middle of a call is seen at the next one.
    return (stop_ != nullptr && stop_->load()) || (process != nullptr && process->load()) || OperationBound::Passed();
}

int CPrinterConnector::StopRequested(void* connector)
{
    // The context is the connector that MakeConnectInfo stored in stopContext; the cast relies on
    // nothing else being put there together with this function. 1 asks for a stop, 0 lets the call
    // go on.
    return static_cast<const CPrinterConnector*>(connector)->StopAsked() ? 1 : 0;
}

bool CPrinterConnector::MakeConnectInfo(PrinterConnectInfo* info, const PrinterConnectExtension* settings,
                                        const char* basePopHeader) const
{
    if (!FillConnectInfo(discoverData_, info)) return false;
    const LinkFailureWatcher watcher = g_linkWatcher.load();
    // An active bound counts even before it has passed, because it may pass while the call is
    // running and the query must be in place by then.
    const bool stoppable = stop_ != nullptr || g_processStop.load() != nullptr || OperationBound::Active();
    // With nothing to add, the record stays as FillConnectInfo left it and extension_ is not
    // touched.
    if (settings == nullptr && !stoppable && watcher == nullptr && basePopHeader == nullptr && openJobs_ == nullptr)
        return true;
    // Starting from the settings or from an empty extension drops what an earlier call left, such
    // as its stop query. The connector has just one extension_, so building another record on it
    // also changes what an earlier record points to.
    extension_ = settings != nullptr ? *settings : PrinterConnectExtension{};
    // The version follows the highest field in use, so the steps below must stay in ascending
    // order. A stop query and open jobs without a watcher set 3 and then 6; the fields between
    // keep the value they have in the settings or by default.
    info->extensionVersion = 1;
    if (stoppable) {
        // The record lives no longer than the call on this connector.
        extension_.stopRequested = &StopRequested;
        extension_.stopContext = const_cast<CPrinterConnector*>(this);
        info->extensionVersion = 3;
    }
    if (watcher != nullptr) {
        extension_.linkFailed = watcher;
        extension_.linkContext = g_linkWatcherContext.load();
        info->extensionVersion = 4;
    }
    if (basePopHeader != nullptr) {
        extension_.basePopHeaderPath = basePopHeader;
        info->extensionVersion = 5;
    }
    if (openJobs_ != nullptr) {
        extension_.openJobs = openJobs_;
        info->extensionVersion = 6;
    }
    // The record points into this connector and must not be used after it is gone.
    info->extension = &extension_;
    return true;
}

// Unlike MakeConnectInfo, this adds no stop query, link watcher or other extension; it only sets
// the port type word from the discovery data.
bool CPrinterConnector::MakePortConnectInfo(PrinterConnectInfo* info) const
{
    if (!FillConnectInfo(discoverData_, info)) return false;
    int32_t portType = 0;
    ParseDecimalPrefix(discoverData_.GetItem(kDiscoverItemPortType), &portType);
    info->portTypeWord = static_cast<uint32_t>(portType);
    return true;
}


// ---------------------------------------------------------------- print

CONNECT_STATUS CPrinterConnector::GetStatusInfo(int* status, std::vector<MarkerEntry>* markers)
{
    return RunOperation("GetStatusInfo", [&] {
        // The code after a Fail relies on it not returning: both pointers are used further down
        // without another test.
        if (status == nullptr || markers == nullptr) Fail(CONNECT_ERR_PARAMETER);
        BoundLibrary print(LoadPrintLibrary(), CONNECT_ERR_STATUS);
        auto* get = print.Get<decltype(PPGetStatusInfo)>("PPGetStatusInfo", CONNECT_ERR_STATUS);
        auto* release = print.Get<decltype(PPReleaseStatusInfo)>("PPReleaseStatusInfo", CONNECT_ERR_STATUS);
        const PrinterConnectInfo info = Record(*this, CONNECT_ERR_STATUS);
        Released<STATUS_INFO> record([release](STATUS_INFO* r) { release(r); });
        // The mask works both ways: it names the parts wanted, and after the call its bits are
        // tested for the parts that the answer holds.
        uint32_t mask = PP_GET_STATUS_STATUS | PP_GET_STATUS_MARKERINFO;
        if (get(&info, record.Out(), &mask) != 0 || record.Get() == nullptr) Fail(CONNECT_ERR_STATUS);
        const STATUS_INFO& answer = *record.Get();
        markers->clear();
        // The count is used only when the array is there; a null array leaves the list empty.
        if ((mask & PP_GET_STATUS_MARKERINFO) != 0 && answer.markers != nullptr) {
            for (uint32_t i = 0; i < answer.markerCount; ++i) {
                const MARKER_INFO& marker = answer.markers[i];
                markers->push_back({marker.color != nullptr ? marker.color : "", marker.level});
            }
        }
        // Tested after the markers are copied, so a call that fails here has already replaced the
        // caller's markers, while the status keeps its old value.
        if ((mask & PP_GET_STATUS_STATUS) == 0) Fail(CONNECT_ERR_STATUS);
        *status = PrinterStateWord(answer.status != nullptr ? answer.status : "");
    });
}

CONNECT_STATUS CPrinterConnector::GetPrintCapability(CPrinterCapabilityData* capability)
{
    // The result is gathered from three queries: the capability record, the drying times and the
    // raw capability document. The caller's object is filled only after all three have succeeded.
    constexpr CONNECT_STATUS code = CONNECT_ERR_PRINT_CAPABILITY;
    return RunOperation("GetPrintCapability", [&] {
        if (capability == nullptr) Fail(code);
        BoundLibrary print(LoadPrintLibrary(), code);
        auto* getInfo = print.Get<decltype(PPGetCapabilityInfo)>("PPGetCapabilityInfo", code);
        auto* releaseInfo = print.Get<decltype(PPReleaseCapabilityInfo)>("PPReleaseCapabilityInfo", code);
        auto* getValues = print.Get<decltype(PPGetCapabilities)>("PPGetCapabilities", code);
        auto* releaseValues = print.Get<decltype(PPReleaseIString)>("PPReleaseIString", code);
        auto* getRaw = print.Get<decltype(PPGetCapabilityRaw)>("PPGetCapabilityRaw", code);
        const PrinterConnectInfo info = Record(*this, code);

        Released<CAPABILITY_INFO> record([releaseInfo](CAPABILITY_INFO* r) { releaseInfo(r); });
        // The mask is not looked at after the call; the null tests on the single lists decide what
        // is copied.
        uint32_t mask = 0x3003F;
        if (getInfo(&info, record.Out(), &mask) != 0 || record.Get() == nullptr) Fail(code);

        ConnectorCapabilityLists lists;
        {
            // 24 is 8 + 16, the two maskHigh values picked out below.
            uint32_t elements[2] = {0, 24};
            IString* values = nullptr;
            uint32_t count = 0;
            if (getValues(&info, elements, &values, &count) != 0) Fail(code);
            for (uint32_t i = 0; values != nullptr && i < count; ++i) {
                const IString& value = values[i];
                // An entry with any maskLow bit set, or without text, is passed over. Should two
                // entries have the same maskHigh, the later one replaces the list of the earlier.
                if (value.maskLow != 0 || value.value == nullptr) continue;
                const size_t size = std::strlen(value.value);
                if (value.maskHigh == 8) lists.dryingTimesBetweenPages = SplitCsvLine(value.value, size);
                if (value.maskHigh == 16) lists.dryingTimesBetweenScans = SplitCsvLine(value.value, size);
            }
            // The texts must be split into the lists before this point, as the values belong to
            // the library.
            releaseValues(values, count);
        }
        {
            // The folder is held until the end of this block, so the file has a place both while
            // the library writes it and while it is read back.
            ScopedTempFolder folder(code);
            const std::string file = folder.File("temp.dat");
            if (getRaw(&info, file.c_str()) != 0) Fail(code);
            std::string document;
            if (!ReadJoinedLines(file, &document)) Fail(code);
            // The document's print purposes and output bins are extras: a
            // document the parser cannot take leaves the lists as they are.
            CPrintCapabilityParser().Parse(document.data(), document.size(), &lists);
        }

        const CAPABILITY_INFO& answer = *record.Get();
        // Copies take the place of the library's pointers, which end with the release below. A
        // null text becomes an empty one, so a pair with only one half is kept rather than
        // dropped.
        PrintCapabilityInfo kept;
        for (uint32_t i = 0; answer.physicalInputBinIds != nullptr && i < answer.physicalInputBinIdCount; ++i) {
            const BIN_VALUE& pair = answer.physicalInputBinIds[i];
            kept.physicalInputBinIds.push_back({pair.value ? pair.value : "", pair.bin ? pair.bin : ""});
        }
        for (uint32_t i = 0; answer.physicalInputBinLogicalNames != nullptr &&
                             i < answer.physicalInputBinLogicalNameCount;
             ++i) {
            const BIN_VALUE& pair = answer.physicalInputBinLogicalNames[i];
            kept.physicalInputBinLogicalNames.push_back({pair.value ? pair.value : "", pair.bin ? pair.bin : ""});
        }
        for (uint32_t i = 0; answer.rollMediaWidths.items != nullptr && i < answer.rollMediaWidths.count; ++i)
            kept.rollMediaWidths.push_back(answer.rollMediaWidths.items[i] ? answer.rollMediaWidths.items[i] : "");
        for (uint32_t i = 0; answer.paperSizes.items != nullptr && i < answer.paperSizes.count; ++i)
            kept.paperSizes.push_back(answer.paperSizes.items[i] ? answer.paperSizes.items[i] : "");
        capability->SetPrintCapability(kept, lists);

        // Released by hand because the result of the release counts too: a failure here fails the
        // call, though the capability has been set by then. The answer must not be read after this
        // line.
        if (record.ReleaseNow<uint32_t>([releaseInfo](CAPABILITY_INFO* r) { return releaseInfo(r); }) != 0)
            Fail(code);
    });
}

CONNECT_STATUS CPrinterConnector::GetPapersizeCap(const std::string& paperSize, PAPERSIZE_CAP* record)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_PAPERSIZE_CAPABILITY;
    return RunOperation("GetPapersizeCap", [&] {
        // An empty name is refused before the library is loaded.
        if (record == nullptr || paperSize.empty()) Fail(code);
        BoundLibrary print(LoadPrintLibrary(), code);
        auto* get = print.Get<decltype(PPGetPapersizeCap)>("PPGetPapersizeCap", code);
        const PrinterConnectInfo info = Record(*this, code);
        const std::string name = Wide(paperSize, code);
        // The library writes straight into the caller's record, so there is nothing to copy or
        // release afterwards.
        if (get(&info, name.c_str(), record) != 0) Fail(code);
    });
}

// A bin that no entry names is not an error: the call succeeds and leaves that output as it was,
// so the caller should set both texts beforehand.
CONNECT_STATUS CPrinterConnector::GetCurrentPaperTypeNames(const std::string& inputBin, std::string* paperType,
                                                           std::string* customPaperType)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_STATUS;
    return RunOperation("GetCurrentPaperTypeNames", [&] {
        if (paperType == nullptr || customPaperType == nullptr || inputBin.empty()) Fail(code);
        BoundLibrary print(LoadPrintLibrary(), code);
        auto* get = print.Get<decltype(PPGetStatusInfo)>("PPGetStatusInfo", code);
        auto* release = print.Get<decltype(PPReleaseStatusInfo)>("PPReleaseStatusInfo", code);
        const PrinterConnectInfo info = Record(*this, code);
        Released<STATUS_INFO> record([release](STATUS_INFO* r) { release(r); });
        // The bin's paper type is one of the current paper types (by the
        // bin they name): the input-bin status entries carry no paper type.
        uint32_t mask = PP_GET_STATUS_STATUS | PP_GET_STATUS_CURRENTPAPERTYPE | PP_GET_STATUS_INPUTBINSTATUS |
                        PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE;
        if (get(&info, record.Out(), &mask) != 0 || record.Get() == nullptr) Fail(code);
        const STATUS_INFO& answer = *record.Get();
        // The first entry for the bin wins: with A/plain, B/glossy and B/matte, bin B gives
        // "glossy".
        for (uint32_t i = 0; answer.currentPaperTypes != nullptr && i < answer.currentPaperTypeCount; ++i) {
            const BIN_VALUE& entry = answer.currentPaperTypes[i];
            if (Narrow(entry.bin, code) == inputBin) {
                *paperType = Narrow(entry.value != nullptr ? entry.value : "", code);
                break;
            }
        }
        // Searched on its own, whatever the first loop found, so a bin can get both names, one or
        // none.
        for (uint32_t i = 0;
             answer.currentCustomPaperTypes != nullptr && i < answer.currentCustomPaperTypeCount; ++i) {
            const BIN_VALUE& entry = answer.currentCustomPaperTypes[i];
            if (Narrow(entry.bin, code) == inputBin) {
                *customPaperType = Narrow(entry.value != nullptr ? entry.value : "", code);
                break;
            }
        }
    });
}

CONNECT_STATUS CPrinterConnector::GetCurrentPapersizeInfo(const std::string& physicalInputBin, std::string* sizeName,
                                                          int32_t* width, int32_t* height)
{
    return RunOperation("GetCurrentPapersizeInfo", [&] {
        if (sizeName == nullptr || width == nullptr || height == nullptr) Fail(CONNECT_ERR_STATUS);
        BoundLibrary print(LoadPrintLibrary(), CONNECT_ERR_STATUS);
        auto* get = print.Get<decltype(PPGetCurrentPapersizeInfo)>("PPGetCurrentPapersizeInfo", CONNECT_ERR_STATUS);
        const PrinterConnectInfo info = Record(*this, CONNECT_ERR_STATUS);
        // The bin name comes from the caller, so failing to convert it is reported as a parameter
        // error and not as a status error.
        const std::string bin = Wide(physicalInputBin, CONNECT_ERR_PARAMETER);
        CURRENT_PAPERSIZE_INFO current{};
        const uint32_t result = get(&info, bin.c_str(), &current);
        // Results 10 and 11 get a code of their own, which lets the caller tell a missing current
        // paper size from a failed query.
        if (result == 10 || result == 11) Fail(CONNECT_ERR_NO_CURRENT_PAPERSIZE);
        if (result != 0) Fail(CONNECT_ERR_STATUS);
        // The name sits in a fixed array. If it filled the array to the last byte, the conversion
        // would read on past the end without this zero.
        current.paperSize[sizeof current.paperSize - 1] = '\0';
        *sizeName = Narrow(current.paperSize, CONNECT_ERR_STATUS);
        *width = static_cast<int32_t>(current.width);
        *height = static_cast<int32_t>(current.height);
    });
}

// ---------------------------------------------------------------- maintenance

namespace {

// The printer's test patterns, copied out of the library's record.
MaintenanceCapabilityInfo ReadMaintenanceCapability(const CPrinterConnector& connector, CONNECT_STATUS code)
{
    // The caller passes the error code, so both maintenance queries below can share this function
    // and still choose what a failure is reported as.
    BoundLibrary maintenance(LoadMaintenanceLibrary(), code);
    auto* get = maintenance.Get<decltype(pmGetCapabilityInfo)>("pmGetCapabilityInfo", code);
    auto* release = maintenance.Get<decltype(pmReleaseCapabilityInfo)>("pmReleaseCapabilityInfo", code);
    PrinterConnectInfo info = Record(connector, code);
    Released<MAINT_CAP> record([release](MAINT_CAP* r) { release(r); });
    uint32_t flags = PM_CAP_TESTPRINT;
    if (get(&info, record.Out(), &flags) != 0 || record.Get() == nullptr) Fail(code);
    MaintenanceCapabilityInfo capability;
    const MAINT_CAP& answer = *record.Get();
    // The count is signed here: zero or a negative number means no pass at all.
    for (int32_t i = 0; answer.testPrints != nullptr && i < answer.testPrintCount; ++i) {
        const TESTPRINT_CAP& item = answer.testPrints[i];
        capability.items.push_back(
            {item.type, item.inputbin != nullptr ? item.inputbin : "", item.papersize != nullptr ? item.papersize : ""});
    }
    return capability;
}

}  // namespace

CONNECT_STATUS CPrinterConnector::GetMaintenanceCapabilityInfo(CPrinterCapabilityData* capability)
{
    return RunOperation("GetMaintenanceCapabilityInfo", [&] {
        if (capability == nullptr) Fail(CONNECT_ERR_MAINTENANCE_CAPABILITY);
        // The capability is read completely before it is set, so a failed read leaves the caller's
        // object unchanged.
        capability->SetMaintenanceCapability(ReadMaintenanceCapability(*this, CONNECT_ERR_MAINTENANCE_CAPABILITY));
    });
}

CONNECT_STATUS CPrinterConnector::GetMaintenanceCapability(bool* calibrationTarget)
{
    return RunOperation("GetMaintenanceCapability", [&] {
        if (calibrationTarget == nullptr) Fail(CONNECT_ERR_PARAMETER);
        // The range is a member taken directly from the returned temporary, which keeps the whole
        // temporary alive for the loop. Fetching the items through a function that returns a
        // reference would not do so before C++23.
        for (const MaintenanceCapabilityItem& item :
             ReadMaintenanceCapability(*this, CONNECT_ERR_MAINTENANCE_CAPABILITY).items) {
            // Only ever set to true: without a matching pattern the flag keeps its value, so the
            // caller has to start it at false.
            if (item.serviceType == kTestPrintCalibrationTarget) *calibrationTarget = true;
        }
    });
}

// ---------------------------------------------------------------- device

CONNECT_STATUS CPrinterConnector::GetHeadHeightName(std::map<int32_t, std::string>* names)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_DEVICE_CAPABILITY;
    return RunOperation("GetHeadHeightName", [&] {
        if (names == nullptr) Fail(code);
        BoundLibrary device(LoadDeviceLibrary(), code);
        auto* communicate = device.Get<decltype(PDSimpleCommunication)>("PDSimpleCommunication", code);
        const PrinterConnectInfo info = Record(*this, code);
        ScopedTempFolder folder(CONNECT_OK);  // its own code 38 passes through
        const std::string file = folder.File("temp.dat");
        // The answer arrives as a file, not in memory, which is why a folder is needed here.
        if (communicate(&info, "device", "GetCapability", nullptr, 0, file.c_str()) != 0) Fail(code);
        // Parsed into a map of its own and moved over at the end, so a document that fails to
        // parse leaves the caller's names as they were.
        HeadHeightNameMap parsed;
        if (ParseHeadHeightName(file, &parsed, kDeviceHeadHeightXPath, DeviceCapabilityNamespaces().c_str()) !=
            kDeviceCapabilityOk)
            Fail(code);
        *names = std::move(parsed);
    });
}

CONNECT_STATUS CPrinterConnector::GetDeviceId(std::string* deviceId)
{
    return RunOperation("GetDeviceId", [&] {
        // The steps report different codes here: missing output, library, connect record and query
        // can be told apart by the caller.
        if (deviceId == nullptr) Fail(CONNECT_ERR_NO_OUTPUT);
        BoundLibrary device(LoadDeviceLibrary(), CONNECT_ERR_LIBRARY);
        auto* get = device.Get<decltype(PDGetDeviceId)>("PDGetDeviceId", CONNECT_ERR_DEVICE_ID);
        const PrinterConnectInfo info = Record(*this, CONNECT_ERR_PARAMETER);
        constexpr uint32_t kUnits = 1024;
        // The library is told the size in units while the vector counts bytes, hence the factor.
        // Passing the byte count instead would allow writing past the end.
        std::vector<char> buffer(kUnits * kWideCharBytes, '\0');
        if (get(&info, buffer.data(), kUnits, 0) != 0) Fail(CONNECT_ERR_DEVICE_ID);
        // Makes sure that the copy below finds an end even when the answer fills the buffer.
        buffer.back() = '\0';
        *deviceId = buffer.data();
    });
}

CONNECT_STATUS CPrinterConnector::ReceivePrinterMacAddress(std::string* macAddress)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_MAC_ADDRESS;
    return RunOperation("ReceivePrinterMacAddress", [&] {
        if (macAddress == nullptr) Fail(code);
        BoundLibrary device(LoadDeviceLibrary(), code);
        auto* get = device.Get<decltype(PDGetMacAddress)>("PDGetMacAddress", code);
        auto* release = device.Get<decltype(PDReleaseMacAddress)>("PDReleaseMacAddress", code);
        const PrinterConnectInfo info = Record(*this, code);
        int32_t count = 0;
        // The count is captured by reference because the library writes it only in the call below;
        // a copy taken here would release the list with a count of 0.
        Released<PD_MAC_ADDRESS> list([release, &count](PD_MAC_ADDRESS* r) { release(r, count); });
        // At least one entry is required, which makes the access to element 0 valid. Further
        // addresses are ignored.
        if (get(&info, list.Out(), &count) != 0 || list.Get() == nullptr || count < 1) Fail(code);
        *macAddress = Narrow(list.Get()[0].address, code);
    });
}

CONNECT_STATUS CPrinterConnector::QuerySupportService(std::vector<std::string>* services)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_SUPPORT_INFO;
    return RunOperation("QuerySupportService", [&] {
        if (services == nullptr) Fail(code);
        BoundLibrary device(LoadDeviceLibrary(), code);
        auto* query = device.Get<decltype(PDQuerySupportService)>("PDQuerySupportService", code);
        auto* release = device.Get<decltype(PDReleaseSupportService)>("PDReleaseSupportService", code);
        const PrinterConnectInfo info = Record(*this, code);
        PD_SUPPORT_SERVICE answer{};
        // The library fills a record that lives on this stack frame, so the guard releases its
        // contents and not the record itself. It also runs when the query fails; the zeroed answer
        // then gives the release defined values to look at.
        struct Release {
            decltype(PDReleaseSupportService)* release;
            PD_SUPPORT_SERVICE* answer;
            ~Release() { release(answer); }
        } guard{release, &answer};
        // Emptied before the query, so a failed query leaves an empty list and not the earlier
        // services.
        services->clear();
        if (query(&info, &answer) != 0) Fail(code);
        for (int32_t i = 0; answer.names != nullptr && i < answer.count; ++i)
            services->push_back(Narrow(answer.names[i], code));
    });
}

// ---------------------------------------------------------------- temporary folders

int CreateUniqueTempFolder(std::string* folder)
{
    if (folder == nullptr) return CONNECT_ERR_TEMP_FOLDER;
    CNamedMutexLock lock;
    // The wait for the mutex is limited, and any outcome but kAcquired gives up without making a
    // folder. The caller's text is set only on success.
    if (lock.Lock(kTempFolderMutexName, kTempFolderMutexWaitMs) != CNamedMutexLock::kAcquired)
        return CONNECT_ERR_TEMP_FOLDER;
    // Made under its unique name in one step and private (0700): a name
    // freed and taken again would leave a moment for someone else's folder
    // or link to stand in for it.
    const std::optional<std::filesystem::path> made = platform::MakeUniqueTempFolder("mPC");
    if (!made) return CONNECT_ERR_TEMP_FOLDER;
    *folder = made->string();
    return 0;
}

bool DeleteFolderTree(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // is_directory follows links, so a link to a folder would pass for a folder. The second
        // test sends it to the plain removal, which deletes the link and leaves its target alone.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            // The contents go first, because remove takes only an empty folder. The first failure
            // ends the work and leaves the rest in place.
            if (!DeleteFolderTree(entry.path().string())) return false;
        } else if (!std::filesystem::remove(entry.path(), error)) {
            return false;
        }
    }
    // A folder that cannot be opened gives an empty range: the loop does not run and the error
    // shows up here, so a folder that does not exist returns false.
    if (error) return false;
    return std::filesystem::remove(folder, error);
}
