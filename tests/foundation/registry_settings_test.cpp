/*
 * Checks settings that are stored in files under registry-like keys, one hive for the user and one
 * for the machine. The fixture sends both to a temporary folder through environment variables, and
 * the tests write through the product helpers or directly through the store, then read back.
 * Application version, download host and window placement build on these reads and writes. The
 * last test needs no store and looks at the version resource and its log lines.
 */
#include "common/foundation/registry_settings.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "common/foundation/app_log.h"
#include "common/foundation/verinfo.h"
#include "common/model/keyword_tables.h"
#include "platform/atomic_file.h"
#include "tests/support/test_support.h"
#include "tvl_version.h"

namespace {

using platform::Hive;

class RegistrySettingsTest : public ::testing::Test {
protected:
    // Fetched anew on each call, while the two variables below are in force.
    platform::SettingsStore Store() const { return platform::SettingsStore::Default(); }

    // Declared first because both variables take their paths from it.
    testsupport::TempDir dir;
    testsupport::ScopedEnv user{"TVL_CONFIG_HOME", (dir.Path() / "user").string()};
    testsupport::ScopedEnv machine{"TVL_MACHINE_CONFIG_DIR", (dir.Path() / "machine").string()};
};

TEST_F(RegistrySettingsTest, AWriteOnAFreshProfileIsKeptPrivately)
{
    // Makes sure the writes below have to create the key themselves.
    ASSERT_FALSE(Store().KeyExists(Hive::CurrentUser, kProductUserKey));
    ASSERT_TRUE(WriteProductRegString(kRegSnmpCommunity, "s3cret community"));
    // The quotes in the value must survive being written to the file and read back.
    ASSERT_TRUE(WriteProductRegString(kRegLastUsedPrinterDeviceName, "TVL-7400 \"Studio\""));

    std::string text;
    ASSERT_TRUE(ReadRegString(Hive::CurrentUser, kProductUserKey, kRegSnmpCommunity, &text));
    EXPECT_EQ(text, "s3cret community");
    // Registry keys do not care about case.
    ASSERT_TRUE(ReadRegString(Hive::CurrentUser, "software\\oxlen\\tavolin", kRegLastUsedPrinterDeviceName, &text));
    EXPECT_EQ(text, "TVL-7400 \"Studio\"");

    struct stat info {};
    ASSERT_EQ(::stat(Store().FileOf(Hive::CurrentUser).c_str(), &info), 0);
    // The mask leaves the permission bits; 0600 lets only the owner read and write, which matters
    // because the community string is kept here.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RegistrySettingsTest, ReadsFailOrGiveZeroForWhatIsNotThere)
{
    // A marker: the failing reads below must leave the output as it was.
    std::string text = "kept";
    // An absent value reads as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(ReadProductRegDword(kRegInternetAccessPermission, Hive::CurrentUser), 0u);
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, kProductUserKey, kRegIpAddress, &text));
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, nullptr, kRegIpAddress, &text));
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, kProductUserKey, nullptr, &text));
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, kProductUserKey, kRegIpAddress, nullptr));
    EXPECT_FALSE(WriteProductRegString(nullptr, "x"));
    EXPECT_FALSE(WriteProductRegString(kRegIpAddress, nullptr));
    EXPECT_EQ(text, "kept");

    // A value wider than 32 bits, or no number at all, reads as 0.
    ASSERT_TRUE(Store().WriteQword(Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, 1));
    // The stored number is 1 and would fit into 32 bits, so it is the type of the value that makes
    // it read as 0. The text "1" below is treated the same way.
    EXPECT_EQ(ReadProductRegDword(kRegInternetAccessPermission), 0u);
    ASSERT_TRUE(Store().WriteString(Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, "1"));
    EXPECT_EQ(ReadProductRegDword(kRegInternetAccessPermission), 0u);
    ASSERT_TRUE(Store().WriteDword(Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, 1));
    EXPECT_EQ(ReadProductRegDword(kRegInternetAccessPermission), 1u);
    // A number is no text.
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, &text));
}

TEST_F(RegistrySettingsTest, ReadsWhatTheInstallerWroteForTheMachine)
{
    // Written straight through the store, since this plays the part of the installer;
    // WriteProductRegString writes the user's key.
    ASSERT_TRUE(Store().WriteString(Hive::LocalMachine, kProductMachineKey, kRegAppPath, "/opt/tavolin/"));
    ASSERT_TRUE(Store().WriteString(Hive::LocalMachine, kProductMachineKey, kRegAppVersion, "3.0.0"));
    std::string text;
    ASSERT_TRUE(ReadRegString(Hive::LocalMachine, kProductMachineKey, kRegAppPath, &text));
    EXPECT_EQ(text, "/opt/tavolin/");
    ASSERT_TRUE(ReadRegString(Hive::LocalMachine, kProductMachineKey, kRegAppVersion, &text));
    EXPECT_EQ(text, "3.0.0");
    // The user's key is another place.
    EXPECT_FALSE(ReadRegString(Hive::CurrentUser, kProductUserKey, kRegAppPath, &text));
}

