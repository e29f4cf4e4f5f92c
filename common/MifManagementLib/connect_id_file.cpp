// "printer-connect-id.xml" and "convert-media-info.xml" of a printer slot,
// through the program's XML binding; the head-height names of the
// connection-id file through the device-capability parser.
#include <array>
#include <filesystem>

#include "common/MifManagementLib/connect_id_items.h"
#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/capability_parsers/device_capability_parser.h"
#include "common/foundation/app_log.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/string_conversion.h"
#include "common/model/info_records.h"
#include "common/model/keyword_tables.h"
#include "common/xml_access/xmlpxd_lib.h"

namespace {

// Every failure in the XML helpers below comes back as 17. The public functions translate it for
// their callers: 42 when the items cannot be written, 44 when the time cannot be updated. Reads
// use 43 directly.
constexpr int32_t kFileFailed = 17;
constexpr int32_t kReadFailed = 43;
constexpr int32_t kItemsNotWritten = 42;
constexpr int32_t kTimeNotUpdated = 44;
constexpr const char* kLogSource = "CConnectIdentifierInfo";

// The position in this array is the item's id. KeyNames uses it to index the key table, ValuesOf
// uses it to ask CPrintConnectIdInfo, and WriteConnectIdFile sets its values by the same numbers 0
// to 10. Id 3, for instance, is model_name in all of these, so moving one entry alone would write
// a value under another item's element.
constexpr std::array<std::string PrinterConnectIdText::*, 11> kFields = {
    &PrinterConnectIdText::updata_time,        &PrinterConnectIdText::serial_number,
    &PrinterConnectIdText::mac_address,        &PrinterConnectIdText::model_name,
    &PrinterConnectIdText::port_name,          &PrinterConnectIdText::port_type,
    &PrinterConnectIdText::nic_index,          &PrinterConnectIdText::location_id,
    &PrinterConnectIdText::support_roll_input_bin, &PrinterConnectIdText::support_type,
    &PrinterConnectIdText::support_asf_input_bin,
};

// The element names, in key-table order.
PrinterConnectIdText KeyNames()
{
    PrinterConnectIdText names;
    for (size_t id = 0; id < kFields.size(); ++id)
        names.*kFields[id] = LookupKeyword(PrinterInfoKeyTable, static_cast<int32_t>(id));
    return names;
}

PrinterConnectIdText ValuesOf(const CPrintConnectIdInfo& info)
{
    PrinterConnectIdText values;
    for (size_t id = 0; id < kFields.size(); ++id) values.*kFields[id] = info.GetValue(static_cast<int32_t>(id));
    return values;
}

// A bound XML binding with the file as its document.
bool OpenDocument(CXmlpxdLib& lib, const std::string& path)
{
    // The order matters: the library is loaded and its binding checked before a file is opened
    // through it, and the first failing step ends the chain.
    return lib.Load() == CXmlpxdLib::kOk && lib.IsBound() && lib.OpenFile(path) == CXmlpxdLib::kOk;
}

int32_t WriteConnectIdXml(const std::string& path, const CPrintConnectIdInfo& info)
{
    CXmlpxdLib lib;
    // Writing makes the file anew, so the binding is needed but no document is opened, unlike in
    // the update below.
    if (path.empty() || lib.Load() != CXmlpxdLib::kOk || !lib.IsBound()) return kFileFailed;
    const PrinterConnectIdText names = KeyNames();
    const PrinterConnectIdText values = ValuesOf(info);
    return lib.WriteConnectIdInfo(path.c_str(), &names, &values) == CXmlpxdLib::kOk ? 0 : kFileFailed;
}

int32_t UpdateConnectIdXml(const std::string& path, const CPrintConnectIdInfo& info)
{
    CXmlpxdLib lib;
    if (path.empty() || !OpenDocument(lib, path)) return kFileFailed;
    const PrinterConnectIdText names = KeyNames();
    const PrinterConnectIdText values = ValuesOf(info);
    // The update works on the document opened above, and Save then writes that document back to
    // the same path. A failed update returns before Save is reached.
    if (lib.UpdateConnectIdItem(&names, &values) != CXmlpxdLib::kOk) return kFileFailed;
    return lib.Save(lib.GetDocument(), path.c_str()) == XD_OK ? 0 : kFileFailed;
}

// A whole decimal number of the key; false for anything else.
bool ParseUnsigned(const std::string& text, uint32_t& out)
{
    // Empty text is refused before the conversion. The null pointer stands in the place of the
    // signed output, which ParseSigned uses instead.
    return !text.empty() && StringToNumber(text.c_str(), 10, &out, nullptr);
}

bool ParseSigned(const std::string& text, int32_t& out)
{
    return !text.empty() && StringToNumber(text.c_str(), 10, nullptr, &out);
}

}  // namespace

