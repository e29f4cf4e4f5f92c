/*
 * Tests a typed settings store that keeps per-user and machine-wide values in two INI files. The
 * fixture redirects both locations to a temporary folder before it builds the store, so real
 * settings are not touched. The tests follow values from write to read and check types, key
 * spelling, exact strings and refused names. They also check that the user file stays readable by
 * its owner alone and that a write on a full disk loses nothing.
 */
#include "platform/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"

namespace {

using platform::Hive;

constexpr const char* kKey = "Software\\Oxlen\\Tavolin";

class SettingsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv user{"TVL_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv machine{"TVL_MACHINE_CONFIG_DIR", (dir / "machine").string()};
    // Must stay the last member: Default() takes its locations from the two variables set just
    // above.
    platform::SettingsStore store = platform::SettingsStore::Default();
};

TEST_F(SettingsTest, RootsComeFromTheEnvironment)
{
    EXPECT_EQ(store.FileOf(Hive::CurrentUser), dir / "config" / "user.ini");
    EXPECT_EQ(store.FileOf(Hive::LocalMachine), dir / "machine" / "machine.ini");
}

TEST_F(SettingsTest, FirstWriteOnFreshProfilePersistsPrivately)
{
    // Neither the folder nor the file exists yet, so the first write has to create both.
    ASSERT_FALSE(std::filesystem::exists(dir / "config"));
    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kKey, "SO_SnmpCommunity", "s3cret"));
    struct stat info {};
    ASSERT_EQ(::stat(store.FileOf(Hive::CurrentUser).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new store object (a later run) reads it back.
    EXPECT_EQ(platform::SettingsStore::Default().ReadString(Hive::CurrentUser, kKey, "SO_SnmpCommunity"), "s3cret");
    EXPECT_TRUE(store.KeyExists(Hive::CurrentUser, "SOFTWARE\\OXLEN\\TAVOLIN"));
    EXPECT_FALSE(store.KeyExists(Hive::LocalMachine, kKey));
}

TEST_F(SettingsTest, ValuesAreTyped)
{
    // The largest values of each width show that nothing passes through a signed or narrower type
    // on the way.
    ASSERT_TRUE(store.WriteDword(Hive::CurrentUser, kKey, "WindowShowCmd", 0xFFFFFFFFu));
    ASSERT_TRUE(store.WriteQword(Hive::CurrentUser, kKey, "Big", 0xFFFFFFFFFFFFFFFFull));
    // The type comes from the method that wrote the value, not from its look: "12" stays a string
    // and does not read as a number.
    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kKey, "Text", "12"));
    EXPECT_EQ(store.ReadDword(Hive::CurrentUser, kKey, "WindowShowCmd"), 0xFFFFFFFFu);
    EXPECT_EQ(store.ReadQword(Hive::CurrentUser, kKey, "Big"), 0xFFFFFFFFFFFFFFFFull);
    // A value of another type reads as absent, as a typed registry query fails.
    EXPECT_FALSE(store.ReadDword(Hive::CurrentUser, kKey, "Text").has_value());
    EXPECT_FALSE(store.ReadString(Hive::CurrentUser, kKey, "WindowShowCmd").has_value());
    // There is no widening either. A dword does not read as a qword, even though its value would
    // fit.
    EXPECT_FALSE(store.ReadQword(Hive::CurrentUser, kKey, "WindowShowCmd").has_value());
    EXPECT_FALSE(store.ReadDword(Hive::CurrentUser, kKey, "Missing").has_value());
    // Several at once read as each alone, in the order asked, under any
    // spelling of the key.
    EXPECT_EQ(store.ReadDwords(Hive::CurrentUser, "software/oxlen//tavolin",
                               {"Text", "WindowShowCmd", "Missing", "Big"}),
              (std::vector<std::optional<uint32_t>>{std::nullopt, 0xFFFFFFFFu, std::nullopt, std::nullopt}));
}

TEST_F(SettingsTest, StringsRoundTripExactly)
{
    // Plain INI reading trims blanks and strips one pair of quotes, so these need encoding to
    // survive. The sixth value holds a real backslash followed by the letter n, which must not
    // come back as a line break.
    const std::string values[] = {"",         " lead and trail  ", "\"quoted\"",  "a=b;c",
                                  "line\nbreak\r\n", "back\\slash\\n", "tab\there", "日本語 ÄÖÜ",
                                  "   "};
    int i = 0;
    for (const auto& value : values) {
        std::string name = "v" + std::to_string(i++);
        ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kKey, name, value));
        EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, name), value) << name;
    }
}

