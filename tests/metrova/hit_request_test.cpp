/*
 * Checks the posting of hits over real TLS connections to a local HTTPS endpoint that records what
 * it receives. The first group calls HitRequest directly and looks at the request, the result
 * codes, certificate checks, proxies and logging. The second runs manager, tracker, queue and
 * sender together, from an event to the recorded request. The body of a request carries the status
 * that the endpoint should answer with, so one server can play both success and failure. Logs are
 * also searched for secrets, which must not appear in them.
 */
#include "metrova/hit_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "metrova/service_manager.h"
#include "tests/metrova/https_endpoint.h"
#include "tests/metrova/metrova_test_support.h"
#include "tests/support/tinyproxy.h"
#include "platform/settings.h"

namespace {

using Metrova::EndpointSettings;
using Metrova::HitRequest;
using Metrova::ParameterMap;
using metrovatest::FakeSystemInfo;
using metrovatest::HttpsEndpoint;
using metrovatest::SdkLogFile;
using metrovatest::TestCertificates;
using nlohmann::json;
using namespace std::chrono_literals;

// Four characters in 11 bytes (3+3+1+4), so a length counted in characters would differ from the
// one in bytes.
const std::string kWide = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";  // 日本 😀

// Gives the client the endpoint's address and the authority that signed its certificate. Tests
// replace one of the two to make the connection fail.
struct RequestFixture {
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    Metrova::ServiceConfig config{system};
    EndpointSettings endpoint;

    explicit RequestFixture(const HttpsEndpoint& server)
    {
        endpoint.collectionHost = server.host();
        endpoint.caFile = TestCertificates::get().caFile.string();
    }
};

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The endpoint reads want_status from the first event and answers with it. The text is put in as
// it is, so a quote or backslash in it would break the JSON.
std::string Body(int status, const std::string& text = "x")
{
    return "{\"events\":[{\"name\":\"t\",\"params\":{\"want_status\":" + std::to_string(status) + ",\"text\":\"" + text +
           "\"}}]}";
}

TEST(HitRequestTest, PostCarriesPathQueryHeadersAndUtf8Body)
{
    HttpsEndpoint server;
    RequestFixture f(server);
    SdkLogFile log;
    // These characters each have a meaning in a query: a bare "&" would begin another parameter,
    // "+" would be read as a blank and "#" would end the query. The secret arrives whole only if
    // it is escaped.
    const std::string secret = "s3cr&t +#x";
    const std::string body = Body(204, kWide);
    HitRequest request(f.endpoint, f.config, false);
    EXPECT_EQ(request.post(body, "G-TEST", secret), 0);
    EXPECT_EQ(request.statusCode(), 204);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const json& r = requests[0];
    EXPECT_EQ(r["path"], "/mp/collect");
    EXPECT_EQ(r["query"]["measurement_id"], json::array({"G-TEST"}));
    EXPECT_EQ(r["query"]["api_secret"], json::array({secret}));
    EXPECT_EQ(r["headers"]["content-type"], "application/json");
    EXPECT_EQ(r["headers"]["user-agent"], f.config.getUserAgent());
    // The length has to be in bytes. Counting the characters of kWide would give 7 too few, and
    // the endpoint would cut the body short.
    EXPECT_EQ(r["headers"]["content-length"], std::to_string(body.size()));
    EXPECT_EQ(r["body_bytes"], body.size());
    EXPECT_EQ(r["body"], body);

    EXPECT_TRUE(log.contains("3: urlpath = /mp/collect"));
    EXPECT_TRUE(log.contains("3: HitRequest::post result = 0"));
    // Looks for the first letters of the secret because they are the same before and after
    // escaping, so either form in the log would be found.
    EXPECT_FALSE(log.mentions("s3cr"));
    EXPECT_FALSE(log.mentions("api_secret"));
}

// Failing statuses all give the same result code, and statusCode() still tells them apart. A 302
// counts as a failure too.
TEST(HitRequestTest, StatusOutsideTwoHundredsFails)
{
    HttpsEndpoint server;
    RequestFixture f(server);
    struct Case {
        int status;
        int result;
    };
    const Case cases[] = {{200, 0}, {204, 0}, {299, 0},
                          {302, Metrova::kResultFail}, {400, Metrova::kResultFail}, {500, Metrova::kResultFail}};
    for (const auto& c : cases) {
        // A new log for each case, so that an error line from an earlier one cannot satisfy the
        // check. The comparison works both ways: failures must write the line and successes must
        // not.
        SdkLogFile log(Metrova::LogLevel::Error);
        HitRequest request(f.endpoint, f.config, false);
        EXPECT_EQ(request.post(Body(c.status), "G-TEST", "secret"), c.result) << c.status;
        EXPECT_EQ(request.statusCode(), c.status);
        EXPECT_EQ(log.contains("1: result(80004005) HitRequest::post Exception QueryHeaders Status is Error"),
                  c.result != 0)
            << c.status;
    }
}

TEST(HitRequestTest, DryRunUsesTheValidationPathAndLogsTheAnswer)
{
    HttpsEndpoint server;
    RequestFixture f(server);
    SdkLogFile log;
    HitRequest request(f.endpoint, f.config, true);
    // The body asks for 204, but the endpoint answers validation paths with 200 and a short JSON
    // text whatever the body says. That text is what the log has to show.
    EXPECT_EQ(request.post(Body(204), "G-TEST", "secret"), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0]["path"], "/debug/mp/collect");
    EXPECT_TRUE(log.contains("3: {\"validationMessages\":[]}"));
}

