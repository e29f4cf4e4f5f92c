/*
 * Checks that a whole-file read demands the exact size and that a write either replaces the file
 * completely or leaves the folder as it was. Each test works in its own TempDir, and the write
 * test provokes a disk error through the platform's write fault hook.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "src/xmlpxd/whole_file.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(WholeFileTest, ReadsExactlyTheFilesSize)
{
    TempDir dir;
    auto file = dir / "mit.bin";
    // The explicit length keeps the bytes behind the embedded NUL: 3 letters, the NUL and 4 more
    // letters make the 8 that the call with a null buffer reports.
    WriteFile(file, std::string("MIT\0data", 8));
    uint32_t size = 0;
    ASSERT_TRUE(ReadFileToBuffer(file.c_str(), nullptr, &size));
    EXPECT_EQ(size, 8u);
    std::vector<char> buffer(16, 'x');
    EXPECT_TRUE(ReadFileToBuffer(file.c_str(), buffer.data(), &size));
    EXPECT_EQ(std::string(buffer.data(), 8), std::string("MIT\0data", 8));

    uint32_t larger = 9;  // the file cannot fill it
    EXPECT_FALSE(ReadFileToBuffer(file.c_str(), buffer.data(), &larger));
    uint32_t smaller = 7;
    EXPECT_FALSE(ReadFileToBuffer(file.c_str(), buffer.data(), &smaller));
    EXPECT_FALSE(ReadFileToBuffer((dir / "absent").c_str(), nullptr, &size));
    EXPECT_FALSE(ReadFileToBuffer(dir.Path().c_str(), nullptr, &size));
    EXPECT_FALSE(ReadFileToBuffer(nullptr, nullptr, &size));
    EXPECT_FALSE(ReadFileToBuffer(file.c_str(), nullptr, nullptr));
}

TEST(WholeFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoNewOne)
{
    TempDir dir;
    auto file = dir / "media.bin";
    ASSERT_TRUE(WriteBufferToFile(file.c_str(), "first", 5));
    EXPECT_EQ(ReadFile(file), "first");

    // A write that stops half-way (the disk fills up).
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_FALSE(WriteBufferToFile(file.c_str(), "second, longer", 14));
    EXPECT_FALSE(WriteBufferToFile((dir / "new.bin").c_str(), "x", 1));
    // Cleared before the last write below, which must succeed and would otherwise fail with ENOSPC
    // as well.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadFile(file), "first");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.bin"));
    // One entry means that media.bin is alone: neither new.bin nor a temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    EXPECT_FALSE(WriteBufferToFile(nullptr, "x", 1));
    EXPECT_FALSE(WriteBufferToFile(file.c_str(), nullptr, 1));
    EXPECT_TRUE(WriteBufferToFile(file.c_str(), "", 0));
    EXPECT_EQ(ReadFile(file), "");
}

}  // namespace
