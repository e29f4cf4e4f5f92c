// The simple add-media flow's decisions over a scripted user and stand-in
// printer, store and download service: which dialogs open in which order,
// the results and the messages; then the printer's media information
// (stored copy or received) and the package update as tables.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/simple_add/simple_add_media_mode_admin.h"
#include "common/simple_add/usb_product_id.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kModel = "WQ-4400";
constexpr const char* kSerial = "SIMQ440001";
constexpr const char* kAddress = "192.0.2.7";
constexpr const char* kMac = "00:11:22:33:44:55";
// The printer, the package file and, by default, the package that was read all report this id, so
// they belong together unless a test changes packageProductId.
constexpr const char* kPrinterId = "0A1B";

// The protected parts a media read sets, reached as a reader would set them.
class PresenterAccess : public CServerMediaPresenter {
public:
    // A direct call on presenter would not compile, because protected members are reachable only
    // through an object of the derived class. Taking the member pointers through PresenterAccess
    // is allowed, and they can then be applied to any presenter. Both members return references,
    // so the calls can be assigned to. No PresenterAccess object is needed.
    static void MarkRead(CServerMediaPresenter& presenter, const std::string& productId, int32_t kind)
    {
        std::string& (CMediaPresenter::*id)() = &PresenterAccess::UsbProductIdText;
        int32_t& (CMediaPresenter::*setKind)() = &PresenterAccess::MediaSetKind;
        (presenter.*id)() = productId;
        (presenter.*setKind)() = kind;
    }
};

// Name, serial number, port and port type equal those of StoredSlot(), so an unmodified slot
// belongs to this printer.
CPrinterDiscoverData ListedPrinter()
{
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, kModel);
    printer.SetItem(kDiscoverItemSerialNumber, kSerial);
    printer.SetItem(kDiscoverItemPort, kAddress);
    printer.SetItem(kDiscoverItemPortType, "1");
    return printer;
}

// Only the MAC address varies by argument. Another value stands for a different printer that now
// answers at the same address.
PrinterConnectIdItem StoredSlot(const std::string& mac = kMac)
{
    PrinterConnectIdItem slot;
    slot.modelName = kModel;
    slot.serialNumber = kSerial;
    slot.portName = kAddress;
    slot.portType = "1";
    slot.macAddress = mac;
    return slot;
}

// Everything outside the flow, answering as configured and counting calls.
class FakeServices : public SimpleAddServices {
public:
    // printer
    bool available = true;
    // Zero means success for the results here. A non-zero value is handed to the flow as the
    // printer's or the service's own code.
    uint32_t statusResult = 0;
    uint32_t popHeaderResult = 0;
    // Compared with storedTime below. Both are 100 by default, meaning the media database has not
    // changed since it was stored; a test sets 99 to make them differ.
    int32_t printerTime = 100;
    std::string printerMac = kMac;
    int receiveResult = 0;
    // store
    std::vector<PrinterConnectIdItem> slots;
    int32_t storedTime = 100;
    // machine
    bool diskOk = true;
    bool internet = true;
    // package
    int usbIdResult = 0;
    // By default the stored package is the newest, so nothing is downloaded.
    int32_t latestResult = kServerPackageCurrent;
    int32_t downloadResult = 0;
    int32_t unpackResult = 0;
    int32_t readResult = 0;
    std::string packageProductId = kPrinterId;

    // Calls are counted even when they are set to fail, so a count tells that a step was tried,
    // not that it worked.
    int received = 0, loadedStored = 0, registered = 0, downloads = 0, unpacked = 0, filed = 0;
    std::vector<std::string> counters;

