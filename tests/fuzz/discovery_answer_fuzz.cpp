// What a network search reads from others: SNMP answers from anyone on the
// network, and the IEEE 1284 device ID texts inside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/idsd/snmp_message.h"
#include "src/pdiscovery/device_id_1284.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The seeds answer request 4242 of community "public".
    auto answer = idsd::ReadPrinterAnswer(data, size, 4242, "public");
    std::string deviceId = answer ? answer->deviceId : std::string(reinterpret_cast<const char*>(data), size);
    pdiscovery::CDeviceID1284 parsed;
    parsed.Parse(deviceId.c_str());
    (void)parsed.GetModel();
    (void)parsed.IsUlvoPrinter();
    DeviceIdKeyList* keys = pdiscovery::BuildDeviceIdKeyList(parsed.Fields());
    (void)pdiscovery::ParseDeviceIdFlags(keys);
    pdiscovery::FreeDeviceIdKeyList(&keys);
    return 0;
}
