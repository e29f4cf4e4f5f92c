// The printer slots: which slot a printer gets, storing a printer's backup
// there (reused, evicting, refused, failed), the registered-printer list,
// and the files copied into and out of a slot.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/named_lock.h"
#include "common/foundation/named_mutex_lock.h"
#include "tests/mif_management/mif_store_fixture.h"

namespace {

using namespace mifstore;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Works on the numbered slot folders in the data folder, each holding one printer's files and a
// connect-id file that says whose they are. The helpers write slots straight to disk, readable or
// cut short, and the first tests ask the search functions which slot a printer gets or has. The
// store tests go through CConnectIdentifierInfo with a manual clock: a backup has to be stored
// before files can be copied into or out of the slot. Refused stores are held against a Tree
// snapshot. The last test lets two processes store into one data folder at once.
class PrinterSlotsTest : public MifStoreTest {
public:  // the table's fill functions write slots
    void WriteSlot(int n, const SlotFile& file)
    {
        fs::create_directories(Slot(n));
        WriteFile(Slot(n) / kConnectIdFileName, ConnectIdXml(file));
    }
    // The text breaks off inside a tag, so it cannot be parsed. Such a slot is neither free nor
    // known to belong to a printer, a third state that the search has to keep apart from the other
    // two.
    void WriteUnreadableSlot(int n)
    {
        fs::create_directories(Slot(n));
        WriteFile(Slot(n) / kConnectIdFileName, "<printer_connect_id_info><cut");
    }
    // Slot 17 gets MAC 00:00:00:00:00:17 and serial SN17, so no two of these slots share a
    // printer. The model stays at the default of SlotFile, which has to equal the "WQ-100" of
    // Printer for the own-slot cases to match.
    static SlotFile Other(int n, uint32_t time)
    {
        SlotFile file;
        file.mac = "00:00:00:00:00:" + std::to_string(n);
        file.serial = "SN" + std::to_string(n);
        file.time = time;
        return file;
    }
    // The serial number is "SN-NEW" whatever the arguments, so two printers made here differ only
    // in MAC address or model.
    static ConnectIdentifier Printer(const std::string& mac = "AA:BB:CC:DD:EE:FF", const std::string& model = "WQ-100")
    {
        ConnectIdentifier record;
        record.serialNumber = "SN-NEW";
        record.macAddress = mac;
        record.modelName = model;
        record.headHeights = {{1, "High"}};
        return record;
    }
};

TEST_F(PrinterSlotsTest, SlotChoice)
{
    struct Case {
        const char* what;
        // Run inside the loop, after the data folder has been emptied. Filling slots while the
        // table is built would mix the cases.
        std::function<void(PrinterSlotsTest&)> fill;
        bool own;
        // Holds number, path, free and ownSlot in that order. The path here is just the slot's
        // number and is joined to the data folder when compared.
        PrinterSlotChoice expected;
    };
    const ConnectIdentifier printer = Printer();
    const std::vector<Case> cases = {
        {"empty store", [](PrinterSlotsTest&) {}, false, {1, "1", true, false}},
        {"a gap", [](PrinterSlotsTest& t) {
             t.WriteSlot(1, Other(1, 10));
             t.WriteSlot(3, Other(3, 10));
         }, false, {2, "2", true, false}},
        {"all taken: the oldest, the lower of two equal", [](PrinterSlotsTest& t) {
             // Slots 17 and 33 both have time 5, the others 100 + n, from 101 to 150. The two
             // oldest tie and the lower number wins.
             for (int n = 1; n <= 50; ++n) t.WriteSlot(n, Other(n, n == 17 || n == 33 ? 5 : 100 + n));
         }, false, {17, "17", false, false}},
        {"the printer's own slot after a gap", [](PrinterSlotsTest& t) {
             // Slots 2 and 3 are free, yet slot 4 is the answer: the search must look behind a gap
             // before it settles for a free slot.
             t.WriteSlot(1, Other(1, 10));
             SlotFile own = Other(4, 10);
             own.mac = "AA:BB:CC:DD:EE:FF";
             t.WriteSlot(4, own);
         }, true, {4, "4", false, true}},
        {"MAC matches but the model differs", [](PrinterSlotsTest& t) {
             // MAC address and model must both match. With WQ-200 in slot 1 the printer counts as
             // a new one and gets the free slot 2.
             SlotFile same = Other(1, 10);
             same.mac = "AA:BB:CC:DD:EE:FF";
             same.model = "WQ-200";
             t.WriteSlot(1, same);
         }, false, {2, "2", true, false}},
        {"case matters", [](PrinterSlotsTest& t) {
             SlotFile same = Other(1, 10);
             // The addresses are compared as text, so the same digits in lower case are another
             // printer.
             same.mac = "aa:bb:cc:dd:ee:ff";
             t.WriteSlot(1, same);
         }, false, {2, "2", true, false}},
        {"an unreadable slot does not hide the printer's own slot behind it", [](PrinterSlotsTest& t) {
             t.WriteUnreadableSlot(1);
             SlotFile own = Other(2, 10);
             own.mac = "AA:BB:CC:DD:EE:FF";
             t.WriteSlot(2, own);
         }, true, {2, "2", false, true}},
        {"an unreadable slot is not taken as free", [](PrinterSlotsTest& t) {
             t.WriteUnreadableSlot(1);
             t.WriteSlot(2, Other(2, 10));
         }, false, {3, "3", true, false}},
        {"all taken with one unreadable: no printer is replaced", [](PrinterSlotsTest& t) {
             // Slot 40 is overwritten with cut text. Slot 1, with time 101, would be the oldest to
             // give up, but while one slot cannot be read the answer is number 0 and an empty
             // path.
             for (int n = 1; n <= 50; ++n) t.WriteSlot(n, Other(n, 100 + n));
             t.WriteUnreadableSlot(40);
         }, false, {0, "", false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(DataFolder());
        fs::create_directories(DataFolder());
        c.fill(*this);
        // Preset to values that no case expects, with both flags true, so a field the function
        // leaves alone is noticed.
        PrinterSlotChoice choice{99, "unset", true, true};
        EXPECT_EQ(FindSlotForPrinter(DataFolder().string(), &printer, &choice), c.own);
        EXPECT_EQ(choice.number, c.expected.number);
        // The empty path is handled apart because joining an empty name to a folder gives the
        // folder with a trailing separator, not an empty text.
        EXPECT_EQ(choice.path, c.expected.path.empty() ? "" : (DataFolder() / c.expected.path).string());
        EXPECT_EQ(choice.free, c.expected.free);
        EXPECT_EQ(choice.ownSlot, c.expected.ownSlot);
    }
    PrinterSlotChoice untouched{7, "x", true, true};
    // Without a folder or a printer record the answer is false and the choice is not written to,
    // as the 7 below shows.
    EXPECT_FALSE(FindSlotForPrinter("", &printer, &untouched));
    EXPECT_FALSE(FindSlotForPrinter(DataFolder().string(), nullptr, &untouched));
    EXPECT_EQ(untouched.number, 7);
}

TEST_F(PrinterSlotsTest, ScanIsNotHeldUpByTheHeadHeightLock)
{
    SlotFile own = Other(3, 10);
    own.mac = "AA:BB:CC:DD:EE:FF";
    for (int n = 1; n <= 50; ++n) WriteSlot(n, n == 3 ? own : Other(n, 10));
    platform::NamedLock held(kPrinterStoreMutexName);
    // Taken on a thread of its own, so the thread that scans is not the owner and could not enter
    // the lock again as one.
    std::thread holder([&] { ASSERT_TRUE(held.TryAcquire()); });
    holder.join();  // the lock stays with the finished thread's object
    const ConnectIdentifier printer = Printer();
    PrinterSlotChoice choice;
    // The steady clock is not affected by changes of the system time, so the five-second limit
    // measures real waiting.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(FindSlotForPrinter(DataFolder().string(), &printer, &choice));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(choice.number, 3);
}

TEST_F(PrinterSlotsTest, LookupsBySerial)
{
    fs::create_directories(DataFolder());
    WriteUnreadableSlot(1);
    SlotFile a = Other(2, 10);
    WriteSlot(2, a);
    // Slot 3 has the serial number and MAC address of slot 2 and differs only in the model. The
    // lookup by MAC address returns the first match, slot 2; the lookup by model has to pass it
    // and reach slot 3. Both also have to get past the unreadable slot 1.
    SlotFile b = a;
    b.model = "WQ-200";
    WriteSlot(3, b);
    EXPECT_EQ(FindSlotBySerialAndMac(DataFolder().string(), a.serial, a.mac), Slot(2).string());
    EXPECT_EQ(FindSlotBySerialAndModel(DataFolder().string(), b.serial, "WQ-200"), Slot(3).string());
    EXPECT_EQ(FindSlotBySerialAndModel(DataFolder().string(), "", "WQ-200"), "");
    EXPECT_EQ(FindSlotBySerialAndMac(DataFolder().string(), "SN-X", a.mac), "");
}

// --- storing a printer's backup ---------------------------------------------------------

class PrinterStoreTest : public PrinterSlotsTest {
protected:
    // The marker shows up in the POP header, in the media file and in the container's name, so a
    // test can tell which backup a slot came from. Format version and product id go into the type
    // text, which the store holds against the caller's values.
    std::string Backup(const std::string& marker = "v1", int formatVersion = 3, const std::string& productId = "1A2B")
    {
        return MakeContainer("backup-" + marker + ".amb",
                             {{"pop-header.xml", "<pop " + marker + "/>"},
                              {"mit_map.xml", "<map/>"},
                              {"miniPOP_0001.tar", "media " + marker}},
                             BackupTypeText(productId, formatVersion));
    }
    // Members are constructed in the order they are declared, so the clock has to stand before the
    // store built from it. The fixed start of 2,000,000 seconds lets tests state update times as
    // plain numbers.
    platform::ManualClock clock{platform::ManualClock::WallTime{std::chrono::seconds{2'000'000}}};
    CConnectIdentifierInfo store{clock};
};

TEST_F(PrinterStoreTest, StoringTwiceReusesTheSlotAndKeepsItsConvertInfo)
{
    const ConnectIdentifier printer = Printer();
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup("v1"), &printer, "1A2B", "3"), 0);
    EXPECT_EQ(ReadFile(Slot(1) / "pop-header.xml"), "<pop v1/>");
    EXPECT_EQ(ReadFile(Slot(1) / "miniPOP_0001.tar"), "media v1");
    EXPECT_TRUE(WorkFolders().empty()) << "the work folder goes at the end";
    ASSERT_EQ(store.SetConvertMediaInfo("SN-NEW", "WQ-100", "media-1", "converted"), 0);
    // Not part of a backup. The conversion info written just before has to survive the next store
    // and this file must not, so the store cannot simply keep or drop everything in the slot.
    WriteFile(Slot(1) / "stale.bin", "left from the first store");

    clock.Advance(std::chrono::seconds(60));
    // Same MAC address and model, so slot 1 is used again and slot 2 must not appear. An empty
    // version is accepted here, whereas StoreBuiltPrinterMediaArchive refuses one with
    // kPackageInfo.
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup("v2"), &printer, "1A2B", ""), 0);
    EXPECT_FALSE(fs::exists(Slot(2)));
    EXPECT_EQ(ReadFile(Slot(1) / "miniPOP_0001.tar"), "media v2");
    EXPECT_FALSE(fs::exists(Slot(1) / "stale.bin")) << "the slot is written anew";
    std::string value;
    ASSERT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "media-1", &value), 0);
    EXPECT_EQ(value, "converted");

    ConnectIdentifier read;
    ASSERT_EQ(ReadConnectIdFile((Slot(1) / kConnectIdFileName).string(), &read, clock), 0);
    // The start of 2,000,000 plus the 60 seconds advanced, so the time is that of the second
    // store.
    EXPECT_EQ(read.updateTime, 2'000'060u);
    EXPECT_EQ(read.headHeights, printer.headHeights);
    for (const auto& entry : fs::directory_iterator(DataFolder()))
        EXPECT_EQ(entry.path().filename().string()[0] == '.', false) << "no staging folder left";
}

