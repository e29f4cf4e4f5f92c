// The printer search's decisions without a window: which found printers are
// listed and in which order, the searches' messages, and the decision that
// installs the chosen printer in the document.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "common/document/tvl_doc.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_select/discover_master_printer.h"
#include "common/shell/progress_runner.h"
#include "platform/settings.h"
#include "tests/printer_select/printer_select_fakes.h"

namespace fs = std::filesystem;
using namespace selecttest;

namespace {

// Drives the printer search dialog without a window: the fake view stores rows, selection and OK
// state, and runs a progress request's worker at once on the calling thread. A test fills the fake
// services with printers, opens the dialog or starts a search, and then reads the view, the
// message boxes and the log of service calls. The later tests go on to the decision, which either
// installs the chosen printer in the document and closes the dialog, or shows one message and
// leaves the document alone. The last ones check that the community name is stored and read back.
class FakeDlgView : public IDiscoverMasterPrinterDlgView {
public:
    WindowHandle Handle() override { return nullptr; }
    bool ClearRows() override
    {
        rows.clear();
        selected = -1;
        return true;
    }
    void AddRow(const std::array<std::string, 3>& cells) override { rows.push_back(cells); }
    void FitLastColumn() override {}
    int RowCount() const override { return static_cast<int>(rows.size()); }
    int SelectedRow() const override { return selected; }
    std::array<std::string, 3> RowCells(int row) const override { return rows.at(static_cast<size_t>(row)); }
    void SelectFirstRow() override { selected = rows.empty() ? -1 : 0; }
    void EnableOk(bool enable) override { ok = enable; }
    int SearchMethodCode() const override { return method; }
    int RunProgress(const ProgressRequest& request, int* workerResult) override
    {
        progressMessages.push_back(request.messageId);
        // Cancelling works for one request only. The worker does not run and workerResult is not
        // written, so the caller must look at the return value first.
        if (cancelNextProgress) {
            cancelNextProgress = false;
            if (request.onCancel) request.onCancel();
            return kProgressCancel;
        }
        *workerResult = request.worker();
        return kProgressOk;
    }
    bool AskPrinterAddress(int* type, std::string* address) override
    {
        // Counted before the queue is looked at, so the dialog that the user cancels is included.
        // An empty queue stands for that cancel: two queued addresses can give three dialogs.
        ++addressDialogs;
        if (addresses.empty()) return false;
        *type = addresses.front().first;
        *address = addresses.front().second;
        addresses.pop_front();
        return true;
    }
    void SetFrameTitle(const std::string& title) override { frameTitle = title; }
    void EndDialogOk() override { ended = true; }

    std::vector<std::array<std::string, 3>> rows;
    int selected = -1;
    bool ok = false;
    int method = kSearchMethodAutomatic;
    bool cancelNextProgress = false;
    std::vector<uint32_t> progressMessages;
    std::deque<std::pair<int, std::string>> addresses;
    int addressDialogs = 0;
    std::string frameTitle;
    bool ended = false;
};

// Holds one dialog with its surroundings. The order of the members matters: the isolated program
// comes first so that the document and the presenter are created inside it, and logic_ comes last
// because it refers to the view, the document and the services.
class DiscoverMasterPrinter : public ::testing::Test {
protected:
    // The boxes pile up over the whole test, across several dialogs, so an expected list also
    // includes the messages of the steps before.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : program_.boxes.shown) texts.push_back(box.text);
        return texts;
    }
    // Expected messages are given by id and loaded like the program's own, so the tests do not
    // depend on their wording.
    static std::vector<std::string> Texts(std::initializer_list<uint32_t> ids)
    {
        std::vector<std::string> texts;
        for (uint32_t id : ids) texts.push_back(LoadUiString(id));
        return texts;
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> serials;
        for (const auto& row : view_.rows) serials.push_back(row[2]);
        // The serial number is the third cell of a row; the tests use it to name a printer because
        // models occur more than once.
        return serials;
    }

    IsolatedProgram program_;
    FakeServices services_;
    FakeDlgView view_;
    CTVLDoc document_;
    DiscoverMasterPrinterDlgPresenter logic_{view_, &document_, services_};
};

