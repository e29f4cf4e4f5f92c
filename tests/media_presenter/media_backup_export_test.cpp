// Backups and exported packages of the simulated printer's media, read
// back by the package import; the printer's conversion table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/sent_media_stamp.h"
#include "tests/media_presenter/printer_sim_fixture.h"
#include "tests/support/small_tmpfs.h"

namespace {

namespace fs = std::filesystem;
using namespace presentertest;

// Backs up and exports the media of a simulated printer, then opens the written containers and
// compares them with the printer's own files or imports them into a second presenter. Each test
// describes a printer, starts it and runs a presenter against it; faults in the description make
// chosen exchanges fail or stall. OpenContainer leaves the members in dir / "opened", so checks
// that read from there have to follow it. Failures are told apart by number, and a failed run must
// also leave no new file at the target path.
constexpr int32_t kEnglish = LANGUAGE_EN;
// The media with this GUID is the one that conversion changes: its format version is raised and
// the mask set archive is packed along with it.
constexpr const char* kSpecialGuid = "00000000-0000-0000-0000-000000004028";

// Takes its own copy, so callers can pass a temporary or a const list. It lets the tests compare
// members without depending on their order in the container.
std::vector<std::string> Sorted(std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Counts from 1, so Guids(3) gives GUID-1, GUID-2 and GUID-3.
std::vector<std::string> Guids(int count)
{
    std::vector<std::string> guids;
    for (int i = 1; i <= count; ++i) guids.push_back("GUID-" + std::to_string(i));
    return guids;
}

// GUID-2 is hidden wherever it is listed, so tests with two or more numbered media also show that
// a hidden media is backed up like the others.
SimPrinterSpec PrinterOf(const std::vector<std::string>& guids, const std::string& productId = "9B02")
{
    SimPrinterSpec spec{.productId = productId};
    for (const std::string& guid : guids) spec.media.push_back({.guid = guid, .hidden = guid == "GUID-2" ? 1 : 0});
    return spec;
}

// Fixes the output paths, which lie in the test's own folder, and adds a reader for the header the
// printer holds.
class MediaBackupExportTest : public PrinterSimFixture {
protected:
    fs::path BackupPath() const { return dir / "model_backup.amb"; }
    fs::path PackagePath() const { return dir / "model_export.am1x"; }

    // Reads the simulator's state file anew on each call, so the result is what the printer holds
    // at that moment and not what a presenter remembers.
    CPopHeader PrinterHeader()
    {
        CPopHeader header;
        EXPECT_EQ(ReadPopHeader(header, (Printer().State() / "media" / "pop_header.xml").string()), 0);
        return header;
    }

    // Waits until the file is there (the backup runs on another thread).
    static bool AppearsWithin(const fs::path& file, std::chrono::seconds limit)
    {
        // A steady clock keeps the limit right even if the system time is changed. The file is
        // looked for before the limit is checked, so one that is already there counts however
        // short the limit is.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(file)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(MediaBackupExportTest, ABackupImportsAsThePrintersMediaSet)
{
    StartPrinter(PrinterOf(Guids(3)));
    CPrinterMediaPresenter presenter = Presenter();
    // Starts at a value no count can have, so a backup that never reports one is noticed.
    int32_t count = -1;
    // The last argument decides whether the backup is also loaded into the presenter's store: with
    // false the store stays empty, with true it is filled further down.
    ASSERT_EQ(presenter.BackupMedia(BackupPath().string(), &count, nullptr, true, false), 0);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty()) << "not loaded into the presenter";

    const ContainerContents contents = OpenContainer(BackupPath());
    // The four characters after the first four are the printer's product id, 9B02.
    EXPECT_EQ(contents.typeText, "04009B0203");
    EXPECT_EQ(Sorted(contents.members), (std::vector<std::string>{"miniPOP_GUID-1.tar", "miniPOP_GUID-2.tar",
                                                                   "miniPOP_GUID-3.tar", "mit_map.xml",
                                                                   "pop-header.xml"}));
    // is_empty throws when the folder does not exist, so this expects the folder to be there as
    // well as to have nothing in it.
    EXPECT_TRUE(fs::is_empty(Root() / "printer" / "backup")) << "no media needed converting";

    // A presenter under another name starts without the first one's media, so what it holds
    // afterwards came from the backup file.
    CPrinterMediaPresenter restored = Presenter("restored");
    ASSERT_EQ(restored.ImportMediaFile(BackupPath().string(), kMediaSetBackup, kEnglish, "", "", ""), 0);
    EXPECT_EQ(HeaderText(restored.GetMediaDataStore().GetPopHeader()), HeaderText(PrinterHeader()));
    EXPECT_EQ(restored.GetMediaDataStore().GetMediaMap().size(), 3u);

    // Loaded: the store takes the printer's header and media as well.
    ASSERT_EQ(presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, true), 0);
    EXPECT_EQ(HeaderText(presenter.GetMediaDataStore().GetPopHeader()), HeaderText(PrinterHeader()));
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().size(), 3u);
    std::string productId;
    // No separate receive was made on this presenter; the loaded backup alone has to supply the
    // product id.
    ASSERT_EQ(presenter.GetUsbProductId(productId), 0u);
    EXPECT_EQ(productId, "9B02");
}

// A model whose media a loaded backup lists by name alone: the store holds
// each media as a names-only read of its archive has it, though no archive
// was expanded into the media folder.
TEST_F(MediaBackupExportTest, ALoadedBackupReadsTheNamesWithoutExpandingTheArchives)
{
    StartPrinter(PrinterOf(Guids(3), "9B0A"));
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, true), 0);
    ASSERT_EQ(presenter.GetMediaDataStore().GetMediaMap().size(), 3u);
    // The names are read a second time by another presenter from the same archives, which gives
    // the values to compare with.
    CPrinterMediaPresenter reference = Presenter("reference");
    for (const auto& [key, media] : presenter.GetMediaDataStore().GetMediaMap()) {
        SCOPED_TRACE(key);
        const std::string archive = media.GetArchivePath();
        // The store knows the folder the media would be expanded into, but nothing may have been
        // written there.
        EXPECT_FALSE(fs::exists(media.GetFolderPath()));
        CMiniPOP expected(archive, {});
        ASSERT_EQ(reference.ReadMiniPopNames(archive, (fs::path(archive).parent_path() / "mit_map.xml").string(),
                                             expected, 1),
                  0);
        EXPECT_EQ(key, expected.GetMediaKey());
        EXPECT_EQ(media.GetMiniPopVersion(), expected.GetMiniPopVersion());
        EXPECT_EQ(media.GetMiniPopFormatVersion(), expected.GetMiniPopFormatVersion());
        EXPECT_EQ(media.GetMiniPopPrefix(), expected.GetMiniPopPrefix());
        EXPECT_EQ(media.GetMitData().GetMediaNames().GetNames(), expected.GetMitData().GetMediaNames().GetNames());
        EXPECT_EQ(media.GetHmiData().GetMediaNames().GetNames(), expected.GetHmiData().GetMediaNames().GetNames());
        // Without these two checks, two empty name lists would pass as equal.
        EXPECT_FALSE(media.GetMitData().GetMediaNames().GetNames().empty());
        EXPECT_FALSE(media.GetHmiData().GetMediaNames().GetNames().empty());
        // Compares the file names alone, so the folders above them may differ between the two
        // reads.
        const auto below = [](const std::string& path) { return fs::path(path).filename().string(); };
        EXPECT_EQ(below(media.GetMitData().GetPath()), below(expected.GetMitData().GetPath()));
        EXPECT_EQ(below(media.GetHmiData().GetPath()), below(expected.GetHmiData().GetPath()));
    }

    // An archive that is not whole is no media to list.
    const std::string archive = presenter.GetMediaDataStore().GetMediaMap().begin()->second.GetArchivePath();
    const std::string whole = testsupport::ReadFile(archive);
    const std::string map = (fs::path(archive).parent_path() / "mit_map.xml").string();
    std::string renamed = whole;
    // Flips the lowest bit of the first member's name. The checksum in the tar header stays as it
    // was and no longer fits.
    renamed[0] ^= 1;
    // A member's data overwritten in place, its header left as it was.
    const auto spoiled = [&whole](const std::string& member, char with) {
        std::string bytes = whole;
        // Rounds the place of the name down to the start of its 512-byte block: a hit at 1540
        // gives 1536. When the name isn't found, npos rounds to a number far beyond the size, and
        // the check below fails.
        const size_t header = bytes.find(member) / 512 * 512;
        EXPECT_LT(header, bytes.size()) << member;
        // The check above reports but does not stop, so this keeps a missing member from being
        // read or written out of range.
        if (header < bytes.size()) {
            // A tar header keeps the member's size as octal text in 12 bytes from offset 124;
            // 00000001750 means 1000 bytes.
            const size_t size = std::stoul(bytes.substr(header + 124, 12), nullptr, 8);
            // The data starts one block after the header. Just the member's own bytes are
            // overwritten, so the archive still has a sound layout and the content alone is wrong.
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(header + 512), size, with);
        }
        return bytes;
    };
    // The first cut leaves 1124 bytes, which is two whole blocks and 100 bytes more; the second
    // leaves 300 of the 512 bytes of a header. Dropping all trailing zero bytes takes away the
    // blocks that mark the end of the archive.
    const struct {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"cut in a member's data", whole.substr(0, 1024 + 100)},
        {"cut in the first header", whole.substr(0, 300)},
        {"empty", ""},
        {"no end blocks", whole.substr(0, whole.find_last_not_of('\0') + 1)},
        {"a header that does not match its checksum", renamed},
        {"an HMN member that is no XML", spoiled("HMN.xml", '<')},
        {"an MIT member without its media's GUID", spoiled("MIT.bin", '\0')},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        // The copy keeps the archive's file name, so a refusal can't come from a changed name.
        const fs::path copy = dir / "broken" / fs::path(archive).filename();
        fs::create_directories(copy.parent_path());
        testsupport::WriteFile(copy, c.bytes);
        CMiniPOP media(copy.string(), {});
        EXPECT_EQ(media_transfer::ReadMiniPopNamesInPlace(copy.string(), (dir / "broken-media").string(), map,
                                                          media, 1),
                  11);
    }
    // None of the refused archives may have caused the media folder to be created.
    EXPECT_FALSE(fs::exists(dir / "broken-media"));
}

