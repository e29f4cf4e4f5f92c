/*
 * Drives real transfers of the download library against helper processes and records what the
 * library reports. A test starts a transfer with a CallbackLog as its context; the library calls
 * back into that log, and the test blocks on it until a final status arrives. The server and proxy
 * helpers are Python children that give their port on standard output and write the requests they
 * saw to a file, read back on demand. The clock, trusted certificates and diagnostic sink are
 * process-wide, so the fixture resets them around each test.
 */
#include "tests/download/downloader_fixture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/module_loader.h"
#include "tests/support/test_certificates.h"

namespace downloadtest {

namespace {

constexpr auto kCallbackWait = std::chrono::seconds(30);

// The sink callback gets only the text and no context pointer, so its lines have to be collected
// at namespace scope, under a lock for whichever thread calls it.
std::mutex g_diagnosticsMutex;
std::vector<std::string> g_diagnostics;

void CollectDiagnostic(const char* text)
{
    std::lock_guard lock(g_diagnosticsMutex);
    g_diagnostics.emplace_back(text);
}

// A file that does not exist yet gives an empty list, not an error.
std::vector<std::string> ReadLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

const Qunhdl& Qunhdl::Get()
{
    static platform::DynamicLibrary library;
    // Initialisation of a local static runs once even with concurrent callers. If it throws,
    // nothing is stored and the next call tries again.
    static const Qunhdl functions = [] {
        if (!library.Load(testsupport::BinaryFolder() / "libQUNHDL.so")) throw std::runtime_error(library.Error());
        const auto bind = [](const char* name) {
            void* symbol = library.Symbol(name);
            if (symbol == nullptr) throw std::runtime_error(library.Error());
            return symbol;
        };
        Qunhdl f{};
        f.CreateInstance = reinterpret_cast<PFN_QUNHDL_CreateInstance>(bind("QUNHDL_CreateInstance"));
        f.DestroyInstance = reinterpret_cast<PFN_QUNHDL_DestroyInstance>(bind("QUNHDL_DestroyInstance"));
        f.SetCredential = reinterpret_cast<PFN_QUNHDL_SetCredential>(bind("QUNHDL_SetCredential"));
        f.SetConnectSetting = reinterpret_cast<PFN_QUNHDL_SetConnectSetting>(bind("QUNHDL_SetConnectSetting"));
        f.SetSecureProtocol = reinterpret_cast<PFN_QUNHDL_SetSecureProtocol>(bind("QUNHDL_SetSecureProtocol"));
        f.StartDownload = reinterpret_cast<PFN_QUNHDL_StartDownload>(bind("QUNHDL_StartDownload"));
        f.StartHeaderDownload =
            reinterpret_cast<PFN_QUNHDL_StartHeaderDownload>(bind("QUNHDL_StartHeaderDownload"));
        f.CancelDownload = reinterpret_cast<PFN_QUNHDL_CancelDownload>(bind("QUNHDL_CancelDownload"));
        f.SetClockForTesting = reinterpret_cast<PFN_QUNHDL_SetClockForTesting>(bind("QUNHDL_SetClockForTesting"));
        f.SetTrustedCertificatesForTesting = reinterpret_cast<PFN_QUNHDL_SetTrustedCertificatesForTesting>(
            bind("QUNHDL_SetTrustedCertificatesForTesting"));
        f.SetDiagnosticSinkForTesting =
            reinterpret_cast<PFN_QUNHDL_SetDiagnosticSinkForTesting>(bind("QUNHDL_SetDiagnosticSinkForTesting"));
        return f;
    }();
    return functions;
}

// The context must be the CallbackLog given at the start of the transfer, and that log must
// outlive the transfer.
void CallbackLog::OnProgress(QUNHDL_HANDLE handle, void* context, uint32_t receivedLow, uint32_t receivedHigh,
                             uint32_t lengthLow, uint32_t lengthHigh, int32_t status, int32_t httpStatus)
{
    auto* log = static_cast<CallbackLog*>(context);
    // Sizes come as two 32-bit halves: high 1 and low 5 make 4294967301. The cast before the shift
    // matters, as shifting a 32-bit value by 32 is undefined.
    Callback callback{handle,
                      context,
                      (static_cast<uint64_t>(receivedHigh) << 32) | receivedLow,
                      (static_cast<uint64_t>(lengthHigh) << 32) | lengthLow,
                      status,
                      httpStatus};
    std::lock_guard lock(log->mutex_);
    log->callbacks_.push_back(callback);
    // Notifying with the lock held keeps a waiter inside WaitFor until this call is done.
    // Otherwise Download could return and destroy its log, condition variable included, too early.
    log->changed_.notify_all();
}

// The condition runs with mutex_ held, so it must not call All or Last, which lock the same mutex.
// On time-out the result is whatever the condition gives then.
bool CallbackLog::WaitFor(bool (*condition)(const std::vector<Callback>&))
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kCallbackWait, [&] { return condition(callbacks_); });
}

bool CallbackLog::WaitFinal()
{
    return WaitFor([](const std::vector<Callback>& all) { return !all.empty() && all.back().status != 1; });
}

bool CallbackLog::WaitChunk()
{
    return WaitFor([](const std::vector<Callback>& all) {
        for (const auto& callback : all) {
            if (callback.status == 1) return true;
        }
        // A transfer that ends without any chunk also stops the wait with true, so true alone does
        // not prove that a chunk came.
        return !all.empty() && all.back().status != 1;
    });
}

std::vector<Callback> CallbackLog::All() const
{
    std::lock_guard lock(mutex_);
    return callbacks_;
}

Callback CallbackLog::Last() const
{
    std::lock_guard lock(mutex_);
    return callbacks_.empty() ? Callback{} : callbacks_.back();
}

