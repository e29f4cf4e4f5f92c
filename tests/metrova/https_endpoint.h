#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace metrovatest {

// Certificates made once per test process with openssl: a test CA, a
// server certificate for "localhost" signed by it, and a second CA that
// signed nothing here.
struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path otherCaFile;
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
    static const TestCertificates& get();
};

// The loopback endpoint of collect_endpoint.py, run for one test.
class HttpsEndpoint {
public:
    enum class Tls { Any, Only12, Only13 };
    explicit HttpsEndpoint(Tls tls = Tls::Any);
    ~HttpsEndpoint();
    HttpsEndpoint(const HttpsEndpoint&) = delete;
    HttpsEndpoint& operator=(const HttpsEndpoint&) = delete;

    int port() const { return port_; }
    // "localhost:<port>", the name the server certificate carries.
    std::string host() const { return "localhost:" + std::to_string(port_); }
    // Every request received so far, oldest first.
    std::vector<nlohmann::json> requests() const;

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace metrovatest