// Which printers are listed and in which order: the model filter (a
// product id of the model table or of remembered printers), the
// last-used-first sort, and both.
TEST_F(DiscoverMasterPrinter, FilterAndSortTable)
{
    services_.remembered = {Remembered("Oxlen WX-1", "R1", "10.0.0.9")};
    // The remembered printer R1 links the model WX-1 with product id 9BFF. Printer C is of the
    // same model under another serial number, so filtering by 9BFF has to go by model name to list
    // it.
    services_.rememberedProductIds = {{"R1", "9BFF"}};
    const std::vector<CPrinterDiscoverData> found = {
        Printer("Oxlen WQ-4400", "A", "10.0.0.1", "1"), Printer("Oxlen WQ-6400", "B", "10.0.0.2", "1"),
        Printer("Oxlen WX-1", "C", "10.0.0.3", "1"), Printer("Oxlen WQ-4400", "D", "10.0.0.4", "1"),
        Printer("Oxlen WQ-2400", "E", "USB001", "3")};
    struct Case {
        const char* name;
        std::string filter;
        int sort;
        // Device name and serial number of the last used printer; no value stands for a user
        // without one.
        std::optional<std::pair<std::string, std::string>> lastUsed;
        std::vector<std::string> listed;
    };
    // In the last row the filter 9B02 leaves the two WQ-4400 printers A and D, and the sort then
    // moves D, the last used one, to the front. The other rows test the two steps one by one.
    const Case cases[] = {
        {"no filter, no sort", "", 0, std::nullopt, {"A", "B", "C", "D", "E"}},
        {"sort without last used keeps the order", "", 1, std::nullopt, {"A", "B", "C", "D", "E"}},
        {"last used first, the rest in order", "", 1, {{"Oxlen WQ-4400", "D"}}, {"D", "A", "B", "C", "E"}},
        {"last used needs both values", "", 1, {{"Oxlen WQ-4400", ""}}, {"A", "B", "C", "D", "E"}},
        {"sort flag off ignores last used", "", 0, {{"Oxlen WQ-4400", "D"}}, {"A", "B", "C", "D", "E"}},
        {"model of the table", "9B02", 0, std::nullopt, {"A", "D"}},
        // The model is listed under 9B01 and 9B03: the first row names it.
        {"second product id of a model selects nothing", "9B03", 0, std::nullopt, {}},
        {"first product id of a model", "9B01", 0, std::nullopt, {"B"}},
        {"model of a remembered printer only", "9BFF", 0, std::nullopt, {"C"}},
        {"unknown product id lists nothing", "9BFE", 0, std::nullopt, {}},
        {"filter and sort", "9B02", 1, {{"Oxlen WQ-4400", "D"}}, {"D", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDlgView view;
        // A new presenter for each case, so that neither the filter nor the sort flag carries
        // over.
        DiscoverMasterPrinterDlgPresenter logic(view, &document_, services_);
        // This test never opens the dialog, so it loads the table itself; the filter needs it to
        // turn a product id into a model name.
        logic.LoadModelTable();
        logic.SetModelFilter(c.filter);
        logic.EnableLastUsedSort(c.sort);
        // The settings live on between the cases, so both values are written each time, and empty
        // strings wipe out the pair of the case before.
        WriteProductRegString("LastUsedPrinterDeviceName", c.lastUsed ? c.lastUsed->first.c_str() : "");
        WriteProductRegString("LastUsedPrinterSerialNumber", c.lastUsed ? c.lastUsed->second.c_str() : "");
        // The result is 0 even when the filter leaves no row. Listing alone shows no message,
        // which the check after the loop confirms.
        ASSERT_EQ(logic.ShowDiscoveredPrinters(found), 0);
        std::vector<std::string> listed;
        for (const auto& row : view.rows) listed.push_back(row[2]);
        EXPECT_EQ(listed, c.listed);
    }
    EXPECT_TRUE(program_.boxes.shown.empty());
}

TEST_F(DiscoverMasterPrinter, OpeningSearchesAndSelectsTheFirstPrinter)
{
    services_.all = {Printer("Oxlen WQ-4400", "A", "10.0.0.1", "1"), Printer("Oxlen WQ-2400", "E", "USB001", "3")};
    // Without a directed search the dialog looks for all printers by itself. One progress request
    // runs, the rows are filled, and the first is selected, which enables OK.
    logic_.OnInitDialog(std::nullopt);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(view_.selected, 0);
    EXPECT_TRUE(view_.ok);
    EXPECT_EQ(view_.progressMessages, std::vector<uint32_t>{1307});
    EXPECT_TRUE(program_.boxes.shown.empty());
}

TEST_F(DiscoverMasterPrinter, OpeningThatFindsNothingOrIsCancelled)
{
    logic_.OnInitDialog(std::nullopt);
    // The services hold no printer yet, so the search runs through and ends with the message for
    // an empty result.
    EXPECT_EQ(Shown(), Texts({1309}));
    EXPECT_FALSE(view_.ok);
    EXPECT_TRUE(view_.rows.empty());

    // Cancelled: no message, the search is asked to stop.
    FakeDlgView view;
    view.cancelNextProgress = true;
    DiscoverMasterPrinterDlgPresenter logic(view, &document_, services_);
    // A printer is there to be found, so the empty list further down can only come from the
    // cancel.
    services_.all = {Printer("Oxlen WQ-4400", "A", "10.0.0.1", "1")};
    logic.OnInitDialog(std::nullopt);
    // Still the single message of the first dialog: the cancelled one added none.
    EXPECT_EQ(Shown(), Texts({1309}));
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(view.ok);
    EXPECT_EQ(services_.calls.back(), "Cancel");
}

// A search by address that finds nothing says so and asks for another
// address, until the user cancels the address dialog.
TEST_F(DiscoverMasterPrinter, SearchByAddressAsksAgainUntilCancelled)
{
    view_.method = kSearchMethodByAddress;
    view_.addresses = {{1, "10.0.0.7"}, {2, "fe80::7"}};
    logic_.OnSearchPrinter();
    // Two addresses are tried without a result, and the third dialog meets the empty queue, which
    // counts as cancel. That makes three dialogs but only two messages.
    EXPECT_EQ(view_.addressDialogs, 3);
    EXPECT_EQ(Shown(), Texts({1472, 1472}));
    EXPECT_FALSE(view_.ok);
    // The counter goes up once for each address dialog, including the cancelled one.
    EXPECT_EQ(services_.counters, std::vector<std::string>(3, "PrinterDiscoverSpecifyUI"));
    // The cancelled dialog does not replace the last directed search, which stays the IPv6 one.
    EXPECT_EQ(logic_.LastDirectedSearch().type, 2);
    EXPECT_FALSE(view_.ended);
}

// A printer found at its address is decided at once; a network printer is
// asked again at its address (IPv6 as type 2) before it is installed.
TEST_F(DiscoverMasterPrinter, FoundByAddressIsInstalledWithoutAClick)
{
    services_.byAddress["fe80::7"] = {Printer("Oxlen WQ-4400", "Q1", "fe80::7", "2")};
    view_.method = kSearchMethodByAddress;
    view_.addresses = {{2, "fe80::7"}};
    logic_.OnSearchPrinter();
    ASSERT_TRUE(view_.ended) << testing::PrintToString(Shown());
    // The first call is the search, the second asks the printer again during the decision. Their
    // progress texts differ: 1307 for the search, 1308 for the decision.
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"Discover 2 fe80::7", "Discover 2 fe80::7"}));
    EXPECT_EQ(view_.progressMessages, (std::vector<uint32_t>{1307, 1308}));

    // The device name forms the first part of the key, and the key in turn names the printer's
    // media folder under the document's temporary folder.
    const std::string key = "Oxlen WQ-4400_1700000000";
    EXPECT_EQ(document_.GetMasterPresenterKey(), key);
    EXPECT_EQ(document_.GetOperationState(), 0) << "the update step may search further printers";
    CPrinterMediaPresenter* presenter = nullptr;
    ASSERT_TRUE(document_.GetPrinterMediaPresenter(key, &presenter));
    std::string temp;
    ASSERT_TRUE(document_.GetTvlTempDir(&temp));
    EXPECT_TRUE(fs::is_directory(fs::path(temp) / key));
    EXPECT_EQ(presenter->GetMediaFolder(), (fs::path(temp) / key).string());
    EXPECT_EQ(document_.printerModelNumber, 103);
    EXPECT_TRUE(document_.supportRollInputBin);
    EXPECT_TRUE(document_.supportAsfInputBin);
    EXPECT_EQ(document_.GetCurrentKey(), "Oxlen WQ-4400");
    EXPECT_EQ(services_.currentModel, "Oxlen WQ-4400");
    // The frame title joins a fixed text, the model and the address, with four blanks between
    // them.
    EXPECT_EQ(view_.frameTitle, LoadUiString(1174) + "    Oxlen WQ-4400    fe80::7");
    std::string lastUsed;
    EXPECT_TRUE(ReadRegString(platform::Hive::CurrentUser, kProductUserKey, "LastUsedPrinterSerialNumber", &lastUsed));
    // The decision stores the serial number as last used, one of the two values that the
    // last-used-first sort reads.
    EXPECT_EQ(lastUsed, "Q1");
}

