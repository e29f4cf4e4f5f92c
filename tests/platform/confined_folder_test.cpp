// Writing below a folder by names from outside data: no ".." or absolute
// path, and no link on the way, leads out of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/confined_folder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The root holds a link to a folder beside it. Each refused call could have left something there,
// so the check that "outside" is empty covers them all at once.
TEST(ConfinedFolderTest, PathsStayBelowTheFolder)
{
    testsupport::TempDir dir;
    fs::create_directories(dir / "root");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "root" / "link");
    platform::ConfinedFolder folder;
    ASSERT_EQ(folder.Open(dir / "root"), 0);

    EXPECT_EQ(folder.CreateFolder("a"), 0);
    EXPECT_EQ(folder.CreateFolder("./a/"), 0) << "an existing folder is accepted";
    // Only the last part of a path is created. "a/b" does not exist, so the caller has to make
    // folders from the top down.
    EXPECT_EQ(folder.CreateFolder("a/b/c"), ENOENT);
    EXPECT_EQ(folder.CreateFolder(""), 0) << "the folder itself";
    std::FILE* file = nullptr;
    EXPECT_EQ(folder.CreateFile("../escape", &file), EINVAL);
    // Goes into "a", back to the root and then above it, so looking for ".." at the start alone
    // would miss it.
    EXPECT_EQ(folder.CreateFile("a/../../escape", &file), EINVAL);
    EXPECT_EQ(folder.CreateFile((dir / "outside" / "abs").string(), &file), EINVAL);
    // A link on the way is refused as no folder (ELOOP on some systems).
    EXPECT_THAT(folder.CreateFile("link/through", &file), ::testing::AnyOf(ENOTDIR, ELOOP));
    EXPECT_THAT(folder.CreateFolder("link/sub"), ::testing::AnyOf(ENOTDIR, ELOOP));
    EXPECT_EQ(folder.CreateFolder("link"), EEXIST) << "a link is no folder";
    // Taken before the call, because setting the time through the link would change it on the
    // folder outside.
    const auto outsideTime = fs::last_write_time(dir / "outside");
    EXPECT_EQ(folder.SetModificationTime("link", 0), 0) << "the link's own time";
    EXPECT_EQ(fs::last_write_time(dir / "outside"), outsideTime);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));

    ASSERT_EQ(folder.CreateFile("a/file", &file), 0);
    std::fputs("first", file);
    std::fclose(file);
    // A second name for the same inode. If the next CreateFile emptied the file in place, the
    // content outside would change as well.
    fs::create_hard_link(dir / "root" / "a" / "file", dir / "outside" / "second-name");
    ASSERT_EQ(folder.CreateFile("a/file", &file), 0);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFile(dir / "root" / "a" / "file"), "new");
    EXPECT_EQ(testsupport::ReadFile(dir / "outside" / "second-name"), "first") << "replaced, not written through";
}

// A working tree goes whole, and no link in it takes anything outside along.
TEST(ConfinedFolderTest, RemoveTreeTakesTheTreeButNothingALinkNames)
{
    testsupport::TempDir dir;
    fs::create_directories(dir / "tree" / "a" / "b" / "c");
    fs::create_directories(dir / "outside" / "kept");
    testsupport::WriteFile(dir / "outside" / "file", "kept");
    testsupport::WriteFile(dir / "tree" / "top", "x");
    testsupport::WriteFile(dir / "tree" / "a" / "b" / "c" / "deep", "x");
    // The tree holds a link to a folder, one to a file and one to nothing. Removal has to delete
    // the links themselves without entering them.
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "folder-link");
    fs::create_symlink(dir / "outside" / "file", dir / "tree" / "file-link");
    fs::create_symlink(dir / "missing", dir / "tree" / "dangling");

    EXPECT_EQ(platform::RemoveTree(dir / "tree"), 0);
    // symlink_status looks at the name itself; a plain exists follows links and would report a
    // dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_EQ(testsupport::ReadFile(dir / "outside" / "file"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "outside" / "kept"));

    // Removing what is already gone counts as success, so cleanup can be repeated.
    EXPECT_EQ(platform::RemoveTree(dir / "tree"), 0) << "nothing there";
    fs::create_directory_symlink(dir / "outside", dir / "link");
    EXPECT_EQ(platform::RemoveTree(dir / "link"), 0) << "a link given is removed itself";
    EXPECT_TRUE(fs::exists(dir / "outside" / "file"));
    EXPECT_EQ(platform::RemoveTree(dir / "outside" / "file"), 0) << "a plain file";
    EXPECT_FALSE(fs::exists(dir / "outside" / "file"));
}

}  // namespace
