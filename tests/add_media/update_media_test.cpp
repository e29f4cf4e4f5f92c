// The send of the chosen media with a printer that answers as the test
// says: progress, results, refusals, the usage events and the format
// version that two models need lowered.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "common/add_media/update_media.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "tests/add_media/add_media_fixture.h"

using namespace addtest;

namespace {

// Never asks for a cancel and keeps each (done, total) pair in order, so a test can compare the
// whole course of the progress and not just its end.
class RecordingReporter : public ProgressReporter {
public:
    bool CancelRequested() const override { return false; }
    void ReportCount(uint32_t done, uint32_t total) override { counts.emplace_back(done, total); }
    void ReportPercent(uint32_t, uint32_t) override {}
    std::vector<std::pair<uint32_t, uint32_t>> counts;
};

struct Sent {
    std::string file;
    bool useFolder;
};

// Runs ThreadUpdateMedia against services that only record. What they record stays in the fixture
// after Run and is not cleared by it, so a test that calls Run repeatedly must empty sent first:
// its size picks the next answer. The other lists would otherwise mix the rows.
class UpdateMediaTest : public AddMediaTest {
protected:
    void SetUp() override { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    void TearDown() override { SetProgramLibraryFolderForTesting(std::nullopt); }

    // Runs the send of `ids` with the printer answering `answers` in turn.
    int Run(PackageSet& package, const std::vector<std::string>& ids, std::vector<int32_t> answers)
    {
        // The document keeps the first presenter of a key: each run has its
        // own keys.
        const std::string run = std::to_string(++runs);
        // The printer is a "9B02" in all runs. Where a test varies the product id, it does so in
        // the package, so a difference between its rows comes from the package side.
        PrinterSet printer(Root(), Folder("printer"), "9B02");
        document.AddPrinterMediaPresenter("printer" + run, printer);
        package.PutConvertedMediaIdList(ids);
        UsePackage(package, "package" + run);
        // Fetched back from the document so that the send works on the presenter the document
        // holds under this key, not on the local object.
        CPrinterMediaPresenter* target = nullptr;
        document.GetPrinterMediaPresenter("printer" + run, &target);
        args.document = &document;
        args.printer = target;
        args.language = LANGUAGE_EN;
        UpdateMediaServices services;
        // The answers are captured by value, the recording lists by reference, as those are read
        // after the run.
        services.sendMedia = [&, answers](CPrinterMediaPresenter&, const std::string& file, bool useFolder, int32_t,
                                          bool) {
            // Recorded before answering, so the index is that of the current call: the third call
            // finds a size of 3 and takes answer 2. A call beyond the listed answers makes at()
            // throw instead of reading past the end.
            sent.push_back({file, useFolder});
            return answers.at(sent.size() - 1);
        };
        services.sendEvent = [&](int event, const std::map<int, std::string>& parameters) {
            EXPECT_EQ(event, 1);
            events.push_back(parameters);
        };
        // These fixed texts come back in the usage events: the function name as parameter 0 and
        // the printer as parameter 4.
        services.functionName = [] { return std::string("AddMedia"); };
        services.selectedPrinter = [] { return std::string("WQ-4400"); };
        services.instanceState = [] { return 0; };
        services.countUp = [&](const char* counter) { counters.push_back(counter); };
        return ThreadUpdateMedia(args, reporter, services);
    }
    // Parameter 31 of each event, in the order sent. An event without it makes at() throw.
    std::vector<std::string> Results() const
    {
        std::vector<std::string> out;
        for (const auto& event : events) out.push_back(event.at(31));
        return out;
    }

    int runs = 0;
    UpdateMediaArgs args;
    RecordingReporter reporter;
    std::vector<Sent> sent;
    std::vector<std::map<int, std::string>> events;
    std::vector<std::string> counters;
};

const MediaSpec kA{"a", "A", "A paper", "1", {{0, "A-1"}}};
const MediaSpec kB{"b", "B", "B paper", "2", {{0, "B-1"}}};
const MediaSpec kC{"c", "C", "C paper", "3", {{0, "C-1"}}};

}  // namespace

TEST_F(UpdateMediaTest, ResultsProgressAndEvents)
{
    using Counts = std::vector<std::pair<uint32_t, uint32_t>>;
    // One send: the ids chosen, the printer's answer to each, and what must be seen afterwards.
    // The package holds a, b and c in each row; only ids decides which of them are sent.
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<int32_t> answers;
        int result;
        int refused;
        // How many media reached the printer, which shows whether the send went on after a bad
        // answer.
        size_t tried;
        Counts counts;
        std::vector<std::string> eventResults;
        // 32 when at least one medium was sent or refused before the end, 3 when none was. The
        // three are then 0, 4 and 31, the ones read below.
        size_t eventParameters;  // of the first event
    };
    // Answer 19 refuses one medium and the send goes on; other non-zero answers end it. With
    // answers 0, 19, 0 the progress runs 0, 1, 3 of 3: the refused medium has no report of its own
    // but is counted in the next one. All three events carry 19, the result of the whole send,
    // even for the media that arrived.
    const Case cases[] = {
        {"nothing to send", {}, {}, 0, 0, 0, {{0, 0}}, {"0"}, 3},
        {"all sent", {"a", "b"}, {0, 0}, 0, 0, 2, {{0, 2}, {1, 2}, {2, 2}}, {"0", "0"}, 32},
        {"one refused for a full table", {"a", "b", "c"}, {0, 19, 0}, 19, 1, 3, {{0, 3}, {1, 3}, {3, 3}},
         {"19", "19", "19"}, 32},
        {"first fails", {"a", "b", "c"}, {17, 0, 0}, 17, 0, 1, {{0, 3}}, {"17"}, 3},
        // A failure after a refusal is what the user hears of.
        {"refusal then failure", {"a", "b", "c"}, {19, 10, 0}, 10, 1, 2, {{0, 3}}, {"10"}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        sent.clear();
        reporter.counts.clear();
        // Resets refusedCount from the row before; Run fills in only the document, the printer and
        // the language.
        args = {};
        PackageSet package(Root(), Folder("package"), "9B15");
        package.Add(kA).Add(kB).Add(kC);
        EXPECT_EQ(Run(package, c.ids, c.answers), c.result);
        EXPECT_EQ(args.refusedCount, c.refused);
        EXPECT_EQ(sent.size(), c.tried);
        EXPECT_EQ(reporter.counts, c.counts);
        EXPECT_EQ(Results(), c.eventResults);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].size(), c.eventParameters);
        EXPECT_EQ(events[0].at(0), "AddMedia");
        EXPECT_EQ(events[0].at(4), "WQ-4400");
    }
}