std::string GetCurrentTimeText(platform::Clock& clock)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.WallNow().time_since_epoch()).count();
    // The cast keeps the low 32 bits of the seconds, so the text always fits the unsigned
    // updateTime field. A count of 4294967301 would become "5".
    return std::to_string(static_cast<uint32_t>(seconds));
}

// Everything is parsed into a local record that replaces the caller's only at the end, so any
// error return leaves *record as it was.
int32_t ReadConnectIdItems(const std::string& path, ConnectIdentifier* record)
{
    if (path.empty() || record == nullptr) return MIF_ERR_ARGUMENT;
    CXmlpxdLib lib;
    if (!OpenDocument(lib, path)) return kReadFailed;
    const PrinterConnectIdText names = KeyNames();
    std::map<int, PrinterConnectIdText> entries;
    if (lib.ReadConnectIdItems(&names, entries) != CXmlpxdLib::kOk || entries.empty()) return kReadFailed;
    // The map is ordered by its integer key, so this is the entry with the highest key. With
    // entries 0 and 2, entry 2 is read and entry 0 is ignored.
    const PrinterConnectIdText& last = entries.rbegin()->second;

    ConnectIdentifier read;
    // The update time is the one item that must be present: empty text fails the parse and with it
    // the whole read.
    if (!ParseUnsigned(last.updata_time, read.updateTime)) return kReadFailed;
    read.serialNumber = last.serial_number;
    read.macAddress = last.mac_address;
    read.modelName = last.model_name;
    read.portName = last.port_name;
    read.portType = last.port_type;
    read.nicIndex = last.nic_index;
    read.locationId = last.location_id;
    // Only the exact text "false" turns this off. An empty value, or one such as "False", counts
    // as true.
    read.rollInputBin = last.support_roll_input_bin != "false";
    read.supportType = kDefaultSupportType;
    // Empty text keeps the default of 185 set just before, but text that is present must be a
    // valid number.
    if (!last.support_type.empty() && !ParseSigned(last.support_type, read.supportType)) return kReadFailed;
    // This item is checked strictly, unlike the roll item. When it is empty it takes the opposite
    // of the roll setting: roll "false" gives true here, roll "true" gives false. Any text other
    // than these fails the read.
    if (last.support_asf_input_bin == "true")
        read.asfInputBin = true;
    else if (last.support_asf_input_bin == "false")
        read.asfInputBin = false;
    else if (last.support_asf_input_bin.empty())
        read.asfInputBin = !read.rollInputBin;
    else
        return kReadFailed;
    // The assignment that follows replaces the whole record, so the caller's head heights are
    // moved across first to survive it.
    read.headHeights = std::move(record->headHeights);
    *record = std::move(read);
    return 0;
}

int32_t ReadConnectIdFile(const std::string& path, ConnectIdentifier* record, platform::Clock& clock)
{
    // The items are read before the lock is asked for, so a lock timeout still leaves the caller
    // with fresh items.
    if (int32_t result = ReadConnectIdItems(path, record); result != 0) return result;
    std::map<int32_t, std::string> heights;
    {
        CNamedMutexLock lock(clock);
        if (lock.Lock(kPrinterStoreMutexName, kPrinterStoreMutexWaitMs) != CNamedMutexLock::kAcquired) {
            WriteAppLog(APP_LOG_ERROR, kLogSource, __LINE__, kReadFailed, nullptr, nullptr, "mutex lock timedout");
            return kReadFailed;
        }
        // The names go into a local map first. If this read fails, the record keeps its earlier
        // head heights beside the newly read items.
        if (ReadHeadHeightNames(path, heights) != 0) return kReadFailed;
    }
    record->headHeights = std::move(heights);
    return 0;
}

