// USB printers from a sysfs tree of the test, the print queues from a queue
// source of the test (or from CUPS where no scheduler runs), and the USB
// back-end that joins them.

#include "src/pdiscovery/usb_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "outside/usbport/usb_port_name.h"
#include "tests/support/child_process.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using namespace pdiscovery;

// A sysfs root with the USB printer class entries lpN.
class FakeSysfs {
public:
    // `deviceId` without a value: the entry has no ieee1284_id file.
    void AddPrinter(const std::string& entry, const std::optional<std::string>& deviceId)
    {
        // As in sysfs, the class entry holds only a link called device, and the ID lies in the
        // folder it leads to: class/usbmisc/lp0/device/ieee1284_id.
        const std::filesystem::path device = dir_.Path() / "devices" / entry;
        std::filesystem::create_directories(device);
        if (deviceId) testsupport::WriteFile(device / "ieee1284_id", *deviceId);
        const std::filesystem::path classEntry = dir_.Path() / "class" / "usbmisc" / entry;
        std::filesystem::create_directories(classEntry);
        std::filesystem::create_directory_symlink(device, classEntry / "device");
    }
    const std::filesystem::path& Root() const { return dir_.Path(); }
    // Removes both trees but keeps the root, so an entry such as lp0 can be added again. Creating
    // its link a second time would throw while the old one exists.
    void Clear()
    {
        std::filesystem::remove_all(dir_.Path() / "class");
        std::filesystem::remove_all(dir_.Path() / "devices");
    }

private:
    testsupport::TempDir dir_;
};

// A queue source with fixed results. An empty list means that the query works and finds nothing;
// an optional without a value makes the query fail with an error number. Drivers and queues can
// fail independently.
class FixedQueues final : public PrintQueueSource {
public:
    std::optional<std::vector<InstalledDriver>> drivers = std::vector<InstalledDriver>{};
    std::optional<std::vector<LocalQueue>> queues = std::vector<LocalQueue>{};

    bool Drivers(std::vector<InstalledDriver>& out, uint32_t& error) override
    {
        if (!drivers) error = 5;
        else out = *drivers;
        return drivers.has_value();
    }
    bool Queues(std::vector<LocalQueue>& out, uint32_t& error) override
    {
        if (!queues) error = 1722;
        else out = *queues;
        return queues.has_value();
    }
};

// What the callback received. keys[i] belongs to records[i], and calls counts the callbacks, not
// the printers.
struct Found {
    int calls = 0;
    std::vector<DiscoveredPrinterInfo> records;
    std::vector<std::vector<std::pair<std::string, std::string>>> keys;
};

void Collect(const DiscoveredPrinterInfo* printers, int count, void* userData)
{
    auto* found = static_cast<Found*>(userData);
    ++found->calls;
    for (int i = 0; i < count; ++i) {
        // Copying a record copies only the pointer to its keys, so the pairs are copied out
        // separately while the callback runs.
        found->records.push_back(printers[i]);
        std::vector<std::pair<std::string, std::string>> keys;
        for (int k = 0; k < printers[i].deviceIdKeys->count; ++k)
            keys.emplace_back(printers[i].deviceIdKeys->entries[k].key, printers[i].deviceIdKeys->entries[k].value);
        found->keys.push_back(keys);
    }
}

// FormatUsbPortName writes the number it is given, while ReadUsbPortName counts from one: lp0
// becomes USB001 and lp11 becomes USB012. Three digits are a minimum, so lp1233 gives USB1234
// uncut. An entry that is not lp with a number gives an empty name.
TEST(UsbPortNameTest, BaseNameAndAtLeastThreeDigits)
{
    EXPECT_EQ(FormatUsbPortName("USB", 12), "USB012");
    EXPECT_EQ(FormatUsbPortName("USB", 1234), "USB1234");
    EXPECT_EQ(FormatUsbPortName("USB", 1), "USB001");
    EXPECT_EQ(ReadUsbPortName("lp0"), "USB001");
    EXPECT_EQ(ReadUsbPortName("lp11"), "USB012");
    EXPECT_EQ(ReadUsbPortName("lp1233"), "USB1234");
    EXPECT_EQ(ReadUsbPortName("lpx"), "");
    EXPECT_EQ(ReadUsbPortName("hiddev0"), "");
}

