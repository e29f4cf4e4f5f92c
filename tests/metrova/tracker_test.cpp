/*
 * Follows a hit from send() to its queued JSON file, and checks on the way what may stop it: the
 * token bucket, sampling and an invalid event. TokenBucket and SamplingBucket are first tested
 * alone, with exact numbers. The tracker tests then use TrackerFixture, which sets up the manager,
 * lifts the opt-out and makes one tracker; its bodies() waits for the queue to be idle before
 * reading the files back.
 */
#include "metrova/tracker.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "metrova/service_manager.h"
#include "platform/profile.h"
#include "tests/metrova/local_sdk.h"

namespace {

using Metrova::ParameterMap;
using Metrova::TokenBucket;
using metrovatest::SdkLogFile;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(TokenBucketTest, BurstOfFiftyNineThenOneHitPerTwoSeconds)
{
    platform::ManualClock clock;
    TokenBucket bucket(clock);
    SdkLogFile log;
    // The bucket starts with 60 tokens, and a hit must leave more than 0 behind. The first leaves
    // 59, the 59th leaves 1, and the 60th would leave 0, so it is refused and the count stays at
    // 1. Each call logs the count that remains after it.
    for (int i = 0; i < 59; ++i) EXPECT_TRUE(bucket.consume(1.0)) << i;
    EXPECT_FALSE(bucket.consume(1.0));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines.front(), "3: tokens: 59.000000");
    EXPECT_EQ(lines[58], "3: tokens: 1.000000");
    EXPECT_EQ(lines.back(), "3: tokens: 1.000000");

    struct Step {
        std::chrono::milliseconds after;
        bool taken;
        const char* tokens;
    };
    // Half a token comes back per second, starting from the 1.0 left by the burst. The three waits
    // of 900 ms are lost, not saved up: the last step finds 1.0 + 0.5 = 1.5 and leaves 0.5, though
    // 3.7 seconds have passed since the last refill.
    const Step steps[] = {
        {2000ms, true, "3: tokens: 1.000000"},   // 2.0 - 1 > 0
        {1000ms, true, "3: tokens: 0.500000"},   // 1.5 - 1 > 0
        {1000ms, false, "3: tokens: 1.000000"},  // 1.0 - 1 is not > 0
        // Refills closer together than a second add nothing.
        {900ms, false, "3: tokens: 1.000000"},
        {900ms, false, "3: tokens: 1.000000"},
        {900ms, false, "3: tokens: 1.000000"},
        {1000ms, true, "3: tokens: 0.500000"},
    };
    for (const auto& step : steps) {
        clock.Advance(step.after);
        // A log per step, so that the step's single line can be compared exactly.
        SdkLogFile stepLog;
        EXPECT_EQ(bucket.consume(1.0), step.taken) << step.after.count();
        EXPECT_EQ(stepLog.lines(), std::vector<std::string>{step.tokens}) << step.after.count();
    }
}

TEST(SamplingTest, BucketsMatchFnv1aOverUtf16LittleEndian)
{
    // Oracle: FNV-1a 32 written out in Python over the UTF-16LE bytes.
    const char* oracle =
        "import sys\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    h = 2166136261\n"
        "    for b in line.encode('utf-16-le'):\n"
        "        h = ((h ^ b) * 16777619) & 0xffffffff\n"
        "    print(h % 10000)\n";
    // The fourth id ends in a four-byte UTF-8 character, which becomes two UTF-16 units, so the
    // hash is also tried on a surrogate pair.
    const std::vector<std::string> ids = {"0000000001.0000000002", "1234567890.0987654321", "custom",
                                          "\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80", "a"};
    std::string input;
    for (const auto& id : ids) input += id + "\n";
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
    auto result = testsupport::RunCommand({"python3", "-c", oracle}, input);
    ASSERT_EQ(result.exitCode, 0);
    std::string expected;
    for (const auto& id : ids) expected += std::to_string(Metrova::SamplingBucket(id)) + "\n";
    EXPECT_EQ(result.output, expected);
    // With no bytes to mix in, the hash keeps its start value, which gives bucket 6261.
    EXPECT_EQ(Metrova::SamplingBucket(""), 2166136261u % 10000);
}

// A manager, its queue and one tracker on a fake machine and clock; the
// hits stay queued (no consent), so each one can be read from its file.
struct TrackerFixture : metrovatest::LocalSdk {
    Metrova::ITracker* tracker = nullptr;

