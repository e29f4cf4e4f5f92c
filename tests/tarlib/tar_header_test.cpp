// The header block: golden bytes for a fixed input, the signed checksum,
// the limits of names and types, and the remake info.
#include <gtest/gtest.h>

#include <string>

#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "tests/tarlib/tar_test_support.h"

namespace {

using tartest::fs::path;

// Pins down the 512-byte header block at fixed offsets. Field fills a text with NULs up to its
// width, so the text must not be longer than that, and GoldenHeader joins such fields into a whole
// block to hold against what archiveTarFile writes. The other tests either call the header
// functions on a HeaderBlock in memory or reach the limits by packing small trees and checking the
// result codes. Python's tarfile serves as an independent source for the checksums.
std::string Field(const std::string& text, size_t size)
{
    return text + std::string(size - text.size(), '\0');
}

// name, mode, uid, gid, size, mtime, chksum, typeflag, linkname, magic,
// version, uname, gname, devmajor, devminor, prefix byte, extension, padding
std::string GoldenHeader(const std::string& name, const std::string& mode, const std::string& size,
                         const std::string& mtime, const std::string& chksum, const std::string& extension)
{
    // The widths add up to 512: the checksum starts at 148, the type flag at 156, the magic at 257
    // and the extension at 346. The 80 bytes cover both owner names and both device numbers, 32 +
    // 32 + 8 + 8.
    return Field(name, 100) + Field(mode, 8) + Field("", 16) + Field(size, 12) + Field(mtime, 12) + Field(chksum, 8) +
           "0" + Field("", 100) + Field("ustar", 6) + "00" + Field("", 80) + Field("", 1) + Field(extension, 154) +
           Field("", 12);
}

TEST(TarHeaderTest, AFixedFolderAndFileGiveTheGoldenBytes)
{
    testsupport::TempDir dir;
    const path folder = dir / "miniPOP_x";
    tartest::PutFile(folder / "HMN.xml", "abc", 1700000000);
    tartest::SetMtimeSeconds(folder, 1690000000);
    const path tar = dir / "golden.tar";

    ASSERT_EQ(tarlib::archiveTarFile(tar.string(), {folder.string()}, "010100A40102"), 0);

    const std::string bytes = testsupport::ReadFile(tar);
    // The checksums were computed independently (Python's tarfile).
    const std::string expected =
        GoldenHeader("miniPOP_x/", "0040777", "00000000000", "14456655200", "0007552", "010100A40102") +
        GoldenHeader("miniPOP_x/HMN.xml", "0100666", "00000000003", "14524770400", "0007553", "") +
        tartest::Padded("abc") + std::string(1024, '\0');
    // Five blocks are expected, 2560 bytes: two headers, one block of content and two zero blocks
    // as the end mark. Comparing them one by one lets a failure name the block.
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t block = 0; block < bytes.size() / 512; ++block) {
        EXPECT_EQ(bytes.substr(block * 512, 512), expected.substr(block * 512, 512)) << "block " << block;
    }
}

TEST(TarHeaderTest, ChecksumAddsBytesAsSignedValues)
{
    tarlib::HeaderBlock block{};
    // The bytes C3 and A9 are negative as signed values, so each lowers the signed sum by 256
    // against the unsigned one. Plain ASCII would give equal sums and prove nothing.
    const std::string name = "caf\xC3\xA9/";
    std::copy(name.begin(), name.end(), block.begin());
    std::copy_n("ustar", 6, block.begin() + 257);
    ASSERT_EQ(tarlib::header::setChkSum(block), 0);
    const std::string bytes(block.begin(), block.end());

    // Python's tarfile gives both sums; the stored one must be the signed.
    const auto oracle = testsupport::RunCommand(
        {"python3", "-c",
         "import sys,tarfile; b=sys.stdin.buffer.read(); u,s=tarfile.calc_chksums(b); print(u, s)"},
        bytes);
    ASSERT_EQ(oracle.exitCode, 0);
    unsigned unsignedSum = 0, signedSum = 0;
    ASSERT_EQ(std::sscanf(oracle.output.c_str(), "%u %u", &unsignedSum, &signedSum), 2);
    EXPECT_NE(unsignedSum, signedSum);
    // The sum is stored as seven octal digits from byte 148, with a NUL at 155. Python counts the
    // field as blanks, so the stored digits do not disturb its result.
    EXPECT_EQ(std::stoul(bytes.substr(148, 7), nullptr, 8), signedSum);
    EXPECT_EQ(bytes[155], '\0');
    EXPECT_EQ(tarlib::header::checkTarFormat(block), 0);

    // Flipping the lowest bit turns c into b, which changes the sum by 1 while the stored digits
    // stay.
    block[0] ^= 1;
    EXPECT_EQ(tarlib::header::checkTarFormat(block), 10);
    block.fill(0);
    EXPECT_EQ(tarlib::header::checkTarFormat(block), -1) << "no checksum stored";
}

