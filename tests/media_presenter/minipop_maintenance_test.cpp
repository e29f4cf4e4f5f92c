// MiniPOP archives against the media library: the format version raised for
// a backup and lowered again, refused when it leaves two digits; the media
// checksum on fixed bytes; free space of the folder written to.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/foundation/program_libraries.h"
#include "common/media_files/minipop_archive.h"
#include "tests/media_presenter/presenter_fixture.h"
#include "tests/support/mit_builder.h"

namespace {

namespace fs = std::filesystem;
using presentertest::Key;
using presentertest::PresenterTest;
using Fields = std::map<int32_t, std::string>;

// The GUID text of the builder's full medium.
const std::string kGuid = "GUID-0001";

class MaintenanceTest : public PresenterTest {
protected:
    void SetUp() override
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        presenter.SetUsbProductId("9B02");
        CPopHeader header;
        header.SetMaxMediumNum(10);
        presenter.SetHeader(header);
    }
    void TearDown() override { SetProgramLibraryFolderForTesting(std::nullopt); }

    // A media's archive in a package folder beside the MIT map, as a backup
    // spreads it.
    std::string Archive(const std::string& typeText)
    {
        const fs::path package = dir / "package";
        const fs::path source = dir / ("source" + typeText);
        const fs::path media = source / ("miniPOP_" + kGuid);
        fs::create_directories(package);
        fs::create_directories(media);
        mitfixture::FullMediaTable().Write(package / "mit_map.xml", media / "MIT.bin");
        const fs::path fixtures = testsupport::SourceFolder() / "tests" / "fixtures" / "media";
        fs::copy_file(fixtures / "hmi" / "HMI1.xml", media / "HMI1.xml");
        fs::copy_file(fixtures / "hmn" / "HMN.xml", media / "HMN.xml");
        const std::string archive = (package / ("miniPOP_" + typeText + ".tar")).string();
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), archive, typeText, true), PARSE_SUCCESS);
        return archive;
    }

    Fields Spread(const std::string& archive)
    {
        const fs::path target = dir / ("spread_" + fs::path(archive).filename().string());
        fs::create_directories(target);
        Fields fields;
        EXPECT_EQ(SpreadMiniPopFiles(archive, target.string(), fields), PARSE_SUCCESS);
        return fields;
    }

    // Reads the archive into the presenter's store as an import would.
    void Import(const std::string& archive)
    {
        CMiniPOP media(archive);
        ASSERT_EQ(presenter.ReadMiniPOP(archive, (dir / "package" / "mit_map.xml").string(), media, LANGUAGE_EN),
                  0);
        ASSERT_EQ(media.GetMediaKey(), Key(kGuid));
        ASSERT_EQ(presenter.AddMiniPop(media), kMediaResultOk);
    }
};

TEST_F(MaintenanceTest, RaiseForABackupAndLowerAgain)
{
    const std::string printerArchive = Archive("01019B020307");
    // Archives lie apart from the media folder, which gets a folder of the
    // archive's name for each one read.
    fs::create_directories(dir / "out");
    const std::string raised = (dir / "out" / "raised.tar").string();
    ASSERT_EQ(presenter.RaiseMiniPopFormatVersion(printerArchive, raised, Key(kGuid)), kMediaResultOk);
    Fields fields = Spread(raised);
    EXPECT_EQ(fields[MINIPOP_FIELD_FORMAT_VERSION], "8");
    EXPECT_EQ(fields[MINIPOP_FIELD_TYPE_TEXT].substr(0, 12), "01019B020807");
    // Raising reads the archive but leaves the store alone.
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());

    Import(raised);
    const std::string lowered = (dir / "out" / "lowered.tar").string();
    int32_t version = -1;
    ASSERT_EQ(presenter.LowerMiniPopFormatVersion(lowered, Key(kGuid), version), kMediaResultOk);
    EXPECT_EQ(version, 3);
    fields = Spread(lowered);
    EXPECT_EQ(fields[MINIPOP_FIELD_FORMAT_VERSION], "3");
    EXPECT_EQ(fields[MINIPOP_FIELD_TYPE_TEXT].substr(0, 12), "01019B020307");
    // The store keeps the version it was read with.
    CMiniPOP stored;
    ASSERT_EQ(presenter.PullMiniPop(Key(kGuid), stored), kMediaResultOk);
    EXPECT_EQ(stored.GetMiniPopFormatVersion(), "8");
    // Lowering over an existing archive replaces it.
    ASSERT_EQ(presenter.LowerMiniPopFormatVersion(lowered, Key(kGuid)), kMediaResultOk);
    EXPECT_EQ(Spread(lowered)[MINIPOP_FIELD_FORMAT_VERSION], "3");
}

