#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/message_box.h"
#include "platform/profile.h"
#include "tests/analytics/analytics_test_support.h"

namespace {

using analyticstest::Analytics;
using analyticstest::AnswersWhenTold;
using analyticstest::FakeServiceManager;
using analyticstest::kApiSecret;
using analyticstest::kMeasurementId;
namespace fs = std::filesystem;

class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest() { roots.InstallIdentity(); }

    fs::path DataFolder() const { return roots.dir / "data" / "Metrova4"; }
    fs::path ConsentFile() const { return DataFolder() / "Metrova.ini"; }
    void StoreConsent(const std::optional<std::string>& answer, const std::optional<std::string>& version) const
    {
        fs::create_directories(DataFolder());
        if (answer) platform::profile::Write(ConsentFile(), kMeasurementId, "LicenseAgreement", *answer);
        if (version) platform::profile::Write(ConsentFile(), kMeasurementId, "AgreementVersion", *version);
    }
    std::optional<std::string> StoredValue(const char* key) const
    {
        return platform::profile::Read(ConsentFile(), kMeasurementId, key);
    }
    // Started as start-up starts it, with consent given.
    void StartAccepted(Analytics& analytics)
    {
        StoreConsent("1", "3");
        ASSERT_EQ(analytics.InitDefault(), 0);
        ASSERT_EQ(sdk.optOut, false);
    }

    analyticstest::AnalyticsRoots roots;
    FakeServiceManager sdk;
};

TEST_F(AnalyticsTest, ConsentCountsOnlyForTheCurrentAgreementVersionAndAnAllowedRegion)
{
    struct Case {
        const char* name;
        std::optional<std::string> locale;  // nullopt: the SDK cannot tell
        std::optional<std::string> answer;
        std::optional<std::string> version;
        bool stop;
        int state;         // as GetConsent of the base reports it
        bool optOut;
        bool agreement;    // setLicenseAgreement
        bool enabled;
        int stopChecks;
    };
    const Case cases[] = {
        {"first run", "en-US", std::nullopt, std::nullopt, false, 0, true, false, true, 1},
        {"agreed", "en-US", "1", "3", false, 1, false, true, true, 1},
        {"declined", "ja-JP", "0", "3", false, 2, true, false, true, 1},
        {"agreed to an older version", "en-US", "1", "2", false, 0, true, false, true, 1},
        {"agreed to a newer version", "en-US", "1", "4", false, 0, true, false, true, 1},
        {"answer without version", "en-US", "1", std::nullopt, false, 0, true, false, true, 1},
        {"empty answer", "en-US", "", "3", false, 0, true, false, true, 1},
        {"other answer", "en-US", "yes", "3", false, 2, true, false, true, 1},
        {"agreed but stopped", "en-US", "1", "3", true, 1, true, true, true, 1},
        {"North Korea", "ko-KP", "1", "3", false, 0, true, false, false, 0},
        {"China", "zh-CN", "1", "3", false, 0, true, false, false, 0},
        {"Iran", "fa-IR", "1", "3", false, 0, true, false, false, 0},
        {"Syria", "ar-SY", "1", "3", false, 0, true, false, false, 0},
        {"lower-case code is another region", "ko-kp", "1", "3", false, 1, false, true, true, 1},
        {"script part", "sr-Latn-RS", "1", "3", false, 1, false, true, true, 1},
        {"unknown region", std::nullopt, "1", "3", false, 0, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DataFolder());
        if (c.answer || c.version) StoreConsent(c.answer, c.version);
        FakeServiceManager fake;
        fake.locale = c.locale;
        Analytics analytics(fake, "3.1.0", c.stop);
        EXPECT_TRUE(analytics.IsStopped());  // until Init has looked
        ASSERT_EQ(analytics.InitDefault(), 0);
        EXPECT_EQ(analytics.GetAgreementVersion(), "3");
        int state = -1;
        EXPECT_EQ(analytics.GaSdkWrapper::GetConsent(&state), 0);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(fake.optOut, c.optOut);
        EXPECT_EQ(fake.licenseAgreement, c.agreement);
        EXPECT_EQ(analytics.IsEnabled(), c.enabled);
        EXPECT_EQ(analytics.stopChecks, c.stopChecks);
        EXPECT_EQ(analytics.IsStopped(), c.stop || c.stopChecks == 0);
        EXPECT_EQ(fake.appName, "Tavolin");
        EXPECT_EQ(fake.appVersion, "3");
        EXPECT_EQ(fake.cacheFolder, DataFolder().string());
        EXPECT_EQ(fake.tracker.sampleRate, 100.0);
        EXPECT_EQ(fake.dispatchInterval, 10);
        EXPECT_EQ(fake.trackerId, kMeasurementId);
        EXPECT_EQ(fake.trackerSecret, kApiSecret);
    }
}