TEST_F(MediaBackupExportTest, ACancelledBackupStopsTheMediaBeingReceived)
{
    // The MIT map and the first two media come at once, every later media
    // slowly, so the cancel lands while the third media is received: that
    // exchange ends too, without waiting for the printer.
    SimPrinterSpec spec = PrinterOf(Guids(5));
    // The first rule is used up after three exchanges, the map and two media. The fourth exchange,
    // which brings GUID-3, falls to the slow rule.
    spec.faults = {"media/ReceiveData delay 1 times=3", "media/ReceiveData delay 1500"};
    StartPrinter(spec);
    CPrinterMediaPresenter presenter = Presenter();
    // Atomic because this thread sets it while the backup thread reads it.
    std::atomic<bool> cancel{false};
    int32_t count = -1;
    int32_t result = -1;
    // The thread writes count and result by reference, so neither may be read before the join.
    std::thread backup([&] { result = presenter.BackupMedia(BackupPath().string(), &count, &cancel, true, false); });
    const bool secondArrived =
        AppearsWithin(Root() / "printer" / "mediaFile" / "miniPOP_GUID-2.tar", std::chrono::seconds(20));
    // Well inside the third media's exchange, which the printer holds back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 300 milliseconds waited so far are well short of the delay of 1500, so the third media
    // can't have arrived yet.
    cancel = true;
    backup.join();
    // Checked after the join on purpose: a fatal assertion returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    ASSERT_TRUE(secondArrived);
    EXPECT_EQ(result, 55);
    // The count is the number of media the printer lists, not the two that had arrived when the
    // cancel came.
    EXPECT_EQ(count, 5);
    EXPECT_FALSE(fs::exists(Root() / "printer" / "mediaFile" / "miniPOP_GUID-3.tar"));
    EXPECT_FALSE(fs::exists(Root() / "printer" / "mediaFile" / "miniPOP_GUID-4.tar"));
    EXPECT_FALSE(fs::exists(BackupPath()));
}

