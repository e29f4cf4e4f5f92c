// The store's folders and its small files: the data and work folders, the
// archived file list byte for byte, "printer-connect-id.xml" with its value
// texts and head-height lock, and "convert-media-info.xml"; every written
// XML file is read back by xmllint.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/capability_parsers/device_capability_parser.h"
#include "common/foundation/app_log.h"
#include "common/foundation/named_mutex_lock.h"
#include "platform/clock.h"
#include "platform/named_lock.h"
#include "tests/mif_management/mif_store_fixture.h"
#include "tests/support/child_process.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using namespace mifstore;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Looks at the write bit for others and leaves the group bit out. A path that does not exist has
// unknown permissions, with the full mask set, so it reads as writable and an EXPECT_FALSE on it
// fails instead of passing by accident.
bool OthersMayWrite(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::others_write) != fs::perms::none;
}

class StoreFoldersTest : public MifStoreTest {};

TEST_F(StoreFoldersTest, DataFolderIsMadeWithBothLevelsAndIsNotOpenToOthers)
{
    EXPECT_EQ(GetDataFolderPath(), DataFolder().string());
    EXPECT_FALSE(fs::exists(DataFolder())) << "asking for the path creates nothing";
    EXPECT_EQ(GetOrCreateDataFolder(nullptr), MIF_ERR_ARGUMENT);
    std::string folder;
    const mode_t old = ::umask(0);  // even a permissive umask must not open the store
    // The result is kept and checked after the mask is put back. ASSERT_EQ leaves the test body on
    // failure, and the mask belongs to the whole process, so asserting here could leave it at 0
    // for later tests.
    const int32_t result = GetOrCreateDataFolder(&folder);
    ::umask(old);
    ASSERT_EQ(result, MIF_OK);
    EXPECT_EQ(folder, DataFolder().string());
    EXPECT_TRUE(fs::is_directory(DataFolder()));
    EXPECT_FALSE(OthersMayWrite(DataFolder()));
    // The upper of the two folders needs its own check. With the mask at 0, a plain mkdir with
    // mode 0777 would leave it open even if the lower folder were made tighter.
    EXPECT_FALSE(OthersMayWrite(DataFolder().parent_path()));
}

