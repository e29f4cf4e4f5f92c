// Shared by the package store tests: a private data folder, temporary
// folder and lock folder per test, the program's libraries from the build,
// and builders of packages, backups and
// connection-id files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "platform/atomic_file.h"
#include "tests/foundation/lz_stream_builder.h"
#include "tests/support/test_support.h"

namespace mifstore {

namespace fs = std::filesystem;

// Type texts: type, MiniPOP version, USB product id, format version and,
// for packages, the calibration link group.
inline std::string PackageTypeText(const std::string& productId) { return "0301" + productId + "0300"; }
inline std::string BackupTypeText(const std::string& productId, int formatVersion)
{
    char version[8];
    std::snprintf(version, sizeof version, "%02d", formatVersion);
    return "0400" + productId + version;
}

// A whole compressed file of `data` (literals only; the store only expands).
inline std::string CompressedFile(const std::string& data)
{
    lztest::StreamBuilder stream;
    for (char c : data) stream.Literal(static_cast<uint8_t>(c));
    return stream.File(static_cast<uint32_t>(data.size()));
}

class MifStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        SetDataFolderForTesting(DataFolder());
    }
    void TearDown() override
    {
        SetDataFolderForTesting(std::nullopt);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // Two levels that do not exist yet, as on a fresh machine.
    fs::path DataFolder() const { return dir / "common" / "oxlen" / "tavolin"; }
    // The work folders left in the temporary folder.
    std::vector<fs::path> WorkFolders() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) {
            if (entry.path().filename().string().starts_with(std::string(kWorkFolderName) + "-"))
                found.push_back(entry.path());
        }
        return found;
    }
    fs::path Slot(int n) const { return DataFolder() / std::to_string(n); }

    // Packs `files` (relative path -> content) with the type text and turns
    // the archive into a container file at `path`.
    std::string MakeContainer(const std::string& name, const std::map<std::string, std::string>& files,
                              const std::string& typeText)
    {
        const fs::path source = dir / ("src-" + name);
        fs::remove_all(source);
        for (const auto& [relative, content] : files) {
            fs::create_directories((source / relative).parent_path());
            testsupport::WriteFile(source / relative, content);
        }
        const std::string path = (dir / name).string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), path, typeText, false), 0);
        EXPECT_EQ(TransformPackageForWriting(path), PackageTransformOutcome::Done);
        return path;
    }

    // A reference set: its calibration list and one ink set per name.
    static constexpr const char* kCalibrationList = ",MK,duty2\n1,5,4102\n";
    std::string ReferenceSet(bool withCalibrationList = true)
    {
        const fs::path source = dir / "refset-src";
        fs::remove_all(source);
        fs::create_directories(source / "refset" / "med_gr1_ink_MK_duty");
        testsupport::WriteFile(source / "refset" / "med_gr1_ink_MK_duty" / "ink1.csv", "ink one");
        // Ink sets of two ink levels; the list names the first one only.
        for (const char* level : {"duty2", "duty3"}) {
            fs::create_directories(source / "refset" / (std::string("med_gr1_ink_") + level));
            testsupport::WriteFile(source / "refset" / (std::string("med_gr1_ink_") + level) / "photo.lut", level);
        }
        fs::create_directories(source / "refset" / "notes");
        testsupport::WriteFile(source / "refset" / "notes" / "readme.txt", "kept as it is");
        if (withCalibrationList) testsupport::WriteFile(source / "refset" / "cal_pat_id.csv", kCalibrationList);
        const std::string archive = (dir / "ReferencePop.tar").string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), archive, "05011A2B0300", false), 0);
        return CompressedFile(testsupport::ReadFile(archive));
    }

    std::map<std::string, std::string> PackageFiles(const std::string& marker = "v1")
    {
        return {{"miniPOP_AAAA.tar", "media A " + marker},
                {"data/miniPOP_BBBB.tar", "media B " + marker},
                {"readme.txt", "not a media"}};
    }

    std::string MitMap()
    {
        const fs::path map = dir / "printer_mit_map.xml";
        testsupport::WriteFile(map, "<mit_map/>");
        return map.string();
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", (dir / "locks").string()};
    bool folders_ = fs::create_directories(dir / "tmp") && fs::create_directories(dir / "locks");
};

// The files below a folder (relative path -> size and hash of the
// content), for comparing trees without printing archives.
inline std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string content = testsupport::ReadFile(entry.path());
        files[fs::relative(entry.path(), folder).string()] =
            std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
    }
    return files;
}

// A connection-id file as another writer might leave it.
struct SlotFile {
    std::string mac = "00:11:22:33:44:55";
    std::string model = "WQ-100";
    uint32_t time = 1000;
    std::string serial = "SN1";
    std::string roll = "true";
    std::string supportType = "3";
    std::string asf = "false";
};

inline std::string ConnectIdXml(const SlotFile& slot)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<printer_connect_id_info value=\"1.0.0\"><printer_connect_id_items>"
           "<updata_time>" + std::to_string(slot.time) + "</updata_time>"
           "<serial_number>" + slot.serial + "</serial_number>"
           "<mac_address>" + slot.mac + "</mac_address>"
           "<model_name>" + slot.model + "</model_name>"
           "<port_name>192.0.2.7</port_name><port_type>1</port_type><nic_index>0</nic_index>"
           "<location_id>2</location_id>"
           "<support_roll_input_bin>" + slot.roll + "</support_roll_input_bin>"
           "<support_type>" + slot.supportType + "</support_type>"
           "<support_asf_input_bin>" + slot.asf + "</support_asf_input_bin>"
           "</printer_connect_id_items></printer_connect_id_info>\n";
}

}  // namespace mifstore
