// GNU tar as the outside reader and writer: it lists and extracts what we
// write, and we list and expand what it writes in ustar format.
#include <gtest/gtest.h>

#include <sstream>

#include "src/tarlib/tar_archive.h"
#include "tests/support/test_support.h"
#include "tests/tarlib/tar_test_support.h"

namespace {

namespace fs = std::filesystem;

using tartest::kMiniPopPatterns;

// Checks the tar code against GNU tar and Python's tarfile, so both programs must be installed. A
// test builds a small folder tree with fixed times, lets one side pack it and the other list or
// unpack it, and then compares names in order, tree snapshots and modification times. GnuList
// reads the verbose listing into Listed records for mode, size and time, while GnuNames gives
// plain names to hold against getArchivedPathList. Times set by hand come after the files are
// written, because adding an entry changes the time of its folder.
struct Listed {
    std::string mode;
    uint64_t size = 0;
    std::string time;
    std::string name;
    bool operator==(const Listed&) const = default;
};

// gtest finds this operator by argument lookup and prints readable fields when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Listed& item)
{
    return out << item.mode << " " << item.size << " " << item.time << " " << item.name;
}

// `tar -tvf --utc`: "-rw-rw-rw- 0/0 3 2023-11-14 22:13 miniPOP_x/HMN.xml"
std::vector<Listed> GnuList(const fs::path& tar)
{
    // UTC keeps the expected times independent of the machine's time zone, and the full time adds
    // seconds to the clock, as in 22:13:20.
    const auto result = testsupport::RunCommand({"tar", "--utc", "--full-time", "-tvf", tar.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<Listed> items;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Listed item;
        std::string owner, day, clock;
        // The owner is read only to step over it. Reading stops at blanks, so a name with a blank
        // would be cut short; the trees listed through here have none.
        fields >> item.mode >> owner >> item.size >> day >> clock >> item.name;
        item.time = day + " " + clock;
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> GnuNames(const fs::path& tar)
{
    const auto result = testsupport::RunCommand({"tar", "-tf", tar.string()});
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
}

TEST(TarGnuOracleTest, GnuTarListsAndExtractsOurArchives)
{
    testsupport::TempDir dir;
    const fs::path folder = tartest::MakeMiniPopFolder(dir / "src");
    tartest::PutFile(folder / "sub" / "big.bin", tartest::Content("big", 200000), 1500000000);
    tartest::PutFile(folder / "sub" / "empty.bin", "", 1500000001);
    // The subfolder gets its time after its two files exist, and the parent after the subfolder
    // exists. In the other order the writes would replace the times set here.
    tartest::SetMtimeSeconds(folder / "sub", 1400000000);
    tartest::SetMtimeSeconds(folder, 1690000000);
    const fs::path tar = dir / "ours.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);

    const std::vector<Listed> listed = GnuList(tar);
    // Ten entries are the folder, its six files, the subfolder and the two files in it.
    ASSERT_EQ(listed.size(), 10u);
    // 1690000000 seconds is 2023-07-22 04:26:40 in UTC. Folders are expected as rwx for everyone
    // and files as rw for everyone.
    EXPECT_EQ(listed[0], (Listed{"drwxrwxrwx", 0, "2023-07-22 04:26:40", "miniPOP_x/"}));
    EXPECT_EQ(listed[1], (Listed{"-rw-rw-rw-", fs::file_size(folder / "HMI1.xml"), "2023-11-14 22:13:20",
                                 "miniPOP_x/HMI1.xml"}));
    EXPECT_EQ(listed[7], (Listed{"drwxrwxrwx", 0, "2014-05-13 16:53:20", "miniPOP_x/sub/"}));
    EXPECT_EQ(listed[8], (Listed{"-rw-rw-rw-", 200000, "2017-07-14 02:40:00", "miniPOP_x/sub/big.bin"}));
    EXPECT_EQ(listed[9], (Listed{"-rw-rw-rw-", 0, "2017-07-14 02:40:01", "miniPOP_x/sub/empty.bin"}));
    std::vector<std::string> ourNames;
    ASSERT_EQ(tarlib::getArchivedPathList(tar.string(), &ourNames), 0);
    EXPECT_EQ(GnuNames(tar), ourNames);

    fs::create_directories(dir / "gnu");
    const auto extract = testsupport::RunCommand({"tar", "-xf", tar.string(), "-C", (dir / "gnu").string()});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_EQ(tartest::Snapshot(dir / "gnu"), tartest::Snapshot(dir / "src"));
    EXPECT_EQ(tartest::MtimeSeconds(dir / "gnu" / "miniPOP_x" / "sub" / "big.bin"), 1500000000);
    EXPECT_EQ(tartest::MtimeSeconds(dir / "gnu" / "miniPOP_x"), 1690000000);

    // The rewritten archive reads the same, in the new order.
    ASSERT_EQ(tarlib::remakeTarFile(tar.string(), tar.string(), kMiniPopPatterns, 1), 0);
    // The assignment empties the vector and yields it again, so the old names cannot mix with the
    // new list.
    ASSERT_EQ(tarlib::getArchivedPathList(tar.string(), &(ourNames = {})), 0);
    EXPECT_EQ(GnuNames(tar), ourNames);
    // Every folder whose name holds "miniPOP_" comes first.
    EXPECT_EQ(ourNames[1], "miniPOP_x/sub/");
    EXPECT_EQ(ourNames[2], "miniPOP_x/MIT.bin");
    // Files left from the first extraction would hide any that the rewritten archive lost.
    fs::remove_all(dir / "gnu");
    fs::create_directories(dir / "gnu");
    ASSERT_EQ(testsupport::RunCommand({"tar", "-xf", tar.string(), "-C", (dir / "gnu").string()}).exitCode, 0);
    EXPECT_EQ(tartest::Snapshot(dir / "gnu"), tartest::Snapshot(dir / "src"));
}

TEST(TarGnuOracleTest, WeExpandWhatGnuTarWritesInUstarFormat)
{
    testsupport::TempDir dir;
    const fs::path folder = tartest::MakeMiniPopFolder(dir / "src");
    // 70000 bytes fill 136 blocks of 512 and 368 bytes of another, so the reader must skip 144
    // bytes of padding to find the next header.
    tartest::PutFile(folder / "deep" / "er" / "file.bin", tartest::Content("deep", 70000));
    tartest::PutFile(folder / "empty.bin", "");
    const fs::path tar = dir / "gnu.tar";
    // The same tree is packed under two spellings. With a dot GNU tar writes names such as
    // ./miniPOP_x/, and these must be listed unchanged yet expand to the same places.
    for (const std::vector<std::string>& members : {std::vector<std::string>{"miniPOP_x"}, std::vector<std::string>{"."}}) {
        // The fixed time replaces the times on disk, so the time checks below can only pass with
        // values taken from the archive. Sorting by name makes the member order repeatable.
        const auto create = testsupport::RunCommand({"tar", "--format=ustar", "--owner=0", "--group=0",
                                                     "--mtime=@1600000000", "--sort=name", "-C",
                                                     (dir / "src").string(), "-cf", tar.string(), members[0]});
        ASSERT_EQ(create.exitCode, 0) << create.output;

        std::vector<std::string> names;
        ASSERT_EQ(tarlib::getArchivedPathList(tar.string(), &names), 0);
        EXPECT_EQ(names, GnuNames(tar));

        fs::remove_all(dir / "dst");
        fs::create_directories(dir / "dst");
        ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string()), 0) << members[0];
        EXPECT_EQ(tartest::Snapshot(dir / "dst"), tartest::Snapshot(dir / "src")) << members[0];
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "miniPOP_x" / "deep" / "er" / "file.bin"), 1600000000);
        // Creating er inside deep changes the time of deep, so the stored folder time has to be
        // applied after the contents are written.
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "miniPOP_x" / "deep"), 1600000000);
    }
}