TEST_F(AnalyticsTest, TheAnswerIsStoredWithTheVersionAndOnlyWhenItChanges)
{
    {
        Analytics analytics(sdk, "3.0.2", false);
        ASSERT_EQ(analytics.InitDefault(), 0);
        EXPECT_EQ(analytics.Init("x", "y", nullptr, nullptr), GaSdkWrapper::kAlreadyInitialised);
        EXPECT_EQ(analytics.SetConsent(true), 0);
        EXPECT_EQ(StoredValue("LicenseAgreement"), "1");
        EXPECT_EQ(StoredValue("AgreementVersion"), "3");
        EXPECT_EQ(sdk.optOut, false);
        EXPECT_EQ(sdk.licenseAgreement, true);

        // The same answer again writes nothing but sets the switch again.
        fs::remove(ConsentFile());
        const int calls = sdk.optOutCalls;
        EXPECT_EQ(analytics.SetConsent(true), 0);
        EXPECT_FALSE(fs::exists(ConsentFile()));
        EXPECT_EQ(sdk.optOutCalls, calls + 1);

        EXPECT_EQ(analytics.SetConsent(false), 0);
        EXPECT_EQ(StoredValue("LicenseAgreement"), "0");
        EXPECT_EQ(sdk.optOut, true);
        EXPECT_EQ(sdk.licenseAgreement, false);
        EXPECT_EQ(analytics.SetConsent(true), 0);
    }
    // The next start of the same major version begins with consent.
    FakeServiceManager next;
    Analytics again(next, "3.9", false);
    ASSERT_EQ(again.InitDefault(), 0);
    EXPECT_EQ(next.optOut, false);
    // A new major version asks again.
    FakeServiceManager upgraded;
    Analytics newer(upgraded, "4.0.0", false);
    ASSERT_EQ(newer.InitDefault(), 0);
    int state = -1;
    EXPECT_EQ(newer.GetConsent(&state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(upgraded.optOut, true);
}

TEST_F(AnalyticsTest, AStoppedProgramTakesNoConsentAndAFailedWriteKeepsTheSwitches)
{
    Analytics stopped(sdk, "3.0", true);
    ASSERT_EQ(stopped.InitDefault(), 0);
    const int calls = sdk.optOutCalls;
    int state = -7;
    EXPECT_EQ(stopped.SetConsent(true), 0);
    EXPECT_EQ(stopped.GetConsent(&state), 0);
    EXPECT_EQ(state, -7);
    EXPECT_EQ(sdk.optOutCalls, calls);
    EXPECT_FALSE(fs::exists(ConsentFile()));
    stopped.RemoveTracker();
    EXPECT_TRUE(sdk.removed.empty());
    EXPECT_EQ(stopped.Shutdown(), 0);
    EXPECT_TRUE(sdk.dispatches.empty());

    // The consent file cannot be written: the switches follow the answer.
    FakeServiceManager other;
    Analytics analytics(other, "3.0", false);
    ASSERT_EQ(analytics.InitDefault(), 0);
    fs::remove_all(DataFolder());
    testsupport::WriteFile(DataFolder(), "a file where the folder was");
    EXPECT_EQ(analytics.SetConsent(true), GaSdkWrapper::kConsentNotWritten);
    EXPECT_EQ(other.optOut, false);
}

TEST_F(AnalyticsTest, WithoutTheInstalledIdentityNothingStarts)
{
    const struct {
        const char* name;
        const char* measurementId;
        const char* apiSecret;
    } cases[] = {{"no id", "", kApiSecret}, {"no secret", kMeasurementId, ""}, {"not a G- id", "UA-1", kApiSecret}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        roots.InstallIdentity(c.measurementId, c.apiSecret);
        StoreConsent("1", "3");
        FakeServiceManager fake;
        Analytics analytics(fake, "3.0", false);
        EXPECT_EQ(analytics.InitDefault(), GaSdkWrapper::kNoTracker);
        EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "NOMAL_MODE"}}), 0);
        EXPECT_TRUE(fake.tracker.sent.empty());
        EXPECT_EQ(analytics.Shutdown(), GaSdkWrapper::kNotInitialised);
    }
}

