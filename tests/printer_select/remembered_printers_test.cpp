// Choosing and forgetting remembered printers without a window: the
// decision's outcomes (printer reachable, replaced, unreachable, its stored
// media current or not), and the rows of the forget dialog around the
// hidden current printer.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_select/remove_master_printer.h"
#include "common/printer_select/select_master_printer.h"
#include "tests/printer_select/printer_select_fakes.h"

namespace fs = std::filesystem;
using namespace selecttest;

namespace {

// Plays the dialog for the select presenter: it records messages, rows, title and the OK state,
// and answers from values the test sets beforehand. Answers, selection and rows are plain public
// members, so a test can change them between two presenter calls.
class FakeSelectView : public ISelectMasterPrinterView {
public:
    // The pointer is kept without ownership. GetSelectedIndex copes with a null one, but
    // RunPrinterMifProgress uses it unchecked, so a presenter must be set before a media read
    // starts.
    void SetPresenter(CSelectMasterPrinterPresenter* p) override { presenter = p; }
    WindowHandle GetHwnd() override { return nullptr; }
    int ShowMessage(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        return IDOK;
    }
    // Questions use up the scripted answers from the front, and once these run out the reply is
    // IDOK. ShowMessage shares the message log but takes no answer, so a plain notice can't shift
    // the script.
    int ShowMessageBox(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void InitColumns() override {}
    bool ClearListAllItems() override
    {
        rows.clear();
        return true;
    }
    // Rows below the new one move down, so `row` must lie between 0 and the current row count.
    void InsertItem(int row, const std::string&) override
    {
        rows.insert(rows.begin() + row, std::array<std::string, 3>{});
    }
    // Both lookups use at(), so text for a row not yet inserted, or for a column beyond the third,
    // throws and fails the test instead of corrupting memory.
    void SetItemText(int row, int column, const std::string& text) override
    {
        rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)) = text;
    }
    void SetColumnWidth(int, int) override {}
    // With a single printer in the list, row 0 counts as selected whatever `selected` says.
    // Otherwise the test's own value is returned, where -1 means no selection.
    int GetSelectedIndex() override
    {
        return presenter != nullptr && presenter->PrinterList().size() == 1 ? 0 : selected;
    }
    void EnableOk(bool enable) override { ok = enable; }
    // Calls straight back into the presenter on the same thread, so the read is finished when this
    // returns. Whatever non-zero code GetPrinterMif gives, the presenter is told 54.
    int RunPrinterMifProgress(int32_t languageId, bool quality) override
    {
        ++progressRuns;
        return presenter->GetPrinterMif(languageId, quality) == 0 ? 0 : 54;
    }
    void SetFrameTitle(const std::string& title) override { frameTitle = title; }

    CSelectMasterPrinterPresenter* presenter = nullptr;
    std::vector<uint32_t> messages;
    std::deque<int> answers;
    std::vector<std::array<std::string, 3>> rows;
    int selected = -1;
    bool ok = false;
    int progressRuns = 0;
    std::string frameTitle;
};