TEST_F(StoreFoldersTest, ExistsInDataFolder)
{
    fs::create_directories(DataFolder() / "1A2B");
    // A marker text: the three refused lookups below must leave the output as it was, and the
    // successful one then replaces it with the full path.
    std::string out = "untouched";
    EXPECT_FALSE(ExistsInDataFolder("", out));
    EXPECT_FALSE(ExistsInDataFolder("../tavolin/1A2B", out)) << "a path leaving the data folder";
    EXPECT_FALSE(ExistsInDataFolder("1A2C", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(ExistsInDataFolder("1A2B", out));
    EXPECT_EQ(out, (DataFolder() / "1A2B").string());
}

TEST_F(StoreFoldersTest, FolderWalksAndDeletions)
{
    MifWorkPaths paths;
    const fs::path parent = dir / "p";
    fs::create_directories(parent / "fresh" / "sub");
    WriteFile(parent / "fresh" / "a", "a");
    WriteFile(parent / "fresh" / "sub" / "b", "b");
    // The link is made before its target exists, which the file system allows. It points out of
    // the tree, so a walk or a deletion that followed it would reach "keep".
    fs::create_symlink(dir / "outside", parent / "fresh" / "link");
    fs::create_directories(dir / "outside");
    WriteFile(dir / "outside" / "keep", "keep");

    std::vector<std::string> files = paths.ListAllFiles((parent / "fresh").string());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(files.begin(), files.end());
    // The walk goes down into "sub" but does not list the folder itself. The link appears as an
    // entry of its own, and nothing behind it is listed.
    EXPECT_EQ(files, (std::vector<std::string>{(parent / "fresh" / "a").string(), (parent / "fresh" / "link").string(),
                                               (parent / "fresh" / "sub" / "b").string()}));

    std::string made;
    // "fresh" still holds files, a subfolder and the link at this point, so success has to mean
    // that the old contents were removed and an empty folder stands under the same name.
    ASSERT_TRUE(paths.MakeFreshFolder(parent.string(), "fresh", &made));
    EXPECT_EQ(made, (parent / "fresh").string());
    EXPECT_TRUE(fs::is_directory(parent / "fresh"));
    EXPECT_TRUE(fs::is_empty(parent / "fresh"));
    EXPECT_EQ(ReadFile(dir / "outside" / "keep"), "keep") << "a link is removed, not followed";
    // A name that climbs out of the parent is refused, and so is a call with nowhere to put the
    // resulting path.
    EXPECT_FALSE(paths.MakeFreshFolder(parent.string(), "../x", &made));
    EXPECT_FALSE(paths.MakeFreshFolder(parent.string(), "y", nullptr));

    EXPECT_FALSE(paths.RemoveDirectoryAndFile((parent / "missing").string(), true));
    EXPECT_TRUE(paths.RemoveDirectoryAndFile((parent / "fresh").string(), true));
    EXPECT_FALSE(fs::exists(parent / "fresh"));
    // DeleteDirectory tells its failures apart: an empty path is an argument error, a folder that
    // is not there is a delete error. RemoveDirectoryAndFile answers false for a missing folder.
    EXPECT_EQ(paths.DeleteDirectory("", true), MIF_ERR_ARGUMENT);
    EXPECT_EQ(paths.DeleteDirectory((parent / "missing").string(), true), MIF_ERR_DELETE);
}

TEST_F(StoreFoldersTest, FileNamesAndCopies)
{
    EXPECT_EQ(GetFileNameFromPath("name.xml"), "name.xml");
    EXPECT_EQ(GetFileNameFromPath("/a/b/name.xml"), "name.xml");
    // One separator stands between the parts whether or not the folder already ends in a slash.
    EXPECT_EQ(CombinePath("/a/", "b"), "/a/b");
    EXPECT_EQ(CombinePath("/a", "b"), "/a/b");

    fs::create_directories(dir / "to");
    WriteFile(dir / "from", "new");
    // The old content is longer than the new on purpose. A copy that wrote over it without
    // truncating would leave "new and longer" instead of "new".
    WriteFile(dir / "to" / "same", "old and longer");
    EXPECT_TRUE(CopyFileToFolder((dir / "from").string(), (dir / "to").string(), "same"));
    EXPECT_EQ(ReadFile(dir / "to" / "same"), "new");
    // Three refusals: a target name that leaves the folder, a source file that does not exist, and
    // an empty source path.
    EXPECT_FALSE(CopyFileToFolder((dir / "from").string(), (dir / "to").string(), "../escape"));
    EXPECT_FALSE(CopyFileToFolder((dir / "none").string(), (dir / "to").string(), "x"));
    EXPECT_FALSE(CopyFileToFolder("", (dir / "to").string(), "x"));
}

TEST_F(StoreFoldersTest, WorkFolderIsPrivateAndOwnedByOneObject)
{
    // A link where the old fixed name was leads nowhere now.
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "tmp" / kWorkFolderName);
    std::string first;
    std::string second;
    {
        // Both objects live in this inner block so that their destructors have run before the
        // folders are counted below it.
        MifWorkPaths paths;
        MifWorkPaths other;
        ASSERT_EQ(paths.GetMediaAdminTempDir(first), MIF_OK);
        ASSERT_EQ(other.GetMediaAdminTempDir(second), MIF_OK);
        EXPECT_NE(first, second);
        // symlink_status describes the entry itself, not what a link points to. A link put in
        // place of the folder would therefore fail the directory check on the next line. owner_all
        // is mode 0700: nothing for group or others.
        EXPECT_EQ(fs::symlink_status(first).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(first)));
        std::string again;
        ASSERT_EQ(paths.GetMediaAdminTempDir(again), MIF_OK);
        EXPECT_EQ(again, first) << "the object's folder is used again";
        // The folder is removed while its object still lives. The next request must notice that
        // and make another one instead of handing out the remembered path.
        ASSERT_EQ(paths.DeleteDirectory(first, true), MIF_OK);
        ASSERT_EQ(paths.GetMediaAdminTempDir(again), MIF_OK);
        EXPECT_NE(again, first) << "a removed folder is made anew";
        // A leftover file makes the folder non-empty, so the clean-up at the end of the block has
        // to delete contents too; a bare rmdir would fail here.
        WriteFile(fs::path(again) / "left.tar", "x");
    }
    EXPECT_TRUE(WorkFolders().empty()) << "each object removes its folder";
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// --- archived file list ----------------------------------------------------------

class ArchivedFileListTest : public MifStoreTest {};

TEST_F(ArchivedFileListTest, WrittenByteForByteAndReadBack)
{
    const fs::path archive = dir / "package.tar";
    fs::create_directories(dir / "pkg" / "data");
    WriteFile(dir / "pkg" / "miniPOP_0001.tar", "1");
    WriteFile(dir / "pkg" / "data" / "miniPOP_0002.tar", "2");
    WriteFile(dir / "pkg" / "mit_map.xml", "<m/>");
    // The package holds two media archives, one of them in a subfolder, and a map file that must
    // not reach the list.
    ASSERT_EQ(ArchiveMiniPopFiles((dir / "pkg").string(), archive.string(), PackageTypeText("1A2B"), false), 0);
    std::vector<std::string> members;
    // The member names are taken from the finished archive, so the expected list follows the order
    // and the path spelling the archive really has.
    ASSERT_EQ(GetArchivedPaths(archive.string(), members), 0);

    fs::create_directories(dir / "model");
    // An earlier list is already in place; the byte comparison below shows that it is replaced and
    // not appended to.
    WriteFile(dir / "model" / kArchivedFileListName, "old list");
    ASSERT_EQ(WriteArchivedFileList(archive.string(), (dir / "model").string()), MIF_OK);
    // Lines end in CR CR LF. These bytes are part of the format: the reader finds no names in a
    // file with plain CR LF ends, as the table in the next test shows.
    std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n"
                           "<mif_archived_file_name_list version=\"1.0.0\">\r\r\n";
    std::vector<std::string> expectedNames;
    for (const std::string& member : members) {
        if (member.find("miniPOP_") == std::string::npos) continue;
        // The file keeps the member's path as the archive gives it, while the reader returns the
        // name alone. A member ending in "data/miniPOP_0002.tar" is listed with its folder and
        // read back as "miniPOP_0002.tar".
        expected += "\t<media_file_name>" + member + "</media_file_name>\r\r\n";
        expectedNames.push_back(GetFileNameFromPath(member));
    }
    expected += "</mif_archived_file_name_list>\r\r\n";
    EXPECT_EQ(ReadFile(dir / "model" / kArchivedFileListName), expected);
    EXPECT_EQ(xmltest::XmllintCount(dir / "model" / kArchivedFileListName, "/mif_archived_file_name_list/media_file_name"),
              2);
    EXPECT_EQ(expectedNames.size(), 2u);

    // The stale entry shows that the reader replaces the caller's list instead of adding to it.
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(ReadArchivedFileList((dir / "model").string(), names), MIF_OK);
    EXPECT_EQ(names, expectedNames) << "the path before \"miniPOP_\" is dropped";

    EXPECT_EQ(WriteArchivedFileList((dir / "no-archive.tar").string(), (dir / "model").string()),
              CMifManagementLib::kListFile);
}

TEST_F(ArchivedFileListTest, ReaderTable)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n"
                             "<mif_archived_file_name_list version=\"1.0.0\">\r\r\n";
    const std::string end = "</mif_archived_file_name_list>\r\r\n";
    auto entry = [](const std::string& name) { return "\t<media_file_name>" + name + "</media_file_name>\r\r\n"; };
    // One row: the file's bytes, the expected return code and the names expected in order. The
    // text in "what" is printed with a failure through SCOPED_TRACE.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        std::vector<std::string> names;
    };
    // The two head lines must match, line ends included, or the result is 51 even when a good
    // entry follows. After that the reader is lenient: lines it cannot use are skipped, the end
    // tag stops it, and a missing end tag does no harm. Finding no name at all is again 51. For
    // example, "x/miniPOP_2.tar" yields "miniPOP_2.tar", while "miniPOP" and "other.tar" yield
    // nothing.
    const std::vector<Case> cases = {
        {"names in order", head + entry("miniPOP_1.tar") + entry("x/miniPOP_2.tar") + end, 0,
         {"miniPOP_1.tar", "miniPOP_2.tar"}},
        {"no media archive", head + end, 51, {}},
        {"CR LF line ends only", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                 "<mif_archived_file_name_list version=\"1.0.0\">\r\n"
                                 "\t<media_file_name>miniPOP_1.tar</media_file_name>\r\n",
         51, {}},
        {"cut off without the end tag", head + entry("miniPOP_1.tar") + "\t<media_file_na", 0, {"miniPOP_1.tar"}},
        {"names after the end tag are not read", head + entry("miniPOP_1.tar") + end + entry("miniPOP_3.tar"), 0,
         {"miniPOP_1.tar"}},
        {"short, foreign and unclosed lines skipped",
         head + entry("miniPOP") + entry("other.tar") + "\t<media_file_name>miniPOP_4.tar\r\r\n" +
             entry("miniPOP_5.tar") + end,
         0, {"miniPOP_5.tar"}},
        {"wrong second line", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n<list>\r\r\n" + entry("miniPOP_1.tar"),
         51, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir / "m");
        WriteFile(dir / "m" / kArchivedFileListName, c.bytes);
        std::vector<std::string> names;
        EXPECT_EQ(ReadArchivedFileList((dir / "m").string(), names), c.result);
        EXPECT_EQ(names, c.names);
    }
    std::vector<std::string> names;
    // A missing folder gives the same code as a list without names, so a caller cannot tell the
    // two apart by the result.
    EXPECT_EQ(ReadArchivedFileList((dir / "none").string(), names), 51);
}