// Values as the builder stores them: JSON strings.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::vector<std::string> EventNames(const FakeServiceManager& sdk)
{
    std::vector<std::string> names;
    for (const Metrova::ParameterMap& hit : sdk.tracker.sent) names.push_back(hit.at("name"));
    return names;
}

TEST_F(AnalyticsTest, WhatIsReportedBeforeTheStopConditionAnswersWaitsForTheAnswer)
{
    const struct {
        const char* name;
        bool stop;
        bool accepted;
        std::vector<std::string> sent;
        bool optOut;
        std::vector<int> dispatches;
    } cases[] = {
        {"not stopped", false, true, {Quoted("RunMode"), Quoted("StartHelp")}, false, {1000}},
        {"stopped", true, true, {}, true, {}},
        {"not stopped, consent declined", false, false, {Quoted("RunMode"), Quoted("StartHelp")}, true, {1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConsent(c.accepted ? "1" : "0", "3");
        FakeServiceManager fake;
        AnswersWhenTold analytics(fake, c.stop);
        // Init does not wait for the download.
        ASSERT_EQ(analytics.InitDefault(), 0);
        EXPECT_EQ(fake.optOut, true);
        EXPECT_FALSE(analytics.ConsentUndecided());
        EXPECT_EQ(analytics.SetUserProperties({{kUserPropertyActiveMode, "NOMAL_MODE"}}), 0);
        EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "NOMAL_MODE"}}), 0);
        analytics.SendStartHelpEvent("main");
        EXPECT_TRUE(fake.tracker.sent.empty());
        EXPECT_TRUE(fake.userProperties.empty());

        analytics.Answer();
        EXPECT_EQ(analytics.IsStopped(), c.stop);
        // Shut-down passes on what was kept before its last dispatch.
        EXPECT_EQ(analytics.Shutdown(), 0);
        EXPECT_EQ(EventNames(fake), c.sent);
        EXPECT_EQ(fake.userProperties.size(), c.stop ? 0U : 1U);
        EXPECT_EQ(fake.optOut, c.optOut);
        EXPECT_EQ(fake.dispatches, c.dispatches);
        // Once answered, nothing more is kept.
        EXPECT_FALSE(analytics.KeepsCalls());
    }
}