TEST_F(MediaBackupExportTest, AFailedBackupStillReportsTheMediaCount)
{
    SimPrinterSpec spec = PrinterOf(Guids(3));
    // Two exchanges pass, the map and GUID-1, and the third is refused, so the backup fails after
    // the count is known.
    spec.faults = {"media/ReceiveData delay 1 times=2", "media/ReceiveData ng NotFoundFile times=1"};
    StartPrinter(spec);
    CPrinterMediaPresenter presenter = Presenter();
    int32_t count = -1;
    EXPECT_EQ(presenter.BackupMedia(BackupPath().string(), &count, nullptr, true, false), 14);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(fs::exists(BackupPath()));

    EXPECT_EQ(presenter.BackupMedia("", &count, nullptr, true, false), 2);
    // This presenter is built by hand with dir / "elsewhere" as its third argument. The target
    // path is valid, yet the backup is refused with 54.
    CPrinterMediaPresenter foreign(PrinterRecord(), Root().string(), (dir / "elsewhere").string(), true, false);
    EXPECT_EQ(foreign.BackupMedia(BackupPath().string(), &count, nullptr, true, false), 54);
}

// Under one fault at any exchange of a backup, a backup is written only
// when it holds exactly what the printer holds, and the printer is left as
// it was.
TEST_F(MediaBackupExportTest, AnyFaultAlongABackupGivesAnHonestResult)
{
    SimPrinterSpec spec = PrinterOf(Guids(3));
    // The log of a run without faults supplies the list of exchanges that the loops below go
    // through.
    spec.wireLog = true;
    StartPrinter(spec);
    ASSERT_EQ(Presenter().BackupMedia(BackupPath().string(), nullptr, nullptr, true, true), 0);
    std::vector<std::string> steps;
    for (const auto& entry : fs::directory_iterator(Printer().WireLog())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-request.xml")) steps.push_back(name);
    }
    // Directory entries come in no fixed order. Sorting puts the numbered requests in sequence, so
    // that an index in steps matches the number of exchanges to skip.
    std::sort(steps.begin(), steps.end());
    // Guards against an empty or very short log, with which the loops would pass while testing
    // next to nothing.
    ASSERT_GT(steps.size(), 5u);

    // A wrong data size and a cut in the data as well: a backup must not
    // keep a media that did not arrive whole.
    const char* kinds[] = {"ng", "drop", "ignore", "cut 0", "busy", "malformed", "datasize 1", "cut 400"};
    for (size_t step = 0; step < steps.size(); ++step) {
        for (const char* kind : kinds) {
            // For step 4 and the kind "cut 0" this gives "* cut 0 skip=4 times=1": four exchanges
            // pass, the fifth is cut, and all later ones work again.
            const std::string fault = std::string("* ") + kind + " skip=" + std::to_string(step) + " times=1";
            SCOPED_TRACE(steps[step] + ": " + fault);
            spec.wireLog = false;
            spec.faults = {fault};
            // A new printer for each combination, so neither a used-up fault nor a job left open
            // carries over into the next one.
            StartPrinter(spec);
            const std::string before = testsupport::ReadFile(Printer().State() / "media" / "pop_header.xml");
            // Removes the backup of the previous round; otherwise a failed run would seem to have
            // written one.
            fs::remove(BackupPath());
            CPrinterMediaPresenter presenter = Presenter();
            const int32_t result = presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, true);
            EXPECT_EQ(testsupport::ReadFile(Printer().State() / "media" / "pop_header.xml"), before);
            // Holds in both directions: success needs a file, and a failure must not leave one.
            EXPECT_EQ(result == 0, fs::exists(BackupPath())) << "result " << result;
            if (result != 0) {
                // Nothing the failed run opened holds the printer: the next
                // backup goes through (the fault was for one exchange). A
                // printer that answers an end it did not carry out keeps its
                // job open whatever the host does.
                const bool jobNeverEnds = std::string(kind) == "ignore" && steps[step].find("-End") != std::string::npos;
                if (jobNeverEnds) continue;
                // Uses the same presenter again, so anything it still holds after the failure
                // would show here.
                const int32_t next = presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, true);
                EXPECT_EQ(next, 0);
                // Without a backup the checks below would just add errors that follow from this
                // one.
                if (next != 0) continue;
            }
            // Reached after a first run that succeeded or after the repeat, so a backup made
            // following a failure has to be just as complete.
            const ContainerContents contents = OpenContainer(BackupPath());
            EXPECT_EQ(Sorted(contents.members),
                      (std::vector<std::string>{"miniPOP_GUID-1.tar", "miniPOP_GUID-2.tar", "miniPOP_GUID-3.tar",
                                                "mit_map.xml", "pop-header.xml"}));
            for (const std::string& guid : Guids(3)) {
                // Compared inside EXPECT_TRUE, so a mismatch prints the GUID and not two whole
                // archives. The printer files its media under the key, the container under the
                // GUID.
                EXPECT_TRUE(testsupport::ReadFile(dir / "opened" / ("miniPOP_" + guid + ".tar")) ==
                            testsupport::ReadFile(Printer().State() / "media" / "minipop" / (Key(guid) + ".tar")))
                    << guid;
            }
            CPopHeader backedUp;
            ASSERT_EQ(ReadPopHeader(backedUp, (dir / "opened" / "pop-header.xml").string()), 0);
            EXPECT_EQ(HeaderText(backedUp), HeaderText(PrinterHeader()));
            EXPECT_EQ(HeaderText(presenter.GetMediaDataStore().GetPopHeader()), HeaderText(PrinterHeader()));
        }
    }
}