// The decision's outcomes, with the two printers of the list or the one.
TEST(SelectMasterPrinter, OutcomeTable)
{
    IsolatedProgram program;
    struct Case {
        const char* name;
        size_t printers;
        // Runs after the reachable printer has been set up and before the presenter exists, so it
        // can override any answer the services give.
        std::function<void(FakeServices&)> arrange;
        std::deque<int> answers;  // to question 1761
        bool decided, offline, rediscover;
        std::vector<uint32_t> messages;
        int progressRuns;
        std::vector<std::string> calls;  // of the media reads
    };
    // Message 1761 is the question whether to go on with the stored copy, and 1329 reports media
    // that could not be had. For "unreachable, stored copy unusable", calibration fails, IDYES
    // leads to LoadLocal, that gives 48, and 1329 follows 1761. This asks for a rediscover even
    // with two printers, while a declined question does so only when the list holds one.
    const Case cases[] = {
        {"reachable, stored media current", 2, [](FakeServices&) {}, {}, true, false, false, {}, 0, {"LoadLocal"}},
        {"reachable, stored media older: read anew", 2, [](FakeServices& s) { s.storedPopDbTime = 999; }, {}, true,
         false, false, {}, 1, {"ReceiveLatestMediaData", "Register rearchived"}},
        // A slot left incomplete (an older program stored only the headers)
        // is no error while the printer is there: it is read again.
        {"reachable, stored media current but incomplete: read anew", 2,
         [](FakeServices& s) { s.loadLocalResult = 48; }, {}, true, false, false, {}, 1,
         {"LoadLocal", "ReceiveLatestMediaData", "Register rearchived"}},
        // A read that fails leaves the printer undecided and says so.
        {"media read fails", 2,
         [](FakeServices& s) {
             // The older stored time is what sends the decision to the printer. With a current
             // copy, LoadLocal would be enough and the failing receive would not be reached.
             s.storedPopDbTime = 999;
             s.receiveResult = 21;
         },
         {}, false, false, false, {1329}, 1, {"ReceiveLatestMediaData"}},
        {"media read fails, only printer", 1,
         [](FakeServices& s) {
             // The same failure as in the case before, but with one printer in the list, and here
             // a rediscover is expected as well.
             s.storedPopDbTime = 999;
             s.receiveResult = 21;
         },
         {}, false, false, true, {1329}, 1, {"ReceiveLatestMediaData"}},
        {"another device at the address, stored copy used", 2, [](FakeServices& s) { s.mac = "66:77:88:99:aa:bb"; },
         {IDYES}, true, true, false, {1761}, 0, {"LoadLocal"}},
        {"unreachable, declined", 2, [](FakeServices& s) { s.calibrationResult = 1; }, {IDNO}, false, false, false,
         {1761}, 0, {}},
        {"unreachable, declined, only printer", 1, [](FakeServices& s) { s.calibrationResult = 1; }, {IDNO}, false,
         false, true, {1761}, 0, {}},
        {"unreachable, stored copy unusable", 2,
         [](FakeServices& s) {
             // Result 48 alone leads to a fresh read when the printer is reachable, as in the
             // incomplete case above. Combined with the failed calibration no read is expected, so
             // LoadLocal stays the only media call.
             s.calibrationResult = 1;
             s.loadLocalResult = 48;
         },
         {IDYES}, false, false, true, {1761, 1329}, 0, {"LoadLocal"}},
        {"POP header not received", 2, [](FakeServices& s) { s.popResult = 21; }, {IDYES}, true, true, false, {1761},
         0, {"LoadLocal"}},
        {"stored header unreadable", 2, [](FakeServices& s) { s.storedPopDbTime.reset(); }, {}, true, false, false,
         {}, 1, {"ReceiveLatestMediaData", "Register rearchived"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Services, document and view are new for each case, because the checks below compare
        // whole logs and would otherwise see entries of earlier cases.
        FakeServices services;
        services.byAddress["10.0.0.1"] = {Printer("Oxlen WQ-4400", "S1", "10.0.0.1", "1")};
        c.arrange(services);
        CTVLDoc document;
        FakeSelectView view;
        view.answers = c.answers;
        CSelectMasterPrinterPresenter presenter(&view, &document, services);
        std::vector<PrinterConnectIdItem> list = {Remembered("Oxlen WQ-4400", "S1", "10.0.0.1"),
                                                  Remembered("Oxlen WQ-6400", "S2", "10.0.0.2")};
        // Cutting the list to one keeps the S1 entry, which is the one the services can reach. The
        // count must stay at 1 or 2, since a larger one would append empty entries.
        list.resize(c.printers);
        presenter.SetPrinterList(list);
        // Row 0 is S1 in both list sizes. The value matters only for two printers, as the view
        // reports row 0 by itself for one.
        view.selected = 0;
        presenter.DecideMasterPrinter();
        EXPECT_EQ(presenter.IsDecided(), c.decided);
        EXPECT_EQ(presenter.IsOffline(), c.offline);
        EXPECT_EQ(presenter.NeedsRediscover(), c.rediscover);
        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(view.progressRuns, c.progressRuns);
        // Only the calls that load, receive or register media are compared, in their order. Other
        // service calls may come and go without touching the table.
        std::vector<std::string> reads;
        for (const std::string& call : services.calls) {
            if (call == "LoadLocal" || call == "ReceiveLatestMediaData" || call.starts_with("Register"))
                reads.push_back(call);
        }
        EXPECT_EQ(reads, c.calls);
        // The stored copy holds the media as read: a read of expanded sets
        // leaves no archives, so they are packed anew.
        if (!services.repacked.empty()) {
            EXPECT_EQ(services.repacked, services.readAsSets);
        }
        // The master key is the model name with a number after an underscore, while the current
        // key is the model name alone, so the two must not be used for each other.
        if (c.decided) {
            EXPECT_EQ(document.GetMasterPresenterKey(), "Oxlen WQ-4400_1700000000");
            EXPECT_EQ(document.GetCurrentKey(), "Oxlen WQ-4400");
            EXPECT_EQ(document.GetOperationState(), 0);
            // Has to stop the test on failure, because the next line reads the first element.
            ASSERT_EQ(document.GetPrinterList().size(), 1u);
            EXPECT_EQ(document.GetPrinterList()[0].GetItem(kDiscoverItemSerialNumber), "S1");
            EXPECT_EQ(document.printerModelNumber, 103);
            EXPECT_TRUE(document.supportRollInputBin);
        } else {
            // An undecided outcome must not leave a half-chosen master printer in the document.
            EXPECT_EQ(document.GetMasterPresenterKey(), "");
        }
        if (c.decided) {
            // The title says when the media shown are the stored copy.
            EXPECT_EQ(view.frameTitle, LoadUiString(1174) + "    Oxlen WQ-4400    10.0.0.1" +
                                           (c.offline ? "    " + LoadUiString(66701) : std::string()));
        }
    }
}

// Deferred, the read asks the printer what the stored copy needs and leaves
// the files to the one who takes the write, once; a write nobody took is
// done when the presenter goes.
TEST(SelectMasterPrinter, ADeferredCopyIsWrittenByWhoeverTakesItOrWhenThePresenterGoes)
{
    IsolatedProgram program;
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "left");
        // Lives outside the inner block on purpose: the presenter may still write through it while
        // being destroyed, and its call log is examined after that.
        FakeServices services;
        services.byAddress["10.0.0.1"] = {Printer("Oxlen WQ-4400", "S1", "10.0.0.1", "1")};
        // Makes the stored copy out of date, so that there is a read and therefore a write to
        // defer.
        services.storedPopDbTime = 999;
        CTVLDoc document;
        FakeSelectView view;
        {
            // The enclosing block ends the presenter's life before the counts are taken. In the
            // "left" run it is this end that brings about the write.
            CSelectMasterPrinterPresenter presenter(&view, &document, services);
            presenter.SetPrinterList({Remembered("Oxlen WQ-4400", "S1", "10.0.0.1")});
            // Must come before DecideMasterPrinter, which does the read and needs to know by then
            // whether to store the result at once.
            presenter.DeferLocalCopy(true);
            presenter.DecideMasterPrinter();
            ASSERT_TRUE(presenter.IsDecided());
            EXPECT_EQ(services.calls.back(), "Prepare rearchived");
            if (taken) {
                // Taking the write moves the duty to the caller: a second take gives an empty
                // function, and nothing reaches the services until the first one is called.
                const std::function<int()> write = presenter.TakeLocalCopyWrite();
                ASSERT_TRUE(write);
                EXPECT_FALSE(presenter.TakeLocalCopyWrite()) << "one write per read";
                EXPECT_EQ(services.calls.back(), "Prepare rearchived") << "nothing written before it runs";
                EXPECT_EQ(write(), 0);
            }
        }
        // One write in both runs means the presenter's end does it when nobody took it, and
        // doesn't repeat it when somebody did.
        EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "Write rearchived"), 1);
        // A read that is not deferred logs "Register rearchived", as the outcome table shows. Here
        // preparing and writing replace that call, so it must be absent.
        EXPECT_EQ(std::count_if(services.calls.begin(), services.calls.end(),
                                [](const std::string& call) { return call.starts_with("Register"); }),
                  0);
    }
}

