/*
 * Searches for printers over SNMP through a search library loaded at run time. One search() call
 * loads the library, creates an instance, sets timeout and community name, runs the blocking
 * search and releases everything again. During the search the library calls Notify for its
 * answers, with the thread's context as user pointer; Notify filters them, reports the printers
 * and counts them, and RunSearch turns that count into the result. cancel() comes from another
 * thread, so instanceMutex_ guards the instance against being destroyed under it.
 */
#include "src/pdiscovery/snmp_discovery.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "src/pdiscovery/device_id_1284.h"
#include "src/pdiscovery/printer_record.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace pdiscovery {

namespace {

constexpr int kTimeoutOption = QUNNSCH_OPT_TIMEOUT;
constexpr size_t kMaxCommunityBytes = QUNNSCH_MAX_COMMUNITY;
constexpr size_t kMaxAddressBytes = 255;
constexpr size_t kDeviceIdUnits = 1024;
// What deviceName holds besides its NUL.
constexpr size_t kModelUnits = sizeof(DiscoveredPrinterInfo::deviceName) / 3 - 1;

// Turns the library's code into the public one: -101 becomes 260, while an unlisted code such as
// -4 becomes PD_FAILED. Any result but 0 makes search() skip the search itself.
int MapCommunityResult(int result)
{
    switch (result) {
    case 0: return 0;
    case -1: return 257;
    case -2: return 258;
    case -3: return 259;
    case -101: return 260;
    case -102: return 261;
    default: return PD_FAILED;
    }
}

// F is deduced from the member passed as out, so the type declared there must match the exported
// function.
template <class F>
void Bind(platform::DynamicLibrary& library, const char* name, F*& out)
{
    out = library.Function<F>(name);
}

// A text of the search library's record: it must end inside its field;
// bytes that are no UTF-8 become U+FFFD, as the system code page's
// conversion replaces them.
template <size_t N>
bool FieldText(const char (&field)[N], std::string& out)
{
    // The search is bounded by N, so a field without a NUL is refused instead of being read past
    // its end.
    const void* end = std::memchr(field, '\0', N);
    if (end == nullptr) return false;
    out = platform::CodePageToUtf8(std::string_view(field, static_cast<const char*>(end) - field),
                                   platform::CodePage::Utf8);
    return true;
}

}  // namespace

// Gives null when the path or the library cannot be had. A missing function is no failure here;
// the users of the table test each pointer before calling it.
std::unique_ptr<CQunmnSchMng> CQunmnSchMng::Load()
{
    std::filesystem::path path;
    if (!admbase::getLibPath("qunidsd.dll", path)) {
        COMLIB_LOG('e', 0, "getLibPath() failed. dllPath[%s]", path.c_str());
        return nullptr;
    }
    platform::DynamicLibrary library;
    if (!library.Load(path)) return nullptr;
    SearchLibraryFunctions functions;
    Bind(library, "QUNNSCH_CreateInstance", functions.CreateInstance);
    Bind(library, "QUNNSCH_OptSetting", functions.OptSetting);
    Bind(library, "QUNNSCH_SetCommunityName", functions.SetCommunityName);
    Bind(library, "QUNNSCH_SetCommunityNameByFile", functions.SetCommunityNameByFile);
    Bind(library, "QUNNSCH_Search", functions.Search);
    Bind(library, "QUNNSCH_SearchByIpv6", functions.SearchByIpv6);
    Bind(library, "QUNNSCH_CancelSearch", functions.CancelSearch);
    Bind(library, "QUNNSCH_DestroyInstance", functions.DestroyInstance);
    // The object takes over the library handle along with the pointers, which are valid only while
    // the library stays loaded.
    return std::unique_ptr<CQunmnSchMng>(new CQunmnSchMng(std::move(library), functions));
}

CSnmpDiscovery::~CSnmpDiscovery()
{
    Release();
}

// Destroys the instance before the library that holds its code goes. Calling it twice is harmless:
// search() does so at its end, and the destructor again.
void CSnmpDiscovery::Release()
{
    {
        std::lock_guard<std::mutex> guard(instanceMutex_);
        if (instance_ != nullptr && library_ && library_->Functions().DestroyInstance != nullptr)
            library_->Functions().DestroyInstance(instance_);
        instance_ = nullptr;
    }
    // Needs no lock: with instance_ null, cancel() stops at its first test and does not touch
    // library_.
    library_.reset();
}

