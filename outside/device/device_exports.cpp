// libqunbclDevice.so: the device ID over SNMP (network) or from the USB
// printer device, and the device service's capability over the transport
// (MAC addresses, offered services, the whole answer as a file).

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "outside/device/device_answer.h"
#include "outside/device/qunbclDevice.h"
#include "outside/device/snmp_device_id.h"
#include "outside/usbport/usb_port_name.h"
#include "platform/text.h"
#include "src/shared/export_guard.h"

namespace {

// The kernel's USB printer ioctl for the IEEE 1284 device ID: the answer
// begins with its length as two big-endian bytes.
unsigned long LpGetDeviceIdRequest(unsigned size)
{
    // The size is part of the request number and tells the driver how much it may write, so it
    // must equal the size of the buffer passed along.
    return _IOC(_IOC_READ, 'P', 1, size);
}

// Returns false when the address maps to no device path or the device cannot be opened or asked;
// id is then left unchanged.
bool UsbDeviceId(const std::string& address, std::string* id)
{
    const std::optional<std::filesystem::path> path = usbport::DevicePathOfAddress(address);
    if (!path) return false;
    const int fd = ::open(path->c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<unsigned char> buffer(1024, 0);
    const int result = ::ioctl(fd, LpGetDeviceIdRequest(static_cast<unsigned>(buffer.size())), buffer.data());
    ::close(fd);
    if (result < 0) return false;
    // The length counts its own two bytes: 0x00 0x2A means 42, so 40 characters of text follow.
    size_t length = (static_cast<size_t>(buffer[0]) << 8) | buffer[1];
    // A smaller value would wrap around in the subtraction below.
    if (length < 2) return false;
    // The device may claim more than was read. A length of 2000 is cut to 1024 and leaves 1022
    // characters, and strnlen then ends the text at the first zero byte.
    length = std::min(length, buffer.size()) - 2;
    id->assign(reinterpret_cast<const char*>(buffer.data() + 2), strnlen(reinterpret_cast<const char*>(buffer.data() + 2), length));
    return true;
}

// Allocates with malloc, terminator included, because the release functions use free. Returns null
// when memory runs out, which the callers must check.
char* Duplicate(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

uint32_t PortType(const PrinterConnectInfo* connect)
{
    // The word can carry other bits beside the port type, so it is masked before being compared.
    return connect->portTypeWord & PORT_TYPE_MASK;
}

std::string Address(const PrinterConnectInfo* connect)
{
    // The length is bounded by the field, so an address that fills it without a terminator is not
    // read past its end.
    return std::string(connect->address, strnlen(connect->address, sizeof connect->address));
}

}  // namespace

// Picks the way to ask by port type: the USB ioctl for the two USB types, SNMP for the IPv4, IPv6
// and name types. The buffer is written only on success.
int PDGetDeviceId(const PrinterConnectInfo* connect, char* buffer, uint32_t size, uint32_t)
{
    if (connect == nullptr || buffer == nullptr || size == 0) return PD_DEVICE_E_PARAMETER;
    return static_cast<int>(core::Guarded([&]() -> uint32_t {
        std::string id;
        const uint32_t portType = PortType(connect);
        const std::string address = Address(connect);
        if (portType == PORT_TYPE_USB || portType == PORT_TYPE_USB_2) {
            if (!UsbDeviceId(address, &id)) return PD_DEVICE_E_FAILED;
        } else if (portType == PORT_TYPE_IPV4 || portType == PORT_TYPE_IPV6 || portType == PORT_TYPE_NAME) {
            if (!device::ReadSnmpDeviceId(address, &id)) return PD_DEVICE_E_FAILED;
        } else {
            return PD_DEVICE_E_UNSUPPORTED;
        }
        // The printer's text is outside input: only what is text, and only
        // what the caller's buffer holds.
        if (!platform::IsValidUtf8(id)) return PD_DEVICE_E_FAILED;
        // size counts UTF-16 units including the terminator, not bytes. With size 10, at most 9
        // units pass, which can take 27 bytes of UTF-8 plus the terminator, so the buffer must
        // have room for that.
        if (platform::Utf16Length(id) >= size || id.size() >= size_t{size} * 3) return PD_DEVICE_E_TOO_SMALL;
        std::memcpy(buffer, id.c_str(), id.size() + 1);
        return PD_DEVICE_OK;
    }));
}

// On success the caller owns the list and gives it back through PDReleaseMacAddress with the same
// count. On failure after the argument check, the outputs stay null and 0. An answer without
// addresses counts as a failure.
int PDGetMacAddress(const PrinterConnectInfo* connect, PD_MAC_ADDRESS** list, int32_t* count)
{
    if (connect == nullptr || list == nullptr || count == nullptr) return PD_DEVICE_E_PARAMETER;
    *list = nullptr;
    *count = 0;
    return static_cast<int>(core::Guarded([&]() -> uint32_t {
        device::DeviceAnswer answer;
        if (uint32_t result = device::AskDevice(connect, "device", "GetCapability", &answer); result != 0)
            return result;
        const std::vector<std::pair<std::string, std::string>> addresses = answer.MacAddresses();
        if (addresses.empty()) return PD_DEVICE_E_FAILED;
        // Zeroed memory matters for the cleanup below, which may free an entry whose strings were
        // not both allocated.
        auto* entries = static_cast<PD_MAC_ADDRESS*>(std::calloc(addresses.size(), sizeof(PD_MAC_ADDRESS)));
        if (entries == nullptr) return PD_DEVICE_E_NOMEMORY;
        for (size_t i = 0; i < addresses.size(); ++i) {
            entries[i].interfaceName = Duplicate(addresses[i].first);
            entries[i].address = Duplicate(addresses[i].second);
            if (entries[i].interfaceName == nullptr || entries[i].address == nullptr) {
                // The count is i + 1 so that the string that did succeed in the current entry is
                // freed too; free ignores the null one.
                PDReleaseMacAddress(entries, static_cast<int32_t>(i + 1));
                return PD_DEVICE_E_NOMEMORY;
            }
        }
        *list = entries;
        *count = static_cast<int32_t>(addresses.size());
        return PD_DEVICE_OK;
    }));
}

void PDReleaseMacAddress(PD_MAC_ADDRESS* list, int32_t count)
{
    if (list == nullptr) return;
    // The strings go first, since they can only be reached through the list.
    for (int32_t i = 0; i < count; ++i) {
        std::free(list[i].interfaceName);
        std::free(list[i].address);
    }
    std::free(list);
}

// Unlike PDGetMacAddress, an answer that offers nothing is a success, with null names and a count
// of 0. Filled names belong to the caller until PDReleaseSupportService.
int PDQuerySupportService(const PrinterConnectInfo* connect, PD_SUPPORT_SERVICE* out)
{
    if (connect == nullptr || out == nullptr) return PD_DEVICE_E_PARAMETER;
    *out = PD_SUPPORT_SERVICE{};
    return static_cast<int>(core::Guarded([&]() -> uint32_t {
        device::DeviceAnswer answer;
        if (uint32_t result = device::AskDevice(connect, "device", "GetCapability", &answer); result != 0)
            return result;
        const std::vector<std::string> services = answer.SupportServices();
        if (services.empty()) return PD_DEVICE_OK;
        auto* names = static_cast<char**>(std::calloc(services.size(), sizeof(char*)));
        if (names == nullptr) return PD_DEVICE_E_NOMEMORY;
        // Stored before the loop so that the release call on failure finds the array, with count
        // growing name by name to cover what has been filled so far.
        out->names = names;
        for (size_t i = 0; i < services.size(); ++i) {
            names[i] = Duplicate(services[i]);
            out->count = static_cast<int32_t>(i + 1);
            if (names[i] == nullptr) {
                PDReleaseSupportService(out);
                return PD_DEVICE_E_NOMEMORY;
            }
        }
        return PD_DEVICE_OK;
    }));
}

// Frees the names and then clears the struct, so a second call on it does nothing.
void PDReleaseSupportService(PD_SUPPORT_SERVICE* services)
{
    if (services == nullptr) return;
    for (int32_t i = 0; services->names != nullptr && i < services->count; ++i) std::free(services->names[i]);
    std::free(services->names);
    *services = PD_SUPPORT_SERVICE{};
}

// The two unnamed parameters are ignored. AskDevice accepts GetCapability and GetStatus as the
// operation, and the file is written only after the exchange has succeeded.
int PDSimpleCommunication(const PrinterConnectInfo* connect, const char* service, const char* operation,
                          const void*, uint32_t, const char* outPath)
{
    if (connect == nullptr || service == nullptr || operation == nullptr || outPath == nullptr)
        return PD_DEVICE_E_PARAMETER;
    return static_cast<int>(core::Guarded([&]() -> uint32_t {
        device::DeviceAnswer answer;
        if (uint32_t result = device::AskDevice(connect, service, operation, &answer); result != 0) return result;
        return answer.WriteXml(outPath) ? PD_DEVICE_OK : PD_DEVICE_E_WRITE;
    }));
}
