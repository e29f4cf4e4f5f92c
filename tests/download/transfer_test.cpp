// Plain and header downloads from the loopback web server: answers and
// bodies, time-outs, retries, cancellation and the instance's own rules.

#include <thread>

#include "platform/clock.h"
#include "tests/download/downloader_fixture.h"

namespace downloadtest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Put at the destination before a transfer that may fail, so that a kept file can be told from one
// that was replaced, emptied or removed.
constexpr char kOldContent[] = "the file as it was";

// Waits (up to 10 s) until the server recorded `count` requests.
bool WaitForRequests(const FixtureServer& server, size_t count)
{
    // 1000 polls of 10 ms. The server's record only grows, so a caller with earlier requests
    // passes its old count plus the new ones it expects.
    for (int i = 0; i < 1000; ++i) {
        if (server.Requests().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// GoogleTest builds a new fixture for each test, so the request record starts empty there. Within
// one test it grows from case to case, which is why the loops below compare against an earlier
// count.
class TransferTest : public DownloaderTest {
protected:
    FixtureServer server;
    std::filesystem::path destination = dir / "package.am1x";
};

struct AnswerCase {
    const char* path;
    int status;
    int httpStatus;
    size_t bodySize;  // of the downloaded file when status is 0
    uint64_t length;  // in every callback
};

TEST_F(TransferTest, AnswerDecidesWhetherTheFileIsReplaced)
{
    // The length is what the server announced, not what arrived: the chunked body has 5000 bytes
    // but length 0, and the short one keeps 4000 although the transfer fails. An HTTP status of
    // 200 alone therefore does not mean success.
    const AnswerCase cases[] = {
        {"/bytes/300000", 0, 200, 300000, 300000},
        {"/chunked/5000", 0, 200, 5000, 0},
        {"/missing", -3, 404, 0, 0},
        // The connection ends after half the announced body.
        {"/short/4000", -3, 200, 0, 4000},
        // Neither a length nor chunked coding: nothing marks the body's end.
        {"/close-delimited/100", -2, 200, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Written anew in each round, because a successful case replaces the file and the next
        // failing one needs the old content back.
        WriteFile(destination, kOldContent);
        // Declared before the instance and so destroyed after it: the instance's destruction can
        // still bring a callback into this log.
        CallbackLog log;
        Instance instance;
        ASSERT_EQ(Start(instance, log, server.Url(c.path), destination), QUNHDL_OK);
        ASSERT_TRUE(log.WaitFinal());
        const auto all = log.All();
        const Callback last = all.back();
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        EXPECT_EQ(last.handle, instance.get());
        EXPECT_EQ(last.context, &log);
        for (const auto& callback : all) EXPECT_EQ(callback.length, c.length);
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(destination), PatternBytes(c.bodySize));
            EXPECT_EQ(last.received, c.bodySize);
            uint64_t previous = 0;
            // The last callback is left out because it carries the final status. The others must
            // rise strictly from above 0, so a progress callback without new bytes fails here.
            for (size_t i = 0; i + 1 < all.size(); ++i) {
                EXPECT_EQ(all[i].status, 1);
                EXPECT_GT(all[i].received, previous);
                previous = all[i].received;
            }
        } else {
            EXPECT_EQ(ReadFile(destination), kOldContent);
        }
        // Holds after success and failure alike: no partial download may stay beside the
        // destination.
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

TEST_F(TransferTest, EmptyBodyGivesOneFinalCallback)
{
    CallbackLog log;
    Instance instance;
    ASSERT_EQ(Start(instance, log, server.Url("/bytes/0"), destination), QUNHDL_OK);
    ASSERT_TRUE(log.WaitFinal());
    // With no bytes there is no progress to report, so the final callback is the only one.
    ASSERT_EQ(log.All().size(), 1u);
    EXPECT_EQ(log.Last().status, 0);
    EXPECT_EQ(log.Last().received, 0u);
    EXPECT_EQ(ReadFile(destination), "");
}

TEST_F(TransferTest, DestinationThatCannotBeWrittenFailsBeforeTheBody)
{
    std::filesystem::create_directory(dir / "a-folder");
    // Two ways to be unwritable: the parent folder does not exist, or the target is itself a
    // folder.
    for (const auto& target : {dir / "missing-folder" / "file", dir / "a-folder"}) {
        SCOPED_TRACE(target);
        const Callback last = Download(server.Url("/bytes/1000"), target);
        EXPECT_EQ(last.status, -6);
        // The 200 and the length of 1000 show that the answer's headers were read before the
        // destination failed, and the 0 received that no body bytes were counted.
        EXPECT_EQ(last.httpStatus, 200);
        EXPECT_EQ(last.received, 0u);
        EXPECT_EQ(last.length, 1000u);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a-folder"));
}

TEST_F(TransferTest, UnusableUrlsFailWithoutARequest)
{
    // Names the running server but has no path after the port. Since a request to it would be
    // recorded, the empty record below shows that this URL is turned down before anything is sent.
    const std::string noPath = "http://127.0.0.1:" + std::to_string(server.Port());
    for (const std::string& url : {std::string("ftp://127.0.0.1/file"), std::string("file:///etc/hostname"),
                                   std::string("not a url"), noPath, std::string("http://:80/x")}) {
        SCOPED_TRACE(url);
        const Callback last = Download(url, destination);
        EXPECT_EQ(last.status, -2);
        EXPECT_EQ(last.httpStatus, 0);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(TransferTest, SilentServerTimesOut)
{
    // 30 s of the library's time pass in 300 ms.
    FastClock clock(100);
    hdl.SetClockForTesting(&clock);
    struct Case {
        const char* path;
        uint32_t retries;
        int httpStatus;
        size_t requests;
    };
    // The retries come on top of the first try, so 2 retries make 3 requests. In the last case the
    // 200 had already arrived, and the same setting leaves it at 1.
    const Case cases[] = {
        {"/stall-headers", 0, 0, 1},
        // Each retry sends the request again.
        {"/stall-headers", 2, 0, 3},
        // A time-out in the body is not retried.
        {"/stall-body/40000", 2, 200, 1},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " retries " + std::to_string(c.retries));
        WriteFile(destination, kOldContent);
        Instance instance;
        ASSERT_EQ(hdl.SetConnectSetting(instance.get(), c.retries, 1000, 60000), QUNHDL_OK);
        const Callback last = Download(instance, server.Url(c.path), destination);
        EXPECT_EQ(last.status, -5);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        // The record runs on across the cases: it stands at 1, then 4, then 5, and the differences
        // are 1, 3 and 1.
        EXPECT_EQ(server.Requests().size() - seen, c.requests);
        seen = server.Requests().size();
        EXPECT_EQ(ReadFile(destination), kOldContent);
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

TEST_F(TransferTest, RefusedConnectionIsRetriedAfterTheInterval)
{
    // Nothing is expected to listen on this port, so each try ends with a refused connection and
    // no server is involved.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/file";
    struct Case {
        uint32_t retries;
        uint32_t interval;
        int sleeps;
        int64_t sleptMs;
    };
    // Waits fall between tries only: 3 retries at 250 ms are 4 tries with 3 waits, 750 ms in all,
    // and no wait follows the last failure.
    const Case cases[] = {
        {0, 1000, 0, 0},
        {1, 1000, 1, 1000},
        {3, 250, 3, 750},
        {2, 0, 0, 0},           // no wait between tries
        {2, 0x80000000u, 0, 0}, // an interval beyond 2^31 - 1 ms is no wait either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.retries) + " retries, " + std::to_string(c.interval) + " ms");
        // A new clock for each case, so its sleep count and total start from zero.
        platform::ManualClock clock;
        hdl.SetClockForTesting(&clock);
        Instance instance;
        ASSERT_EQ(hdl.SetConnectSetting(instance.get(), c.retries, c.interval, 3000), QUNHDL_OK);
        const size_t diagnosticsBefore = Diagnostics().size();
        const Callback last = Download(instance, url, destination);
        EXPECT_EQ(last.status, -2);
        EXPECT_EQ(last.httpStatus, 0);
        EXPECT_EQ(clock.SleepCount(), c.sleeps);
        EXPECT_EQ(clock.TotalSlept().count(), c.sleptMs);
        const auto diagnostics = Diagnostics();
        // Diagnostics pile up over the cases, so only those added since this one began are
        // counted. The retries are counted apart from the sleeps because an interval of 0 gives 2
        // retries and no sleep.
        const auto retries = std::count(diagnostics.begin() + static_cast<long>(diagnosticsBefore),
                                        diagnostics.end(), "CQueueManager::WinHttpSendRequest() Retry");
        EXPECT_EQ(retries, static_cast<long>(c.retries));
        // The clock is local to this round while hdl lives on, so it is detached before it goes
        // out of scope.
        hdl.SetClockForTesting(nullptr);
    }
}

TEST_F(TransferTest, CancelEndsTheTransferAndKeepsTheOldFile)
{
    // An instance that never had a transfer has nothing to cancel, and says so with a code of its
    // own.
    Instance fresh;
    EXPECT_EQ(hdl.CancelDownload(fresh.get()), QUNHDL_E_NOT_STARTED);

    struct Case {
        const char* path;
        bool waitForBody;
        int httpStatus;
    };
    const Case cases[] = {
        {"/stall-headers", false, 0},
        {"/stall-body/400000", true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WriteFile(destination, kOldContent);
        const size_t before = server.Requests().size();
        CallbackLog log;
        Instance instance;
        ASSERT_EQ(Start(instance, log, server.Url(c.path), destination), QUNHDL_OK);
        // Makes sure the cancel lands in the intended phase. A body case has delivered a chunk by
        // then; without headers no chunk ever comes, so the recorded request is the only sign that
        // the transfer is under way.
        if (c.waitForBody) {
            ASSERT_TRUE(log.WaitChunk());
            ASSERT_EQ(log.Last().status, 1);
        } else {
            ASSERT_TRUE(WaitForRequests(server, before + 1));
        }
        EXPECT_EQ(hdl.CancelDownload(instance.get()), QUNHDL_OK);
        // The cancel call's own result says only that it was accepted; the outcome comes with the
        // final callback, so the file is looked at after that.
        ASSERT_TRUE(log.WaitFinal());
        EXPECT_EQ(log.Last().status, -1);
        EXPECT_EQ(log.Last().httpStatus, c.httpStatus);
        EXPECT_EQ(ReadFile(destination), kOldContent);
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

TEST_F(TransferTest, DestroyCancelsARunningTransferAndWaitsForIt)
{
    CallbackLog log;
    {
        // The inner block ends the instance while the log outside it survives to be read. Waiting
        // for the request first makes sure that a transfer is really running.
        Instance instance;
        ASSERT_EQ(Start(instance, log, server.Url("/stall-headers"), destination), QUNHDL_OK);
        ASSERT_TRUE(WaitForRequests(server, 1));
    }
    // Read without any wait on purpose: if destroying returned before the worker was done, the
    // final callback could still be missing here.
    const auto all = log.All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.back().status, -1);
}

TEST_F(TransferTest, OneTransferAtATimePerInstance)
{
    Instance instance;
    CallbackLog first;
    ASSERT_EQ(Start(instance, first, server.Url("/stall-headers"), destination), QUNHDL_OK);
    CallbackLog second;
    // The refusal must leave the first transfer alone, which still has to be cancelled and to
    // deliver its own final callback below.
    EXPECT_EQ(Start(instance, second, server.Url("/bytes/10"), destination), QUNHDL_E_BUSY);
    ASSERT_EQ(hdl.CancelDownload(instance.get()), QUNHDL_OK);
    ASSERT_TRUE(first.WaitFinal());

    // The worker returns a moment after its final callback; then the
    // instance takes the next transfer, on a request of its own.
    int started = QUNHDL_E_BUSY;
    // Tries for about 5 s at most. Any result other than busy ends the loop, so a different error
    // shows at once in the assertion after it.
    for (int i = 0; i < 1000 && started == QUNHDL_E_BUSY; ++i) {
        started = Start(instance, second, server.Url("/bytes/10"), destination);
        if (started == QUNHDL_E_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(started, QUNHDL_OK);
    ASSERT_TRUE(second.WaitFinal());
    EXPECT_EQ(second.Last().status, 0);
    EXPECT_EQ(ReadFile(destination), PatternBytes(10));
}

TEST_F(TransferTest, ArgumentsAreCheckedBeforeAnythingStarts)
{
    CallbackLog log;
    const std::string url = server.Url("/bytes/10");
    Instance instance;
    const QUNHDL_HANDLE h = instance.get();
    const char* path = destination.c_str();
    auto* callback = &CallbackLog::OnProgress;
    // Both start functions take the same arguments and must refuse the same ones. Each call spoils
    // a single argument and keeps the others valid, so a failure points to one check.
    for (auto start : {hdl.StartDownload, hdl.StartHeaderDownload}) {
        EXPECT_EQ(start(nullptr, &log, "agent", url.c_str(), path, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, nullptr, url.c_str(), path, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "", url.c_str(), path, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "agent", nullptr, path, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "agent", "", path, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "agent", url.c_str(), nullptr, callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "agent", url.c_str(), "", callback), QUNHDL_E_ARGUMENT);
        EXPECT_EQ(start(h, &log, "agent", url.c_str(), path, nullptr), QUNHDL_E_ARGUMENT);
    }
    EXPECT_EQ(hdl.SetCredential(nullptr, "user", "password"), QUNHDL_E_ARGUMENT);
    EXPECT_EQ(hdl.SetCredential(h, nullptr, "password"), QUNHDL_E_ARGUMENT);
    EXPECT_EQ(hdl.SetCredential(h, "user", nullptr), QUNHDL_E_ARGUMENT);
    EXPECT_EQ(hdl.SetConnectSetting(nullptr, 1, 1, 1), QUNHDL_E_ARGUMENT);
    EXPECT_EQ(hdl.SetSecureProtocol(nullptr, QUNHDL_PROTOCOL_TLS1_2), QUNHDL_E_ARGUMENT);
    EXPECT_EQ(hdl.CancelDownload(nullptr), QUNHDL_E_ARGUMENT);
    // Returns nothing to compare; the test only needs the call to come back.
    hdl.DestroyInstance(nullptr);
    // A refused start is reported by its return value alone: no callback, not even a final one,
    // and no request.
    EXPECT_TRUE(log.All().empty());
    EXPECT_TRUE(server.Requests().empty());

    // A connect time-out below -1 is refused when the session is set up.
    ASSERT_EQ(hdl.SetConnectSetting(h, 0, 0, -2), QUNHDL_OK);
    // The setter took the value, so the refusal arrives as the transfer's final status. The URL is
    // a working one, which leaves the time-out as the only cause; that both numbers are -2 is a
    // coincidence.
    EXPECT_EQ(Download(instance, url, destination).status, -2);
}

TEST_F(TransferTest, HeaderDownloadWritesTheHeadersWhateverTheStatus)
{
    struct Case {
        const char* path;
        int httpStatus;
        const char* statusLine;
    };
    // A 404 ends with status 0 here, while a plain download of the same path ends with -3: the
    // headers are what was asked for, and they did arrive.
    const Case cases[] = {
        {"/bytes/10", 200, "HTTP/1.1 200 OK\r\n"},
        {"/missing", 404, "HTTP/1.1 404 Not Found\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Instance instance;
        const Callback last = HeaderDownload(instance, server.Url(c.path), destination);
        EXPECT_EQ(last.status, 0);
        EXPECT_EQ(last.httpStatus, c.httpStatus);
        const std::string text = ReadFile(destination);
        EXPECT_EQ(text.rfind(c.statusLine, 0), 0u) << text;
        // The empty line that closes the headers has to be stored too, and nothing may follow it.
        EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
        // Both numbers count the header text written to the file, not the 10 bytes announced for
        // the body.
        EXPECT_EQ(last.received, text.size());
        EXPECT_EQ(last.length, text.size());
    }
    // The file is still that of the last case, /missing, so this is the announced length of the
    // 404 page, whose body was not fetched.
    EXPECT_NE(ReadFile(destination).find("Content-Length: 8\r\n"), std::string::npos);
    // The request goes out as HEAD, so the server sends no body that would have to be thrown away.
    EXPECT_EQ(server.Requests().front(), "HEAD /bytes/10 auth=no");

    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/file";
    // Removed so that the check at the end can tell whether the failed attempt created a file.
    std::filesystem::remove(destination);
    Instance instance;
    const Callback failed = HeaderDownload(instance, closed, destination);
    EXPECT_EQ(failed.status, -2);
    EXPECT_EQ(failed.received, 0u);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(TransferTest, DiagnosticsTraceTheSteps)
{
    ASSERT_EQ(Download(server.Url("/bytes/10"), destination).status, 0);
    const auto diagnostics = Diagnostics();
    for (const char* step : {"HttpInitialize::OpenConnect() Success\n", "HttpInitialize::OpenRequest() Success\n",
                             "HttpInitialize::SendRequestWithProxy() Success\n",
                             "HttpInitialize::GetContentsLength() Success\n", "LoopCounter:2\n"}) {
        // Compares whole entries, line ends included, so a change in wording or a lost newline
        // fails. Neither the order of the steps nor repeated entries are checked.
        EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), step), diagnostics.end()) << step;
    }
}

}  // namespace
}  // namespace downloadtest
