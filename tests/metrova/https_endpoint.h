#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace metrovatest {

// Certificates made once per test process with OpenSSL: a test CA, a
// server certificate for "localhost" signed by it, and a second CA that
// signed nothing here. The CA files are PEM, for the SDK's trust setting.
struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path otherCaFile;
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
    static const TestCertificates& get();
};

// A measurement endpoint over HTTPS on loopback, served by threads of the
// test process for one test. Every request is recorded as a JSON object
// (method, path, query, headers, body, body_bytes). The answer's status is
// 204, or the number in the event parameter "want_status" when the body
// carries one; the validation path answers 200 with a small JSON document.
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
    // While held, requests are recorded but not answered (a service that
    // hangs); releasing answers the waiting ones.
    void holdAnswers(bool hold);
    // Waits in real time, at most `limit`, until `count` requests arrived.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit);

private:
    struct TlsContext;
    void acceptLoop();
    void serve(int socket);

    std::unique_ptr<TlsContext> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    std::vector<std::thread> connections_;
    std::vector<nlohmann::json> requests_;
};

}  // namespace metrovatest
