// End to end: the printer data presenter reads the simulated printer's
// capabilities through the real print, maintenance and device libraries,
// and the capability parsers read the printer's own answers.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/capability_parsers/device_capability_parser.h"
#include "common/printer_access/printer_connector.h"
#include "common/foundation/program_libraries.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"
#include "src/quibprint/qunbclPrint.h"
#include "tests/support/sim_process.h"
#include "tests/printer_access/recording_document.h"
#include "tests/support/test_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using testsupport::RecordingDocument;

// Runs a capability read end to end: the presenter and the connector ask a simulator process on a
// local port, and the answers are compared with that model's known data. The fixture first points
// three process-wide hooks at test objects: the library folder, the document and the lookup of a
// printer's store folder. Each test then opens a transport scope on the simulator's port before
// its first call. One test follows a successful read into the presenter, the document and the
// store file; the other asks the connector directly and then makes the device query fail.
class SimPrinterTest : public ::testing::Test {
protected:
    SimPrinterTest()
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        SetTVLDocument(&document);
        // Only the simulator's serial number has a store folder, the temporary one. The lambda
        // reads the member dir through this, so the lookup must not outlive the fixture.
        SetPrinterStoreLookup({[] { return std::string("/data"); },
                               [this](const std::string&, const std::string& serial, const std::string&) {
                                   return serial == "SIM0000001" ? dir.Path().string() : std::string{};
                               }});
        printer.SetItem(kDiscoverItemDeviceName, "Tavolin Printer Simulator");
        printer.SetItem(kDiscoverItemSerialNumber, "SIM0000001");
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
    }
    ~SimPrinterTest() override
    {
        // The destructor body runs before the members are destroyed, so the hooks let go of
        // document and dir while both still exist.
        SetPrinterStoreLookup({});
        SetTVLDocument(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    testsupport::TempDir dir;
    // Members are built in the order of declaration: dir must exist before its path is used here,
    // and the variable is set before the next member, the simulator process, is built.
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", dir.Path().string()};
    testsupport::SimProcess sim;
    RecordingDocument document;
    CPrinterDiscoverData printer;
};

TEST_F(SimPrinterTest, ThePresenterFillsTheCapabilityDataOfTheModel)
{
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    // The port is known only once the simulator runs, so the scope comes after the check that it
    // started.
    testsupport::TransportSettingsScope settings(sim.Port());
    const std::filesystem::path connectId = dir.Path() / "printer-connect-id.xml";
    // The file starts with the serial number alone, so the head heights found in it further down
    // must come from the read.
    testsupport::WriteFile(connectId, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<printer_connect_id_info value=\"1.0.0\"><printer_connect_id_items>"
                                      "<serial_number>SIM0000001</serial_number>"
                                      "</printer_connect_id_items></printer_connect_id_info>\n");

    CPrinterDataPresenter presenter;
    ASSERT_EQ(presenter.GetPrinterCapabilityData(printer), 0);
    const CPrinterCapabilityData& capability = presenter.GetCapabilityData();
    EXPECT_EQ(capability.GetPaperSizes(),
              (std::vector<std::string>{"a4", "a3", "a2", "a1", "a0", "b0", "roll_44in"}));
    EXPECT_EQ(capability.GetInputBinIds(), (std::map<std::string, std::string>{{"roll1", "1"}, {"sheet1", "2"}}));
    EXPECT_EQ(capability.GetPrintPurposes(), (std::vector<std::string>{"photo", "proof", "cad"}));
    EXPECT_EQ(capability.GetOutputBinIds(),
              (std::map<std::string, std::string>{{"basket", "FRONT_01"}, {"top_stacker", "TOP_01"}}));

    // The program's questions, answered for this model.
    bool answer = false;
    EXPECT_EQ(presenter.CheckRollInputbinSupport(&answer), 0);
    EXPECT_TRUE(answer);
    EXPECT_EQ(presenter.CheckSupportAsfInputbinFromPhysical(&answer), 0);
    EXPECT_TRUE(answer) << "the sheet feeder is the printer's asf_1";
    EXPECT_EQ(presenter.GetEjectPass(&answer), 0);
    EXPECT_TRUE(answer);
    EXPECT_EQ(presenter.GetFrontPosition(&answer), 0);
    EXPECT_TRUE(answer);
    EXPECT_EQ(presenter.IsInCapabilityList("cad", &answer), 0);
    EXPECT_TRUE(answer);
    std::vector<std::string> names;
    // The names follow the order of the ids asked for, not that of the bins: "2" is sheet1 and
    // gives asf_1, "1" is roll1 and gives roll_1.
    EXPECT_EQ(presenter.GetSupportLogicalInputbinList({"2", "1"}, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"asf_1", "roll_1"}));
    std::vector<int32_t> durations;
    EXPECT_EQ(presenter.ParseDuration(&durations), 0);
    EXPECT_EQ(durations, (std::vector<int32_t>{0, 30, 60, 180, 300}));
    // The vector still holds the five durations from before; five values afterwards show that the
    // call replaces the content instead of appending to it.
    EXPECT_EQ(presenter.ParseDurationTenths(&durations), 0);
    EXPECT_EQ(durations, (std::vector<int32_t>{0, 5, 10, 20, 50}));

    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(presenter.GetCutPaperSize(printer, "a4", &width, &height), 0);
    EXPECT_EQ(width, 21000);  // 1/100 mm
    EXPECT_EQ(height, 29700);
    std::array<int32_t, 4> border{};
    std::array<int32_t, 4> borderless{};
    ASSERT_EQ(presenter.GetMarginBorder(printer, "a4", &border, &borderless), 0);
    EXPECT_EQ(border, (std::array<int32_t, 4>{300, 1400, 300, 300}));
    ASSERT_EQ(presenter.GetMarginBorder(printer, "a3", &border, &borderless), 0);
    EXPECT_EQ(borderless, (std::array<int32_t, 4>{0, 0, -200, -200}));

    // What the document and the printer's store folder keep.
    EXPECT_EQ(document.calibrationTarget, false);
    // The recorded values are optionals: one that was never set compares unequal to any number, so
    // this also proves that the presenter called the setter.
    EXPECT_EQ(document.markerCount, 6);
    EXPECT_EQ(document.headHeightLabels,
              (std::map<int32_t, std::string>{{1, "Lower 1 (Min)"},
                                              {2, "Standard (Standard)"},
                                              {3, "Higher 1"},
                                              {4, "Higher 2 (Max)"},
                                              {127, "Auto"}}));
    EXPECT_EQ(xmltest::XmllintCount(connectId, "//printer_connect_id_items/head_height_name"), 5);
    // The file keeps the printer's own name, while the document gets the display text: height 4 is
    // "n_higher_2_max" here and "Higher 2 (Max)" there.
    EXPECT_EQ(xmltest::Xmllint(connectId, "string(//head_height_name[@head_height='4'])"), "n_higher_2_max");
    HeadHeightNameMap saved;
    // Reading the file back must give the presenter's own map, which shows that saving lost no
    // entry and changed no name.
    EXPECT_EQ(ParseHeadHeightName(connectId.string(), &saved, kConnectIdHeadHeightXPath, nullptr), 0);
    EXPECT_EQ(saved, capability.GetHeadHeightNames());
}

TEST_F(SimPrinterTest, TheParsersReadThePrintersOwnAnswers)
{
    ASSERT_TRUE(sim.Started()) << sim.StartError();
    testsupport::TransportSettingsScope settings(sim.Port());
    CPrinterConnector connector(printer);
    HeadHeightNameMap heights;
    ASSERT_EQ(connector.GetHeadHeightName(&heights), CONNECT_OK);
    EXPECT_EQ(heights, (HeadHeightNameMap{{1, "n_lower_1_min"},
                                          {2, "n_0_standard"},
                                          {3, "n_higher_1"},
                                          {4, "n_higher_2_max"},
                                          {127, "n_auto"}}));

    // A printer that cannot answer the device query fails the read.
    sim.SetFaults({"device/GetCapability ng Suspended"});
    // The fault is set while the simulator runs and the connector has already had one good answer,
    // so the result comes from a new query and not from the earlier one.
    EXPECT_EQ(connector.GetHeadHeightName(&heights), CONNECT_ERR_DEVICE_CAPABILITY);
    CPrinterDataPresenter presenter;
    // The presenter reports the same failure with its own number, not with the connector's code.
    EXPECT_EQ(presenter.GetPrinterCapabilityData(printer), 33);
}

}  // namespace
