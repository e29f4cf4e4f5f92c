// The MiniPOP exports through the library, as the program calls them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/quibmedia/minipop_info.h"
#include "tests/support/test_support.h"
#include "tests/tarlib/minipop_library.h"
#include "tests/tarlib/tar_test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

namespace fs = std::filesystem;

// Drives the exported functions through the pointers in media_ and judges them by their result
// codes, by what they leave on disk and by what other exports read back. gtest makes a new fixture
// for each test, so the library binding and the temporary folder start fresh. The usual path is
// pack, list, sort, read the info and spread, with records from the library going back through its
// release functions. The last test needs no fixture, since it calls a plain text function.
class MiniPopExportsTest : public ::testing::Test {
protected:
    // Paths of an archive, listed through the library.
    std::vector<std::string> Paths(const fs::path& archive)
    {
        ARCHIVED_PATH* items = nullptr;
        uint32_t count = 0;
        // EXPECT is used because ASSERT can only return from a void function. If the call fails
        // and leaves null and 0, the loop is skipped and the caller's comparison reports an empty
        // list.
        EXPECT_EQ(media_.ReadArchivedPaths(archive.c_str(), &items, &count), 0u);
        std::vector<std::string> paths;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(items[i].index, i);
            EXPECT_EQ(items[i].reserved, 0u);
            paths.push_back(items[i].path);
        }
        // The release takes the count that the read gave. The texts were copied into std::string
        // before this, so the result outlives the array.
        media_.ReleaseArchivedPaths(items, count);
        return paths;
    }

    tartest::MiniPopLibrary media_;
    testsupport::TempDir dir_;
};

TEST_F(MiniPopExportsTest, PackSortListAndSpreadAMedia)
{
    tartest::MakeMiniPopFolder(dir_ / "media");
    const fs::path archive = dir_ / "miniPOP_x.tar";
    ASSERT_EQ(media_.ArchiveMiniPOP((dir_ / "media").c_str(), archive.c_str(), "010100A40102"), 0u);
    EXPECT_EQ(Paths(archive), (std::vector<std::string>{"miniPOP_x/", "miniPOP_x/HMI1.xml", "miniPOP_x/HMI2.xml",
                                                        "miniPOP_x/HMI3.xml", "miniPOP_x/HMN.xml",
                                                        "miniPOP_x/MIT.bin", "miniPOP_x/lut.bin"}));

    // The program sorts in place.
    ASSERT_EQ(media_.SortFileOrderOnMiniPOP(archive.c_str(), archive.c_str(), 1), 0u);
    // MIT.bin moves from place 5 to place 1, right behind the folder entry, and the others keep
    // their order.
    EXPECT_EQ(Paths(archive), (std::vector<std::string>{"miniPOP_x/", "miniPOP_x/MIT.bin", "miniPOP_x/HMI1.xml",
                                                        "miniPOP_x/HMI2.xml", "miniPOP_x/HMI3.xml",
                                                        "miniPOP_x/HMN.xml", "miniPOP_x/lut.bin"}));
    EXPECT_FALSE(fs::exists(dir_ / "miniPOP_x.tar_"));

    MINIPOP_INFO* info = nullptr;
    ASSERT_EQ(media_.ReadMiniPOPInfo(archive.c_str(), &info), 0u);
    EXPECT_EQ(info->type, 1);
    EXPECT_EQ(info->usbId, 0xA4);
    EXPECT_EQ(info->calibLinkGroup, 2);
    // Text can follow the twelve characters once an archive is sorted, as the RemakeInfo test
    // shows for setRemakeInfo, so the rest is cut off before comparing.
    EXPECT_EQ(std::string(info->miniPopPrefix).substr(0, 12), "010100A40102");
    EXPECT_EQ(media_.ReleaseMiniPopInfo(info), 0u);

    fs::create_directories(dir_ / "spread");
    ASSERT_EQ(media_.SpreadMiniPOP(archive.c_str(), (dir_ / "spread").c_str()), 0u);
    EXPECT_EQ(tartest::Snapshot(dir_ / "spread"), tartest::Snapshot(dir_ / "media"));
}