TEST(SelectMasterPrinter, ListsTheRememberedPrintersAndEnablesOkOnASelection)
{
    IsolatedProgram program;
    FakeServices services;
    services.remembered = {Remembered("Oxlen WQ-4400", "S1", "10.0.0.1"), Remembered("Oxlen WQ-2400", "S2", "USB001")};
    FakeSelectView view;
    // No document is given, so filling the list and following the selection must work without one.
    CSelectMasterPrinterPresenter presenter(&view, nullptr, services);
    presenter.InitDialog();
    ASSERT_EQ(view.rows.size(), 2u);
    // Comparing the whole array fixes the column order as model, address or port, and serial
    // number.
    EXPECT_EQ(view.rows[1], (std::array<std::string, 3>{"Oxlen WQ-2400", "USB001", "S2"}));
    // The view still reports -1 here. With two printers listed its single-printer shortcut doesn't
    // apply, so OK has to stay disabled.
    presenter.OnSelectionChanged();
    EXPECT_FALSE(view.ok);
    view.selected = 1;
    presenter.OnSelectionChanged();
    EXPECT_TRUE(view.ok);

    // The same model twice gets two keys, each with its own work folder.
    CTVLDoc document;
    CSelectMasterPrinterPresenter second(&view, &document, services);
    std::string firstFolder;
    std::string firstKey;
    std::string secondFolder;
    std::string secondKey;
    ASSERT_EQ(second.GenerateModelNameTempFolderPath("Oxlen WQ-4400", &firstFolder, &firstKey), 0);
    // The clock moves one step between the calls, so the differing keys are shown for different
    // times and not for two calls at the same moment.
    ++services.now;
    ASSERT_EQ(second.GenerateModelNameTempFolderPath("Oxlen WQ-4400", &secondFolder, &secondKey), 0);
    EXPECT_NE(firstKey, secondKey);
    EXPECT_TRUE(fs::is_directory(firstFolder));
    EXPECT_TRUE(fs::is_directory(secondFolder));
    // A slash would turn the model name into a path of two levels, so the name is turned down with
    // 1329.
    EXPECT_EQ(second.GenerateModelNameTempFolderPath("a/b", &secondFolder, &secondKey), 1329);
}