    // The flag is filled in whatever the status is. The case of an unreadable status has available
    // true and status 5, so the flow has to look at the return value as well.
    uint32_t CheckAvailableReceiveMedia(CPrinterMediaPresenter&, bool* out) override
    {
        *out = available;
        return statusResult;
    }
    uint32_t ReceivePopHeaderFile(CPrinterMediaPresenter&) override { return popHeaderResult; }
    uint32_t ReceiveMitMapFile(CPrinterMediaPresenter&) override { return 0; }
    uint32_t GetPrinterId(CPrinterMediaPresenter&, std::string* id) override
    {
        *id = kPrinterId;
        return 0;
    }
    uint32_t GetCalibrationGroup(CPrinterMediaPresenter&, std::string* group) override
    {
        *group = "0";
        return 0;
    }
    bool CheckDiskFreeSpace(uint32_t) override { return diskOk; }
    // The id is set even when usbIdResult reports a failure, so only the return value tells the
    // flow that the package is unusable.
    int GetUsbProductID(const std::string&, std::string* id) override
    {
        *id = kPrinterId;
        return usbIdResult;
    }
    int32_t DownloadLatestMediaFile(CServerMediaPresenter&, const std::string&, const std::string&) override
    {
        return latestResult;
    }
    // The count goes up before the failure return: a failed download leaves downloads at 1 and
    // unpacked at 0. On success the two paths are plain strings; no file is made, and the fake
    // unpack and read steps open none.
    int32_t DownLoadMediaFile(CServerMediaPresenter&, std::string* list, std::string* package) override
    {
        ++downloads;
        if (downloadResult != 0) return downloadResult;
        *list = "/tmp/download/pxml_tvl.xml";
        *package = "/tmp/download/WQ-4400_model.am1x";
        return 0;
    }
    int32_t ReadOxlenMIF(const std::string&, const std::string&, const std::string&) override
    {
        ++unpacked;
        return unpackResult;
    }
    // A successful read leaves the product id and the kind of media set in the presenter, and the
    // flow checks them afterwards. A failed read leaves the presenter untouched. With
    // packageProductId "FFFF" the read succeeds, but the package belongs to another printer than
    // "0A1B".
    int32_t ReadMediaFile(CServerMediaPresenter& presenter, const std::string&, int32_t, const std::string&) override
    {
        if (readResult == 0) PresenterAccess::MarkRead(presenter, packageProductId, kMediaSetMakerPackage);
        return readResult;
    }
    int32_t UpdateAdminXml(const std::string&, const std::string&, const std::string&) override
    {
        ++filed;
        return 0;
    }
    bool IsInternetAccessPermitted() override { return internet; }
    // Returns at once, so waits in the flow cost the tests no time.
    void Sleep(std::chrono::milliseconds) override {}

    // assign replaces what the list held, so a repeated search still finds exactly one printer.
    int DiscoverBySearchType(int, const std::string&, std::vector<CPrinterDiscoverData>* found) override
    {
        found->assign(1, ListedPrinter());
        return 0;
    }
    int ReceiveMacAddress(const CPrinterDiscoverData&, std::string* mac) override
    {
        *mac = printerMac;
        return 0;
    }
    uint32_t ReceivePopHeader(CPrinterMediaPresenter&, int32_t* time) override
    {
        *time = printerTime;
        return 0;
    }
    // Counted before the result is known: a receive that fails with 14 still gives received 1,
    // while registered stays 0.
    int ReceiveLatestMediaData(CPrinterMediaPresenter&, int32_t, bool) override
    {
        ++received;
        return receiveResult;
    }
    int RegisterLocalPrinterMediaFile(CPrinterMediaPresenter&, bool, const std::map<int32_t, std::string>&) override
    {
        ++registered;
        return 0;
    }
    // The counterpart of ReceiveLatestMediaData: in each case of the stored copy test at most one
    // of the two is called.
    int LoadLocalPrinterMif(CPrinterMediaPresenter&, const PrinterConnectIdItem&, int32_t) override
    {
        ++loadedStored;
        return 0;
    }
    int GetConnectIdentifier(const std::string&, std::vector<PrinterConnectIdItem>* out) override
    {
        *out = slots;
        return 0;
    }
    int CopyStoredPopHeader(const std::string&, const std::string&, const std::string&) override { return 0; }
    bool ReadPopDbTime(const std::string&, int32_t* time) override
    {
        *time = storedTime;
        return true;
    }
    void CountUp(const char* counter) override { counters.emplace_back(counter); }
    void SetCurrentPrinterModel(const std::string&) override {}
    // The clock stands still, so two folders named within the same second are certain to compete
    // for one name.
    uint32_t Now() override { return 1700000000u; }
    int32_t UiLanguageId() override { return 1; }
};