// Archives made elsewhere: names outside ASCII make the two checksum sums
// differ (GNU tar and Python store the unsigned one), and a time before 1970
// is stored in base 256. Both tools' archives expand as they wrote them.
TEST(TarGnuOracleTest, ForeignArchivesWithNonAsciiNamesAndOldTimes)
{
    testsupport::TempDir dir;
    const fs::path folder = dir / "src" / "miniPOP_\xc3\xa9";
    tartest::PutFile(folder / "caf\xc3\xa9.xml", tartest::Content("cafe", 900));
    tartest::PutFile(folder / "\xe6\x97\xa5\xe6\x9c\xac" / "old.bin", tartest::Content("old", 40), -315619200);
    tartest::SetMtimeSeconds(folder / "\xe6\x97\xa5\xe6\x9c\xac", 1600000000);
    tartest::SetMtimeSeconds(folder, 1600000000);

    struct Maker {
        const char* name;
        std::vector<std::string> command;
        bool oldTime;  // the format can hold a time before 1970
    };
    const std::string source = (dir / "src").string();
    const std::string tar = (dir / "made.tar").string();
    const std::string python =
        "import sys, tarfile\n"
        "fmt = {'ustar': tarfile.USTAR_FORMAT, 'gnu': tarfile.GNU_FORMAT}[sys.argv[1]]\n"
        "with tarfile.open(sys.argv[3], 'w', format=fmt) as t:\n"
        "    t.add(sys.argv[2] + '/miniPOP_\\u00e9', 'miniPOP_\\u00e9', recursive=False)\n"
        "    t.add(sys.argv[2] + '/miniPOP_\\u00e9/caf\\u00e9.xml', 'miniPOP_\\u00e9/caf\\u00e9.xml')\n"
        "    if fmt == tarfile.GNU_FORMAT:\n"
        "        t.add(sys.argv[2] + '/miniPOP_\\u00e9/\\u65e5\\u672c', 'miniPOP_\\u00e9/\\u65e5\\u672c')\n";
    const Maker makers[] = {
        {"GNU tar, gnu format", {"tar", "--format=gnu", "--sort=name", "-C", source, "-cf", tar, "miniPOP_\xc3\xa9"}, true},
        {"Python, gnu format", {"python3", "-c", python, "gnu", source, tar}, true},
        {"Python, ustar format", {"python3", "-c", python, "ustar", source, tar}, false},
    };
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.name);
        const auto made = testsupport::RunCommand(maker.command);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::vector<std::string> names;
        ASSERT_EQ(tarlib::getArchivedPathList(tar, &names), 0);
        EXPECT_EQ(names, GnuNames(tar));
        fs::remove_all(dir / "dst");
        fs::create_directories(dir / "dst");
        ASSERT_EQ(tarlib::expandTarFile(tar, (dir / "dst").string()), 0);
        const fs::path expanded = dir / "dst" / "miniPOP_\xc3\xa9";
        EXPECT_EQ(testsupport::ReadFile(expanded / "caf\xc3\xa9.xml"), tartest::Content("cafe", 900));
        // The ustar archive has no old.bin at all, so there is no time to check.
        if (maker.oldTime) {
            EXPECT_EQ(tartest::MtimeSeconds(expanded / "\xe6\x97\xa5\xe6\x9c\xac" / "old.bin"), -315619200);
        }
    }
}