TEST(HitRequestTest, PeersThatCannotBeTrustedGetNothing)
{
    HttpsEndpoint server;
    struct Case {
        const char* what;
        std::string host;
        std::string caFile;
    };
    // In the first case the certificate was signed by a different authority from the one the
    // client is given. In the second the authority is right, but the certificate names localhost
    // only and the client connects by address.
    const Case cases[] = {
        {"unknown authority", server.host(), TestCertificates::get().otherCaFile.string()},
        {"name not in the certificate", "127.0.0.1:" + std::to_string(server.port()),
         TestCertificates::get().caFile.string()},
    };
    for (const auto& c : cases) {
        RequestFixture f(server);
        f.endpoint.collectionHost = c.host;
        f.endpoint.caFile = c.caFile;
        HitRequest request(f.endpoint, f.config, false);
        const int result = request.post(Body(204), "G-TEST", "secret");
        EXPECT_NE(result, 0) << c.what;
        // kResultFail is what a wrong HTTP status gives. No HTTP answer exists here, so the result
        // must be a different code and the status stays 0.
        EXPECT_NE(result, Metrova::kResultFail) << c.what;
        EXPECT_EQ(request.statusCode(), 0) << c.what;
    }
    // The client has to give up during the handshake, before it sends the secret or the body.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HitRequestTest, TlsTwelveAndThirteenAreBothAccepted)
{
    // The endpoint is pinned to a single version each time, so the client cannot fall back to the
    // other one.
    for (auto tls : {HttpsEndpoint::Tls::Only12, HttpsEndpoint::Tls::Only13}) {
        HttpsEndpoint server(tls);
        RequestFixture f(server);
        HitRequest request(f.endpoint, f.config, false);
        EXPECT_EQ(request.post(Body(204), "G-TEST", "secret"), 0);
    }
}

// The post takes the user's proxy as the downloads do: the product's setting
// with its bypass list, else the standard variables.
TEST(HitRequestTest, PostGoesThroughTheUsersProxy)
{
    if (!testsupport::TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    testsupport::TempDir settings;
    // Keeps the settings written below in a temporary folder for the length of the test.
    testsupport::ScopedEnv configHome("TVL_CONFIG_HOME", settings.Path().string());
    // The endpoint's own code sets no_proxy to "*", which would switch off every proxy in this
    // test, so that has to go as well. The old values come back when the vector is destroyed.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> noEnvironmentProxy;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"})
        noEnvironmentProxy.push_back(std::make_unique<testsupport::ScopedEnv>(name, std::nullopt));
    testsupport::TinyProxy open;
    testsupport::TinyProxy asking("alice", "proxy-word");
    const std::string withCredentials = "http://alice:proxy-word@" + asking.Address().substr(7);
    HttpsEndpoint server;
    RequestFixture f(server);
    // For HTTPS a proxy is asked to open a tunnel with CONNECT. Counting these lines in the
    // proxies' logs tells which way a post took.
    const std::string tunnel = "CONNECT " + server.host();

    struct Case {
        const char* name;
        std::string productProxy;
        std::string productBypass;
        std::optional<std::string> environmentProxy;
        bool reachesTheService;
        // The proxy whose log must gain a tunnel line, or null when the post has to go directly. A
        // refused request is logged too, so this can be set even where the service is not reached.
        const testsupport::TinyProxy* through;
    };
    // Each case changes what the choice depends on. The product's setting wins over the
    // environment, its bypass list leads to a direct connection, and the environment counts when
    // the setting is empty.
    const Case cases[] = {
        {"product setting", open.Address(), "", std::nullopt, true, &open},
        {"product setting over the environment", open.Address(), "", asking.Address(), true, &open},
        {"proxy that wants credentials", asking.Address(), "", std::nullopt, false, &asking},
        {"credentials in the setting", withCredentials, "", std::nullopt, true, &asking},
        {"bypassed", asking.Address(), "localhost", std::nullopt, true, nullptr},
        {"environment", "", "", open.Address(), true, &open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored values last from case to case, so both are written each time, empty ones
        // included; otherwise a case would run with the proxy or bypass list of the one before.
        ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser,
                                                                   "Software\\Oxlen\\Tavolin", "ProxyServer",
                                                                   c.productProxy));
        ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser,
                                                                   "Software\\Oxlen\\Tavolin", "ProxyBypass",
                                                                   c.productBypass));
        testsupport::ScopedEnv environment("https_proxy", c.environmentProxy);
        // The proxies and the server live through all cases and their records keep growing, so the
        // checks compare against the numbers from before the post.
        const size_t openTunnels = Count(open.Log(), tunnel);
        const size_t askingTunnels = Count(asking.Log(), tunnel);
        const size_t delivered = server.requests().size();
        SdkLogFile log;
        HitRequest request(f.endpoint, f.config, false);
        EXPECT_EQ(request.post(Body(204), "G-TEST", "secret") == 0, c.reachesTheService);
        EXPECT_EQ(server.requests().size() - delivered, c.reachesTheService ? 1u : 0u);
        EXPECT_EQ(Count(open.Log(), tunnel) - openTunnels, c.through == &open ? 1u : 0u);
        EXPECT_EQ(Count(asking.Log(), tunnel) - askingTunnels, c.through == &asking ? 1u : 0u);
        // The proxy password must stay out of the log in every case, also when it is part of the
        // configured address or the proxy turns the request down.
        for (const std::string& line : log.lines()) EXPECT_EQ(line.find("proxy-word"), std::string::npos) << line;
    }
}

