// The read of the maker's base media: every failure becomes its message,
// clears the chosen file and leaves the document alone; the downloaded
// package is kept in the store only after every check passed. Then the
// import of a media file into the add list, which reads packages the same
// way. The package read is the demo set's maker package of the WQ-4400.

#include <gtest/gtest.h>

#include "common/add_media/read_base_media.h"
#include "common/foundation/program_libraries.h"
#include "tests/add_media/add_media_fixture.h"

using namespace addtest;

namespace {

const fs::path kDemoSet = TVL_DEMO_MEDIA_SET;
const fs::path kDemoPackage = kDemoSet / "packages" / "WQ-4400_model.am1x";
// The demo package is expected to hold this id: the rows that require it succeed, while the row
// that requires "no-such-media" ends with kRbMsgBaseMissing.
constexpr const char* kPackagedMedia = "00000000-0000-0000-0000-000000000122";

// Gives both tests one printer, a "9B02" with the demo set's mit map. It is handed over with
// UsePrinter and comes back through Printer() in the findPrinter services, so the rows vary what
// the printer answers and not which printer is found.
class ReadBaseMediaTest : public AddMediaTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so an absent demo package
        // shows as this one message and not as a failure in row after row.
        ASSERT_TRUE(fs::exists(kDemoPackage)) << kDemoPackage;
        // Set through a free function and not in the fixture, so it does not go away with the test
        // object; TearDown takes it back with nullopt. Google Test runs TearDown even when SetUp
        // failed.
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        fs::create_directories(Folder("printer"));
        // The printer is pointed at this copy, so whatever is done through its map path leaves the
        // demo set's own file alone.
        fs::copy_file(kDemoSet / "WQ-4400" / "media" / "mit_map.xml", dir / "mit_map.xml");
        PrinterSet printer(Root(), Folder("printer"), "9B02");
        printer.PutMitMapPath((dir / "mit_map.xml").string());
        UsePrinter(printer);
    }
    void TearDown() override { SetProgramLibraryFolderForTesting(std::nullopt); }
};

}  // namespace