TEST_F(UpdateMediaTest, ReportsCarryTheMediaValues)
{
    PackageSet package(Root(), Folder("package"), "9B15");
    // Entry 0 is the media's own id and entry 2 that of the paper it was made from. The event has
    // to name the latter, so parameter 1 is "G-1" and not "O-1".
    MediaSpec custom{"own", "Own", "Own paper", "1", {{0, "O-1"}, {2, "G-1"}, {7, "30"}}, "14"};
    package.Add(custom);
    document.basePaperValue = 0x0001;
    ASSERT_EQ(Run(package, {"own"}, {0}), 0);
    ASSERT_EQ(events.size(), 1u);
    const std::map<int, std::string>& event = events[0];
    EXPECT_EQ(event.at(1), "G-1");
    EXPECT_EQ(event.at(3), "True");
    EXPECT_EQ(event.at(27), "False");
    // The printer does not hold the media in this test: its LF parameter
    // is empty, which is not the exact "0".
    EXPECT_EQ(event.at(5), "True");
    EXPECT_EQ(event.at(6), MakeMechaParameterSummary());
    EXPECT_EQ(event.at(23), "Photo{0}, CAD{0}, Fluorescence{0}");
    EXPECT_EQ(event.at(24), "") << "an unsupported purpose gives no ink use";
    EXPECT_EQ(event.at(29), "0");
}

TEST_F(UpdateMediaTest, BarytaMediaGetTheirFormatVersionLowered)
{
    // One Baryta medium with its type text and format version. A result other than 0 means that it
    // must not reach the printer.
    struct Case {
        const char* name;
        std::string usbProductId;
        std::string typeText;
        std::string version;
        int result;
        bool useFolder;
        std::string newType;  // of the archive sent; empty: not rewritten
    };
    // Lowering takes 5 off the version. For "01019B021207" the two digits after the product id go
    // from 12 to 07, which gives "01019B020707", and the version field goes from "12" to "7". A
    // version of "03" would become -2, "01019B02" ends before those digits and "1x" is no number,
    // so these three are refused.
    const Case cases[] = {
        {"lowered", "9B02", "01019B021207", "12", 0, true, "01019B020707"},
        {"other model", "9B15", "01019B151207", "12", 0, false, ""},
        {"would go below zero", "9B01", "01019B010307", "03", kUpdateVersionRange, false, ""},
        {"type text too short", "9B02", "01019B02", "12", kUpdateVersionRange, false, ""},
        {"not a number", "9B02", "01019B021207", "1x", kUpdateVersionRange, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        sent.clear();
        counters.clear();
        args = {};
        // The spread files of the medium, from which a lowered archive can be packed anew. The row
        // that is lowered is the one sent with useFolder true.
        const fs::path folder = dir / c.name / "miniPOP_B";
        fs::create_directories(folder);
        testsupport::WriteFile((folder / "MIT.bin").string(), "mit");
        const std::string archive = (dir / (std::string(c.name) + ".tar")).string();

        PackageSet package(Root(), Folder("package"), c.usbProductId);
        package.Add({"baryta", "Baryta", "Baryta paper", "1", {{0, kBarytaMediaId}}});
        // MakeMedia supplies valid MIT and HMI data, which are then carried over to an object that
        // has the archive path, folder and version of this row. Replace puts it in the place of
        // the plain entry added just before.
        CMiniPOP media = MakeMedia({"baryta", "Baryta", "Baryta paper", "1", {{0, kBarytaMediaId}}});
        CMiniPOP placed(archive, "baryta");
        placed.GetMitData() = media.GetMitData();
        placed.GetHmiData() = media.GetHmiData();
        placed.SetFolderPath((dir / c.name).string());
        placed.SetMiniPopPrefix(c.typeText);
        placed.SetMiniPopFormatVersion(c.version);
        package.Replace(placed);

        EXPECT_EQ(Run(package, {"baryta"}, {0}), c.result);
        // Unlike a refusal by the printer, a version that cannot be lowered ends the send before
        // anything is sent and without a usage event.
        if (c.result != 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(events.empty()) << "the send ends at once";
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].useFolder, c.useFolder);
        // A medium of another model goes out under its original archive path and is not counted.
        if (c.newType.empty()) {
            EXPECT_EQ(sent[0].file, archive);
            EXPECT_TRUE(counters.empty());
            continue;
        }
        EXPECT_EQ(counters, std::vector<std::string>{"AddBarytaPaperForKestrel"});
        std::map<int32_t, std::string> fields;
        const fs::path spread = dir / (std::string(c.name) + "_spread");
        fs::create_directories(spread);
        // Opens the archive that was handed to the printer, so the rewritten file must still exist
        // after ThreadUpdateMedia has returned.
        ASSERT_EQ(SpreadMiniPopFiles(sent[0].file, spread.string(), fields), PARSE_SUCCESS);
        // Only the first twelve characters are compared; the type text in the archive may be
        // longer.
        EXPECT_EQ(fields[MINIPOP_FIELD_TYPE_TEXT].substr(0, 12), c.newType);
        EXPECT_EQ(fields[MINIPOP_FIELD_FORMAT_VERSION], "7");
    }
}

