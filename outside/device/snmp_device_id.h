#pragma once

#include <string>

namespace device {

// The printer MIB's IEEE 1284 device ID (ppmPrinterIEEE1284DeviceId.1) of
// the agent at `address`, with the community "SO_SnmpCommunity" of the
// user's settings ("public" without one). The port and the time-out are the
// machine values "SnmpPort" (161) and "SnmpTimeoutMs" (3000) under
// "Software\Oxlen\Tavolin\Device".
bool ReadSnmpDeviceId(const std::string& address, std::string* deviceId);

}  // namespace device
