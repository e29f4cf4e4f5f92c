/*
 * Exercises the printer access code from end to end against fake vendor libraries, so no printer
 * is needed. A test builds a discovery record, turns it into a connector, presenter or port, and
 * checks both the returned code and the calls the fakes logged. The fakes are scripted through
 * SetResult and SetText, and those settings last until changed, so the order of steps inside a
 * test matters. A manual clock takes the place of real waiting, and temporary folders and scoped
 * environment variables keep a run apart from the user's own files and settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/printer_access/device_id_1284.h"
#include "common/printer_access/media_physical_unit.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "common/printer_access/printer_media_queries.h"
#include "common/printer_access/raw_port_access.h"
#include "common/foundation/program_libraries.h"
#include "platform/clock.h"
#include "platform/module_loader.h"
#include "platform/settings.h"
#include "tests/printer_access/fake_libraries.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::FakeLibraries;
using testsupport::kFull;
using testsupport::kHollow;

// Builds the discovery record that most connector tests start from. An empty portType leaves that
// item unset, which makes MakeConnectInfo fail; the operation table uses this to get a connector
// without a usable record.
CPrinterDiscoverData Printer(const std::string& portType = "1", const std::string& address = "192.0.2.7",
                             uint32_t flags = 0)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, "SC-T9");
    data.SetItem(kDiscoverItemSerialNumber, "X1");
    data.SetItem(kDiscoverItemPort, address);
    if (!portType.empty()) data.SetItem(kDiscoverItemPortType, portType);
    data.SetFlags(flags);
    return data;
}

// ---------------------------------------------------------------- records

TEST(DiscoverData, ItemsKeepTheirFirstTextAndStopAtSeven)
{
    CPrinterDiscoverData data;
    // Item number 8 is refused and must leave no trace, which is why the list is checked to be
    // empty right after.
    EXPECT_FALSE(data.SetItem(8, "x"));
    EXPECT_TRUE(data.Items().empty());
    EXPECT_TRUE(data.SetItem(2, "first"));
    // Setting an item again reports success but keeps the first text, so a caller can't tell from
    // the result that its value was ignored. Item 2 stays "first".
    EXPECT_TRUE(data.SetItem(2, "second"));
    EXPECT_EQ(data.GetItem(2), "first");
    EXPECT_EQ(data.GetItem(3), "");
    CPrinterDiscoverData copy = data;
    EXPECT_EQ(copy.GetItem(2), "first");
}

// One record and what the connector must make of it. Empty first or second texts mean the item is
// not set at all, not set to an empty text. The last four columns matter only when ok is true.
struct ConnectRow {
    const char* name;
    std::string portType;
    std::string address;
    uint32_t flags;
    std::string first;
    std::string second;
    bool ok;
    uint32_t word;
    // The port type word from MakePortConnectInfo, which leaves the record's flags out. Port type
    // 3 with flag 0x40000 gives 0x40003 in word but plain 3 here.
    uint32_t plainWord;
    int32_t value3;
    int32_t value4;
};

TEST(DiscoverData, ConnectRecordsAsTheCoreReadsThem)
{
    // Numbers are read leniently for the two optional items: "12abc" gives 12 and "x9" gives 0.
    // The port type is stricter: " +3" is accepted as 3, while "x1" and 4294967296, one more than
    // 32 bits hold, fail the whole record. The address limit of 255 counts characters, not bytes,
    // so 255 two-byte characters (510 bytes) must fit in the record, and bytes that are not valid
    // UTF-8 are refused.
    const std::vector<ConnectRow> rows = {
        {"network", "1", "192.0.2.7", 0, "0", "17", true, 1, 1, 0, 17},
        {"ipv6", "2", "fe80::1", 0, "", "", true, 2, 2, 0, 0},
        {"usb with flag", "3", "/dev/usb/lp0", 0x40000, "4", "", true, 0x40003, 3, 4, 0},
        {"usb 2", "5", "USB001", 0, "x9", "12abc", true, 5, 5, 0, 12},
        {"by name", "6", "printer.local", 0, "", "", true, 6, 6, 0, 0},
        {"blank and sign", " +3", "a", 0, "", "", true, 3, 3, 0, 0},
        {"255 characters fit", "1", std::string(255, 'a'), 0, "", "", true, 1, 1, 0, 0},
        {"255 characters of two bytes fit", "1", [] { std::string s; for (int i = 0; i < 255; ++i) s += "\xC3\xA9"; return s; }(), 0, "", "", true, 1, 1, 0, 0},
        {"256 characters do not", "1", std::string(256, 'a'), 0, "", "", false, 0, 0, 0, 0},
        {"no port type", "", "a", 0, "", "", false, 0, 0, 0, 0},
        {"port type not a number", "x1", "a", 0, "", "", false, 0, 0, 0, 0},
        {"port type out of range", "4294967296", "a", 0, "", "", false, 0, 0, 0, 0},
        {"address not text", "1", "\xFF\xFE", 0, "", "", false, 0, 0, 0, 0},
    };
    for (const ConnectRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPrinterDiscoverData data = Printer(row.portType, row.address, row.flags);
        // Skipped for an empty text, so that these rows test an item that is absent; value3 and
        // value4 are then expected to be 0.
        if (!row.first.empty()) data.SetItem(kDiscoverItemFirstNumber, row.first);
        if (!row.second.empty()) data.SetItem(kDiscoverItemSecondNumber, row.second);
        CPrinterConnector connector(data);
        PrinterConnectInfo info{};
        // A failed ASSERT leaves the whole test, so later rows are not run. The trace above names
        // the row that broke.
        ASSERT_EQ(connector.MakeConnectInfo(&info), row.ok);
        // After a refusal the contents of info are not part of the contract and are not looked at.
        if (!row.ok) continue;
        EXPECT_EQ(info.portTypeWord, row.word);
        // Reading the field as a C string also checks that the longest accepted address is still
        // terminated.
        EXPECT_EQ(std::string(info.address), row.address);
        EXPECT_EQ(info.value1, 0);
        EXPECT_EQ(info.value2, 0);
        EXPECT_EQ(info.value3, row.value3);
        EXPECT_EQ(info.value4, row.value4);
        // Both retry numbers are 5 in every accepted record, whatever its port type. They show up
        // again as "5,5" in the fakes' call logs.
        EXPECT_EQ(info.retryCount, 5);
        EXPECT_EQ(info.retryTiming, 5);
        EXPECT_EQ(info.optionLow, 0);
        EXPECT_EQ(info.optionHigh, 0);
        EXPECT_EQ(info.extensionVersion, 0u);
        // A fresh record carries no extension. The connector adds one for certain media calls,
        // which the call log checks further down.
        EXPECT_EQ(info.extension, nullptr);
        PrinterConnectInfo plain{};
        ASSERT_TRUE(connector.MakePortConnectInfo(&plain));
        EXPECT_EQ(plain.portTypeWord, row.plainWord);
    }
}

// ---------------------------------------------------------------- fakes


using Operation = std::function<CONNECT_STATUS(CPrinterConnector&)>;

// One connector operation, the library export it depends on, and the code it must return at each
// point where it can fail. An operation may have several rows when more than one export can fail
// it.
struct OperationRow {
    const char* name;
    const char* library;
    const char* function;  // the export whose failure the row injects
    Operation run;
    CONNECT_STATUS onCall;     // the export answers 1
    CONNECT_STATUS onMissing;  // no library / no exports / no record
    // Result with the kHollow set of fakes. It is kept apart from onMissing because the two can
    // differ: GetDeviceId gives CONNECT_ERR_LIBRARY for an absent library but
    // CONNECT_ERR_DEVICE_ID here.
    CONNECT_STATUS onHollow;
    // Result when the discovery record has no port type, so no connect record can be made from it.
    CONNECT_STATUS onRecord;
};

// Builds the table of operations for the failure test. A new connector operation needs a row here
// to be covered at all four failure points.
std::vector<OperationRow> Operations()
{
    // The outputs are static because the lambdas run after this function has returned, and static
    // locals can be used without being captured. They are shared by the rows and not reset in
    // between, so the rows should check return codes and not these values.
    static int status;
    static std::vector<MarkerEntry> markers;
    static CPrinterCapabilityData capability;
    static PAPERSIZE_CAP paper;
    static std::string text1, text2;
    static int32_t number1, number2;
    static bool flag;
    static std::map<int32_t, std::string> heights;
    static std::vector<std::string> list1, list2;
    static MediaQualityFileMap quality;
    using C = CPrinterConnector;
    // Most rows give one code for all four failures. GetDeviceId and ReceiveCalibrationInfo tell a
    // missing library and a bad record apart; ReceivePopHeader, CancelAdjustJob and
    // GetAdjustJobStatus answer a bad record with CONNECT_ERR_STATUS; GetTestPrintSyncType has its
    // own code just for a failed call. The code follows the operation, not the export: pmCancelJob
    // serves two operations with different codes. The release row shows that a failed release
    // fails GetPrintCapability even though the query itself worked.
    return {
        {"GetStatusInfo", "qunbclPrint", "PPGetStatusInfo", [](C& c) { return c.GetStatusInfo(&status, &markers); }, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS},
        {"GetPrintCapability", "qunbclPrint", "PPGetCapabilities", [](C& c) { return c.GetPrintCapability(&capability); }, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY},
        {"GetPrintCapability release", "qunbclPrint", "PPReleaseCapabilityInfo", [](C& c) { return c.GetPrintCapability(&capability); }, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY, CONNECT_ERR_PRINT_CAPABILITY},
        {"GetPapersizeCap", "qunbclPrint", "PPGetPapersizeCap", [](C& c) { return c.GetPapersizeCap("A4", &paper); }, CONNECT_ERR_PAPERSIZE_CAPABILITY, CONNECT_ERR_PAPERSIZE_CAPABILITY, CONNECT_ERR_PAPERSIZE_CAPABILITY, CONNECT_ERR_PAPERSIZE_CAPABILITY},
        {"GetCurrentPaperTypeNames", "qunbclPrint", "PPGetStatusInfo", [](C& c) { return c.GetCurrentPaperTypeNames("roll1", &text1, &text2); }, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS},
        {"GetCurrentPapersizeInfo", "qunbclPrint", "PPGetCurrentPapersizeInfo", [](C& c) { return c.GetCurrentPapersizeInfo("roll1", &text1, &number1, &number2); }, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS, CONNECT_ERR_STATUS},
        {"GetMaintenanceCapabilityInfo", "qunbclMaintenance", "pmGetCapabilityInfo", [](C& c) { return c.GetMaintenanceCapabilityInfo(&capability); }, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY},
        {"GetMaintenanceCapability", "qunbclMaintenance", "pmGetCapabilityInfo", [](C& c) { return c.GetMaintenanceCapability(&flag); }, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY, CONNECT_ERR_MAINTENANCE_CAPABILITY},
        {"GetHeadHeightName", "qunbclDevice", "PDSimpleCommunication", [](C& c) { return c.GetHeadHeightName(&heights); }, CONNECT_ERR_DEVICE_CAPABILITY, CONNECT_ERR_DEVICE_CAPABILITY, CONNECT_ERR_DEVICE_CAPABILITY, CONNECT_ERR_DEVICE_CAPABILITY},
        {"GetDeviceId", "qunbclDevice", "PDGetDeviceId", [](C& c) { return c.GetDeviceId(&text1); }, CONNECT_ERR_DEVICE_ID, CONNECT_ERR_LIBRARY, CONNECT_ERR_DEVICE_ID, CONNECT_ERR_PARAMETER},
        {"ReceivePrinterMacAddress", "qunbclDevice", "PDGetMacAddress", [](C& c) { return c.ReceivePrinterMacAddress(&text1); }, CONNECT_ERR_MAC_ADDRESS, CONNECT_ERR_MAC_ADDRESS, CONNECT_ERR_MAC_ADDRESS, CONNECT_ERR_MAC_ADDRESS},
        {"QuerySupportService", "qunbclDevice", "PDQuerySupportService", [](C& c) { return c.QuerySupportService(&list1); }, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO},
        {"ReceiveMitFormatVersion", "qunbclMedia", "ReceiveMitFormatVersion", [](C& c) { return c.ReceiveMitFormatVersion(&text1); }, CONNECT_ERR_MIT_FORMAT_VERSION, CONNECT_ERR_MIT_FORMAT_VERSION, CONNECT_ERR_MIT_FORMAT_VERSION, CONNECT_ERR_MIT_FORMAT_VERSION},
        {"ReceivePopHeader", "qunbclMedia", "ReceivePopHeader", [](C& c) { return c.ReceivePopHeader("/tmp/p.xml", false); }, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_STATUS},
        {"ReceiveMitMapFile", "qunbclMedia", "ReceiveMitMapFile", [](C& c) { return c.ReceiveMitMapFile("/tmp/m.xml"); }, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA},
        {"ReceiveMiniPOP", "qunbclMedia", "ReceiveMiniPOP", [](C& c) { return c.ReceiveMiniPOP("/tmp/a.tar", "k"); }, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA},
        {"ReceiveMediaQualityParamFiles", "qunbclMedia", "ReceiveMediaQualityParamFiles", [](C& c) { return c.ReceiveMediaQualityParamFiles("/tmp", &quality); }, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA, CONNECT_ERR_RECEIVE_MEDIA},
        {"SendPopHeader", "qunbclMedia", "SendPopHeader", [](C& c) { return c.SendPopHeader("/tmp/p.xml"); }, CONNECT_ERR_SEND_POP_HEADER, CONNECT_ERR_SEND_POP_HEADER, CONNECT_ERR_SEND_POP_HEADER, CONNECT_ERR_SEND_POP_HEADER},
        {"SendMediaData", "qunbclMedia", "SendMediaData", [](C& c) { return c.SendMediaData("k", "/tmp/p.xml", "/tmp/a.tar", false); }, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA},
        {"SendMediaDataList", "qunbclMedia", "SendMediaDataList", [](C& c) { return c.SendMediaDataList({{"k", "p", "a"}}); }, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA, CONNECT_ERR_SEND_MEDIA},
        {"GetAvailableOperationFormat", "qunbclMedia", "GetAvailableOperationFormat", [](C& c) { return c.GetAvailableOperationFormat(&list1, &list2); }, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO, CONNECT_ERR_SUPPORT_INFO},
        {"ReceiveCalibrationInfo", "qunbclMedia", "ReceiveCalibrationInfo", [](C& c) { return c.ReceiveCalibrationInfo(&list1); }, CONNECT_ERR_CALIBRATION, CONNECT_ERR_LIBRARY, CONNECT_ERR_CALIBRATION, CONNECT_ERR_PARAMETER},
        {"RecieveAutoDistinctionFile", "qunbclMedia", "pmdReceiveData", [](C& c) { return c.RecieveAutoDistinctionFile("/tmp/d"); }, CONNECT_ERR_AUTO_DISTINCTION, CONNECT_ERR_AUTO_DISTINCTION, CONNECT_ERR_AUTO_DISTINCTION, CONNECT_ERR_AUTO_DISTINCTION},
        {"ReceiveLFAdjustResult", "qunbclMedia", "ReceiveLFAdjustResult", [](C& c) { return c.ReceiveLFAdjustResult("/tmp/l"); }, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB},
        {"ReceiveCreateCalibTargetResult", "qunbclMedia", "ReceiveCreateCalibTargetResult", [](C& c) { return c.ReceiveCreateCalibTargetResult("/tmp/c", "n"); }, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB},
        {"StartTestPrint lf", "qunbclMaintenance", "pmTestPrint", [](C& c) { return c.StartTestPrint(13, "k", "roll1", 0, nullptr); }, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB},
        {"StartTestPrint other type", "qunbclMaintenance", "pmTestPrint", [](C& c) { return c.StartTestPrint(14, "k", "roll1", 0, nullptr); }, CONNECT_ERR_PARAMETER, CONNECT_ERR_PARAMETER, CONNECT_ERR_PARAMETER, CONNECT_ERR_PARAMETER},
        {"CancelAdjustJob", "qunbclMaintenance", "pmCancelJob", [](C& c) { return c.CancelAdjustJob(); }, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_STATUS},
        {"GetAdjustJobStatus", "qunbclMaintenance", "pmGetJobExecStatus", [](C& c) { return c.GetAdjustJobStatus(&number1); }, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_STATUS},
        {"CancelCalibTargetJob", "qunbclMaintenance", "pmCancelJob", [](C& c) { return c.CancelCalibTargetJob(); }, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB},
        {"GetCalibTargetJobStatus", "qunbclMaintenance", "pmGetJobExecStatus", [](C& c) { return c.GetCalibTargetJobStatus(&number1); }, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB},
        {"GetTestPrintSyncType", "qunbclMaintenance", "pmGetTestPrintSyncType", [](C& c) { return c.GetTestPrintSyncType(&number1); }, CONNECT_ERR_SYNC_TYPE, CONNECT_ERR_PARAMETER, CONNECT_ERR_PARAMETER, CONNECT_ERR_PARAMETER},
    };
}

// Runs each row through success, a failing export, a record without a port type, the hollow
// libraries and an absent library. Each set of fakes lives in its own block, so it is gone before
// the next one is set up.
TEST(PrinterConnector, EveryOperationSucceedsAndReportsItsCodeAtEachFailurePoint)
{
    // Holds no libraries, so pointing the loader at it makes every load fail.
    testsupport::TempDir empty;
    for (const OperationRow& row : Operations()) {
        SCOPED_TRACE(row.name);
        {
            FakeLibraries fakes(kFull);
            CPrinterConnector connector(Printer());
            EXPECT_EQ(row.run(connector), CONNECT_OK);
            // Proves that the success run reached the export named in the row. Without it a row
            // could name the wrong export and its failure would never be injected where intended.
            EXPECT_FALSE(fakes.Calls(row.library, row.function).empty()) << fakes.Log(row.library);
            fakes.SetResult(row.library, row.function, 1);
            EXPECT_EQ(row.run(connector), row.onCall);
            CPrinterConnector noRecord(Printer(""));
            // The forced failure has to be taken back first; otherwise the next result could come
            // from the export instead of from the missing port type.
            fakes.SetResult(row.library, row.function, 0);
            EXPECT_EQ(row.run(noRecord), row.onRecord);
        }
        {
            FakeLibraries hollow(kHollow);
            CPrinterConnector connector(Printer());
            EXPECT_EQ(row.run(connector), row.onHollow);
        }
        {
            FakeLibraries missing(empty.Path());
            CPrinterConnector connector(Printer());
            EXPECT_EQ(row.run(connector), row.onMissing);
        }
    }
}

// Checks that each call makes a new folder, directly under the temporary directory, that nobody
// but the owner can enter.
TEST(PrinterConnector, TemporaryFoldersAreNewAndPrivate)
{
    testsupport::TempDir temp;
    // Points the temporary directory at a folder of this test, which the parent path check below
    // relies on.
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path().string());
    testsupport::TempDir locks;
    // Lock files go to a folder of their own, so they can't mix with the folders being checked.
    testsupport::ScopedEnv lockDir("TVL_LOCK_DIR", locks.Path().string());
    std::string first;
    std::string second;
    ASSERT_EQ(CreateUniqueTempFolder(&first), 0);
    ASSERT_EQ(CreateUniqueTempFolder(&second), 0);
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        // symlink_status does not follow links, so a link pointing to a directory would fail the
        // next check.
        const auto status = std::filesystem::symlink_status(folder);
        EXPECT_TRUE(std::filesystem::is_directory(status));
        // The mask drops the special bits and leaves the nine access bits, which must be exactly
        // 0700.
        EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), temp.Path());
        EXPECT_TRUE(DeleteFolderTree(folder));
    }
}

// Checks the arguments that reach the libraries and the answers that come back, including special
// result codes, limits and releases. Results forced on the fakes stay in force to the end of the
// test, so a new step must not depend on an export that was made to fail earlier.
TEST(PrinterConnector, HandsOnWhatTheLibrariesExpect)
{
    FakeLibraries fakes(kFull);
    // Port type 3 joined with flag 0x40000 is 0x40003, which is the 262147 seen in the logged
    // calls below.
    CPrinterConnector connector(Printer("3", "/dev/usb/lp0", 0x40000));
    ASSERT_EQ(connector.ReceivePopHeader("/tmp/pop.xml", true), CONNECT_OK);
    // The last argument selects the export: true goes to SendTempMediaData, while the false used
    // in the operation table goes to SendMediaData.
    ASSERT_EQ(connector.SendMediaData("key", "/tmp/pop.xml", "/tmp/a.tar", true), CONNECT_OK);
    ASSERT_EQ(connector.SendPopHeader("/tmp/pop.xml"), CONNECT_OK);
    // The retry override travels only with the long media exchanges.
    EXPECT_EQ(fakes.Calls("qunbclMedia", "ReceivePopHeader"),
              std::vector<std::string>{"ReceivePopHeader|262147|/dev/usb/lp0|0,0|5,5|1:60,0,0|/tmp/pop.xml,1"});
    // The library takes the archive first, then the header file, then the key, which is the
    // reverse of the connector's own parameter order.
    EXPECT_EQ(fakes.Calls("qunbclMedia", "SendTempMediaData"),
              std::vector<std::string>{"SendTempMediaData|262147|/dev/usb/lp0|0,0|5,5|1:60,0,0|/tmp/a.tar,/tmp/pop.xml,key"});
    // The field before the file name is 0 here and 1:60,0,0 in the two calls above, which is how
    // the log shows whether an extension was attached.
    EXPECT_EQ(fakes.Calls("qunbclMedia", "SendPopHeader"),
              std::vector<std::string>{"SendPopHeader|262147|/dev/usb/lp0|0,0|5,5|0|/tmp/pop.xml"});

    // 3009 has a result of its own, so a caller can tell a refused header from a general failure;
    // an answer of 1 gives CONNECT_ERR_RECEIVE_MEDIA instead.
    fakes.SetResult("qunbclMedia", "ReceivePopHeader", 3009);
    EXPECT_EQ(connector.ReceivePopHeader("/tmp/pop.xml", false), CONNECT_ERR_POP_HEADER_REFUSED);

    int status = -1;
    std::vector<MarkerEntry> markers;
    // The state is given in capitals here and in small letters in the readiness test, and both
    // must be understood.
    fakes.SetText("qunbclPrint", "state", "IDLE");
    ASSERT_EQ(connector.GetStatusInfo(&status, &markers), CONNECT_OK);
    EXPECT_EQ(status, kPrinterStateIdle);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1].name, "black");
    EXPECT_EQ(markers[1].value, 75);
    // Without the state part the markers still arrive, but the query failed.
    fakes.SetText("qunbclPrint", "status_mask", "4");
    // Emptied first, so that the two markers counted below must come from this failed query and
    // not from the one before.
    markers.clear();
    EXPECT_EQ(connector.GetStatusInfo(&status, &markers), CONNECT_ERR_STATUS);
    EXPECT_EQ(markers.size(), 2u);

    // The group is found in up to three steps. 9B1E is answered with 55 without asking the
    // library. For 10AB the conversion group call fails, so the calibration link group, 9, is
    // used. When that call fails as well, the result is CONNECT_ERR_CALIBRATION.
    uint32_t group = 0;
    EXPECT_EQ(connector.GetConversionGroup("9B1E", &group), CONNECT_OK);
    EXPECT_EQ(group, 55u);
    EXPECT_TRUE(fakes.Calls("qunbclMedia", "ReceiveConversionGroup").empty());
    fakes.SetResult("qunbclMedia", "ReceiveConversionGroup", 1);
    EXPECT_EQ(connector.GetConversionGroup("10AB", &group), CONNECT_OK);
    EXPECT_EQ(group, 9u);  // the calibration link group stands in
    // The conversion group call is still set to fail from above, so now both sources are gone.
    fakes.SetResult("qunbclMedia", "ReceiveCalibrationLinkGroup", 1);
    EXPECT_EQ(connector.GetConversionGroup("10AB", &group), CONNECT_ERR_CALIBRATION);

    // A list may hold 1 to 1024 entries. 1025 is one too many and must be refused before the
    // library is called, as the empty log shows; an empty list is refused too.
    std::vector<MediaDataItem> items(1025, MediaDataItem{"k", "p", "a"});
    EXPECT_EQ(connector.SendMediaDataList(items), CONNECT_ERR_SEND_MEDIA);
    EXPECT_TRUE(fakes.Calls("qunbclMedia", "SendMediaDataList").empty());
    items.resize(1024);
    EXPECT_EQ(connector.SendMediaDataList(items), CONNECT_OK);
    EXPECT_EQ(connector.SendMediaDataList({}), CONNECT_ERR_SEND_MEDIA);

    EXPECT_EQ(connector.IsMaskFormatSupported(), CONNECT_OK);
    // A list that names MASK in capitals does not count as support.
    fakes.SetText("qunbclMedia", "formats", "MASK,media_block_header_all");
    EXPECT_EQ(connector.IsMaskFormatSupported(), CONNECT_ERR_MASK_UNSUPPORTED);

    MediaQualityFileMap quality;
    ASSERT_EQ(connector.ReceiveMediaQualityParamFiles("/tmp", &quality), CONNECT_OK);
    ASSERT_EQ(quality.size(), 1u);  // the entry without a set name is left out
    EXPECT_EQ(quality["miniPOP_A"][2], "10AB");
    // The list the library hands out must be given back exactly once, after its entries have been
    // copied.
    EXPECT_EQ(fakes.Calls("qunbclMedia", "ReleaseMiniPopInfoEx").size(), 1u);

    // A size that is given reaches the library as "1,A4". The media type name in the logged call
    // comes from the connector, since the caller passes only the key and the roll.
    const std::string size = "A4";
    ASSERT_EQ(connector.StartTestPrint(15, "key", "roll1", 0, &size), CONNECT_OK);
    EXPECT_EQ(connector.GetJobId(), "00001001");
    EXPECT_EQ(fakes.Calls("qunbclMaintenance", "pmTestPrint").back(),
              "pmTestPrint|262147|/dev/usb/lp0|0,0|5,5|0|15,custom-media-type-oxlen-custom,key,roll1,1,A4");
    // The job ID belongs to the library and is released once its text has been taken over, yet
    // GetJobId still answers afterwards from the connector's own copy.
    EXPECT_EQ(fakes.Calls("qunbclMaintenance", "pmReleaseJobID").size(), 1u);
    fakes.SetResult("qunbclMaintenance", "pmTestPrint", 1);
    // The failure code depends on the print type: 15 reports the calibration target job, 13 the LF
    // adjust job, and 14 a parameter error.
    EXPECT_EQ(connector.StartTestPrint(15, "key", "roll1", 0, nullptr), CONNECT_ERR_CALIB_TARGET_JOB);
    EXPECT_EQ(fakes.Calls("qunbclMaintenance", "pmReleaseJobID").size(), 2u);  // released on failure too

    int32_t jobStatus = 0;
    // An answer of 5 gives CONNECT_ERR_JOB_STATUS, whereas an answer of 1 gives the job's general
    // error in the operation table.
    fakes.SetResult("qunbclMaintenance", "pmGetJobExecStatus", 5);
    EXPECT_EQ(connector.GetAdjustJobStatus(&jobStatus), CONNECT_ERR_JOB_STATUS);

    // The answers "0" and "1" become 1 and 2, which leaves 0 for no answer or one that is not
    // known. Neither of these is an error: the call still returns CONNECT_OK.
    const std::vector<std::pair<std::string, int32_t>> syncTypes = {{"", 0}, {"0", 1}, {"1", 2}, {"7", 0}};
    for (const auto& [answer, expected] : syncTypes) {
        fakes.SetText("qunbclMaintenance", "sync_type", answer);
        // Starts at a value that no row expects, so an output left unwritten can't pass for 0.
        int32_t syncType = -1;
        EXPECT_EQ(connector.GetTestPrintSyncType(&syncType), CONNECT_OK);
        EXPECT_EQ(syncType, expected) << answer;
    }

    std::string paperType, customPaperType;
    ASSERT_EQ(connector.GetCurrentPaperTypeNames("roll1", &paperType, &customPaperType), CONNECT_OK);
    EXPECT_EQ(paperType, "plain");
    EXPECT_EQ(customPaperType, "custom-media-type-oxlen-A");

    bool calibrationTarget = false;
    // With no test print types listed the query still succeeds; the missing support is reported
    // through the flag, not through the result.
    fakes.SetText("qunbclMaintenance", "testprint_types", "");
    EXPECT_EQ(connector.GetMaintenanceCapability(&calibrationTarget), CONNECT_OK);
    EXPECT_FALSE(calibrationTarget);
}

// Answers 10 and 11 both mean that there is no current size, which callers must be able to tell
// from the CONNECT_ERR_STATUS that an answer of 1 gives.
TEST(PrinterConnector, CurrentPaperSizeAnswersWithoutASize)
{
    FakeLibraries fakes(kFull);
    CPrinterConnector connector(Printer());
    std::string name;
    int32_t width = 0, height = 0;
    for (long answer : {10L, 11L}) {
        fakes.SetResult("qunbclPrint", "PPGetCurrentPapersizeInfo", answer);
        EXPECT_EQ(connector.GetCurrentPapersizeInfo("roll1", &name, &width, &height), CONNECT_ERR_NO_CURRENT_PAPERSIZE);
    }
}

// ---------------------------------------------------------------- raw ports

std::string WriteJob(testsupport::TempDir& dir, size_t size)
{
    // The size is part of the file name, so jobs of different sizes can share one folder without
    // overwriting each other.
    const std::string path = (dir.Path() / ("job" + std::to_string(size))).string();
    testsupport::WriteFile(path, std::string(size, 'j'));
    return path;
}

// Fills a connect record by hand, so the port tests don't depend on the connector. All fields
// other than the port type and address stay zero.
PrinterConnectInfo PortRecord(uint32_t portType, const char* address)
{
    PrinterConnectInfo info{};
    info.portTypeWord = portType;
    std::strcpy(info.address, address);
    return info;
}

// A job is cut into writes of at most 65536 bytes, and the second logged number is 1 while more
// data follows. 65536 bytes go out in one write with 0; 65537 bytes need two, "65536,1" and then
// "1,0". The exact fit matters because it must not be followed by an empty write.
TEST(RawPorts, NetworkChunksCarryTheMoreFollowsFlag)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    struct Row {
        size_t size;
        std::vector<std::string> writes;
    };
    for (const Row& row : std::vector<Row>{{1, {"pu2Write|1,0"}},
                                           {65536, {"pu2Write|65536,0"}},
                                           {65537, {"pu2Write|65536,1", "pu2Write|1,0"}}}) {
        fakes.SetResult("qunmpu2", "FakeNothing", 0);
        CQunmpuConnector port(PortRecord(1, "192.0.2.7"));
        bool busy = false;
        // The log grows over all the rows, so the writes of earlier rows are counted here and cut
        // off below.
        const size_t before = fakes.Calls("qunmpu2", "pu2Write").size();
        ASSERT_EQ(port.SendPrintFile(WriteJob(dir, row.size), &busy), CONNECT_OK);
        std::vector<std::string> writes = fakes.Calls("qunmpu2", "pu2Write");
        writes.erase(writes.begin(), writes.begin() + static_cast<long>(before));
        EXPECT_EQ(writes, row.writes) << row.size;
    }
    EXPECT_EQ(fakes.Calls("qunmpu2", "pu2SetUrl").back(), "pu2SetUrl|/oxlen/wq/command2/port4");
}

// Checks which send result each kind of port failure turns into, from a bad record through opening
// to writing.
TEST(RawPorts, FailuresMapToTheSendResults)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    const std::string job = WriteJob(dir, 10);
    bool busy = false;
    // Port type 5 makes a valid connect record, but it is not one that can be written to directly.
    EXPECT_EQ(CQunmpuConnector(PortRecord(5, "USB001")).SendPrintFile(job, &busy), CONNECT_ERR_PARAMETER);
    // An empty job file is refused as a bad parameter instead of being sent as a job without data.
    EXPECT_EQ(CQunmpuConnector(PortRecord(1, "a")).SendPrintFile(WriteJob(dir, 0), &busy), CONNECT_ERR_PARAMETER);
    fakes.SetResult("qunmpu2", "pu2SetIP", -5);
    EXPECT_EQ(CQunmpuConnector(PortRecord(1, "bad")).SendPrintFile(job, &busy), CONNECT_ERR_PARAMETER);
    // Without this reset the sends below would stop at the address and never reach the write
    // results.
    fakes.SetResult("qunmpu2", "pu2SetIP", 0);
    // Only -11 is reported as a time-out. The others, including -99, fall together as a plain
    // write error.
    const std::vector<std::pair<long, CONNECT_STATUS>> writes = {
        {-11, CONNECT_ERR_RAW_WRITE_TIMEOUT}, {-7, CONNECT_ERR_RAW_WRITE}, {-3, CONNECT_ERR_RAW_WRITE}, {-99, CONNECT_ERR_RAW_WRITE}};
    for (const auto& [answer, expected] : writes) {
        fakes.SetResult("qunmpu2", "pu2Write", answer);
        // Port type 2 with an IPv6 address goes through the same network library as type 1.
        EXPECT_EQ(CQunmpuConnector(PortRecord(2, "::1")).SendPrintFile(job, &busy), expected) << answer;
    }
    // A port in use gives the same code as a bad record, so the busy flag is the caller's only way
    // to know that trying again may help.
    fakes.SetResult("qunmpu", "puOpenPort", PU_ERROR_PORT_IN_USE);
    EXPECT_EQ(CQunmpuConnector(PortRecord(3, "USB001")).SendPrintFile(job, &busy), CONNECT_ERR_PARAMETER);
    EXPECT_TRUE(busy);
}

TEST(RawPorts, UsbWritesGoOnAfterShortWritesAndGiveUpOnABusyPort)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    const std::string job = WriteJob(dir, 8);
    bool busy = false;
    // In this mode the fake takes only part of what it is offered, so the sender has to go on with
    // the rest: 8 bytes are offered, then 4, 2 and 1. The parts taken are 4, 2, 1 and 1, which add
    // up to the whole job.
    fakes.SetText("qunmpu", "usb_write", "half");
    EXPECT_EQ(CQunmpuConnector(PortRecord(3, "/dev/usb/lp0")).SendPrintFile(job, &busy), CONNECT_OK);
    EXPECT_EQ(fakes.Calls("qunmpu", "puWrite"),
              (std::vector<std::string>{"puWrite|8,15000", "puWrite|4,15000", "puWrite|2,15000", "puWrite|1,15000"}));
    fakes.SetText("qunmpu", "usb_write", "more");
    EXPECT_EQ(CQunmpuConnector(PortRecord(3, "/dev/usb/lp0")).SendPrintFile(job, &busy), CONNECT_ERR_RAW_WRITE);

    // A port that stays busy is given up on after the bound, as a time-out.
    fakes.SetText("qunmpu", "usb_write", "busy");
    // Lets the repeats run without real waiting.
    platform::ManualClock clock;
    UsbRetryLimits limits;
    limits.maxRepeats = 5;
    const size_t before = fakes.Calls("qunmpu", "puWrite").size();
    EXPECT_EQ(CQunmpuConnector(PortRecord(3, "/dev/usb/lp0"), clock, limits).SendPrintFile(job, &busy),
              CONNECT_ERR_RAW_WRITE_TIMEOUT);
    // One first attempt and five repeats make six writes, so maxRepeats counts the repeats and not
    // the attempts.
    EXPECT_EQ(fakes.Calls("qunmpu", "puWrite").size() - before, 6u);
    // And a cancel stops it at once.
    CQunmpuConnector cancelled(PortRecord(3, "/dev/usb/lp0"), clock);
    // The cancel comes before the send and still holds, so SendPrintFile must not clear it on
    // entry. It ends in a write error, not the time-out that a busy port gives.
    cancelled.Cancel();
    EXPECT_EQ(cancelled.SendPrintFile(job, &busy), CONNECT_ERR_RAW_WRITE);
}

// ---------------------------------------------------------------- printer queries

class QueryPresenter : public CPrinterMediaQueries {
public:
    // A concrete presenter for the query tests: the connector talks to the fake libraries, while
    // the store, pending list and product ID are plain members. The clock is passed in so that a
    // test can count the waits.
    QueryPresenter(platform::Clock& clock, std::string folder)
        : CPrinterMediaQueries(clock), connector_(Printer()), folder_(std::move(folder))
    {
    }
    // These members are public so that tests can read, and in the case of usbId set, what the base
    // class works on. The overrides below return references to them, so changes made by the base
    // class show up here.
    CMediaDataStore store;
    std::string usbId;
    std::vector<std::string> pending;
    int reads = 0;

protected:
    CMediaDataStore& Store() override { return store; }
    CPrinterConnector& Connector() override { return connector_; }
    std::string MediaFolder() const override { return folder_; }
    std::string& UsbProductId() override { return usbId; }
    std::vector<std::string>& PendingDeletions() override { return pending; }
    // Answers with a made-up header and does not open the file. Each read gives a later time, 100
    // and then 101, so two headers received in turn can be told apart.
    bool ReadPopHeader(const std::string&, CPopHeader* header) override
    {
        header->SetProductId(0x10AB);
        header->SetPopDbTime(100 + reads++);
        return true;
    }
    bool WritePopHeader(const std::string&, const CPopHeader&) override { return true; }
    // Accepts just this one file name, so a presenter that built the archive path wrongly would
    // fail to receive the media.
    bool ReadMiniPop(const std::string& path, const std::string&, int32_t, CMiniPOP*) override
    {
        return std::filesystem::path(path).filename() == "miniPOP_0F2E.tar";
    }
    // Any size other than A4 is turned down, so the test print calls pass this check only with A4.
    bool CheckTestPrintPaperSize(const std::string& size) override { return size == "A4"; }

private:
    CPrinterConnector connector_;
    std::string folder_;
};

// Sending needs an idle or sleeping printer. Receiving is also possible while it is processing,
// canceling, busying or waiting for interaction. A printer that is stopped or shutting down, or
// whose state is empty or unknown, can do neither, and the call still returns kMediaResultOk
// because the query itself worked.
TEST(PrinterQueries, ReadinessByPrinterState)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    platform::ManualClock clock;
    QueryPresenter presenter(clock, dir.Path().string());
    struct Row {
        const char* state;
        bool send;
        bool receive;
    };
    for (const Row& row : std::vector<Row>{{"", false, false}, {"processing", false, true}, {"stopped", false, false},
                                           {"idle", true, true}, {"canceling", false, true}, {"busying", false, true},
                                           {"sleep", true, true}, {"interaction", false, true},
                                           {"shutting_down", false, false}, {"unheard_of", false, false}}) {
        fakes.SetText("qunbclPrint", "state", row.state);
        // Both flags start as the opposite of what is expected, so a call that leaves its output
        // untouched fails the row.
        bool send = !row.send;
        bool receive = !row.receive;
        ASSERT_EQ(presenter.CheckAvailableSendMedia(&send), kMediaResultOk);
        ASSERT_EQ(presenter.CheckAvailableReceiveMedia(&receive), kMediaResultOk);
        EXPECT_EQ(send, row.send) << row.state;
        EXPECT_EQ(receive, row.receive) << row.state;
    }
    fakes.SetResult("qunbclPrint", "PPGetStatusInfo", 1);
    bool available = false;
    EXPECT_EQ(presenter.CheckAvailableSendMedia(&available), kMediaResultStatus);
}

// Checks how the printer's answers combine into one level. The format list decides between 103 and
// 205. Where the maintenance service is offered, a test print list without 15 changes these to 895
// and 1100; without that service the list plays no part. A missing media service or a missing
// ReceiveData operation gives 185 whatever the rest says.
TEST(PrinterQueries, CapabilityLevels)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    platform::ManualClock clock;
    QueryPresenter presenter(clock, dir.Path().string());
    struct Row {
        const char* services;
        const char* operations;
        const char* formats;
        const char* testPrints;
        int level;
    };
    // The full set of operations; the row that leaves out ulvo:ReceiveData falls to 185.
    const char* all = "ulvo:SendData,ulvo:ReceiveData,ulvo:GetCapability";
    for (const Row& row : std::vector<Row>{
             {"media,maintenance", all, "media_block_header_all", "13,15", 103},
             {"media,maintenance", all, "mask", "13,15", 205},
             {"media,maintenance", all, "media_block_header_all", "13", 895},
             {"media,maintenance", all, "mask", "", 1100},
             {"media", all, "media_block_header_all", "", 103},
             {"media", all, "mask", "", 205},
             {"media,maintenance", "ulvo:SendData,ulvo:GetCapability", "media_block_header_all", "13,15", 185},
             {"print,maintenance", all, "media_block_header_all", "13", 185},
         }) {
        // All four answers are set anew for each row, because the fakes would otherwise keep those
        // of the row before.
        fakes.SetText("qunbclDevice", "services", row.services);
        fakes.SetText("qunbclMedia", "operations", row.operations);
        fakes.SetText("qunbclMedia", "formats", row.formats);
        fakes.SetText("qunbclMaintenance", "testprint_types", row.testPrints);
        int level = 0;
        ASSERT_EQ(presenter.GetCapability(&level), kMediaResultOk);
        EXPECT_EQ(level, row.level) << row.services << " " << row.operations << " " << row.formats;
    }
    // A failed service query reports an error and still writes kCapabilityNoMedia, so a caller
    // that looks only at the level also sees no media support.
    fakes.SetResult("qunbclDevice", "PDQuerySupportService", 1);
    int level = 0;
    EXPECT_EQ(presenter.GetCapability(&level), kMediaResultSupport);
    EXPECT_EQ(level, kCapabilityNoMedia);
    // The service query is still failing here, so kMediaResultOther instead of kMediaResultSupport
    // shows that a null output is answered first.
    EXPECT_EQ(presenter.GetCapability(nullptr), kMediaResultOther);
}

// The waiting starter asks a busy printer again after each wait and gives up after 60 of them.
// 300000 ms over 60 waits is 5 seconds each, so a caller can be held for about five minutes.
TEST(PrinterQueries, WaitingStarterGivesUpOnABusyPrinterAfterSixtyWaits)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    platform::ManualClock clock;
    QueryPresenter presenter(clock, dir.Path().string());
    fakes.SetText("qunbclPrint", "state", "processing");
    EXPECT_EQ(presenter.StartTestPrintWait1("k", "roll1", "A4"), kMediaResultNotReady);
    EXPECT_EQ(clock.SleepCount(), 60);
    EXPECT_EQ(clock.TotalSlept(), std::chrono::milliseconds(300000));
    // The starter without a wait gives the same answer at once; the sleep count staying at 60
    // shows that it added none.
    EXPECT_EQ(presenter.StartTestPrint1(13, "k", "roll1", "A4"), kMediaResultNotReady);
    EXPECT_EQ(clock.SleepCount(), 60);
}

TEST(PrinterQueries, FilesFromThePrinter)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir dir;
    platform::ManualClock clock;
    QueryPresenter presenter(clock, dir.Path().string());
    // The product ID is empty at first, so it is filled from the header: 0x10AB becomes the text
    // "10AB".
    ASSERT_EQ(presenter.ReceivePopHeaderFile(), kMediaResultOk);
    EXPECT_EQ(presenter.usbId, "10AB");
    // The stored header knows its file, where a table update writes it.
    EXPECT_EQ(presenter.store.GetPopHeader().GetPath(), (dir.Path() / "mediaFile" / "pop-header.xml").string());
    // An ID that is already known is kept, even though the header just read names another product.
    presenter.usbId = "ABCD";
    ASSERT_EQ(presenter.ReceivePopHeaderFile(), kMediaResultOk);
    EXPECT_EQ(presenter.usbId, "ABCD");
    fakes.SetResult("qunbclMedia", "ReceivePopHeader", 3009);
    EXPECT_EQ(presenter.ReceivePopHeaderFile(), kMediaResultPopHeader);

    // The last part of the media name selects the archive, so 0F2E is stored as miniPOP_0F2E.tar
    // in the mediaFile folder.
    ASSERT_EQ(presenter.ReceiveMiniPopFile("custom-media-type-oxlen-0F2E", LANGUAGE_EN), kMediaResultOk);
    EXPECT_NE(fakes.Calls("qunbclMedia", "ReceiveMiniPOP").back().find("/mediaFile/miniPOP_0F2E.tar,custom-media-type-oxlen-0F2E"),
              std::string::npos);
    ASSERT_EQ(presenter.store.GetMediaMap().count("custom-media-type-oxlen-0F2E"), 1u);
    // The received media keeps its archive, which its checksum is read from.
    EXPECT_EQ(std::filesystem::path(presenter.store.GetMediaMap().at("custom-media-type-oxlen-0F2E").GetArchivePath()),
              dir / "mediaFile" / "miniPOP_0F2E.tar");
    // A name that does not have the expected form is refused and is not turned into a path.
    EXPECT_EQ(presenter.ReceiveMiniPopFile("../x", LANGUAGE_EN), kMediaResultNoName);

    std::string id;
    ASSERT_EQ(presenter.GetPrinterId(&id), kMediaResultOk);
    // usbId still holds ABCD from above, so this answer can't have been taken from it.
    EXPECT_EQ(id, "10AB");
    std::string group;
    ASSERT_EQ(presenter.GetCalibrationGroup(&group), kMediaResultOk);
    EXPECT_EQ(group, "7");
    std::string mac;
    ASSERT_EQ(presenter.GetMacAddress(&mac), kMediaResultOk);
    EXPECT_EQ(mac, "00:26:AB:5C:10:7E");

    EXPECT_EQ(presenter.AddPendingDeletion("k"), kMediaResultOk);
    // A key can wait for deletion only once; adding it again is an error and not silently
    // accepted.
    EXPECT_EQ(presenter.AddPendingDeletion("k"), kMediaResultOther);
    EXPECT_EQ(presenter.SavePopHeaderFile(""), kMediaResultEmptyPath);
}

// ---------------------------------------------------------------- device ID, units, lists

TEST(DeviceId1284, FieldsAsThePrinterWroteThem)
{
    // One object is used for all the texts on purpose, since each Parse has to forget the fields
    // of the one before.
    CDeviceID1284 id;
    EXPECT_FALSE(id.Parse(nullptr));
    ASSERT_TRUE(id.Parse("MFG:Oxlen;MDL:SC-T9;CMD:ULVO,PJL;"));
    EXPECT_EQ(id.GetModel(), "SC-T9");
    EXPECT_EQ(id.GetCommandSet(), "ULVO,PJL");
    // The long names are understood as well as the short ones, and they win when both are given:
    // MODEL over MDL, SERIALNUMBER over PSE.
    ASSERT_TRUE(id.Parse("MODEL:A;MDL:B;SERIALNUMBER:S1;PSE:S2;COMMAND SET:X;"));
    EXPECT_EQ(id.GetModel(), "A");
    EXPECT_EQ(id.GetSerialNumber(), "S1");
    EXPECT_EQ(id.GetCommandSet(), "X");
    // A last field without its closing semicolon is dropped, so a text that was cut short yields
    // no model instead of half of one. The empty answer also shows that the earlier model is gone.
    ASSERT_TRUE(id.Parse("MFG:Oxlen;MDL:last"));
    EXPECT_EQ(id.GetModel(), "");
    // Names are taken exactly as written, so " MDL" and "mdl" are not MDL. A field with an empty
    // name is left out, and of two MDL fields the later one counts, which gives "c".
    ASSERT_TRUE(id.Parse(" MDL:x;mdl:y;:z;nocolon;MDL:a:b;MDL:c;"));
    EXPECT_EQ(id.GetModel(), "c");
    EXPECT_EQ(id.Fields().count(" MDL"), 1u);
    EXPECT_EQ(id.Fields().count(""), 0u);
}

// The first number selects the unit and the second the limits. The limits and the -1.0 answers are
// compared exactly because they are fixed values, while converted values are compared with the
// small tolerance of EXPECT_DOUBLE_EQ.
TEST(MediaPhysicalUnit, LimitsAndConversions)
{
    EXPECT_EQ(CMediaPhysicalUnit(546, 839).GetMaxValue(), 700.0);
    EXPECT_EQ(CMediaPhysicalUnit(546, 839).GetMinValue(), 100.0);
    // A limit number that is not known gives -1 for both ends, so callers must check for it before
    // using the range.
    EXPECT_EQ(CMediaPhysicalUnit(546, 999).GetMaxValue(), -1.0);
    EXPECT_EQ(CMediaPhysicalUnit(546, 999).GetMinValue(), -1.0);
    EXPECT_EQ(CMediaPhysicalUnit(687, 234).GetMinValue(), 50.8);
    // The conversions show how each unit is treated: 399 as inches (10 gives 254 mm), 546 as
    // millimeters (254 gives 10 inches) and 734 as meters (0.254 gives 10 inches).
    EXPECT_DOUBLE_EQ(CMediaPhysicalUnit(399, 0).ToMillimeters(10), 254.0);
    EXPECT_DOUBLE_EQ(CMediaPhysicalUnit(546, 0).ToInches(254), 10.0);
    EXPECT_DOUBLE_EQ(CMediaPhysicalUnit(734, 0).ToInches(0.254), 10.0);
    EXPECT_DOUBLE_EQ(CMediaPhysicalUnit(399, 0).ToMeters(10), 0.254);
    // A unit that has no length conversion answers -1 for every target instead of passing the
    // value through.
    const CMediaPhysicalUnit none(103, 234);
    EXPECT_EQ(none.ToMeters(1), -1.0);
    EXPECT_EQ(none.ToMillimeters(1), -1.0);
    EXPECT_EQ(none.ToInches(1), -1.0);
}

TEST(DiscoverLists, NetworkResultsAreOrderedBySerialPortTypeAndAddress)
{
    auto entry = [](const char* serial, const char* type, const char* address) {
        CPrinterDiscoverData data;
        data.SetItem(kDiscoverItemSerialNumber, serial);
        data.SetItem(kDiscoverItemPortType, type);
        data.SetItem(kDiscoverItemPort, address);
        return data;
    };
    std::vector<CPrinterDiscoverData> list;
    // The entries arrive out of order and with one exact duplicate, so an implementation that only
    // appends would fail.
    for (const CPrinterDiscoverData& data :
         {entry("B", "1", "10.0.0.2"), entry("A", "2", "fe80::1"), entry("B", "1", "10.0.0.10"),
          entry("A", "1", "10.0.0.9"), entry("AB", "1", "1"), entry("B", "1", "10.0.0.2")}) {
        MergeDiscoverData(list, data);
    }
    std::vector<std::string> order;
    for (const CPrinterDiscoverData& data : list)
        order.push_back(data.GetItem(1) + "/" + data.GetItem(5) + "/" + data.GetItem(2));
    EXPECT_EQ(order, (std::vector<std::string>{"A/1/10.0.0.9", "A/2/fe80::1", "AB/1/1", "B/1/10.0.0.10",
                                               "B/1/10.0.0.2", "B/1/10.0.0.2"}));
    // The serial number has to match as a whole: the three B entries are found and AB is not.
    EXPECT_EQ(FilterDiscoverDataBySerial(list, "B").size(), 3u);
    EXPECT_EQ(FilterDiscoverDataByAddress(FilterDiscoverDataBySerial(list, "A"), "10.0.0.2").size(), 0u);
}

// Which reported printers the presenter keeps, and what it keeps of them.
TEST(DiscoverPresenter, KeepsThePrintersItCanTalkTo)
{
    FakeLibraries fakes(kFull);
    testsupport::TempDir userConfig;
    // Points the user settings at an empty folder, so the settings of whoever runs the test can't
    // change the search.
    testsupport::ScopedEnv userEnv("TVL_CONFIG_HOME", userConfig.Path().string());
    const std::string longModel(256, 'M');
    // One record from the search, the device ID the printer would answer with, and the text of
    // what must be kept.
    struct Case {
        const char* name;
        std::string record;    // as the fake library reports it
        std::string deviceId;  // what the device library reads from a printer reached by name
        std::string kept;      // device name/serial/address/port type/flags; empty: dropped
    };
    // Network records need a flags field; without one they are dropped. Of the flags only 0x20000
    // leaves a mark, as 0x40000 (262144). A printer reached by name has its name and serial
    // replaced from its device ID, so x and y become SC-T7 and X7, and its address comes from the
    // fourth field. It is kept only if its command set contains ulvo, in capitals or not, and its
    // model is not too long.
    const Case cases[] = {
        {"network", "SC-T9|X1|192.0.2.1||1|0x1", "", "SC-T9/X1/192.0.2.1/1/0"},
        {"network, USB as others", "SC-T9|X1|192.0.2.1||1|0x20001", "", "SC-T9/X1/192.0.2.1/1/262144"},
        {"network, other device-ID bits", "SC-T9|X1|fe80::1||2|0x10001", "", "SC-T9/X1/fe80::1/2/0"},
        {"USB", "SC-T9|X1|USB001||3|0x1", "", "SC-T9/X1/USB001/3/0"},
        {"network without a device ID", "SC-T9|X1|192.0.2.1||1|", "", ""},
        {"by name, command set in lower case", "x|y|z|printer.local|6|", "MFG:Oxlen;MDL:SC-T7;CMD:PJL,ulvo;PSE:X7;",
         "SC-T7/X7/printer.local/6/0"},
        {"by name, another command set", "x|y|z|printer.local|6|", "MFG:Oxlen;MDL:SC-T7;CMD:PJL;PSE:X7;", ""},
        {"by name, no command set", "x|y|z|printer.local|6|", "MFG:Oxlen;MDL:SC-T7;PSE:X7;", ""},
        {"by name, model too long", "x|y|z|printer.local|6|", "MDL:" + longModel + ";CMD:ULVO;PSE:X7;", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.SetText("qunbclPDiscovery", "search", c.record);
        fakes.SetText("qunbclDevice", "device_id", c.deviceId);
        // A new presenter for each case, so a printer kept in one case can't show up in the next.
        CPrinterDiscoverPresenter presenter;
        // All cases use the USB search, even those with network records, because what is kept
        // depends on the record and not on the kind of search.
        const int result = presenter.DiscoverPrinterBySearchType(kSearchUsb, "");
        // All kept printers are joined into one text, so it stays empty when the record was
        // dropped and shows any extra entry.
        std::string kept;
        for (const CPrinterDiscoverData& data : presenter.GetDiscoverList())
            kept += data.GetItem(0) + "/" + data.GetItem(1) + "/" + data.GetItem(2) + "/" + data.GetItem(5) + "/" +
                    std::to_string(data.GetFlags());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(result, c.kept.empty() ? kDiscoverNone : kDiscoverFound);
    }
    // A printer reached by name is asked for its device ID at its name.
    const std::vector<std::string> asked = fakes.Calls("qunbclDevice", "PDGetDeviceId");
    ASSERT_FALSE(asked.empty());
    // The bars on both sides make sure that the name is the complete address field and not part of
    // some other argument.
    EXPECT_NE(asked.back().find("|printer.local|"), std::string::npos) << asked.back();
}

// The search parameters, the community, the cancel flag and the results of
// the library missing or lacking its search.
TEST(DiscoverPresenter, SearchesAsTheLibraryExpects)
{
    testsupport::TempDir userConfig;
    testsupport::ScopedEnv userEnv("TVL_CONFIG_HOME", userConfig.Path().string());
    // The community has to be stored before the searches run, as they read it from the user
    // settings. It appears as site-7 in the logged calls.
    platform::SettingsStore(userConfig.Path() / "user.ini", userConfig.Path() / "machine.ini")
        .WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin", "SO_SnmpCommunity", "site-7");
    {
        FakeLibraries fakes(kFull);
        CPrinterDiscoverPresenter presenter;
        // Asks for a cancel before any search has begun; the log check below shows that the search
        // clears it first.
        CancelPrinterDiscovery();
        EXPECT_EQ(presenter.DiscoverPrinterBySearchType(kSearchIpv4, "192.0.2.9"), kDiscoverNone);
        EXPECT_EQ(presenter.DiscoverPrinterBySearchType(kSearchUsb, "ignored"), kDiscoverNone);
        // The general search makes two library calls, first network and then USB, which is why
        // three presenter calls leave four log lines.
        EXPECT_EQ(presenter.DiscoverPrinter(), kDiscoverNone);
        // Network searches carry the community, while USB searches pass a null one. The address is
        // handed on as given even for USB, where it is called "ignored" here.
        EXPECT_EQ(fakes.Calls("qunbclPDiscovery", "PDSearchPrinter"),
                  (std::vector<std::string>{"PDSearchPrinter|1,1,192.0.2.9,1,1,10000,1,site-7",
                                            "PDSearchPrinter|3,0,ignored,1,1,10000,1,(null)",
                                            "PDSearchPrinter|0,1,,1,1,10000,1,site-7",
                                            "PDSearchPrinter|3,0,,1,1,10000,1,(null)"}));
        // A cancel of an earlier search does not stop the next one.
        EXPECT_EQ(fakes.Calls("qunbclPDiscovery", "cancel").front(), "cancel|0");
        EXPECT_FALSE(PrinterDiscoveryCancelRequested());

        // Discover hands over the library's own result, and its results only on success.
        std::vector<CPrinterDiscoverData> out(1);
        fakes.SetText("qunbclPDiscovery", "search", "SC-T9|X1|192.0.2.1||1|0x1");
        fakes.SetResult("qunbclPDiscovery", "PDSearchPrinter", 1);
        // The fake has a record ready but answers 1, so the one blank entry placed in out must
        // still be there, with an empty address.
        EXPECT_EQ(presenter.Discover(kSearchNetwork, &out, nullptr), 1);
        EXPECT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].GetItem(kDiscoverItemPort), "");
        fakes.SetResult("qunbclPDiscovery", "PDSearchPrinter", 0);
        EXPECT_EQ(presenter.Discover(kSearchNetwork, &out, nullptr), kDiscoverFound);
        // Still one entry: on success the old contents are replaced and not added to.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].GetItem(kDiscoverItemPort), "192.0.2.1");
        EXPECT_EQ(presenter.Discover(kSearchNetwork, nullptr, nullptr), kDiscoverNoOutput);
    }
    {
        FakeLibraries fakes(kHollow);
        CPrinterDiscoverPresenter presenter;
        EXPECT_EQ(presenter.DiscoverPrinter(), kDiscoverNone);
        std::vector<CPrinterDiscoverData> out;
        // With the hollow library the two calls differ: DiscoverPrinter reports that nothing was
        // found, while Discover returns kDiscoverFound. That result therefore does not promise any
        // entries in the list.
        EXPECT_EQ(presenter.Discover(kSearchUsb, &out, nullptr), kDiscoverFound);
    }
    testsupport::TempDir empty;
    // Sets the library folder directly, since no FakeLibraries object is alive at this point to do
    // it.
    SetProgramLibraryFolderForTesting(empty.Path());
    CPrinterDiscoverPresenter presenter;
    std::vector<CPrinterDiscoverData> out;
    EXPECT_EQ(presenter.Discover(kSearchUsb, &out, nullptr), kDiscoverNone);
    // The folder setting is global, so it must be cleared or later tests would look for libraries
    // in a deleted folder. The check above is an EXPECT so that its failure can't skip this line.
    SetProgramLibraryFolderForTesting(std::nullopt);
}

}  // namespace
