#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/analytics/stop_condition.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/program_libraries.h"
#include "common/media_download/qunhdl_lib.h"
#include "common/xml_access/xml_library.h"
#include "metrova/hit_request.h"
#include "metrova/metrova_testing.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/download/downloader_fixture.h"
#include "tests/metrova/https_endpoint.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The program's analytics object over the SDK library of the process,
// posting to a measurement endpoint on loopback, after the condition file
// of a download service on loopback said "go on". The SDK is made once per
// process, so this is the only test of its program.
TEST(AnalyticsSdkEndToEndTest, EventsReachTheEndpointOnlyAfterConsent)
{
    analyticstest::AnalyticsRoots roots;
    roots.InstallIdentity();
    testsupport::ScopedEnv lcAll("LC_ALL", std::nullopt);
    testsupport::ScopedEnv lang("LANG", "en_US.UTF-8");

    metrovatest::HttpsEndpoint endpoint;
    roots.SetMachineValue(Metrova::EndpointSettings::kSettingsKey, Metrova::EndpointSettings::kHostValue,
                          endpoint.host());
    Metrova_SetTrustedCertificatesForTesting(metrovatest::TestCertificates::get().caFile.c_str());

    SetXmlLibraryFileForTesting(testsupport::BinaryFolder() / "libqunbclxmlpxd.so");
    SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
    const auto served = roots.dir / "served";
    std::filesystem::create_directories(served);
    testsupport::WriteFile(served / kConditionFileName, "<c><all_stops>0</all_stops></c>");
    downloadtest::FixtureServer service{downloadtest::FixtureServer::Options{true, "any", served}};
    roots.SetMachineValue(kProductMachineKey, kRegDownloadHost, "localhost:" + std::to_string(service.Port()));

    CTVLGaManagementLib analytics;
    ASSERT_EQ(analytics.InitDefault(), 0);
    ASSERT_FALSE(analytics.IsStopped());
    ASSERT_TRUE(analytics.IsEnabled());
    int state = -1;
    ASSERT_EQ(analytics.GetConsent(&state), 0);
    EXPECT_EQ(state, 0);

    // Undecided: nothing is queued, nothing is posted.
    EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "before consent"}}), 0);
    EXPECT_EQ(analytics.Dispatch(1000), 0);

    ASSERT_EQ(analytics.SetConsent(true), 0);
    analytics.SetSelectedPrinter("TVL-7400");
    EXPECT_EQ(analytics.SendEvent(kEventRunMode, {{kParamMode, "NOMAL_MODE"}}), 0);
    EXPECT_EQ(analytics.SendEvent(kEventErrorMessage, {{kParamErrorId, "1001"}}), 0);
    EXPECT_EQ(analytics.Shutdown(), 0);
    ASSERT_TRUE(endpoint.waitForRequests(2, 20s));

    std::map<std::string, json> events;
    size_t count = 0;
    for (const json& request : endpoint.requests()) {
        EXPECT_EQ(request["path"], "/mp/collect");
        EXPECT_EQ(request["query"]["measurement_id"], json::array({analyticstest::kMeasurementId}));
        EXPECT_EQ(request["query"]["api_secret"], json::array({analyticstest::kApiSecret}));
        const json body = json::parse(request["body"].get<std::string>());
        EXPECT_EQ(body["user_properties"]["selected_printer"]["value"], "TVL-7400");
        for (const json& event : body["events"]) {
            events[event["name"]] = event["params"];
            ++count;
        }
    }
    ASSERT_EQ(count, 2u);  // the event sent before consent is not among them
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events["RunMode"]["Mode"], "NOMAL_MODE");
    EXPECT_EQ(events["ErrorMessage"]["ErrorID"], "1001");
    analytics.RemoveTracker();

    CQunhdlLib::GetInstance().Unload();
    SetProgramLibraryFolderForTesting(std::nullopt);
    SetXmlLibraryFileForTesting(std::nullopt);
    Metrova_SetTrustedCertificatesForTesting(nullptr);
}

}  // namespace