// Plays the forget dialog. `rows` and `checked` run in parallel, one entry per row, so inserting,
// deleting and clearing must change both or ticks would end up on the wrong printer.
class FakeRemoveView : public IRemoveMasterPrinterView {
public:
    void SetPresenter(CRemoveMasterPrinterPresenter*) override {}
    WindowHandle GetHwnd() override { return nullptr; }
    int ShowMessage(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        return IDOK;
    }
    int ShowMessageBox(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        return IDOK;
    }
    void InitColumns() override {}
    bool ClearListAllItems() override
    {
        rows.clear();
        checked.clear();
        return true;
    }
    // A new row starts unticked and without text, and the ticks of the rows below move down along
    // with them.
    void InsertItem(int row, const std::string&) override
    {
        rows.insert(rows.begin() + row, std::string());
        checked.insert(checked.begin() + row, false);
    }
    // Only column 3, the serial number, is kept, which is enough to tell the printers apart. Text
    // for other columns is dropped.
    void SetItemText(int row, int column, const std::string& text) override
    {
        if (column == 3) rows.at(static_cast<size_t>(row)) = text;
    }
    void SetColumnWidth(int, int) override {}
    int GetSelectedIndex() override { return -1; }
    void EnableOk(bool enable) override { ok = enable; }
    void SetItemData(int, uintptr_t) override {}
    void SetCheck(int row, bool check) override { checked.at(static_cast<size_t>(row)) = check; }
    void SetItemState(int, unsigned, unsigned) override {}
    // Row numbers come back in ascending order and hold only until the next DeleteItem, which
    // moves the rows below up by one.
    std::vector<int> GetCheckedItems() override
    {
        std::vector<int> ticked;
        for (size_t i = 0; i < checked.size(); ++i) {
            if (checked[i]) ticked.push_back(static_cast<int>(i));
        }
        return ticked;
    }
    void DeleteItem(int row) override
    {
        rows.erase(rows.begin() + row);
        checked.erase(checked.begin() + row);
    }

    std::vector<std::string> rows;  // serial numbers
    std::vector<bool> checked;
    std::vector<uint32_t> messages;
    bool ok = false;
};

