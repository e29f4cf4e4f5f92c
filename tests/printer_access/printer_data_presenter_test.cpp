// The printer data presenter: its answers from a capability record made by
// hand, its printer queries against the recording stand-ins of the service
// libraries, and the save of the head-height names under the store mutex
// while another process holds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/app_log.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"
#include "platform/clock.h"
#include "tests/printer_access/fake_libraries.h"
#include "tests/support/lock_holding_process.h"
#include "tests/printer_access/recording_document.h"
#include "tests/support/test_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FakeLibraries;
using testsupport::kFull;

// ---------------------------------------------------------------- helpers

using testsupport::RecordingDocument;

// Installs the document that capability reads write to and removes it when the scope ends. The
// destructor sets null instead of putting an earlier document back, so these scopes must not be
// nested. The class keeps no ownership: the document has to outlive this object.
class ScopedDocument {
public:
    explicit ScopedDocument(ICapabilityDocument* document) { SetTVLDocument(document); }
    ~ScopedDocument() { SetTVLDocument(nullptr); }
};

// The package store answers with `folder` for every printer (empty: none),
// and remembers what it was asked.
class ScopedStore {
public:
    explicit ScopedStore(std::string folder)
    {
        // The lookup captures `this` to write `asked`, so the object has to stay at its address
        // for as long as the lookup is installed; do not copy or move it.
        SetPrinterStoreLookup({[] { return std::string("/data"); },
                               [this, folder](const std::string& data, const std::string& serial,
                                              const std::string& device) {
                                   asked = data + "|" + serial + "|" + device;
                                   return folder;
                               }});
    }
    // An empty lookup is installed here, not the one that was active before this object was made.
    ~ScopedStore() { SetPrinterStoreLookup({}); }
    // The last request as "data folder|serial number|device name"; each new lookup overwrites it.
    std::string asked;
};

// Collects what is logged during its lifetime through the one global log observer. The callback
// captures `this`, so the object must stay in place, and the destructor takes the observer away
// before `messages` is gone.
class LoggedMessages {
public:
    LoggedMessages()
    {
        SetAppLogObserverForTesting(
            [this](int, const char* file, unsigned, const char*, const char*, const std::string& message) {
                messages.push_back(std::string(file) + ": " + message);
            });
    }
    ~LoggedMessages() { SetAppLogObserverForTesting(nullptr); }
    bool Has(const std::string& message) const
    {
        // Compares the whole entry, file name included: a part of a message does not match, and
        // neither does the same text logged from another source file.
        return std::find(messages.begin(), messages.end(), "CPrinterDataPresenter.cpp: " + message) !=
               messages.end();
    }
    std::vector<std::string> messages;
};

CPrinterDiscoverData Printer()
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, "SC-T9");
    data.SetItem(kDiscoverItemSerialNumber, "X1");
    data.SetItem(kDiscoverItemPort, "192.0.2.7");
    data.SetItem(kDiscoverItemPortType, "1");
    return data;
}

// A presenter whose capability record holds these bins, output bins,
// purposes and drying times.
CPrinterDataPresenter Presenter(std::vector<PrintCapabilityPair> ids, std::vector<PrintCapabilityPair> names,
                                ConnectorCapabilityLists lists = {}, std::vector<std::string> paperSizes = {})
{
    CPrinterDataPresenter presenter;
    PrintCapabilityInfo info;
    info.physicalInputBinIds = std::move(ids);
    info.physicalInputBinLogicalNames = std::move(names);
    info.paperSizes = std::move(paperSizes);
    // Input bins and paper sizes travel in `info`; output bins, purposes and drying times travel
    // in `lists`. A test that leaves an argument out gets an empty list for it, which several
    // presenter methods answer with 54.
    presenter.GetCapabilityData().SetPrintCapability(info, lists);
    return presenter;
}

// The times between pages are what ParseDuration reads, the times between scans are what
// ParseDurationTenths reads.
ConnectorCapabilityLists Durations(std::vector<std::string> pages, std::vector<std::string> scans)
{
    ConnectorCapabilityLists lists;
    lists.dryingTimesBetweenPages = std::move(pages);
    lists.dryingTimesBetweenScans = std::move(scans);
    return lists;
}