TEST_F(MediaBackupExportTest, TheSpecialCalibrationMediaIsStoredConvertedWithTheMaskSet)
{
    SimPrinterSpec spec = PrinterOf({"GUID-1", kSpecialGuid});
    spec.maskSetId = "MSK9B02_";
    StartPrinter(spec);
    fs::create_directories(dir / "data" / "9B02");
    // The name is the identifier MSK9B02_ with two characters after it, and it lies in the folder
    // named after the product id, where the mask set search looks.
    testsupport::WriteFile(dir / "data" / "9B02" / "MSK9B02_03.tar", "mask set");

    // This clock moves only when told to, so the time read after the backup is the same as the one
    // the backup stamped.
    platform::ManualClock clock;
    CPrinterMediaPresenter presenter = Presenter("printer", clock);
    ASSERT_EQ(presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, true), 0);

    const ContainerContents contents = OpenContainer(BackupPath());
    // Sorting goes by character code: capitals come before small letters, and the digits of the
    // special GUID before the G of GUID-1.
    EXPECT_EQ(Sorted(contents.members),
              (std::vector<std::string>{"MSK9B02_03.tar", std::string("miniPOP_") + kSpecialGuid + ".tar",
                                        "miniPOP_GUID-1.tar", "mit_map.xml", "pop-header.xml"}));
    const fs::path converted = dir / "opened" / (std::string("miniPOP_") + kSpecialGuid + ".tar");
    std::map<int32_t, std::string> fields;
    fs::create_directories(dir / "converted");
    ASSERT_EQ(SpreadMiniPopFiles(converted.string(), (dir / "converted").string(), fields), 0);
    // Characters 8 and 9 of the type text hold the format version, so 03 becomes 08.
    EXPECT_EQ(fields[MINIPOP_FIELD_TYPE_TEXT].substr(8, 2), "08") << "format version 3 raised by 5";

    CPopHeader stored;
    ASSERT_EQ(ReadPopHeader(stored, (dir / "opened" / "pop-header.xml").string()), 0);
    const uint32_t now = PopDbTimeNow(clock);
    // Conversion changes a media, so the stored header carries the time of the backup and not the
    // printer's.
    EXPECT_EQ(static_cast<uint32_t>(stored.GetPopDbTime()), now);
    unsigned sum = 0;
    // Adds the bytes as unsigned values and keeps the low 16 bits: 0xFFF0 plus 0x20 gives 0x0010.
    // Signed characters would make bytes from 0x80 up count as negative and give another sum.
    for (unsigned char c : testsupport::ReadFile(converted)) sum = (sum + c) & 0xFFFF;
    EXPECT_EQ(stored.GetChecksums().at(Key(kSpecialGuid)), SentMediaChecksumText(static_cast<uint16_t>(sum), now));
    // The media that needed no conversion keeps the printer's checksum entry, and its archive
    // stays byte for byte the same.
    EXPECT_EQ(stored.GetChecksums().at(Key("GUID-1")), PrinterHeader().GetChecksums().at(Key("GUID-1")));
    EXPECT_EQ(testsupport::ReadFile(dir / "opened" / "miniPOP_GUID-1.tar"),
              testsupport::ReadFile(Printer().State() / "media" / "minipop" / (Key("GUID-1") + ".tar")));
}

