// The tar operations end to end: results of archiving and expanding, times,
// empty files, reproducible archives, and the rewrite in member order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "src/tarlib/tar_archive.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"
#include "tests/tarlib/tar_test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

namespace fs = std::filesystem;

using tartest::kMiniPopPatterns;

// A failed listing is recorded here but does not end the test, and whatever names were read are
// returned. The caller's comparison then fails as well, or passes if it expects no names.
std::vector<std::string> Names(const fs::path& tar)
{
    std::vector<std::string> names;
    EXPECT_EQ(tarlib::getArchivedPathList(tar.string(), &names), 0);
    return names;
}

TEST(TarArchiveTest, ArchivingResults)
{
    testsupport::TempDir dir;
    tartest::PutFile(dir / "full" / "a.bin", "a");
    // The empty folder lies two levels down, and its parent also holds b.bin. A check of the given
    // folder alone, or one satisfied by a file nearby, would miss it.
    fs::create_directories(dir / "withEmpty" / "sub" / "empty");
    tartest::PutFile(dir / "withEmpty" / "sub" / "b.bin", "b");
    fs::create_directories(dir / "empty");
    const std::string tar = (dir / "out.tar").string();

    EXPECT_EQ(tarlib::archiveTarFile(tar, {(dir / "full").string()}, ""), 0);
    // The same output path serves for the calls up to the one without targets, so these codes
    // depend on the targets: 4 for a path that does not exist, 6 for an empty folder at the top or
    // deeper down.
    EXPECT_EQ(tarlib::archiveTarFile(tar, {(dir / "missing").string()}, ""), 4);
    EXPECT_EQ(tarlib::archiveTarFile(tar, {(dir / "withEmpty").string()}, ""), 6);
    EXPECT_EQ(tarlib::archiveTarFile(tar, {(dir / "empty").string()}, ""), 6);
    // An empty target list and an empty archive name are both argument errors and give 1, unlike
    // an output folder that does not exist, which gives -1.
    EXPECT_EQ(tarlib::archiveTarFile(tar, {}, ""), 1);
    EXPECT_EQ(tarlib::archiveTarFile("", {(dir / "full").string()}, ""), 1);
    EXPECT_EQ(tarlib::archiveTarFile((dir / "no" / "such" / "out.tar").string(), {(dir / "full").string()}, ""), -1);
}