    explicit TrackerFixture(const char* userId = nullptr, bool debug = false)
    {
        manager.initialize(nullptr, "Tavolin", "app.id", "3.0.0", nullptr);
        manager.setOptOut(false);
        tracker = manager.newTracker("secret", "G-TEST", userId, debug);
    }

    // Written after the constructor has made the tracker and before the first send(), so the id
    // must be read from the ini file no earlier than that send.
    void setClientId(const std::string& id)
    {
        platform::profile::Write(config.getIniFilePath(), config.getDigest("G-TEST"), "ClientId", id);
    }

    // The bodies of the queued hits, oldest first.
    std::vector<json> bodies()
    {
        // The queue writes its files in the background; reading before it is idle could miss hits.
        EXPECT_TRUE(service.waitIdle(10s));
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(config.getQueueFolder("G-TEST")))
            files.push_back(entry.path());
        // Directory iteration has no fixed order. Sorting by path gives the oldest first only as
        // long as the file names sort by age.
        std::sort(files.begin(), files.end());
        std::vector<json> result;
        for (const auto& file : files) result.push_back(json::parse(testsupport::ReadFile(file)));
        return result;
    }
};

TEST(TrackerTest, SixtiethSendInABurstIsRefused)
{
    TrackerFixture f;
    const ParameterMap event{{"name", "\"Tick\""}};
    for (int i = 0; i < 59; ++i) EXPECT_TRUE(f.tracker->send(&event, nullptr)) << i;
    // The fixture's clock stands still, so no token comes back during the burst.
    EXPECT_FALSE(f.tracker->send(&event, nullptr));
}

TEST(TrackerTest, SamplingKeepsOrDropsAClientForGood)
{
    const std::vector<std::string> clients = {"0000000001.0000000002", "0000004711.0000000815",
                                              "1234567890.0987654321", "0000000000.0000000000"};
    for (const auto& client : clients) {
        // A bucket is a hundredth of a percent, from 0 to 9999, and a client is sent when its
        // bucket lies below the rate times 100. For bucket 1234, a rate of 12.345 sends and 12.335
        // does not. Half a step to either side keeps the cases clear of rounding at the limit.
        const uint32_t bucket = Metrova::SamplingBucket(client);
        struct Case {
            double rate;
            bool sent;
        };
        // Rates outside 0 to 100 act like the nearer end: 150 sends everything and -1 nothing.
        const Case cases[] = {{100.0, true}, {150.0, true}, {0.0, false}, {-1.0, false},
                              {50.0, bucket < 5000}, {(bucket + 0.5) / 100.0, true},
                              {(bucket - 0.5) / 100.0, false}};
        for (const auto& c : cases) {
            TrackerFixture f;
            f.setClientId(client);
            f.tracker->setSampleRate(c.rate);
            const ParameterMap event{{"name", "\"Tick\""}};
            SdkLogFile log(Metrova::LogLevel::Warn);
            EXPECT_EQ(f.tracker->send(&event, nullptr), c.sent) << client << " at " << c.rate;
            // The second send must end as the first did, since the choice hangs on the client id
            // and not on chance.
            EXPECT_EQ(f.tracker->send(&event, nullptr), c.sent) << client << " at " << c.rate;
            EXPECT_EQ(log.contains("2: SampleOut"), !c.sent);
        }
    }
}