// --- printer-connect-id.xml ----------------------------------------------------------

class ConnectIdFileTest : public MifStoreTest {
protected:
    // A record whose values are easy to tell apart: the two bin flags differ, the support type is
    // negative, and the model name holds characters that XML must escape. The update time is not
    // set, because the writer takes it from the clock it is given.
    ConnectIdentifier Printer()
    {
        ConnectIdentifier record;
        record.serialNumber = "SN-7";
        record.macAddress = "00:26:AB:01:02:03";
        record.modelName = "WQ-9000 <A&B>";
        record.portName = "192.0.2.10";
        record.portType = "2";
        record.nicIndex = "1";
        record.locationId = "0";
        record.rollInputBin = false;
        record.supportType = -3;
        record.asfInputBin = true;
        record.headHeights = {{2, "High"}, {0, "Standard"}};
        return record;
    }
    std::string File() const { return (dir / kConnectIdFileName).string(); }
};

TEST_F(ConnectIdFileTest, WrittenAsLaidOutAndReadBack)
{
    // The clock stands still at a known second, so the time in the file can be compared exactly,
    // as decimal seconds.
    platform::ManualClock clock(platform::ManualClock::WallTime{std::chrono::seconds{1'700'000'123}});
    const ConnectIdentifier record = Printer();
    ASSERT_EQ(WriteConnectIdFile(&record, File(), clock), 0);

    ASSERT_TRUE(xmltest::IsWellFormed(File()));
    EXPECT_EQ(xmltest::Xmllint(File(), "string(/printer_connect_id_info/@value)"), "1.0.0");
    const std::string items = "/printer_connect_id_info/printer_connect_id_items/";
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "updata_time)"), "1700000123");
    // xmllint returns the decoded text. The file can be well formed and still give this value back
    // only if the writer escaped "<" and "&".
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "model_name)"), "WQ-9000 <A&B>");
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "support_roll_input_bin)"), "false");
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "support_type)"), "-3");
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "support_asf_input_bin)"), "true");
    std::string order;
    // XPath positions start at 1. Thirteen is eleven single values plus one head_height_name for
    // each of the record's two head heights; a change to the layout or to Printer() changes this
    // number.
    for (int i = 1; i <= 13; ++i)
        order += xmltest::Xmllint(File(), "name(" + items + "*[" + std::to_string(i) + "])") + " ";
    EXPECT_EQ(order,
              "updata_time serial_number mac_address model_name port_name port_type nic_index location_id "
              "support_roll_input_bin support_type support_asf_input_bin head_height_name head_height_name ");
    EXPECT_EQ(xmltest::Xmllint(File(), "string(" + items + "head_height_name[@head_height='2'])"), "High");

    ConnectIdentifier read;
    ASSERT_EQ(ReadConnectIdFile(File(), &read, clock), 0);
    EXPECT_EQ(read.updateTime, 1'700'000'123u);
    EXPECT_EQ(read.serialNumber, record.serialNumber);
    EXPECT_EQ(read.macAddress, record.macAddress);
    EXPECT_EQ(read.modelName, record.modelName);
    EXPECT_EQ(read.portName, record.portName);
    EXPECT_EQ(read.supportType, -3);
    EXPECT_FALSE(read.rollInputBin);
    EXPECT_TRUE(read.asfInputBin);
    EXPECT_EQ(read.headHeights, record.headHeights);

    // 1700000123 plus 77 gives the 1700000200 expected below. The update takes the folder, not the
    // file path, and must change the time while keeping the other values.
    clock.Advance(std::chrono::seconds(77));
    ASSERT_EQ(UpdateConnectIdTime(dir.Path().string(), clock), 0);
    ConnectIdentifier updated;
    ASSERT_EQ(ReadConnectIdFile(File(), &updated, clock), 0);
    EXPECT_EQ(updated.updateTime, 1'700'000'200u);
    EXPECT_EQ(updated.modelName, record.modelName);
    EXPECT_EQ(updated.headHeights, record.headHeights);
    EXPECT_EQ(UpdateConnectIdTime((dir / "no-slot").string(), clock), 44);

    // Null or empty arguments have their own code. Failures with usable arguments are told apart
    // by operation: 42 for writing, 43 for reading, and 44 above for updating the time.
    EXPECT_EQ(WriteConnectIdFile(nullptr, File(), clock), MIF_ERR_ARGUMENT);
    EXPECT_EQ(WriteConnectIdFile(&record, "", clock), MIF_ERR_ARGUMENT);
    EXPECT_EQ(WriteConnectIdFile(&record, (dir / "no" / "file.xml").string(), clock), 42);
    EXPECT_EQ(ReadConnectIdFile("", &read, clock), MIF_ERR_ARGUMENT);
    EXPECT_EQ(ReadConnectIdFile(File(), nullptr, clock), MIF_ERR_ARGUMENT);
    EXPECT_EQ(ReadConnectIdFile((dir / "none.xml").string(), &read, clock), 43);
}

TEST_F(ConnectIdFileTest, ValueTexts)
{
    // The last three fields are compared only when the result is 0; in the rows that expect 43
    // they are fillers.
    struct Case {
        const char* what;
        SlotFile file;
        int32_t result;
        bool roll;
        bool asf;
        int32_t supportType;
    };
    // Starts from a default SlotFile and applies one change, so a row shows just what differs from
    // the file in the first case.
    auto with = [](auto change) {
        SlotFile file;
        change(file);
        return file;
    };
    // The two flags follow different rules. Roll is true for anything but "false", the empty text
    // included. ASF accepts no free text such as "yes", and when empty it takes the opposite of
    // roll: roll "false" with an empty ASF reads as false and true. An empty support type falls
    // back to 185, but 4294967296, which is 2 to the 32nd, does not fit 32 bits and fails the
    // read.
    const std::vector<Case> cases = {
        {"as written", SlotFile{}, 0, true, false, 3},
        {"empty roll bin reads true, empty ASF its opposite",
         with([](SlotFile& f) { f.roll = ""; f.asf = ""; }), 0, true, false, 3},
        {"roll bin false, empty ASF true", with([](SlotFile& f) { f.roll = "false"; f.asf = ""; }), 0, false, true, 3},
        {"any roll text but false is true", with([](SlotFile& f) { f.roll = "no"; }), 0, true, false, 3},
        {"empty support type is 185", with([](SlotFile& f) { f.supportType = ""; }), 0, true, false, 185},
        {"negative support type", with([](SlotFile& f) { f.supportType = "-12"; }), 0, true, false, -12},
        {"ASF yes", with([](SlotFile& f) { f.asf = "yes"; }), 43, false, false, 0},
        {"support type not a number", with([](SlotFile& f) { f.supportType = "3x"; }), 43, false, false, 0},
        {"support type out of range", with([](SlotFile& f) { f.supportType = "4294967296"; }), 43, false, false, 0},
    };
    platform::ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(File(), ConnectIdXml(c.file));
        ConnectIdentifier read;
        ASSERT_EQ(ReadConnectIdFile(File(), &read, clock), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(read.rollInputBin, c.roll);
        EXPECT_EQ(read.asfInputBin, c.asf);
        EXPECT_EQ(read.supportType, c.supportType);
    }
    // Unlike the support type, the time has no fallback for an empty text and takes no negative
    // number.
    for (const char* time : {"", "abc", "-1", "4294967296"}) {
        SCOPED_TRACE(time);
        std::string text = ConnectIdXml(SlotFile{});
        // Relies on the first "1000" in the sample text being the time. If the sample no longer
        // held it, find would return npos and replace would throw.
        text.replace(text.find("1000"), 4, time);
        WriteFile(File(), text);
        ConnectIdentifier read;
        EXPECT_EQ(ReadConnectIdFile(File(), &read, clock), 43);
    }
}

TEST_F(ConnectIdFileTest, TheLastEntryGivesTheValues)
{
    SlotFile first;
    SlotFile second;
    second.serial = "SECOND";
    std::string text = ConnectIdXml(first);
    const std::string secondItems = ConnectIdXml(second);
    // Cuts the second file's items block, from its opening tag up to but not including the root's
    // end tag, and puts it before the first file's root end tag. The result is one root with two
    // blocks, of which the later one must win.
    const size_t from = secondItems.find("<printer_connect_id_items>");
    const size_t to = secondItems.find("</printer_connect_id_info>");
    text.insert(text.find("</printer_connect_id_info>"), secondItems.substr(from, to - from));
    WriteFile(File(), text);
    ConnectIdentifier read;
    platform::ManualClock clock;
    ASSERT_EQ(ReadConnectIdFile(File(), &read, clock), 0);
    EXPECT_EQ(read.serialNumber, "SECOND");
}

TEST_F(ConnectIdFileTest, HeadHeightLockHeldOutsideTimesOutOnTheInjectedClock)
{
    const ConnectIdentifier record = Printer();
    platform::ManualClock clock;
    ASSERT_EQ(WriteConnectIdFile(&record, File(), clock), 0);

    // Another process holds the store's lock for as long as the test runs.
    const fs::path lockFile = platform::NamedLock::LockFileFor(kPrinterStoreMutexName);
    testsupport::ChildProcess holder;
    // Mode 'a' creates the lock file if it is missing and does not truncate it. The flush matters
    // because Python buffers output to a pipe, and "held" would otherwise stay in the buffer
    // during the sleep.
    ASSERT_TRUE(holder.Start({"python3", "-c",
                              "import fcntl, sys, time\n"
                              "f = open(sys.argv[1], 'a')\n"
                              "fcntl.flock(f, fcntl.LOCK_EX)\n"
                              "print('held', flush=True)\n"
                              "time.sleep(120)\n",
                              lockFile.string()}));
    // Waiting for this line makes sure the lock is taken before the read starts; without it the
    // read could win the race and succeed.
    ASSERT_EQ(holder.ReadLine(std::chrono::seconds(60)), "held");  // python may start slowly on a busy machine

    std::vector<std::string> logged;
    // The observer writes into a local vector by reference, so it must be taken out before the
    // vector goes away. The checks up to that point are EXPECTs, which do not return early, so the
    // reset is reached.
    SetAppLogObserverForTesting([&](int, const char* source, unsigned, const char*, const char*,
                                    const std::string& message) {
        logged.push_back(std::string(source) + ": " + message);
    });
    ConnectIdentifier read;
    // A marker that shows whether the failed read touched the head heights.
    read.headHeights = {{9, "before"}};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadConnectIdFile(File(), &read, clock), 43);
    SetAppLogObserverForTesting(nullptr);
    // Real time stays short while the manual clock records at least the full wait. Together the
    // two checks show that the timeout runs on the injected clock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_GE(clock.TotalSlept(), std::chrono::milliseconds(kPrinterStoreMutexWaitMs));
    EXPECT_EQ(logged, (std::vector<std::string>{"CConnectIdentifierInfo: mutex lock timedout"}));
    // A failed read does not leave the record as it was: the plain items are already filled in,
    // and only the head heights keep their old content. Callers must not take a record as
    // unchanged after 43.
    EXPECT_EQ(read.modelName, record.modelName) << "the items were read before the lock";
    EXPECT_EQ(read.headHeights, (std::map<int32_t, std::string>{{9, "before"}})) << "no head heights were read";

    // Ending the process closes its file, and the kernel then drops the flock. The same read now
    // succeeds and replaces the marker.
    holder.Stop();
    EXPECT_EQ(ReadConnectIdFile(File(), &read, clock), 0);
    EXPECT_EQ(read.headHeights, record.headHeights);
}

