/*
 * Turns the lpN entries of the sysfs USB class into pairs of device ID and port name. The listing
 * collects and sorts the entry numbers first, then reads each entry's ID file and derives the port
 * name from the number alone. Both readers answer with an empty string when they fail, and the
 * listing drops an entry if either string is empty.
 */
#include "src/pdiscovery/usb_printers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/text.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace pdiscovery {

namespace {

// The kernel's USB printer driver keeps at most this much of a device ID.
constexpr size_t kMaxDeviceIdBytes = 1024;
constexpr size_t kMaxPortNameUnits = 511;

// Accepts "lp" followed by digits only: "lp0" gives 0, while "lp" and "lp1a" are refused. Checking
// the digits first keeps signs and spaces away from the converter.
bool EntryNumber(const std::string& name, uint32_t& number)
{
    if (name.size() < 3 || name.compare(0, 2, "lp") != 0) return false;
    for (size_t i = 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return admbase::string10_to_uint32(name.c_str() + 2, 10, &number);
}

}  // namespace

// Three digits are a minimum, not a limit: 7 gives "USB007" and 1000 gives "USB1000". The buffer
// holds the ten digits of the largest uint32_t and the terminator.
std::string FormatUsbPortName(const std::string& baseName, uint32_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", number);
    return baseName + digits;
}

std::string ReadUsbPortName(const std::string& entryName)
{
    uint32_t number = 0;
    // The largest number is refused because adding 1 below would wrap to 0 and yield "USB000".
    if (!EntryNumber(entryName, number) || number == UINT32_MAX) {
        COMLIB_LOG('e', static_cast<uint32_t>(EINVAL), "fail read port number from reg. (%lu)",
                   static_cast<unsigned long>(EINVAL));
        return {};
    }
    std::string name = FormatUsbPortName(kUsbPortBaseName, number + 1);
    if (platform::Utf16Length(name) > kMaxPortNameUnits) {
        COMLIB_LOG('e', 0, "fail format port name.");
        return {};
    }
    return name;
}

std::string ReadUsbDeviceId(const std::filesystem::path& deviceIdFile)
{
    // O_NOFOLLOW refuses a link only as the last path component, so the linked directories that
    // sysfs uses on the way still work.
    const int fd = ::open(deviceIdFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(errno), "fail open device. (%s)", deviceIdFile.c_str());
        return {};
    }
    // Two bytes more than the limit leave room for the line end and for noticing an ID that is too
    // long: 1025 bytes and a line end fill the buffer and are rejected below.
    std::string bytes(kMaxDeviceIdBytes + 2, '\0');
    size_t used = 0;
    bool failed = false;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            COMLIB_LOG('e', static_cast<uint32_t>(errno), "fail DeviceIoControl.");
            failed = true;
        }
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    ::close(fd);
    // A read error discards the bytes already received, so a partial ID is never returned.
    if (failed) return {};
    bytes.resize(used);
    // The attribute is the ID and a line end; the ID itself ends at a NUL.
    if (size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (bytes.size() > kMaxDeviceIdBytes) {
        COMLIB_LOG('e', static_cast<uint32_t>(EOVERFLOW), "fail DeviceIoControl.");
        return {};
    }
    return platform::CodePageToUtf8(bytes, platform::CodePage::Utf8);
}

std::filesystem::path SystemSysfsRoot()
{
    // A relative path is ignored, so the root never depends on the working directory.
    const char* value = std::getenv(kSysfsRootVariable);
    if (value != nullptr && value[0] == '/') return value;
    return kSystemSysfsRoot;
}

std::vector<UsbPrinterEntry> ListUsbPrinters(const std::filesystem::path& sysfsRoot)
{
    std::vector<UsbPrinterEntry> printers;
    const std::filesystem::path classFolder = sysfsRoot / "class" / "usbmisc";
    std::error_code error;
    std::filesystem::directory_iterator it(classFolder, error);
    if (error) {
        COMLIB_LOG('e', static_cast<uint32_t>(error.value()), "fail get class.");
        return printers;
    }
    std::vector<std::pair<uint32_t, std::string>> entries;
    // When increment fails, the iterator becomes the end iterator. The loop then stops and the
    // entries gathered so far are used.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        uint32_t number = 0;
        if (EntryNumber(name, number)) entries.emplace_back(number, name);
    }
    // Sorting by the number puts lp2 before lp10, which sorting by name would not.
    std::sort(entries.begin(), entries.end());

    for (const auto& [number, name] : entries) {
        const std::filesystem::path devicePath = classFolder / name;
        UsbPrinterEntry entry;
        entry.deviceId = ReadUsbDeviceId(devicePath / "device" / "ieee1284_id");
        entry.portName = ReadUsbPortName(name);
        COMLIB_LOG('i', 0, "UBS Printer Info -- >");
        COMLIB_LOG('i', 0, "devicePath = %s", devicePath.c_str());
        COMLIB_LOG('i', 0, "deviceId = %s", entry.deviceId.c_str());
        COMLIB_LOG('i', 0, "portName = %s", entry.portName.c_str());
        COMLIB_LOG('i', 0, "USB Printer Info < --");
        // The entry is moved only after the log lines above have used its strings.
        if (!entry.deviceId.empty() && !entry.portName.empty()) printers.push_back(std::move(entry));
    }
    return printers;
}

}  // namespace pdiscovery