TEST_F(ReadBaseMediaTest, FailuresAndTheStoreOfTheDownload)
{
    // A row is the set of answers the services give to one read. A failing row spoils one step of
    // a read that would otherwise succeed, so its result can be traced to that step.
    struct Case {
        const char* name;
        bool local;
        std::vector<std::string> required;
        // Answer of the download service; the package path is filled in only for 0.
        int32_t download = 0;
        const char* printerId = "9B02";
        // Answer of the unpack service, which OnRead has to turn into a message: 4 becomes
        // kRbMsgOtherModel and 14 becomes kRbMsgUnreadable.
        int32_t unpack = 0;
        bool progressOk = true;
        // What OnRead returns. For a failure it is also the id of the string shown, except for
        // kReadBaseMediaNotRun, which ends the read without a box.
        uint32_t result = 0;
        // Whether the package goes to the store. A local file that reads well is still not stored,
        // as it was not downloaded.
        bool stored = false;
    };
    const Case cases[] = {
        {"downloaded", false, {kPackagedMedia}, 0, "9B02", 0, true, 0, true},
        {"nothing required", false, {}, 0, "9B02", 0, true, 0, true},
        {"local file", true, {kPackagedMedia}, 0, "9B02", 0, true, 0, false},
        {"no room for the download", false, {}, kServerNoRoom, "9B02", 0, true, kRbMsgDownloadNoRoom, false},
        {"download failed", false, {}, kServerDownloadFailed, "9B02", 0, true, kRbMsgDownloadFailed, false},
        // The user cancelled the download or closed the credential prompt.
        {"download cancelled", false, {}, kServerDownloadCancelled, "9B02", 0, true, kReadBaseMediaNotRun, false},
        {"no printer id", false, {}, 0, nullptr, 0, true, kRbMsgNoPrinterId, false},
        {"another model", false, {}, 0, "9B02", 4, true, kRbMsgOtherModel, false},
        {"unreadable", false, {}, 0, "9B02", 14, true, kRbMsgUnreadable, false},
        {"package of another product id", false, {}, 0, "9B15", 0, true, kRbMsgUnreadable, false},
        {"base media missing", false, {"no-such-media"}, 0, "9B02", 0, true, kRbMsgBaseMissing, false},
        {"progress not ended with OK", false, {}, 0, "9B02", 0, false, kReadBaseMediaNotRun, false},
    };
    // A clock that moves one second per call. After OnRead it still holds the last value handed
    // out, which is how the expected key can be built from it. It also keeps the keys of
    // successive rows apart, since they share one document.
    long long now = 1700000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        std::vector<std::string> storedLists;
        std::vector<int> events;
        ReadBaseMediaPresenter presenter(document, c.required);
        ReadBaseMediaServices& services = presenter.Services();
        // Runs the worker at once on the calling thread, so its result is there when the service
        // returns. With progressOk false the worker is not called at all, and OnRead must report
        // kReadBaseMediaNotRun.
        services.runProgress = [&](const std::string&, const std::string&, ProgressRunner::Worker worker) {
            struct Quiet : ProgressReporter {
                bool CancelRequested() const override { return false; }
                void ReportCount(uint32_t, uint32_t) override {}
                void ReportPercent(uint32_t, uint32_t) override {}
            } reporter;
            if (!c.progressOk) return AddMediaServices::ProgressOutcome{kProgressCancel, 1};
            return AddMediaServices::ProgressOutcome{kProgressOk, worker(reporter)};
        };
        services.findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData* found) {
            *found = Printer();
            return true;
        };
        // A non-zero return stands for a failed query and leaves *id untouched. In the row with
        // "9B15" the query succeeds and unpack answers 0, so the refusal there comes from the
        // product id and not from an error code.
        services.printerId = [&](CPrinterMediaPresenter&, std::string* id) {
            if (c.printerId == nullptr) return 54u;
            *id = c.printerId;
            return 0u;
        };
        services.calibrationGroup = [](CPrinterMediaPresenter&, std::string* group) {
            *group = "";
            return 0u;
        };
        services.download = [&](CServerMediaPresenter&, std::string* list, std::string* package) {
            *list = (dir / "list.xml").string();
            if (c.download == 0) *package = kDemoPackage.string();
            return c.download;
        };
        // Unpacks nothing and only answers the row's code; readMediaFile below reads the demo
        // package from its own path, so the two steps can fail independently.
        services.unpack = [&](const std::string&, const std::string&, const std::string&) { return c.unpack; };
        // The package read as the store would serve it.
        services.readMediaFile = [](CServerMediaPresenter& read, const std::string&, int32_t language,
                                    const std::string&) {
            return read.ImportMediaFile(kDemoPackage.string(), kMediaSetMakerPackage, language, "", "", "");
        };
        // Collects the calls instead of writing to the store. Comparing the count with exactly 1
        // also catches a package stored twice.
        services.storeDownloadedMif = [&](const std::string& list, const std::string&, const std::string&) {
            storedLists.push_back(list);
            return 0;
        };
        // Parameter 40 tells a local file ("1") from a download ("0"). The map's at() throws when
        // the parameter is absent, so leaving it out fails the test too.
        services.sendEvent = [&](int event, const std::map<int, std::string>& parameters) {
            events.push_back(event);
            EXPECT_EQ(parameters.at(40), c.local ? "1" : "0");
        };
        services.countUp = [](const char*) {};
        services.now = [&] { return ++now; };
        presenter.SetLocalPackagePath(c.local ? kDemoPackage.string() : std::string());
        // A marker for the key in use: a failed read must leave it standing, a successful one must
        // replace it. It is set again in each row because an earlier row may have changed it.
        document.SetConvertPresenterKey("before");

        EXPECT_EQ(presenter.OnRead(c.local, nullptr), c.result);
        EXPECT_EQ(events, std::vector<int>{9}) << "sent on every read";
        EXPECT_EQ(storedLists.size(), c.stored ? 1u : 0u);
        std::string key;
        document.GetConvertPresenterKey(&key);
        if (c.result == 0) {
            EXPECT_EQ(key, "WQ-4400_" + std::to_string(now));
            EXPECT_NE(Server(key), nullptr);
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            EXPECT_EQ(key, "before");
            // An ending that the user chose shows no box, a real failure exactly one: "download
            // cancelled" gives 0, "download failed" gives 1.
            EXPECT_EQ(boxes.shown.size(), c.result == kReadBaseMediaNotRun ? 0u : 1u);
            if (c.result != kReadBaseMediaNotRun) {
                EXPECT_EQ(boxes.shown[0].text, LoadUiString(c.result));
                EXPECT_EQ(presenter.LocalPackagePath(), "");
            }
        }
    }
}

// ---------------------------------------------------------------- import