TEST_F(MiniPopExportsTest, PrefixesDecode)
{
    // A prefix is two decimal digits of type, two of version, four hex digits of USB id, then
    // optionally two decimal digits of format version and two of link group. 0302FFFF99 gives 3,
    // 2, 0xFFFF and 99, with the absent group 0. A letter in a decimal pair, a G among the hex
    // digits or a text of four characters gives 1.
    struct Case {
        std::string prefix;
        uint32_t result;
        MINIPOP_INFO expected;
    } cases[] = {
        {"010100A40102", 0, {1, 1, 0xA4, 1, nullptr, 2}},
        {"0302FFFF99", 0, {3, 2, 0xFFFF, 99, nullptr, 0}},
        {"040517A2", 0, {4, 5, 0x17A2, 0, nullptr, 0}},
        {"0A0100A4", 1, {}},
        {"0101G0A4", 1, {}},
        {"010100A4AB02", 1, {}},
        {"010100A401XY", 1, {}},
        {"0101", 1, {}},
        {"", 1, {}},
    };
    for (const Case& c : cases) {
        tartest::PutFile(dir_ / "m" / "miniPOP_a" / "HMN.xml", "n");
        const fs::path archive = dir_ / "a.tar";
        // Packing does not judge whether a prefix decodes: every case must pack with 0, and a bad
        // one shows up when the info is read.
        ASSERT_EQ(media_.ArchiveMiniPOP((dir_ / "m").c_str(), archive.c_str(), c.prefix.c_str()), 0u);
        MINIPOP_INFO* info = nullptr;
        EXPECT_EQ(media_.ReadMiniPOPInfo(archive.c_str(), &info), c.result) << c.prefix;
        if (c.result != 0) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->type, c.expected.type) << c.prefix;
        EXPECT_EQ(info->minipopVersion, c.expected.minipopVersion) << c.prefix;
        EXPECT_EQ(info->usbId, c.expected.usbId) << c.prefix;
        EXPECT_EQ(info->minipopFormatVersion, c.expected.minipopFormatVersion) << c.prefix;
        EXPECT_EQ(info->calibLinkGroup, c.expected.calibLinkGroup) << c.prefix;
        EXPECT_STREQ(info->miniPopPrefix, c.prefix.c_str());
        media_.ReleaseMiniPopInfo(info);
    }
    EXPECT_EQ(media_.ReleaseMiniPopInfo(nullptr), 6u);
}

TEST_F(MiniPopExportsTest, ExtendedRecordsAreReleasedWithTheirTexts)
{
    // As the reception of media-quality parameters builds them.
    auto* items = static_cast<MINIPOP_INFO_EX*>(std::calloc(2, sizeof(MINIPOP_INFO_EX)));
    // The first twelve characters decode as in PrefixesDecode; the eight behind them are accepted
    // and kept in the text.
    ASSERT_EQ(minipop::ConvertPrefixToMiniPopInfo("010100A4010248530000", &items[0]), 0);
    items[0].miniPopDirName = strdup("miniPOP_a");
    EXPECT_EQ(items[0].usbId, 0xA4);
    EXPECT_EQ(items[0].calibLinkGroup, 2);
    EXPECT_STREQ(items[0].miniPopPrefix, "010100A4010248530000");
    EXPECT_EQ(minipop::ConvertPrefixToMiniPopInfo("01", &items[1]), 1);
    EXPECT_EQ(items[1].miniPopPrefix, nullptr);
    // The second record has no texts, because calloc left its pointers null, and the release must
    // cope with that. The array is not used again after this call.
    media_.ReleaseMiniPopInfoEx(items, 2);
    media_.ReleaseMiniPopInfoEx(nullptr, 3);
    // The cast picks the function for MINIPOP_INFO, because a bare nullptr would fit the extended
    // record as well.
    EXPECT_EQ(minipop::ConvertPrefixToMiniPopInfo("0101", static_cast<MINIPOP_INFO*>(nullptr)), 6);
}

