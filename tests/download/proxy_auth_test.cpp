// Downloads through a proxy that asks for Basic authentication (our own
// and tinyproxy), the proxy choice, and origin servers that ask for
// credentials, which never get them.

#include <optional>

#include "platform/settings.h"
#include "tests/download/downloader_fixture.h"

namespace downloadtest {
namespace {

using testsupport::ReadFile;

constexpr char kProxyUser[] = "alice";
constexpr char kProxyPassword[] = "s3cret-proxy-word";
constexpr char kWrongPassword[] = "not-the-word";

class ProxyAuthTest : public DownloaderTest {
protected:
    static void SetProductValue(const char* name, const std::string& value)
    {
        ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser,
                                                                   "Software\\Oxlen\\Tavolin", name, value));
    }

    void ExpectNoSecretInDiagnostics()
    {
        for (const auto& line : Diagnostics()) {
            EXPECT_EQ(line.find(kProxyPassword), std::string::npos) << line;
            EXPECT_EQ(line.find(kWrongPassword), std::string::npos) << line;
        }
    }

    FixtureServer server;
    AuthProxy proxy{kProxyUser, kProxyPassword};
    std::filesystem::path destination = dir / "file";
};

struct ProxyCase {
    const char* name;
    bool secure;           // HTTPS through the proxy's tunnel
    const char* password;  // null: no credential set
    int status;
    int httpStatus;
    int resends;           // after the first request, which goes without credentials
    const char* resent;    // what the proxy made of the credentials re-sent
};