TEST_F(ReadBaseMediaTest, ImportOfAMediaFileIntoTheAddList)
{
    struct Case {
        const char* name;
        std::string path;       // given; empty: the user chooses
        int choice;             // the file dialog's answer
        bool ready;             // the printer can take media
        const char* printerId;  // the master printer's
        const char* group;
        bool touchWindow;
        int result;
        std::string box;        // the text shown, "" for none
        bool imported;          // a new add presenter with rows
    };
    // A printer that cannot take media is explained by four strings joined with line breaks in a
    // single box, not by four boxes.
    const std::string notReady = LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" +
                                 LoadUiString(1366);
    const std::string package = kDemoPackage.string();
    // The last two rows differ in how far they get. Group "02" is stopped as another model, while
    // group "1" passes that check and fails only because no custom media are left to take.
    const Case cases[] = {
        {"same model", package, IDOK, true, "9B02", "01", true, kAmResultOk, "", true},
        {"same model before the window", package, IDOK, true, "9B02", "01", false, kAmResultOk, "", true},
        {"chosen by the user", "", IDOK, true, "9B02", "01", true, kAmResultOk, "", true},
        {"choice cancelled", "", IDCANCEL, true, "9B02", "01", true, kAmResultStopped, "", false},
        {"no such file", (dir / "none.am1x").string(), IDOK, true, "9B02", "01", true, kAmResultFailed,
         LoadUiString(kAmMsgFileUnreadable), false},
        {"printer not ready", package, IDOK, false, "9B02", "01", false, kAmResultFailed, notReady, false},
        {"other calibration group", package, IDOK, true, "9B15", "02", true, kAmResultFailed,
         LoadUiString(kAmMsgOtherModel), false},
        // Another model of the group: only custom media are taken, and the
        // demo package has none.
        {"same group, no custom media", package, IDOK, true, "9B03", "1", true, kAmResultFailed,
         LoadUiString(kAmMsgFileUnreadable), false},
    };
    long long now = 1710000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        document.SetAddPresenterKey("before");
        FakeListView rows;
        AddMediaListPresenter list(document, kSelectAddMediaDlgTraits, rows);
        AddMediaServices& services = list.Services();
        int chooser = 0;
        // The path is filled in even when the answer is IDCANCEL, so the cancelled row shows that
        // the dialog's answer decides and not whether a path came back.
        services.chooseFile = [&](WindowHandle, std::string* path) {
            ++chooser;
            *path = package;
            return c.choice;
        };
        services.runProgress = [](const std::string&, const std::string&, ProgressRunner::Worker worker) {
            struct Quiet : ProgressReporter {
                bool CancelRequested() const override { return false; }
                void ReportCount(uint32_t, uint32_t) override {}
                void ReportPercent(uint32_t, uint32_t) override {}
            } reporter;
            return AddMediaServices::ProgressOutcome{kProgressOk, worker(reporter)};
        };
        services.findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData* found) {
            *found = Printer();
            return true;
        };
        // The return value says that the query worked, *ready what the printer answered. The
        // "printer not ready" row therefore tests a clean answer of false, not a failed query.
        services.checkReceive = [&](CPrinterMediaPresenter&, bool* ready) {
            *ready = c.ready;
            return 0u;
        };
        services.printerId = [&](CPrinterMediaPresenter&, std::string* id) {
            *id = c.printerId;
            return 0u;
        };
        services.calibrationGroup = [&](CPrinterMediaPresenter&, std::string* group) {
            *group = c.group;
            return 0u;
        };
        services.countUp = [](const char*) {};
        services.now = [&] { return ++now; };

        EXPECT_EQ(list.ImportMedia(c.path, c.touchWindow), c.result);
        EXPECT_EQ(chooser, c.path.empty() ? 1 : 0);
        // Fatal on purpose: boxes.shown[0] is read below and would be out of range without a box.
        ASSERT_EQ(boxes.shown.size(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(boxes.shown[0].text, c.box);
        }
        // With the window the list turns busy and back again even when the import fails or the
        // choice is cancelled; without it the list view must not be touched.
        const std::vector<bool> busy = c.touchWindow ? std::vector<bool>{true, false} : std::vector<bool>{};
        EXPECT_EQ(rows.busyChanges, busy);
        std::string key;
        document.GetAddPresenterKey(&key);
        if (!c.imported) {
            EXPECT_EQ(key, "before");
            continue;
        }
        EXPECT_EQ(key, "WQ-4400_" + std::to_string(now));
        ASSERT_NE(Server(key), nullptr);
        // The expected count is taken from the imported package itself, so the test does not
        // depend on how many media the demo set holds.
        const size_t media = Server(key)->GetMediaDataStore().GetPopHeader().GetMediaOrder().size();
        EXPECT_EQ(list.AddList().size(), media);
        EXPECT_EQ(rows.rows.size(), c.touchWindow ? media : 0u) << "before the window nothing is shown";
        EXPECT_TRUE(list.SameModel());
    }
}