TEST_F(MediaBackupExportTest, AnExportImportsAsTheChosenMedia)
{
    StartPrinter(PrinterOf(Guids(3), "9B0A"));
    // A presenter that never read the printer has no product id to type the
    // package with.
    EXPECT_EQ(Presenter("unread").ExportMediaData({Key("GUID-1")}, PackagePath().string(), nullptr, false, true), 54);
    EXPECT_FALSE(fs::exists(PackagePath()));
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 0);
    // A copy and not a reference, so it still shows the old state if the export changes the store.
    const CMediaDataStore before = presenter.GetMediaDataStore();

    ASSERT_EQ(presenter.ExportMediaData({Key("GUID-3"), Key("GUID-1")}, PackagePath().string(), nullptr, true, true),
              0);
    const ContainerContents contents = OpenContainer(PackagePath());
    // Group 1 of the printer's capability.
    EXPECT_EQ(contents.typeText, "02009B0A0301");
    // Unlike a backup, an exported package holds no pop-header.xml.
    EXPECT_EQ(Sorted(contents.members),
              (std::vector<std::string>{"miniPOP_GUID-1.tar", "miniPOP_GUID-3.tar", "mit_map.xml"}));
    EXPECT_EQ(HeaderText(presenter.GetMediaDataStore().GetPopHeader()), HeaderText(before.GetPopHeader()))
        << "the store is not changed";

    CPrinterMediaPresenter imported = Presenter("imported");
    // The last three arguments agree with the package's type text 02009B0A0301: version 3, product
    // id 9B0A and group 1.
    ASSERT_EQ(imported.ImportMediaFile(PackagePath().string(), kMediaSetExportedPackage, kEnglish, "3", "9B0A", "1"),
              0);
    // The package brings no header of its own, so the imported header has to list just the two
    // exported media.
    EXPECT_EQ(Sorted(imported.GetMediaDataStore().GetPopHeader().GetMediaOrder()),
              (std::vector<std::string>{Key("GUID-1"), Key("GUID-3")}));
    for (const std::string guid : {"GUID-1", "GUID-3"}) {
        std::string exported[2];
        std::string original[2];
        ASSERT_EQ(imported.GetMediaNamebyMediaID(Key(guid), exported[0], exported[1], kEnglish), 0u);
        // The names are fetched from both presenters in the same language, so a name lost or mixed
        // up on the way through the package shows.
        ASSERT_EQ(presenter.GetMediaNamebyMediaID(Key(guid), original[0], original[1], kEnglish), 0u);
        EXPECT_EQ(exported[0], original[0]);
        EXPECT_EQ(exported[1], original[1]);
        CMiniPOP media;
        ASSERT_EQ(imported.PullMiniPop(Key(guid), media), 0u);
        EXPECT_EQ(testsupport::ReadFile(media.GetArchivePath()),
                  testsupport::ReadFile(Printer().State() / "media" / "minipop" / (Key(guid) + ".tar")));
    }

    // No keys: the MIT map alone.
    ASSERT_EQ(presenter.ExportMediaData({}, PackagePath().string(), nullptr, true, true), 0);
    // Written over the package of the previous export, so this also shows that no older member
    // stays behind.
    EXPECT_EQ(OpenContainer(PackagePath()).members, (std::vector<std::string>{"mit_map.xml"}));

    // A key the printer does not list: the media before it stay exported,
    // no package is written.
    fs::remove(PackagePath());
    // GUID-2 is known and handled first; GUID-9 then stops the export.
    EXPECT_EQ(presenter.ExportMediaData({Key("GUID-2"), Key("GUID-9")}, PackagePath().string(), nullptr, true, true),
              4);
    EXPECT_FALSE(fs::exists(PackagePath()));
    EXPECT_TRUE(fs::exists(Root() / "printer" / "export" / "miniPOP_GUID-2.tar"));

    // Set before the call, so the export has to look at it even when there is just one media to
    // write.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(presenter.ExportMediaData({Key("GUID-2")}, PackagePath().string(), &cancel, true, true), 55);
    EXPECT_EQ(presenter.ExportMediaData({Key("GUID-2")}, "", nullptr, true, true), 2);
}