TEST_F(DiscoverMasterPrinter, TheDocumentKeepsEveryPrinterOfTheSearch)
{
    services_.all = {Printer("Oxlen WQ-4400", "A", "10.0.0.1", "1"), Printer("Oxlen WQ-6400", "B", "10.0.0.2", "1"),
                     Printer("Oxlen WQ-2400", "E", "USB001", "3")};
    // The filter leaves only E, the one WQ-2400, in the list. It is selected on opening, so the
    // decision needs no click on a row.
    logic_.SetModelFilter("9B15");
    logic_.OnInitDialog(std::nullopt);
    ASSERT_EQ(Listed(), std::vector<std::string>{"E"});
    logic_.DecideDiscoveredPrinter();
    ASSERT_TRUE(view_.ended) << testing::PrintToString(Shown());
    // A USB printer is not searched again.
    EXPECT_EQ(services_.calls, std::vector<std::string>{"DiscoverAll"});
    // The document gets the result of the whole search: A and B are kept although the filter hid
    // them from the list.
    EXPECT_EQ(document_.GetPrinterList().size(), 3u);
}

// A package's model filters the list: a search whose printers are all of
// other models says it found none, in the main dialog, in the simple flow's
// (which searches again at its next showing) and by address (which asks
// for another address).
TEST_F(DiscoverMasterPrinter, PrintersOfOtherModelsOnlyAreNotFound)
{
    services_.all = {Printer("Oxlen WQ-2400", "E", "127.0.0.2", "1")};
    logic_.SetModelFilter("9B02");
    logic_.OnInitDialog(std::nullopt);
    // The search did find a printer, but after the filter no row is left, and that is treated like
    // an empty result.
    EXPECT_EQ(Shown(), Texts({1309}));
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_FALSE(view_.ok);

    FakeDlgView simpleView;
    DiscoverMasterPrinterDlgPresenter simple(simpleView, &document_, services_);
    simple.SetSimpleMode(true);
    simple.SetModelFilter("9B02");
    simple.OnInitSimpleDialog(std::nullopt);
    EXPECT_EQ(Shown(), Texts({1309, 1309}));
    EXPECT_TRUE(simpleView.rows.empty());
    EXPECT_TRUE(simple.SearchOnShow());

    FakeDlgView addressView;
    DiscoverMasterPrinterDlgPresenter byAddress(addressView, &document_, services_);
    byAddress.SetModelFilter("9B02");
    // The address does answer, but with the WQ-2400 that the filter hides. So the dialog asks for
    // another address, finds the queue empty and stops after its second showing.
    services_.byAddress["127.0.0.2"] = services_.all;
    addressView.method = kSearchMethodByAddress;
    addressView.addresses = {{1, "127.0.0.2"}};
    byAddress.OnSearchPrinter();
    // One message from each of the three dialogs, in order; the search by address has its own
    // text.
    EXPECT_EQ(Shown(), Texts({1309, 1309, 1472}));
    EXPECT_EQ(addressView.addressDialogs, 2);
    EXPECT_FALSE(addressView.ended);

    // A printer of the model among them is listed without a message.
    services_.all.push_back(Printer("Oxlen WQ-4400", "A", "127.0.0.1", "1"));
    // The first presenter still has its filter, so the new search lists A and leaves out E.
    logic_.OnSearchPrinter();
    EXPECT_EQ(Listed(), std::vector<std::string>{"A"});
    EXPECT_EQ(Shown().size(), 3u);
}