// Many targets with many files, as a whole media set is archived: the
// members come in target order, each target with its content, and expand
// to the tree again. A target that fails, in the first or the later half,
// fails the whole archive with the failure reported once and no archive
// written.
TEST(TarArchiveTest, ManyTargetsKeepTheirOrderAndReportTheirFailureOnce)
{
    testsupport::TempDir dir;
    std::vector<std::string> targets;
    std::vector<std::string> names;
    // Names run from m10 to m21, all with two digits, so target order and name order agree and the
    // expected list can be built while the files are written.
    for (int t = 0; t < 12; ++t) {
        const std::string target = "m" + std::to_string(10 + t);
        targets.push_back((dir / "set" / target).string());
        names.push_back(target + "/");
        for (int f = 0; f < 4; ++f) {
            const std::string file = target + "/f" + std::to_string(f) + ".bin";
            // Sizes differ from file to file within a target: m10/f0.bin is empty and m21/f3.bin
            // has 11000 + 21000 = 32000 bytes. The letter differs per target, so content that
            // lands under the wrong target shows in the snapshots.
            tartest::PutFile(dir / "set" / file, std::string(static_cast<size_t>(1000 * t + 7000 * f), char('a' + t)));
            names.push_back(file);
        }
    }
    const fs::path tar = dir / "set.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), targets, ""), 0);
    EXPECT_EQ(Names(tar), names);
    fs::create_directories(dir / "back");
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "back").string()), 0);
    EXPECT_EQ(tartest::Snapshot(dir / "back"), tartest::Snapshot(dir / "set"));

    // This must come after the round trip above, because the empty folder makes m20, at index 10,
    // fail from here on. The cases with a missing path therefore hold two failures, and the one at
    // the lower index (1 or 9) must decide the result.
    fs::create_directories(dir / "set" / "m20" / "hollow");
    struct Case {
        const char* what;
        size_t target;      // replaced by a missing path, or past the end: none
        int result;
        std::string message;
    };
    const Case cases[] = {
        {"missing in the first half", 1, 4, "createArchiveInfo() failed. targetPaths[1]:[" + (dir / "gone").string() + "]"},
        {"missing in the later half", 9, 4, "createArchiveInfo() failed. targetPaths[9]:[" + (dir / "gone").string() + "]"},
        {"empty folder in the later half", targets.size(), 6,
         "directory is empty. directory path is [" + (dir / "set" / "m20" / "hollow").string() + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faketransport::CapturedLog log;
        std::vector<std::string> broken = targets;
        // An index equal to the size leaves the list as it is, so in the last case the hollow
        // folder is the one cause of failure.
        if (c.target < broken.size()) broken[c.target] = (dir / "gone").string();
        const fs::path out = dir / "broken.tar";
        EXPECT_EQ(tarlib::archiveTarFile(out.string(), broken, ""), c.result);
        EXPECT_EQ(log.Count(c.message), 1);
        // The cases share this path, so an archive left behind by one would also show in the next.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Links in the tree are followed, as for the folder given: a link to a file
// archives the file's bytes, a link to a folder its content; what cannot be
// archived as a file or folder fails the whole archive.
TEST(TarArchiveTest, LinksAreFollowedAndOtherEntriesFail)
{
    testsupport::TempDir dir;
    tartest::PutFile(dir / "outside" / "kept.bin", "kept");
    tartest::PutFile(dir / "outside" / "deep" / "d.bin", "deep");
    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing. It returns void,
        // which ASSERT_EQ needs in the named pipe case; a failure there leaves the lambda, not the
        // test.
        void (*make)(const fs::path& folder, const fs::path& outside);
        int result;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"link to a file",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_symlink(outside / "kept.bin", folder / "link.bin");
         },
         0,
         {"t/", "t/a.bin", "t/link.bin"}},
        {"link to a folder",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_directory_symlink(outside / "deep", folder / "sub");
         },
         0,
         {"t/", "t/a.bin", "t/sub/", "t/sub/d.bin"}},
        {"dangling link",
         [](const fs::path& folder, const fs::path& outside) {
             fs::create_symlink(outside / "missing.bin", folder / "gone.bin");
         },
         -1,
         {}},
        {"named pipe",
         [](const fs::path& folder, const fs::path&) { ASSERT_EQ(::mkfifo((folder / "p").c_str(), 0600), 0); },
         255,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / "t";
        // remove_all deletes a link itself and not what it points to, so outside/ survives for the
        // next case while the folder starts again with a.bin alone.
        fs::remove_all(folder);
        tartest::PutFile(folder / "a.bin", "a");
        c.make(folder, dir / "outside");
        const fs::path tar = dir / "out.tar";
        fs::remove(tar);
        EXPECT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, ""), c.result);
        // The failing cases have an empty name list and no archive to read, so they end here.
        if (c.result != 0) continue;
        EXPECT_EQ(Names(tar), c.names);
        const fs::path back = dir / "back";
        fs::remove_all(back);
        fs::create_directories(back);
        ASSERT_EQ(tarlib::expandTarFile(tar.string(), back.string(), nullptr), 0);
        // This also holds where link.bin does not exist, so it can run for both link cases. The
        // two exists() checks below then pick the content that belongs to the case.
        EXPECT_FALSE(fs::is_symlink(back / "t" / "link.bin"));
        if (fs::exists(back / "t" / "link.bin")) {
            EXPECT_EQ(testsupport::ReadFile(back / "t" / "link.bin"), "kept");
        }
        if (fs::exists(back / "t" / "sub")) {
            EXPECT_EQ(testsupport::ReadFile(back / "t" / "sub" / "d.bin"), "deep");
        }
    }
}

