/*
 * Lists the local queues and gives each one the version of its installed driver. Both lists are
 * fetched from source_ first and then joined by driver name. The queues decide the result: a
 * driver without a queue does not appear, while a queue without a matching driver does.
 */
#include "src/pdiscovery/print_queues.h"

#include <string_view>

#include "platform/profile.h"
#include "src/shared/comlib_log.h"

namespace pdiscovery {

std::vector<CDriverInfo> CDriverDiscovery::Discover()
{
    std::vector<InstalledDriver> drivers;
    uint32_t error = 0;
    if (!source_.Drivers(drivers, error)) {
        COMLIB_LOG('e', error, "fail enum drivers");
        // Drops whatever the source stored before it failed; the queues are still returned, then
        // with version 0.
        drivers.clear();
    }
    COMLIB_LOG('i', 0, "installed driver num = (%d)", static_cast<int>(drivers.size()));

    std::vector<LocalQueue> queues;
    if (!source_.Queues(queues, error)) {
        COMLIB_LOG('e', error, "fail enum printers");
        queues.clear();
    }
    COMLIB_LOG('i', 0, "installed printer num = (%d)", static_cast<int>(queues.size()));

    std::vector<CDriverInfo> infos;
    for (const LocalQueue& queue : queues) {
        CDriverInfo info;
        info.driverName = queue.driverName;
        info.printerName = queue.printerName;
        info.portName = queue.portName;
        for (const InstalledDriver& driver : drivers) {
            // Case is ignored, and the first match wins when a name occurs twice.
            if (platform::EqualsNoCase(driver.name, queue.driverName)) {
                info.driverVersion = driver.version;
                break;
            }
        }
        COMLIB_LOG('i', 0, "Drivers Info -- >");
        COMLIB_LOG('i', 0, "DriverName = %s", info.driverName.c_str());
        COMLIB_LOG('i', 0, "PortName = %s", info.portName.c_str());
        COMLIB_LOG('i', 0, "PrinterName = %s", info.printerName.c_str());
        COMLIB_LOG('i', 0, "DriverVersion = %d", static_cast<int>(info.driverVersion));
        COMLIB_LOG('i', 0, "Drivers Info < --");
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace pdiscovery