TEST(HitRequestTest, NoListenerGivesATransportError)
{
    int port = 0;
    {
        // The inner block destroys the server and closes its port, so that connecting to it is
        // refused afterwards.
        HttpsEndpoint server;  // a port that was free a moment ago
        port = server.port();
    }
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    Metrova::ServiceConfig config(system);
    EndpointSettings endpoint{"localhost:" + std::to_string(port), TestCertificates::get().caFile.string()};
    HitRequest request(endpoint, config, false);
    const int result = request.post(Body(204), "G-TEST", "secret");
    EXPECT_NE(result, 0);
    EXPECT_EQ(request.statusCode(), 0);
}

// The whole SDK against the endpoint: manager, tracker, queue and posts.
struct SdkFixture {
    testsupport::TempDir dir;
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    Metrova::ServiceConfig config{system};
    platform::ManualClock clock;
    EndpointSettings endpoint;
    // The order of these three matters: the service works with the sender and the manager with the
    // service, and reverse destruction takes the user down before what it uses.
    std::unique_ptr<Metrova::HttpsHitSender> sender;
    std::unique_ptr<Metrova::HitRequestService> service;
    std::unique_ptr<Metrova::ServiceManager> manager;

    explicit SdkFixture(const HttpsEndpoint& server)
    {
        config.setCacheFolder((dir.Path() / "sdk").string());
        endpoint.collectionHost = server.host();
        endpoint.caFile = TestCertificates::get().caFile.string();
        start(false, false);
    }