// The user's previous backup or package is replaced only by a whole new
// one: on a full disk it stays byte for byte and nothing half-written is
// left beside it.
TEST_F(MediaBackupExportTest, AFullDiskKeepsThePreviousBackupAndPackage)
{
    testsupport::SmallTmpfs disk(256 * 1024);
    // The small disk may not be mountable where the test runs, so the test is skipped there
    // instead of failing.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    StartPrinter(PrinterOf(Guids(3), "9B0A"));
    CPrinterMediaPresenter presenter = Presenter();
    // The media list has to be received first, since the exports below take their media from it.
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 0);
    const fs::path backup = disk / "model_backup.amb";
    const fs::path package = disk / "model_export.am1x";
    ASSERT_EQ(presenter.BackupMedia(backup.string(), nullptr, nullptr, true, false), 0);
    ASSERT_EQ(presenter.ExportMediaData({Key("GUID-1")}, package.string(), nullptr, true, true), 0);
    const std::string previousBackup = testsupport::ReadFile(backup);
    const std::string previousPackage = testsupport::ReadFile(package);
    // Filled after both files were written, so there is something to lose when the next attempts
    // run out of space.
    ASSERT_TRUE(disk.FillUp());

    EXPECT_EQ(presenter.BackupMedia(backup.string(), nullptr, nullptr, true, false), 12);
    // Asks for one media more than the package on disk holds, so a replaced package would differ
    // from the previous one.
    EXPECT_EQ(presenter.ExportMediaData({Key("GUID-1"), Key("GUID-3")}, package.string(), nullptr, true, true), 12);
    EXPECT_EQ(testsupport::ReadFile(backup), previousBackup);
    EXPECT_EQ(testsupport::ReadFile(package), previousPackage);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path())) left.push_back(entry.path().filename().string());
    // The disk may hold the filler and the two old files and nothing else; a temporary file left
    // by a failed write would appear here.
    EXPECT_EQ(Sorted(left), (std::vector<std::string>{".filler", "model_backup.amb", "model_export.am1x"}));
}

