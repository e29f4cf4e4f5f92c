// The media package container: the byte transform in both directions on
// files and in memory, its refusals, and a backup container made from a
// media folder and read back through the MiniPOP bindings.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "platform/atomic_file.h"
#include "tests/media_files/media_files_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class PackageTransformTest : public mediafiles::MediaFilesTest {};

std::string EveryByte()
{
    std::string bytes;
    // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST_F(PackageTransformTest, TablesArePermutationsAndReadingUndoesWriting)
{
    const std::string all = EveryByte();
    const std::string written = TransformPackageBytes(all, true);
    // If two bytes mapped to the same value the set would hold fewer than 256 entries, and reading
    // could not tell them apart again.
    EXPECT_EQ(std::set<char>(written.begin(), written.end()).size(), 256u);
    EXPECT_NE(written, all);
    EXPECT_EQ(TransformPackageBytes(written, false), all);
    // Writing reverses: the first byte written comes from the last byte.
    EXPECT_EQ(written[0], TransformPackageBytes(std::string(1, all.back()), true)[0]);
}

TEST_F(PackageTransformTest, FilesRoundTripAndKeepTheirLength)
{
    // Odd and even lengths: the middle byte of an odd file is mapped alone.
    for (const std::string& content : {std::string("\x7f"), std::string("\x01\xfe"), EveryByte(),
                                       EveryByte() + std::string(70000, '\0') + "end"}) {
        // The contents are 1, 2, 256 and 70259 bytes long, so odd and even lengths both occur and
        // the last one is larger than 64 KiB. Both transforms work in place on this one path.
        const fs::path file = dir / "package.am1x";
        WriteFile(file, content);
        ASSERT_EQ(TransformPackageForWriting(file.string()), PackageTransformOutcome::Done);
        const std::string stored = ReadFile(file);
        EXPECT_EQ(stored.size(), content.size());
        // Ties the file version to the in-memory one, so that a mistake made alike in both file
        // directions would still show.
        EXPECT_EQ(stored, TransformPackageBytes(content, true));
        ASSERT_EQ(TransformPackageForReading(file.string()), PackageTransformOutcome::Done);
        EXPECT_EQ(ReadFile(file), content);
    }
}

TEST_F(PackageTransformTest, RefusalsLeaveTheFileAsItWas)
{
    const fs::path empty = dir / "empty.amb";
    WriteFile(empty, "");
    // Both directions share a signature, so one loop can hold them to the same refusals: an empty
    // file stays empty, and a missing one is not created by the attempt to open it.
    for (bool writing : {true, false}) {
        const auto transform = writing ? TransformPackageForWriting : TransformPackageForReading;
        EXPECT_EQ(transform(empty.string()), PackageTransformOutcome::Empty);
        EXPECT_EQ(fs::file_size(empty), 0u);
        EXPECT_EQ(transform((dir / "missing.amb").string()), PackageTransformOutcome::CannotOpen);
        EXPECT_FALSE(fs::exists(dir / "missing.amb"));
    }

    // A full disk at the rewrite is reported and the old bytes stay.
    const fs::path file = dir / "full.am1x";
    WriteFile(file, "archive bytes");
    // The hook answers each write it is asked about with "no space left". It is not tied to the
    // fixture, so it must be cleared by hand, or later writes would fail as well.
    platform::SetWriteFaultHookForTesting([](const fs::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_EQ(TransformPackageForWriting(file.string()), PackageTransformOutcome::WriteFailed);
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadFile(file), "archive bytes");
}

// The copy read a piece at a time is the in-memory transform of the whole
// file, for lengths around the piece size too; the source stays.
TEST_F(PackageTransformTest, CopyForReadingMatchesTheWholeTransform)
{
    constexpr size_t kPiece = 64 * 1024;
    std::string varied;
    // The first term repeats after 256 bytes, so on its own it would make all 64 KiB pieces alike.
    // The second term shifts it: byte 0 is 0, while byte 65536 is 65536 / 251 = 261, cut to 5.
    // Pieces swapped or read twice therefore give a different result.
    for (size_t i = 0; i < 3 * kPiece + 7; ++i) varied.push_back(static_cast<char>((i * 131 + i / 251) & 0xFF));
    const fs::path source = dir / "backup.amb";
    const fs::path target = dir / "work" / "mif.am1x";
    // The target lies in a subfolder of its own, which has to exist before the older copy can be
    // written there.
    fs::create_directories(target.parent_path());
    for (const size_t length : {size_t{1}, size_t{2}, size_t{255}, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece,
                                varied.size()}) {
        SCOPED_TRACE(length);
        const std::string container = varied.substr(0, length);
        WriteFile(source, container);
        // Longer than the first two containers, so a copy that overwrote without truncating would
        // leave a visible tail.
        WriteFile(target, "an older, longer working copy that must go");
        ASSERT_EQ(TransformPackageCopyForReading(source.string(), target.string()), PackageTransformOutcome::Done);
        EXPECT_EQ(ReadFile(target), TransformPackageBytes(container, false));
        EXPECT_EQ(ReadFile(source), container);
        // The working copy is readable and writable by its owner alone, 0600, whatever the older
        // file's mode was. The mask leaves only the ordinary permission bits to compare.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(PackageTransformTest, CopyForReadingRefusalsLeaveTheTargetAsItWas)
{
    // The same target stands through all four refusals, so the one check of its content at the end
    // covers each of them.
    const fs::path target = dir / "mif.am1x";
    WriteFile(target, "kept");
    WriteFile(dir / "empty.amb", "");
    EXPECT_EQ(TransformPackageCopyForReading((dir / "empty.amb").string(), target.string()),
              PackageTransformOutcome::Empty);
    EXPECT_EQ(TransformPackageCopyForReading((dir / "missing.amb").string(), target.string()),
              PackageTransformOutcome::CannotOpen);
    // A folder needs its own case: on POSIX systems opening one for reading can succeed, and only
    // the later read fails.
    EXPECT_EQ(TransformPackageCopyForReading(dir.Path().string(), target.string()),
              PackageTransformOutcome::CannotOpen);
    WriteFile(dir / "backup.amb", "archive bytes");
    // Set only after the source has been written, so that the fault meets the copy and not the
    // preparation.
    platform::SetWriteFaultHookForTesting([](const fs::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_EQ(TransformPackageCopyForReading((dir / "backup.amb").string(), target.string()),
              PackageTransformOutcome::WriteFailed);
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadFile(target), "kept");
    EXPECT_FALSE(fs::exists(dir / "missing.amb"));
}

TEST_F(PackageTransformTest, BackupTypeText)
{
    // The product id takes four hexadecimal digits after "0400" and the version two decimal ones:
    // 12 stays "12", not "0C". An id of 0x10000 would need a fifth digit and a version of 100 a
    // third, so both give an empty text instead of a shifted one.
    EXPECT_EQ(MakeBackupTypeText(0x9B02, 3), "04009B0203");
    EXPECT_EQ(MakeBackupTypeText(0x04A4, 12), "040004A412");
    EXPECT_EQ(MakeBackupTypeText(0x10000, 3), "");
    EXPECT_EQ(MakeBackupTypeText(0x9B02, 100), "");
}

TEST_F(PackageTransformTest, BackupContainerReadsBackThroughTheMiniPopBindings)
{
    const fs::path source = dir / "source";
    fs::create_directories(source);
    WriteFile(source / "pop-header.xml", "<pop/>");
    WriteFile(source / "miniPOP_00000001.tar", "media archive");
    // The container is placed beside the source folder, not in it, so it cannot become part of its
    // own archive.
    const std::string container = (dir / "printer.amb").string();
    ASSERT_EQ(ArchiveMiniPopFiles(source.string(), container, MakeBackupTypeText(0x9B02, 3), false), PARSE_SUCCESS);
    ASSERT_EQ(TransformPackageForWriting(container), PackageTransformOutcome::Done);

    // As stored, the container is no archive the library can read.
    std::map<int32_t, std::string> fields;
    const fs::path target = dir / "target";
    fs::create_directories(target);
    EXPECT_NE(SpreadMiniPopFiles(container, target.string(), fields), PARSE_SUCCESS);

    // Reading must undo the transform before the spread; the same call with the same folder and
    // map failed just above and succeeds now.
    ASSERT_EQ(TransformPackageForReading(container), PackageTransformOutcome::Done);
    ASSERT_EQ(SpreadMiniPopFiles(container, target.string(), fields), PARSE_SUCCESS);
    // The fields come back from "04009B0203" without their padding: "04" reads as "4" and "03" as
    // "3", while the product id keeps four digits.
    EXPECT_EQ(fields.at(MINIPOP_FIELD_TYPE), "4");
    EXPECT_EQ(fields.at(MINIPOP_FIELD_USB_PRODUCT_ID), "9B02");
    EXPECT_EQ(fields.at(MINIPOP_FIELD_FORMAT_VERSION), "3");
    // A backup has no calibration link group: it reads as 0.
    EXPECT_EQ(fields.at(MINIPOP_FIELD_CALIBRATION_LINK_GROUP), "0");
    EXPECT_EQ(ReadFile(target / "miniPOP_00000001.tar"), "media archive");
    EXPECT_EQ(ReadFile(target / "pop-header.xml"), "<pop/>");
}

}  // namespace
