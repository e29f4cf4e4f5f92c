#pragma once

// What the downloader tests share: libQUNHDL.so loaded as the program loads
// it, a record of one transfer's callbacks, the loopback web server and
// proxy, and the fixture that keeps the machine's proxy settings out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/QUNHDL.h"
#include "download/qunhdl_testing.h"
#include "platform/clock.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/support/tinyproxy.h"

namespace downloadtest {

// The library's functions, bound by name.
struct Qunhdl {
    PFN_QUNHDL_CreateInstance CreateInstance;
    PFN_QUNHDL_DestroyInstance DestroyInstance;
    PFN_QUNHDL_SetCredential SetCredential;
    PFN_QUNHDL_SetConnectSetting SetConnectSetting;
    PFN_QUNHDL_SetSecureProtocol SetSecureProtocol;
    PFN_QUNHDL_StartDownload StartDownload;
    PFN_QUNHDL_StartHeaderDownload StartHeaderDownload;
    PFN_QUNHDL_CancelDownload CancelDownload;
    PFN_QUNHDL_SetClockForTesting SetClockForTesting;
    PFN_QUNHDL_SetTrustedCertificatesForTesting SetTrustedCertificatesForTesting;
    PFN_QUNHDL_SetDiagnosticSinkForTesting SetDiagnosticSinkForTesting;

    // Loaded once per test process; throws when a function is missing.
    static const Qunhdl& Get();
};

struct Callback {
    QUNHDL_HANDLE handle = nullptr;
    void* context = nullptr;
    uint64_t received = 0;
    uint64_t length = 0;
    int status = 0;
    int httpStatus = 0;
};

// The callbacks of the transfers started with it as context.
class CallbackLog {
public:
    static void OnProgress(QUNHDL_HANDLE handle, void* context, uint32_t receivedLow, uint32_t receivedHigh,
                           uint32_t lengthLow, uint32_t lengthHigh, int32_t status, int32_t httpStatus);

    // Waits (up to 30 s) for a final callback (status other than 1).
    bool WaitFinal();
    // Waits (up to 30 s) for a chunk callback.
    bool WaitChunk();
    std::vector<Callback> All() const;
    // The last callback; a default one when none came.
    Callback Last() const;

private:
    bool WaitFor(bool (*condition)(const std::vector<Callback>&));

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Callback> callbacks_;
};

// An instance destroyed with the object.
class Instance {
public:
    Instance() : handle_(Qunhdl::Get().CreateInstance()) {}
    ~Instance() { Qunhdl::Get().DestroyInstance(handle_); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    QUNHDL_HANDLE get() const { return handle_; }

private:
    QUNHDL_HANDLE handle_;
};

// tests/download/http_fixture_server.py, run for one test. A TLS server
// makes the library trust the test CA.
class FixtureServer {
public:
    struct Options {
        bool tls = false;
        std::string tlsVersion = "any";  // "1.1", "1.2", "1.3"
        std::filesystem::path root;      // for /file/<name>
    };
    FixtureServer() : FixtureServer(Options{}) {}
    explicit FixtureServer(const Options& options);

    int Port() const { return port_; }
    // "<scheme>://<host>:<port><path>".
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;
    // The record lines ("GET /bytes/10 auth=no"), oldest first.
    std::vector<std::string> Requests() const;

private:
    testsupport::TempDir dir_;
    testsupport::ChildProcess process_;
    bool tls_ = false;
    int port_ = 0;
};

// tests/download/auth_proxy.py: a forward proxy on loopback that asks for
// Basic authentication (407) and forwards or tunnels once it has it.
class AuthProxy {
public:
    AuthProxy(const std::string& user, const std::string& password);
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The record lines ("GET http://… auth=none", "CONNECT localhost:… auth=right").
    std::vector<std::string> Requests() const;

private:
    testsupport::TempDir dir_;
    testsupport::ChildProcess process_;
    int port_ = 0;
};

using testsupport::TinyProxy;

// Time that runs `factor` times faster than the machine's: the library's
// time-outs of many seconds pass in milliseconds. Sleep waits the shortened
// time.
class FastClock : public platform::Clock {
public:
    explicit FastClock(int factor) : factor_(factor), origin_(std::chrono::steady_clock::now()) {}
    SteadyTime Now() override;
    WallTime WallNow() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override;

private:
    int factor_;
    std::chrono::steady_clock::time_point origin_;
};

// Every test runs with a private settings folder and no proxy from the
// environment, the system clock and trust store, and a record of the
// library's diagnostic lines.
class DownloaderTest : public ::testing::Test {
protected:
    DownloaderTest();
    ~DownloaderTest() override;

    const Qunhdl& hdl = Qunhdl::Get();

    // Starts a plain download with `log` as context.
    int Start(const Instance& instance, CallbackLog& log, const std::string& url,
              const std::filesystem::path& destination);
    // Runs a plain download to its final callback and returns that.
    Callback Download(const Instance& instance, const std::string& url, const std::filesystem::path& destination);
    Callback Download(const std::string& url, const std::filesystem::path& destination);
    Callback HeaderDownload(const Instance& instance, const std::string& url,
                            const std::filesystem::path& destination);

    // Every diagnostic line so far.
    static std::vector<std::string> Diagnostics();
    // Files of the folder whose names start with "HDL".
    static std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder);
    // The fixed body pattern of the server's /bytes/<n>.
    static std::string PatternBytes(size_t count);

    testsupport::TempDir dir;

private:
    testsupport::ScopedEnv configHome_;
    testsupport::ScopedEnv httpProxy_{"http_proxy", std::nullopt};
    testsupport::ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
    testsupport::ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", std::nullopt};
    testsupport::ScopedEnv allProxy_{"all_proxy", std::nullopt};
    testsupport::ScopedEnv allProxyUpper_{"ALL_PROXY", std::nullopt};
    testsupport::ScopedEnv noProxy_{"no_proxy", std::nullopt};
    testsupport::ScopedEnv noProxyUpper_{"NO_PROXY", std::nullopt};
};

}  // namespace downloadtest