// A backup saved through a link lands in the file the link leads to.
TEST_F(MediaBackupExportTest, ABackupThroughALinkUpdatesTheLinkedFile)
{
    StartPrinter(PrinterOf(Guids(2)));
    CPrinterMediaPresenter presenter = Presenter();
    fs::create_directories(dir / "archive");
    testsupport::WriteFile(dir / "archive" / "printer.amb", "an older backup");
    fs::create_symlink(dir / "archive" / "printer.amb", BackupPath());
    ASSERT_EQ(presenter.BackupMedia(BackupPath().string(), nullptr, nullptr, true, false), 0);
    // is_symlink looks at the link itself, so this fails if the backup put a plain file in the
    // link's place.
    EXPECT_TRUE(fs::is_symlink(BackupPath()));
    // Opened by its real path, which shows that the new backup replaced the old text in the linked
    // file.
    EXPECT_EQ(OpenContainer(dir / "archive" / "printer.amb").typeText, "04009B0203");
}

TEST_F(MediaBackupExportTest, AConvertingExportRaisesTheSpecialMediaAndAddsTheMaskSet)
{
    SimPrinterSpec spec = PrinterOf({"GUID-1", kSpecialGuid});
    spec.maskSetId = "MSK9B02_";
    StartPrinter(spec);
    fs::create_directories(dir / "data" / "9B02");
    testsupport::WriteFile(dir / "data" / "9B02" / "MSK9B02_03.tar", "mask set");
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 0);
    const std::string special = std::string("miniPOP_") + kSpecialGuid + ".tar";
    // Read from the printer's state as the yardstick for the export without conversion.
    const std::string original =
        testsupport::ReadFile(Printer().State() / "media" / "minipop" / (Key(kSpecialGuid) + ".tar"));

    for (bool convert : {true, false}) {
        SCOPED_TRACE(convert ? "converted" : "as received");
        ASSERT_EQ(presenter.ExportMediaData({Key(kSpecialGuid), Key("GUID-1")}, PackagePath().string(), nullptr,
                                            convert, true),
                  0);
        const ContainerContents contents = OpenContainer(PackagePath());
        std::vector<std::string> expected{special, "miniPOP_GUID-1.tar", "mit_map.xml"};
        // The mask set goes along just when converting. It is put in front because its capital M
        // sorts before the other names.
        if (convert) expected.insert(expected.begin(), "MSK9B02_03.tar");
        EXPECT_EQ(Sorted(contents.members), expected);
        std::map<int32_t, std::string> fields;
        // Clears what the previous pass unpacked, so the fields are read from this pass's archive
        // alone.
        fs::remove_all(dir / "member");
        fs::create_directories(dir / "member");
        ASSERT_EQ(SpreadMiniPopFiles((dir / "opened" / special).string(), (dir / "member").string(), fields), 0);
        EXPECT_EQ(fields[MINIPOP_FIELD_TYPE_TEXT].substr(8, 2), convert ? "08" : "03");
        if (!convert) {
            // Without conversion the special media must be passed on untouched, not merely with
            // its old version number.
            EXPECT_EQ(testsupport::ReadFile(dir / "opened" / special), original);
        }
    }
}