// ---------------------------------------------------------------- durations

struct DurationRow {
    const char* text;
    // An empty vector means that the text is dropped, which is not the same as {0}, a duration of
    // zero.
    std::vector<int32_t> seconds;
    // The result with the second argument of ParseDurationTexts set to true, counted in tenths of
    // a second.
    std::vector<int32_t> tenths;
};

TEST(PrinterDataDurations, EachTextByItsUnit)
{
    // Fractions are cut off, not rounded: "1.5sec" gives 1 second or 15 tenths, and 1.999999999999
    // minutes, just under 120 seconds, gives 119. Minutes give no value in tenths. A bare "sec"
    // counts as zero, while a bare number is dropped. Results too large for int32_t stop at
    // 2147483647, as with 99999999 minutes, which would be 5999999940 seconds.
    const std::vector<DurationRow> rows = {
        {"30sec", {30}, {300}},
        {"1.5sec", {1}, {15}},
        {"2.3sec", {2}, {23}},
        {"0.05sec", {0}, {0}},
        {"1.5min", {90}, {}},
        {"0.1min", {6}, {}},
        {"1.999999999999min", {119}, {}},
        // Worked out in binary floating point these come out one short.
        {"4.1min", {246}, {}},
        {"2.05min", {123}, {}},
        {"none", {0}, {0}},
        {"auto", {}, {}},
        {"5h", {}, {}},
        {"sec", {0}, {0}},
        {"10", {}, {}},
        {"", {}, {}},
        {"1.sec", {}, {}},
        {"-5sec", {}, {}},
        {"5 sec", {}, {}},
        {"1.5.5sec", {}, {}},
        {"SEC", {}, {}},
        {"99999999999sec", {2147483647}, {2147483647}},
        {"99999999min", {2147483647}, {}},
    };
    for (const DurationRow& row : rows) {
        SCOPED_TRACE(row.text);
        // Each text goes in as a list of its own, so a dropped text shows up as an empty result.
        EXPECT_EQ(ParseDurationTexts({row.text}, false), row.seconds);
        EXPECT_EQ(ParseDurationTexts({row.text}, true), row.tenths);
    }
}

TEST(PrinterDataDurations, ListsInOrderAndEmptyListsRefused)
{
    CPrinterDataPresenter presenter =
        Presenter({}, {}, Durations({"30sec", "1.5min", "none", "auto", "5h"}, {"1.5sec", "2min"}));
    // The old 7 must be gone after the call: the result replaces the vector's content and is not
    // appended to it.
    std::vector<int32_t> values{7};
    EXPECT_EQ(presenter.ParseDuration(&values), 0);
    // "auto" and "5h" fall out without failing the call, and "none" stays as 0. In the tenths
    // below, "1.5sec" becomes 15 and "2min" falls out.
    EXPECT_EQ(values, (std::vector<int32_t>{30, 90, 0}));
    EXPECT_EQ(presenter.ParseDurationTenths(&values), 0);
    EXPECT_EQ(values, (std::vector<int32_t>{15}));

    CPrinterDataPresenter nothing = Presenter({}, {}, Durations({"auto"}, {}));
    // A list with texts but no usable one is answered like an empty list: 54, with the caller's
    // vector cleared. A null output pointer gets the different code 2.
    EXPECT_EQ(nothing.ParseDuration(&values), 54);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(nothing.ParseDurationTenths(&values), 54);
    EXPECT_EQ(nothing.ParseDuration(nullptr), 2);
}

// ---------------------------------------------------------------- head heights

