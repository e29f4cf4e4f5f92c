#include <gtest/gtest.h>

#include <filesystem>

#include "common/analytics/ga_sdk_wrapper.h"
#include "common/analytics/stop_condition.h"
#include "common/foundation/program_libraries.h"
#include "common/media_download/qunhdl_lib.h"
#include "common/xml_access/xml_library.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/download/downloader_fixture.h"

namespace {

using analyticstest::FakeServiceManager;
namespace fs = std::filesystem;

constexpr const char* kGoOn = R"(<?xml version="1.0"?>
<tvl_analysis_condition><all_stops>0</all_stops>
  <conditions>
    <condition id="1"><locale>DE</locale><os_type>windows</os_type><os_ver>10</os_ver><app_ver>3</app_ver></condition>
    <condition id="2"><locale>US</locale><os_type/><os_ver/><app_ver>2</app_ver></condition>
  </conditions>
</tvl_analysis_condition>)";
constexpr const char* kStopAll = "<c><all_stops>1</all_stops><condition id=\"1\"/></c>";
constexpr const char* kStopUs = R"(<c><all_stops>0</all_stops>
  <condition id="1"><locale>US</locale><os_type>LINUX</os_type><os_ver></os_ver><app_ver>3</app_ver></condition></c>)";
constexpr const char* kNoConditions = "<c><all_stops>0</all_stops></c>";
constexpr const char* kNoAllStops = "<c><condition id=\"1\"><locale>XX</locale><os_type/><os_ver/><app_ver/></condition></c>";
constexpr const char* kGap = R"(<c><all_stops>0</all_stops>
  <condition id="1"><locale>XX</locale><os_type/><os_ver/><app_ver/></condition>
  <condition id="3"><locale>XX</locale><os_type/><os_ver/><app_ver/></condition></c>)";
constexpr const char* kMissingField = R"(<c><all_stops>0</all_stops>
  <condition id="1"><locale>XX</locale><os_type/><os_ver/></condition></c>)";
constexpr const char* kEntity = R"(<!DOCTYPE c [<!ENTITY zero "0">]><c><all_stops>&zero;</all_stops></c>)";
constexpr const char* kNotXml = "all_stops=0";

class StopConditionTest : public ::testing::Test {
protected:
    StopConditionTest()
    {
        SetXmlLibraryFileForTesting(testsupport::BinaryFolder() / "libqunbclxmlpxd.so");
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
    }
    ~StopConditionTest() override
    {
        CQunhdlLib::GetInstance().Unload();
        SetProgramLibraryFolderForTesting(std::nullopt);
        SetXmlLibraryFileForTesting(std::nullopt);
    }

    fs::path Fixture(const char* name, const char* content) const
    {
        fs::path file = roots.dir / name;
        testsupport::WriteFile(file, content);
        return file;
    }

    analyticstest::AnalyticsRoots roots;
};

TEST_F(StopConditionTest, ConditionFilesAreReadWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        const char* content;  // null: no file
        bool parsed;
        bool allStops;
        size_t conditions;
    };
    const Case cases[] = {
        {"go on", kGoOn, true, false, 2},
        {"stop everywhere", kStopAll, true, true, 0},
        {"no conditions", kNoConditions, true, false, 0},
        {"no all_stops", kNoAllStops, false, false, 1},
        {"ids 1 and 3", kGap, false, false, 1},
        {"a field missing", kMissingField, false, false, 0},
        {"entity declaration", kEntity, false, false, 0},
        {"not XML", kNotXml, false, false, 0},
        {"no file", nullptr, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.content != nullptr ? Fixture("condition.xml", c.content) : roots.dir / "none.xml";
        bool allStops = true;
        std::vector<AnalyticsStopCondition> conditions(3);
        EXPECT_EQ(ParseConditionFile(file.string(), &allStops, &conditions), c.parsed);
        EXPECT_EQ(allStops, c.allStops);
        EXPECT_EQ(conditions.size(), c.conditions);
    }
    bool allStops = false;
    std::vector<AnalyticsStopCondition> conditions;
    ASSERT_TRUE(ParseConditionFile(Fixture("condition.xml", kGoOn).string(), &allStops, &conditions));
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].locale, "DE");
    EXPECT_EQ(conditions[0].os_type, "windows");
    EXPECT_EQ(conditions[0].os_ver, "10");
    EXPECT_EQ(conditions[0].app_ver, "3");
    EXPECT_EQ(conditions[1].os_type, "");
}