// The libraries that open a USB printer read the name back to the same
// device; they share no code with the discovery library, so the two
// spellings are held together here.
TEST(UsbPortNameTest, TheDeviceLibrariesOpenTheDeviceTheNameCameFrom)
{
    testsupport::ScopedEnv folder(usbport::kDeviceFolderVariable, "/srv/devices");
    // The numbers lie around the places where the width changes: 98 and 99 give 099 and 100, 998
    // and 999 give 999 and 1000. The last is the largest to which one can be added in 32 bits.
    for (uint32_t number : {0u, 4u, 11u, 98u, 99u, 998u, 999u, 1233u, 4294967294u}) {
        const std::string entry = "lp" + std::to_string(number);
        const std::string name = ReadUsbPortName(entry);
        EXPECT_EQ(usbport::PortNameOfDeviceNumber(number), name);
        const std::optional<std::filesystem::path> device = usbport::DevicePathOfAddress(name);
        ASSERT_TRUE(device.has_value()) << name;
        EXPECT_EQ(*device, std::filesystem::path("/srv/devices") / entry);
    }
}

// Of seven entries three are listed. Left out are the one without an ID file, the one whose ID is
// only a line break, the one with 1025 characters and the one that is not an lp entry.
TEST(UsbListTest, ListsPrintersWithDeviceIdInDeviceOrder)
{
    faketransport::CapturedLog log;
    FakeSysfs sysfs;
    // Added first and expected last: the order goes by number, where sorting by text would put
    // lp11 before lp4.
    sysfs.AddPrinter("lp11", std::string("MFG:Oxlen;CMD:ULVO;MDL:B;\n"));
    sysfs.AddPrinter("lp0", std::string("MFG:Oxlen;CMD:ULVO;MDL:A;\n"));
    sysfs.AddPrinter("lp2", std::nullopt);
    sysfs.AddPrinter("lp3", std::string("\n"));
    // The length of 11 takes in the NUL and the text behind it. The result stops at the NUL, and
    // the byte 0xFF, which is not valid UTF-8, becomes the replacement character, EF BF BD.
    sysfs.AddPrinter("lp4", std::string("MDL:\xFF;\0rest", 11));
    sysfs.AddPrinter("lp5", std::string(1025, 'x'));
    sysfs.AddPrinter("hiddev0", std::string("MDL:mouse;"));

    const std::vector<UsbPrinterEntry> printers = ListUsbPrinters(sysfs.Root());
    std::vector<std::pair<std::string, std::string>> listed;
    for (const UsbPrinterEntry& printer : printers) {
        listed.emplace_back(printer.portName, printer.deviceId);
        EXPECT_EQ(printer.reserved, 0u);
    }
    EXPECT_THAT(listed, ::testing::ElementsAre(::testing::Pair("USB001", "MFG:Oxlen;CMD:ULVO;MDL:A;"),
                                               ::testing::Pair("USB005", "MDL:\xEF\xBF\xBD;"),
                                               ::testing::Pair("USB012", "MFG:Oxlen;CMD:ULVO;MDL:B;")));
    EXPECT_TRUE(log.Contains("fail open device. (" + (sysfs.Root() / "class/usbmisc/lp2/device/ieee1284_id").string() +
                             ")"));
    EXPECT_TRUE(log.Contains("UBS Printer Info -- >"));
    EXPECT_TRUE(log.Contains("portName = USB012"));

    // A root that does not exist gives an empty list and a line in the log, not an exception.
    EXPECT_TRUE(ListUsbPrinters(sysfs.Root() / "missing").empty());
    EXPECT_TRUE(log.Contains("fail get class."));
}

TEST(DriverDiscoveryTest, MatchesEachQueueToItsDriverIgnoringCase)
{
    faketransport::CapturedLog log;
    FixedQueues source;
    source.drivers = std::vector<InstalledDriver>{{"Oxlen Class Driver", 4}, {"Oxlen SC-P9500", 3}};
    // The driver is looked up by name regardless of case, so this queue gets version 3. A queue
    // whose driver is not installed stays in the list with version 0, and the results keep the
    // order of the queues.
    source.queues = std::vector<LocalQueue>{{"Big printer", "oxlen sc-p9500", "usb://Oxlen/SC-P9500?serial=1"},
                                            {"Other", "Unknown Driver", "socket://192.0.2.7"},
                                            {"Class", "OXLEN CLASS DRIVER", "USB002"}};
    const std::vector<CDriverInfo> infos = CDriverDiscovery(source).Discover();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].printerName, "Big printer");
    EXPECT_EQ(infos[0].portName, "usb://Oxlen/SC-P9500?serial=1");
    EXPECT_EQ(infos[0].driverVersion, 3u);
    EXPECT_EQ(infos[1].driverVersion, 0u);
    EXPECT_EQ(infos[2].driverVersion, 4u);
    EXPECT_TRUE(log.Contains("installed driver num = (2)"));
    EXPECT_TRUE(log.Contains("installed printer num = (3)"));

    // Both queries fail now. Both messages are expected, so a failed driver list must not keep the
    // queues from being asked for.
    source.drivers.reset();
    source.queues.reset();
    EXPECT_TRUE(CDriverDiscovery(source).Discover().empty());
    EXPECT_TRUE(log.Contains("fail enum drivers"));
    EXPECT_TRUE(log.Contains("fail enum printers"));
}