TEST(TarArchiveTest, ListingsAreSortedSoArchivesAreReproducible)
{
    testsupport::TempDir dir;
    // Created in an order unlike the names'.
    const fs::path folder = tartest::MakeMiniPopFolder(dir.Path());
    tartest::PutFile(folder / "sub" / "z.bin", "z");
    tartest::PutFile(folder / "sub" / "a.bin", "a");
    // Adding sub/ and its files changed the folder times, including the one MakeMiniPopFolder had
    // set. They are fixed again after the last file is written, since any later creation would
    // move them.
    tartest::SetMtimeSeconds(folder / "sub", 1690000000);
    tartest::SetMtimeSeconds(folder, 1690000000);

    const fs::path first = dir / "first.tar", second = dir / "second.tar";
    ASSERT_EQ(tarlib::archiveTarFile(first.string(), {folder.string()}, "0101"), 0);
    // The second call names the same folder with a slash at the end. A path like that has an empty
    // last part, yet the member names must still start with miniPOP_x/ and the bytes must match.
    ASSERT_EQ(tarlib::archiveTarFile(second.string(), {folder.string() + "/"}, "0101"), 0);
    EXPECT_EQ(testsupport::ReadFile(first), testsupport::ReadFile(second));
    EXPECT_EQ(Names(first), (std::vector<std::string>{"miniPOP_x/", "miniPOP_x/HMI1.xml", "miniPOP_x/HMI2.xml",
                                                      "miniPOP_x/HMI3.xml", "miniPOP_x/HMN.xml", "miniPOP_x/MIT.bin",
                                                      "miniPOP_x/lut.bin", "miniPOP_x/sub/", "miniPOP_x/sub/a.bin",
                                                      "miniPOP_x/sub/z.bin"}));
}

TEST(TarArchiveTest, ExpandingGivesTheTreeBack)
{
    testsupport::TempDir dir;
    const fs::path folder = tartest::MakeMiniPopFolder(dir / "src");
    // 3 * 65536 + 17 is 196625 bytes, which leaves 17 bytes in the last 512-byte block and needs
    // padding. block.bin fills exactly two blocks and needs none.
    tartest::PutFile(folder / "sub" / "large.bin", tartest::Content("large", 3 * 65536 + 17));
    tartest::PutFile(folder / "sub" / "block.bin", tartest::Content("block", 1024));
    tartest::PutFile(folder / "empty.bin", "");
    const fs::path tar = dir / "out.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "0101"), 0);

    fs::create_directories(dir / "dst");
    std::vector<tarlib::ExpandedMember> list;
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string(), &list), 0);
    // Snapshot compares names and content but not times; the tests on times check those
    // separately.
    EXPECT_EQ(tartest::Snapshot(dir / "dst"), tartest::Snapshot(dir / "src"));
    // Members of size 0 are empty files.
    EXPECT_EQ(fs::file_size(dir / "dst" / "miniPOP_x" / "empty.bin"), 0u);
    // The list has one entry per member, folders included. The sizes are asserted first because
    // the lines below index into the list.
    ASSERT_EQ(list.size(), Names(tar).size());
    EXPECT_EQ(list[0].name, "miniPOP_x/");
    // The extension given to archiveTarFile is carried by the first header, here the folder's; the
    // members after it must have none.
    EXPECT_EQ(list[0].extension, "0101");
    for (size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].extension, "") << list[i].name;

    // Expanding again replaces the files.
    testsupport::WriteFile(dir / "dst" / "miniPOP_x" / "HMN.xml", "changed");
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string()), 0);
    EXPECT_EQ(tartest::Snapshot(dir / "dst"), tartest::Snapshot(dir / "src"));
}

