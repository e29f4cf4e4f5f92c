/*
 * Checks the records that hold values by numeric id and by key, and the capability data filled
 * from info structures. The record tests write by id and read back both ways, which exposes the
 * id-to-key translation. The two setter tests call the same object several times, so what a later
 * call replaces, clears or keeps shows as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model/info_records.h"
#include "common/model/printer_capability_data.h"

namespace {

using Texts = std::vector<std::string>;

TEST(InfoRecords, KeyIdsGoThroughTheirTables) {
    CQuorInfo quor;
    // The first value set for an id stays; a second call returns false and changes nothing.
    EXPECT_TRUE(quor.SetValue(1, "https://host/a.am1x"));
    EXPECT_FALSE(quor.SetValue(1, "https://host/b.am1x"));
    EXPECT_EQ(quor.GetValue(1), "https://host/a.am1x");
    EXPECT_EQ(quor.GetValueByKey("url"), "https://host/a.am1x");
    EXPECT_EQ(quor.GetValue(99), "");

    // An unknown id stores under the empty key, but is never answered.
    quor.SetValue(99, "lost");
    EXPECT_EQ(quor.GetValueByKey(""), "lost");
    EXPECT_EQ(quor.GetValue(99), "");

    CPrintConnectIdInfo connect;
    connect.SetValue(0, "1700000000");
    EXPECT_EQ(connect.GetValueByKey("updata_time"), "1700000000");
    EXPECT_EQ(connect.GetValue(0), "1700000000");
    EXPECT_EQ(connect.GetValue(1), "");
}

TEST(PrinterCapability, SplitCapabilityList) {
    struct Case {
        const char* text;
        Texts parts;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b,", {"a", "", "b"}},
        {",a", {"", "a"}},
        {",", {""}},
        {"a,,", {"a", ""}},
    };
    // Text after the last comma counts only if there is some: "a,,b," gives a, an empty piece and
    // b, while "," gives one empty piece and empty text gives none.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCapabilityList(c.text), c.parts) << "'" << c.text << "'";
    }
}

TEST(PrinterCapability, SetPrintCapabilityKeepsTheFirstPairAndOptionalLists) {
    CPrinterCapabilityData data;
    data.SetHeadHeightNames({{1, "Standard"}});

    ConnectorCapabilityLists lists;
    lists.printPurposes = {"photo", "cad"};
    lists.dryingTimesBetweenPages = {"0,10"};
    lists.dryingTimesBetweenScans = {"0,1"};
    lists.outputBinIds = {{"Front", "FRONT_01"}};

    PrintCapabilityInfo first;
    // The pairs are turned round into type to bin id. Roll occurs twice, so roll1 is kept and
    // roll2 dropped.
    first.physicalInputBinIds = {{"roll1", "Roll"}, {"roll2", "Roll"}, {"sheet", "Sheet"}};
    first.physicalInputBinLogicalNames = {{"Roll Paper", "Roll"}};
    first.rollMediaWidths = {"24in", "36in"};
    first.paperSizes = {"A4"};
    data.SetPrintCapability(first, lists);
    EXPECT_EQ(data.GetInputBinIds(), (std::map<std::string, std::string>{{"Roll", "roll1"}, {"Sheet", "sheet"}}));
    EXPECT_EQ(data.GetInputBinLogicalNames().at("Roll"), "Roll Paper");
    EXPECT_EQ(data.GetPrintPurposes(), (Texts{"photo", "cad"}));
    EXPECT_EQ(data.GetOutputBinIds().at("Front"), "FRONT_01");

    PrintCapabilityInfo second;
    second.physicalInputBinIds = {{"r9", "Roll"}};
    // Members taken from the info structure are replaced even by empty ones, so roll1 gives way to
    // r9 and the widths vanish.
    data.SetPrintCapability(second);
    EXPECT_EQ(data.GetInputBinIds(), (std::map<std::string, std::string>{{"Roll", "r9"}}));
    EXPECT_TRUE(data.GetInputBinLogicalNames().empty());
    EXPECT_TRUE(data.GetRollMediaWidths().empty());
    EXPECT_TRUE(data.GetPaperSizes().empty());
    // Without the connector's lists these keep what they had.
    EXPECT_EQ(data.GetPrintPurposes(), (Texts{"photo", "cad"}));
    EXPECT_EQ(data.GetDryingTimesBetweenPages(), (Texts{"0,10"}));
    EXPECT_EQ(data.GetDryingTimesBetweenScans(), (Texts{"0,1"}));
    EXPECT_EQ(data.GetOutputBinIds().size(), 1u);
    EXPECT_EQ(data.GetHeadHeightNames().at(1), "Standard");

    // Empty lists are not the same as no lists: they count as given and clear what the previous
    // call kept.
    data.SetPrintCapability(second, ConnectorCapabilityLists{});
    EXPECT_TRUE(data.GetPrintPurposes().empty());
    EXPECT_TRUE(data.GetOutputBinIds().empty());
}

TEST(PrinterCapability, SetMaintenanceCapabilityCollectsTypes13And15) {
    CPrinterCapabilityData data;
    MaintenanceCapabilityInfo info;
    info.items = {
        {13, "a,,b,", "x"},
        {1, "nozzle", "check"},
        {15, "t1", "u1,u2"},
        {13, "c", ""},
        {19, "lf2", "lf2"},
    };
    // The second field goes to the first list of its type, the third to the second list. Repeated
    // types append in item order, so c follows a, the empty piece and b, while its empty third
    // field adds nothing.
    data.SetMaintenanceCapability(info);
    EXPECT_EQ(data.GetLfAdjustList1(), (Texts{"a", "", "b", "c"}));
    EXPECT_EQ(data.GetLfAdjustList2(), (Texts{"x"}));
    EXPECT_EQ(data.GetCalibrationTargetList1(), (Texts{"t1"}));
    EXPECT_EQ(data.GetCalibrationTargetList2(), (Texts{"u1", "u2"}));

    data.SetMaintenanceCapability(MaintenanceCapabilityInfo{{{1, "nozzle", ""}}});
    EXPECT_TRUE(data.GetLfAdjustList1().empty());
    EXPECT_TRUE(data.GetLfAdjustList2().empty());
    EXPECT_TRUE(data.GetCalibrationTargetList1().empty());
    EXPECT_TRUE(data.GetCalibrationTargetList2().empty());
}

}  // namespace