// The current printer's row is left out; the rows below it forget the
// entries after it, never the current printer.
TEST(RemoveMasterPrinter, RowsMapAroundTheHiddenCurrentPrinter)
{
    IsolatedProgram program;
    FakeServices services;
    services.remembered = {Remembered("Oxlen WQ-4400", "S1", "10.0.0.1"), Remembered("Oxlen WQ-6400", "S2", "10.0.0.2"),
                           Remembered("Oxlen WQ-2400", "S3", "USB001")};
    // `tick` holds row numbers of the dialog, not positions in the remembered list. `removed`
    // holds the serial numbers expected to be forgotten, in order.
    struct Case {
        const char* name;
        std::optional<CPrinterDiscoverData> current;
        std::vector<std::string> rows;
        std::vector<int> tick;
        std::vector<std::string> removed;
    };
    // With S2 current, the rows are S1 and S3, so ticking row 1 must forget S3, the entry at
    // position 2. Using the row number directly would forget S2, the current printer. In "current
    // not remembered" the model and serial number match S2 but the address differs, so nothing is
    // hidden and row 1 is S2.
    const Case cases[] = {
        {"current in the middle", Printer("Oxlen WQ-6400", "S2", "10.0.0.2", "1"), {"S1", "S3"}, {1}, {"S3"}},
        {"current first", Printer("Oxlen WQ-4400", "S1", "10.0.0.1", "1"), {"S2", "S3"}, {0, 1}, {"S2", "S3"}},
        {"current not remembered", Printer("Oxlen WQ-6400", "S2", "10.0.0.9", "1"), {"S1", "S2", "S3"}, {1}, {"S2"}},
        {"no current printer", std::nullopt, {"S1", "S2", "S3"}, {0, 2}, {"S1", "S3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The services are shared by all cases, so the log is emptied each time. The remembered
        // list is set just once, and later cases count on it being complete again after the
        // removals before them.
        services.removed.clear();
        CTVLDoc document;
        if (c.current) {
            // The current printer is found through the master key, so the entry and the key must
            // both be set. Without a current printer the document stays empty.
            document.AddPrinterMediaPresenter("current", CPrinterMediaPresenter(*c.current, "", "", false, false));
            document.SetMasterPresenterKey("current");
        }
        FakeRemoveView view;
        CRemoveMasterPrinterPresenter presenter(&view, &document, services);
        presenter.InitDialog();
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_FALSE(view.ok);
        // SetCheck on the fake tells the presenter nothing, so the change has to be announced by
        // hand before OK can become enabled.
        for (int row : c.tick) view.SetCheck(row, true);
        presenter.OnSelectionChanged();
        EXPECT_TRUE(view.ok);
        EXPECT_TRUE(presenter.RemovePrinters());
        EXPECT_EQ(services.removed, c.removed);
        EXPECT_TRUE(view.messages.empty());
    }
}

// A printer that cannot be forgotten is reported and stays listed (still
// ticked, so OK tries it again); the others leave the list.
TEST(RemoveMasterPrinter, AFailedRemovalIsReportedAndKept)
{
    IsolatedProgram program;
    FakeServices services;
    services.remembered = {Remembered("Oxlen WQ-4400", "S1", "10.0.0.1"), Remembered("Oxlen WQ-6400", "S2", "10.0.0.2"),
                           Remembered("Oxlen WQ-2400", "S3", "USB001")};
    // Only S2 refuses to go. S1 is current and hidden, so S2 is row 0 and S3 is row 1, and both
    // get ticked below.
    services.removeFailures = {{"S2", 31}};
    CTVLDoc document;
    document.AddPrinterMediaPresenter("current", CPrinterMediaPresenter(Printer("Oxlen WQ-4400", "S1", "10.0.0.1", "1"),
                                                                        "", "", false, false));
    document.SetMasterPresenterKey("current");
    FakeRemoveView view;
    CRemoveMasterPrinterPresenter presenter(&view, &document, services);
    presenter.InitDialog();
    view.SetCheck(0, true);
    view.SetCheck(1, true);
    // One failure makes the whole result false, yet S3 is still removed. The single message
    // belongs to S2, which is left as the only row.
    EXPECT_FALSE(presenter.RemovePrinters());
    EXPECT_EQ(view.messages, std::vector<uint32_t>{kRemovePrinterFailedId});
    EXPECT_EQ(view.rows, std::vector<std::string>{"S2"});
    EXPECT_TRUE(view.ok);
    // Nothing is ticked again before the second attempt, so it works only if S2 kept its tick. S3
    // must not turn up in the new log, as its row is gone.
    services.removed.clear();
    services.removeFailures.clear();
    EXPECT_TRUE(presenter.RemovePrinters());
    EXPECT_EQ(services.removed, std::vector<std::string>{"S2"});
}

}  // namespace