// The archive of a fixed tree is the same to the byte, whatever way the
// data is copied: sizes around the block and the copy piece, headers and
// padding. The digest was taken before the copy moved into the kernel. The
// archive expands to the tree, and to the same tree again from another
// file system (the copy must not depend on both lying on one).
TEST(TarArchiveTest, ArchiveBytesArePinned)
{
    testsupport::TempDir dir;
    const fs::path folder = dir / "src" / "miniPOP_pin";
    // The sizes sit on, just below and just above 512 and 65536, along with an empty file and one
    // of 200000 bytes that spans several pieces of 65536.
    const size_t sizes[] = {0, 1, 511, 512, 513, 65535, 65536, 65537, 200000};
    int64_t mtime = 1600000000;
    // The time goes up by one per file, so f65536.bin, the seventh, gets 1600000006. That is the
    // value checked after expanding.
    for (size_t size : sizes) {
        const std::string name = "f" + std::to_string(size) + ".bin";
        tartest::PutFile(folder / "sub" / name, tartest::Content(name, size), mtime++);
    }
    tartest::PutFile(folder / "MIT.bin", tartest::Content("MIT", 4000), mtime++);
    // Folder times are set once the files exist, because creating a file changes the time of its
    // folder. They go into the headers, so leaving them to the clock would change the digest on
    // each run.
    tartest::SetMtimeSeconds(folder / "sub", 1500000000);
    tartest::SetMtimeSeconds(folder, 1400000000);
    const fs::path tar = dir / "out.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);

    const std::string bytes = testsupport::ReadFile(tar);
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    // The bytes are taken as unsigned char: a signed value above 127 would be extended with one
    // bits and alter the upper half of the digest.
    for (unsigned char c : bytes) {
        digest ^= c;
        digest *= 1099511628211ull;
    }
    // Twelve headers (two folders, MIT.bin and nine files) take 6144 bytes, the padded data 403968
    // and the two zero blocks 1024, which makes 411136. If the size holds and the digest does not,
    // the layout is intact and some field or content has changed.
    EXPECT_EQ(bytes.size(), 411136u);
    EXPECT_EQ(digest, 0x28c538ebb05d1bd6ull) << std::hex << "0x" << digest;

    // An ASSERT in here leaves the lambda but not the test, so the second target is still tried
    // after a failure on the first.
    auto expandsToTheTree = [&](const fs::path& target) {
        fs::create_directories(target);
        ASSERT_EQ(tarlib::expandTarFile(tar.string(), target.string()), 0) << target;
        EXPECT_EQ(tartest::Snapshot(target), tartest::Snapshot(dir / "src")) << target;
        EXPECT_EQ(tartest::MtimeSeconds(target / "miniPOP_pin" / "sub" / "f65536.bin"), 1600000006);
    };
    expandsToTheTree(dir / "dst");
    testsupport::SmallTmpfs other(4 << 20);
    // Where the small file system cannot be mounted the rest is skipped; the digest and the
    // expansion on the same disk have been checked by then.
    if (!other.Mounted()) GTEST_SKIP() << other.Reason();
    expandsToTheTree(other / "dst");
    // A full disk fails the expansion; it is not reported as done.
    fs::remove_all(other / "dst");
    fs::create_directories(other / "dst");
    ASSERT_TRUE(other.FillUp());
    // Any result but 0 will do, as it is the failure that matters here and not its code.
    EXPECT_NE(tarlib::expandTarFile(tar.string(), (other / "dst").string()), 0);
}

// The ustar time is seconds since 1970 in UTC, whatever the zone and its
// daylight saving.
TEST(TarArchiveTest, TimesAreUtcSecondsBothWays)
{
    // The zones are picked for their offsets: St. John's is half an hour off the full hour, and
    // Lord Howe shifts by half an hour and has its summer in the northern winter. A conversion
    // through local time would show in at least one of them.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
        testsupport::ScopedEnv tz("TZ", zone);
        // Changing TZ does not by itself make the C library's time zone state follow; tzset()
        // reads the variable again.
        tzset();
        testsupport::TempDir dir;
        const int64_t summer = 1688212800;  // 2023-07-01 12:00 UTC
        const int64_t winter = 1672574400;  // 2023-01-01 12:00 UTC
        tartest::PutFile(dir / "src" / "m" / "summer.bin", "s", summer);
        tartest::PutFile(dir / "src" / "m" / "winter.bin", "w", winter);
        // One day after the epoch, set after both files are in place. It is small enough that a
        // wrong offset is plain to see, and positive in every zone of the list.
        tartest::SetMtimeSeconds(dir / "src" / "m", 86400);
        const fs::path tar = dir / "t.tar";
        ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {(dir / "src" / "m").string()}, ""), 0);

        const std::string bytes = testsupport::ReadFile(tar);
        // The time field is 12 bytes of octal text at offset 136 of a header. The folder comes
        // first and has no data, so the header of summer.bin starts at 512; it precedes winter.bin
        // by name.
        EXPECT_EQ(std::stoll(bytes.substr(136, 12), nullptr, 8), 86400) << zone;
        EXPECT_EQ(std::stoll(bytes.substr(512 + 136, 12), nullptr, 8), summer) << zone;

        fs::create_directories(dir / "dst");
        ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string()), 0);
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "m" / "summer.bin"), summer) << zone;
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "m" / "winter.bin"), winter) << zone;
        // Two files were created in this folder while expanding, which moves its time to now, so
        // the member's time has to be in force after them.
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "m"), 86400) << zone;
    }
    // The loop's last TZ setting has gone out of scope, so the zone is read once more and does not
    // leak into later tests.
    tzset();
}

