/*
 * Carries out single requests to a printer and reports each as a result code. Connector() does the
 * talking, received files land in sub-folders of MediaFolder(), and what is read from them goes
 * into Store(), where later operations find it: printer id and calibration group, for instance,
 * come from the stored POP header. A test print builds on the others: it checks readiness, runs
 * TestPrintPreproc to refresh the header and send the media, and then starts the print.
 */
#include "common/printer_access/printer_media_queries.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/foundation/filesystem.h"
#include "common/foundation/string_conversion.h"
#include "platform/folders.h"

namespace {

constexpr const char* kMediaFileFolder = "mediaFile";
constexpr const char* kCustomFolder = "custom";
constexpr const char* kPopHeaderFile = "pop-header.xml";
constexpr const char* kMitMapFile = "mit_map.xml";
constexpr const char* kMediaKeyPrefix = "custom-media-type-oxlen-";

bool Contains(const std::vector<std::string>& list, const char* text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Deletes the file when it is there; false when it stays.
bool RemoveOld(const std::string& path)
{
    // With error codes instead of exceptions, a missing file is no failure: what counts is whether
    // the path exists afterwards. Clearing it first keeps a later read from picking up the
    // previous download.
    std::error_code error;
    std::filesystem::remove(path, error);
    return !std::filesystem::exists(path, error);
}

}  // namespace

// Errors from creating the folder are ignored because the directory test after it decides. Without
// `create`, a missing folder gives an empty string.
std::string CPrinterMediaQueries::SubFolder(const char* name, bool create) const
{
    const std::string base = MediaFolder();
    if (base.empty()) return {};
    const std::string folder = JoinPath(base, name);
    std::error_code error;
    if (create) std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

// Only idle and sleeping printers take media. When the status query fails, `available` is not
// written, so callers initialise it and check the result code first.
uint32_t CPrinterMediaQueries::CheckAvailableSendMedia(bool* available)
{
    int state = 0;
    std::vector<MarkerEntry> markers;
    if (Connector().GetStatusInfo(&state, &markers) != CONNECT_OK) return kMediaResultStatus;
    *available = state == kPrinterStateIdle || state == kPrinterStateSleep;
    return kMediaResultOk;
}

// Looser than the send check: every state below kPrinterStateShuttingDown counts, except unknown
// and stopped.
uint32_t CPrinterMediaQueries::CheckAvailableReceiveMedia(bool* available)
{
    int state = 0;
    std::vector<MarkerEntry> markers;
    if (Connector().GetStatusInfo(&state, &markers) != CONNECT_OK) return kMediaResultStatus;
    *available = state != kPrinterStateUnknown && state != kPrinterStateStopped &&
                 state != kPrinterStateShuttingDown && state <= kPrinterStateShuttingDown;
    return kMediaResultOk;
}

// Starts from kCapabilityNoMedia and raises the level when the media service offers all three
// operations. With "media_block_header_all" among the formats that gives 103, otherwise 205. A
// failure in the maintenance query returns an error but leaves the level found so far in `level`.
uint32_t CPrinterMediaQueries::GetCapability(int* level)
{
    if (level == nullptr) return kMediaResultOther;
    *level = kCapabilityNoMedia;
    std::vector<std::string> services;
    if (Connector().QuerySupportService(&services) != CONNECT_OK) return kMediaResultSupport;
    if (Contains(services, "media")) {
        std::vector<std::string> operations;
        std::vector<std::string> formats;
        if (Connector().GetAvailableOperationFormat(&operations, &formats) != CONNECT_OK) return kMediaResultSupport;
        if (Contains(operations, "ulvo:SendData") && Contains(operations, "ulvo:ReceiveData") &&
            Contains(operations, "ulvo:GetCapability"))
            *level = Contains(formats, "media_block_header_all") ? kCapabilityAllHeaders : kCapabilityNoAllHeaders;
    }
    if (Contains(services, "maintenance")) {
        bool calibrationTarget = false;
        if (Connector().GetMaintenanceCapability(&calibrationTarget) != CONNECT_OK) return kMediaResultSupport;
        if (!calibrationTarget) {
            // Turns 103 into 895 and 205 into 1100. kCapabilityNoMedia matches neither test and
            // stays.
            if (*level == kCapabilityAllHeaders) *level = kCapabilityAllHeadersNoCalibTarget;
            if (*level == kCapabilityNoAllHeaders) *level = kCapabilityNoAllHeadersNoCalibTarget;
        }
    }
    return kMediaResultOk;
}

uint32_t CPrinterMediaQueries::GetPrinterId(std::string* id)
{
    if (id == nullptr) return kMediaResultOther;
    char text[32];
    // At least four upper-case hex digits, padded with zeros: 418 becomes "01A2". The cast to 32
    // bits keeps a negative id to eight digits, well within the buffer.
    const int written = std::snprintf(text, sizeof text, "%04lX",
                                      static_cast<unsigned long>(static_cast<uint32_t>(Store().GetPopHeader().GetProductId())));
    if (written <= 0 || static_cast<size_t>(written) >= sizeof text) return kMediaResultOther;
    *id = text;
    return kMediaResultOk;
}

// The printer id from the stored header selects the group, so that header has to be the current
// printer's. The group is returned as decimal text.
uint32_t CPrinterMediaQueries::GetCalibrationGroup(std::string* group)
{
    if (group == nullptr) return kMediaResultOther;
    std::string id;
    if (GetPrinterId(&id) != kMediaResultOk || id.empty()) return kMediaResultOther;
    uint32_t value = 0;
    if (Connector().GetConversionGroup(id, &value) != CONNECT_OK) return kMediaResultGroup;
    *group = std::to_string(value);
    return kMediaResultOk;
}

uint32_t CPrinterMediaQueries::GetMacAddress(std::string* address)
{
    if (address == nullptr) return kMediaResultOther;
    return Connector().ReceivePrinterMacAddress(address) == CONNECT_OK ? kMediaResultOk : kMediaResultMacAddress;
}

// The store is changed only after the new file has been received and read, so a failure before
// that keeps the previous header, although its file is already deleted.
uint32_t CPrinterMediaQueries::ReceivePopHeaderFile()
{
    const std::string folder = SubFolder(kMediaFileFolder, true);
    if (folder.empty()) return kMediaResultFolder;
    const std::string path = JoinPath(folder, kPopHeaderFile);
    if (!RemoveOld(path)) return kMediaResultOther;
    const CONNECT_STATUS received = Connector().ReceivePopHeader(path, false);
    if (received == CONNECT_ERR_RECEIVE_MEDIA || received == CONNECT_ERR_POP_HEADER_REFUSED)
        return kMediaResultPopHeader;
    if (received != CONNECT_OK) return kMediaResultReceive;
    // The header remembers its file: a later table update writes the
    // edited header there before sending it.
    CPopHeader header(path);
    if (!ReadPopHeader(path, &header)) return kMediaResultFolder;
    Store().SetPopHeader(header);
    // Filled once: a product id that is already set is not replaced by a later header. The format
    // is that of GetPrinterId.
    if (UsbProductId().empty()) {
        char text[32];
        const int written = std::snprintf(text, sizeof text, "%04lX",
                                          static_cast<unsigned long>(static_cast<uint32_t>(header.GetProductId())));
        if (written <= 0 || static_cast<size_t>(written) >= sizeof text) return kMediaResultOther;
        UsbProductId() = text;
    }
    return kMediaResultOk;
}

// Just fetches the file; the store is not updated here.
uint32_t CPrinterMediaQueries::ReceiveMitMapFile()
{
    const std::string folder = SubFolder(kMediaFileFolder, true);
    if (folder.empty()) return kMediaResultFolder;
    const std::string path = JoinPath(folder, kMitMapFile);
    if (!RemoveOld(path)) return kMediaResultOther;
    return Connector().ReceiveMitMapFile(path) == CONNECT_OK ? kMediaResultOk : kMediaResultReceive;
}

// Does not create the media folder, so it must exist already, for example from
// ReceivePopHeaderFile. The MIT map path is taken from the store.
uint32_t CPrinterMediaQueries::ReceiveMiniPopFile(const std::string& key, int32_t languageId)
{
    const std::string folder = SubFolder(kMediaFileFolder, false);
    if (folder.empty()) return kMediaResultOther;
    if (key.size() >= 260) return kMediaResultNoName;
    std::string name = key + ".tar";
    // Shortens the first occurrence of the prefix: "custom-media-type-oxlen-12.tar" becomes
    // "miniPOP_12.tar". Other keys keep their full name.
    if (size_t at = name.find(kMediaKeyPrefix); at != std::string::npos)
        name.replace(at, std::char_traits<char>::length(kMediaKeyPrefix), "miniPOP_");
    // The name comes from a printer's key: it must stay inside the folder.
    if (!platform::IsPlainFileName(name)) return kMediaResultNoName;
    const std::string path = JoinPath(folder, name);
    // This deletes a file, so it must come after the check of the name.
    if (!RemoveOld(path)) return kMediaResultOther;
    if (Connector().ReceiveMiniPOP(path, key) != CONNECT_OK) return kMediaResultReceive;
    // The record keeps the archive it came from: its checksum and every
    // later send read that file.
    CMiniPOP miniPop(path);
    if (!ReadMiniPop(path, Store().GetMitMapPath(), languageId, &miniPop)) return kMediaResultFolder;
    // Removing first lets a key that is received again take the new record. The archive has been
    // read by then, so an unreadable one does not cost the old record.
    Store().RemoveMiniPOP(key);
    if (!Store().AddMiniPOP(key, miniPop)) return kMediaResultNoName;
    return kMediaResultOk;
}

uint32_t CPrinterMediaQueries::SavePopHeaderFile(const std::string& path)
{
    if (path.empty()) return kMediaResultEmptyPath;
    return WritePopHeader(path, Store().GetPopHeader()) ? kMediaResultOk : kMediaResultWrite;
}

// Only notes the key. A key already in the list is refused with kMediaResultOther and not added
// twice.
uint32_t CPrinterMediaQueries::AddPendingDeletion(const std::string& key)
{
    std::vector<std::string>& pending = PendingDeletions();
    if (std::find(pending.begin(), pending.end(), key) != pending.end()) return kMediaResultOther;
    pending.push_back(key);
    return kMediaResultOk;
}

// Brings the stored header up to date, sends the media of `key` with that header, and fetches the
// header again to compare. The header is replaced in the store before the key is looked up, so
// even an unknown key leaves it changed. Readiness is checked once, without waiting.
uint32_t CPrinterMediaQueries::TestPrintPreproc(const std::string& key)
{
    const std::string folder = SubFolder(kCustomFolder, true);
    if (folder.empty()) return kMediaResultOther;
    const std::string path = JoinPath(folder, kPopHeaderFile);
    if (!RemoveOld(path)) return kMediaResultOther;
    if (Connector().ReceivePopHeader(path, false) != CONNECT_OK) return kMediaResultReceive;
    CPopHeader header;
    if (!ReadPopHeader(path, &header)) return kMediaResultFolder;
    Store().SetPopHeader(header);

    // A local copy of the map, so `found` stays valid while the store is used below.
    const CMediaDataStore::MediaMap media = Store().GetMediaMap();
    auto found = media.find(key);
    if (found == media.end()) return kMediaResultOther;
    bool available = false;
    if (CheckAvailableSendMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    if (!available) return kMediaResultNotReady;
    if (Connector().SendMediaData(key, path, found->second.GetArchivePath(), true) != CONNECT_OK)
        return kMediaResultOther;

    if (Connector().ReceivePopHeader(path, false) != CONNECT_OK) return kMediaResultReceive;
    CPopHeader buffered;
    if (!ReadPopHeader(path, &buffered)) return kMediaResultFolder;
    // The second header is used for comparison and not stored. A different database time means the
    // printer's header no longer matches the one in the store.
    return buffered.GetPopDbTime() == Store().GetPopHeader().GetPopDbTime() ? kMediaResultOk : kMediaResultDbTime;
}

// Shared by the four public starters. `failure` is returned when the paper size cannot be
// converted or the print does not start; errors from the steps before that keep their own codes.
uint32_t CPrinterMediaQueries::StartTestPrint(bool wait, int32_t type, const std::string& key,
                                              const std::string& inputBin, const std::string& paperSize,
                                              uint32_t flags, uint32_t failure)
{
    bool available = false;
    if (CheckAvailableSendMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    // Up to 60 waits of 5 seconds, so about five minutes plus the queries. Here a failed query
    // counts as not ready, whereas a failure of the first one above ends the call.
    for (int waits = 0; wait && !available && waits < kTestPrintWaitCount; ++waits) {
        clock_->Sleep(kTestPrintWaitStep);
        if (CheckAvailableSendMedia(&available) != kMediaResultOk) available = false;
    }
    if (!available) return kMediaResultNotReady;
    if (uint32_t prepared = TestPrintPreproc(key); prepared != kMediaResultOk) return prepared;
    std::string size;
    // A paper size outside the accepted ones is no error: the print starts with a null size.
    const bool withSize = CheckTestPrintPaperSize(paperSize);
    if (withSize && !StringToWString(paperSize, size)) return failure;
    if (Connector().StartTestPrint(type, key, inputBin, flags, withSize ? &size : nullptr) != CONNECT_OK)
        return failure;
    return kMediaResultOk;
}

uint32_t CPrinterMediaQueries::StartTestPrint1(int32_t type, const std::string& key, const std::string& inputBin,
                                               const std::string& paperSize)
{
    return StartTestPrint(false, type, key, inputBin, paperSize, 0, kMediaResultTestPrint);
}

uint32_t CPrinterMediaQueries::StartTestPrint2(int32_t type, const std::string& key, const std::string& inputBin,
                                               const std::string& paperSize, uint32_t flags)
{
    return StartTestPrint(false, type, key, inputBin, paperSize, flags, kMediaResultTestPrint);
}

// The waiting starters fix the type to the calibration target and report their own failure code.
uint32_t CPrinterMediaQueries::StartTestPrintWait1(const std::string& key, const std::string& inputBin,
                                                   const std::string& paperSize)
{
    return StartTestPrint(true, kTestPrintCalibrationTarget, key, inputBin, paperSize, 0,
                          kMediaResultCalibTargetPrint);
}

uint32_t CPrinterMediaQueries::StartTestPrintWait2(const std::string& key, const std::string& inputBin,
                                                   const std::string& paperSize, uint32_t flags)
{
    return StartTestPrint(true, kTestPrintCalibrationTarget, key, inputBin, paperSize, flags,
                          kMediaResultCalibTargetPrint);
}
