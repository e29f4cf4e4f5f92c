#pragma once

// The one exchange of a printer search: an SNMPv2c GET of a printer's model,
// serial number and IEEE 1284 device ID, and the reading of an answer, which
// comes from the network and is treated as hostile.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace idsd {

struct PrinterAnswer {
    std::string model;     // hrDeviceDescr.1
    std::string serial;    // prtGeneralSerialNumber.1
    std::string deviceId;  // ppmPrinterIEEE1284DeviceId.1
};

// The encoded request; empty when it cannot be built.
std::vector<uint8_t> BuildPrinterRequest(int32_t requestId, std::string_view community);

// The values of an answer to the request `requestId` sent with `community`;
// nullopt for anything else (another version, community or request, not a
// response, an error status, none of the three values as an octet string).
std::optional<PrinterAnswer> ReadPrinterAnswer(const uint8_t* message, size_t length, int32_t requestId,
                                               std::string_view community);

}  // namespace idsd