// Without a scheduler to ask, CUPS gives no lists, and the search goes on.
TEST(DriverDiscoveryTest, CupsWithoutASchedulerGivesEmptyLists)
{
    faketransport::CapturedLog log;
    testsupport::TempDir dir;
    // Names a socket that does not exist in the fresh folder, so a scheduler running on the
    // machine is not asked by mistake.
    testsupport::ScopedEnv server("CUPS_SERVER", (dir.Path() / "no-cupsd.sock").string());
    // Starts with one element, so that an empty list afterwards can only come from Discover.
    std::vector<CDriverInfo> infos{CDriverInfo()};
    // The client library keeps its server per thread: ask from a new one.
    std::thread([&] {
        auto source = MakeCupsQueueSource();
        infos = CDriverDiscovery(*source).Discover();
    }).join();
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(log.Contains("fail enum drivers"));
    EXPECT_TRUE(log.Contains("fail enum printers"));
}

// tests/pdiscovery/ipp_scheduler.py as the CUPS scheduler: a scheduler
// without queues answers "not found", which is an empty list, not a failure;
// a driverless queue counts as a version-4 driver.
TEST(DriverDiscoveryTest, CupsQueuesOfAScheduler)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        std::vector<std::string> queues;
        std::vector<uint32_t> versions;
    };
    // Each queue is written as name, driver and device URI with bars between them. The first two
    // drivers are driverless, one by "IPP Everywhere" and one by "driverless", and count as
    // version 4; the third is a model driver and gets version 3.
    const Case cases[] = {
        {"no queues", {}, {}},
        {"queues",
         {"P9500|Oxlen SC-P9500 - IPP Everywhere|usb://Oxlen/SC-P9500?serial=X1",
          "T3100|Oxlen SC-T3100, driverless, cups-filters 1.28|usb://Oxlen/SC-T3100",
          "T5100|Oxlen SC-T5100 Model Driver|usb://Oxlen/SC-T5100"},
         {4, 4, 3}},
    };
    const std::string script = (testsupport::SourceFolder() / "tests" / "pdiscovery" / "ipp_scheduler.py").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"python3", script};
        for (const std::string& queue : c.queues) argv.insert(argv.end(), {"--queue", queue});
        testsupport::ChildProcess scheduler;
        ASSERT_TRUE(scheduler.Start(argv));
        // The script's first line is its port. Waiting for it also makes sure that the scheduler
        // has started before CUPS is pointed at it.
        const std::string port = scheduler.ReadLine().value_or("");
        ASSERT_FALSE(port.empty());
        faketransport::CapturedLog log;
        testsupport::ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + port);
        std::vector<CDriverInfo> infos;
        // The client library keeps its server per thread: ask from a new one.
        std::thread([&] {
            auto source = MakeCupsQueueSource();
            infos = CDriverDiscovery(*source).Discover();
        }).join();
        // Has to stop the test on a mismatch, because the loop below indexes the expected lists by
        // position.
        ASSERT_EQ(infos.size(), c.versions.size());
        for (size_t i = 0; i < infos.size(); ++i) {
            EXPECT_EQ(infos[i].driverVersion, c.versions[i]) << infos[i].driverName;
            // The port name must be the device URI unchanged, that is, everything behind the last
            // bar.
            EXPECT_EQ(infos[i].portName, c.queues[i].substr(c.queues[i].rfind('|') + 1));
        }
        // This is what tells an empty list from a failed query: without queues the result is empty
        // in both cases, but only a failure is logged.
        EXPECT_FALSE(log.Contains("fail enum drivers"));
        EXPECT_FALSE(log.Contains("fail enum printers"));
    }
}