    // A process start as the program's client makes it.
    void start(bool optOut, bool agreed)
    {
        // Same order as in destruction. The service has to be gone before the sender is replaced,
        // as it was built on the old one.
        manager.reset();
        service.reset();
        sender = std::make_unique<Metrova::HttpsHitSender>(endpoint, config);
        service = std::make_unique<Metrova::HitRequestService>(config, *sender, clock, 2ms);
        manager = std::make_unique<Metrova::ServiceManager>(config, *service, clock);
        manager->initialize(nullptr, "Tavolin", nullptr, "3.0.0", nullptr);
        manager->setOptOut(optOut, "G-E2E");
        manager->setLicenseAgreement(agreed);
        settle();
    }

    // Asked for again on each send, because start() replaces the manager that hands it out.
    Metrova::ITracker* tracker() { return manager->newTracker("e2e-secret", "G-E2E", nullptr, false); }

    bool send(const std::string& mode, int status = 204)
    {
        // Parameter values are pieces of JSON: texts bring their own quotes, while the status is a
        // bare number. With quotes around it the endpoint would ignore it and answer 204.
        const ParameterMap event{{"name", "\"RunMode\""}, {"Mode", "\"" + mode + "\""},
                                 {"want_status", std::to_string(status)}};
        bool sent = tracker()->send(&event, nullptr);
        settle();
        return sent;
    }

    void settle() { ASSERT_TRUE(service->waitIdle(20s)); }

    // Counts every entry in the folder, whatever its kind. The folder must exist, or the iterator
    // throws.
    size_t storedFiles()
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(config.getQueueFolder("G-E2E"))) {
            (void)entry;
            ++count;
        }
        return count;
    }
};

TEST(SdkEndToEndTest, HitsReachTheEndpointAsJson)
{
    HttpsEndpoint server;
    SdkFixture f(server);
    f.start(false, true);
    SdkLogFile log;
    ASSERT_TRUE(f.send(kWide));
    f.manager->dispatch(0);
    // The checks need the posts to have ended, so they come after this wait.
    f.settle();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"]["measurement_id"], json::array({"G-E2E"}));
    EXPECT_EQ(requests[0]["query"]["api_secret"], json::array({"e2e-secret"}));
    // The body is parsed and not compared as text, so the order of its fields does not matter.
    json body = json::parse(requests[0]["body"].get<std::string>());
    EXPECT_EQ(body["events"][0]["name"], "RunMode");
    EXPECT_EQ(body["events"][0]["params"]["Mode"], kWide);
    EXPECT_EQ(body["user_properties"]["app_name"]["value"], "Tavolin");
    EXPECT_TRUE(body["client_id"].is_string());
    EXPECT_EQ(f.manager->getCount(nullptr), 0);
    EXPECT_EQ(f.storedFiles(), 0u);
    EXPECT_FALSE(log.mentions("e2e-secret"));
    EXPECT_FALSE(log.mentions("G-E2E"));
}