TEST_F(ConnectIdFileTest, HeadHeightNames)
{
    std::string text = ConnectIdXml(SlotFile{});
    // The third entry's key has a leading space and still reads as 1, so it collides with the
    // first and replaces "one" by "uno". The result has two entries, and the stale key 7 is gone.
    const std::string heights = "<head_height_name head_height=\"1\">one</head_height_name>"
                                "<head_height_name head_height=\"0\">zero</head_height_name>"
                                "<head_height_name head_height=\" 1\">uno</head_height_name>";
    text.insert(text.find("</printer_connect_id_items>"), heights);
    WriteFile(File(), text);
    std::map<int32_t, std::string> read{{7, "stale"}};
    ASSERT_EQ(ReadHeadHeightNames(File(), read), 0);
    EXPECT_EQ(read, (std::map<int32_t, std::string>{{0, "zero"}, {1, "uno"}}));

    // Saving replaces the whole set: the file held three head heights before and holds only the
    // new one after.
    ASSERT_EQ(SaveHeadHeightName(File(), {{5, "five"}}), 0);
    ASSERT_TRUE(xmltest::IsWellFormed(File()));
    EXPECT_EQ(xmltest::XmllintCount(File(), "//head_height_name"), 1);
    EXPECT_EQ(xmltest::Xmllint(File(), "string(//head_height_name[@head_height='5'])"), "five");

    // Keys must be whole numbers from 0 up. One bad key fails the whole read instead of being
    // skipped.
    for (const char* bad : {"-2", "x", ""}) {
        SCOPED_TRACE(bad);
        std::string badText = ConnectIdXml(SlotFile{});
        badText.insert(badText.find("</printer_connect_id_items>"),
                       std::string("<head_height_name head_height=\"") + bad + "\">n</head_height_name>");
        WriteFile(File(), badText);
        EXPECT_EQ(ReadHeadHeightNames(File(), read), 17);
    }
}