TEST(PrinterDataHeadHeights, KeywordsSplitAtTheirRangeEnd)
{
    struct Row {
        const char* keyword;
        const char* prefix;
        const char* suffix;
    };
    // A "_max" wins even when "_min" stands before it, so "s_0_min_max" splits into "s_0_min" and
    // "_max". If the same range end occurs twice, the first one splits and the rest stays in the
    // suffix. Matching is case-sensitive, and a keyword without a range end goes whole into the
    // prefix.
    const std::vector<Row> rows = {
        {"n_lower_1_min", "n_lower_1", "_min"},
        {"n_0_standard", "n_0", "_standard"},
        {"n_higher_2_max", "n_higher_2", "_max"},
        {"n_auto", "n_auto", ""},
        {"", "", ""},
        {"_max", "", "_max"},
        {"s_0_min_max", "s_0_min", "_max"},
        {"s_0_standard_min", "s_0", "_standard_min"},
        {"a_max_b_max", "a", "_max_b_max"},
        {"n_0_MAX", "n_0_MAX", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyword);
        // Both strings start with a filler, so the rows that expect an empty half also prove that
        // the method writes it.
        std::string prefix = "x";
        std::string suffix = "x";
        CPrinterDataPresenter::SplitHeadHeightKeyword(row.keyword, &prefix, &suffix);
        EXPECT_EQ(prefix, row.prefix);
        EXPECT_EQ(suffix, row.suffix);
    }
}

TEST(PrinterDataHeadHeights, LabelsFromTheLanguageTexts)
{
    struct Row {
        const char* keyword;
        bool ok;
        const char* label;
    };
    // GetHeadHeightLabel takes one half of a split keyword, prefix or suffix. That is why "n_0"
    // and "_max" have labels but the unsplit "n_0_standard" has none. An empty half succeeds with
    // an empty label, and a suffix label brings its own leading space, so the two halves can
    // simply be joined.
    const std::vector<Row> rows = {
        {"", true, ""},          {"_max", true, " (Max)"},     {"n_0", true, "Standard"},
        {"s_auto", true, "Auto"}, {"n_auto", true, "Auto"},    {"s_lower_3", true, "Lowest"},
        {"n_lower_4", true, "Lower 4"}, {"n_0_standard", false, ""}, {"N_0", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyword);
        std::string label = "x";
        EXPECT_EQ(CPrinterDataPresenter::GetHeadHeightLabel(row.keyword, &label), row.ok);
        // After a refusal the content of `label` is left open, so it is compared for the
        // successful rows alone.
        if (row.ok) {
            EXPECT_EQ(label, row.label);
        }
    }
    LoggedMessages log;
    std::string label;
    EXPECT_FALSE(CPrinterDataPresenter::GetHeadHeightLabel("n_9", &label));
    EXPECT_TRUE(log.Has("n_9 is not found."));

    CPrinterDataPresenter presenter;
    // Each name is split and its two labels are joined: "n_lower_1_min" becomes "Lower 1" plus "
    // (Min)". "n_auto" has no range end and stays "Auto".
    presenter.GetCapabilityData().SetHeadHeightNames(
        {{127, "n_auto"}, {2, "n_0_standard"}, {1, "n_lower_1_min"}, {3, "n_higher_1"}});
    // The old entry for height 9 must not survive: the map is rebuilt, not merged.
    std::map<int32_t, std::string> labels{{9, "old"}};
    ASSERT_TRUE(presenter.MakeHeadHeightLabels(&labels));
    EXPECT_EQ(labels, (std::map<int32_t, std::string>{
                          {1, "Lower 1 (Min)"}, {2, "Standard (Standard)"}, {3, "Higher 1"}, {127, "Auto"}}));

    // A language whose table and English both lack the text.
    auto table = UiTextTable::Parse("1923=Middle\n1920=, usual\n");
    // This check has to come before SetUiTexts: if it fails, the test ends while the global texts
    // are still untouched.
    ASSERT_TRUE(table);
    // The same small table serves as both the language and its English fallback, so a text missing
    // from it cannot be found anywhere. "n_0" still works through text 1923, but one missing text,
    // 1740, fails MakeHeadHeightLabels as a whole.
    SetUiTexts(std::make_shared<UiTexts>(*table, *table));
    EXPECT_TRUE(CPrinterDataPresenter::GetHeadHeightLabel("n_0", &label));
    EXPECT_EQ(label, "Middle");
    EXPECT_FALSE(presenter.MakeHeadHeightLabels(&labels));
    EXPECT_TRUE(log.Has("failed to load string(1740)."));
    // The texts are global to the process; without this reset later tests that expect "Standard
    // (Standard)" would read from the two-line table.
    SetUiTexts(nullptr);
}

// ---------------------------------------------------------------- bins