class UsbBackendTest : public ::testing::Test {
protected:
    // Runs the back-end on the test's own thread and returns its result, so found_ can be read as
    // soon as this returns. Each search must also mark its context as finished. Results add up in
    // found_, so a test that searches again has to reset it.
    int Search()
    {
        SearchThreadContext context;
        context.foundCallback = &Collect;
        context.userData = &found_;
        UsbEnvironment environment;
        environment.sysfsRoot = sysfs_.Root();
        // Copies the queues when the back-end asks for them, so a test may fill queues_ at any
        // time before it calls Search.
        environment.queues = [this] { return std::make_unique<FixedQueues>(queues_); };
        CUsbDiscovery(environment).search(&context);
        EXPECT_EQ(context.finished.load(), 1);
        return context.result.load();
    }

    faketransport::CapturedLog log_;
    FakeSysfs sysfs_;
    FixedQueues queues_;
    Found found_;
};

TEST_F(UsbBackendTest, ReportsTheUlvoPrintersInOneCall)
{
    sysfs_.AddPrinter("lp0", std::string("MFG:Oxlen;CMD:ULVO,VKM;MDL:SC-P9500;SERIALNUMBER:X3AB001234;\n"));
    // Has no ULVO in its command list and is left out, yet it keeps its port number: the next
    // printer, lp2, is still USB003.
    sysfs_.AddPrinter("lp1", std::string("MFG:Other;CMD:PCL;MDL:Office;\n"));
    // The long key names COMMAND SET and MODEL count as CMD and MDL do, ULVO is recognised in
    // lower case, and PSE gives the serial number as SERIALNUMBER does above.
    sysfs_.AddPrinter("lp2", std::string("MFG:Oxlen;COMMAND SET:ulvo;MODEL:SC-T3100;PSE:P2;\n"));
    EXPECT_EQ(Search(), PD_FOUND);
    EXPECT_EQ(found_.calls, 1);
    ASSERT_EQ(found_.records.size(), 2u);
    const DiscoveredPrinterInfo& first = found_.records[0];
    EXPECT_STREQ(first.deviceName, "SC-P9500");
    EXPECT_STREQ(first.serialNumber, "X3AB001234");
    EXPECT_STREQ(first.port, "USB001");
    EXPECT_STREQ(first.portName2, "");
    EXPECT_EQ(first.portType, PD_PORT_USB);
    EXPECT_EQ(first.isPortType1, -1);
    EXPECT_EQ(first.reserved2, -1);
    EXPECT_EQ(first.extraValue, 0u);
    EXPECT_EQ(first.searchValue, 0);
    EXPECT_THAT(found_.keys[0], ::testing::Contains(::testing::Pair("CMD", "ULVO,VKM")));
    EXPECT_STREQ(found_.records[1].deviceName, "SC-T3100");
    EXPECT_STREQ(found_.records[1].serialNumber, "P2");
    EXPECT_STREQ(found_.records[1].port, "USB003");
    EXPECT_TRUE(log_.Contains("usb search result = 0"));
}

TEST_F(UsbBackendTest, AQueueWithAVersion4DriverOnThePortMarksThePrinter)
{
    sysfs_.AddPrinter("lp0", std::string("CMD:ULVO;MDL:A;\n"));
    sysfs_.AddPrinter("lp1", std::string("CMD:ULVO;MDL:B;\n"));
    sysfs_.AddPrinter("lp2", std::string("CMD:ULVO;MDL:C;\n"));
    queues_.drivers = std::vector<InstalledDriver>{{"Class Driver", 4}, {"Model Driver", 3}};
    // Both the port and the driver version have to fit. The first queue names several ports, one
    // of them USB001 in lower case, and has a version-4 driver. The second is on the right port
    // with a version-3 driver, and the third has the right driver on a port where no printer is.
    queues_.queues = std::vector<LocalQueue>{{"A", "Class Driver", "LPT1:,usb001"},
                                             {"B", "Model Driver", "USB002"},
                                             {"C", "Class Driver", "USB009"}};
    EXPECT_EQ(Search(), PD_FOUND);
    ASSERT_EQ(found_.records.size(), 3u);
    EXPECT_EQ(found_.records[0].portType, PD_PORT_USB_V4_DRIVER);
    EXPECT_EQ(found_.records[1].portType, PD_PORT_USB);
    EXPECT_EQ(found_.records[2].portType, PD_PORT_USB);
}