TEST_F(PrinterStoreTest, TheFiftyFirstPrinterTakesTheOldestSlotWithoutItsConvertInfo)
{
    fs::create_directories(DataFolder());
    // Slot 12 has time 50 and the others 101 to 150, so it is the one to give way.
    for (int n = 1; n <= 50; ++n) WriteSlot(n, Other(n, n == 12 ? 50 : 100 + n));
    // Conversion info stays only when a printer stores into its own slot again. Here the slot
    // changes hands, and the new printer must not inherit the old one's.
    WriteFile(Slot(12) / kConvertMediaInfoFileName, "belongs to the old printer");
    WriteFile(Slot(12) / "miniPOP_old.tar", "old printer's media");

    const ConnectIdentifier printer = Printer();
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup(), &printer, "1A2B", "3"), 0);
    ConnectIdentifier read;
    ASSERT_EQ(ReadConnectIdFile((Slot(12) / kConnectIdFileName).string(), &read, clock), 0);
    EXPECT_EQ(read.macAddress, printer.macAddress);
    EXPECT_FALSE(fs::exists(Slot(12) / kConvertMediaInfoFileName));
    EXPECT_FALSE(fs::exists(Slot(12) / "miniPOP_old.tar"));
    // The neighbouring slot must be byte for byte what was written: its time is 100 + 13 = 113.
    EXPECT_EQ(ReadFile(Slot(13) / kConnectIdFileName), ConnectIdXml(Other(13, 113)));
}