TEST(PrinterDataBins, InputBinsByIdAndByLogicalName)
{
    // The first list leads from a requested id to a physical bin, the second ties a logical name
    // to a physical bin. So "roll_1" goes to "roll1" and from there to the logical name "roll_1".
    // The second "roll_1" entry leads to "roll2", which has no logical name, and adds nothing to
    // the answer.
    CPrinterDataPresenter presenter = Presenter({{"roll_1", "roll1"}, {"cut_9", "sheet1"}, {"roll_1", "roll2"}},
                                                {{"roll_1", "roll1"}, {"asf_1_upper", "sheet2"}});
    std::vector<std::string> names{"old"};
    EXPECT_EQ(presenter.GetSupportLogicalInputbinList({"roll_1", "cut_1"}, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"roll_1"});
    EXPECT_EQ(presenter.GetSupportLogicalInputbinList({"cut_1"}, &names), 54);
    EXPECT_TRUE(names.empty());
    // An id whose bin has no logical name is skipped.
    EXPECT_EQ(presenter.GetSupportLogicalInputbinList({"cut_9"}, &names), 54);

    // This query starts from physical bins directly. Unknown ones are skipped, and the names
    // follow the order of the request, not that of the record, where "roll_1" comes first.
    EXPECT_EQ(presenter.GetSupportMaintenanceInputbinList({"sheet2", "nope", "roll1"}, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"asf_1_upper", "roll_1"}));
    EXPECT_EQ(presenter.GetSupportMaintenanceInputbinList({"nope"}, &names), 54);

    std::string bin;
    EXPECT_EQ(presenter.PullUlvoInputbinInfoFromLogical("roll_1", &bin), 0);
    EXPECT_EQ(bin, "roll1");
    // The logical name must match in full; the beginning of one is not enough.
    EXPECT_EQ(presenter.PullUlvoInputbinInfoFromLogical("roll", &bin), 54);

    bool supported = false;
    EXPECT_EQ(presenter.CheckRollInputbinSupport(&supported), 0);
    EXPECT_TRUE(supported);
    EXPECT_EQ(presenter.CheckSupportAsfInputbinFromPhysical(&supported), 0);
    EXPECT_TRUE(supported);
    EXPECT_EQ(presenter.CheckSupportAsfInputbinFromPhysical(nullptr), 2);

    // A record without bin ids but with one logical name still gets an answer: 0 with `supported`
    // false. The code 54 is kept for a record with no bins at all, as `none` shows below.
    CPrinterDataPresenter sheetOnly = Presenter({}, {{"manual", "sheet1"}});
    EXPECT_EQ(sheetOnly.CheckRollInputbinSupport(&supported), 0);
    EXPECT_FALSE(supported);
    EXPECT_EQ(sheetOnly.CheckSupportAsfInputbinFromPhysical(&supported), 0);
    EXPECT_FALSE(supported);

    CPrinterDataPresenter none;
    EXPECT_EQ(none.CheckRollInputbinSupport(&supported), 54);
    EXPECT_EQ(none.CheckSupportAsfInputbinFromPhysical(&supported), 54);
}