TEST(TarArchiveTest, ExpandingResults)
{
    testsupport::TempDir dir;
    const fs::path good = dir / "good.tar";
    testsupport::WriteFile(good, tartest::RawArchive({tartest::Member("m/").Type('5'), tartest::Member("m/a", "a")}));
    fs::create_directories(dir / "dst");
    testsupport::WriteFile(dir / "file", "");

    // The target folder has to exist beforehand: a missing one gives 4, the same as a missing
    // archive, and a plain file in its place gives 12. An empty name on either side is an argument
    // error, 1.
    struct Case {
        std::string archive;
        fs::path target;
        int result;
    } cases[] = {
        {good.string(), dir / "dst", 0},
        {good.string(), dir / "nowhere", 4},
        {good.string(), dir / "file", 12},
        {(dir / "missing.tar").string(), dir / "dst", 4},
        {"", dir / "dst", 1},
        {good.string(), "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarlib::expandTarFile(c.archive, c.target.string()), c.result) << c.archive << " → " << c.target;
    }
}

// Headers of folders and small members lie next to each other and are read
// several at a time; members may come back to a folder after others, and
// each must land in its own folder. Nineteen headers in a row run past more
// than one read.
TEST(TarArchiveTest, ExpandingFollowsFoldersAndHeadersInAnyOrder)
{
    testsupport::TempDir dir;
    using tartest::Member;
    // The data sizes vary how far apart the headers lie: "a/four" has no data, "c/five" fills one
    // block exactly, and the 700 bytes of "c/d/two" take two blocks, 324 bytes of them padding.
    std::vector<tartest::RawMember> members = {
        Member("a/").Type('5'),       Member("a/b/").Type('5'), Member("a/b/one", "1"),
        Member("c/").Type('5'),       Member("c/d/").Type('5'), Member("c/d/two", std::string(700, '2')),
        Member("a/b/three", "3"),     Member("a/four", ""),     Member("c/five", std::string(512, '5')),
        Member("a/b/e/").Type('5'),   Member("a/b/e/six", "6"), Member("seven", "7"),
    };
    // Empty members have no data blocks, so these headers follow each other without a gap: 19 *
    // 512 = 9728 bytes. The member after them goes back to a/b/, away from the folder used for the
    // whole run.
    for (int i = 0; i < 19; ++i) members.push_back(Member("c/d/n" + std::to_string(i), ""));
    members.push_back(Member("a/b/last", std::string(5000, 'L')));
    const fs::path tar = dir / "mixed.tar";
    testsupport::WriteFile(tar, tartest::RawArchive(members));

    std::vector<std::string> names;
    ASSERT_EQ(tarlib::getArchivedPathList(tar.string(), &names), 0);
    // Asserted and not just expected, because the loop below reads names[i] for every member.
    ASSERT_EQ(names.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(names[i], members[i].name);

    fs::create_directories(dir / "dst");
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), (dir / "dst").string()), 0);
    std::map<std::string, std::string> expected;
    for (const tartest::RawMember& member : members) {
        std::string name = member.name;
        // Folder members end in a slash while Snapshot gives folders without one, so it is cut off
        // before the lookup.
        if (name.back() == '/') {
            name.pop_back();
            expected[name] = "<dir>";
        } else {
            expected[name] = member.data;
        }
    }
    EXPECT_EQ(tartest::Snapshot(dir / "dst"), expected);
}

