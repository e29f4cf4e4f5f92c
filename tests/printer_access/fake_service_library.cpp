// One stand-in for every library the printer connector, raw port access and
// discovery bind: it records each call with the connect record it was given
// and answers what the test configured. Built under each library's name;
// each copy keeps its own state, which a test reaches through the Fake*
// functions while it holds the same library loaded.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/device/qunbclDevice.h"
#include "outside/mpu/qunmpu.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/pdiscovery/qunbclPDiscovery.h"
#include "src/quibprint/qunbclPrint.h"

// C linkage keeps the plain names that a lookup by string needs, and default visibility exports
// them even where the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Not recursive: a function that runs while Call holds it, such as ResultOf, must not lock it
// again.
std::mutex g_mutex;
std::map<std::string, long> g_results;    // function -> result
// The keys name an answer, such as "state" or "services", and not a function.
std::map<std::string, std::string> g_texts;  // canned outputs
std::string g_log;

long ResultOf(const std::string& function)
{
    // A function without a configured result answers 0, so a test has to set just the failures it
    // wants.
    auto found = g_results.find(function);
    return found == g_results.end() ? 0 : found->second;
}

std::string Text(const std::string& key, const std::string& fallback = "")
{
    // The fallback applies to keys that were not set. An empty text set by a test is returned as
    // it is, which is how a test asks for an empty list.
    auto found = g_texts.find(key);
    return found == g_texts.end() ? fallback : found->second;
}

// Appends one line: the function, then the connect record if there is one, then the arguments,
// with bars between. A connect record adds port type, address, value3 and value4, the two retry
// numbers and the extension version. Without one the line is just "puClose|" plus arguments, so a
// bar follows the name in either case, and FakeLibraries::Calls finds calls by that.
long Call(const char* function, const PrinterConnectInfo* connect, const std::string& arguments = "")
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log += function;
    if (connect != nullptr) {
        g_log += "|" + std::to_string(connect->portTypeWord) + "|" + connect->address + "|" +
                 std::to_string(connect->value3) + "," + std::to_string(connect->value4) + "|" +
                 std::to_string(connect->retryCount) + "," + std::to_string(connect->retryTiming) + "|" +
                 std::to_string(connect->extensionVersion);
        // The extension is optional; when present, its three numbers follow the version after a
        // colon.
        if (connect->extension != nullptr)
            g_log += ":" + std::to_string(connect->extension->extensionValue) + "," +
                     std::to_string(connect->extension->retryCount) + "," +
                     std::to_string(connect->extension->retryIntervalMs);
    }
    g_log += "|" + arguments + "\n";
    // The result is looked up after the line is written, so calls that are set to fail are
    // recorded too.
    return ResultOf(function);
}