TEST(PrinterDataBins, OutputBinsAndPurposes)
{
    ConnectorCapabilityLists lists;
    lists.outputBinIds = {{"basket", "FRONT_01"}, {"stacker", "TOP_02"}, {"a_rear", "TOP_02"}};
    lists.printPurposes = {"photo", "fluorescence"};
    CPrinterDataPresenter presenter = Presenter({}, {}, lists);
    bool found = false;
    EXPECT_EQ(presenter.GetEjectPass(&found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(presenter.GetFrontPosition(&found), 0);
    EXPECT_TRUE(found);
    std::string name;
    // Two bins share the id "TOP_02". The bins are ordered by name, so "a_rear" is found before
    // "stacker" although it was listed after it.
    EXPECT_EQ(presenter.PullOutputbinFromId("TOP_02", &name), 0);
    EXPECT_EQ(name, "a_rear");
    EXPECT_EQ(presenter.PullOutputbinFromId("TOP", &name), 54);
    EXPECT_EQ(presenter.IsInCapabilityList("fluorescence", &found), 0);
    EXPECT_TRUE(found);
    // Purposes are compared case-sensitively, and a purpose that is not listed is a valid answer:
    // result 0 with `found` false.
    EXPECT_EQ(presenter.IsInCapabilityList("Photo", &found), 0);
    EXPECT_FALSE(found);

    lists.outputBinIds = {{"basket", "FRONT_02"}};
    CPrinterDataPresenter front = Presenter({}, {}, lists);
    // With "FRONT_02" as the sole output bin both questions are answered with no, which is still
    // result 0. Having no output bins at all is the error case, 54.
    EXPECT_EQ(front.GetEjectPass(&found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(front.GetFrontPosition(&found), 0);
    EXPECT_FALSE(found);

    CPrinterDataPresenter none;
    EXPECT_EQ(none.GetEjectPass(&found), 54);
    EXPECT_EQ(none.GetFrontPosition(&found), 54);
}

TEST(PrinterDataPresenter, CopiesAreIndependent)
{
    CPrinterDataPresenter presenter = Presenter({}, {{"roll_1", "roll1"}});
    // These keywords are returned although the record made here lists no paper sizes, so they do
    // not come from the record.
    EXPECT_EQ(presenter.GetPaperSizeKeywords(),
              (std::vector<std::string>{"iso_a4_210x297mm", "iso_a3_297x420mm", "iso_a2_420x594mm",
                                        "na_letter_8.5x11in", "na_c_17x22in", "PaperSizeAuto", "PanelPriority"}));
    CPrinterDataPresenter copy = presenter;
    // Changes to the copy must not reach the original, which would happen if the two shared one
    // record.
    copy.GetCapabilityData().SetHeadHeightNames({{1, "n_0"}});
    copy.GetCapabilityData().SetPrintCapability({});
    EXPECT_TRUE(presenter.GetCapabilityData().GetHeadHeightNames().empty());
    EXPECT_EQ(presenter.GetCapabilityData().GetInputBinLogicalNames().size(), 1u);
    // Assigning a presenter to itself must keep its record; the bin count afterwards guards
    // against an assignment that clears the target before reading the source.
    presenter = presenter;
    EXPECT_EQ(presenter.GetCapabilityData().GetInputBinLogicalNames().size(), 1u);
    presenter = copy;
    EXPECT_EQ(presenter.GetCapabilityData().GetHeadHeightNames().size(), 1u);
}

// ---------------------------------------------------------------- paper sizes

TEST(PrinterDataPaperSizes, CutSizeAndMarginsInThePrintersOrder)
{
    FakeLibraries fakes(kFull);
    CPrinterDataPresenter presenter = Presenter({}, {}, {}, {"a3", "A4"});
    int32_t width = 0;
    int32_t height = 0;
    // Sizes come in tenths of a millimetre: A4, 210 by 297 mm, is 2100 by 2970.
    ASSERT_EQ(presenter.GetCutPaperSize(Printer(), "A4", &width, &height), 0);
    EXPECT_EQ(width, 2100);
    EXPECT_EQ(height, 2970);
    EXPECT_EQ(fakes.Calls("qunbclPrint", "PPGetPapersizeCap").back(), "PPGetPapersizeCap|1|192.0.2.7|0,0|5,5|0|A4");

    // The record keeps each group as the printer's second, first, fourth
    // and third number (the stand-in fills them 11 to 14 and 21 to 24).
    std::array<int32_t, 4> border{};
    std::array<int32_t, 4> borderless{};
    ASSERT_EQ(presenter.GetMarginBorder(Printer(), "A4", &border, &borderless), 0);
    struct Row {
        const char* margin;
        size_t position;
        int32_t border;
        int32_t borderless;
    };
    // The result arrays run top, bottom, left, right, while the printer's numbers run bottom, top,
    // right, left. Its first number, 11, therefore lands at position 1.
    const std::vector<Row> rows = {
        {"top", 0, 12, 22}, {"bottom", 1, 11, 21}, {"left", 2, 14, 24}, {"right", 3, 13, 23}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.margin);
        EXPECT_EQ(border[row.position], row.border);
        EXPECT_EQ(borderless[row.position], row.borderless);
    }

    // A size the printer does not list is refused without asking it.
    const size_t asked = fakes.Calls("qunbclPrint", "PPGetPapersizeCap").size();
    // "a4" is refused although "A4" is listed, as sizes are matched case-sensitively.
    EXPECT_EQ(presenter.GetMarginBorder(Printer(), "a4", &border, &borderless), 54);
    EXPECT_EQ(presenter.GetCutPaperSize(Printer(), "a0", &width, &height), 54);
    EXPECT_EQ(fakes.Calls("qunbclPrint", "PPGetPapersizeCap").size(), asked);
    EXPECT_EQ(presenter.GetCutPaperSize(Printer(), "A4", nullptr, &height), 2);
    EXPECT_EQ(presenter.GetMarginBorder(Printer(), "A4", &border, nullptr), 2);

    // A failing library call is reported here as 54, whereas the full capability read further down
    // answers a failed query with 33.
    fakes.SetResult("qunbclPrint", "PPGetPapersizeCap", 1);
    EXPECT_EQ(presenter.GetCutPaperSize(Printer(), "A4", &width, &height), 54);
}

// ---------------------------------------------------------------- capability read

const char* const kDeviceAnswer =
    "<cmd xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\"><ulvo:contents><ulvo:param_set>"
    "<ulvo:head_height_name head_height=\"2\">n_0_standard</ulvo:head_height_name>"
    "<ulvo:head_height_name head_height=\"127\">n_auto</ulvo:head_height_name>"
    "</ulvo:param_set></ulvo:contents></cmd>";

// The text "photo,cad" is to be split at the comma into two purposes. The bin id hangs on the bin
// through its attribute, which gives the pair "basket" and "FRONT_01".
const char* const kCapabilityRaw =
    "<cmd xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\">\n<ulvo:contents>\n<ulvo:param_set>\n"
    "<ulvo:print_purpose>photo,cad</ulvo:print_purpose>\n<ulvo:outputbin>basket</ulvo:outputbin>\n"
    "<ulvo:outputbinid outputbin=\"basket\">FRONT_01</ulvo:outputbinid>\n</ulvo:param_set>\n</ulvo:contents>\n"
    "</cmd>\n";

// The file starts with one name for height 1, which the device answer does not contain. After a
// save it must be gone, while the serial number must remain.
const char* const kConnectIdFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<printer_connect_id_info value=\"1.0.0\">"
    "<printer_connect_id_items><serial_number>X1</serial_number>"
    "<head_height_name head_height=\"1\">old</head_height_name></printer_connect_id_items>"
    "</printer_connect_id_info>\n";

// Runs the whole capability read against fake libraries, a recording document and a connection-id
// file in a temporary folder. The order of the members matters: `dir` comes before the members
// built from its path, and `document` before the scope that registers it, so that it is also
// destroyed after it.
class CapabilityReadTest : public ::testing::Test {
protected:
    CapabilityReadTest()
    {
        fakes.SetText("qunbclDevice", "device_answer", kDeviceAnswer);
        fakes.SetText("qunbclPrint", "capability_raw", kCapabilityRaw);
        testsupport::WriteFile(connectIdFile, kConnectIdFile);
    }

    testsupport::TempDir dir;
    // Set before a test body runs, so locks taken during the read and by the helper process use
    // the test's own folder.
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", dir.Path().string()};
    FakeLibraries fakes{kFull};
    RecordingDocument document;
    ScopedDocument scopedDocument{&document};
    ScopedStore store{dir.Path().string()};
    std::filesystem::path connectIdFile = dir.Path() / "printer-connect-id.xml";
    // Handed to the presenter and also read by the tests, so waiting times are measured on the
    // same clock that the presenter waits on.
    platform::ManualClock clock;
};

TEST_F(CapabilityReadTest, FillsTheCapabilityTheDocumentAndTheConnectionIdFile)
{
    CPrinterDataPresenter presenter;
    ASSERT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 0);

    const CPrinterCapabilityData& capability = presenter.GetCapabilityData();
    EXPECT_EQ(capability.GetPaperSizes(), std::vector<std::string>{"A4"});
    EXPECT_EQ(capability.GetPrintPurposes(), (std::vector<std::string>{"photo", "cad"}));
    EXPECT_EQ(capability.GetOutputBinIds(), (std::map<std::string, std::string>{{"basket", "FRONT_01"}}));
    EXPECT_EQ(capability.GetDryingTimesBetweenPages(), (std::vector<std::string>{"0", "5", "10"}));
    EXPECT_FALSE(capability.GetLfAdjustList1().empty());
    EXPECT_EQ(capability.GetHeadHeightNames(), (std::map<int32_t, std::string>{{2, "n_0_standard"}, {127, "n_auto"}}));

    EXPECT_EQ(document.calibrationTarget, true);
    // The marker count depends on the status query; when that query fails, the count stays at 0,
    // as the next test shows.
    EXPECT_EQ(document.markerCount, 2);
    EXPECT_EQ(document.headHeightLabels,
              (std::map<int32_t, std::string>{{2, "Standard (Standard)"}, {127, "Auto"}}));

    EXPECT_EQ(store.asked, "/data|X1|SC-T9");
    // The two names from the device have replaced the old one for height 1 instead of being added
    // to it.
    EXPECT_EQ(xmltest::XmllintCount(connectIdFile, "//head_height_name"), 2);
    EXPECT_EQ(xmltest::Xmllint(connectIdFile, "string(//head_height_name[@head_height='127'])"), "n_auto");
    EXPECT_EQ(xmltest::Xmllint(connectIdFile, "string(//serial_number)"), "X1");
}

TEST_F(CapabilityReadTest, AFailedQueryEndsTheReadAndTheExtrasDoNot)
{
    struct Row {
        const char* name;
        const char* library;
        const char* function;
        int result;
    };
    // The first five queries are required, and a failure in one of them ends the read with 33. The
    // status query is an extra: the read goes on and returns 0.
    const std::vector<Row> rows = {
        {"print capability", "qunbclPrint", "PPGetCapabilityInfo", 33},
        {"drying times", "qunbclPrint", "PPGetCapabilities", 33},
        {"maintenance capability", "qunbclMaintenance", "pmGetCapabilityInfo", 33},
        {"head-height names", "qunbclDevice", "PDSimpleCommunication", 33},
        {"raw capability document", "qunbclPrint", "PPGetCapabilityRaw", 33},
        {"status", "qunbclPrint", "PPGetStatusInfo", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh fakes for each row, so that a failure set for one function does not carry over
        // into the next row. The device answer has to be set again, because the status row expects
        // labels.
        FakeLibraries again(kFull);
        again.SetText("qunbclDevice", "device_answer", kDeviceAnswer);
        again.SetResult(row.library, row.function, 1);
        // Resets the document by assignment, in place, since the pointer registered by the fixture
        // must go on pointing at this object.
        document = RecordingDocument{};
        CPrinterDataPresenter presenter;
        EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), row.result);
        EXPECT_EQ(document.headHeightLabels.empty(), row.result != 0);
    }
    // Looks at the document left by the last row, so the status row has to stay last: its labels
    // arrived, its marker count did not.
    EXPECT_EQ(document.markerCount, 0);
}

TEST_F(CapabilityReadTest, AKeywordWithoutLabelOrNoDocumentFails)
{
    fakes.SetText("qunbclDevice", "device_answer",
                  "<cmd xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\"><ulvo:contents><ulvo:param_set>"
                  "<ulvo:head_height_name head_height=\"2\">n_middle</ulvo:head_height_name>"
                  "</ulvo:param_set></ulvo:contents></cmd>");
    CPrinterDataPresenter presenter;
    EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 54);
    // The labels must all be found before anything is saved, so an unknown keyword leaves the file
    // unchanged byte for byte.
    EXPECT_EQ(testsupport::ReadFile(connectIdFile), kConnectIdFile);

    // With the good answer back in place, the missing document is the one remaining cause for the
    // failure that follows.
    fakes.SetText("qunbclDevice", "device_answer", kDeviceAnswer);
    SetTVLDocument(nullptr);
    EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 54);
    EXPECT_EQ(testsupport::ReadFile(connectIdFile), kConnectIdFile);
}

