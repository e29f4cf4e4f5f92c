#pragma once

// The USB printers present, from the kernel's USB printer class in sysfs:
// each <root>/class/usbmisc/lpN with the device ID in device/ieee1284_id.
// The printer of /dev/usb/lpN gets the port name "USB" followed by N + 1 in
// at least three digits, so the first one is USB001, as the first USB
// printer port is numbered elsewhere.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pdiscovery {

inline constexpr const char* kSystemSysfsRoot = "/sys";
// Tests that run the library as the program loads it give it a sysfs tree of
// their own with this variable.
inline constexpr const char* kSysfsRootVariable = "TVL_SYSFS_ROOT";
inline constexpr const char* kUsbPortBaseName = "USB";

struct UsbPrinterEntry {
    std::string deviceId;
    std::string portName;
    uint32_t reserved = 0;
};

// $TVL_SYSFS_ROOT when set to an absolute path, else /sys.
std::filesystem::path SystemSysfsRoot();

// In the order of the device numbers; printers without a readable device ID
// or port name are left out.
std::vector<UsbPrinterEntry> ListUsbPrinters(const std::filesystem::path& sysfsRoot);

// The device ID in the file; empty when it cannot be read.
std::string ReadUsbDeviceId(const std::filesystem::path& deviceIdFile);

// The port name of the class entry "lpN"; empty when the name is not of
// that form.
std::string ReadUsbPortName(const std::string& entryName);

// "%s%03u".
std::string FormatUsbPortName(const std::string& baseName, uint32_t number);

}  // namespace pdiscovery