// An archive of many files, whose folders come back after others and one of
// which is named twice: every file gets its data and time, and every folder
// the time of the last member that names it, though files are created in it
// after that member. A member that cannot be created ends the expansion
// there, with every file before it complete and none behind it.
TEST(TarArchiveTest, ManyMembersExpandWithTheirTimesAndStopAtTheFirstThatCannotBeCreated)
{
    using tartest::Member;
    // Header times are octal text, so the decimal seconds used in this test are converted here;
    // strtoll with base 8 turns them back for the comparison below.
    auto octal = [](int64_t seconds) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%llo", static_cast<long long>(seconds));
        return std::string(digits);
    };
    std::vector<tartest::RawMember> members = {
        Member("./").Type('5').Mtime(octal(1100000000)),
        Member("a/").Type('5').Mtime(octal(1200000000)),
        Member("b/").Type('5').Mtime(octal(1300000000)),
        Member("a/c/").Type('5').Mtime(octal(1400000000)),
    };
    // The files go round a/, b/ and a/c/ in turn, so the folder changes with every member. File 0
    // is empty and file 59 has 17700 bytes.
    for (int i = 0; i < 60; ++i) {
        const char* folder = i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/" : "a/c/";
        members.push_back(Member(folder + std::to_string(i), std::string(static_cast<size_t>(300 * i), char('a' + i % 26)))
                              .Mtime(octal(1500000000 + i)));
    }
    // "./a/" names the same folder as "a/" above, and its later time must win. "b/late" then adds
    // a file to b/ after b/ was named, which must not disturb the time of b/.
    members.push_back(Member("./a/").Type('5').Mtime(octal(1600000000)));
    members.push_back(Member("b/late", "late").Mtime(octal(1700000000)));

    struct Case {
        const char* name;
        size_t brokenAt;  // where a member without its folder goes in; past the end: none
        int result;
    };
    // There are 66 members. In the broken case the extra one goes in at index 40, behind the four
    // folders and files 0 to 35, so those 36 files must exist and file 36 onwards must not.
    for (const Case& c : {Case{"whole", members.size(), 0}, Case{"broken", 40, 11}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::vector<tartest::RawMember> archived = members;
        if (c.brokenAt < archived.size()) {
            archived.insert(archived.begin() + static_cast<std::ptrdiff_t>(c.brokenAt), Member("missing/x", "x"));
        }
        testsupport::WriteFile(dir / "many.tar", tartest::RawArchive(archived));
        fs::create_directories(dir / "dst");
        ASSERT_EQ(tarlib::expandTarFile((dir / "many.tar").string(), (dir / "dst").string()), c.result);

        // The three folders are expected in both cases because their members come before the
        // break. "./" is the target itself, and Snapshot lists only what lies below its root.
        std::map<std::string, std::string> expected = {{"a", "<dir>"}, {"b", "<dir>"}, {"a/c", "<dir>"}};
        const size_t created = std::min(c.brokenAt, archived.size());
        for (size_t i = 0; i < created; ++i) {
            const tartest::RawMember& member = archived[i];
            if (member.name.back() == '/') continue;
            expected[member.name] = member.data;
            EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / member.name), std::strtoll(member.mtime.c_str(), nullptr, 8))
                << member.name;
        }
        EXPECT_EQ(tartest::Snapshot(dir / "dst"), expected);
        // Folder times are checked for the complete expansion alone; for one that stops early,
        // this test makes no demand on them.
        if (c.result != 0) continue;
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst"), 1100000000);
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "a"), 1600000000);
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "b"), 1300000000);
        EXPECT_EQ(tartest::MtimeSeconds(dir / "dst" / "a" / "c"), 1400000000);
    }
}

TEST(TarArchiveTest, MembersOfSizeZeroAndTimeZeroExpand)
{
    testsupport::TempDir dir;
    const fs::path tar = dir / "t.tar";
    // The time field may be a single digit or filled with eleven. Both mean 1970-01-01 00:00 UTC,
    // a valid time that must be set and not taken for a missing one.
    testsupport::WriteFile(tar, tartest::RawArchive({tartest::Member("empty.txt").Mtime("0"),
                                                     tartest::Member("also-empty").Mtime("00000000000")}));
    ASSERT_EQ(tarlib::expandTarFile(tar.string(), dir.Path().string()), 0);
    EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
    EXPECT_EQ(tartest::MtimeSeconds(dir / "empty.txt"), 0);
    EXPECT_EQ(tartest::MtimeSeconds(dir / "also-empty"), 0);
}