TEST_F(PrinterStoreTest, AFullStoreWithAnUnreadableSlotReplacesNoPrinter)
{
    fs::create_directories(DataFolder());
    for (int n = 1; n <= 50; ++n) WriteSlot(n, Other(n, 100 + n));
    // Takes the place of slot 30's good file. All 50 numbers are in use and the new printer might
    // be the one in slot 30, so the store ends with kSlotFolder and the whole data folder stays as
    // it was.
    WriteUnreadableSlot(30);
    const auto before = Tree(DataFolder());
    const ConnectIdentifier printer = Printer();
    EXPECT_EQ(store.StorePrinterMediaPackage(Backup(), &printer, "1A2B", "3"), CConnectIdentifierInfo::kSlotFolder);
    EXPECT_EQ(Tree(DataFolder()), before);
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(PrinterStoreTest, RefusalsLeaveTheSlotAsItWas)
{
    const ConnectIdentifier printer = Printer();
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup("good"), &printer, "1A2B", "3"), 0);
    const auto before = Tree(Slot(1));

    const std::string damaged = (dir / "damaged.amb").string();
    // Cut after 700 bytes, the backup gives kPackageInfo; the file of no bytes gives kDecode.
    WriteFile(damaged, ReadFile(Backup("bad")).substr(0, 700));
    WriteFile(dir / "empty.amb", "");
    struct Case {
        const char* what;
        std::string backup;
        std::string productId;
        std::string version;
        int32_t result;
    };
    // The format versions are compared as numbers: 5 against "4" is newer, 3 against "4" is older.
    // "4a" has to be refused as a whole; read as 4 it would give kOlderVersion for this version 3
    // backup.
    const std::vector<Case> cases = {
        {"backup newer than the printer", Backup("v5", 5), "1A2B", "4", CConnectIdentifierInfo::kNewerVersion},
        {"backup older than the printer", Backup("v3", 3), "1A2B", "4", CConnectIdentifierInfo::kOlderVersion},
        {"a version that is no number", Backup("v3", 3), "1A2B", "4a", CConnectIdentifierInfo::kPackageInfo},
        {"another model", Backup("other-model", 3, "1A2C"), "1A2B", "3", CConnectIdentifierInfo::kWrongModel},
        {"a media-information package",
         MakeContainer("package.am1x", PackageFiles(), PackageTypeText("1A2B")), "1A2B", "3",
         CConnectIdentifierInfo::kNotBackup},
        {"a damaged backup", damaged, "1A2B", "3", CConnectIdentifierInfo::kPackageInfo},
        {"an empty file", (dir / "empty.amb").string(), "1A2B", "3", CConnectIdentifierInfo::kDecode},
        {"no file", (dir / "none.amb").string(), "1A2B", "3", CConnectIdentifierInfo::kCopyBackup},
        {"no path", "", "1A2B", "3", MIF_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.StorePrinterMediaPackage(c.backup, &printer, c.productId, c.version), c.result);
        EXPECT_EQ(Tree(Slot(1)), before);
        EXPECT_TRUE(WorkFolders().empty());
    }
    EXPECT_EQ(store.StorePrinterMediaPackage(Backup("v", 3), nullptr, "1A2B", "3"), MIF_ERR_ARGUMENT);
    // The data folder has a single entry, so no refused store has opened a second slot or left a
    // staging folder behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder()), fs::directory_iterator()), 1)
        << "nothing but slot 1";
}

