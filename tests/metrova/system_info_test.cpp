/*
 * Checks how LinuxSystemInfo finds the locale, system name, time zone, screen size, network state
 * and host product. Two static parsers are fed plain strings. The readers of files get a Paths
 * value that MachineFixture points into a temporary folder, and ScopedEnv controls the variables,
 * so those results do not depend on the host.
 */
#include "metrova/system_info.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using Metrova::LinuxSystemInfo;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(LinuxSystemInfoTest, LocaleNamesFromPosixValues)
{
    struct Case {
        const char* value;
        const char* name;
    };
    // The encoding after the dot and the modifier after the at sign are dropped, and the
    // underscore becomes a hyphen: sr_RS.UTF-8@latin gives sr-RS. C, POSIX and text that is no
    // locale name give an empty string.
    const Case cases[] = {
        {"ja_JP.UTF-8", "ja-JP"}, {"en_US", "en-US"},     {"de_DE@euro", "de-DE"}, {"sr_RS.UTF-8@latin", "sr-RS"},
        {"fr", "fr"},             {"es_419.UTF-8", "es-419"}, {"C", ""},           {"C.UTF-8", ""},
        {"POSIX", ""},            {"", ""},               {"../../etc", ""},     {"en_U S", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LinuxSystemInfo::LocaleNameFromPosix(c.value), c.name) << c.value;
}

TEST(LinuxSystemInfoTest, LocaleVariablesInOrder)
{
    LinuxSystemInfo info;
    {
        // LC_ALL outranks LANG. The inner blocks end the overrides of one case before the next
        // begins.
        ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
        ScopedEnv lang("LANG", "en_GB.UTF-8");
        EXPECT_EQ(info.localeName(), "ko-KR");
    }
    {
        // nullopt takes the variable away, in case the host has set it.
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv lang("LANG", "en_GB.UTF-8");
        EXPECT_EQ(info.localeName(), "en-GB");
    }
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv lang("LANG", std::nullopt);
    EXPECT_EQ(info.localeName(), "");
}

TEST(LinuxSystemInfoTest, OsNameFromOsRelease)
{
    // PRETTY_NAME wins over NAME. Without it, NAME and VERSION are joined by a space, with either
    // kind of quotes removed, and with neither the result is empty.
    EXPECT_EQ(LinuxSystemInfo::OsNameFromOsRelease("NAME=\"Debian GNU/Linux\"\n"
                                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(LinuxSystemInfo::OsNameFromOsRelease("NAME=Fedora\nVERSION='39 (Workstation)'\n"),
              "Fedora 39 (Workstation)");
    EXPECT_EQ(LinuxSystemInfo::OsNameFromOsRelease("PRETTY_NAME=\"A \\\"quoted\\\" one\"\n"), "A \"quoted\" one");
    EXPECT_EQ(LinuxSystemInfo::OsNameFromOsRelease("ID=x\n"), "");
}

// None of these paths exists at first, so a fresh fixture is a machine with nothing to report
// until a test writes a file.
struct MachineFixture {
    TempDir dir;
    LinuxSystemInfo::Paths paths;
    MachineFixture()
    {
        paths.osRelease = dir / "os-release";
        paths.osReleaseFallback = dir / "usr-os-release";
        paths.timezoneFile = dir / "timezone";
        paths.localtime = dir / "localtime";
        paths.drmFolder = dir / "drm";
    }
    void connector(const std::string& name, const std::string& status, const std::string& modes)
    {
        std::filesystem::create_directories(paths.drmFolder / name);
        WriteFile(paths.drmFolder / name / "status", status + "\n");
        WriteFile(paths.drmFolder / name / "modes", modes);
    }
};

TEST(LinuxSystemInfoTest, OperatingSystemReadsOsReleaseAndUname)
{
    MachineFixture m;
    WriteFile(m.paths.osReleaseFallback, "PRETTY_NAME=\"Fallback OS 1\"\n");
    LinuxSystemInfo info(m.paths);
    int error = 0;
    auto facts = info.operatingSystem(error);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->name, "Fallback OS 1");
    // The fixture has no file for these two, so their values depend on the host and can only be
    // checked for being present.
    EXPECT_FALSE(facts->version.empty());
    EXPECT_FALSE(facts->machine.empty());

    // The same info object sees each change, so the files are read per call. The main file wins
    // over the fallback, and with both gone the name is plain Linux.
    WriteFile(m.paths.osRelease, "PRETTY_NAME=\"Main OS 2\"\n");
    EXPECT_EQ(info.operatingSystem(error)->name, "Main OS 2");

    std::filesystem::remove(m.paths.osRelease);
    std::filesystem::remove(m.paths.osReleaseFallback);
    EXPECT_EQ(info.operatingSystem(error)->name, "Linux");
}

TEST(LinuxSystemInfoTest, TimeZoneFromTzTheZoneFileOrTheLocaltimeLink)
{
    MachineFixture m;
    LinuxSystemInfo info(m.paths);
    ScopedEnv tz("TZ", std::nullopt);
    EXPECT_EQ(info.timeZone(), "");

    // The link's target need not exist, as the zone is taken from the path after zoneinfo/. The
    // timezone file, written next, outranks the link, and TZ outranks both.
    std::filesystem::create_symlink("/usr/share/zoneinfo/America/New_York", m.paths.localtime);
    EXPECT_EQ(info.timeZone(), "America/New_York");

    WriteFile(m.paths.timezoneFile, "Europe/Berlin\n");
    EXPECT_EQ(info.timeZone(), "Europe/Berlin");

    ScopedEnv set("TZ", ":Asia/Tokyo");
    EXPECT_EQ(info.timeZone(), "Asia/Tokyo");
    // A full path in TZ is reduced to the zone name, without the posix/ level; the leading colon
    // in the value before was dropped too.
    ScopedEnv path("TZ", "/usr/share/zoneinfo/posix/Pacific/Auckland");
    EXPECT_EQ(info.timeZone(), "Pacific/Auckland");
}

TEST(LinuxSystemInfoTest, ScreenSizeOfTheFirstConnectedDisplay)
{
    MachineFixture m;
    LinuxSystemInfo info(m.paths);
    EXPECT_EQ(info.screenSize().width, 0);

    m.connector("card0-HDMI-A-1", "disconnected", "");
    m.connector("card0-eDP-1", "connected", "2560x1600\n1920x1200\n");
    m.connector("card1-DP-2", "connected", "1280x1024\n");
    // This entry claims to be connected but is no card connector, so it must not be taken. The
    // answer is the first mode of card0-eDP-1, as card0-HDMI-A-1 is disconnected.
    m.connector("version", "connected", "1x1\n");
    auto size = info.screenSize();
    EXPECT_EQ(size.width, 2560);
    EXPECT_EQ(size.height, 1600);
}

TEST(LinuxSystemInfoTest, NetworkAndProductAnswer)
{
    LinuxSystemInfo info;
    EXPECT_NE(info.network(), Metrova::NetworkState::Error);
    auto product = info.hostProduct();
    ASSERT_TRUE(product);
    EXPECT_EQ(product->name, "Tavolin");
    EXPECT_FALSE(product->version.empty());
}

}  // namespace