TEST(TarArchiveTest, ReadingTypeAndNames)
{
    testsupport::TempDir dir;
    const fs::path folder = tartest::MakeMiniPopFolder(dir.Path());
    const fs::path tar = dir / "t.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);
    std::string type;
    EXPECT_EQ(tarlib::getMinipopType(tar.string(), &type), 0);
    EXPECT_EQ(type, "010100A40102");
    // A missing archive gives 4, and an empty name or a null result pointer gives 1. The listing
    // below uses the same codes.
    EXPECT_EQ(tarlib::getMinipopType((dir / "missing.tar").string(), &type), 4);
    EXPECT_EQ(tarlib::getMinipopType("", &type), 1);
    EXPECT_EQ(tarlib::getMinipopType(tar.string(), nullptr), 1);
    std::vector<std::string> names;
    EXPECT_EQ(tarlib::getArchivedPathList((dir / "missing.tar").string(), &names), 4);
    EXPECT_EQ(tarlib::getArchivedPathList(tar.string(), nullptr), 1);

    // Only the two zero blocks: no members; without them nothing can be read.
    testsupport::WriteFile(dir / "zero.tar", std::string(1024, '\0'));
    EXPECT_EQ(tarlib::getArchivedPathList((dir / "zero.tar").string(), &names), 0);
    EXPECT_TRUE(names.empty());
    const std::string bytes = testsupport::ReadFile(tar);
    // The last 1024 bytes are the two zero blocks, so the cut archive still has every member
    // complete and lacks only its end.
    testsupport::WriteFile(dir / "cut.tar", bytes.substr(0, bytes.size() - 1024));
    EXPECT_EQ(tarlib::getArchivedPathList((dir / "cut.tar").string(), &names), -1);
    fs::create_directories(dir / "dst");
    EXPECT_EQ(tarlib::expandTarFile((dir / "cut.tar").string(), (dir / "dst").string()), -1);
    // The members in front of the cut are intact, yet none of them may be written: the missing end
    // must be found before the first one is created.
    EXPECT_TRUE(fs::is_empty(dir / "dst"));
}

TEST(TarRemakeTest, MembersFollowThePatternsAndTheFirstHeaderCarriesTheSortedSize)
{
    testsupport::TempDir dir;
    tartest::MakeMiniPopFolder(dir / "media");
    const fs::path tar = dir / "m.tar", sorted = dir / "sorted.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {(dir / "media" / "miniPOP_x").string()}, "010100A40102"), 0);
    ASSERT_EQ(tarlib::remakeTarFile(tar.string(), sorted.string(), kMiniPopPatterns, 1), 0);

    EXPECT_EQ(Names(sorted), (std::vector<std::string>{"miniPOP_x/", "miniPOP_x/MIT.bin", "miniPOP_x/HMI1.xml",
                                                       "miniPOP_x/HMI2.xml", "miniPOP_x/HMI3.xml", "miniPOP_x/HMN.xml",
                                                       "miniPOP_x/lut.bin"}));
    // The sorted size is where lut.bin's header starts.
    const std::string bytes = testsupport::ReadFile(sorted);
    uint64_t offset = 0;
    for (int member = 0; member < 6; ++member) {
        // Each step passes one header and its padded data, with the size read as octal text at
        // offset 124. The six members before lut.bin are the folder, MIT.bin, three HMI files and
        // HMN.xml: 6 * 512 + 3072 + 3 * 3584 + 3072 = 19968.
        offset += 512 + tartest::Padded(std::string(std::stoull(bytes.substr(offset + 124, 12), nullptr, 8), 'x')).size();
    }
    EXPECT_EQ(bytes.substr(offset, 17), "miniPOP_x/lut.bin");
    std::string reversed = std::to_string(offset);
    std::reverse(reversed.begin(), reversed.end());
    // The size is stored as decimal digits in reverse, 19968 as 86991. It starts at 358, which is
    // 346 plus the twelve characters of the extension given above.
    EXPECT_EQ(bytes.substr(358, reversed.size()), reversed);
    EXPECT_EQ(bytes.substr(366, 2), "01");
    std::string type;
    ASSERT_EQ(tarlib::getMinipopType(sorted.string(), &type), 0);
    // The type read back runs on from the extension into the reversed digits and stops before the
    // "01" at 366, as unused bytes in between are zero.
    EXPECT_EQ(type, "010100A40102" + reversed);

    // Same content per member, and the rewrite of a rewrite is the same.
    fs::create_directories(dir / "dst");
    ASSERT_EQ(tarlib::expandTarFile(sorted.string(), (dir / "dst").string()), 0);
    EXPECT_EQ(tartest::Snapshot(dir / "dst"), tartest::Snapshot(dir / "media"));
    // lut.bin matches no pattern and stays last, so a second rewrite finds the members already in
    // order and must arrive at the same size and bytes.
    ASSERT_EQ(tarlib::remakeTarFile(sorted.string(), (dir / "again.tar").string(), kMiniPopPatterns, 1), 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "again.tar"), bytes);
}