// The store of an archive the program has just built itself: the same slot
// as the transformed backup gives, and the caller's type values are held
// against the archive's own.
TEST_F(PrinterStoreTest, ABuiltArchiveStoresTheSameSlotAndIsHeldToItsTypeText)
{
    const ConnectIdentifier printer = Printer();
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup("same"), &printer, "1A2B", "3"), 0);
    const auto expected = Tree(Slot(1));
    // Built once more under the same name and then turned into a plain archive in place, so this
    // path now leads to the form that StoreBuiltPrinterMediaArchive takes.
    const std::string plain = Backup("same");
    ASSERT_EQ(TransformPackageForReading(plain), PackageTransformOutcome::Done);
    ASSERT_EQ(store.StoreBuiltPrinterMediaArchive(plain, &printer, "1A2B", "3"), 0);
    // The clock has not moved between the two stores, so the update time in the connect-id file
    // cannot make the trees differ.
    EXPECT_EQ(Tree(Slot(1)), expected);
    EXPECT_TRUE(fs::exists(plain)) << "the caller's archive is left to the caller";
    EXPECT_TRUE(WorkFolders().empty());

    const std::string damaged = (dir / "damaged.tar").string();
    WriteFile(damaged, ReadFile(plain).substr(0, 700));
    const std::string package = MakeContainer("package.am1x", PackageFiles(), PackageTypeText("1A2B"));
    ASSERT_EQ(TransformPackageForReading(package), PackageTransformOutcome::Done);
    struct Case {
        const char* what;
        std::string archive;
        std::string productId;
        std::string version;
        int32_t result;
    };
    // The archive says 1A2B and version 3, and the caller's values are held against that: "2"
    // makes the archive newer, "4" older. A damaged archive and a backup still in its transformed
    // form both end in kSpread, as neither unpacks as a plain archive.
    const std::vector<Case> cases = {
        {"another model than the caller said", plain, "1A2C", "3", CConnectIdentifierInfo::kWrongModel},
        {"a newer version than the caller said", plain, "1A2B", "2", CConnectIdentifierInfo::kNewerVersion},
        {"an older version than the caller said", plain, "1A2B", "4", CConnectIdentifierInfo::kOlderVersion},
        {"a version that is no number", plain, "1A2B", "", CConnectIdentifierInfo::kPackageInfo},
        {"no backup", package, "1A2B", "3", CConnectIdentifierInfo::kNotBackup},
        {"a damaged archive", damaged, "1A2B", "3", CConnectIdentifierInfo::kSpread},
        {"a transformed backup", Backup("coded"), "1A2B", "3", CConnectIdentifierInfo::kSpread},
        {"no file", (dir / "none.tar").string(), "1A2B", "3", CConnectIdentifierInfo::kSpread},
        {"no path", "", "1A2B", "3", MIF_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.StoreBuiltPrinterMediaArchive(c.archive, &printer, c.productId, c.version), c.result);
        EXPECT_EQ(Tree(Slot(1)), expected);
    }
    EXPECT_EQ(store.StoreBuiltPrinterMediaArchive(plain, nullptr, "1A2B", "3"), MIF_ERR_ARGUMENT);
    EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder()), fs::directory_iterator()), 1)
        << "nothing but slot 1";
}