TEST_F(MiniPopExportsTest, Failures)
{
    faketransport::CapturedLog log;
    tartest::PutFile(dir_ / "file", "x");
    fs::create_directories(dir_ / "empty");
    // This folder holds a file but also an empty subfolder, and packing it gives 3005 just like an
    // empty source.
    fs::create_directories(dir_ / "holdsEmpty" / "miniPOP_e" / "sub");
    tartest::PutFile(dir_ / "holdsEmpty" / "miniPOP_e" / "a.bin", "a");
    // Two blocks of 512 zero bytes are the end mark of a tar archive, so this one has no members.
    testsupport::WriteFile(dir_ / "zero.tar", std::string(1024, '\0'));
    const std::string out = (dir_ / "out.tar").string();

    EXPECT_EQ(media_.ArchiveMiniPOP((dir_ / "file").c_str(), out.c_str(), "0101"), 3005u);
    EXPECT_EQ(media_.ArchiveMiniPOP((dir_ / "missing").c_str(), out.c_str(), "0101"), 3005u);
    EXPECT_EQ(media_.ArchiveMiniPOP((dir_ / "empty").c_str(), out.c_str(), "0101"), 3005u);
    EXPECT_EQ(media_.ArchiveMiniPOP((dir_ / "holdsEmpty").c_str(), out.c_str(), "0101"), 3005u);
    EXPECT_EQ(media_.ArchiveMiniPOP(nullptr, out.c_str(), "0101"), 6u);
    EXPECT_TRUE(log.Contains("fail find data"));
    EXPECT_TRUE(log.Contains("fail archiveTarFile"));

    EXPECT_EQ(media_.SortFileOrderOnMiniPOP((dir_ / "zero.tar").c_str(), out.c_str(), 1), 3010u);
    EXPECT_EQ(media_.SortFileOrderOnMiniPOP(out.c_str(), nullptr, 1), 6u);

    EXPECT_EQ(media_.SpreadMiniPOP((dir_ / "zero.tar").c_str(), (dir_ / "missing").c_str()), 3006u);
    EXPECT_EQ(media_.SpreadMiniPOP(nullptr, dir_.Path().c_str()), 6u);

    MINIPOP_INFO* info = nullptr;
    EXPECT_EQ(media_.ReadMiniPOPInfo((dir_ / "missing.tar").c_str(), &info), 1u);
    EXPECT_EQ(media_.ReadMiniPOPInfo((dir_ / "zero.tar").c_str(), &info), 1u);
    EXPECT_EQ(media_.ReadMiniPOPInfo(nullptr, &info), 6u);
    EXPECT_EQ(info, nullptr);

    // The outputs start as a real address and 5, so the checks for null and 0 below show that a
    // failed listing resets them.
    ARCHIVED_PATH untouched{};
    ARCHIVED_PATH* paths = &untouched;
    uint32_t count = 5;
    EXPECT_EQ(media_.ReadArchivedPaths((dir_ / "missing.tar").c_str(), &paths, &count), 31u);
    EXPECT_EQ(media_.ReadArchivedPaths((dir_ / "file").c_str(), &paths, &count), 1u);
    EXPECT_EQ(media_.ReadArchivedPaths((dir_ / "zero.tar").c_str(), &paths, &count), 10u);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(media_.ReadArchivedPaths(nullptr, &paths, &count), 6u);
    media_.ReleaseArchivedPaths(nullptr, 1);
    EXPECT_TRUE(log.Contains("parameter error"));
}

TEST_F(MiniPopExportsTest, SortWithAnotherVersionLeavesTheArchive)
{
    tartest::MakeMiniPopFolder(dir_ / "media");
    const fs::path archive = dir_ / "a.tar";
    ASSERT_EQ(media_.ArchiveMiniPOP((dir_ / "media").c_str(), archive.c_str(), "0101"), 0u);
    const std::string before = testsupport::ReadFile(archive);
    // Version 2 gets the same code as a null parameter, although setRemakeInfo itself takes a 2.
    // Source and target are one file, so the byte comparison shows that nothing was rewritten.
    EXPECT_EQ(media_.SortFileOrderOnMiniPOP(archive.c_str(), archive.c_str(), 2), 6u);
    EXPECT_EQ(testsupport::ReadFile(archive), before);
}

TEST_F(MiniPopExportsTest, SpreadRefusesAHostileArchive)
{
    fs::create_directories(dir_ / "target");
    const fs::path archive = dir_ / "evil.tar";
    testsupport::WriteFile(archive, tartest::RawArchive({tartest::Member("miniPOP_e/"), tartest::Member("../evil.txt", "x")}));
    EXPECT_EQ(media_.SpreadMiniPOP(archive.c_str(), (dir_ / "target").c_str()), 3006u);
    // The folder miniPOP_e/ has a legal name and comes first in the archive, yet not even that may
    // remain when a later name leads out of the target.
    EXPECT_TRUE(fs::is_empty(dir_ / "target"));
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
}

TEST(MiniPopTextTest, ReplaceAllText)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"custom-media-type-oxlen-0012", "custom-media-type-oxlen-", "miniPOP_", "miniPOP_0012"},
        {"paper", "custom-media-type-oxlen-", "miniPOP_", "paper"},
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"", "a", "b", ""},
    };
    // Replaced text is not searched again: aaa with a turned into aa ends at six letters, where a
    // search starting over would never finish.
    for (const Case& c : cases) EXPECT_EQ(minipop::ReplaceAllText(c.text, c.search, c.replacement), c.expected);
}

}  // namespace
