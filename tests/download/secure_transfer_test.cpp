// Downloads over HTTPS: the server's certificate and name, the TLS versions
// offered and the redirects followed.

#include <cstdlib>

#include "tests/download/downloader_fixture.h"
#include "tests/support/test_certificates.h"

namespace downloadtest {
namespace {

// Set before libcurl first initialises OpenSSL in this process, which reads
// its configuration once: from then on only the downloader's settings keep
// TLS 1.0 and 1.1 out.
const bool kOldTlsAllowedByThisProcess = [] {
    const std::string file = (testsupport::SourceFolder() / "tests" / "download" / "old_tls_client.cnf").string();
    return ::setenv("OPENSSL_CONF", file.c_str(), 1) == 0;
}();

using testsupport::ReadFile;
using testsupport::TestCertificates;

struct TlsCase {
    const char* name;
    const char* serverTls;
    const char* host;
    bool otherCa;        // trust only a CA that did not sign the server's certificate
    uint32_t protocols;  // 0: no setting
    int status;
};

void PrintTo(const TlsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SecureTransferTest : public DownloaderTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(SecureTransferTest, ServerIsVerifiedAndOnlyCurrentTlsIsOffered)
{
    const TlsCase& c = GetParam();
    FixtureServer server({true, c.serverTls, {}});
    if (c.otherCa) hdl.SetTrustedCertificatesForTesting(TestCertificates::get().otherCaFile.c_str());
    Instance instance;
    if (c.protocols != 0) {
        ASSERT_EQ(hdl.SetSecureProtocol(instance.get(), c.protocols), QUNHDL_OK);
    }
    const auto destination = dir / "file";
    const Callback last = Download(instance, server.Url("/bytes/2000", c.host), destination);
    EXPECT_EQ(last.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(ReadFile(destination), PatternBytes(2000));
    } else {
        EXPECT_EQ(last.httpStatus, 0);
        EXPECT_FALSE(std::filesystem::exists(destination));
        EXPECT_TRUE(server.Requests().empty());
    }
    if (std::string(c.serverTls) == "1.1") {
        // A client of this process's configuration that asks for TLS 1.1
        // gets through: the refusal above is the downloader's own.
        ASSERT_TRUE(kOldTlsAllowedByThisProcess);
        const auto witness = testsupport::RunCommand(
            {"curl", "--silent", "--fail", "--tlsv1.1", "--tls-max", "1.1", "--cacert",
             TestCertificates::get().caFile.string(), "--output", (dir / "witness").string(),
             server.Url("/bytes/2000", "localhost")});
        EXPECT_EQ(witness.exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureTransferTest,
    ::testing::Values(TlsCase{"trusted", "any", "localhost", false, 0, 0},
                      TlsCase{"name_not_in_certificate", "any", "127.0.0.1", false, 0, -2},
                      TlsCase{"unknown_authority", "any", "localhost", true, 0, -2},
                      // The default allows TLS 1.0 to 1.2, of which only 1.2 is offered.
                      TlsCase{"default_without_tls13", "1.3", "localhost", false, 0, -2},
                      TlsCase{"tls13_allowed", "1.3", "localhost", false, 0x2800, 0},
                      TlsCase{"tls13_only", "1.2", "localhost", false, QUNHDL_PROTOCOL_TLS1_3, -2},
                      // Only old versions asked for: TLS 1.2 and newer instead.
                      TlsCase{"only_old_versions_asked", "1.2", "localhost", false, QUNHDL_PROTOCOL_TLS1, 0},
                      // Asked for by name, the old versions are still not offered.
                      TlsCase{"old_versions_asked_tls11_server", "1.1", "localhost", false,
                              QUNHDL_PROTOCOL_TLS1 | QUNHDL_PROTOCOL_TLS1_1, -2},
                      TlsCase{"tls11_server", "1.1", "localhost", false, QUNHDL_PROTOCOL_DEFAULT, -2}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, RedirectsAreFollowedOnlyFromHttpsToHttps)
{
    FixtureServer secure({true, "any", {}});
    FixtureServer plain;
    struct Case {
        std::string url;
        int status;
        int httpStatus;
    };
    const Case cases[] = {
        {secure.Url("/redirect?to=" + secure.Url("/bytes/10", "localhost"), "localhost"), 0, 200},
        {secure.Url("/redirect?to=" + plain.Url("/bytes/10"), "localhost"), -3, 302},
        {plain.Url("/redirect?to=/bytes/10"), -3, 302},
        {plain.Url("/redirect?to=" + secure.Url("/bytes/10", "localhost")), -3, 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto destination = dir / "file";
        std::filesystem::remove(destination);
        const Callback last = Download(c.url, destination);
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        EXPECT_EQ(std::filesystem::exists(destination), c.status == 0);
    }
    EXPECT_EQ(secure.Requests().size(), 3u);  // two redirects, one file
    EXPECT_EQ(plain.Requests().size(), 2u);   // the two redirects
}

}  // namespace
}  // namespace downloadtest