TEST(TarRemakeTest, AllMembersPlacedGiveTheWholeLength)
{
    testsupport::TempDir dir;
    tartest::PutFile(dir / "miniPOP_y" / "MIT.bin", std::string(600, 'm'));
    const fs::path tar = dir / "m.tar";
    // The extension has four characters here, not twelve, and the size must still be found at 358:
    // its place is fixed and does not follow the extension's length.
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {(dir / "miniPOP_y").string()}, "0101"), 0);
    ASSERT_EQ(tarlib::remakeTarFile(tar.string(), tar.string(), kMiniPopPatterns, 1), 0);
    // Two headers and 1024 bytes of data: 2048.
    EXPECT_EQ(testsupport::ReadFile(tar).substr(358, 8), std::string("8402\0\0\0\0", 8));
}

TEST(TarRemakeTest, SameSourceAndDestinationIsReplacedAtomically)
{
    testsupport::TempDir dir;
    tartest::MakeMiniPopFolder(dir / "media");
    const fs::path tar = dir / "m.tar";
    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {(dir / "media" / "miniPOP_x").string()}, "0101"), 0);
    const std::string original = testsupport::ReadFile(tar);

    // A write that fails half way leaves the archive as it was.
    platform::SetWriteFaultHookForTesting(
        [](const fs::path&, size_t offset, size_t) { return offset > 2048 ? ENOSPC : 0; });
    // Expected and not asserted, so that the hook is always removed on the next line. An early
    // return would leave it in force for later tests, whose writes beyond offset 2048 would fail
    // too.
    EXPECT_EQ(tarlib::remakeTarFile(tar.string(), tar.string(), kMiniPopPatterns, 1), -1);
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(testsupport::ReadFile(tar), original);
    // The two entries are media/ and m.tar; a third would be a temporary file left by the failed
    // or the finished rewrite.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2) << "no work file left";

    ASSERT_EQ(tarlib::remakeTarFile(tar.string(), tar.string(), kMiniPopPatterns, 1), 0);
    // Index 0 is the folder. MIT.bin right behind it shows that the rewrite took place, since the
    // original had HMI1.xml there.
    EXPECT_EQ(Names(tar)[1], "miniPOP_x/MIT.bin");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    EXPECT_FALSE(fs::exists(dir / "m.tar_"));
}

TEST(TarRemakeTest, Failures)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "zero.tar", std::string(1024, '\0'));
    tartest::PutFile(dir / "miniPOP_z" / "HMN.xml", "n");
    // A valid archive, so that the failure of the last call below comes from its destination
    // folder and not from its source.
    ASSERT_EQ(tarlib::archiveTarFile((dir / "m.tar").string(), {(dir / "miniPOP_z").string()}, ""), 0);

    EXPECT_EQ(tarlib::remakeTarFile((dir / "missing.tar").string(), (dir / "o.tar").string(), kMiniPopPatterns, 1), 4);
    // An archive of zero blocks lists without error as having no members, but a rewrite needs a
    // first header to carry the sorted size, so it fails.
    EXPECT_EQ(tarlib::remakeTarFile((dir / "zero.tar").string(), (dir / "o.tar").string(), kMiniPopPatterns, 1), -1);
    // A missing destination folder gives 4 here, whereas archiveTarFile returns -1 for it; callers
    // cannot treat the two codes alike.
    EXPECT_EQ(tarlib::remakeTarFile((dir / "m.tar").string(), (dir / "no" / "o.tar").string(), kMiniPopPatterns, 1), 4);
    EXPECT_FALSE(fs::exists(dir / "o.tar"));
}

}  // namespace
