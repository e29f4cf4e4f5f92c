// The blocks of media-quality parameters a printer sends, and finding one
// media's file among the expanded files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/quibmedia/media_quality_param.h"
#include "src/tarlib/tar_archive.h"
#include "tests/support/test_support.h"
#include "tests/tarlib/minipop_library.h"
#include "tests/tarlib/tar_test_support.h"

namespace {

namespace fs = std::filesystem;

using tartest::kMiniPopPatterns;

// The block of one media as a printer sends it: the front part of its
// sorted archive, up to the sorted size.
std::string MediaBlock(const fs::path& work, const std::string& name, bool withHmn = true)
{
    const fs::path folder = tartest::MakeMiniPopFolder(work / name, name);
    if (!withHmn) fs::remove(folder / "HMN.xml");
    const fs::path tar = work / (name + ".tar");
    EXPECT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);
    EXPECT_EQ(tarlib::remakeTarFile(tar.string(), tar.string(), kMiniPopPatterns, 1), 0);
    const std::string archive = testsupport::ReadFile(tar);
    std::string digits(archive.data() + 358, strnlen(archive.data() + 358, 8));
    std::reverse(digits.begin(), digits.end());
    return archive.substr(0, std::stoul(digits));
}

// Checks `bytes` from an allocation of exactly their size, so that a read
// past them shows under the address sanitizer.
bool Validate(const std::string& bytes, uint32_t* length)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    return mediaquality::ValidateMiniPopTarBlock(exact.get(), bytes.size(), length);
}

std::string WithLength(std::string block, uint64_t length)
{
    std::string reversed = std::to_string(length);
    std::reverse(reversed.begin(), reversed.end());
    block.replace(358, 8, reversed + std::string(8 - reversed.size(), '\0'));
    return block;
}

TEST(MiniPopBlockTest, BlocksOfSortedArchives)
{
    testsupport::TempDir dir;
    const std::string block = MediaBlock(dir.Path(), "miniPOP_a");
    ASSERT_GT(block.size(), 512u * 7);
    uint32_t length = 0;
    EXPECT_TRUE(Validate(block, &length));
    EXPECT_EQ(length, block.size());

    const std::string withoutHmn = MediaBlock(dir.Path(), "miniPOP_b", false);
    EXPECT_FALSE(Validate(withoutHmn, &length));

    // A length that ends inside the last member's data.
    EXPECT_FALSE(Validate(WithLength(block, block.size() - 512), &length));

    // Three blocks one behind the other, as the reception walks them.
    const std::string data = block + MediaBlock(dir.Path(), "miniPOP_c") + MediaBlock(dir.Path(), "miniPOP_d");
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
    std::memcpy(exact.get(), data.data(), data.size());
    size_t start = 0;
    int blocks = 0;
    while (start < data.size()) {
        ASSERT_TRUE(mediaquality::ValidateMiniPopTarBlock(exact.get() + start, data.size() - start, &length));
        start += length;
        ++blocks;
    }
    EXPECT_EQ(start, data.size());
    EXPECT_EQ(blocks, 3);
}

TEST(MiniPopBlockTest, HandMadeBlocks)
{
    // The folder header with the remake info, then HMN with 2560 bytes:
    // 3584 bytes, whose digits reversed are 4853.
    auto block = [](const std::string& digits, const std::string& version, const std::string& hmnSize) {
        const std::string info = "010100A40102" + digits + std::string(8 - digits.size(), '\0') + version;
        return tartest::RawArchive({tartest::Member("miniPOP_a/").Extension(info),
                                    tartest::Member("miniPOP_a/HMN.xml", std::string(2560, 'h')).Size(hmnSize)},
                                   false);
    };
    const std::string size = "00000005000";
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
        uint32_t length;
    } cases[] = {
        {"reversed 4853", block("4853", "01", size), true, 3584},
        {"version 02", block("4853", "02", size), true, 3584},
        {"version 00", block("4853", "00", size), false, 3584},
        {"version not a number", block("4853", "xy", size), false, 3584},
        {"length 0", block("0", "01", size), false, 0},
        {"length not a number", block("abc", "01", size), false, 0},
        {"length below a block", block("114", "01", size), false, 411},
        {"size past the length", block("4853", "01", "00000007000"), false, 3584},
        {"negative size", block("4853", "01", "-1"), false, 3584},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(Validate(c.bytes, &length), c.valid) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

TEST(MiniPopBlockTest, ShortBuffersAreNeverReadPast)
{
    testsupport::TempDir dir;
    const std::string block = MediaBlock(dir.Path(), "miniPOP_a");
    uint32_t length = 0;
    for (size_t available : {size_t{0}, size_t{1}, size_t{365}, size_t{366}, size_t{367}, size_t{368}, size_t{512},
                             size_t{600}, size_t{1023}, size_t{1024}, size_t{1500}, block.size() - 513,
                             block.size() - 1}) {
        EXPECT_FALSE(Validate(block.substr(0, available), &length)) << available;
    }
    EXPECT_FALSE(mediaquality::ValidateMiniPopTarBlock(nullptr, 4096, &length));
    EXPECT_FALSE(mediaquality::ValidateMiniPopTarBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                                       nullptr));
}

class MediaQualitySearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tartest::PutFile(dir_ / "miniPOP_0012" / "HMI2.xml", "2");
        tartest::PutFile(dir_ / "miniPOP_0012" / "MIT.bin", "m");
        tartest::PutFile(dir_ / "plain" / "HMN.xml", "n");
    }

    uint32_t Search(const std::string& key, uint32_t type, std::string& path, uint32_t& size)
    {
        std::vector<char> buffer(size + 1, '#');
        const uint32_t result = media_.SearchFileInMediaQualityParamFiles(dir_.Path().c_str(), key.c_str(), type,
                                                                          buffer.data(), &size);
        path = result == 0 ? std::string(buffer.data()) : std::string();
        return result;
    }

    std::string Expected(const std::string& relative) const { return (dir_ / relative).string(); }

    tartest::MiniPopLibrary media_;
    testsupport::TempDir dir_;
};

TEST_F(MediaQualitySearchTest, FindsTheFileOfTheType)
{
    const std::string key = "custom-media-type-oxlen-0012";
    struct Case {
        std::string key;
        uint32_t type;
        uint32_t result;
        std::string path;
    } cases[] = {
        {key, 0, 0, "miniPOP_0012/HMI2.xml"},
        {key, 1, 31, ""},
        {key, 2, 0, "miniPOP_0012/HMI2.xml"},
        {key, 3, 31, ""},
        {key, 10, 0, "miniPOP_0012/MIT.bin"},
        {key, 20, 31, ""},
        {"plain", 20, 0, "plain/HMN.xml"},
        {key, 4, 6, ""},
        {"../plain", 20, 1, ""},
        {"custom-media-type-oxlen-../plain", 20, 1, ""},
        {"", 20, 1, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        uint32_t size = 512;
        EXPECT_EQ(Search(c.key, c.type, path, size), c.result) << c.key << " " << c.type;
        if (c.result == 0) {
            EXPECT_EQ(path, Expected(c.path));
            EXPECT_EQ(size, path.size() + 1);
        }
    }
}

TEST_F(MediaQualitySearchTest, BufferSizes)
{
    const std::string expected = Expected("miniPOP_0012/MIT.bin");
    const uint32_t needed = static_cast<uint32_t>(expected.size() + 1);
    std::string path;
    uint32_t size = needed - 1;
    EXPECT_EQ(Search("custom-media-type-oxlen-0012", 10, path, size), 9u);
    EXPECT_EQ(size, needed);
    size = needed;
    EXPECT_EQ(Search("custom-media-type-oxlen-0012", 10, path, size), 0u);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(size, needed);

    char buffer[8];
    EXPECT_EQ(media_.SearchFileInMediaQualityParamFiles(nullptr, "plain", 20, buffer, &size), 6u);
    EXPECT_EQ(media_.SearchFileInMediaQualityParamFiles(dir_.Path().c_str(), "plain", 20, nullptr, &size), 6u);
    // A folder path of 260 characters or more cannot be searched.
    const std::string longFolder(300, 'f');
    EXPECT_EQ(media_.SearchFileInMediaQualityParamFiles(longFolder.c_str(), "plain", 20, buffer, &size), 1u);
}

}  // namespace
