// The one mapping between USB port names and printer devices that the
// transport, the raw USB port and the device library share: exactly the
// names discovery gives map to a device, and nothing else becomes a path.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "outside/usbport/usb_port_name.h"
#include "tests/support/test_support.h"

namespace {

TEST(UsbPortName, DiscoveryNamesMapToTheirDeviceAndNothingElseDoes)
{
    testsupport::ScopedEnv folder(usbport::kDeviceFolderVariable, "/srv/devices");
    struct Case {
        std::string address;
        std::optional<std::string> device;
    };
    const Case cases[] = {
        {"USB001", "/srv/devices/lp0"},
        {"USB012", "/srv/devices/lp11"},
        {"USB999", "/srv/devices/lp998"},
        {"USB1000", "/srv/devices/lp999"},
        {"USB4294967296", "/srv/devices/lp4294967295"},
        // An absolute path is the device itself (a test's pseudo-terminal).
        {"/dev/pts/7", "/dev/pts/7"},
        {"/srv/devices/lp3", "/srv/devices/lp3"},
        // No number beyond the device numbers, no device 0, no spelling
        // discovery never writes, and nothing that could name another file.
        {"USB4294967297", std::nullopt},
        {"USB99999999999", std::nullopt},
        {"USB000", std::nullopt},
        {"USB01", std::nullopt},
        {"USB1", std::nullopt},
        {"USB", std::nullopt},
        {"USB0001", std::nullopt},
        {"USB0999", std::nullopt},
        {"usb001", std::nullopt},
        {"USB00a", std::nullopt},
        {"USB-01", std::nullopt},
        {"USB 001", std::nullopt},
        {"USB001 ", std::nullopt},
        {"USB001/../../etc/passwd", std::nullopt},
        {"lp0", std::nullopt},
        {"../lp0", std::nullopt},
        {"COM1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<std::filesystem::path> device = usbport::DevicePathOfAddress(c.address);
        ASSERT_EQ(device.has_value(), c.device.has_value());
        if (device) {
            EXPECT_EQ(device->string(), *c.device);
        }
    }
}

TEST(UsbPortName, NamesAndNumbersRoundTrip)
{
    for (uint32_t number : {0u, 1u, 8u, 98u, 99u, 998u, 999u, 1000u, 4294967294u, 4294967295u}) {
        const std::string name = usbport::PortNameOfDeviceNumber(number);
        EXPECT_EQ(usbport::DeviceNumberOfPortName(name), number) << name;
    }
    EXPECT_EQ(usbport::PortNameOfDeviceNumber(0), "USB001");
    EXPECT_EQ(usbport::PortNameOfDeviceNumber(4294967295u), "USB4294967296");
}

TEST(UsbPortName, TheDeviceFolderIsTheSystemsUnlessAnAbsoluteOneIsGiven)
{
    struct Case {
        std::optional<std::string> variable;
        std::string folder;
    };
    for (const Case& c : {Case{std::nullopt, "/dev/usb"}, Case{"", "/dev/usb"}, Case{"relative/dir", "/dev/usb"},
                          Case{"/tmp/usb", "/tmp/usb"}}) {
        testsupport::ScopedEnv folder(usbport::kDeviceFolderVariable, c.variable);
        EXPECT_EQ(usbport::DeviceFolder(), c.folder) << c.variable.value_or("(unset)");
    }
}

}  // namespace
