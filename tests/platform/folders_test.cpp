/*
 * Checks how the program's folders are chosen from environment variables and fallbacks, and how
 * names from outside are judged before they become paths. The folder tests set or clear the
 * variables first and then ask, since the answer follows the environment at the time of the call.
 * The name tests are plain tables of input and verdict. The rest create real folders and look at
 * their mode or their entries.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using testsupport::ScopedEnv;

// Each variable gets a different value, so a function that reads the wrong one is caught. The
// values come back as they are, with nothing appended.
TEST(FoldersTest, EnvironmentOverridesEachRoot)
{
    ScopedEnv user("TVL_USER_DATA_DIR", "/x/user");
    ScopedEnv common("TVL_COMMON_DATA_DIR", "/x/common");
    ScopedEnv config("TVL_CONFIG_HOME", "/x/config");
    ScopedEnv machine("TVL_MACHINE_CONFIG_DIR", "/x/machine");
    ScopedEnv locks("TVL_LOCK_DIR", "/x/locks");
    ScopedEnv temp("TMPDIR", "/x/tmp");
    EXPECT_EQ(platform::UserDataFolder(), "/x/user");
    EXPECT_EQ(platform::CommonDataFolder(), "/x/common");
    EXPECT_EQ(platform::UserConfigFolder(), "/x/config");
    EXPECT_EQ(platform::MachineConfigFolder(), "/x/machine");
    EXPECT_EQ(platform::GlobalLockFolder(), "/x/locks");
    EXPECT_EQ(platform::TempFolder(), "/x/tmp");
}

TEST(FoldersTest, XdgFallbacks)
{
    // Cleared so that a value in the environment of the test run cannot answer in place of the XDG
    // variables.
    ScopedEnv user("TVL_USER_DATA_DIR", std::nullopt);
    ScopedEnv config("TVL_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data");
        ScopedEnv conf("XDG_CONFIG_HOME", "/conf");
        // Unlike an override, an XDG base is shared by many programs, so the program's own
        // subfolders are appended.
        EXPECT_EQ(platform::UserDataFolder(), "/data/oxlen/tavolin");
        EXPECT_EQ(platform::UserConfigFolder(), "/conf/oxlen/tavolin");
    }
    // Relative XDG values are invalid by the XDG rules and ignored.
    ScopedEnv data("XDG_DATA_HOME", "relative");
    ScopedEnv conf("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::UserDataFolder(), "/home/op/.local/share/oxlen/tavolin");
    EXPECT_EQ(platform::UserConfigFolder(), "/home/op/.config/oxlen/tavolin");
}

// The folder a file dialog opens in the first time.
TEST(FoldersTest, DocumentsFolderOfTheDesktopElseTheUsualOneElseHome)
{
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.Path().string());
    ScopedEnv conf("XDG_CONFIG_HOME", std::nullopt);
    // Neither a settings file nor a Documents folder exists yet, so only the home folder is left.
    EXPECT_EQ(platform::DocumentsFolder(), dir.Path());
    std::filesystem::create_directories(dir / "Documents");
    EXPECT_EQ(platform::DocumentsFolder(), dir / "Documents");

    const struct {
        std::string line;
        std::filesystem::path expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME\"", dir.Path()},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", dir / "Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"" + (dir / "elsewhere").string() + "\"", dir / "elsewhere"},
        // A folder that is not there, or a value of another form, is passed over.
        {"XDG_DOCUMENTS_DIR=\"$HOME/missing\"", dir / "Documents"},
        {"XDG_DOCUMENTS_DIR=relative", dir / "Documents"},
        {"XDG_DESKTOP_DIR=\"$HOME/Dokumente\"", dir / "Documents"},
    };
    // "missing" is never created, so its line falls back to Documents. The last case names a
    // folder that exists but under another key, so it is passed over too.
    std::filesystem::create_directories(dir / "Dokumente");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(dir / ".config");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The file is rewritten in each round and the next call must follow it, so an answer
        // remembered from the first call would fail here.
        testsupport::WriteFile(dir / ".config" / "user-dirs.dirs", "# written by a test\n" + c.line + "\n");
        EXPECT_EQ(platform::DocumentsFolder(), c.expected);
    }
}

TEST(FoldersTest, UniqueTempFolderIsPrivateAndNew)
{
    testsupport::TempDir dir;
    // The same prefix twice: the two calls must still give different folders.
    auto first = platform::MakeUniqueTempFolder("addMediaTemp", dir.Path());
    auto second = platform::MakeUniqueTempFolder("addMediaTemp", dir.Path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), dir.Path());
    EXPECT_TRUE(first->filename().string().starts_with("addMediaTemp"));
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    // Only the owner may enter, which matters as the usual temporary folder is shared by all
    // users.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The prefix must be a plain name; with this one the folder would land beside the given
    // parent.
    EXPECT_FALSE(platform::MakeUniqueTempFolder("../escape", dir.Path()));
}

TEST(FoldersTest, PlainFileNames)
{
    struct Case {
        std::string name;
        bool plain;
    };
    // Only the exact names "." and ".." are refused, so "..x" passes. A backslash is refused
    // although Linux allows it in names, because other systems read it as a separator. A zero byte
    // would cut the name short in system calls: "a\0b" would become "a".
    const Case cases[] = {
        {"media.hmi", true}, {"ÉPSON ß 名前", true}, {"..x", true},     {"", false},
        {".", false},        {"..", false},          {"a/b", false},    {"a\\b", false},
        {"/", false},        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(FoldersTest, SafeRelativePaths)
{
    struct Case {
        std::string path;
        bool safe;
    };
    // A backslash separates parts here, so "a\\..\\x" is refused for its "..". Any ".." part is
    // refused, even in "a/..", which would stay inside; "a..b" is an ordinary name. Paths such as
    // "." and "./" name no entry and are refused as well.
    const Case cases[] = {
        {"a", true},          {"a/b/c.txt", true}, {"dir/", true},       {"./a", true},
        {"a\\b", true},       {"a..b/c", true},    {"", false},          {".", false},
        {"./", false},        {"/etc/passwd", false}, {"\\x", false},    {"C:x", false},
        {"../x", false},      {"a/../../x", false}, {"a\\..\\x", false}, {"a/..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(FoldersTest, EntryNamesAreEveryEntryButTheDots)
{
    const std::optional<std::filesystem::path> folder = platform::MakeUniqueTempFolder("tvl-entry-names-");
    ASSERT_TRUE(folder);
    std::optional<std::vector<std::string>> names = platform::EntryNames(*folder);
    ASSERT_TRUE(names);
    // An empty folder gives an empty list, while a file or a missing folder gives no value at all.
    EXPECT_TRUE(names->empty());
    std::filesystem::create_directory(*folder / "sub");
    std::ofstream(*folder / "a.tar") << "x";
    std::ofstream(*folder / ".hidden") << "x";
    // Lies one level down and must not appear, as only direct entries are listed.
    std::ofstream(*folder / "sub" / "below") << "x";
    names = platform::EntryNames(*folder);
    ASSERT_TRUE(names);
    // A folder is read in no fixed order, so the names are sorted before the comparison.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.tar", "sub"}));
    EXPECT_FALSE(platform::EntryNames(*folder / "a.tar")) << "a file is no folder";
    EXPECT_FALSE(platform::EntryNames(*folder / "missing"));
    std::filesystem::remove_all(*folder);
}

}  // namespace