TEST_F(AnalyticsTest, EveryEventAndParameterNumberOfTheTablesAndNothingBeyond)
{
    Analytics analytics(sdk, "3.0", false);
    StartAccepted(analytics);
    const char* events[] = {"UpdateMedia", "ImportMedia", "Export_Media", "BackupMedia", "RestoreMedia", "DeleteMedia",
                            "MediaViewChange", "StartHelp", "LoadMedia", "Setting", "RunMode", "ErrorMessage"};
    for (int event = 1; event <= 12; ++event) {
        sdk.tracker.sent.clear();
        ASSERT_EQ(analytics.SendEvent(event, {}), 0) << event;
        ASSERT_EQ(sdk.tracker.sent.size(), 1u);
        EXPECT_EQ(sdk.tracker.sent[0], (Metrova::ParameterMap{{"name", Quoted(events[event - 1])}}));
    }
    std::map<int, std::string> all;
    for (int number = 0; number <= 43; ++number) all[number] = std::to_string(number);
    sdk.tracker.sent.clear();
    ASSERT_EQ(analytics.SendEvent(kEventUpdateMedia, all), 0);
    ASSERT_EQ(sdk.tracker.sent.size(), 1u);
    const Metrova::ParameterMap& sent = sdk.tracker.sent[0];
    EXPECT_EQ(sent.size(), 45u);
    EXPECT_EQ(sent.at("Mode"), Quoted("0"));
    EXPECT_EQ(sent.at("CutLengthMin"), Quoted("20"));
    EXPECT_EQ(sent.at("Result"), Quoted("31"));
    EXPECT_EQ(sent.at("ErrorID"), Quoted("43"));

    const struct {
        int event;
        std::map<int, std::string> parameters;
    } refused[] = {
        {0, {}}, {13, {}}, {-1, {}}, {INT_MIN, {}}, {INT_MAX, {}},
        {kEventRunMode, {{-1, "x"}}}, {kEventRunMode, {{44, "x"}}}, {kEventRunMode, {{0, "kept"}, {INT_MAX, "x"}}},
    };
    sdk.tracker.sent.clear();
    for (const auto& r : refused) {
        EXPECT_EQ(analytics.SendEvent(r.event, r.parameters), GaSdkWrapper::kBadArgument) << r.event;
    }
    EXPECT_TRUE(sdk.tracker.sent.empty());
}

TEST_F(AnalyticsTest, LongValuesAreCutAndUserPropertiesGoByNumber)
{
    Analytics analytics(sdk, "3.0", false);
    StartAccepted(analytics);
    const std::string longValue = std::string(98, 'a') + "日本" + "tail";  // 104 characters
    ASSERT_EQ(analytics.SendEvent(kEventStartHelp, {{kParamScreen, longValue}}), 0);
    EXPECT_EQ(sdk.tracker.sent.back().at("Screen"), Quoted(std::string(98, 'a') + "日本"));

    analytics.SetSelectedPrinter("TVL-7400 \"Studio\"");
    analytics.SetSelectedPrinter("TVL-5200");
    ASSERT_EQ(sdk.userProperties.size(), 2u);
    EXPECT_EQ(sdk.userProperties.back(), (Metrova::ParameterMap{{"selected_printer", Quoted("TVL-5200")}}));
    EXPECT_EQ(analytics.GetSelectedPrinter(), "TVL-5200");
    ASSERT_EQ(analytics.SetUserProperties({{1, "NOMAL_MODE"}, {2, "False"}}), 0);
    EXPECT_EQ(sdk.userProperties.back(),
              (Metrova::ParameterMap{{"active_mode", Quoted("NOMAL_MODE")}, {"ccmode", Quoted("False")}}));
    for (int number : {-1, 3}) {
        EXPECT_EQ(analytics.SetUserProperties({{number, "x"}}), GaSdkWrapper::kBadArgument) << number;
    }
    EXPECT_EQ(sdk.userProperties.size(), 3u);

    // The message boxes report through the seam with the same numbers.
    SetUsageEventSender(&analytics.UsageEventSender());
    SendErrorIdEvent(1001);
    SetUsageEventSender(nullptr);
    EXPECT_EQ(sdk.tracker.sent.back(),
              (Metrova::ParameterMap{{"name", Quoted("ErrorMessage")}, {"ErrorID", Quoted("1001")}}));

    EXPECT_EQ(analytics.Shutdown(), 0);
    EXPECT_EQ(sdk.dispatches, std::vector<int>{1000});
    analytics.RemoveTracker();
    EXPECT_EQ(sdk.removed, std::vector<std::string>{kMeasurementId});
}

