/*
 * Converts between device numbers, port names and device paths. A port name is read as digits,
 * then written again and accepted only if the two texts agree, so the two directions cannot
 * differ. Paths are only put together here; whether a device exists is not checked.
 */
#include "outside/usbport/usb_port_name.h"

#include <cstdio>
#include <cstdlib>

namespace usbport {

namespace {

constexpr const char* kPortPrefix = "USB";
// Must stay the length of kPortPrefix.
constexpr size_t kPrefixLength = 3;
// "USB" and the ten digits of the largest number.
constexpr size_t kMaxPortNameLength = kPrefixLength + 10;

}  // namespace

std::filesystem::path DeviceFolder()
{
    const char* value = std::getenv(kDeviceFolderVariable);
    if (value != nullptr && value[0] == '/') return value;
    return kSystemDeviceFolder;
}

std::string PortNameOfDeviceNumber(uint32_t number)
{
    char name[kMaxPortNameLength + 2];
    // Widened before adding 1: device 4294967295 becomes "USB4294967296", which 32 bits would wrap
    // to 0.
    std::snprintf(name, sizeof name, "%s%03llu", kPortPrefix, static_cast<unsigned long long>(number) + 1);
    return name;
}

std::optional<uint32_t> DeviceNumberOfPortName(const std::string& portName)
{
    if (portName.size() < kPrefixLength + 3 || portName.size() > kMaxPortNameLength ||
        portName.compare(0, kPrefixLength, kPortPrefix) != 0)
        return std::nullopt;
    uint64_t value = 0;
    for (size_t i = kPrefixLength; i < portName.size(); ++i) {
        const char c = portName[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // "USB000" gives 0, from which value - 1 would wrap. Ten digits at most cannot overflow the
    // 64-bit value.
    if (value == 0 || value - 1 > UINT32_MAX) return std::nullopt;
    const auto number = static_cast<uint32_t>(value - 1);
    // Only the spelling discovery gives a number: "USB0001" or "USB01" name
    // no device, so one device never has two names.
    if (PortNameOfDeviceNumber(number) != portName) return std::nullopt;
    return number;
}

std::optional<std::filesystem::path> DevicePathOfAddress(const std::string& address)
{
    if (!address.empty() && address[0] == '/') return std::filesystem::path(address);
    const std::optional<uint32_t> number = DeviceNumberOfPortName(address);
    if (!number) return std::nullopt;
    return DeviceFolder() / ("lp" + std::to_string(*number));
}

}  // namespace usbport