// A file from before 1970 is packed with its time in base 256, as tar packs
// it; GNU tar and Python read the time back, and so do we.
TEST(TarGnuOracleTest, TimesBefore1970ArePackedAsTarPacksThem)
{
    testsupport::TempDir dir;
    const fs::path folder = dir / "src" / "miniPOP_x";
    tartest::PutFile(folder / "old.bin", tartest::Content("old", 40), -315619200);
    // Past 2242, still within the nanosecond file clock's range.
    tartest::PutFile(folder / "far.bin", tartest::Content("far", 40), (int64_t{1} << 33) + 12345);
    tartest::SetMtimeSeconds(folder, 1600000000);
    const fs::path tar = dir / "ours.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);

    const std::vector<Listed> listed = GnuList(tar);
    // The folder comes first, then far.bin and old.bin, which puts the old file at place 2.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2], (Listed{"-rw-rw-rw-", 40, "1960-01-01 00:00:00", "miniPOP_x/old.bin"}));
    const auto python = testsupport::RunCommand(
        {"python3", "-c", "import sys, tarfile\nfor m in tarfile.open(sys.argv[1]): print(m.name, m.mtime)",
         tar.string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;
    EXPECT_NE(python.output.find("miniPOP_x/old.bin -315619200"), std::string::npos) << python.output;
    // 2^33 is 8589934592, and 12345 more gives 8589946937. Eleven octal digits end at 2^33 - 1, so
    // this time is too large for them, just as a negative one cannot be written in them.
    EXPECT_NE(python.output.find("miniPOP_x/far.bin 8589946937"), std::string::npos) << python.output;

    fs::create_directories(dir / "dst");
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string()), 0);
    EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "miniPOP_x" / "old.bin"), -315619200);
    EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "miniPOP_x" / "far.bin"), (int64_t{1} << 33) + 12345);
}

}  // namespace
