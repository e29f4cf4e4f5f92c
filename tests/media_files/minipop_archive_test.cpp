// The MiniPOP archive bindings against the media library: a folder packed,
// listed (and listed again by GNU tar), expanded with its type text, and
// the failures of each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/media_files/minipop_archive.h"
#include "tests/media_files/media_files_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Fields = std::map<int32_t, std::string>;

// Type 01, MiniPOP version 01, USB product id 9B02 (39682), format
// version 03, calibration link group 07.
constexpr const char* kTypeText = "01019B020307";

// The tests share one layout: Source() lays down a media folder, ArchiveMiniPopFiles packs it into
// a tar under dir, and GetArchivedPaths and SpreadMiniPopFiles then read that tar. kPrinterOrder
// is the member order expected when the fourth pack argument is true.
class MiniPopArchiveTest : public mediafiles::MediaFilesTest {
protected:
    // A media folder "miniPOP_x" with its files in a source folder.
    fs::path Source()
    {
        // The folder above miniPOP_x is returned, not miniPOP_x itself, because the members' paths
        // in the archive start with "miniPOP_x/".
        const fs::path source = dir / "source";
        fs::create_directories(source / "miniPOP_x");
        // The files are created in an order that differs from kPrinterOrder, and each one's
        // content carries its own name, so two members swapped on the way would show up in the
        // comparison of contents.
        for (const char* name : {"HMN.xml", "HMI3.xml", "MIT.bin", "lut.bin", "HMI1.xml", "HMI2.xml"})
            WriteFile(source / "miniPOP_x" / name, std::string("content of ") + name);
        return source;
    }

    // This is not plain alphabetical order: the folder entry leads and MIT.bin comes before the
    // HMI files. GetArchivedPaths must return the same strings, with the slash behind the folder.
    const std::vector<std::string> kPrinterOrder = {
        "miniPOP_x/",         "miniPOP_x/MIT.bin",  "miniPOP_x/HMI1.xml", "miniPOP_x/HMI2.xml",
        "miniPOP_x/HMI3.xml", "miniPOP_x/HMN.xml",  "miniPOP_x/lut.bin",
    };
};

TEST_F(MiniPopArchiveTest, PackListAndSpread)
{
    const fs::path source = Source();
    const std::string archive = (dir / "miniPOP_x.tar").string();
    ASSERT_EQ(ArchiveMiniPopFiles(source.string(), archive, kTypeText, true), PARSE_SUCCESS);

    std::vector<std::string> paths;
    ASSERT_EQ(GetArchivedPaths(archive, paths), PARSE_SUCCESS);
    EXPECT_EQ(paths, kPrinterOrder);
    // GNU tar prints one member per line in archive order, so the paths joined with line ends must
    // equal its output. Where tar is not installed this check is left out.
    if (testsupport::HaveCommand("tar")) {
        std::string listed;
        for (const std::string& path : paths) listed += path + "\n";
        EXPECT_EQ(testsupport::RunCommand({"tar", "-tf", archive}).output, listed);
    }

    const fs::path target = dir / "target";
    fs::create_directories(target);
    // Key 9 is in no archive's fields. The comparison of the whole map below shows that a
    // successful spread replaces the caller's map instead of merging into it.
    Fields fields{{9, "old"}};
    ASSERT_EQ(SpreadMiniPopFiles(archive, target.string(), fields), PARSE_SUCCESS);
    // The sorted archive's type text carries the library's remake info
    // behind the twelve characters.
    ASSERT_EQ(fields.at(MINIPOP_FIELD_TYPE_TEXT).substr(0, 12), kTypeText);
    // The type text is longer than what was passed in, so it is checked by its first twelve
    // characters and taken out before the exact comparison.
    fields.erase(MINIPOP_FIELD_TYPE_TEXT);
    // "01019B020307" splits into 01, 01, 9B02, 03 and 07. The two-digit parts lose their leading
    // zero, while the product id stays as its four hex characters.
    EXPECT_EQ(fields, (Fields{{0, "1"}, {1, "1"}, {2, "9B02"}, {3, "3"}, {4, "7"}}));
    for (const auto& entry : fs::directory_iterator(source / "miniPOP_x")) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(ReadFile(target / "miniPOP_x" / entry.path().filename()), ReadFile(entry.path()));
    }
}