TEST_F(AnalyticsTest, NothingIsSentBeforeInitOrWhileStopped)
{
    {
        Analytics analytics(sdk, "3.0", false);
        EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "x"}}), 0);
        EXPECT_EQ(analytics.SetUserProperties({{0, "x"}}), 0);
        auto* builder = new Metrova::HitBuilders::ParameterBuilder();
        EXPECT_EQ(analytics.SendAndFree(builder), GaSdkWrapper::kNotInitialised);  // and freed
        EXPECT_EQ(analytics.NewParameterBuilder(), nullptr);
        EXPECT_EQ(analytics.Dispatch(10), GaSdkWrapper::kNotInitialised);
    }
    {
        StoreConsent("1", "3");
        Analytics analytics(sdk, "3.0", true);
        ASSERT_EQ(analytics.InitDefault(), 0);
        EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "x"}}), 0);
        analytics.SetSelectedPrinter("TVL-7400");
    }
    EXPECT_TRUE(sdk.tracker.sent.empty());
    EXPECT_TRUE(sdk.userProperties.empty());
}

TEST_F(AnalyticsTest, ModesAndFunctionsHaveNames)
{
    Analytics analytics(sdk, "3.0", false);
    const struct {
        int mode;
        int stored;
        const char* name;
    } modes[] = {{0, 0, "NOMAL_MODE"}, {5, 5, "BACKUP_MIF_DOUBLE_CLICK_MODE"}, {6, -1, ""}, {-3, -1, ""}};
    for (const auto& m : modes) {
        analytics.SetOperatingMode(m.mode);
        EXPECT_EQ(analytics.GetOperatingMode(), m.stored);
        EXPECT_EQ(analytics.GetOperatingModeName(), m.name);
    }
    EXPECT_EQ(analytics.GetFunctionName(), "");
    const int createCustom = 3;
    analytics.SetFunction(&createCustom);
    EXPECT_EQ(analytics.GetFunctionName(), "CreateCustom");
    const int unknown = 9;
    analytics.SetFunction(&unknown);
    EXPECT_EQ(analytics.GetFunctionName(), "");
    EXPECT_EQ(FormatString("Photo{%s}, CAD{%s}, Fluorescence{%d}", "1", "22", 333),
              "Photo{1}, CAD{22}, Fluorescence{333}");
}

TEST(UsageCountersTest, TheBindingIsAllOrNothingAndTheClientCountsNothing)
{
    CAdmUtilLib lib;
    const auto admutil = testsupport::BinaryFolder() / "libqunbcladmutil.so";
    EXPECT_FALSE(lib.Load(nullptr));
    ASSERT_TRUE(lib.Load(admutil.c_str())) << admutil;
    EXPECT_NE(lib.ALM_CountUp, nullptr);
    EXPECT_NE(lib.StartWebManual, nullptr);
    ASSERT_TRUE(lib.Load(admutil.c_str()));  // again: the first module is freed first
    // A library that lacks the functions leaves nothing bound.
    const auto other = testsupport::BinaryFolder() / "libQUNHDL.so";
    EXPECT_FALSE(lib.Load(other.c_str()));
    EXPECT_EQ(lib.GetLanguageTla, nullptr);
    EXPECT_EQ(lib.ALM_CountUp, nullptr);
    EXPECT_EQ(lib.ALM_SetCount, nullptr);

    CAlmAdmin& counters = CAlmAdmin::GetInstance();
    EXPECT_EQ(&counters, &CAlmAdmin::GetInstance());
    counters.SetBinding(nullptr);
    EXPECT_EQ(counters.CountUp("OpenTVL"), -1);
    EXPECT_EQ(counters.CountUp(nullptr), -1);
    counters.Terminate();
}

}  // namespace
