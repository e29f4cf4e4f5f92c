// Free space is asked of the file system that holds the path, with df as
// the outside witness; a folder that does not exist yet is answered for its
// nearest existing parent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/disk_space.h"
#include "tests/support/test_support.h"

namespace {

uint64_t DfAvailable(const std::filesystem::path& path)
{
    const auto result = testsupport::RunCommand({"df", "-B1", "--output=avail", path.string()});
    EXPECT_EQ(result.exitCode, 0);
    const size_t lineEnd = result.output.find('\n');
    return std::strtoull(result.output.c_str() + lineEnd + 1, nullptr, 10);
}

TEST(DiskSpaceTest, MatchesDfAndWalksUpToAnExistingFolder)
{
    if (!testsupport::HaveCommand("df")) GTEST_SKIP() << "no df";
    testsupport::TempDir dir;
    const auto here = platform::AvailableBytes(dir.Path());
    ASSERT_TRUE(here.has_value());
    // Other processes write meanwhile: the two readings agree within 64 MiB.
    const uint64_t df = DfAvailable(dir.Path());
    const uint64_t difference = *here > df ? *here - df : df - *here;
    EXPECT_LT(difference, uint64_t{64} << 20);

    const auto below = platform::AvailableBytes(dir / "not" / "yet" / "made");
    ASSERT_TRUE(below.has_value());
    const uint64_t step = *below > *here ? *below - *here : *here - *below;
    EXPECT_LT(step, uint64_t{64} << 20);

    // /proc is its own file system with no room at all.
    const auto proc = platform::AvailableBytes("/proc/self");
    ASSERT_TRUE(proc.has_value());
    EXPECT_EQ(*proc, 0u);
}

TEST(DiskSpaceTest, EmptyPathIsRefused)
{
    EXPECT_FALSE(platform::AvailableBytes("").has_value());
}

}  // namespace
