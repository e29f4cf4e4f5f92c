/*
 * Carries out one USB printer search on the calling thread, from the sysfs listing to the single
 * report. Listed printers are narrowed to those whose device ID parses as ULVO, the print queues
 * are read once if any printer remains, and each printer gets one record. Matching a printer to a
 * queue goes by port name or by CUPS device URI and only decides between the two USB port types.
 * The outcome is stored in the context before the finished flag, and the records are freed after
 * that.
 */
#include "src/pdiscovery/usb_discovery.h"

#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "src/pdiscovery/device_id_1284.h"
#include "src/pdiscovery/printer_record.h"
#include "src/shared/comlib_log.h"

namespace pdiscovery {

namespace {

constexpr uint32_t kVersion4Driver = 4;

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// characters stay as they are.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// An empty part is found in every text. The port names passed in by QueueServes are never empty,
// because ListUsbPrinters drops entries without one.
bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return Lower(text).find(Lower(part)) != std::string::npos;
}

struct UsbPrinter {
    UsbPrinterEntry entry;
    CDeviceID1284 deviceId;
};

// Malformed escapes are kept as they stand instead of failing: "a%20b" becomes "a b", while "50%"
// and "%zz" come out unchanged.
std::string PercentDecoded(std::string_view text)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two hex digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fallback key counts only when the first key is absent. A first key that is present but empty
// gives an empty string.
std::string FieldOf(const CDeviceID1284& id, const char* key, const char* fallbackKey)
{
    const auto& fields = id.Fields();
    auto found = fields.find(key);
    if (found == fields.end()) found = fields.find(fallbackKey);
    return found != fields.end() ? found->second : std::string();
}

// A CUPS queue names its USB printer by a device URI built from the
// printer's device ID: "usb://<maker>/<model>?serial=<serial number>",
// each part percent-encoded.
bool IsUsbUriOf(std::string_view uri, const CDeviceID1284& id)
{
    constexpr std::string_view kScheme = "usb://";
    if (uri.size() <= kScheme.size() || !platform::EqualsNoCase(uri.substr(0, kScheme.size()), kScheme)) return false;
    const std::string_view rest = uri.substr(kScheme.size());
    const size_t queryStart = rest.find('?');
    // The query is cut off before decoding, so an encoded question mark in a model name does not
    // start one. Without a query the whole rest is the path: "Maker/X%20100?serial=A1" gives
    // "Maker/X 100".
    const std::string path = PercentDecoded(rest.substr(0, queryStart));
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return false;
    const std::string model = id.GetModel();
    const std::string maker = FieldOf(id, "MFG", "MANUFACTURER");
    if (model.empty() || !platform::EqualsNoCase(path.substr(slash + 1), model)) return false;
    // A device ID that names no maker is matched by its model alone.
    if (!maker.empty() && !platform::EqualsNoCase(path.substr(0, slash), maker)) return false;
    const std::string serial = id.GetSerialNumber();
    // Serial numbers are compared only when both sides can have one; otherwise maker and model
    // decide.
    if (queryStart == std::string_view::npos || serial.empty()) return true;
    // The first "serial=" pair settles the match, and its value is compared with case, unlike
    // maker and model. A query without such a pair counts as a match.
    for (std::string_view query = rest.substr(queryStart + 1); !query.empty();) {
        const size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (pair.substr(0, 7) == "serial=") return PercentDecoded(pair.substr(7)) == serial;
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    }
    return true;
}

// The queue prints to the printer: its port list names the printer's port
// (a list of port names), or its device URI names the printer (CUPS).
bool QueueServes(const CDriverInfo& queue, const UsbPrinter& printer)
{
    return ContainsNoCase(queue.portName, printer.entry.portName) || IsUsbUriOf(queue.portName, printer.deviceId);
}

// The record of one printer; false (with the failure logged) when a value
// does not fit it.
bool FillRecord(const UsbPrinter& printer, const std::vector<CDriverInfo>& queues, DiscoveredPrinterInfo& info)
{
    // The list belongs to the record from here on, even if a later step returns false; the caller
    // releases it through FreeRecords.
    info.deviceIdKeys = BuildDeviceIdKeyList(printer.deviceId.Fields());
    if (info.deviceIdKeys == nullptr) {
        COMLIB_LOG('e', 0, "fail get device id.");
        return false;
    }
    if (!CopyToField(printer.deviceId.GetModel(), info.deviceName)) {
        COMLIB_LOG('e', 0, "fail get deviceName.");
        return false;
    }
    info.reserved2 = -1;
    info.isPortType1 = -1;
    if (!CopyToField(printer.deviceId.GetSerialNumber(), info.serialNumber)) {
        COMLIB_LOG('e', 0, "fail get serialNo.");
        return false;
    }
    if (!CopyToField(printer.entry.portName, info.port)) {
        COMLIB_LOG('e', 0, "fail get port.");
        return false;
    }
    info.portType = PD_PORT_USB;
    info.extraValue = printer.entry.reserved;
    info.searchValue = 0;
    // One matching queue with a version-4 driver is enough to change the port type; with none, the
    // plain USB type set above stays.
    for (const CDriverInfo& queue : queues) {
        if (queue.driverVersion == kVersion4Driver && QueueServes(queue, printer)) {
            info.portType = PD_PORT_USB_V4_DRIVER;
            break;
        }
    }
    LogPrinterInfo(info, printer.entry.deviceId);
    return true;
}

// Clearing the vector makes a second call harmless: after a failed fill, search calls this again
// at its end and finds no records left.
void FreeRecords(std::vector<DiscoveredPrinterInfo>& records)
{
    for (DiscoveredPrinterInfo& record : records) FreeDeviceIdKeyList(&record.deviceIdKeys);
    records.clear();
}

}  // namespace

void CUsbDiscovery::search(SearchThreadContext* context)
{
    if (context == nullptr) return;
    std::vector<UsbPrinter> printers;
    for (UsbPrinterEntry& entry : ListUsbPrinters(environment_.sysfsRoot)) {
        UsbPrinter printer;
        printer.deviceId.Parse(entry.deviceId.c_str());
        if (!printer.deviceId.IsUlvoPrinter()) continue;
        printer.entry = std::move(entry);
        printers.push_back(std::move(printer));
    }

    int result = PD_NOT_FOUND;
    std::vector<DiscoveredPrinterInfo> records;
    if (!printers.empty()) {
        std::vector<CDriverInfo> queues;
        // The queue source is optional. Without one the list stays empty and the printers are
        // reported with the plain USB port type.
        if (auto source = environment_.queues ? environment_.queues() : nullptr) {
            queues = CDriverDiscovery(*source).Discover();
        }
        records.resize(printers.size());
        result = PD_FOUND;
        for (size_t i = 0; i < printers.size(); ++i) {
            // One failed record gives up the whole search: the records made so far are freed and
            // nothing is reported, even if other printers were fine.
            if (!FillRecord(printers[i], queues, records[i])) {
                FreeRecords(records);
                COMLIB_LOG('e', 0, "fail create info.");
                result = PD_FAILED;
                break;
            }
        }
    }
    COMLIB_LOG('i', static_cast<uint32_t>(result), "usb search result = %d", result);
    if (result == PD_FOUND) context->Report(records.data(), static_cast<int>(records.size()));
    // The result goes in before the finished flag, so a thread that waits for the flag reads the
    // final result.
    context->result.store(result);
    context->finished.store(1);
    // The key lists end here, so pointers taken from the reported records must not be used after
    // search returns.
    FreeRecords(records);
}

}  // namespace pdiscovery