TEST(TrackerTest, HitCarriesCommonUserAndEventParameters)
{
    TrackerFixture f("user-7");
    f.setClientId("0000000001.0000000002");
    const ParameterMap printer{{"selected_printer", "\"Studio 64\""}};
    f.manager.setUserProperties(&printer);
    // session_id is the tracker's own: the value given here must not reach the hit, while Mode
    // passes through unchanged.
    const ParameterMap event{{"name", "\"RunMode\""}, {"Mode", "\"simple\""}, {"session_id", "\"mine\""}};
    const ParameterMap extra{{"language", "\"xx-XX\""}, {"ccmode", "\"on\""}};
    ASSERT_TRUE(f.tracker->send(&event, &extra));

    auto bodies = f.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    const json& body = bodies[0];
    // The clock has not moved since the send, so the time can be compared to the microsecond. It
    // is written as a string, not as a number.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(f.clock.WallNow().time_since_epoch());
    EXPECT_EQ(body["client_id"], "0000000001.0000000002");
    EXPECT_EQ(body["user_id"], "user-7");
    EXPECT_EQ(body["timestamp_micros"], std::to_string(micros.count()));
    EXPECT_EQ(body["non_personalized_ads"], true);

    // Four sources meet here: app_ values from initialize(), system values from the fake machine,
    // selected_printer from setUserProperties(), and language and ccmode from the extra map of
    // this send.
    const json& user = body["user_properties"];
    EXPECT_EQ(user["app_name"]["value"], "Tavolin");
    EXPECT_EQ(user["app_id"]["value"], "app.id");
    EXPECT_EQ(user["app_version"]["value"], "3.0.0");
    EXPECT_EQ(user["operating_system_name"]["value"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(user["operating_system_version"]["value"], "6.1.0-18-amd64");
    EXPECT_EQ(user["os_architecture"]["value"], "x64");
    EXPECT_EQ(user["selected_printer"]["value"], "Studio 64");
    EXPECT_EQ(user["display_resolution"]["value"], "1920x1080");
    EXPECT_EQ(user["os_timezone"]["value"], "Asia/Tokyo");
    EXPECT_EQ(user["language"]["value"], "xx-XX");  // the extra map wins
    EXPECT_EQ(user["ccmode"]["value"], "on");

    const json& hit = body["events"][0];
    EXPECT_EQ(hit["name"], "RunMode");
    EXPECT_EQ(hit["params"]["Mode"], "simple");
    EXPECT_NE(hit["params"]["session_id"], "mine");
    EXPECT_EQ(hit["params"]["engagement_time_msec"], "1");  // same second as the session start
    EXPECT_FALSE(hit["params"].contains("debug_mode"));
}

TEST(TrackerTest, EngagementDebugModeAndTheSessionAcrossHits)
{
    TrackerFixture f(nullptr, true);
    const ParameterMap event{{"name", "\"Tick\""}};
    ASSERT_TRUE(f.tracker->send(&event, nullptr));
    f.clock.Advance(5s);
    ASSERT_TRUE(f.tracker->send(&event, nullptr));
    auto bodies = f.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The 5 seconds between the sends appear as 5000 ms, while both hits keep one session id.
    EXPECT_EQ(bodies[1]["events"][0]["params"]["engagement_time_msec"], "5000");
    EXPECT_EQ(bodies[0]["events"][0]["params"]["session_id"], bodies[1]["events"][0]["params"]["session_id"]);
    EXPECT_EQ(bodies[0]["events"][0]["params"]["debug_mode"], true);
    // Without a user id the key is left out, not sent empty or null.
    EXPECT_FALSE(bodies[0].contains("user_id"));
}

TEST(TrackerTest, SystemValuesAreReadPerHitAndCutToThirtySixUnits)
{
    TrackerFixture f;
    const ParameterMap event{{"name", "\"Tick\""}};
    ASSERT_TRUE(f.tracker->send(&event, nullptr));
    // The fixed part has 33 characters, so a cut at 36 leaves three of the ten x. The first hit
    // was made before this change and must keep the old locale.
    f.system->zone = "America/Argentina/ComodRivadavia/" + std::string(10, 'x');  // 43 characters
    f.system->locale = "de-DE";
    SdkLogFile log;
    ASSERT_TRUE(f.tracker->send(&event, nullptr));
    auto bodies = f.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["user_properties"]["language"]["value"], "ja-JP");
    EXPECT_EQ(bodies[1]["user_properties"]["language"]["value"], "de-DE");
    EXPECT_EQ(bodies[1]["user_properties"]["os_timezone"]["value"], "America/Argentina/ComodRivadavia/xxx");
    EXPECT_TRUE(log.contains("3: ServiceManager::setUserpropertiesString changed name:"
                             "America/Argentina/ComodRivadavia/xxx"));
}

TEST(TrackerTest, HitsThatCannotBeMadeAreNotQueued)
{
    TrackerFixture f;
    SdkLogFile log(Metrova::LogLevel::Error);
    EXPECT_FALSE(f.tracker->send(nullptr, nullptr));
    // An event name may not begin with a digit. The payload then comes out empty, and send()
    // answers false instead of queueing it.
    const ParameterMap badName{{"name", "\"9lives\""}};
    EXPECT_FALSE(f.tracker->send(&badName, nullptr));
    EXPECT_TRUE(log.contains("1: send : Payload.length = 0"));
    // A refused hit must leave neither a file in the folder nor a place in the count.
    EXPECT_TRUE(f.bodies().empty());
    EXPECT_EQ(f.manager.getCount(nullptr), 0);
}

}  // namespace
