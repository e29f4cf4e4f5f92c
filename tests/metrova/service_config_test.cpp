/*
 * Asks ServiceConfig for folders, digests, client ids, machine facts and debug settings, with a
 * FakeSystemInfo as the machine and a temporary folder for its files. Most tests build a
 * ConfigFixture, change the fake or the ini file, and then call the getters. The ini file is the
 * shared ground: client ids are stored there in a section named by the digest of the measurement
 * id, and tests read or write the same key through platform::profile. Where a log line is
 * expected, an SdkLogFile must exist before the call that writes it.
 */
#include "metrova/service_config.h"

#include <gtest/gtest.h>


#include "platform/profile.h"
#include "tests/metrova/metrova_test_support.h"

namespace {

using Metrova::ServiceConfig;
using Metrova::SetClientIdRandomSourceForTesting;
using metrovatest::FakeSystemInfo;
using metrovatest::SdkLogFile;
using testsupport::TempDir;

// The member order matters: make() runs as the initializer of config and uses dir and system, so
// both must be declared before it.
struct ConfigFixture {
    TempDir dir;
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    std::unique_ptr<ServiceConfig> config = make();

    // Each call gives a new config on the same folder and the same fake machine, which lets a test
    // play a second process.
    std::unique_ptr<ServiceConfig> make()
    {
        auto made = std::make_unique<ServiceConfig>(system);
        made->setCacheFolder((dir.Path() / "sdk").string());
        return made;
    }
};

TEST(ServiceConfigTest, DefaultFolderIsBelowTheUserDataFolderAndMadeOnFirstUse)
{
    TempDir dir;
    // Has to be set before the config is asked for its folder, so that the default path falls
    // inside the temporary folder.
    testsupport::ScopedEnv data("TVL_USER_DATA_DIR", dir.Path().string());
    ServiceConfig config(std::make_shared<FakeSystemInfo>());
    const auto expected = dir.Path() / "Metrova4";
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_EQ(config.getSdkFolder(), expected.string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // Only the owner may have access. The mask drops the set-id and sticky bits, since a new
    // folder can inherit set-group-id from its parent.
    EXPECT_EQ(std::filesystem::status(expected).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(config.getIniFilePath(), expected.string() + "/Metrova4.ini");
    EXPECT_EQ(config.getLogFilePath(), expected.string() + "/Metrova4.log");

    // A folder set later is made when next asked for.
    config.setCacheFolder((dir.Path() / "host" / "cache").string());
    // Neither "host" nor "cache" exists yet, so missing parents are made as well.
    EXPECT_EQ(config.getSdkFolder(), (dir.Path() / "host" / "cache").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "host" / "cache"));
}

TEST(ServiceConfigTest, DigestsAreLowerCaseMd5)
{
    ConfigFixture f;
    EXPECT_EQ(f.config->getDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(f.config->getDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(f.config->getDigest("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // A cross-check where the tool is installed. md5sum prints the 32 hex digits first and the
    // input name after them, hence the substr.
    if (testsupport::HaveCommand("md5sum")) {
        auto sum = testsupport::RunCommand({"md5sum"}, "G-ABC123XYZ");
        EXPECT_EQ(f.config->getDigest("G-ABC123XYZ"), sum.output.substr(0, 32));
    }
}

TEST(ServiceConfigTest, EachMeasurementIdHasItsOwnQueueFolderAndSection)
{
    ConfigFixture f;
    const std::string first = f.config->getQueueFolder("G-ONE");
    const std::string second = f.config->getQueueFolder("G-TWO");
    // The 32 'f' wildcards match an MD5 digest in lower-case hex, and the leading '*' takes the
    // temporary path.
    const std::string shape = "*/sdk/" + std::string(32, 'f') + "/";
    EXPECT_TRUE(metrovatest::MatchesShape(first, shape)) << first;
    EXPECT_TRUE(metrovatest::MatchesShape(second, shape)) << second;
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_directory(second));

    const std::string idOne = f.config->getClientId("G-ONE");
    const std::string idTwo = f.config->getClientId("G-TWO");
    const auto ini = f.config->getIniFilePath();
    // Reads the file directly, which shows that each id is stored under its own digest and not
    // just returned.
    EXPECT_EQ(platform::profile::GetString(ini, f.config->getDigest("G-ONE"), "ClientId", ""), idOne);
    EXPECT_EQ(platform::profile::GetString(ini, f.config->getDigest("G-TWO"), "ClientId", ""), idTwo);
}

TEST(ServiceConfigTest, ClientIdIsMadeOnceAndSharedByLaterReaders)
{
    ConfigFixture f;
    const std::string id = f.config->getClientId("G-TEST");
    EXPECT_TRUE(metrovatest::MatchesShape(id, "9999999999.9999999999")) << id;
    EXPECT_EQ(f.config->getClientId("G-TEST"), id);

    auto another = f.make();  // a second process on the same folder
    // This object has not made an id itself, so the equal value must have come from the ini file.
    EXPECT_EQ(another->getClientId("G-TEST"), id);
}

TEST(ServiceConfigTest, NoRandomSourceGivesNoClientIdAndStoresNone)
{
    ConfigFixture f;
    SetClientIdRandomSourceForTesting([](void*, size_t) { return false; });
    EXPECT_EQ(f.config->getClientId("G-TEST"), "");
    // Null brings the normal source back. The replacement is not tied to the fixture, so leaving
    // it in place would affect later tests.
    SetClientIdRandomSourceForTesting(nullptr);
    // The default "none" tells a missing key from a stored empty value, which a default of ""
    // would hide.
    EXPECT_EQ(platform::profile::GetString(f.config->getIniFilePath(), f.config->getDigest("G-TEST"), "ClientId", "none"),
              "none");
    // With the source back, an id is made as on a first run.
    EXPECT_TRUE(metrovatest::MatchesShape(f.config->getClientId("G-TEST"), "9999999999.9999999999"));
}

TEST(ServiceConfigTest, StoredZeroIsReplacedAndOtherValuesAreKept)
{
    ConfigFixture f;
    const auto ini = f.config->getIniFilePath();
    const auto digest = f.config->getDigest("G-TEST");
    // A stored "0" counts as having no id, and the new id must overwrite it in the file.
    ASSERT_TRUE(platform::profile::Write(ini, digest, "ClientId", "0"));
    const std::string made = f.config->getClientId("G-TEST");
    EXPECT_NE(made, "0");
    EXPECT_EQ(platform::profile::GetString(ini, digest, "ClientId", ""), made);

    ASSERT_TRUE(platform::profile::Write(ini, digest, "ClientId", "custom-id"));
    // Any text other than "0" is returned as it stands, even without the digit shape. The same
    // object made an id above, so this also shows that the file is read again on each call.
    EXPECT_EQ(f.config->getClientId("G-TEST"), "custom-id");
}

TEST(ServiceConfigTest, ClientIdsOfSeparateInstallationsDiffer)
{
    // Made in the same instant, ids must still differ.
    ConfigFixture a;
    ConfigFixture b;
    // Both use the same measurement id, so an id derived from that or from the clock alone could
    // come out equal.
    EXPECT_NE(a.config->getClientId("G-TEST"), b.config->getClientId("G-TEST"));
}

TEST(ServiceConfigTest, ArchitectureAndUserAgentFollowTheMachine)
{
    struct Case {
        const char* machine;
        const char* version;
        const char* architecture;
        const char* userAgent;
    };
    // The user agent keeps at most two parts of the version: "6.1.0-18-amd64" gives 6.1, while
    // "4.19" and "7" stay whole. i386 is reported as i686, and an unknown machine such as riscv64
    // is left out of the string.
    const Case cases[] = {
        {"x86_64", "6.1.0-18-amd64", "x64", "Mozilla/5.0 (X11; Linux 6.1; x86_64)"},
        {"aarch64", "5.15.0", "ARM64", "Mozilla/5.0 (X11; Linux 5.15; aarch64)"},
        {"i686", "4.19.0", "x86", "Mozilla/5.0 (X11; Linux 4.19; i686)"},
        {"i386", "4.19", "x86", "Mozilla/5.0 (X11; Linux 4.19; i686)"},
        {"armv7l", "6.6.1", "ARM", "Mozilla/5.0 (X11; Linux 6.6; armv7l)"},
        {"ia64", "3.2.0", "IA64", "Mozilla/5.0 (X11; Linux 3.2; ia64)"},
        {"riscv64", "6.8.0", "unknown", "Mozilla/5.0 (X11; Linux 6.8)"},
        {"x86_64", "7", "x64", "Mozilla/5.0 (X11; Linux 7; x86_64)"},
    };
    for (const auto& c : cases) {
        // A new fixture per case, because the facts are kept after the first successful query and
        // a changed fake would go unnoticed.
        ConfigFixture f;
        f.system->os = Metrova::OperatingSystemFacts{"Some Linux 1", c.version, c.machine};
        SdkLogFile log;
        EXPECT_EQ(f.config->getArchitecture(), c.architecture) << c.machine;
        EXPECT_EQ(f.config->getUserAgent(), c.userAgent) << c.machine;
        EXPECT_EQ(f.config->getOsVersion(), c.version);
        EXPECT_EQ(f.config->getOsName(), "Some Linux 1");
        EXPECT_EQ(f.system->osQueries, 1);  // asked once, then kept
        EXPECT_TRUE(log.contains(std::string("3: UserAgent: ") + c.userAgent));
    }
}

TEST(ServiceConfigTest, FailedSystemQueryLeavesFactsEmptyAndIsRetried)
{
    ConfigFixture f;
    f.system->os.reset();
    f.system->osError = 5;
    SdkLogFile log;
    EXPECT_EQ(f.config->getUserAgent(), "");
    EXPECT_EQ(f.config->getOsName(), "");
    EXPECT_EQ(f.config->getArchitecture(), "");
    // The error code set on the fake appears in the log line, in hex like other results.
    EXPECT_TRUE(log.contains("1: result(5) uname failed!!"));

    // osError is still 5 here, so success is judged by the facts being present and not by the
    // code.
    f.system->os = Metrova::OperatingSystemFacts{"Linux", "6.1.0", "x86_64"};
    EXPECT_EQ(f.config->getArchitecture(), "x64");
}

TEST(ServiceConfigTest, LocaleScreenAndZoneComeFromTheSystem)
{
    ConfigFixture f;
    EXPECT_EQ(f.config->getLocaleName(), "ja-JP");
    EXPECT_EQ(f.config->getDisplayResolution(), "1920x1080");
    EXPECT_EQ(f.config->getTimeZone(), "Asia/Tokyo");

    ConfigFixture unknown;
    unknown.system->zone = "";
    unknown.system->screen = {};
    unknown.system->locale = "";
    // An empty zone is replaced by "unknown", but an empty locale is passed on as it is.
    EXPECT_EQ(unknown.config->getTimeZone(), "unknown");
    EXPECT_EQ(unknown.config->getDisplayResolution(), "0x0");
    EXPECT_EQ(unknown.config->getLocaleName(), "");
}

TEST(ServiceConfigTest, NetworkStatesMapToAliveWithTheirLogLines)
{
    struct Case {
        Metrova::NetworkState state;
        bool alive;
        const char* line;
    };
    // Only Lan and Wan count as alive. Error shares its line with NotAlive, while Unknown has a
    // line of its own.
    const Case cases[] = {
        {Metrova::NetworkState::Lan, true, "3: NETWORK_ALIVE_LAN"},
        {Metrova::NetworkState::Wan, true, "3: NETWORK_ALIVE_WAN"},
        {Metrova::NetworkState::NotAlive, false, "3: Network is not alive."},
        {Metrova::NetworkState::Error, false, "3: Network is not alive."},
        {Metrova::NetworkState::Unknown, false, "3: Function succeeded, but dwFlags is unknown value."},
    };
    for (const auto& c : cases) {
        ConfigFixture f;
        f.system->networkState = c.state;
        SdkLogFile log;
        EXPECT_EQ(f.config->isNetworkAlive(), c.alive) << c.line;
        // Comparing the whole list also proves that one call writes exactly one line.
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

TEST(ServiceConfigTest, DebugSettingsAndProductInformation)
{
    ConfigFixture f;
    // Nothing has been written to the ini file yet, so these are the defaults.
    EXPECT_FALSE(f.config->readDebugView());
    EXPECT_EQ(f.config->readLogLevel(), "0");
    const auto ini = f.config->getIniFilePath();
    ASSERT_TRUE(platform::profile::Write(ini, "DebugMode", "DebugView", "2"));
    ASSERT_TRUE(platform::profile::Write(ini, "DebugMode", "LogLevel", "Info"));
    // "2" already counts as on, and the log level comes back as the text in the file, not as a
    // number. The same object sees the new values, so they are not kept from the first read.
    EXPECT_TRUE(f.config->readDebugView());
    EXPECT_EQ(f.config->readLogLevel(), "Info");

    std::string name = "before";
    std::string version = "before";
    f.config->readProductInfo(name, version);
    EXPECT_EQ(name, "Tavolin");
    EXPECT_EQ(version, "3.0.0");

    f.system->product.reset();
    SdkLogFile log;
    // Without a product the arguments must stay untouched, so callers can fill in fallback values
    // beforehand.
    name = version = "kept";
    f.config->readProductInfo(name, version);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(version, "kept");
    EXPECT_TRUE(log.contains("1: GetFileVersionInfoSize Failed!!"));
}

}  // namespace