// The user: each dialog answers from its own queue (IDOK when empty), and
// every opening is recorded as "<dialog> <step>/<total>".
class ScriptedUi : public ISimpleAddMediaUi {
public:
    // Keeps a reference, so the document must outlive the script; the tests declare it first.
    explicit ScriptedUi(CTVLDoc& document) : document_(document) {}

    // One queue per dialog, used from the front. A test lists only the answers up to the last one
    // that matters, since an empty queue answers IDOK.
    std::deque<int> masterAnswers, readBaseAnswers, addAnswers;
    bool confirmInternet = true;
    std::vector<std::string> opened;
    std::string filter;
    bool sorted = false;

    // Opens nothing. The step text is kept for the next ShowMasterPrinterDialog, which records it,
    // so "printer 1/3" also shows which numbers the flow passed in here.
    void PrepareMasterPrinterDialog(bool sortLastUsed, const std::string& productFilter, int step, int total) override
    {
        sorted = sortLastUsed;
        filter = productFilter;
        step_ = std::to_string(step) + "/" + std::to_string(total);
    }
    int ShowMasterPrinterDialog() override
    {
        opened.push_back("printer " + step_);
        const int answer = Next(masterAnswers);
        // Only OK puts a printer into the document; after a cancel the document stays as it was.
        if (answer == IDOK) InstallPrinter();
        return answer;
    }
    void CloseMasterPrinterDialog() override {}
    bool ConfirmInternetAccess() override
    {
        opened.emplace_back("confirm internet");
        return confirmInternet;
    }
    int ShowReadBaseMedia() override
    {
        opened.emplace_back("read base media");
        return Next(readBaseAnswers);
    }
    // The path is added to the entry only when there is one, so the expected lists also prove that
    // package mode hands its file on and that the other modes pass none.
    int ShowSelectAddMedia(int step, int total, const std::string& packagePath) override
    {
        opened.push_back("add " + std::to_string(step) + "/" + std::to_string(total) +
                         (packagePath.empty() ? "" : " " + packagePath));
        return Next(addAnswers);
    }
    void ShowUpdatePrinterDriver(int step, int total) override
    {
        opened.push_back("driver " + std::to_string(step) + "/" + std::to_string(total));
    }
    // The worker runs to its end on the calling thread before this returns. The window's own
    // result is kProgressOk every time; success or failure of the work travels through
    // workerResult.
    int RunProgress(const std::string&, const std::string&, bool, ProgressRunner::Worker worker,
                    int* workerResult) override
    {
        opened.emplace_back("progress");
        struct : ProgressReporter {
            // The scripted user does not cancel a progress window, so the worker runs through.
            bool CancelRequested() const override { return false; }
            void ReportCount(uint32_t, uint32_t) override {}
            void ReportPercent(uint32_t, uint32_t) override {}
        } reporter;
        *workerResult = worker(reporter);
        return kProgressOk;
    }

private:
    // Takes the answer out of the queue, so a dialog opened twice gets two different entries:
    // {IDCANCEL, IDOK} cancels the first time and accepts the second.
    static int Next(std::deque<int>& answers)
    {
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // What deciding for a printer leaves in the document.
    void InstallPrinter()
    {
        std::string temp;
        // A failing ASSERT leaves only this helper, not the test that opened the dialog.
        ASSERT_TRUE(document_.GetTvlTempDir(&temp));
        // The key is "WQ-4400_1" on each call, so choosing the printer again after going back
        // files it under the same key.
        const std::string key = std::string(kModel) + "_1";
        document_.AddPrinterMediaPresenter(key, CPrinterMediaPresenter(ListedPrinter(), temp, temp + "/" + key, true,
                                                                       false));
        // The flow finds the chosen printer through the master key, so it is set once the
        // presenter is in the document.
        document_.SetMasterPresenterKey(key);
        // As ConnectPrinter leaves it: the printer's MIT map received.
        CPrinterMediaPresenter* presenter = nullptr;
        ASSERT_TRUE(document_.GetPrinterMediaPresenter(key, &presenter));
        // Only the path is recorded; no file is written there.
        presenter->PutMitMapPath(temp + "/" + key + "/mit-map.xml");
        document_.GetDiscoverPresenter().SetDiscoverList({ListedPrinter()});
    }

    CTVLDoc& document_;
    std::string step_;
};

class SimpleAddFlowTest : public ::testing::Test {
protected:
    SimpleAddFlowTest()
    {
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        // Message boxes are recorded in boxes instead of opening, which would block the run.
        SetMessageBoxService(&boxes);
    }
    ~SimpleAddFlowTest() override
    {
        // The service is taken away here because boxes is destroyed after this body, and a pointer
        // to it must not stay registered.
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
    }

