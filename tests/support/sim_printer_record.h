#pragma once

// The discovery record of a printer simulator listening on loopback, as the
// program would have found it.

#include <string>

#include "common/printer_access/printer_discover_data.h"

namespace testsupport {

inline CPrinterDiscoverData SimPrinterRecord(const std::string& deviceName = "Tavolin Printer Simulator",
                                             const std::string& serialNumber = "SIM0000001")
{
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, deviceName);
    printer.SetItem(kDiscoverItemSerialNumber, serialNumber);
    printer.SetItem(kDiscoverItemPort, "127.0.0.1");
    printer.SetItem(kDiscoverItemPortType, "1");
    return printer;
}

}  // namespace testsupport