// The file is written in two steps: the items first, which makes the file anew, then the
// head-height names into the same path. The other order would lose the names. A result of 1
// therefore means that the items were written but the names were not stored.
int32_t WriteConnectIdFile(const ConnectIdentifier* record, const std::string& path, platform::Clock& clock)
{
    if (record == nullptr || path.empty()) return MIF_ERR_ARGUMENT;
    CPrintConnectIdInfo info;
    // The time comes from the clock, and the record's own updateTime is not used.
    info.SetValue(0, GetCurrentTimeText(clock));
    info.SetValue(1, record->serialNumber);
    info.SetValue(2, record->macAddress);
    info.SetValue(3, record->modelName);
    info.SetValue(4, record->portName);
    info.SetValue(5, record->portType);
    info.SetValue(6, record->nicIndex);
    info.SetValue(7, record->locationId);
    // ReadConnectIdItems compares against exactly these lower-case words.
    info.SetValue(8, record->rollInputBin ? "true" : "false");
    info.SetValue(9, std::to_string(record->supportType));
    info.SetValue(10, record->asfInputBin ? "true" : "false");
    if (WriteConnectIdXml(path, info) != 0) return kItemsNotWritten;
    if (!platform::IsValidUtf8(path)) {
        WriteAppLog(APP_LOG_ERROR, kLogSource, __LINE__, 1, nullptr, nullptr, "failed to convert filepath.");
        return CConnectIdentifierInfo::kConvertText;
    }
    return SaveHeadHeightName(path, record->headHeights) == 0 ? 0 : CConnectIdentifierInfo::kConvertText;
}

int32_t UpdateConnectIdTime(const std::string& slotFolder, platform::Clock& clock)
{
    CPrintConnectIdInfo info;
    info.SetValue(0, GetCurrentTimeText(clock));
    return UpdateConnectIdXml(CombinePath(slotFolder, kConnectIdFileName), info) == 0 ? 0 : kTimeNotUpdated;
}

// No lock is taken here. ReadConnectIdFile holds the store mutex around its call.
int32_t ReadHeadHeightNames(const std::string& path, std::map<int32_t, std::string>& out)
{
    return ParseHeadHeightName(path, &out, kConnectIdHeadHeightXPath, nullptr) == kDeviceCapabilityOk ? 0
                                                                                                      : kFileFailed;
}

int32_t AddConvertMediaEntry(const std::string& path, const std::string& id, const std::string& value)
{
    if (path.empty() || id.empty() || value.empty()) return kFileFailed;
    CXmlpxdLib lib;
    if (lib.Load() != CXmlpxdLib::kOk || !lib.IsBound()) return kFileFailed;
    std::error_code ec;
    // With the error code the check does not throw, and a file that is not there is created
    // holding just this entry. An existing file is opened first and the entry is added to it.
    if (!std::filesystem::exists(path, ec)) {
        return lib.WriteConvertMediaInfo(path.c_str(), id.c_str(), value.c_str()) == CXmlpxdLib::kOk ? 0
                                                                                                       : kFileFailed;
    }
    if (lib.OpenFile(path) != CXmlpxdLib::kOk) return kFileFailed;
    return lib.AddConvertMedia(path.c_str(), id.c_str(), value.c_str()) == CXmlpxdLib::kOk ? 0 : kFileFailed;
}

// The caller's value is assigned only on a match, so it is unchanged when 17 is returned.
int32_t ReadConvertMediaEntry(const std::string& path, const std::string& id, std::string& value)
{
    if (path.empty() || id.empty()) return kFileFailed;
    CXmlpxdLib lib;
    if (!OpenDocument(lib, path)) return kFileFailed;
    std::vector<PNODE> lists;
    if (lib.SelectElements(nullptr, "convert_media_items", lists) != CXmlpxdLib::kOk) return kFileFailed;
    // Starting from "not found" makes a document without any list end in 17.
    uint32_t found = CXmlpxdLib::kNotFound;
    for (PNODE list : lists) {
        std::string read;
        found = lib.GetChildValue(list, "convert_media", "id", id.c_str(), &read, CXmlpxdLib::kReadBufferChars);
        if (found == CXmlpxdLib::kOk) {
            value = read;
            break;
        }
    }
    // The search stops at the first match, so the nodes are released in a loop of their own that
    // also reaches the lists after it.
    for (PNODE list : lists) lib.DeleteNode(list);
    return found == CXmlpxdLib::kOk ? 0 : kFileFailed;
}
