#pragma once

// The one mapping between a USB printer's port name and its character
// device, shared by every outside library that opens a USB printer.
//
// Discovery names the printer of /dev/usb/lpN "USB" followed by N + 1 in at
// least three digits ("USB001" is lp0). An address may also be the device's
// absolute path as it stands, which is how tests reach a pseudo-terminal
// that stands in for a printer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace usbport {

// Tests move the device folder with this variable (the folder that holds
// lp0, lp1, ...).
inline constexpr const char* kDeviceFolderVariable = "TVL_USB_DEVICE_DIR";
inline constexpr const char* kSystemDeviceFolder = "/dev/usb";

// $TVL_USB_DEVICE_DIR when set to an absolute path, else /dev/usb.
std::filesystem::path DeviceFolder();

// The device number N of a port name "USB" + (N + 1) written as discovery
// writes it; nothing for any other text.
std::optional<uint32_t> DeviceNumberOfPortName(const std::string& portName);

// The port name of /dev/usb/lpN.
std::string PortNameOfDeviceNumber(uint32_t number);

// The device to open for a USB address: an absolute path unchanged, a port
// name as <DeviceFolder()>/lpN; nothing for any other text.
std::optional<std::filesystem::path> DevicePathOfAddress(const std::string& address);

}  // namespace usbport