TEST_F(PrinterStoreTest, RegisteredPrinterList)
{
    // A pointer that is neither null nor valid, and a count of -1. Both must be overwritten even
    // when no printer is registered; the pointer is never followed.
    ConnectIdentifier* array = reinterpret_cast<ConnectIdentifier*>(1);
    int count = -1;
    ASSERT_EQ(store.GetConnectIdentifier(&array, &count, ""), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(store.GetConnectIdentifier(nullptr, &count, ""), MIF_ERR_ARGUMENT);

    fs::create_directories(DataFolder());
    WriteSlot(2, Other(2, 10));
    WriteSlot(5, Other(5, 20));
    WriteUnreadableSlot(7);
    // Only slot 5 gets a POP header, so it alone can match a model filter. Slots 2 and 7 have none
    // to look into.
    fs::copy_file(testsupport::SourceFolder() / "tests/fixtures/media/pop/POP_header.xml",
                  Slot(5) / "pop-header.xml");
    ASSERT_EQ(store.GetConnectIdentifier(&array, &count, ""), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(array[0].serialNumber, "SN2");
    EXPECT_EQ(array[1].serialNumber, "SN5");
    EXPECT_EQ(array[2].serialNumber, "") << "an unreadable slot is an empty record";
    // The count has to be the one the array was returned with; the call with 0 must not free
    // anything, or the next line would release the array twice.
    store.ReleaseConnectIdentifier(array, 0);  // refused: the array stays
    store.ReleaseConnectIdentifier(array, count);

    ASSERT_EQ(store.GetConnectIdentifier(&array, &count, "04A4"), 0);
    ASSERT_EQ(count, 1) << "only the slot whose POP header names the model";
    EXPECT_EQ(array[0].serialNumber, "SN5");
    store.ReleaseConnectIdentifier(array, count);
    ASSERT_EQ(store.GetConnectIdentifier(&array, &count, "04A5"), 0);
    EXPECT_EQ(count, 0);
    // A null array with count 0, as an empty result gives it, can be handed back as well.
    store.ReleaseConnectIdentifier(nullptr, 0);
}

TEST_F(PrinterStoreTest, FilesIntoAndOutOfASlot)
{
    const ConnectIdentifier printer = Printer();
    const std::string serial = printer.serialNumber;
    const std::string mac = printer.macAddress;
    const std::string guid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    // The key is the prefix followed by the GUID, while the archive is named miniPOP_ and the
    // GUID. The store has to take the prefix off to get from one to the other.
    const std::string key = std::string(kCustomMediaKeyPrefix) + guid;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "in");
    WriteFile(dir / "in" / ("miniPOP_" + guid + ".tar"), "custom media");
    WriteFile(dir / "in" / "header.xml", "<new header/>");

    // Without a slot each call has a code of its own: 26 for storing the header, 22 for the MIT
    // map and, at the end of the test, 23 for copying the header. Removing a printer that was
    // never stored counts as done.
    EXPECT_EQ(store.StorePopHeader(serial, mac, (dir / "in" / "header.xml").string()), 26) << "no slot yet";
    EXPECT_EQ(store.CopyStoredMitMap(serial, mac, (dir / "out").string()), 22);
    EXPECT_EQ(store.RemovePrinterPackage(&printer), 0) << "never stored";

    ASSERT_EQ(store.StorePrinterMediaPackage(Backup(), &printer, "1A2B", "3"), 0);
    clock.Advance(std::chrono::seconds(5));
    ASSERT_EQ(store.StoreCustomMediaArchive(serial, mac, key, (dir / "in").string()), 0);
    EXPECT_EQ(ReadFile(Slot(1) / ("miniPOP_" + guid + ".tar")), "custom media");
    EXPECT_EQ(store.StoreCustomMediaArchive(serial, mac, "no-prefix-" + guid, (dir / "in").string()), 25);
    // The key becomes part of a file name, so one with path parts after the GUID is refused with
    // 25, like one without the prefix.
    EXPECT_EQ(store.StoreCustomMediaArchive(serial, mac, key + "/../x", (dir / "in").string()), 25);

    ASSERT_EQ(store.CopyStoredCustomMedia(serial, mac, key, (dir / "out").string()), 0);
    EXPECT_EQ(ReadFile(dir / "out" / ("miniPOP_" + guid + ".tar")), "custom media");
    EXPECT_EQ(store.CopyStoredCustomMedia(serial, mac, "media-" + guid, (dir / "out").string()), 37);
    // A well-formed prefix with a GUID that has no archive in the slot gives the same 37 as a key
    // with a wrong prefix.
    EXPECT_EQ(store.CopyStoredCustomMedia(serial, mac, key + "0", (dir / "out").string()), 37);
    // The same copy from a slot looked up once, with the same results.
    const std::string slot = store.FindStoredPrinterSlot(serial, mac);
    ASSERT_FALSE(slot.empty());
    // Asks whether both paths lead to the same folder, whatever their spelling.
    EXPECT_TRUE(fs::equivalent(slot, Slot(1)));
    // Removes the result of the first copy; otherwise the next check would pass on the old file.
    fs::remove(dir / "out" / ("miniPOP_" + guid + ".tar"));
    ASSERT_EQ(store.CopyCustomMediaFromSlot(slot, key, (dir / "out").string()), 0);
    EXPECT_EQ(ReadFile(dir / "out" / ("miniPOP_" + guid + ".tar")), "custom media");
    EXPECT_EQ(store.CopyCustomMediaFromSlot(slot, key + "0", (dir / "out").string()), 37);
    EXPECT_EQ(store.FindStoredPrinterSlot(serial, "00:00:00:00:00:00"), "");
    EXPECT_EQ(store.CopyCustomMediaFromSlot("", key, (dir / "out").string()), 21) << "no slot";

    ASSERT_EQ(store.CopyStoredMitMap(serial, mac, (dir / "out").string()), 0);
    EXPECT_EQ(ReadFile(dir / "out" / "mit_map.xml"), "<map/>");
    EXPECT_EQ(store.CopyStoredMitMap(serial, mac, ""), MIF_ERR_ARGUMENT);

    // The backup was stored at 2,000,000 and the custom archive at 2,000,005, so the header goes
    // in at 2,000,010, the time read back below.
    clock.Advance(std::chrono::seconds(5));
    ASSERT_EQ(store.StorePopHeader(serial, mac, (dir / "in" / "header.xml").string()), 0);
    ASSERT_EQ(store.CopyStoredPopHeader(serial, mac, (dir / "out").string()), 0);
    EXPECT_EQ(ReadFile(dir / "out" / "pop-header.xml"), "<new header/>");
    ConnectIdentifier read;
    ASSERT_EQ(ReadConnectIdFile((Slot(1) / kConnectIdFileName).string(), &read, clock), 0);
    EXPECT_EQ(read.updateTime, 2'000'010u) << "every store into the slot sets its time";

    ASSERT_EQ(store.RemovePrinterPackage(&printer), 0);
    EXPECT_FALSE(fs::exists(Slot(1)));
    EXPECT_EQ(store.CopyStoredPopHeader(serial, mac, (dir / "out").string()), 23);
}

TEST_F(PrinterStoreTest, ConvertInfoOfAPrinter)
{
    std::string value = "untouched";
    EXPECT_EQ(store.SetConvertMediaInfo("SN-NEW", "WQ-100", "id", "v"), CConnectIdentifierInfo::kNoSlot);
    EXPECT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "id", &value), CConnectIdentifierInfo::kNoSlot);
    EXPECT_EQ(store.SetConvertMediaInfo("", "WQ-100", "id", "v"), MIF_ERR_ARGUMENT);

    ConnectIdentifier printer = Printer();
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup(), &printer, "1A2B", "3"), 0);
    // kConvertMissing means that the slot has no conversion file yet. Once one is written, asking
    // for an id it does not hold gives kConvertNotRead instead.
    EXPECT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "id", &value), CConnectIdentifierInfo::kConvertMissing);
    ASSERT_EQ(store.SetConvertMediaInfo("SN-NEW", "WQ-100", "id", "v"), 0);
    EXPECT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "other", &value), CConnectIdentifierInfo::kConvertNotRead);
    ASSERT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "id", &value), 0);
    EXPECT_EQ(value, "v");

    // Stored again under the same MAC address and model after a new serial
    // number: the slot is found for storing, not for the conversion file.
    printer.serialNumber = "SN-CHANGED";
    // MAC address and model still match, so slot 1 is reused and keeps its conversion file, while
    // its connect-id file now names the new serial number. The lookup by the old serial therefore
    // ends in kNoSlot, and the new one still finds "id".
    ASSERT_EQ(store.StorePrinterMediaPackage(Backup(), &printer, "1A2B", "3"), 0);
    EXPECT_EQ(store.GetConvertMediaInfo("SN-NEW", "WQ-100", "id", &value), CConnectIdentifierInfo::kNoSlot);
    ASSERT_EQ(store.GetConvertMediaInfo("SN-CHANGED", "WQ-100", "id", &value), 0);
}