void PrintTo(const ProxyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProxyCredentialTest : public ProxyAuthTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyCredentialTest, CredentialsAreResentUpToTenTimes)
{
    const ProxyCase& c = GetParam();
    std::optional<FixtureServer> secureServer;
    if (c.secure) secureServer.emplace(FixtureServer::Options{true, "any", {}});
    const std::string url =
        c.secure ? secureServer->Url("/bytes/5000", "localhost") : server.Url("/bytes/5000");
    SetProductValue("ProxyServer", proxy.Address());

    Instance instance;
    if (c.password != nullptr) {
        ASSERT_EQ(hdl.SetCredential(instance.get(), kProxyUser, c.password), QUNHDL_OK);
    }
    const Callback last = Download(instance, url, destination);
    EXPECT_EQ(last.status, c.status);
    EXPECT_EQ(last.httpStatus, c.httpStatus);
    EXPECT_EQ(std::filesystem::exists(destination), c.status == 0);
    if (c.status == 0) {
        EXPECT_EQ(ReadFile(destination), PatternBytes(5000));
    }
    const std::string target = c.secure ? "CONNECT " + url.substr(8, url.find('/', 8) - 8) : "GET " + url;
    std::vector<std::string> expected{target + " auth=none"};
    expected.insert(expected.end(), static_cast<size_t>(c.resends), target + " auth=" + c.resent);
    EXPECT_EQ(proxy.Requests(), expected);
    ExpectNoSecretInDiagnostics();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyCredentialTest,
    // Without a credential the empty user name and password are sent.
    ::testing::Values(ProxyCase{"no_credential", false, nullptr, -4, 407, 10, "wrong"},
                      ProxyCase{"right_credential", false, kProxyPassword, 0, 200, 1, "right"},
                      ProxyCase{"wrong_credential", false, kWrongPassword, -4, 407, 10, "wrong"},
                      ProxyCase{"tunnel_no_credential", true, nullptr, -4, 407, 10, "wrong"},
                      ProxyCase{"tunnel_right_credential", true, kProxyPassword, 0, 200, 1, "right"},
                      ProxyCase{"tunnel_wrong_credential", true, kWrongPassword, -4, 407, 10, "wrong"}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST_F(ProxyAuthTest, ProxyComesFromTheProductSettingOrTheEnvironment)
{
    struct Case {
        const char* name;
        std::optional<std::string> productProxy;
        std::optional<std::string> productBypass;
        std::optional<std::string> environmentProxy;
        std::optional<std::string> environmentBypass;
        bool throughProxy;
    };
    const Case cases[] = {
        {"environment", std::nullopt, std::nullopt, proxy.Address(), std::nullopt, true},
        {"environment bypass", std::nullopt, std::nullopt, proxy.Address(), "127.0.0.1", false},
        {"product setting", proxy.Address(), std::nullopt, std::nullopt, "127.0.0.1", true},
        {"product bypass", proxy.Address(), "127.0.0.1", std::nullopt, std::nullopt, false},
        {"none", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetProductValue("ProxyServer", c.productProxy.value_or(""));
        SetProductValue("ProxyBypass", c.productBypass.value_or(""));
        testsupport::ScopedEnv environmentProxy("http_proxy", c.environmentProxy);
        testsupport::ScopedEnv environmentBypass("no_proxy", c.environmentBypass);
        const size_t before = proxy.Requests().size();
        Instance instance;
        ASSERT_EQ(hdl.SetCredential(instance.get(), kProxyUser, kProxyPassword), QUNHDL_OK);
        EXPECT_EQ(Download(instance, server.Url("/bytes/100"), destination).status, 0);
        EXPECT_EQ(proxy.Requests().size() > before, c.throughProxy);
    }
}

TEST_F(ProxyAuthTest, HeaderDownloadStoresTheProxysRefusal)
{
    SetProductValue("ProxyServer", proxy.Address());
    Instance instance;
    const Callback last = HeaderDownload(instance, server.Url("/bytes/10"), destination);
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.httpStatus, 407);
    EXPECT_EQ(ReadFile(destination).rfind("HTTP/1.1 407 Proxy Authentication Required\r\n", 0), 0u);
    // No credentials are sent for a header download.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(ProxyAuthTest, OriginServersNeverGetTheCredentials)
{
    // Whatever an origin answers, and whether it is reached directly or
    // through the proxy, the proxy's credentials never reach it.
    struct Case {
        const char* name;
        bool secure;
        bool throughProxy;
        const char* path;
        int status;
        int httpStatus;
        size_t requests;
    };
    const Case cases[] = {
        {"401 over HTTP", false, false, "/auth/10", -3, 401, 1},
        {"401 over HTTPS", true, false, "/auth/10", -3, 401, 1},
        {"401 forwarded by the proxy", false, true, "/auth/10", -3, 401, 1},
        {"401 through the tunnel", true, true, "/auth/10", -3, 401, 1},
        // Without a proxy, or inside a tunnel, only the origin speaks: its
        // 407 is no proxy's request, and nobody is asked for proxy
        // credentials.
        {"407 over HTTPS", true, false, "/proxy-auth", -3, 407, 1},
        {"407 over HTTP", false, false, "/proxy-auth", -3, 407, 1},
        {"407 through the tunnel", true, true, "/proxy-auth", -3, 407, 1},
        // The proxy took the credentials and passed the origin's 407 on;
        // libcurl, which holds the proxy's credentials, asks once more by
        // itself (still without them reaching the origin), but the result
        // is the origin's.
        {"407 forwarded by the proxy", false, true, "/proxy-auth", -3, 407, 2},
    };
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    size_t seen[2] = {0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer& origin = c.secure ? secure : server;
        SetProductValue("ProxyServer", c.throughProxy ? proxy.Address() : "");
        Instance instance;
        ASSERT_EQ(hdl.SetCredential(instance.get(), kProxyUser, kProxyPassword), QUNHDL_OK);
        const Callback last = Download(instance, origin.Url(c.path, "localhost"), destination);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        const auto requests = origin.Requests();
        size_t& first = seen[c.secure ? 1 : 0];
        EXPECT_EQ(requests.size() - first, c.requests);
        for (size_t i = first; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i], std::string("GET ") + c.path + " auth=no");
        }
        first = requests.size();
    }
    ExpectNoSecretInDiagnostics();
}

// A 407 is a proxy's request only when a proxy was asked and answered it
// itself: one passed on by an open proxy is the origin's, and so is every
// 407 when no proxy is used; the proxy's own 407 counts wherever its address
// came from.
TEST_F(ProxyAuthTest, A407CountsOnlyFromTheProxyAsked)
{
    if (!TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    TinyProxy open;
    TinyProxy asking{kProxyUser, kProxyPassword};
    struct Case {
        const char* name;
        std::string productProxy;
        std::optional<std::string> environmentProxy;
        const char* path;
        int status;
        int httpStatus;
        size_t originRequests;
    };
    const Case cases[] = {
        {"no proxy", "", std::nullopt, "/proxy-auth", -3, 407, 1},
        {"open proxy passes the origin's 407 on", open.Address(), std::nullopt, "/proxy-auth", -3, 407, 1},
        {"open proxy from the environment", "", open.Address(), "/proxy-auth", -3, 407, 1},
        // tinyproxy answers the empty credentials re-sent with 401.
        {"proxy's own 407", asking.Address(), std::nullopt, "/bytes/10", -4, 401, 0},
        {"proxy's own 407, proxy from the environment", "", asking.Address(), "/bytes/10", -4, 401, 0},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetProductValue("ProxyServer", c.productProxy);
        testsupport::ScopedEnv environmentProxy("http_proxy", c.environmentProxy);
        Instance instance;
        const Callback last = Download(instance, server.Url(c.path), destination);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        EXPECT_FALSE(std::filesystem::exists(destination));
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size() - seen, c.originRequests);
        seen = requests.size();
    }
}

// tinyproxy answers wrong credentials with 401 rather than 407; that is
// still the proxy refusing them, and the caller must hear so to ask again.
TEST_F(ProxyAuthTest, TinyproxysRefusalOfWrongCredentialsIsAProxyRefusal)
{
    if (!TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    TinyProxy tinyproxy{kProxyUser, kProxyPassword};
    SetProductValue("ProxyServer", tinyproxy.Address());
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    struct Case {
        const char* name;
        std::string url;
        const char* password;
        int status;
        int httpStatus;
    };
    const Case cases[] = {
        {"HTTP, none", server.Url("/bytes/3000"), nullptr, -4, 401},
        {"HTTP, wrong", server.Url("/bytes/3000"), kWrongPassword, -4, 401},
        {"HTTP, right", server.Url("/bytes/3000"), kProxyPassword, 0, 200},
        {"HTTPS, none", secure.Url("/bytes/3000", "localhost"), nullptr, -4, 401},
        {"HTTPS, wrong", secure.Url("/bytes/3000", "localhost"), kWrongPassword, -4, 401},
        {"HTTPS, right", secure.Url("/bytes/3000", "localhost"), kProxyPassword, 0, 200},
        // Past the proxy, an origin's 401 is the origin's.
        {"HTTP origin's 401", server.Url("/auth/10"), kProxyPassword, -3, 401},
        {"HTTPS origin's 401", secure.Url("/auth/10", "localhost"), kProxyPassword, -3, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(destination);
        Instance instance;
        if (c.password != nullptr) {
            ASSERT_EQ(hdl.SetCredential(instance.get(), kProxyUser, c.password), QUNHDL_OK);
        }
        const Callback last = Download(instance, c.url, destination);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        EXPECT_EQ(std::filesystem::exists(destination), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(destination), PatternBytes(3000));
        }
    }
    for (const auto& line : server.Requests()) EXPECT_NE(line.find("auth=no"), std::string::npos) << line;
    for (const auto& line : secure.Requests()) EXPECT_NE(line.find("auth=no"), std::string::npos) << line;
    ExpectNoSecretInDiagnostics();
}

}  // namespace
}  // namespace downloadtest
