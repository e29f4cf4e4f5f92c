/*
 * Writes one found printer to the log as a block of lines. The device ID is a separate argument
 * because the record carries it only as parsed keys.
 */
#include "src/pdiscovery/printer_record.h"

#include "src/shared/comlib_log.h"

namespace pdiscovery {

void LogPrinterInfo(const DiscoveredPrinterInfo& info, const std::string& deviceId)
{
    COMLIB_LOG('i', 0, "Searched Printer Info -- >");
    COMLIB_LOG('i', 0, "serialNo = %s", info.serialNumber);
    COMLIB_LOG('i', 0, "deviceName = %s", info.deviceName);
    COMLIB_LOG('i', 0, "port = %s", info.port);
    COMLIB_LOG('i', 0, "deviceId = %s", deviceId.c_str());
    COMLIB_LOG('i', 0, "portType = %d", info.portType);
    COMLIB_LOG('i', 0, "Searched Printer Info < --");
}

}  // namespace pdiscovery