// A CUPS queue names its printer by device URI; a driverless one stands for
// a version-4 driver.
TEST_F(UsbBackendTest, ADriverlessCupsQueueForThePrintersDeviceUriMarksIt)
{
    // The first two printers differ only in their serial numbers, so only the serial in the URI
    // can tell which one the queue belongs to.
    sysfs_.AddPrinter("lp0", std::string("MFG:Oxlen;CMD:ULVO;MDL:SC P9500;SERIALNUMBER:X1;\n"));
    sysfs_.AddPrinter("lp1", std::string("MFG:Oxlen;CMD:ULVO;MDL:SC P9500;SERIALNUMBER:X2;\n"));
    sysfs_.AddPrinter("lp2", std::string("MFG:Oxlen;CMD:ULVO;MDL:SC-T3100;\n"));
    sysfs_.AddPrinter("lp3", std::string("MFG:Oxlen;CMD:ULVO;MDL:SC-T5100;\n"));
    queues_.drivers = std::vector<InstalledDriver>{{"Oxlen SC P9500 - IPP Everywhere", 4},
                                                   {"Oxlen SC-T3100, driverless", 4}, {"Oxlen SC-T5100", 3}};
    // The URI is decoded before it is compared: SC%20P9500 is the model SC P9500, and serial=X1
    // picks lp0 and not lp1. A URI without a serial matches by maker and model, regardless of
    // case. The network queue has a version-4 driver too but marks no USB printer.
    queues_.queues = std::vector<LocalQueue>{
        {"P9500", "Oxlen SC P9500 - IPP Everywhere", "usb://Oxlen/SC%20P9500?serial=X1&interface=1"},
        {"T3100", "Oxlen SC-T3100, driverless", "usb://oxlen/sc-t3100"},
        {"T5100", "Oxlen SC-T5100", "usb://Oxlen/SC-T5100"},
        {"Net", "Oxlen SC-T3100, driverless", "ipp://192.0.2.7/ipp/print"}};
    EXPECT_EQ(Search(), PD_FOUND);
    ASSERT_EQ(found_.records.size(), 4u);
    EXPECT_EQ(found_.records[0].portType, PD_PORT_USB_V4_DRIVER);
    EXPECT_EQ(found_.records[1].portType, PD_PORT_USB);  // another serial number
    EXPECT_EQ(found_.records[2].portType, PD_PORT_USB_V4_DRIVER);
    EXPECT_EQ(found_.records[3].portType, PD_PORT_USB);  // a model driver
}

TEST_F(UsbBackendTest, NoUlvoPrinterGivesNotFoundWithoutACall)
{
    sysfs_.AddPrinter("lp0", std::string("CMD:PCL;MDL:Office;\n"));
    // The queue sits on the printer's own port, so if the queues were asked for, the log would
    // show one installed printer.
    queues_.queues = std::vector<LocalQueue>{{"A", "Class Driver", "USB001"}};
    EXPECT_EQ(Search(), PD_NOT_FOUND);
    EXPECT_EQ(found_.calls, 0);
    EXPECT_TRUE(log_.Contains("usb search result = 2"));
    // The queues are not even asked for.
    EXPECT_FALSE(log_.Contains("installed printer num = (1)"));
}

// One printer that does not fit fails the whole search: lp0 is fine in each case, yet nothing is
// reported. The network search differs here, since it cuts a model name that is too long and still
// reports the printer.
TEST_F(UsbBackendTest, APrinterThatDoesNotFitARecordFailsTheSearch)
{
    struct Case {
        std::string deviceId;
        const char* message;
    };
    const Case cases[] = {
        {"CMD:ULVO;MDL:" + std::string(256, 'm') + ";\n", "fail get deviceName."},
        {"CMD:ULVO;MDL:M;PSE:" + std::string(65, 's') + ";\n", "fail get serialNo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Both cases use the same entry names, so the tree of the case before has to go first.
        sysfs_.Clear();
        sysfs_.AddPrinter("lp0", std::string("CMD:ULVO;MDL:fine;\n"));
        sysfs_.AddPrinter("lp1", c.deviceId);
        found_ = Found();
        EXPECT_EQ(Search(), PD_FAILED);
        EXPECT_EQ(found_.calls, 0);
        EXPECT_TRUE(log_.Contains(c.message));
        EXPECT_TRUE(log_.Contains("fail create info."));
    }
    found_ = Found();
    sysfs_.Clear();
    // The largest values that still fit: 255 characters of model and 64 of serial number are
    // found, while one more of either failed above.
    sysfs_.AddPrinter("lp0", "CMD:ULVO;MDL:" + std::string(255, 'm') + ";PSE:" + std::string(64, 's') + ";\n");
    EXPECT_EQ(Search(), PD_FOUND);
}

}  // namespace