    // Texts in the order the boxes were opened, so comparing with a list checks their number and
    // sequence too.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }

    RecordingMessageBoxService boxes;
    CTVLDoc document;
    FakeServices services;
    ScriptedUi ui{document};
};

TEST_F(SimpleAddFlowTest, ScenariosRunTheirDialogsInOrderAndEndWithTheirResult)
{
    struct Case {
        const char* name;
        // The cases use 3 for adding with a printer dialog, 4 for adding from a package and 6 for
        // a printer from the command line. Modes 3 and 4 count three steps, mode 6 two, without
        // the driver dialog.
        int mode;
        std::string package;
        // Traced for "printer chosen again": the printer is accepted, the internet declined and
        // read base media cancelled, which leads back to the printer dialog, still as step 1/3.
        // The second round takes IDOK from both queues and goes on to the add dialog.
        std::deque<int> master, readBase, add;
        bool internet = true;
        bool confirm = true;
        int32_t latest = kServerPackageCurrent;
        int usbId = 0;
        // A flow the user cancels ends with 55, whether in the printer dialog or in the add
        // dialog. Failures return their own code, such as 11 for an unreadable package and 8 for a
        // full disk.
        int result;
        std::vector<std::string> opened;
        std::vector<uint32_t> messages = {};
    };
    // Only passed along and compared; the fake services do not open it.
    const std::string package = "/tmp/addMediaTemp-x/mif.am1x";
    // The number of progress windows tells the paths apart. Cases whose internet check succeeds
    // show two; those that pass through the read base media dialog or bring a package show one. A
    // failed check (31) shows message 1336 and continues with read base media instead of ending
    // the flow.
    const Case cases[] = {
        {"add mode, package current", 3, "", {}, {}, {}, true, true, kServerPackageCurrent, 0, 0,
         {"printer 1/3", "confirm internet", "progress", "progress", "add 2/3", "driver 3/3"}},
        {"printer from the command line: two steps, no driver", 6, "", {}, {}, {}, true, true, kServerPackageCurrent,
         0, 0, {"printer 1/2", "confirm internet", "progress", "progress", "add 2/2"}},
        {"cancel in the printer dialog", 3, "", {IDCANCEL}, {}, {}, true, true, kServerPackageCurrent, 0, 55,
         {"printer 1/3"}},
        {"internet off: the read base media dialog at once", 3, "", {}, {}, {}, false, true, kServerPackageCurrent, 0,
         0, {"printer 1/3", "read base media", "progress", "add 2/3", "driver 3/3"}},
        {"internet declined, read base cancelled, printer cancelled", 3, "", {IDOK, IDCANCEL}, {IDCANCEL}, {}, true,
         false, kServerPackageCurrent, 0, 55,
         {"printer 1/3", "confirm internet", "read base media", "printer 1/3"}},
        {"internet declined, read base cancelled, printer chosen again", 3, "", {IDOK, IDOK}, {IDCANCEL, IDOK}, {},
         true, false, kServerPackageCurrent, 0, 0,
         {"printer 1/3", "confirm internet", "read base media", "printer 1/3", "confirm internet", "read base media",
          "progress", "add 2/3", "driver 3/3"}},
        {"failed download: message, then the read base media dialog", 3, "", {}, {}, {}, true, true, 31, 0, 0,
         {"printer 1/3", "confirm internet", "read base media", "progress", "add 2/3", "driver 3/3"}, {1336}},
        {"package mode", 4, package, {}, {}, {}, true, true, kServerPackageCurrent, 0, 0,
         {"printer 1/3", "progress", "add 2/3 " + package, "driver 3/3"}},
        {"package that cannot be read", 4, package, {}, {}, {}, true, true, kServerPackageCurrent, 11, 11, {}, {1380}},
        {"package the disk cannot hold", 4, package, {}, {}, {}, true, true, kServerPackageCurrent, 8, 8, {}, {1652}},
        {"add dialog cancelled", 3, "", {}, {}, {IDCANCEL}, true, true, kServerPackageCurrent, 0, 55,
         {"printer 1/3", "confirm internet", "progress", "progress", "add 2/3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Document, services and script are new for each case, because a finished flow leaves
        // presenters and keys in the document.
        CTVLDoc freshDocument;
        FakeServices fresh;
        fresh.internet = c.internet;
        fresh.latestResult = c.latest;
        fresh.usbIdResult = c.usbId;
        ScriptedUi script(freshDocument);
        script.masterAnswers = c.master;
        script.readBaseAnswers = c.readBase;
        script.addAnswers = c.add;
        script.confirmInternet = c.confirm;
        // The recorder belongs to the fixture and is shared by the cases, so the messages of the
        // case before must go.
        boxes.shown.clear();
        CSimpleAddMediaModeAdmin admin(freshDocument, script, fresh);
        EXPECT_EQ(admin.Start(c.mode, c.package), c.result);
        EXPECT_EQ(script.opened, c.opened);
        std::vector<std::string> expected;
        // Expected messages are given as text ids and compared as whole texts, so nothing may be
        // appended to them.
        for (uint32_t id : c.messages) expected.push_back(LoadUiString(id));
        EXPECT_EQ(BoxTexts(), expected);
        // In package mode the printer dialog is limited to printers of the package's id. A package
        // refused at the start opens no dialog, so its filter stays empty and is not checked.
        if (c.mode == 4 && c.usbId == 0) {
            EXPECT_EQ(script.filter, kPrinterId);
        }
        if (c.mode != 4) {
            EXPECT_TRUE(script.sorted);
        }
    }
}

TEST_F(SimpleAddFlowTest, APrinterThatCannotDeliverMediaEndsTheFlowWithItsMessage)
{
    struct Case {
        const char* name;
        bool available;
        uint32_t status;
        uint32_t popHeader;
        // Busy gives 10 and an unreadable status 21. The code 15 for no media is passed through as
        // it is, while another receive failure such as 3 becomes 14.
        int result;
        uint32_t message;
    };
    const Case cases[] = {
        {"busy", false, 0, 0, 10, 1363},
        {"status unreadable", true, 5, 0, 21, 1363},
        {"no media", true, 0, 15, 15, 1842},
        {"receive failed", true, 0, 3, 14, 1367},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTVLDoc freshDocument;
        FakeServices fresh;
        fresh.available = c.available;
        fresh.statusResult = c.status;
        fresh.popHeaderResult = c.popHeader;
        ScriptedUi script(freshDocument);
        boxes.shown.clear();
        CSimpleAddMediaModeAdmin admin(freshDocument, script, fresh);
        EXPECT_EQ(admin.Start(3, ""), c.result);
        // ASSERT, because the next line reads the first box.
        ASSERT_EQ(boxes.shown.size(), 1u);
        // rfind with position 0 finds the text only at the very start, so the box must begin with
        // the message but may continue with details.
        EXPECT_EQ(boxes.shown[0].text.rfind(LoadUiString(c.message), 0), 0u);
        // The flow stops right after the printer dialog: the internet question does not come up
        // when the printer cannot deliver.
        EXPECT_EQ(script.opened, std::vector<std::string>{"printer 1/3"});
    }
}

TEST_F(SimpleAddFlowTest, ThePrintersMediaComeFromTheStoredCopyOnlyWhileThePrinterIsUnchanged)
{
    struct Case {
        const char* name;
        std::vector<PrinterConnectIdItem> slots;
        int32_t storedTime;
        bool diskOk;
        int receiveResult;
        int result;
        // The stored copy is used when a slot matches the printer's address, its MAC address
        // equals the one the printer reports and both database times agree. Failing any of these,
        // the media are received again.
        int stored, received;
        std::vector<uint32_t> messages;
        // Whether the document still has its printer key afterwards. Failures while receiving (10,
        // 14, 15) drop it; too little disk space (8) is noticed before the printer is asked, and
        // the key stays.
        bool keyKept;
    };
    // Differs from the printer in the address alone, which is enough for the slot not to match.
    PrinterConnectIdItem otherPort = StoredSlot();
    otherPort.portName = "192.0.2.99";
    PrinterConnectIdItem textPortType = StoredSlot();
    // Not a number, unlike the printer's "1". The slot has to be passed over without an error, and
    // the media are received.
    textPortType.portType = "usb";
    const Case cases[] = {
        {"first run: received and stored", {}, 100, true, 0, 0, 0, 1, {}, true},
        {"unchanged printer: the stored copy, no progress", {StoredSlot()}, 100, true, 0, 0, 1, 0, {}, true},
        {"media database changed", {StoredSlot()}, 99, true, 0, 0, 0, 1, {}, true},
        {"another printer at the address", {StoredSlot("00:00:00:00:00:01")}, 100, true, 0, 0, 0, 1, {}, true},
        {"first matching slot wins", {StoredSlot(), StoredSlot("00:00:00:00:00:01")}, 100, true, 0, 0, 1, 0, {},
         true},
        {"slot of another address", {otherPort}, 100, true, 0, 0, 0, 1, {}, true},
        {"port type no number", {textPortType}, 100, true, 0, 0, 0, 1, {}, true},
        {"little disk space", {}, 100, false, 0, 8, 0, 0, {1652}, true},
        {"printer status forbids", {}, 100, true, 10, 10, 0, 1, {1363}, false},
        {"printer knows no media", {}, 100, true, 15, 15, 0, 1, {1842}, false},
        {"receive fails", {}, 100, true, 14, 14, 0, 1, {1367}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTVLDoc freshDocument;
        FakeServices fresh;
        fresh.slots = c.slots;
        fresh.storedTime = c.storedTime;
        fresh.diskOk = c.diskOk;
        fresh.receiveResult = c.receiveResult;
        ScriptedUi script(freshDocument);
        script.masterAnswers = {IDOK};
        // Played by hand so that the document holds a chosen printer, which GetPriterMIF expects
        // to find. The entry this leaves in opened is cleared before the check.
        ASSERT_EQ(script.ShowMasterPrinterDialog(), IDOK);
        script.opened.clear();
        boxes.shown.clear();
        CSimpleAddMediaModeAdmin admin(freshDocument, script, fresh);
        EXPECT_EQ(admin.GetPriterMIF(), c.result);
        EXPECT_EQ(fresh.loadedStored, c.stored);
        EXPECT_EQ(fresh.received, c.received);
        // Media are registered only after a successful receive: neither the stored copy nor a
        // failed receive adds to the local store.
        EXPECT_EQ(fresh.registered, c.received == 1 && c.result == 0 ? 1 : 0);
        // Builds as many "progress" entries as there were receives, so loading the stored copy
        // must open no window.
        EXPECT_EQ(script.opened, std::vector<std::string>(c.received, "progress"));
        ASSERT_EQ(boxes.shown.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(boxes.shown[i].text.rfind(LoadUiString(c.messages[i]), 0), 0u);
        std::string key;
        EXPECT_EQ(freshDocument.GetPresenterKey(&key), c.keyKept);
    }
}

TEST_F(SimpleAddFlowTest, ThePackageUpdateRegistersOnlyAPackageOfThePrinter)
{
    struct Case {
        const char* name;
        int32_t latest;
        int32_t download;
        // Unpacking can refuse the package itself (4), or succeed and leave the mismatch to be
        // found when the package is read. Both end with message 1634 and nothing filed.
        int32_t unpack;
        std::string productId;
        // kServerNoRoom turns into 8 with message 1337, while another download failure such as 31
        // is returned unchanged with message 1336.
        int result;
        int downloads, unpacked, filed;
        std::vector<uint32_t> messages;
    };
    const Case cases[] = {
        {"stored package is the newest", kServerPackageCurrent, 0, 0, kPrinterId, 0, 0, 0, 0, {}},
        {"no package yet: downloaded, unpacked, filed", kServerPackageOther, 0, 0, kPrinterId, 0, 1, 1, 1, {}},
        {"no room for the package", kServerPackageOther, kServerNoRoom, 0, kPrinterId, 8, 1, 0, 0, {1337}},
        {"download cancelled or failed", kServerPackageOther, 31, 0, kPrinterId, 31, 1, 0, 0, {1336}},
        {"package of another model", kServerPackageOther, 0, 4, kPrinterId, 54, 1, 1, 0, {1634}},
        {"read package names another printer", kServerPackageOther, 0, 0, "FFFF", 54, 1, 1, 0, {1634}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTVLDoc freshDocument;
        FakeServices fresh;
        fresh.latestResult = c.latest;
        fresh.downloadResult = c.download;
        fresh.unpackResult = c.unpack;
        fresh.packageProductId = c.productId;
        ScriptedUi script(freshDocument);
        // The update compares the package with the chosen printer, so a printer has to be in the
        // document first.
        ASSERT_EQ(script.ShowMasterPrinterDialog(), IDOK);
        boxes.shown.clear();
        CSimpleAddMediaModeAdmin admin(freshDocument, script, fresh);
        const int result = admin.UpdateLocalOxlenMIF();
        // For a package of another printer only a non-zero result is asked for; the remaining
        // cases must match exactly.
        if (c.result == 54) {
            EXPECT_NE(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(fresh.downloads, c.downloads);
        EXPECT_EQ(fresh.unpacked, c.unpacked);
        EXPECT_EQ(fresh.filed, c.filed);
        EXPECT_EQ(BoxTexts().size(), c.messages.size());
        // The second bound keeps the index valid when fewer boxes came than expected, since the
        // EXPECT above does not stop the test.
        for (size_t i = 0; i < c.messages.size() && i < BoxTexts().size(); ++i)
            EXPECT_EQ(BoxTexts()[i], LoadUiString(c.messages[i]));
        std::string key;
        CServerMediaPresenter* server = nullptr;
        // The document must lead to a server presenter exactly when the update succeeded. After a
        // failure either the key or the presenter behind it is missing; without a key the second
        // lookup is not tried.
        EXPECT_EQ(freshDocument.GetConvertPresenterKey(&key) && freshDocument.GetServerMediaPresenter(key, &server),
                  result == 0);
    }
}

// Two folders made within one second are two folders: the printer's
// presenter and the package's would otherwise share one, and reading the
// package would empty the printer's.
TEST_F(SimpleAddFlowTest, ModelFoldersAreNamedAfterTheModelAndTheSecond)
{
    ScriptedUi script(document);
    CSimpleAddMediaModeAdmin admin(document, script, services);
    std::string first, second;
    ASSERT_EQ(admin.GenerateModelNameTempFolderPath(kModel, &first), 0);
    // Now() gives 1700000000 again. The name from the first call is taken, so the number moves on
    // by one to 1700000001.
    ASSERT_EQ(admin.GenerateModelNameTempFolderPath(kModel, &second), 0);
    EXPECT_EQ(std::filesystem::path(first).filename(), "WQ-4400_1700000000");
    EXPECT_EQ(std::filesystem::path(second).filename(), "WQ-4400_1700000001");
    // A name from the printer that is no plain folder name makes none.
    EXPECT_EQ(admin.GenerateModelNameTempFolderPath("../evil", &first), 54);
}

// Calls the real GetUsbProductID, which the flow tests replace with a fake.
TEST(UsbProductIdTest, RefusesWhatIsNoPackage)
{
    testsupport::TempDir dir;
    std::string id;
    // An empty path and a missing file both give 54. A file that exists but is no package gives
    // 11, the code the flow reports with message 1380.
    EXPECT_EQ(GetUsbProductID("", &id), 54);
    EXPECT_EQ(GetUsbProductID((dir / "missing.am1x").string(), &id), 54);
    const std::filesystem::path junk = dir / "junk.am1x";
    // 4096 equal bytes make a file that can be opened and has a fair length, so the refusal comes
    // from its content.
    testsupport::WriteFile(junk, std::string(4096, 'x'));
    EXPECT_EQ(GetUsbProductID(junk.string(), &id), 11);
    // Checked after all three calls: a refused file leaves no partial id behind.
    EXPECT_TRUE(id.empty());
}

}  // namespace