// Nothing writes "Appver" on this platform unless an installer does: the
// About box, the web manual's "SFV=" and the colour-matching log then name
// the build's own version.
TEST_F(RegistrySettingsTest, AppVersionIsTheMachineValueElseTheBuildsOwn)
{
    EXPECT_EQ(ReadAppVersion(), TVL_VERSION_TEXT);
    EXPECT_NE(ReadAppVersion(), "");
    ASSERT_TRUE(Store().WriteString(Hive::LocalMachine, kProductMachineKey, kRegAppVersion, ""));
    EXPECT_EQ(ReadAppVersion(), TVL_VERSION_TEXT);
    ASSERT_TRUE(Store().WriteString(Hive::LocalMachine, kProductMachineKey, kRegAppVersion, "3.1.7"));
    EXPECT_EQ(ReadAppVersion(), "3.1.7");
}

// The update list and the analytics condition file come from this host; a
// value that is more than a host and port would move the path or add
// credentials to the address, so it is ignored.
TEST_F(RegistrySettingsTest, DownloadHostSettingMovesOnlyTheHostOfAnHttpsAddress)
{
    const std::string fallback(DefaultDownloadHost);
    // With no host set, the composed address must equal the default one.
    EXPECT_EQ(DownloadServiceUrl(MediaPackageListPath), std::string(DefaultMediaPackageListUrl));
    // A port is optional, but a colon needs one after it: 1 and 8443 pass, nothing at all and the
    // six digits of 123456 do not.
    const struct {
        const char* value;
        std::string host;
    } cases[] = {
        {"media.example", "media.example"},
        {"localhost:8443", "localhost:8443"},
        {"127.0.0.1:1", "127.0.0.1:1"},
        {"", fallback},
        {"http://media.example", fallback},
        {"media.example/other", fallback},
        {"user@media.example", fallback},
        {"media.example:", fallback},
        {"media.example:123456", fallback},
        {"media example", fallback},
        {"media.example#x", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(Store().WriteString(Hive::LocalMachine, kProductMachineKey, kRegDownloadHost, c.value));
        EXPECT_EQ(ReadDownloadHost(), c.host);
        // A refused value raises no error; the address is built with the default host, and scheme
        // and path stay the same in either case.
        EXPECT_EQ(DownloadServiceUrl("/a/b.xml"), "https://" + c.host + "/a/b.xml");
    }
}

TEST_F(RegistrySettingsTest, WindowPlacementIsFiveNumbersThatReadBackAsTheyWere)
{
    // The first number is the show command, then come left, top, right and bottom. Left is
    // negative on purpose.
    const WindowPlacement placement{3, {-8, 20, 1600, 1200}};
    ASSERT_TRUE(SaveWindowPlacement(placement));
    // Values are stored as unsigned 32-bit numbers, so -8 is kept as 4294967288 and only the cast
    // brings the sign back.
    EXPECT_EQ(static_cast<int32_t>(ReadProductRegDword(kRegWindowPositionLeft)), -8);
    EXPECT_EQ(ReadProductRegDword(kRegWindowPositionTop), 20u);
    EXPECT_EQ(ReadProductRegDword(kRegWindowPositionRight), 1600u);
    EXPECT_EQ(ReadProductRegDword(kRegWindowPositionBottom), 1200u);
    EXPECT_EQ(ReadProductRegDword(kRegWindowShowCmd), 3u);
}

TEST_F(RegistrySettingsTest, WindowPlacementStopsAtTheFirstRefusedWrite)
{
    // Written before writes are made to fail, so that the list of names at the end can show that
    // the earlier value survived.
    ASSERT_TRUE(WriteProductRegString(kRegIpAddress, "192.0.2.1"));
    int writes = 0;
    // Called for a file write; returning an error number makes that write fail.
    platform::SetWriteFaultHookForTesting([&](const std::filesystem::path&, size_t, size_t) {
        ++writes;
        return EACCES;
    });
    const bool saved = SaveWindowPlacement({1, {1, 2, 3, 4}});
    // The hook is process-wide and refers to the local `writes`, so it goes before anything else
    // is done.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_FALSE(saved);
    // Five values were to be saved, so a count of 1 shows that the first failure ended the save.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Store().ValueNames(Hive::CurrentUser, kProductUserKey), std::vector<std::string>{kRegIpAddress});
}

TEST(VersionInfo, CopyrightComesFromTheProgramAndFailuresAreLogged)
{
    std::string text;
    ASSERT_TRUE(viGetInfoString(text));
    EXPECT_NE(text.find("Copyright"), std::string::npos);

    std::vector<std::string> logged;
    SetAppLogObserverForTesting([&](int level, const char* file, unsigned, const char* text1, const char* text2,
                                    const std::string& message) {
        // Only the stem of the file name is kept, so the expected lines do not depend on the
        // folder the sources were built in.
        logged.push_back(std::to_string(level) + "|" + std::filesystem::path(file).stem().string() + "|" + text1 +
                         "|" + text2 + "|" + message);
    });
    text = "kept";
    // Two different failures: no resource at all, and a resource that holds no strings. Each has
    // its own log message.
    const VersionResource empty;
    EXPECT_FALSE(QueryVersionString(nullptr, text));
    EXPECT_FALSE(QueryVersionString(&empty, text));
    SetAppLogObserverForTesting(nullptr);
    EXPECT_EQ(text, "kept");
    // The fields are level, file stem, the two texts and the message; the second text is empty,
    // hence the two bars in a row.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "0|verinfo|app||pFileVersionInfo is NULL.",
                          "0|verinfo|app||VerQueryValue() failed. stringFileInfoTypeStr[LegalCopyright]"}));
}

}  // namespace