// Both cases report a successful send to the caller. They differ in what stays behind: after an
// opt-out nothing does, while without consent the hit waits in memory and on disk.
TEST(SdkEndToEndTest, OptOutOrNoConsentSendsNothing)
{
    HttpsEndpoint server;
    {
        SdkFixture f(server);
        f.start(true, true);
        EXPECT_TRUE(f.send("opted out"));
        f.manager->dispatch(0);
        EXPECT_EQ(f.manager->getCount(nullptr), 0);
        EXPECT_EQ(f.storedFiles(), 0u);
    }
    {
        SdkFixture f(server);
        f.start(false, false);
        EXPECT_TRUE(f.send("no consent"));
        f.manager->dispatch(0);
        EXPECT_EQ(f.manager->getCount(nullptr), 1);
        EXPECT_EQ(f.storedFiles(), 1u);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(SdkEndToEndTest, QueueSurvivesARestartAndIsPostedAfterIt)
{
    HttpsEndpoint server;
    SdkFixture f(server);
    f.start(false, false);
    for (const char* mode : {"first", "second", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
        ASSERT_TRUE(f.send(mode));
        // The manual clock moves only when told to, so this gives each hit its own time.
        f.clock.Advance(1s);
    }
    ASSERT_EQ(f.storedFiles(), 3u);

    f.start(false, true);  // the next process, now with consent
    EXPECT_EQ(f.manager->getCount(nullptr), 0);  // stored hits load with the first new one
    ASSERT_TRUE(f.send("after restart"));
    // Three stored hits and the new one: 3 + 1 = 4.
    EXPECT_EQ(f.manager->getCount(nullptr), 4);
    f.manager->dispatch(0);
    f.settle();

    std::vector<std::string> modes;
    for (const auto& r : server.requests()) {
        modes.push_back(json::parse(r["body"].get<std::string>())["events"][0]["params"]["Mode"]);
        EXPECT_EQ(r["query"]["api_secret"], json::array({"e2e-secret"}));
    }
    std::sort(modes.begin(), modes.end());
    // std::string compares bytes as unsigned values, so the Japanese text, which begins with 0xE6,
    // sorts after the ASCII ones.
    EXPECT_EQ(modes, (std::vector<std::string>{"after restart", "first", "second", "\xE6\x97\xA5\xE6\x9C\xAC"}));
    EXPECT_EQ(f.manager->getCount(nullptr), 0);
    EXPECT_EQ(f.storedFiles(), 0u);
}

TEST(SdkEndToEndTest, RejectedHitIsDroppedAndUnavailableServiceKeepsIt)
{
    HttpsEndpoint server;
    SdkFixture f(server);
    f.start(false, true);
    ASSERT_TRUE(f.send("bad", 400));
    ASSERT_TRUE(f.send("later", 503));
    f.manager->dispatch(0);
    f.settle();
    EXPECT_EQ(server.requests().size(), 2u);
    // The hit answered with 400 is gone and the one answered with 503 remains, so one of two is
    // left.
    EXPECT_EQ(f.manager->getCount(nullptr), 1);
    EXPECT_EQ(f.storedFiles(), 1u);

    f.manager->dispatch(0);
    f.settle();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first two requests may have come in either order, but the third was sent after both had
    // ended, so it must be the retry.
    EXPECT_EQ(json::parse(requests[2]["body"].get<std::string>())["events"][0]["params"]["Mode"], "later");
}

// At exit the program dispatches with a limit of 1000 ms and unloads the
// SDK: a post that the service never answers holds neither the dispatch nor
// the unload, and its hit stays stored for the next process.
TEST(SdkEndToEndTest, UnloadEndsAPostThatHangs)
{
    HttpsEndpoint server;
    SdkFixture f(server);
    f.start(false, true);
    ASSERT_TRUE(f.send("hangs"));
    // From here on the endpoint records a request but holds its answer back, so the post stays
    // open.
    server.holdAnswers(true);
    SdkLogFile log;
    f.manager->dispatch(1000);
    EXPECT_TRUE(log.contains("3: ServiceManager::dispatch timeout"));
    // The request must have arrived before the unload, otherwise the test could end a post that
    // had not begun.
    ASSERT_TRUE(server.waitForRequests(1, 20s));

    // The transfer ends at libcurl's next progress call (about a second when
    // nothing moves); without the cancel it would run into its 10 s limit.
    const auto start = std::chrono::steady_clock::now();
    f.manager.reset();
    f.service.reset();
    // Five seconds lie between the one second or so that a cancel takes and the 10 s limit, so the
    // check can tell the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(f.storedFiles(), 1u);
    server.holdAnswers(false);
}

}  // namespace