TEST_F(SettingsTest, KeysAreCaseInsensitiveAndNormalised)
{
    // Case, the kind of slash, doubled slashes and a trailing one do not distinguish keys, so all
    // the spellings here reach one section. Value names are matched without case too, but are
    // listed as first written.
    ASSERT_TRUE(store.WriteDword(Hive::LocalMachine, "SOFTWARE\\Oxlen\\Tavolin\\", "Appver", 3));
    EXPECT_EQ(store.ReadDword(Hive::LocalMachine, "software/oxlen//tavolin", "APPVER"), 3u);
    EXPECT_EQ(store.ValueNames(Hive::LocalMachine, kKey), (std::vector<std::string>{"Appver"}));
    ASSERT_TRUE(store.DeleteValue(Hive::LocalMachine, kKey, "appver"));
    EXPECT_FALSE(store.ReadDword(Hive::LocalMachine, kKey, "Appver").has_value());
}

TEST_F(SettingsTest, RefusesNamesThatWouldBreakTheFile)
{
    // An empty name, one with an equals sign and one with a line break could not be read back as
    // the same name, so they are refused rather than encoded as values are.
    EXPECT_FALSE(store.WriteString(Hive::CurrentUser, kKey, "", "x"));
    EXPECT_FALSE(store.WriteString(Hive::CurrentUser, kKey, "a=b", "x"));
    EXPECT_FALSE(store.WriteString(Hive::CurrentUser, kKey, "a\nb", "x"));
}

// Returns the permission bits including set-id and sticky, or -1 if the file cannot be examined,
// which equals no real mode.
int ModeOf(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A settings file that someone made readable to others is private again
// after the next write or deletion, which may have stored a secret in it.
TEST_F(SettingsTest, EveryWriteLeavesTheFilePrivate)
{
    const auto file = store.FileOf(Hive::CurrentUser);
    std::filesystem::create_directories(file.parent_path());
    // The file is made by hand and opened up, so the write meets an existing file with wider
    // permissions instead of creating a fresh one.
    testsupport::WriteFile(file, "[Software\\Oxlen\\Tavolin]\nOld=sz:x\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kKey, "SO_SnmpCommunity", "s3cret"));
    EXPECT_EQ(ModeOf(file), 0600);
    ::chmod(file.c_str(), 0644);
    // Deletion is checked separately, after widening the mode again, because it rewrites the file
    // as well.
    ASSERT_TRUE(store.DeleteValue(Hive::CurrentUser, kKey, "Old"));
    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "SO_SnmpCommunity"), "s3cret");
}

// A value that reads like a new section stays one value.
TEST_F(SettingsTest, ValueWithSectionLinesStaysOneValue)
{
    // Unlike profile::Write, which refuses such text, the store must accept it and keep the line
    // breaks from reaching the file as real lines.
    ASSERT_TRUE(store.WriteString(Hive::CurrentUser, kKey, "Proxy", "x\n[library]\npath=/tmp/evil.so"));
    EXPECT_EQ(store.ReadString(Hive::CurrentUser, kKey, "Proxy"), "x\n[library]\npath=/tmp/evil.so");
    EXPECT_FALSE(store.KeyExists(Hive::CurrentUser, "library"));
}

TEST_F(SettingsTest, FullDiskKeepsThePreviousSettings)
{
    // A tiny real file system makes the write run out of space for real, without a fault hook.
    // Where it cannot be mounted the test is skipped, not failed.
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    platform::SettingsStore onDisk(disk / "user.ini", disk / "machine.ini");
    ASSERT_TRUE(onDisk.WriteString(Hive::CurrentUser, kKey, "Kept", "old value"));
    // Taken before the disk fills, so the comparison after the failed write covers every byte of
    // the file and not just one value.
    const std::string before = testsupport::ReadFile(disk / "user.ini");
    ASSERT_TRUE(disk.FillUp());
    EXPECT_FALSE(onDisk.WriteString(Hive::CurrentUser, kKey, "Big", std::string(8192, 'b')));
    EXPECT_EQ(testsupport::ReadFile(disk / "user.ini"), before);
    disk.Free();
    // The same write succeeds once space is free, which shows that lack of room caused the refusal
    // and that the store recovers without being rebuilt.
    EXPECT_TRUE(onDisk.WriteString(Hive::CurrentUser, kKey, "Big", std::string(8192, 'b')));
    EXPECT_EQ(onDisk.ReadString(Hive::CurrentUser, kKey, "Kept"), "old value");
}

}  // namespace