char* Dup(const std::string& text)
{
    // Allocated with malloc because the release functions below use free; the extra byte holds the
    // terminator.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string Str(const char* text)
{
    // Building a std::string from a null pointer is undefined, and the log should show that null
    // was passed.
    return text != nullptr ? text : "(null)";
}

void WriteFile(const char* path, const std::string& bytes)
{
    if (path == nullptr) return;
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// ---- control ----
FAKE_EXPORT void FakeReset()
{
    // The copy keeps its state as long as it stays loaded, so results, texts and log of an earlier
    // test would otherwise carry over.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results.clear();
    g_texts.clear();
    g_log.clear();
}
FAKE_EXPORT void FakeSetResult(const char* function, long result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The result holds for every later call of the function until it is set again or reset.
    g_results[function] = result;
}
FAKE_EXPORT void FakeSetText(const char* key, const char* value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts[key] = value;
}
FAKE_EXPORT const char* FakeLog()
{
    // The pointer leads into the log itself and may dangle after the next recorded call, so the
    // caller should copy the text at once, as FakeLibraries::Log does.
    return g_log.c_str();
}

// ---- print ----
FAKE_EXPORT uint32_t PPGetStatusInfo(const PrinterConnectInfo* connect, STATUS_INFO** out, uint32_t* flags)
{
    // The flags are recorded before they are overwritten. The "status_mask" text replaces them in
    // the answer; without it they come back unchanged.
    const long result = Call("PPGetStatusInfo", connect, std::to_string(*flags));
    // On failure neither the output pointer nor the flags are touched, so there is nothing to
    // release.
    if (result != 0) return static_cast<uint32_t>(result);
    // Zeroed memory leaves every field that is not set below null or 0.
    auto* info = static_cast<STATUS_INFO*>(std::calloc(1, sizeof(STATUS_INFO)));
    info->status = Dup(Text("state", "idle"));
    info->markers = static_cast<MARKER_INFO*>(std::calloc(2, sizeof(MARKER_INFO)));
    info->markerCount = 2;
    info->markers[0].color = Dup("cyan");
    info->markers[0].level = 40;
    info->markers[1].color = Dup("black");
    info->markers[1].level = 75;
    info->currentPaperTypes = static_cast<BIN_VALUE*>(std::calloc(1, sizeof(BIN_VALUE)));
    info->currentPaperTypeCount = 1;
    info->currentPaperTypes[0] = {Dup("plain"), Dup("roll1")};
    info->currentCustomPaperTypes = static_cast<BIN_VALUE*>(std::calloc(1, sizeof(BIN_VALUE)));
    info->currentCustomPaperTypeCount = 1;
    info->currentCustomPaperTypes[0] = {Dup("custom-media-type-oxlen-A"), Dup("roll1")};
    *out = info;
    *flags = static_cast<uint32_t>(std::strtoul(Text("status_mask", std::to_string(*flags)).c_str(), nullptr, 10));
    return 0;
}
FAKE_EXPORT uint32_t PPReleaseStatusInfo(STATUS_INFO* info)
{
    // Recorded before the null check, so that a test sees the release call even when there was
    // nothing to free.
    Call("PPReleaseStatusInfo", nullptr);
    if (info == nullptr) return 0;
    std::free(info->status);
    for (uint32_t i = 0; i < info->markerCount; ++i) std::free(info->markers[i].color);
    std::free(info->markers);
    // The counts of these two lists are not consulted: each has exactly the one entry that
    // PPGetStatusInfo gave it. Adding an entry there needs a loop here.
    for (BIN_VALUE* list : {info->currentPaperTypes, info->currentCustomPaperTypes}) {
        std::free(list[0].value);
        std::free(list[0].bin);
        std::free(list);
    }
    std::free(info);
    return 0;
}
FAKE_EXPORT uint32_t PPGetCapabilityInfo(const PrinterConnectInfo* connect, CAPABILITY_INFO** out, uint32_t* flags)
{
    const long result = Call("PPGetCapabilityInfo", connect, std::to_string(*flags));
    if (result != 0) return static_cast<uint32_t>(result);
    auto* info = static_cast<CAPABILITY_INFO*>(std::calloc(1, sizeof(CAPABILITY_INFO)));
    info->paperSizes.items = static_cast<char**>(std::calloc(1, sizeof(char*)));
    info->paperSizes.items[0] = Dup("A4");
    info->paperSizes.count = 1;
    *out = info;
    return 0;
}
FAKE_EXPORT uint32_t PPReleaseCapabilityInfo(CAPABILITY_INFO* info)
{
    // Unlike PPReleaseStatusInfo, this returns the configured result. The memory is freed either
    // way, so a test can make the release fail without leaking.
    const long result = Call("PPReleaseCapabilityInfo", nullptr);
    if (info != nullptr) {
        // Frees the single paper size that PPGetCapabilityInfo allocates.
        std::free(info->paperSizes.items[0]);
        std::free(info->paperSizes.items);
        std::free(info);
    }
    return static_cast<uint32_t>(result);
}
FAKE_EXPORT uint32_t PPGetCapabilities(const PrinterConnectInfo* connect, uint32_t mask[2], IString** out,
                                       uint32_t* count)
{
    // Both words of the mask are recorded, as "first,second".
    const long result = Call("PPGetCapabilities", connect, std::to_string(mask[0]) + "," + std::to_string(mask[1]));
    if (result != 0) return static_cast<uint32_t>(result);
    auto* values = static_cast<IString*>(std::calloc(2, sizeof(IString)));
    values[0] = {Dup("0,5,10"), 0, 8};
    values[1] = {Dup("1,2"), 0, 16};
    *out = values;
    *count = 2;
    return 0;
}
FAKE_EXPORT uint32_t PPReleaseIString(IString* values, uint32_t count)
{
    Call("PPReleaseIString", nullptr);
    // The null check is part of the loop condition, so a null array is accepted whatever the count
    // says.
    for (uint32_t i = 0; values != nullptr && i < count; ++i) std::free(values[i].value);
    std::free(values);
    return 0;
}
FAKE_EXPORT uint32_t PPGetCapabilityRaw(const PrinterConnectInfo* connect, const char* path)
{
    const long result = Call("PPGetCapabilityRaw", connect);
    // The file is written only on success; after a configured failure the path is left as it was.
    if (result == 0) WriteFile(path, Text("capability_raw", "<cmd>\n<print_purpose>photo</print_purpose>\n</cmd>\n"));
    return static_cast<uint32_t>(result);
}
FAKE_EXPORT uint32_t PPGetPapersizeCap(const PrinterConnectInfo* connect, const char* name, PAPERSIZE_CAP* out)
{
    const long result = Call("PPGetPapersizeCap", connect, Str(name));
    if (result == 0) {
        // Every number apart, so that a test sees which one went where.
        *out = PAPERSIZE_CAP{{2100, 2970}, {2040, 2910}, {2100, 2970}, {0, 0}, {11, 12, 13, 14}, {21, 22, 23, 24}, {}};
    }
    return static_cast<uint32_t>(result);
}
FAKE_EXPORT uint32_t PPGetCurrentPapersizeInfo(const PrinterConnectInfo* connect, const char* bin,
                                               CURRENT_PAPERSIZE_INFO* out)
{
    const long result = Call("PPGetCurrentPapersizeInfo", connect, Str(bin));
    // On failure the caller's record stays untouched.
    if (result == 0) {
        out->width = 210;
        out->height = 297;
        std::strcpy(out->paperSize, "A4");
    }
    return static_cast<uint32_t>(result);
}

// ---- maintenance ----
FAKE_EXPORT int pmGetCapabilityInfo(PrinterConnectInfo* connect, MAINT_CAP** cap, uint32_t* flags)
{
    const long result = Call("pmGetCapabilityInfo", connect, std::to_string(*flags));
    if (result != 0) return static_cast<int>(result);
    auto* record = static_cast<MAINT_CAP*>(std::calloc(1, sizeof(MAINT_CAP)));
    const std::string types = Text("testprint_types", "13,15");
    int count = 0;
    // The number of types is the number of commas plus one, so "13,15" gives 2; the empty text is
    // handled apart and gives 0.
    for (char c : types) count += c == ',' ? 1 : 0;
    count = types.empty() ? 0 : count + 1;
    // One spare entry, so that calloc is not asked for zero elements, for which it may return
    // null.
    record->testPrints = static_cast<TESTPRINT_CAP*>(std::calloc(count + 1, sizeof(TESTPRINT_CAP)));
    record->testPrintCount = count;
    const char* at = types.c_str();
    for (int i = 0; i < count; ++i) {
        // strtol moves the pointer to the first character after the number. With "13,15" the first
        // pass reads 13 and steps over the comma, and the second reads 15 and stops at the end.
        record->testPrints[i].type = static_cast<int32_t>(std::strtol(at, const_cast<char**>(&at), 10));
        if (*at == ',') ++at;
        record->testPrints[i].inputbin = Dup("roll1");
        record->testPrints[i].papersize = Dup("A4");
    }
    *cap = record;
    return 0;
}
FAKE_EXPORT void pmReleaseCapabilityInfo(MAINT_CAP* cap)
{
    Call("pmReleaseCapabilityInfo", nullptr);
    if (cap == nullptr) return;
    // The count covers the filled entries; the spare one owns no strings.
    for (int i = 0; i < cap->testPrintCount; ++i) {
        std::free(cap->testPrints[i].inputbin);
        std::free(cap->testPrints[i].papersize);
    }
    std::free(cap->testPrints);
    std::free(cap);
}
FAKE_EXPORT int pmTestPrint(PrinterConnectInfo* connect, const TESTPRINT_PARAM* param, char** jobId, int* response,
                            const ProgressCallbackInfo*)
{
    // The detail block is read without a check, so a caller has to supply both the parameter and
    // its detail.
    const TESTPRINT_PARAM_EX& block = *param->detail;
    // The job id below is allocated whatever the result, and pmReleaseJobID is what frees it.
    const long result = Call("pmTestPrint", connect,
                             std::to_string(block.type) + "," + block.papertype + "," + block.custom_papertype + "," +
                                 block.inputbin + "," + std::to_string(block.temp_buffer) + "," + Str(block.papersize));
    *jobId = Dup("00001001");
    *response = 0;
    return static_cast<int>(result);
}
FAKE_EXPORT void pmReleaseJobID(char* jobId)
{
    // The id has to be recorded before it is freed.
    Call("pmReleaseJobID", nullptr, Str(jobId));
    std::free(jobId);
}
FAKE_EXPORT int pmCancelJob(PrinterConnectInfo* connect, const char* jobId, int*)
{
    // The last output is left unwritten, so a caller sees there whatever it put in.
    return static_cast<int>(Call("pmCancelJob", connect, Str(jobId)));
}
FAKE_EXPORT int pmGetJobExecStatus(PrinterConnectInfo* connect, const char* jobId, int* status, int*)
{
    *status = 10;
    // The status above is set before the result is known, so it changes even when the call is set
    // to fail.
    return static_cast<int>(Call("pmGetJobExecStatus", connect, Str(jobId)));
}
FAKE_EXPORT int pmGetTestPrintSyncType(PrinterConnectInfo* connect, int* syncType)
{
    const long result = Call("pmGetTestPrintSyncType", connect, std::to_string(*syncType));
    const std::string value = Text("sync_type");
    // Without the "sync_type" text the caller's own value stays, which lets a test check what the
    // caller started with.
    if (!value.empty()) *syncType = std::atoi(value.c_str());
    return static_cast<int>(result);
}

// ---- media ----
FAKE_EXPORT uint32_t ReceiveMitFormatVersion(const PrinterConnectInfo* connect, char* buffer, uint32_t* size)
{
    const long result = Call("ReceiveMitFormatVersion", connect, std::to_string(*size));
    // Needs room for five bytes, the terminator included; the size is recorded but not changed.
    if (result == 0) std::strcpy(buffer, "0102");
    return static_cast<uint32_t>(result);
}
FAKE_EXPORT uint32_t ReceiveConversionGroup(const PrinterConnectInfo* connect, uint32_t* value)
{
    *value = 7;
    // The value above is stored on failure as well, so a caller has to go by the result.
    return static_cast<uint32_t>(Call("ReceiveConversionGroup", connect));
}
FAKE_EXPORT uint32_t ReceiveCalibrationLinkGroup(const PrinterConnectInfo* connect, uint32_t* value)
{
    *value = 9;
    // A different number from the conversion group, so that a test notices if the two are swapped.
    return static_cast<uint32_t>(Call("ReceiveCalibrationLinkGroup", connect));
}
FAKE_EXPORT uint32_t ReceivePopHeader(const PrinterConnectInfo* connect, const char* path, int32_t temp)
{
    // Just the arguments are recorded. No file appears at the path, so a test that needs one has
    // to put it there.
    return static_cast<uint32_t>(Call("ReceivePopHeader", connect, Str(path) + "," + std::to_string(temp)));
}
FAKE_EXPORT uint32_t ReceiveMitMapFile(const PrinterConnectInfo* connect, const char* path)
{
    return static_cast<uint32_t>(Call("ReceiveMitMapFile", connect, Str(path)));
}
FAKE_EXPORT uint32_t ReceiveMiniPOP(const PrinterConnectInfo* connect, const char* path, const char* key)
{
    return static_cast<uint32_t>(Call("ReceiveMiniPOP", connect, Str(path) + "," + Str(key)));
}
using FakeQualityEntry = MINIPOP_INFO_EX;
FAKE_EXPORT uint32_t ReceiveMediaQualityParamFiles(const PrinterConnectInfo* connect, const char* dir,
                                                   FakeQualityEntry** out, int32_t* count)
{
    // The entries are handed out even when the result is a failure, so they need releasing in that
    // case too.
    const long result = Call("ReceiveMediaQualityParamFiles", connect, Str(dir));
    auto* entries = static_cast<FakeQualityEntry*>(std::calloc(2, sizeof(FakeQualityEntry)));
    entries[0] = {1, 2, 0x10AB, 3, Dup("0102"), 4, Dup("miniPOP_A")};
    // Differs from the first entry just in its missing directory name, to exercise callers with a
    // null there.
    entries[1] = {1, 2, 0x10AB, 3, Dup("0102"), 4, nullptr};
    *out = entries;
    *count = 2;
    return static_cast<uint32_t>(result);
}
FAKE_EXPORT void ReleaseMiniPopInfoEx(FakeQualityEntry* entries, int32_t count)
{
    // The count is recorded so that a test can compare it with the one handed out.
    Call("ReleaseMiniPopInfoEx", nullptr, std::to_string(count));
    for (int32_t i = 0; entries != nullptr && i < count; ++i) {
        std::free(entries[i].miniPopPrefix);
        std::free(entries[i].miniPopDirName);
    }
    std::free(entries);
}
FAKE_EXPORT uint32_t SendPopHeader(const PrinterConnectInfo* connect, const char* path)
{
    return static_cast<uint32_t>(Call("SendPopHeader", connect, Str(path)));
}
FAKE_EXPORT uint32_t SendMediaData(const PrinterConnectInfo* connect, const char* miniPop, const char* popHeader,
                                   const char* key)
{
    return static_cast<uint32_t>(Call("SendMediaData", connect, Str(miniPop) + "," + Str(popHeader) + "," + Str(key)));
}
FAKE_EXPORT uint32_t SendTempMediaData(const PrinterConnectInfo* connect, const char* miniPop, const char* popHeader,
                                       const char* key)
{
    return static_cast<uint32_t>(
        Call("SendTempMediaData", connect, Str(miniPop) + "," + Str(popHeader) + "," + Str(key)));
}
FAKE_EXPORT uint32_t SendMediaDataList(const PrinterConnectInfo* connect, const MEDIA_DATA_ITEM* items, uint32_t count)
{
    // Of the whole list just the first paper type is recorded, and the items are not read when the
    // count is 0.
    return static_cast<uint32_t>(
        Call("SendMediaDataList", connect, std::to_string(count) + "," + Str(count > 0 ? items[0].paperType : nullptr)));
}
FAKE_EXPORT uint32_t GetAvailableOperationFormat(const PrinterConnectInfo* connect, OPERATION_FORMAT** out,
                                                 uint32_t* count)
{
    const long result = Call("GetAvailableOperationFormat", connect);
    if (result != 0) return static_cast<uint32_t>(result);
    const std::string operations = Text("operations", "ulvo:SendData,ulvo:ReceiveData,ulvo:GetCapability");
    const std::string formats = Text("formats", "media_block_header_all,mask");
    auto* entries = static_cast<OPERATION_FORMAT*>(std::calloc(1, sizeof(OPERATION_FORMAT)));
    // One entry per operation, the formats with the first.
    size_t n = 0;
    // At most eight operations are taken; further ones in the text are dropped.
    std::string names[8];
    // Splits at commas. A trailing comma adds no empty name, because the start then equals the
    // length and the loop ends; an empty text gives no entries at all.
    for (size_t start = 0; start < operations.size() && n < 8;) {
        size_t comma = operations.find(',', start);
        names[n++] = operations.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    entries = static_cast<OPERATION_FORMAT*>(std::realloc(entries, (n + 1) * sizeof(OPERATION_FORMAT)));
    // realloc does not clear the memory it adds, and the release function depends on unused format
    // lists being null with a count of 0.
    std::memset(entries, 0, (n + 1) * sizeof(OPERATION_FORMAT));
    for (size_t i = 0; i < n; ++i) entries[i].operation = Dup(names[i]);
    // The formats belong to the first entry, so without any operation there is nowhere to put
    // them.
    if (n > 0 && !formats.empty()) {
        // The four slots match the limit of the loop below; change both together.
        entries[0].formats = static_cast<char**>(std::calloc(4, sizeof(char*)));
        size_t k = 0;
        for (size_t start = 0; start < formats.size() && k < 4;) {
            size_t comma = formats.find(',', start);
            entries[0].formats[k++] =
                Dup(formats.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        entries[0].formatCount = static_cast<uint32_t>(k);
    }
    *out = entries;
    *count = static_cast<uint32_t>(n);
    return 0;
}
FAKE_EXPORT void ReleaseAvailableOperationFormat(OPERATION_FORMAT* entries, uint32_t count)
{
    Call("ReleaseAvailableOperationFormat", nullptr, std::to_string(count));
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        std::free(entries[i].operation);
        // Entries without formats have a count of 0, so the loop does nothing for them, and
        // freeing their null list is harmless.
        for (uint32_t k = 0; k < entries[i].formatCount; ++k) std::free(entries[i].formats[k]);
        std::free(entries[i].formats);
    }
    std::free(entries);
}
FAKE_EXPORT uint32_t ReceiveCalibrationInfo(const PrinterConnectInfo* connect, CALIBRATION_INFO** out, int32_t* count)
{
    const long result = Call("ReceiveCalibrationInfo", connect);
    if (result != 0) return static_cast<uint32_t>(result);
    auto* entries = static_cast<CALIBRATION_INFO*>(std::calloc(1, sizeof(CALIBRATION_INFO)));
    entries[0].executed_media = Dup("plain");
    *out = entries;
    *count = 1;
    return 0;
}
FAKE_EXPORT uint32_t ReleaseCalibrationInfo(CALIBRATION_INFO* entries, int32_t)
{
    Call("ReleaseCalibrationInfo", nullptr);
    // The count is ignored because ReceiveCalibrationInfo hands out a single entry.
    if (entries != nullptr) std::free(entries[0].executed_media);
    std::free(entries);
    return 0;
}
FAKE_EXPORT uint32_t pmdReceiveData(const PrinterConnectInfo* connect, const char* format, const PMD_PARAM* params,
                                    uint32_t count, const char* path)
{
    // Of the parameters just their presence is recorded, as "null" or "params", next to the count.
    return static_cast<uint32_t>(Call("pmdReceiveData", connect,
                                      Str(format) + "," + (params == nullptr ? "null" : "params") + "," +
                                          std::to_string(count) + "," + Str(path)));
}
FAKE_EXPORT uint32_t ReceiveLFAdjustResult(const PrinterConnectInfo* connect, const char* path)
{
    return static_cast<uint32_t>(Call("ReceiveLFAdjustResult", connect, Str(path)));
}
FAKE_EXPORT uint32_t ReceiveCreateCalibTargetResult(const PrinterConnectInfo* connect, const char* path,
                                                    const char* name)
{
    return static_cast<uint32_t>(Call("ReceiveCreateCalibTargetResult", connect, Str(path) + "," + Str(name)));
}

// ---- device ----
FAKE_EXPORT int PDGetDeviceId(const PrinterConnectInfo* connect, char* buffer, uint32_t size, uint32_t flags)
{
    const long result = Call("PDGetDeviceId", connect, std::to_string(size) + "," + std::to_string(flags));
    if (result == 0) std::strcpy(buffer, Text("device_id", "MFG:Oxlen;MDL:SC-T9;CMD:ulvo,PJL;SN:X1;").c_str());
    return static_cast<int>(result);
}
FAKE_EXPORT int PDGetMacAddress(const PrinterConnectInfo* connect, PD_MAC_ADDRESS** list, int32_t* count)
{
    const long result = Call("PDGetMacAddress", connect);
    // Allocated before the result is considered, so even a failing call hands out a list that has
    // to be released.
    auto* entries = static_cast<PD_MAC_ADDRESS*>(std::calloc(1, sizeof(PD_MAC_ADDRESS)));
    entries[0] = {Dup("wired"), Dup("00:26:AB:5C:10:7E")};
    *list = entries;
    *count = 1;
    return static_cast<int>(result);
}
FAKE_EXPORT void PDReleaseMacAddress(PD_MAC_ADDRESS* list, int32_t count)
{
    Call("PDReleaseMacAddress", nullptr, std::to_string(count));
    for (int32_t i = 0; list != nullptr && i < count; ++i) {
        std::free(list[i].interfaceName);
        std::free(list[i].address);
    }
    std::free(list);
}
FAKE_EXPORT int PDQuerySupportService(const PrinterConnectInfo* connect, PD_SUPPORT_SERVICE* out)
{
    const long result = Call("PDQuerySupportService", connect);
    const std::string services = Text("services", "media,maintenance");
    int count = 0;
    // Room for four names, the same limit as in the loop; more services in the text are dropped.
    out->names = static_cast<char**>(std::calloc(4, sizeof(char*)));
    for (size_t start = 0; start < services.size() && count < 4;) {
        size_t comma = services.find(',', start);
        out->names[count++] = Dup(services.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out->count = count;
    return static_cast<int>(result);
}
FAKE_EXPORT void PDReleaseSupportService(PD_SUPPORT_SERVICE* services)
{
    Call("PDReleaseSupportService", nullptr);
    // The record itself belongs to the caller, so just its contents are freed. Clearing it
    // afterwards leaves a count of 0 and a null list.
    for (int32_t i = 0; i < services->count; ++i) std::free(services->names[i]);
    std::free(services->names);
    *services = PD_SUPPORT_SERVICE{};
}
FAKE_EXPORT int PDSimpleCommunication(const PrinterConnectInfo* connect, const char* service, const char* operation,
                                      const void*, uint32_t, const char* path)
{
    // The request body is not recorded, just the service and operation. The answer file is written
    // only on success.
    const long result = Call("PDSimpleCommunication", connect, Str(service) + "," + Str(operation));
    if (result == 0) WriteFile(path, Text("device_answer", "<cmd/>"));
    return static_cast<int>(result);
}

// ---- USB port ----
namespace {
int g_usbWrites = 0;
}
FAKE_EXPORT PU_HANDLE puOpen(const char*)
{
    // Gives no port and leaves no record; ports are opened through puOpenPort.
    return nullptr;
}
FAKE_EXPORT PU_HANDLE puOpenPort(const char* name, uint32_t)
{
    const long result = Call("puOpenPort", nullptr, Str(name));
    // Failure is reported through errno with a null handle, so the result a test sets here is the
    // errno value the caller will see.
    if (result != 0) {
        errno = static_cast<int>(result);
        return nullptr;
    }
    g_usbWrites = 0;
    return reinterpret_cast<PU_HANDLE>(0x1);
}
FAKE_EXPORT int puClose(PU_HANDLE)
{
    Call("puClose", nullptr);
    return 1;
}
// "usb_write": per write, "all" (everything), "half" (half of it), "busy",
// "more" (one byte more than asked).
FAKE_EXPORT int puWrite(PU_HANDLE, const void*, uint32_t size, uint32_t* written, uint32_t timeoutMs)
{
    Call("puWrite", nullptr, std::to_string(size) + "," + std::to_string(timeoutMs));
    const std::string mode = Text("usb_write", "all");
    ++g_usbWrites;
    // A busy write leaves the written count untouched; the caller learns the reason from errno.
    if (mode == "busy") {
        errno = PU_ERROR_BUSY;
        return 0;
    }
    // A single byte is written whole, because half of it would be 0 and a caller that loops until
    // everything is sent would not finish. Ten bytes go out as 5, 2, 1, 1 and 1.
    if (mode == "half" && size > 1) *written = size / 2;
    else if (mode == "more") *written = size + 1;
    else *written = size;
    return 1;
}
FAKE_EXPORT int puInputPrime(PU_HANDLE)
{
    return 1;
}

// ---- network port ----
FAKE_EXPORT PU2_HANDLE pu2Open(void)
{
    Call("pu2Open", nullptr);
    // A marker that is not null, like the USB one. The result of Call is dropped, so opening
    // cannot be made to fail through FakeSetResult.
    return reinterpret_cast<PU2_HANDLE>(0x2);
}
FAKE_EXPORT int pu2Close(PU2_HANDLE)
{
    return static_cast<int>(Call("pu2Close", nullptr));
}
FAKE_EXPORT int pu2SetIF(PU2_HANDLE, int32_t type)
{
    return static_cast<int>(Call("pu2SetIF", nullptr, std::to_string(type)));
}
FAKE_EXPORT int pu2SetIP(PU2_HANDLE, const char* address)
{
    return static_cast<int>(Call("pu2SetIP", nullptr, Str(address)));
}
FAKE_EXPORT int pu2SetPrinterName(PU2_HANDLE, const char*)
{
    // Accepted without a record, so a test cannot see this call in the log.
    return 0;
}
FAKE_EXPORT int pu2SetUrl(PU2_HANDLE, const char* url)
{
    return static_cast<int>(Call("pu2SetUrl", nullptr, Str(url)));
}
FAKE_EXPORT int pu2SetTimeout(PU2_HANDLE, int32_t kind, uint32_t seconds)
{
    // The call is recorded, but a configured result has no effect.
    Call("pu2SetTimeout", nullptr, std::to_string(kind) + "," + std::to_string(seconds));
    return 0;
}
FAKE_EXPORT int pu2SetMasterPortOption(PU2_HANDLE, int32_t)
{
    return 0;
}
FAKE_EXPORT int pu2Write(PU2_HANDLE, const void*, uint32_t size, int32_t more)
{
    // The size and the flag for more data are recorded, but not the bytes themselves.
    return static_cast<int>(Call("pu2Write", nullptr, std::to_string(size) + "," + std::to_string(more)));
}

// ---- discovery ----
namespace {

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept, so "a||b" gives three pieces, and a line without a bar gives one.
    for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    // The array size comes from the field itself. Text that is too long is cut to N - 1
    // characters, and the field is terminated in any case.
    std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

// "search": one printer per line, "device name|serial|address|port name|
// port type|answer", reported one per callback; the key list's one value is
// what PDParseDeviceId answers for it, and an empty answer gives no key list.
FAKE_EXPORT int PDSearchPrinter(const DiscoverSearchParam* param, FoundCallback found, CancelCallback cancel,
                                void* userData)
{
    const long result =
        Call("PDSearchPrinter", nullptr,
             std::to_string(param->searchType) + "," + std::to_string(param->flags) + "," + param->ipaddr + "," +
                 std::to_string(param->isEachNotify) + "," + std::to_string(param->cancelInterval) + "," +
                 std::to_string(param->searchTimeout) + "," + std::to_string(param->ttl) + "," +
                 Str(param->communityName));
    if (cancel != nullptr) {
        // If the callback does not write the flag, -1 shows up in the log. The flag is just
        // recorded: the search goes on whatever the callback answers.
        int cancelFlag = -1;
        cancel(1, &cancelFlag, userData);
        Call("cancel", nullptr, std::to_string(cancelFlag));
    }
    const std::string lines = Text("search");
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        // The last line needs no line break at its end.
        if (end == std::string::npos) end = lines.size();
        const std::vector<std::string> fields = Fields(lines.substr(start, end - start));
        start = end + 1;
        // A usable line has exactly five bars; blank and incomplete lines are skipped without an
        // error.
        if (fields.size() != 6) continue;
        DiscoveredPrinterInfo info{};
        CopyText(info.deviceName, fields[0]);
        CopyText(info.serialNumber, fields[1]);
        CopyText(info.port, fields[2]);
        CopyText(info.portName2, fields[3]);
        info.portType = std::atoi(fields[4].c_str());
        info.searchValue = 9;
        std::string answer = fields[5];
        char key[] = "answer";
        // The key, the entry, the list and the printer record live for this pass of the loop, so
        // the callback has to copy what it wants to keep.
        DeviceIdKeyValue entry{key, answer.data()};
        DeviceIdKeyList keys{&entry, 1};
        info.deviceIdKeys = answer.empty() ? nullptr : &keys;
        // The mutex is free at this point, so the callback may call back into this library, for
        // example PDParseDeviceId, without a deadlock.
        if (found != nullptr) found(&info, 1, userData);
    }
    // Returned after the printers were reported, so a test can have a search find some and still
    // fail.
    return static_cast<int>(result);
}
FAKE_EXPORT int PDParseDeviceId(const DeviceIdKeyList* list)
{
    Call("PDParseDeviceId", nullptr);
    if (list == nullptr || list->count != 1) return 0;
    // Base 0 accepts decimal and hexadecimal answers alike: "16" and "0x10" both give 16, and text
    // that is no number gives 0.
    return static_cast<int>(std::strtol(list->entries[0].value, nullptr, 0));
}