void CSnmpDiscovery::cancel()
{
    // Holding the mutex during CancelSearch makes Release wait, so the instance lives until the
    // call is done. A non-null instance_ implies a loaded library_, because search() sets the
    // library first.
    std::lock_guard<std::mutex> guard(instanceMutex_);
    if (instance_ != nullptr && library_->Functions().CancelSearch != nullptr)
        library_->Functions().CancelSearch(instance_);
}

int CSnmpDiscovery::SetCommunity(const SearchThreadContext& context)
{
    const SearchLibraryFunctions& functions = library_->Functions();
    // The library's own setting takes precedence; communityName is then not even looked at.
    if ((context.Flags() & PD_FLAG_COMMUNITY_FROM_FILE) != 0) {
        if (functions.SetCommunityNameByFile == nullptr) {
            COMLIB_LOG('e', PD_COMMUNITY_FUNCTION_MISSING, "GetProcAddress failed.");
            return PD_COMMUNITY_FUNCTION_MISSING;
        }
        return MapCommunityResult(functions.SetCommunityNameByFile(instance_));
    }
    const char* name = context.param->communityName;
    // Without a name the search goes on with the community the library already has.
    if (name == nullptr || name[0] == '\0') return 0;
    const std::string_view text(name);
    // The limit counts bytes, not characters, so a name with multi-byte characters reaches it
    // sooner.
    if (text.size() > kMaxCommunityBytes || !platform::IsValidUtf8(text)) {
        COMLIB_LOG('e', EINVAL, "failed to convert community name.");
        return PD_FAILED;
    }
    if (functions.SetCommunityName == nullptr) {
        COMLIB_LOG('e', PD_COMMUNITY_FUNCTION_MISSING, "GetProcAddress failed.");
        return PD_COMMUNITY_FUNCTION_MISSING;
    }
    return MapCommunityResult(functions.SetCommunityName(instance_, name));
}

int CSnmpDiscovery::RunSearch(SearchThreadContext& context)
{
    const SearchLibraryFunctions& functions = library_->Functions();
    // A search of the whole network runs twice, and the context's ipv6 tells the two apart: type 0
    // with ipv6 1 takes IPv6, type 0 with 0 takes IPv4. Types 1 and 2 decide by themselves.
    const bool ipv6 = context.SearchType() == PD_SEARCH_IPV6 ||
                      (context.SearchType() == PD_SEARCH_NETWORK && context.ipv6 != 0);
    auto* searchFunction = ipv6 ? functions.SearchByIpv6 : functions.Search;
    // Must be stored before the search starts, since Notify copies it into each record.
    context.portType.store(ipv6 ? PD_PORT_IPV6 : PD_PORT_IPV4);

    std::string address;
    const char* target = nullptr;
    // Type 0 keeps target null and ignores ipaddr.
    if (context.SearchType() != PD_SEARCH_NETWORK) {
        const char* ipaddr = context.param->ipaddr;
        const size_t length = ::strnlen(ipaddr, sizeof context.param->ipaddr);
        // A length equal to the field size means that no NUL was found. Of terminated texts, 255
        // bytes still pass and 256 do not.
        if (length == sizeof context.param->ipaddr || length > kMaxAddressBytes) {
            COMLIB_LOG('e', EINVAL, "fail wcstombs_s. ipaddr is %.*s", static_cast<int>(length), ipaddr);
            return PD_FAILED;
        }
        address.assign(ipaddr, length);
        // Types 1 and 2 need a target; an empty one ends here without a search.
        if (address.empty()) return context.Cancelled() ? PD_CANCELLED : PD_NOT_FOUND;
        target = address.c_str();
    }
    if (searchFunction == nullptr) {
        COMLIB_LOG('e', 0, "GetProcAddress failed.");
        return PD_FAILED;
    }
    // A cancel before the instance existed could not reach it.
    if (context.Cancelled()) return PD_CANCELLED;
    // The library counts every device that answered; found are only the
    // printers that were reported (ULVO printers with a usable record).
    searchFunction(instance_, target, &CSnmpDiscovery::Notify, &context);
    // A cancel outweighs printers already reported: three reports followed by a cancel still give
    // PD_CANCELLED.
    if (context.Cancelled()) return PD_CANCELLED;
    return context.reported.load() > 0 ? PD_FOUND : PD_NOT_FOUND;
}