TEST_F(MediaBackupExportTest, ConversionEntriesBelongToTheRegisteredPrinter)
{
    StartPrinter(PrinterOf(Guids(1), "9B0A"));
    CPrinterMediaPresenter presenter = Presenter();
    std::string value = "unchanged";
    // Not registered yet: the package store has no folder of the printer.
    EXPECT_EQ(presenter.SaveConvertMediaInfo(Key("GUID-1"), "9B02"), 54);
    EXPECT_EQ(presenter.LoadConvertMediaInfo(Key("GUID-1"), value), 54);

    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 0);
    // Registering follows the receive and gives the printer its folder in the package store, after
    // which entries can be saved and loaded.
    ASSERT_EQ(presenter.RegisterLocalPrinterMediaFile(nullptr, false, {}), 0);
    ASSERT_EQ(presenter.SaveConvertMediaInfo(Key("GUID-1"), "9B02"), 0);
    ASSERT_EQ(presenter.LoadConvertMediaInfo(Key("GUID-1"), value), 0);
    EXPECT_EQ(value, "9B02");
    // Saving again under the same key replaces the entry; the load below must return 9B01 and not
    // the earlier 9B02.
    ASSERT_EQ(presenter.SaveConvertMediaInfo(Key("GUID-1"), "9B01"), 0);
    ASSERT_EQ(presenter.LoadConvertMediaInfo(Key("GUID-1"), value), 0);
    EXPECT_EQ(value, "9B01");

    EXPECT_EQ(presenter.LoadConvertMediaInfo(Key("GUID-7"), value), 54);
    // A key without an entry leaves the caller's string alone, so it still holds the value of the
    // last load that succeeded.
    EXPECT_EQ(value, "9B01");
    // An empty key or an empty value is refused with the same 54 as a missing entry.
    EXPECT_EQ(presenter.SaveConvertMediaInfo("", "9B02"), 54);
    EXPECT_EQ(presenter.SaveConvertMediaInfo(Key("GUID-1"), ""), 54);
    EXPECT_EQ(presenter.LoadConvertMediaInfo("", value), 54);

    // Another printer (serial number) finds no entry.
    CPrinterDiscoverData other = PrinterRecord();
    CPrinterDiscoverData renamed;
    // Takes over the device name and changes the serial number, so the refusals below show that
    // the name alone does not identify a printer.
    renamed.SetItem(kDiscoverItemDeviceName, other.GetItem(kDiscoverItemDeviceName));
    renamed.SetItem(kDiscoverItemSerialNumber, "SIM0000002");
    // Works on the same Root() as the registered printer, so the entries are within reach and have
    // to be kept apart by the printer's identity.
    CPrinterMediaPresenter stranger(renamed, Root().string(), (Root() / "other").string(), true, false);
    EXPECT_EQ(stranger.LoadConvertMediaInfo(Key("GUID-1"), value), 54);
    EXPECT_EQ(stranger.SaveConvertMediaInfo(Key("GUID-1"), "9B02"), 54);
}

}  // namespace