TEST_F(MaintenanceTest, VersionsThatLeaveTwoDigitsAreRefused)
{
    const std::string target = (dir / "target.tar").string();
    testsupport::WriteFile(target, "old archive");

    Import(Archive("01019B020307"));
    int32_t version = -1;
    EXPECT_EQ(presenter.LowerMiniPopFormatVersion(target, Key(kGuid), version), kMediaResultVersionRange);
    EXPECT_EQ(version, -1);
    EXPECT_EQ(presenter.RaiseMiniPopFormatVersion(Archive("01019B029507"), target, Key(kGuid)),
              kMediaResultVersionRange);
    EXPECT_EQ(testsupport::ReadFile(target), "old archive");

    EXPECT_EQ(presenter.LowerMiniPopFormatVersion(target, Key("unknown")), kMediaResultNoKey);
    EXPECT_EQ(presenter.LowerMiniPopFormatVersion("", Key(kGuid)), kMediaResultEmptyPath);
    EXPECT_EQ(presenter.LowerMiniPopFormatVersion(target, ""), kMediaResultEmptyPath);
    EXPECT_EQ(presenter.RaiseMiniPopFormatVersion("", target, Key(kGuid)), kMediaResultEmptyPath);
    EXPECT_EQ(presenter.RaiseMiniPopFormatVersion((dir / "missing.tar").string(), target, Key(kGuid)),
              kMediaResultFolder);
    // A path whose last part is no file name gets no folder outside the
    // media folder.
    EXPECT_EQ(presenter.RaiseMiniPopFormatVersion((dir / "package" / "..").string(), target, Key(kGuid)),
              kMediaResultFolder);
    EXPECT_EQ(testsupport::ReadFile(target), "old archive");
}

TEST_F(MaintenanceTest, ShiftKeepsTheRestOfTheTypeText)
{
    struct Case {
        std::string prefix;
        std::string version;
        int delta;
        uint32_t code;
        std::string shiftedPrefix;
        std::string shiftedVersion;
    };
    const Case cases[] = {
        {"01019B020307", "3", 5, 0, "01019B020807", "08"},
        {"01019B0208", "08", -5, 0, "01019B0203", "03"},
        {"01019B0294XYZ", "94", 5, 0, "01019B0299XYZ", "99"},
        {"01019B029507", "95", 5, 53, "01019B029507", "95"},
        {"01019B020407", "4", -5, 53, "01019B020407", "4"},
        {"01019B02", "3", 5, 12, "01019B02", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        CMiniPOP media;
        media.SetMiniPopPrefix(c.prefix);
        media.SetMiniPopFormatVersion(c.version);
        EXPECT_EQ(ShiftMiniPopFormatVersion(media, c.delta), c.code);
        EXPECT_EQ(media.GetMiniPopPrefix(), c.shiftedPrefix);
        EXPECT_EQ(media.GetMiniPopFormatVersion(), c.shiftedVersion);
    }
}

TEST_F(MaintenanceTest, RebuildRefusesAnEmptyPathAndAnUndeletableOldArchive)
{
    CMiniPOP media;
    media.SetMiniPopPrefix("01019B020307");
    media.SetFolderPath((dir / "nothing").string());
    EXPECT_EQ(presenter.RebuildMiniPopArchive("", media), kMediaResultEmptyPath);
    fs::create_directories(dir / "busy.tar" / "inside");
    EXPECT_EQ(presenter.RebuildMiniPopArchive((dir / "busy.tar").string(), media), kMediaResultCannotDelete);
    // A folder that cannot be packed leaves no archive behind.
    testsupport::WriteFile(dir / "old.tar", "old");
    EXPECT_EQ(presenter.RebuildMiniPopArchive((dir / "old.tar").string(), media), kMediaResultWrite);
    EXPECT_FALSE(fs::exists(dir / "old.tar"));
}

TEST_F(PresenterTest, ChecksumOfFixedBytes)
{
    Fill({{.guid = "A"}});
    CMiniPOP media;
    ASSERT_EQ(presenter.PullMiniPop(Key("A"), media), kMediaResultOk);
    struct Case {
        std::string bytes;
        uint16_t sum;
    };
    const Case cases[] = {
        {std::string(258, '\xFF'), 0x00FE},
        {"", 0},
        {"\x01\x02\x03", 6},
        // Longer than one read of the file: 70000 mod 65536.
        {std::string(70000, '\x01'), 4464},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(media.GetArchivePath(), c.bytes);
        uint16_t sum = 0xABCD;
        ASSERT_EQ(presenter.ComputeMediaChecksum(Key("A"), sum), kMediaResultOk);
        EXPECT_EQ(sum, c.sum) << c.bytes.size();
    }
    uint16_t sum = 0xABCD;
    EXPECT_EQ(presenter.ComputeMediaChecksum(Key("X"), sum), kMediaResultNoKey);
    fs::remove(media.GetArchivePath());
    EXPECT_EQ(presenter.ComputeMediaChecksum(Key("A"), sum), kMediaResultFolder);
    EXPECT_EQ(sum, 0xABCD);
}

TEST(DiskFreeSpace, AskedOfTheFolderWrittenTo)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(CheckDiskFreeSpace(dir.Path().string(), 0));
    EXPECT_TRUE(CheckDiskFreeSpace((dir / "download" / "not-yet").string(), 1024));
    // A file system without room, whatever the program's own drive has.
    EXPECT_TRUE(CheckDiskFreeSpace("/proc/self", 0));
    EXPECT_FALSE(CheckDiskFreeSpace("/proc/self", 1));
    EXPECT_FALSE(CheckDiskFreeSpace("", 0));
}

}  // namespace
