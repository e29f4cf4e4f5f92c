// Media packages for presenter tests: media folders packed into MiniPOP
// archives by the media library, packages and backups turned into
// containers by the program's transform, a reference set compressed as
// packages carry it, a private data folder for the package store.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "tests/foundation/lz_stream_builder.h"
#include "tests/media_files/media_files_support.h"
#include "tests/media_presenter/presenter_fixture.h"

namespace presentertest {

namespace fs = std::filesystem;

inline constexpr const char* kModel = "9B0A";
// type 3, MiniPOP version 1, the model, format version 03, group 2
inline constexpr const char* kPackageType = "03019B0A0302";
inline constexpr const char* kMediaType = "01019B0A03";

inline std::string ChecksumOf(const std::string& file)
{
    unsigned sum = 0;
    for (unsigned char c : testsupport::ReadFile(file)) sum = (sum + c) & 0xFFFF;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", sum);
    return text;
}

class PackageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        SetDataFolderForTesting(dir / "data");
        mitfixture::MitBuilder table = mitfixture::FullMediaTable();
        table.Write(dir / "mit_map.xml", dir / "unused.bin");
    }
    void TearDown() override
    {
        SetDataFolderForTesting(std::nullopt);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // One media's MiniPOP archive (a folder holding MIT, HMI1, HMN and the
    // extra files, as the printer packs it) of the GUID at `target`;
    // `sorted` puts the members in the printer's order, with the remake
    // info a printer's quality-parameter blocks are cut by.
    void MediaArchive(const fs::path& target, const std::string& guid,
                      const std::map<std::string, std::string>& extraFiles = {},
                      const std::vector<mitfixture::Item>& mitItems = {}, bool sorted = false)
    {
        const fs::path source = dir / ("media-src-" + guid);
        const fs::path folder = source / ("miniPOP_" + guid);
        fs::create_directories(folder);
        mitfixture::MitBuilder table = mediafiles::With(
            mitfixture::FullMediaTable(), mitfixture::Text("MIT_MEDIA_GUID_GUID", "ascii", guid, 40));
        for (const mitfixture::Item& item : mitItems) table = mediafiles::With(table, item);
        table.Write(dir / "map-of-media.xml", folder / "MIT.bin");
        const fs::path fixtures = testsupport::SourceFolder() / "tests" / "fixtures" / "media";
        fs::copy_file(fixtures / "hmi" / "HMI1.xml", folder / "HMI1.xml", fs::copy_options::overwrite_existing);
        fs::copy_file(fixtures / "hmn" / "HMN.xml", folder / "HMN.xml", fs::copy_options::overwrite_existing);
        for (const auto& [name, content] : extraFiles) testsupport::WriteFile(folder / name, content);
        fs::create_directories(target.parent_path());
        ASSERT_EQ(ArchiveMiniPopFiles(source.string(), target.string(), kMediaType, sorted), 0);
    }

    // A container of the files (relative path -> content source: a media
    // GUID after "media:", a file to copy after "file:", else the text).
    std::string Container(const std::string& name, const std::map<std::string, std::string>& members,
                          const std::string& typeText)
    {
        const fs::path source = dir / ("pkg-src-" + name);
        fs::remove_all(source);
        for (const auto& [relative, content] : members) {
            const fs::path path = source / relative;
            fs::create_directories(path.parent_path());
            if (content.rfind("media:", 0) == 0) {
                MediaArchive(path, content.substr(6));
            } else if (content.rfind("file:", 0) == 0) {
                fs::copy_file(content.substr(5), path);
            } else {
                testsupport::WriteFile(path, content);
            }
        }
        const std::string path = (dir / name).string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), path, typeText, false), 0);
        EXPECT_EQ(TransformPackageForWriting(path), PackageTransformOutcome::Done);
        return path;
    }

    // Media B's member before media A's, whatever the order of their keys.
    std::string Package(const std::string& typeText = kPackageType)
    {
        return Container("model.am1x",
                         {{"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                          {"a/miniPOP_GUID-B.tar", "media:GUID-B"},
                          {"b/miniPOP_GUID-A.tar", "media:GUID-A"},
                          {"readme.txt", "not a media"}},
                         typeText);
    }

    // A reference set whose calibration list reads.
    std::string ReferencePop(const std::map<std::string, std::string>& groupFiles = {})
    {
        const fs::path source = dir / "refset-src";
        fs::create_directories(source / "refset" / "med_gr1_ink_MK_duty");
        testsupport::WriteFile(source / "refset" / "med_gr1_ink_MK_duty" / "ink1.csv", "ink one");
        for (const auto& [relative, content] : groupFiles) {
            fs::create_directories((source / "refset" / relative).parent_path());
            testsupport::WriteFile(source / "refset" / relative, content);
        }
        testsupport::WriteFile(source / "refset" / "cal_pat_id.csv", ",MK\n1,5\n");
        const std::string archive = (dir / "ReferencePop.tar").string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), archive, "05019B0A0300", false), 0);
        lztest::StreamBuilder stream;
        const std::string bytes = testsupport::ReadFile(archive);
        for (char c : bytes) stream.Literal(static_cast<uint8_t>(c));
        const std::string path = (dir / "refPOP.bin").string();
        testsupport::WriteFile(path, stream.File(static_cast<uint32_t>(bytes.size())));
        return path;
    }

    fs::path MediaFolder() const { return dir / "printers" / "media"; }

    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", (dir / "locks").string()};
    bool folders_ = fs::create_directories(dir / "tmp") && fs::create_directories(dir / "locks");
};

}  // namespace presentertest