TEST(StopConditionMatchTest, AConditionAppliesWhenAllFourFieldsDo)
{
    const StopConditionSubject here{"US", "linux", "10.0", "3"};
    struct Case {
        AnalyticsStopCondition condition;
        bool applies;
    };
    const Case cases[] = {
        {{"", "", "", ""}, true},
        {{"WW", "linux", "", ""}, true},
        {{"ww", "", "", ""}, false},  // "WW" counts only in upper case
        {{"us", "LINUX", "", ""}, true},
        {{"DE", "", "", ""}, false},
        {{"", "windows", "", ""}, false},
        {{"", "", "10", ""}, true},
        {{"", "", "10.0", ""}, true},
        {{"", "", "1", ""}, false},
        {{"", "", "6.1", ""}, false},
        {{"", "", "", "3"}, true},
        {{"", "", "", "3.1"}, false},
        {{"", "", "", "4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.locale + "|" + c.condition.os_type + "|" + c.condition.os_ver + "|" +
                     c.condition.app_ver);
        EXPECT_EQ(MatchStopCondition(here, false, {c.condition}), c.applies);
    }
    EXPECT_TRUE(MatchStopCondition(here, true, {}));
    EXPECT_FALSE(MatchStopCondition(here, false, {}));
    EXPECT_TRUE(MatchStopCondition(here, false, {{"DE", "", "", ""}, {"US", "", "", ""}}));
}

TEST(StopConditionMatchTest, TheSystemVersionComesFromOsRelease)
{
    testsupport::TempDir dir;
    const struct {
        const char* content;
        const char* label;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
        {"VERSION_ID=22.04\n", "22.04"},
        {"NAME=rolling\n", "unsupported"},
        {"VERSION_ID=\"\"\n", "unsupported"},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(dir / "os-release", c.content);
        EXPECT_EQ(GetOsVersionLabel((dir / "os-release").string()), c.label);
    }
    EXPECT_EQ(GetOsVersionLabel((dir / "missing").string()), "unsupported");
}

// The whole road at start-up: a temporary folder, the download over HTTPS
// from the download service's host, the parse and the match.
TEST_F(StopConditionTest, TheDownloadedFileDecidesAndEveryFailureStops)
{
    const fs::path root = roots.dir / "served";
    fs::create_directories(root);
    downloadtest::FixtureServer secure{downloadtest::FixtureServer::Options{true, "any", root}};
    downloadtest::FixtureServer plain{downloadtest::FixtureServer::Options{false, "any", root}};
    struct Case {
        const char* name;
        const char* content;  // null: the server has none (404)
        const downloadtest::FixtureServer* server;
        bool stopped;
    };
    const Case cases[] = {
        {"go on", kGoOn, &secure, false},
        {"stop everywhere", kStopAll, &secure, true},
        {"stop here", kStopUs, &secure, true},
        {"malformed", kGap, &secure, true},
        {"entity declaration", kEntity, &secure, true},
        {"download failed", nullptr, &secure, true},
        {"only plain HTTP there", kGoOn, &plain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / kConditionFileName);
        if (c.content != nullptr) testsupport::WriteFile(root / kConditionFileName, c.content);
        roots.SetMachineValue(kProductMachineKey, kRegDownloadHost, "localhost:" + std::to_string(c.server->Port()));
        const size_t before = c.server->Requests().size();
        FakeServiceManager sdk;
        GaSdkWrapper wrapper(&sdk, "3.2.1");
        EXPECT_EQ(wrapper.CheckStopCondition(), c.stopped);
        EXPECT_EQ(wrapper.IsStopped(), c.stopped);
        if (c.server == &secure) {
            const auto requests = c.server->Requests();
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back(), "GET /tmrq/wq/wqs/lfp/tvl/tvl_analysis_condition.xml auth=no");
        }
        // The temporary folder goes in every case.
        for (const auto& entry : fs::directory_iterator(roots.dir.Path()))
            EXPECT_NE(entry.path().filename().string().rfind("mGA", 0), 0u) << entry.path();
    }
    // A plain address is refused before anything is fetched.
    std::string path;
    EXPECT_EQ(DownloadConditionFile(plain.Url("/tmrq/x/tvl_analysis_condition.xml"), roots.dir.Path().string(),
                                    kConditionFileName, &path),
              1);
}

}  // namespace