// Each failure of the decision: its message, and the document's printer
// stays as it was.
TEST_F(DiscoverMasterPrinter, DecisionFailures)
{
    // One way for the decision to fail: the printer that is found, a change to the services, the
    // message expected and whether OK stays enabled.
    struct Case {
        const char* name;
        CPrinterDiscoverData printer;
        std::function<void(FakeServices&)> arrange;
        std::string message;
        bool okAfter;
    };
    // Three of the failures, with the results 54, 33 and 1 from different service calls, end in
    // this one message of four lines.
    const std::string communicate =
        LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" + LoadUiString(1366);
    std::string v4 = LoadUiString(1873);
    // The text names the printer's port in place of "%s". If the text had no such mark, replace
    // would throw here instead of letting the case pass with a wrong text.
    v4.replace(v4.find("%s"), 2, "USBPRN4");
    const Case cases[] = {
        {"driver of the old kind", Printer("Oxlen WQ-4400", "A", "USBPRN4", "-1"), [](FakeServices&) {}, v4, true},
        {"not supported", Printer("Oxlen WQ-4400", "A", "USB001", "3"), [](FakeServices& s) { s.supportType = 185; },
         LoadUiString(1649), true},
        {"support level unreadable", Printer("Oxlen WQ-4400", "A", "USB001", "3"),
         [](FakeServices& s) { s.supportResult = 54; }, communicate, true},
        {"capabilities unreadable", Printer("Oxlen WQ-4400", "A", "USB001", "3"),
         [](FakeServices& s) { s.capabilityResult = 33; }, communicate, true},
        {"calibration target unreadable", Printer("Oxlen WQ-4400", "A", "USB001", "3"),
         [](FakeServices& s) { s.calibrationResult = 1; }, communicate, true},
        {"gone when asked again", Printer("Oxlen WQ-4400", "A", "10.0.0.1", "1"), [](FakeServices&) {},
         LoadUiString(1309), false},
        {"device name that is no folder name", Printer("../../escape", "A", "USB001", "3"), [](FakeServices&) {},
         LoadUiString(1329), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Services, view and document are new for each case, so a printer installed by mistake
        // could not hide in the next one.
        FakeServices services;
        services.all = {c.printer};
        c.arrange(services);
        FakeDlgView view;
        CTVLDoc document;
        DiscoverMasterPrinterDlgPresenter logic(view, &document, services);
        logic.OnInitDialog(std::nullopt);
        // The opening search has to succeed in each case, otherwise the decision would have
        // nothing to work on.
        ASSERT_TRUE(view.ok);
        // Drops whatever the opening showed, so that the list afterwards holds the decision's
        // message alone.
        program_.boxes.shown.clear();
        logic.DecideDiscoveredPrinter();
        EXPECT_FALSE(view.ended);
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        // OK goes off only for the network printer that no longer answers at its address: the fake
        // has it for the full search but not for the directed one. After the other failures the
        // user can choose again.
        EXPECT_EQ(view.ok, c.okAfter);
        EXPECT_EQ(document.GetMasterPresenterKey(), "");
        EXPECT_TRUE(document.GetPrinterList().empty());
        std::string temp;
        ASSERT_TRUE(document.GetTvlTempDir(&temp));
        // Joined to the temporary folder, the key "../../escape_1700000000" would lead two levels
        // up to this path. The check shows that the name was refused before a folder was made from
        // it.
        EXPECT_FALSE(fs::exists(fs::path(temp).parent_path().parent_path() / "escape_1700000000"));
    }
}

// A printer named on the command line is searched for directly and, when
// found, installed without a click.
TEST_F(DiscoverMasterPrinter, PrinterOfTheCommandLine)
{
    EXPECT_EQ(DiscoverMasterPrinterDlgPresenter::CommandLineSearchType("USB001", true), 3);
    EXPECT_EQ(DiscoverMasterPrinterDlgPresenter::CommandLineSearchType("fe80::1", false), 2);
    EXPECT_EQ(DiscoverMasterPrinterDlgPresenter::CommandLineSearchType("10.0.0.1", false), 1);

    services_.byAddress["USB001"] = {Printer("Oxlen WQ-2400", "E", "USB001", "3")};
    logic_.OnInitDialog(DiscoverMasterPrinterDlgPresenter::DirectedSearch{3, "USB001"});
    EXPECT_TRUE(view_.ended);
    // A single call: the directed search takes the place of the search for all printers, and a USB
    // printer is not asked a second time before it is installed.
    EXPECT_EQ(services_.calls, std::vector<std::string>{"Discover 3 USB001"});
}

// The settings store makes the key of a value written first: a fresh user
// keeps the last used printer and the community.
TEST_F(DiscoverMasterPrinter, SettingsOfAFreshUserAreKept)
{
    // The folder must not exist yet, or the test would not show that the first write creates it.
    ASSERT_FALSE(fs::exists(program_.root.Path() / "config"));
    // Loading the community name works without a view, as only the search option dialog needs one.
    CDiscoverMasterPrinterPresenter presenter(nullptr);
    EXPECT_EQ(presenter.LoadCommunityName(), "");
    EXPECT_TRUE(WriteProductRegString("LastUsedPrinterDeviceName", "Oxlen WQ-4400"));
    std::string value;
    EXPECT_TRUE(ReadRegString(platform::Hive::CurrentUser, kProductUserKey, "LastUsedPrinterDeviceName", &value));
    EXPECT_EQ(value, "Oxlen WQ-4400");
}

// Plays the search option dialog with a prepared answer. The name is passed in and out by
// reference: the fake notes what it was shown with, and changes it only when the answer is OK.
class FakeOptionView : public IDiscoverMasterPrinterView {
public:
    void SetPresenter(CDiscoverMasterPrinterPresenter* presenter) override { this->presenter = presenter; }
    int ShowSearchOption(std::string& name) override
    {
        shownWith = name;
        if (answer == IDOK) name = typed;
        return answer;
    }
    CDiscoverMasterPrinterPresenter* presenter = nullptr;
    std::string shownWith;
    std::string typed;
    int answer = IDOK;
};

// The community is stored only after OK, also when empty, and read back
// by the searches.
TEST_F(DiscoverMasterPrinter, CommunityIsStoredAfterOkOnly)
{
    FakeOptionView view;
    {
        CDiscoverMasterPrinterPresenter presenter(&view);
        EXPECT_EQ(view.presenter, &presenter);
        view.typed = "private-7";
        // Saving shows the dialog first, with the stored name filled in, and writes only after its
        // answer.
        presenter.SaveCommunityName();
        EXPECT_EQ(presenter.LoadCommunityName(), "private-7");
        view.answer = IDCANCEL;
        view.typed = "other";
        presenter.SaveCommunityName();
        // The dialog was opened with the stored name, and the cancelled text "other" reached
        // neither the name nor the settings.
        EXPECT_EQ(view.shownWith, "private-7");
        EXPECT_EQ(presenter.LoadCommunityName(), "private-7");
        // Without a secret service the user's settings file keeps it, and
        // nobody else may read that file.
        const fs::path settings = platform::SettingsStore::Default().FileOf(platform::Hive::CurrentUser);
        EXPECT_NE(testsupport::ReadFile(settings).find("private-7"), std::string::npos);
        // The mask picks out the read, write and execute bits of the group and of others; none of
        // them may be set.
        EXPECT_EQ(fs::status(settings).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        view.answer = IDOK;
        view.typed = "";
        // An empty name after OK is a real choice and clears the stored one, unlike a cancel,
        // which keeps it.
        presenter.SaveCommunityName();
        EXPECT_EQ(presenter.LoadCommunityName(), "");
    }
    // The presenter took itself out of the view when the block ended, so the view holds no
    // dangling pointer.
    EXPECT_EQ(view.presenter, nullptr);
}

}  // namespace