void CSnmpDiscovery::search(SearchThreadContext* context)
{
    if (context == nullptr) return;
    library_ = loader_ ? loader_() : nullptr;
    void* instance = nullptr;
    if (library_ && library_->Functions().CreateInstance != nullptr) instance = library_->Functions().CreateInstance();
    if (instance == nullptr) {
        COMLIB_LOG('e', PD_FAILED, "m_pQunmnSchInstance is NULL.");
        context->result.store(PD_FAILED);
        Release();
        return;
    }
    {
        // Publishes the instance to cancel(). This thread reads instance_ without the lock
        // afterwards, as no other thread changes it.
        std::lock_guard<std::mutex> guard(instanceMutex_);
        instance_ = instance;
    }
    const SearchLibraryFunctions& functions = library_->Functions();
    // Has to precede the search it applies to; the value is in milliseconds.
    if (functions.OptSetting != nullptr) functions.OptSetting(instance_, kTimeoutOption, context->searchTimeout);

    int result = 0;
    if ((context->Flags() & PD_FLAG_SET_COMMUNITY) != 0) result = SetCommunity(*context);
    if (result == 0) result = RunSearch(*context);

    // The result is stored before finished, so a thread that sees finished set reads the final
    // result.
    context->result.store(result);
    COMLIB_LOG('i', static_cast<uint32_t>(result), "search completed.");
    context->finished.store(1);
    Release();
}

// Handles one answer of the library. It returns 0 on every path, so a dropped printer looks the
// same to the library as a reported one.
int CSnmpDiscovery::Notify(void* contextPointer, const QUNNSCH_PRINTER_INFO* printer)
{
    auto* context = static_cast<SearchThreadContext*>(contextPointer);
    if (context == nullptr || printer == nullptr || context->foundCallback == nullptr || context->lock == nullptr) {
        COMLIB_LOG('e', 0, "parameter error");
        return 0;
    }
    // The IPv4 and IPv6 threads share this lock. It is held through the found callback, so a slow
    // callback also holds up the other family's reports.
    std::lock_guard<std::mutex> guard(*context->lock);
    COMLIB_LOG('i', 0, "notify from seach library");

    // Zeroing supplies the fields not set below: portName2, reserved and extraValue.
    DiscoveredPrinterInfo info{};
    std::string serial;
    std::string model;
    std::string address;
    std::string deviceId;
    if (!FieldText(printer->serialNumber, serial) || !CopyToField(serial, info.serialNumber)) {
        COMLIB_LOG('e', EINVAL, "fail convert wide char serialNumberStr_ (%.*s)",
                   static_cast<int>(sizeof printer->serialNumber), printer->serialNumber);
        return 0;
    }
    // The search library keeps more of a model name than the record holds:
    // a long name is cut to the record, not a reason to drop the printer.
    if (!FieldText(printer->modelName, model) ||
        !CopyToField(platform::Utf8PrefixByUtf16Units(model, kModelUnits), info.deviceName)) {
        COMLIB_LOG('e', EINVAL, "fail convert wide char modelName_ (%.*s)",
                   static_cast<int>(sizeof printer->modelName), printer->modelName);
        return 0;
    }
    if (!FieldText(printer->address, address) || !CopyToField(address, info.port)) {
        COMLIB_LOG('e', EINVAL, "fail convert wide char ipAddressStr_ (%.*s)",
                   static_cast<int>(sizeof printer->address), printer->address);
        return 0;
    }
    // At most 1023 units pass, which leaves room for a NUL within 1024.
    if (!FieldText(printer->deviceId, deviceId) || platform::Utf16Length(deviceId) >= kDeviceIdUnits) {
        COMLIB_LOG('e', EINVAL, "fail convert wide char deviceId_ (%.*s)",
                   static_cast<int>(sizeof printer->deviceId), printer->deviceId);
        return 0;
    }
    info.portType = context->portType.load();
    LogPrinterInfo(info, deviceId);

    CDeviceID1284 parsed;
    parsed.Parse(deviceId.c_str());
    // The list belongs to this function and is freed on each later path.
    DeviceIdKeyList* keys = BuildDeviceIdKeyList(parsed.Fields());
    if (keys == nullptr) {
        COMLIB_LOG('e', 0, "invalid device id");
        return 0;
    }
    if (!parsed.IsUlvoPrinter()) {
        COMLIB_LOG('i', 0, "not ulvo printer");
        FreeDeviceIdKeyList(&keys);
        return 0;
    }
    info.reserved2 = -1;
    info.isPortType1 = info.portType == PD_PORT_IPV4 ? 1 : 0;
    info.searchValue = printer->number;
    info.deviceIdKeys = keys;
    // Counts the printer even if Report then holds it back because the call has closed.
    context->reported.fetch_add(1);
    context->Report(&info, 1);
    // The record's deviceIdKeys dangles from here on, so a callback that wants to keep the keys
    // must copy them.
    FreeDeviceIdKeyList(&keys);
    return 0;
}

}  // namespace pdiscovery