TEST_F(CapabilityReadTest, AFailedSaveIsLoggedAndIgnored)
{
    // Has() compares whole messages, so this text must agree with the logged one letter for
    // letter, spelling included.
    const std::string ignoring =
        "failed to save head hight into connect id file or to get connect id file path, ignoring.";
    {
        // An empty folder stands for a printer the store does not know. Two messages follow: one
        // from the path lookup and one from the read, which then carries on and returns 0.
        ScopedStore unknownPrinter("");
        LoggedMessages log;
        CPrinterDataPresenter presenter;
        EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 0);
        EXPECT_TRUE(log.Has("failed to get printer MIF folder path."));
        EXPECT_TRUE(log.Has(ignoring));
    }
    {
        std::filesystem::remove(connectIdFile);
        LoggedMessages log;
        CPrinterDataPresenter presenter;
        EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 0);
        EXPECT_TRUE(log.Has(ignoring));
        EXPECT_FALSE(std::filesystem::exists(connectIdFile));
    }
}

TEST_F(CapabilityReadTest, TheStoreMutexHeldByAnotherProcessTimesOutAfterThirtySeconds)
{
    testsupport::LockHoldingProcess holder(kPrinterStoreMutexName);
    // Without the mutex really held by the other process, the read would save at once and the wait
    // below would prove nothing.
    ASSERT_TRUE(holder.Held());
    LoggedMessages log;
    CPrinterDataPresenter presenter;
    const auto start = clock.Now();
    EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 0);
    // The wait must last the full 30 seconds and may run over by less than 200 ms.
    EXPECT_GE(clock.Now() - start, 30000ms);
    EXPECT_LT(clock.Now() - start, 30200ms);
    EXPECT_TRUE(log.Has("mutex lock timedout"));
    // The timeout counts as a failed save: the read still returns 0 and the file stays as it was.
    // The document already has both labels, since the mutex guards the file and not the labels.
    EXPECT_EQ(testsupport::ReadFile(connectIdFile), kConnectIdFile);
    EXPECT_EQ(document.headHeightLabels.size(), 2u);

    // Once the holder is gone the next read saves at once.
    holder.Kill();
    const auto again = clock.Now();
    EXPECT_EQ(presenter.GetPrinterCapabilityData(Printer(), clock), 0);
    EXPECT_LT(clock.Now() - again, 1000ms);
    EXPECT_EQ(xmltest::XmllintCount(connectIdFile, "//head_height_name"), 2);
}