TEST(UpdateFailureMessages, FollowTheResult)
{
    // Some results share a message: 10 and 21 give 1372, 18 and 56 give 1315, 2 and 53 give 1317.
    // A refusal for a full table, 19, has its own.
    const std::pair<int, uint32_t> cases[] = {{10, 1372}, {21, 1372}, {16, 1869}, {17, 1314}, {18, 1315},
                                              {56, 1315}, {19, 1318}, {58, 1868}, {2, 1317},  {53, 1317}};
    for (const auto& [result, message] : cases) EXPECT_EQ(UpdateFailureMessage(result), message) << result;
}

// A custom media added or created for a colour-calibratable model is counted
// once it is on the printer, by what it carries.
TEST_F(UpdateMediaTest, CustomMediaCreationIsCountedForCalibratableModels)
{
    const std::map<int, std::string> both{{0, "C-1"}, {1, "1"}, {20, "2"}, {21, "1"}};
    const std::string kCreate = "CreateCustomMediaForColorCalibratableCad";
    const std::string kCreateTarget = "CreateTargetCreatableCustomMediaForColorCalibratableCad";
    const std::string kAdd = "AddCustomMediaForColorCalibratableCad";
    const std::string kAddTarget = "AddTargetCreatableCustomMediaForColorCalibratableCad";
    const std::string kAddWithTarget = "AddCustomMediaWithCalibrationTargetForColorCalibratableCad";
    // The media entries, the document's view of the addition and the printer's answer, with the
    // counters expected in this order.
    struct Case {
        const char* name;
        std::map<int, std::string> mit;
        // 0 counts as a creation, 1 and 2 count as an addition.
        int kind;
        int origin;
        bool targetSupported;
        int markers;
        int32_t answer;
        std::vector<std::string> counted;
    };
    // With entries 20 and 21 both set, an addition counts three names but a creation only two, as
    // there is no "with target" counter for creating. Entry 1 decides whether the medium is
    // custom: with "0" nothing is counted, though its type is "14" like the others. Four and five
    // markers count, six do not.
    const Case cases[] = {
        {"created", both, 0, 0, true, 5, 0, {kCreate, kCreateTarget}},
        {"added", both, 1, 0, true, 5, 0, {kAdd, kAddTarget, kAddWithTarget}},
        {"added, nothing more", {{0, "C-1"}, {1, "1"}, {20, "0"}, {21, "0"}}, 2, 0, true, 4, 0, {kAdd}},
        {"not a custom media", {{0, "C-1"}, {1, "0"}, {20, "2"}, {21, "1"}}, 0, 0, true, 5, 0, {}},
        {"no calibration target", both, 0, 0, false, 5, 0, {}},
        {"six markers", both, 0, 0, true, 6, 0, {}},
        {"an edit", both, 0, 1, true, 5, 0, {}},
        {"refused", both, 0, 0, true, 5, kUpdateTableFull, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        sent.clear();
        counters.clear();
        args = {};
        document.additionKind = c.kind;
        document.additionOrigin = c.origin;
        document.thirdPrinterFlag = c.targetSupported;
        document.printerCapabilityNumber = c.markers;
        PackageSet package(Root(), Folder("package"), "9B15");
        package.Add({"c", "C", "C paper", "1", c.mit, "14"});
        // The result is left unchecked because the refused row returns a failure; what matters
        // here is that a refused medium adds no counter.
        Run(package, {"c"}, {c.answer});
        EXPECT_EQ(counters, c.counted);
    }
}
