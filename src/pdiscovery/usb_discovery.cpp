#include "src/pdiscovery/usb_discovery.h"

#include <string_view>
#include <vector>

#include "src/pdiscovery/device_id_1284.h"
#include "src/pdiscovery/printer_record.h"
#include "src/shared/comlib_log.h"

namespace pdiscovery {

namespace {

constexpr uint32_t kVersion4Driver = 4;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return Lower(text).find(Lower(part)) != std::string::npos;
}

struct UsbPrinter {
    UsbPrinterEntry entry;
    CDeviceID1284 deviceId;
};

// The record of one printer; false (with the failure logged) when a value
// does not fit it.
bool FillRecord(const UsbPrinter& printer, const std::vector<CDriverInfo>& queues, DiscoveredPrinterInfo& info)
{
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
    for (const CDriverInfo& queue : queues) {
        if (ContainsNoCase(queue.portName, printer.entry.portName) && queue.driverVersion == kVersion4Driver) {
            info.portType = PD_PORT_USB_V4_DRIVER;
            break;
        }
    }
    LogPrinterInfo(info, printer.entry.deviceId);
    return true;
}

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
        if (auto source = environment_.queues ? environment_.queues() : nullptr) {
            queues = CDriverDiscovery(*source).Discover();
        }
        records.resize(printers.size());
        result = PD_FOUND;
        for (size_t i = 0; i < printers.size(); ++i) {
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
    context->result.store(result);
    context->finished.store(1);
    FreeRecords(records);
}

}  // namespace pdiscovery