// ---------------------------------------------------------------- connection-id path

TEST(PrinterDataConnectIdPath, InThePrintersStoreFolder)
{
    struct Row {
        const char* name;
        std::string folder;
        std::string path;  // empty: refused
        const char* logged;
    };
    // The slash and 235 letters make 236 characters, and "/printer-connect-id.xml" adds 23, which
    // gives 259. One letter more makes 260 and is refused when the file name is appended. A folder
    // that already has 260 characters fails earlier, at the conversion, with a different message.
    const std::string longest = "/" + std::string(235, 'f');  // leaves 259 characters with the file name
    const std::vector<Row> rows = {
        {"plain", "/data/3", "/data/3/printer-connect-id.xml", nullptr},
        {"folder with a separator at its end", "/data/3/", "/data/3/printer-connect-id.xml", nullptr},
        {"longest that fits", longest, longest + "/printer-connect-id.xml", nullptr},
        {"one character more", longest + "f", "", "failed to append path."},
        {"folder of 260 characters", "/" + std::string(259, 'f'), "", "failed to convert string."},
        {"folder that is no text", "/data/\xFF", "", "failed to convert string."},
        {"not in the store", "", "", "failed to get printer MIF folder path."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedStore store(row.folder);
        LoggedMessages log;
        std::string path = "x";
        // An empty `path` in the row doubles as the expected refusal.
        EXPECT_EQ(CPrinterDataPresenter::GetConnectIdFilePath(&path, "X1", "SC-T9"), !row.path.empty());
        // The store is asked in the refused rows too, because the lookup comes before the folder
        // is converted and the file name appended.
        EXPECT_EQ(store.asked, "/data|X1|SC-T9");
        if (!row.path.empty()) {
            EXPECT_EQ(path, row.path);
        }
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.Has(row.logged));
        }
    }
    LoggedMessages log;
    // A null output pointer is refused with a message of its own.
    EXPECT_FALSE(CPrinterDataPresenter::GetConnectIdFilePath(nullptr, "X1", "SC-T9"));
    EXPECT_TRUE(log.Has("invalid parameter."));
}

}  // namespace