TEST(TarHeaderTest, NameAndTypeLimits)
{
    testsupport::TempDir dir;
    // "miniPOP_x/" and a file name fill a member name of the given length.
    auto archive = [&](size_t nameLength, const std::string& type) {
        const std::string file(nameLength - std::string("miniPOP_x/").size(), 'f');
        const path folder = dir / "miniPOP_x";
        // A file from an earlier case would be packed as well and could decide the result.
        tartest::fs::remove_all(folder);
        tartest::PutFile(folder / file, "x");
        return tarlib::archiveTarFile((dir / "out.tar").string(), {folder.string()}, type);
    };
    // A name of 99 characters fits its field of 100 with a closing NUL, and 100 gives 3. The type
    // has 154 bytes: 153 characters pass, 154 give -1 and 155 give 9. A comma in the type gives 8,
    // while blanks, brackets and the marks in the last case pass.
    struct Case {
        size_t nameLength;
        std::string type;
        int result;
    } cases[] = {
        {99, "", 0},
        {100, "", 3},
        {20, std::string(153, 'T'), 0},
        {20, std::string(154, 'T'), -1},
        {20, std::string(155, 'T'), 9},
        {20, "0101,0A4", 8},
        {20, "01 (a-b) ./:_Zz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archive(c.nameLength, c.type), c.result) << c.nameLength << " / " << c.type.size();
    }

    // The 153-character type comes back whole.
    ASSERT_EQ(archive(20, std::string(153, 'T')), 0);
    std::string type;
    ASSERT_EQ(tarlib::getMinipopType((dir / "out.tar").string(), &type), 0);
    EXPECT_EQ(type, std::string(153, 'T'));

    // A name character outside the set.
    tartest::PutFile(dir / "odd" / "a,b", "x");
    EXPECT_EQ(tarlib::archiveTarFile((dir / "odd.tar").string(), {(dir / "odd").string()}, ""), 2);
}

TEST(TarHeaderTest, SizeFieldHoldsElevenOctalDigits)
{
    tarlib::ArchiveInfo entry;
    entry.pathForHeader = "big.bin";
    tarlib::HeaderBlock block{};
    ASSERT_EQ(tarlib::header::FormatHeader(entry, tarlib::kFileSizeLimit - 1, "", block), 0);
    // The limit is 8^11, which is 2^33, so one byte less is eleven sevens. The length of 12 brings
    // the closing NUL into the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 124, 12), std::string("77777777777\0", 12));
    EXPECT_EQ(tarlib::header::Size(block), tarlib::kFileSizeLimit - 1);

    // 2^33 bytes are refused before anything is written (a sparse file).
    testsupport::TempDir dir;
    const path big = dir / "big.bin";
    testsupport::WriteFile(big, "");
    tartest::fs::resize_file(big, tarlib::kFileSizeLimit);
    EXPECT_EQ(tarlib::archiveTarFile((dir / "big.tar").string(), {big.string()}, ""), 7);
    EXPECT_FALSE(tartest::fs::exists(dir / "big.tar"));
}

TEST(TarHeaderTest, RemakeInfo)
{
    // The sorted size is stored as decimal digits in reverse, filled with NULs to eight bytes:
    // 3584 becomes 4853 and 512 becomes 215. Nine digits do not fit and leave the eight bytes
    // zero, still with result 0.
    struct Case {
        std::string type;
        uint64_t sortedSize;
        unsigned version;
        std::string expected;  // bytes 346..368
    } cases[] = {
        {"010100A40102", 3584, 1, std::string("010100A40102") + std::string("4853\0\0\0\0", 8) + "01"},
        {"0101", 512, 2, std::string("0101\0\0\0\0\0\0\0\0", 12) + std::string("215\0\0\0\0\0", 8) + "02"},
        {"010100A40102", 99999999, 1, std::string("010100A40102") + "99999999" + "01"},
        {"010100A40102", 100000000, 1, std::string("010100A40102") + std::string(8, '\0') + "01"},
        // A version of three digits leaves its two bytes as they were.
        {"010100A40102", 3584, 100, std::string("010100A40102") + std::string("4853\0\0\0\0", 8) + "xy"},
        // Only 12 characters of a longer type fit; nothing of it stays.
        {"010100A40102LONGER", 3584, 1, std::string("010100A40102") + std::string("4853\0\0\0\0", 8) + "01"},
    };
    for (const Case& c : cases) {
        tarlib::HeaderBlock block{};
        std::copy(c.type.begin(), c.type.end(), block.begin() + 346);
        // The type takes bytes 346 to 357 and the size 358 to 365, so these two marks sit where
        // the version goes and show whether it was written.
        block[366] = 'x';
        block[367] = 'y';
        ASSERT_EQ(tarlib::header::setRemakeInfo(c.sortedSize, c.version, block), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 346, 22), c.expected) << c.type;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 368, 132), std::string(132, '\0'));
        // The block started without a checksum, which checkTarFormat answers with -1, so a 0 here
        // shows that setRemakeInfo also stores the sum.
        EXPECT_EQ(tarlib::header::checkTarFormat(block), 0);
    }
}

}  // namespace
