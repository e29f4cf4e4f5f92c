/*
 * Exercises writing and reading whole files where a failure must not cost the old content. Most
 * tests follow one pattern: put a known file in a temporary folder, run a write or copy, then
 * compare bytes, mode bits and the number of entries left in the folder. The writer class goes
 * through Open or OpenAs, Write and Commit, and the target changes only at Commit. Errors come
 * back as errno values. Later tests cover writing in place, stamps that tell whether a file
 * changed, a truly full disk, and which paths are flushed. The write fault hook and the flush
 * switch outlive a single call, so tests put them back.
 */
#include "platform/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_stamp.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Gives the permission bits with setuid, setgid and sticky, the file type masked off. A failed
// stat gives -1, which equals no real mode, so a missing file fails the comparison instead of
// passing as mode 0. Links are followed.
int ModeOf(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Counts one level only. The iterator leaves out "." and ".." but not other hidden names, so a
// forgotten temporary file raises the count whatever it is called.
size_t EntriesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

class AtomicFileTest : public ::testing::Test {
protected:
    // The hook is global to the process. gtest runs TearDown even after a failed ASSERT, so a hook
    // set in one test cannot make the writes of the next one fail.
    void TearDown() override { platform::SetWriteFaultHookForTesting(nullptr); }
    TempDir dir;
};

TEST_F(AtomicFileTest, CreatesNewFileWithRequestedMode)
{
    auto file = dir / "new.bin";
    // The length is given because the string constructor would otherwise stop at the zero byte and
    // the test would write just "a".
    ASSERT_TRUE(platform::WriteFileAtomically(file, std::string("a\0b", 3), 0600));
    EXPECT_EQ(ReadFile(file), std::string("a\0b", 3));
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST_F(AtomicFileTest, ReplacementKeepsModeOfExistingFile)
{
    auto file = dir / "old.txt";
    testsupport::WriteFile(file, "old");
    ::chmod(file.c_str(), 0640);
    // The mode asked for, 0600, differs from the 0640 on disk, so the check below tells which of
    // the two won. The argument counts only for a file that is not there yet.
    ASSERT_TRUE(platform::WriteFileAtomically(file, "new", 0600));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file), 0640);
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFileAndLeavesNoTemporary)
{
    auto file = dir / "keep.txt";
    testsupport::WriteFile(file, "precious");
    // A full disk after the first 4 bytes.
    platform::SetWriteFaultHookForTesting(
        [](const std::filesystem::path&, size_t offset, size_t) { return offset >= 4 ? ENOSPC : 0; });

    platform::AtomicFileWriter writer(file);
    ASSERT_TRUE(writer.Open());
    // The first write starts at offset 0 and passes the hook. The second starts at offset 4, where
    // the hook answers ENOSPC.
    EXPECT_TRUE(writer.Write("1234"));
    EXPECT_FALSE(writer.Write("5678"));
    EXPECT_EQ(writer.Error(), ENOSPC);
    // Commit has to refuse once a Write has failed; otherwise "1234" alone would replace the old
    // content.
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(ReadFile(file), "precious");
    // The writer is still in scope here, so the temporary file must be gone after the failed
    // Commit and not just after the destructor.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST_F(AtomicFileTest, UncommittedWriterChangesNothing)
{
    auto file = dir / "keep.txt";
    testsupport::WriteFile(file, "precious");
    {
        // The inner block ends the writer's life without a Commit. Its destructor has to drop the
        // half-written data, which the entry count below confirms.
        platform::AtomicFileWriter writer(file);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("half"));
    }
    EXPECT_EQ(ReadFile(file), "precious");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST_F(AtomicFileTest, NamedTemporaryIsCreatedExclusivelyAndRenamedOver)
{
    auto file = dir / "log";
    testsupport::WriteFile(file, "old");
    ::chmod(file.c_str(), 0640);
    {
        // A name that is taken is refused and the taken file is left alone.
        testsupport::WriteFile(dir / "log.001", "other");
        platform::AtomicFileWriter writer(file);
        EXPECT_FALSE(writer.OpenAs(dir / "log.001"));
        EXPECT_EQ(writer.Error(), EEXIST);
        EXPECT_EQ(ReadFile(dir / "log.001"), "other");
    }
    {
        platform::AtomicFileWriter writer(file);
        // The folder "sub" does not exist, yet the error is EXDEV and not ENOENT: a temporary name
        // outside the target's own folder is refused for that reason alone. A rename is atomic
        // only within one file system, and the same folder is how that is kept.
        EXPECT_FALSE(writer.OpenAs(dir / "sub" / "log.002"));
        EXPECT_EQ(writer.Error(), EXDEV);
    }
    platform::AtomicFileWriter writer(file);
    ASSERT_TRUE(writer.OpenAs(dir / "log.002"));
    // A temporary opened under a given name can be seen in the folder while it is being filled.
    // Commit renames it, so the name is gone afterwards without a separate removal.
    EXPECT_TRUE(std::filesystem::exists(dir / "log.002"));
    ASSERT_TRUE(writer.Write("new"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(file), "new");
    // The mode of the replaced file is carried over on this path too, as with the plain Open.
    EXPECT_EQ(ModeOf(file), 0640);
    EXPECT_FALSE(std::filesystem::exists(dir / "log.002"));
}

TEST_F(AtomicFileTest, RefusesMissingFolderAndFolderTarget)
{
    int error = 0;
    // Missing parent folders are not created on the way; the caller has to make them first.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "missing" / "x", "x", 0644, &error));
    EXPECT_EQ(error, ENOENT);
    std::filesystem::create_directory(dir / "sub");
    // An existing folder is no valid target, even an empty one. The error variable still holds
    // ENOENT from above, so EISDIR shows that the second call set it.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "sub", "x", 0644, &error));
    EXPECT_EQ(error, EISDIR);
}

TEST_F(AtomicFileTest, ReadWholeFile)
{
    // An absent file gives no value, while an empty file gives an empty string. Callers can tell
    // the two apart, and the comparison with std::string() below fails if no value comes back.
    EXPECT_FALSE(platform::ReadWholeFile(dir / "absent").has_value());
    testsupport::WriteFile(dir / "empty", "");
    EXPECT_EQ(platform::ReadWholeFile(dir / "empty"), std::string());
    // One MiB with a zero byte at 12345 catches a reader that takes the content for a C string or
    // stops after a first short chunk.
    std::string big(1 << 20, 'x');
    big[12345] = '\0';
    testsupport::WriteFile(dir / "big", big);
    EXPECT_EQ(platform::ReadWholeFile(dir / "big"), big);

    // A file that tells no size (a pipe) is read to its end all the same.
    const std::filesystem::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing waits until somebody opens it for reading, so both ends in one
    // thread would hang. The 3 MiB also exceed what a pipe holds by default, which makes the
    // writer wait for the reader again and again.
    std::thread writer([&] { testsupport::WriteFile(pipe, big + big + big); });
    EXPECT_EQ(platform::ReadWholeFile(pipe), big + big + big);
    // The thread uses pipe and big by reference, so it has to end before they go out of scope.
    // Destroying a thread that was not joined would also end the program.
    writer.join();
}

// Through a link the file it leads to is replaced and the link stays: a
// linked file must not turn into a private copy beside its link.
TEST_F(AtomicFileTest, LinkedTargetIsUpdatedAndLinkStays)
{
    std::filesystem::create_directory(dir / "real");
    testsupport::WriteFile(dir / "real" / "file", "old");
    ::chmod((dir / "real" / "file").c_str(), 0640);
    // The relative text is resolved from the folder that holds the link, not from the working
    // directory. "chain" leads to "relative" and from there to real/file, while "dangling" names a
    // file that does not exist yet.
    std::filesystem::create_symlink("real/file", dir / "relative");
    std::filesystem::create_symlink(dir / "relative", dir / "chain");
    std::filesystem::create_symlink(dir / "real" / "later", dir / "dangling");

    struct Case {
        const char* link;
        const char* written;
        std::filesystem::path real;
    } cases[] = {
        {"relative", "through a relative link", dir / "real" / "file"},
        {"chain", "through two links", dir / "real" / "file"},
        {"dangling", "made where the link points", dir / "real" / "later"},
    };
    // The cases build on each other: the first two write the same real file, and the last one
    // creates real/later, which the copy below uses as its source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(platform::WriteFileAtomically(dir / c.link, c.written, 0600));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / c.link));
        EXPECT_EQ(ReadFile(c.real), c.written);
    }
    // Still 0640 after two writes that asked for 0600, so the mode is taken from the file at the
    // end of the links.
    EXPECT_EQ(ModeOf(dir / "real" / "file"), 0640);
    ASSERT_TRUE(platform::CopyFileAtomically(dir / "real" / "later", dir / "chain"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain"));
    EXPECT_EQ(ReadFile(dir / "real" / "file"), "made where the link points");
    // Just "file" and "later": no temporary file stays behind in the folder the links lead to.
    EXPECT_EQ(EntriesIn(dir / "real"), 2u);

    // Each link names the other, so following them never reaches a file. The write has to give up
    // with ELOOP instead of running on.
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    int error = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "loop-a", "x", 0644, &error));
    EXPECT_EQ(error, ELOOP);
}

// In a folder that others share, their link under a name that this user
// writes or reads leads nowhere: the write fails with ELOOP and the read
// finds nothing, and the file it points at stays as it was.
TEST_F(AtomicFileTest, AnotherUsersLinkIsNeitherWrittenNorReadThrough)
{
    testsupport::WriteFile(dir / "private", "mine");
    // The link must belong to another user, and giving a file away takes root. Without that the
    // test is skipped, as a link of one's own is followed and would prove nothing here.
    if (!testsupport::PlantOtherUsersLink(dir / "private", dir / "planted"))
        GTEST_SKIP() << "only root can plant another user's link";
    int error = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "planted", "overwritten", 0644, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(platform::CopyFileAtomically(dir / "private", dir / "planted", 0644, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(platform::ReadWholeFile(dir / "planted"), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "private"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "planted"));
}

TEST_F(AtomicFileTest, FileFilledByNameIsWhatCommitMovesOver)
{
    testsupport::WriteFile(dir / "target", "old");
    platform::AtomicFileWriter writer(dir / "target");
    ASSERT_TRUE(writer.Open());
    // An outside writer that replaces the file rather than writing into it.
    ASSERT_TRUE(platform::WriteFileAtomically(writer.TempPath(), "filled by name"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(dir / "target"), "filled by name");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST_F(AtomicFileTest, CopyRefusesFolderAndMissingSource)
{
    testsupport::WriteFile(dir / "target", "old");
    int error = 0;
    EXPECT_FALSE(platform::CopyFileAtomically(dir / "absent", dir / "target", 0644, &error));
    EXPECT_EQ(error, ENOENT);
    // Opening a folder for reading can succeed on POSIX systems, so a folder as source needs its
    // own refusal. The target must keep "old" after both failures.
    EXPECT_FALSE(platform::CopyFileAtomically(dir.Path(), dir / "target", 0644, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(ReadFile(dir / "target"), "old");
}

// A file written where it lies keeps its inode and mode whatever it held
// before: longer bytes are cut off, shorter ones grown.
TEST_F(AtomicFileTest, OverwriteKeepsTheFileAndItsModeAndCutsTheRest)
{
    struct Case {
        const char* name;
        // No value means that the file does not exist before the call, which is different from an
        // existing empty file.
        std::optional<std::string> before;
        std::string bytes;
    };
    // The length 18 is 6 for "longer", 1 for the zero byte and 11 for "with a zero". Without it
    // the bytes would end at the zero.
    const Case cases[] = {
        {"missing", std::nullopt, "new"},
        {"longer before", std::string("a much longer old content"), "short"},
        {"shorter before", std::string("ab"), std::string("longer\0with a zero", 18)},
        {"emptied", std::string("old"), ""},
    };
    // The umask can be read only by setting it, so it is set to 0 and put back at once. The value
    // is needed to work out the mode of a newly created file.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        ino_t inode = 0;
        if (c.before) {
            testsupport::WriteFile(file, *c.before);
            ::chmod(file.c_str(), 0640);
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            inode = info.st_ino;
        }
        // Starts at -1 so that the 0 expected below proves that a successful call writes the error
        // too.
        int error = -1;
        ASSERT_TRUE(platform::OverwriteFile(file, c.bytes, 0600, &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(ReadFile(file), c.bytes);
        // An existing file keeps 0640 although 0600 is asked for. A new one gets 0600 less the
        // umask bits; with a umask of 022 that is still 0600.
        EXPECT_EQ(ModeOf(file), c.before ? 0640 : static_cast<int>(0600 & ~umask));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        if (c.before) {
            // The same inode means that the bytes went into the file itself. A replacement by
            // rename would show a different one and cut off other hard links.
            EXPECT_EQ(info.st_ino, inode);
        }
    }
    // One file for each case and nothing else, so no temporary file was left beside them.
    EXPECT_EQ(EntriesIn(dir.Path()), std::size(cases));
}

TEST_F(AtomicFileTest, OverwriteRefusesFolderAndFifoAndReportsAFailedWrite)
{
    int error = 0;
    EXPECT_FALSE(platform::OverwriteFile(dir.Path(), "x", 0644, &error));
    EXPECT_EQ(error, EISDIR);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No reader: refused at once instead of waiting for one.
    EXPECT_FALSE(platform::OverwriteFile(fifo, "x", 0644, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(platform::OverwriteFile(dir / "absent" / "file", "x", 0644, &error));
    EXPECT_EQ(error, ENOENT);

    const auto file = dir / "full";
    // The hook answers ENOSPC at every offset, so the very first write fails and the error has to
    // reach the caller.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_FALSE(platform::OverwriteFile(file, "data", 0644, &error));
    EXPECT_EQ(error, ENOSPC);
}

// On a disk that fills up, the writes and copies fail and the file they
// would replace stays byte for byte; no temporary file is left.
// Readers that keep what they read look at the stamp: a replacement of the
// same size within one clock tick must still show.
TEST_F(AtomicFileTest, StampShowsReplacementAndRemoval)
{
    const auto file = dir / "settings.ini";
    EXPECT_FALSE(platform::StampOf(file).present);
    ASSERT_TRUE(platform::WriteFileAtomically(file, "a=1\n"));
    const platform::FileStamp first = platform::StampOf(file);
    EXPECT_TRUE(first.present);
    // Two looks at an untouched file must be equal, or a reader that compares stamps would load it
    // again each time.
    EXPECT_EQ(platform::StampOf(file), first);
    ASSERT_TRUE(platform::WriteFileAtomically(file, "a=2\n"));
    EXPECT_NE(platform::StampOf(file), first);
    std::filesystem::remove(file);
    // A file that is gone gives the default stamp, so one comparison covers both change and
    // removal.
    EXPECT_EQ(platform::StampOf(file), platform::FileStamp{});
}

// A stamp is settled when a further change would surely show in its times. Time stamps are coarse,
// so a file changed a moment ago could change again and keep the same times. The cases put 20 ms
// on the unsettled side and 500 ms on the settled one. Times on a whole second may come from a
// file system that keeps no fractions: there one second is too short and ten are enough.
TEST(FileStampTest, SettledOnlyWellAfterTheLastChange)
{
    constexpr int64_t kS = 1000000000;
    constexpr int64_t kMs = 1000000;
    const auto stamp = [](int64_t modified, int64_t changed) {
        platform::FileStamp made;
        made.present = true;
        made.size = 10;
        made.modifiedNs = modified;
        made.changedNs = changed;
        return made;
    };
    // The 123 ms keep base off a whole second, so these cases do not fall under the longer wait.
    // The value, about 1.7e18, fits into int64_t, whose limit is about 9.2e18.
    const int64_t base = 1700000000 * kS + 123 * kMs;
    // Both times count. With the content time one second back but the status changed 20 ms ago,
    // the stamp is unsettled. A content time one second ahead is unsettled at 500 ms, as it still
    // lies in the future.
    struct Case {
        const char* what;
        platform::FileStamp stamp;
        int64_t now;
        bool settled;
    } cases[] = {
        {"just changed", stamp(base, base), base + kMs, false},
        {"within a tick", stamp(base, base), base + 20 * kMs, false},
        {"long ago", stamp(base, base), base + 500 * kMs, true},
        {"content older, status changed now", stamp(base - kS, base), base + 20 * kMs, false},
        {"times set ahead of the clock", stamp(base + kS, base), base + 500 * kMs, false},
        {"clock behind the file", stamp(base, base), base - kS, false},
        {"whole seconds, one second on", stamp(1700000000 * kS, 1700000000 * kS), 1700000001 * kS, false},
        {"whole seconds, long ago", stamp(1700000000 * kS, 1700000000 * kS), 1700000010 * kS, true},
        {"no file", platform::FileStamp{}, base + 10 * kS, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::StampSettled(c.stamp, c.now), c.settled) << c.what;

    TempDir dir;
    testsupport::WriteFile(dir / "fresh", "x");
    const platform::FileStamp fresh = platform::StampOf(dir / "fresh");
    EXPECT_FALSE(platform::StampSettled(fresh, platform::WallClockNs()));
    // The time is passed in, so ten seconds can go by without the test waiting for them.
    EXPECT_TRUE(platform::StampSettled(fresh, platform::WallClockNs() + 10 * kS));
    // A read gives the stamp of what it read.
    platform::FileStamp read;
    EXPECT_EQ(platform::ReadWholeFile(dir / "fresh", read), "x");
    EXPECT_EQ(read, fresh);
    // The stamp held a present file from the read before, so this shows that a failed read clears
    // it.
    EXPECT_FALSE(platform::ReadWholeFile(dir / "absent", read));
    EXPECT_FALSE(read.present);
}

TEST(AtomicFileFullDiskTest, PreviousFileSurvivesFullDisk)
{
    // Needs room for the old and the new file at once, since a replacement holds both until the
    // rename: 20000 + 65536 = 85536 bytes of 131072.
    testsupport::SmallTmpfs disk(128 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    std::string previous(20000, '\0');
    // A changing pattern instead of one repeated byte, so that a zeroed or partly overwritten file
    // cannot pass for the old one.
    for (size_t i = 0; i < previous.size(); ++i) previous[i] = static_cast<char>(i * 7);
    testsupport::WriteFile(disk / "backup.amb", previous);
    TempDir source;
    testsupport::WriteFile(source / "big", std::string(64 * 1024, 'n'));
    ASSERT_TRUE(disk.FillUp());

    int error = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(disk / "backup.amb", std::string(64 * 1024, 'n'), 0644, &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadFile(disk / "backup.amb"), previous);
    EXPECT_FALSE(platform::CopyFileAtomically(source / "big", disk / "backup.amb", 0644, &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(ReadFile(disk / "backup.amb"), previous);
    EXPECT_EQ(EntriesIn(disk.Path()), 2u);  // the file and the filler

    disk.Free();
    // The same copy succeeds once the filler is gone, which shows that the lack of space caused
    // the failures above.
    ASSERT_TRUE(platform::CopyFileAtomically(source / "big", disk / "backup.amb"));
    EXPECT_EQ(ReadFile(disk / "backup.amb"), std::string(64 * 1024, 'n'));
}

}  // namespace

// Work files below a folder of the temporary folder are not worth a wait
// for the disk; a file the user put in the temporary folder itself, and
// anything elsewhere, is.
TEST(AtomicFileFlushTest, OnlyWorkFoldersBelowTheTemporaryFolderSkipTheFlush)
{
    testsupport::ScopedEnv tmp("TMPDIR", "/var/tvl-tmp/");
    // The path is judged after ".." is resolved, so work.dir/../backup.amb counts as lying
    // directly in the temporary folder. "/var/tvl-tmpx" begins with the same letters but is
    // another folder, so comparing text alone would be wrong. A relative path is flushed.
    const struct {
        const char* file;
        bool flushed;
    } cases[] = {
        {"/var/tvl-tmp/work.dir/media.tar", false},
        {"/var/tvl-tmp/work.dir/sub/media.tar", false},
        {"/var/tvl-tmp/work.dir/../backup.amb", true},  // the temporary folder itself
        {"/var/tvl-tmp/backup.amb", true},
        {"/var/tvl-tmpx/work.dir/media.tar", true},
        {"/var/backup.amb", true},
        {"relative/work.dir/media.tar", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FlushesToDisk(c.file), c.flushed) << c.file;

    // The switch overrides the path rules for the whole process, so it is turned on again for the
    // tests that follow.
    platform::SetFlushToDisk(false);
    EXPECT_FALSE(platform::FlushesToDisk("/var/backup.amb"));
    platform::SetFlushToDisk(true);
}