// --- convert-media-info.xml ----------------------------------------------------------

TEST_F(ConnectIdFileTest, ConvertMediaEntries)
{
    const std::string file = (dir / kConvertMediaInfoFileName).string();
    std::string value;
    EXPECT_EQ(ReadConvertMediaEntry(file, "a", value), 17) << "no file yet";

    // The first entry creates the file, root and version included; a missing file is an error only
    // for the reader.
    ASSERT_EQ(AddConvertMediaEntry(file, "a", "first"), 0);
    ASSERT_TRUE(xmltest::IsWellFormed(file));
    EXPECT_EQ(xmltest::Xmllint(file, "string(/convert_media_info/@value)"), "1.0.0");
    EXPECT_EQ(xmltest::XmllintCount(file, "/convert_media_info/convert_media_items/convert_media"), 1);

    ASSERT_EQ(AddConvertMediaEntry(file, "b", "second & more"), 0);
    // Adding an id that exists replaces its text, so after three calls there are two entries and a
    // single one for "a".
    ASSERT_EQ(AddConvertMediaEntry(file, "a", "replaced"), 0);
    ASSERT_TRUE(xmltest::IsWellFormed(file));
    EXPECT_EQ(xmltest::XmllintCount(file, "//convert_media[@id='a']"), 1);
    EXPECT_EQ(xmltest::XmllintCount(file, "//convert_media"), 2);
    EXPECT_EQ(xmltest::Xmllint(file, "string(//convert_media[@id='b'])"), "second & more");

    ASSERT_EQ(ReadConvertMediaEntry(file, "a", value), 0);
    EXPECT_EQ(value, "replaced");
    // Code 17 covers an unknown id as well as an empty id or an empty value. The marker shows that
    // a failed lookup does not clear the caller's string.
    value = "kept";
    EXPECT_EQ(ReadConvertMediaEntry(file, "c", value), 17);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(AddConvertMediaEntry(file, "", "v"), 17);
    EXPECT_EQ(AddConvertMediaEntry(file, "c", ""), 17);
    EXPECT_EQ(ReadConvertMediaEntry(file, "", value), 17);

    // A file that exists but cannot be parsed is not treated like a missing one: the call fails
    // instead of starting a new file over the old content.
    WriteFile(file, "not xml");
    EXPECT_EQ(AddConvertMediaEntry(file, "a", "v"), 17);
    EXPECT_EQ(ReadFile(file), "not xml") << "a failed write leaves the file";
}

}  // namespace