TEST_F(MiniPopArchiveTest, UnsortedArchiveAndShortTypeText)
{
    const std::string archive = (dir / "packed.tar").string();
    // The text stops after the product id, and false leaves the members unsorted.
    ASSERT_EQ(ArchiveMiniPopFiles(Source().string(), archive, "01019B08", false), PARSE_SUCCESS);
    std::vector<std::string> paths;
    ASSERT_EQ(GetArchivedPaths(archive, paths), PARSE_SUCCESS);
    // The same number of members in another order: the flag changes the order and drops nothing.
    EXPECT_EQ(paths.size(), kPrinterOrder.size());
    EXPECT_NE(paths, kPrinterOrder);

    const fs::path target = dir / "target";
    fs::create_directories(target);
    Fields fields;
    ASSERT_EQ(SpreadMiniPopFiles(archive, target.string(), fields), PARSE_SUCCESS);
    // The parts missing from the eight characters read as "0". Here the type text comes back
    // exactly as given, with nothing behind it.
    EXPECT_EQ(fields, (Fields{{0, "1"}, {1, "1"}, {2, "9B08"}, {3, "0"}, {4, "0"}, {5, "01019B08"}}));
}

TEST_F(MiniPopArchiveTest, Failures)
{
    const fs::path source = Source();
    const std::string archive = (dir / "miniPOP_x.tar").string();
    // An empty type text, an empty source and a source that is a file each give the one packing
    // error. The good pack after them reuses the same archive path.
    EXPECT_EQ(ArchiveMiniPopFiles(source.string(), archive, "", true), PARSE_ERR_ARCHIVE_MINIPOP);
    EXPECT_EQ(ArchiveMiniPopFiles("", archive, kTypeText, true), PARSE_ERR_ARCHIVE_MINIPOP);
    EXPECT_EQ(ArchiveMiniPopFiles((source / "miniPOP_x" / "MIT.bin").string(), archive, kTypeText, true),
              PARSE_ERR_ARCHIVE_MINIPOP);
    ASSERT_EQ(ArchiveMiniPopFiles(source.string(), archive, kTypeText, true), PARSE_SUCCESS);

    // Nothing decoded: the fields stay. Decoded, then not expanded: they
    // hold the archive's type.
    Fields fields{{9, "old"}};
    EXPECT_EQ(SpreadMiniPopFiles((dir / "missing.tar").string(), dir.Path().string(), fields),
              PARSE_ERR_SPREAD_MINIPOP);
    EXPECT_EQ(fields, (Fields{{9, "old"}}));
    const fs::path notAFolder = dir / "file";
    WriteFile(notAFolder, "x");
    // The archive can be read but the target is a plain file, so the type is decoded before the
    // expansion fails. A caller must not take an error to mean that its fields are unchanged.
    EXPECT_EQ(SpreadMiniPopFiles(archive, notAFolder.string(), fields), PARSE_ERR_SPREAD_MINIPOP);
    EXPECT_EQ(fields.at(MINIPOP_FIELD_USB_PRODUCT_ID), "9B02");
    EXPECT_EQ(SpreadMiniPopFiles(archive, "", fields), PARSE_ERR_SPREAD_MINIPOP);

    // An archive of nothing but its two zero blocks has no members.
    const fs::path empty = dir / "empty.tar";
    // A tar block has 512 bytes, so 1024 zeros are exactly the end mark.
    WriteFile(empty, std::string(1024, '\0'));
    std::vector<std::string> paths{"kept"};
    // A readable archive without members has an error code of its own, apart from a missing file
    // or an empty path. None of the three failures touches the caller's vector.
    EXPECT_EQ(GetArchivedPaths(empty.string(), paths), PARSE_ERR_NO_ARCHIVED_PATHS);
    EXPECT_EQ(GetArchivedPaths((dir / "missing.tar").string(), paths), PARSE_ERR_ARCHIVED_PATHS);
    EXPECT_EQ(GetArchivedPaths("", paths), PARSE_ERR_ARCHIVED_PATHS);
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});

    // From here on the library is looked for in a folder that does not hold it, so calls with good
    // arguments fail, each with its own step's error. This stays last because the calls above need
    // the library.
    SetProgramLibraryFolderForTesting(dir.Path());
    EXPECT_EQ(ArchiveMiniPopFiles(source.string(), archive, kTypeText, false), PARSE_ERR_ARCHIVE_MINIPOP);
    EXPECT_EQ(SpreadMiniPopFiles(archive, dir.Path().string(), fields), PARSE_ERR_SPREAD_MINIPOP);
    EXPECT_EQ(GetArchivedPaths(archive, paths), PARSE_ERR_ARCHIVED_PATHS);
}

}  // namespace