// dir_ is declared before process_, so the folder with the record file is destroyed after the
// process object.
FixtureServer::FixtureServer(const Options& options) : tls_(options.tls)
{
    const std::string script = (testsupport::SourceFolder() / "tests" / "download" / "http_fixture_server.py").string();
    std::vector<std::string> argv{"python3", script, "--record", (dir_ / "requests.txt").string()};
    if (!options.root.empty()) argv.insert(argv.end(), {"--root", options.root.string()});
    if (options.tls) {
        // The library trusts the CA of the server's certificate from now on.
        const auto& certificates = testsupport::TestCertificates::get();
        // The fixture's constructor resets this trust, so a TLS server has to be created after the
        // fixture.
        Qunhdl::Get().SetTrustedCertificatesForTesting(certificates.caFile.c_str());
        argv.insert(argv.end(), {"--cert", certificates.serverCert.string(), "--key", certificates.serverKey.string(),
                                 "--tls", options.tlsVersion});
    }
    if (!process_.Start(argv)) throw std::runtime_error("cannot start the fixture server");
    // No line, or one that is not a number, becomes 0 and is rejected by the next check.
    port_ = std::atoi(process_.ReadLine().value_or("").c_str());
    if (port_ <= 0) throw std::runtime_error("the fixture server gave no port");
}

// The path is appended as it stands, right after the port, so it needs its own leading slash.
std::string FixtureServer::Url(const std::string& path, const std::string& host) const
{
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> FixtureServer::Requests() const
{
    return ReadLines(dir_ / "requests.txt");
}

AuthProxy::AuthProxy(const std::string& user, const std::string& password)
{
    const std::string script = (testsupport::SourceFolder() / "tests" / "download" / "auth_proxy.py").string();
    if (!process_.Start({"python3", script, "--record", (dir_ / "requests.txt").string(), "--user", user,
                         "--password", password})) {
        throw std::runtime_error("cannot start the proxy");
    }
    port_ = std::atoi(process_.ReadLine().value_or("").c_str());
    if (port_ <= 0) throw std::runtime_error("the proxy gave no port");
}

std::vector<std::string> AuthProxy::Requests() const
{
    return ReadLines(dir_ / "requests.txt");
}

FastClock::SteadyTime FastClock::Now()
{
    // With factor 100, 50 real milliseconds after origin_ read as 5 seconds. WallNow is not
    // scaled.
    const auto real = std::chrono::steady_clock::now() - origin_;
    return origin_ + real * factor_;
}

void FastClock::Sleep(std::chrono::milliseconds duration)
{
    // Whole-millisecond division: at factor 100, 250 ms becomes 2 ms and anything under 100 ms
    // becomes 0. The factor must not be 0.
    std::this_thread::sleep_for(duration / factor_);
}

// configHome_ is built from dir, so dir must stay declared before it.
DownloaderTest::DownloaderTest() : configHome_("TVL_CONFIG_HOME", (dir.Path() / "config").string())
{
    hdl.SetClockForTesting(nullptr);
    hdl.SetTrustedCertificatesForTesting(nullptr);
    hdl.SetDiagnosticSinkForTesting(&CollectDiagnostic);
    // Drops lines left by earlier tests in the same process.
    std::lock_guard lock(g_diagnosticsMutex);
    g_diagnostics.clear();
}

DownloaderTest::~DownloaderTest()
{
    hdl.SetClockForTesting(nullptr);
    hdl.SetTrustedCertificatesForTesting(nullptr);
    hdl.SetDiagnosticSinkForTesting(nullptr);
}

int DownloaderTest::Start(const Instance& instance, CallbackLog& log, const std::string& url,
                          const std::filesystem::path& destination)
{
    return hdl.StartDownload(instance.get(), &log, "Tavolin QUNHDL", url.c_str(), destination.c_str(),
                             &CallbackLog::OnProgress);
}

// The checks are non-fatal because a function returning a value cannot use ASSERT. After a failed
// start this still waits, and returns a default Callback if nothing came.
Callback DownloaderTest::Download(const Instance& instance, const std::string& url,
                                  const std::filesystem::path& destination)
{
    CallbackLog log;
    EXPECT_EQ(Start(instance, log, url, destination), QUNHDL_OK);
    EXPECT_TRUE(log.WaitFinal()) << url;
    return log.Last();
}

Callback DownloaderTest::Download(const std::string& url, const std::filesystem::path& destination)
{
    Instance instance;
    return Download(instance, url, destination);
}

Callback DownloaderTest::HeaderDownload(const Instance& instance, const std::string& url,
                                        const std::filesystem::path& destination)
{
    CallbackLog log;
    EXPECT_EQ(hdl.StartHeaderDownload(instance.get(), &log, "Tavolin QUNHDL", url.c_str(), destination.c_str(),
                                      &CallbackLog::OnProgress),
              QUNHDL_OK);
    EXPECT_TRUE(log.WaitFinal()) << url;
    // A header download must report once, with its final status and no chunk callbacks before it.
    EXPECT_EQ(log.All().size(), 1u);
    return log.Last();
}

std::vector<std::string> DownloaderTest::Diagnostics()
{
    std::lock_guard lock(g_diagnosticsMutex);
    return g_diagnostics;
}

std::vector<std::string> DownloaderTest::TemporaryFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Subfolders are not searched, the order is unspecified, and a missing folder throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind limited to position 0 is a prefix test: "HDL1" matches, "xHDL1" does not.
        if (name.rfind("HDL", 0) == 0) names.push_back(name);
    }
    return names;
}

std::string DownloaderTest::PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    // Values run from 0 to 250 and repeat. As 251 is prime, the pattern does not line up with
    // power-of-two blocks: byte 4096 is 80, not 0, so a misplaced block shows up in a comparison.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

}  // namespace downloadtest