// Two programs store their printers' backups into one data folder at the
// same time, again and again: each store works in its own folder and holds
// the store's lock while a slot changes, so every slot ends with its own
// printer's media.
TEST_F(PrinterStoreTest, TwoProgramsStoringAtOnceKeepTheirSlotsApart)
{
    constexpr int kRounds = 15;
    struct Side {
        ConnectIdentifier printer;
        std::vector<std::string> backups;
        pid_t pid = -1;
    } sides[2];
    for (int side = 0; side < 2; ++side) {
        const std::string name = side == 0 ? "A" : "B";
        // Both printers have the same serial number and model. The MAC address alone keeps their
        // slots apart.
        sides[side].printer = Printer(side == 0 ? "AA:AA:AA:AA:AA:AA" : "BB:BB:BB:BB:BB:BB");
        // All backups, A0 to A14 and B0 to B14, are built before the processes split, so the
        // children do nothing but store and their stores overlap as much as possible.
        for (int round = 0; round < kRounds; ++round)
            sides[side].backups.push_back(Backup(name + std::to_string(round)));
    }
    for (Side& side : sides) {
        side.pid = ::fork();
        ASSERT_GE(side.pid, 0);
        if (side.pid == 0) {
            // Real waits: the other program holds the lock for real.
            CConnectIdentifierInfo own{platform::SystemClock()};
            // The count leaves the child as its exit status, which has eight bits; 15 rounds fit.
            // Leaving through _exit skips the clean-up of the test framework and of the fixture,
            // whose folders the parent still needs.
            int failures = 0;
            for (const std::string& backup : side.backups)
                failures += own.StorePrinterMediaPackage(backup, &side.printer, "1A2B", "3") != 0 ? 1 : 0;
            ::_exit(failures);
        }
    }
    // Waiting starts only after both children are running; waiting inside the first loop would run
    // them one after the other. A child ended by a signal has no exit status, hence the check
    // before it is read.
    for (Side& side : sides) {
        int status = 0;
        ASSERT_EQ(::waitpid(side.pid, &status, 0), side.pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "stores that failed";
    }
    for (int side = 0; side < 2; ++side) {
        // The last round is 14, so side A must end with "<pop A14/>" and "media A14". Header and
        // media are both read, as a slot mixed from two stores could have one of them right.
        const std::string last = (side == 0 ? "A" : "B") + std::to_string(kRounds - 1);
        // Found by MAC address because the slot number depends on which process stored first.
        const std::string slot =
            FindSlotBySerialAndMac(DataFolder().string(), "SN-NEW", sides[side].printer.macAddress);
        ASSERT_FALSE(slot.empty());
        EXPECT_EQ(ReadFile(fs::path(slot) / "pop-header.xml"), "<pop " + last + "/>");
        EXPECT_EQ(ReadFile(fs::path(slot) / "miniPOP_0001.tar"), "media " + last);
    }
    EXPECT_TRUE(WorkFolders().empty());
}

}  // namespace
