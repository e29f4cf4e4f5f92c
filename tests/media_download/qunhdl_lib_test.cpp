/*
 * Runs the download library wrapper against fixture servers and compares result code, destination
 * file and progress reports. The fixture points the process-wide library folder at the test
 * binaries, and the downloads go through the one shared `lib` instance to a single destination
 * path. Because both the instance and the folder outlive a test, the destructor unloads the
 * library and drops the folder override. Proxy tests store the proxy address in the settings
 * before they download, and the cancel test stops a blocked download from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/foundation/program_libraries.h"
#include "common/media_download/qunhdl_lib.h"
#include "platform/settings.h"
#include "tests/download/downloader_fixture.h"

namespace {

using downloadtest::AuthProxy;
using downloadtest::DownloaderTest;
using downloadtest::FixtureServer;

// Keeps the reported byte counts in arrival order behind a mutex, so it works whichever thread
// delivers the callback.
class RecordingOwner : public IDownloadProgressOwner {
public:
    void OnDownloadProgress(uint32_t bytesReceived) override
    {
        std::lock_guard lock(mutex_);
        counts_.push_back(bytesReceived);
    }
    std::vector<uint32_t> Counts() const
    {
        // The copy is made under the lock, so the caller can walk it while further reports arrive.
        std::lock_guard lock(mutex_);
        return counts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> counts_;
};

class QunhdlLibTest : public DownloaderTest {
protected:
    // The library is loaded by the first call that needs it, so setting the folder here comes
    // early enough for the test body.
    QunhdlLibTest() { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    ~QunhdlLibTest() override
    {
        lib.Unload();
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // An expected size of 0 means the size is not known and not checked. The library takes it as
    // the last argument, after the owner.
    uint32_t Download(const std::string& url, uint64_t expectedSize = 0, const std::string& user = {},
                      const std::string& password = {})
    {
        return lib.Download(url, destination.string(), user, password, &owner, expectedSize);
    }

    CQunhdlLib& lib = CQunhdlLib::GetInstance();
    FixtureServer server;
    RecordingOwner owner;
    // One path serves successive downloads of a test, so a file left by one is still there for the
    // next check.
    std::filesystem::path destination = dir / "TVL-7400_model.am1x";
};

// Success needs a complete body and, when a size is given, an exact match: for 300000 bytes both
// 299999 and 300001 fail.
TEST_F(QunhdlLibTest, ADownloadCountsOnlyWhenWholeAndAsLongAsTheListSaid)
{
    struct Case {
        const char* path;
        uint64_t expectedSize;
        uint32_t result;
    };
    const Case cases[] = {
        {"/bytes/300000", 0, CQunhdlLib::kOk},
        {"/bytes/300000", 300000, CQunhdlLib::kOk},
        {"/bytes/300000", 300001, CQunhdlLib::kFailed},
        {"/bytes/300000", 299999, CQunhdlLib::kFailed},
        // Without Content-Length only the list's size can tell a whole file.
        {"/chunked/300000", 300000, CQunhdlLib::kOk},
        {"/close-delimited/300000", 400000, CQunhdlLib::kFailed},
        {"/short/300000", 300000, CQunhdlLib::kFailed},
        {"/missing", 0, CQunhdlLib::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.expectedSize));
        // Removes the file of the case before, so the existence check below speaks for this case
        // alone. Removing an absent file is no error.
        std::filesystem::remove(destination);
        EXPECT_EQ(Download(server.Url(c.path), c.expectedSize), c.result);
        EXPECT_EQ(std::filesystem::exists(destination), c.result == CQunhdlLib::kOk);
        if (c.result == CQunhdlLib::kOk) {
            EXPECT_EQ(testsupport::ReadFile(destination), PatternBytes(300000));
        }
    }
    const std::vector<uint32_t> counts = owner.Counts();
    ASSERT_FALSE(counts.empty());
    // The owner gathers the counts of several downloads in one sequence. A fall is accepted only
    // straight after 300000: 300000 then 0 passes, 150000 then 0 does not.
    for (size_t i = 1; i < counts.size(); ++i) {
        if (counts[i] < counts[i - 1]) {
            EXPECT_EQ(counts[i - 1], 300000u) << "a new download starts again at 0";
        }
    }
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

// A null owner and an empty URL are both refused before any connection, which the empty request
// list shows.
TEST_F(QunhdlLibTest, NoOwnerStartsNothing)
{
    EXPECT_EQ(lib.Download(server.Url("/bytes/10"), destination.string(), "", "", nullptr), CQunhdlLib::kFailed);
    EXPECT_EQ(lib.Download("", destination.string(), "", "", &owner), CQunhdlLib::kFailed);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(QunhdlLibTest, CancelStopsTheDownloadBeforeOrDuringTheBody)
{
    for (const char* path : {"/stall-headers", "/stall-body/400000"}) {
        SCOPED_TRACE(path);
        // The server still lists the request of the earlier pass, so the wait compares with this
        // snapshot and not with 0.
        const size_t before = server.Requests().size();
        std::atomic<bool> done{false};
        // Download blocks this thread, so the cancel must come from another. The `done` flag ends
        // the wait if Download returns without a request reaching the server; without it join
        // could hang.
        std::thread canceller([&] {
            // The Cancel button, pressed once the request is under way.
            while (!done && server.Requests().size() == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lib.RequestCancel();
        });
        EXPECT_EQ(Download(server.Url(path)), CQunhdlLib::kCancelled);
        done = true;
        canceller.join();
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    // The next download starts afresh.
    EXPECT_EQ(Download(server.Url("/bytes/10")), CQunhdlLib::kOk);
}

TEST_F(QunhdlLibTest, ProxyThatKeepsRefusingTheCredentialsIsReportedAsSuch)
{
    AuthProxy proxy{"alice", "right"};
    ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin",
                                                               "ProxyServer", proxy.Address()));
    // A refused login has its own result, apart from kFailed, so a caller can tell when to ask for
    // credentials again. The refusal is not remembered: the same URL succeeds next with the right
    // password.
    EXPECT_EQ(Download(server.Url("/bytes/1000"), 0, "alice", "wrong"), CQunhdlLib::kProxyAuthenticationFailed);
    EXPECT_EQ(Download(server.Url("/bytes/1000"), 1000, "alice", "right"), CQunhdlLib::kOk);
}

TEST_F(QunhdlLibTest, WrongCredentialsAtTinyproxyAskForNewOnesUntilTheRightOnes)
{
    if (!downloadtest::TinyProxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    downloadtest::TinyProxy proxy{"alice", "right"};
    ASSERT_TRUE(platform::SettingsStore::Default().WriteString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin",
                                                               "ProxyServer", proxy.Address()));
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    // The download dialog's loop: a first try without credentials, then one
    // try per answer of the prompt for as long as the proxy refuses.
    const std::string answers[] = {"wrong", "also-wrong", "right"};
    const std::string url = secure.Url("/bytes/4000", "localhost");
    uint32_t result = Download(url, 4000);
    int prompts = 0;
    // The bound of 3 keeps the index inside `answers`. The try without credentials, "wrong" and
    // "also-wrong" are refused, then "right" succeeds, which leaves `prompts` at 3.
    while (result == CQunhdlLib::kProxyAuthenticationFailed && prompts < 3) {
        result = Download(url, 4000, "alice", answers[prompts++]);
    }
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(result, CQunhdlLib::kOk);
    EXPECT_EQ(testsupport::ReadFile(destination), PatternBytes(4000));
}

TEST_F(QunhdlLibTest, HttpsDownloadWithOwnConnectSettings)
{
    FixtureServer secure{FixtureServer::Options{true, "any", {}}};
    const CQunhdlLib::ConnectSetting setting{1, 1000, 3000};
    EXPECT_EQ(lib.DownloadWithConnectSetting(secure.Url("/bytes/2000", "localhost"), destination.string(), setting),
              CQunhdlLib::kOk);
    EXPECT_EQ(testsupport::ReadFile(destination), PatternBytes(2000));
    // The certificate names "localhost", not the address.
    EXPECT_EQ(lib.DownloadWithConnectSetting(secure.Url("/bytes/2000", "127.0.0.1"), destination.string(), setting),
              CQunhdlLib::kFailed);
}

TEST_F(QunhdlLibTest, AMissingLibraryIsReportedAndLoadedOnTheNextCall)
{
    // Starts unloaded, so the empty folder set next decides the outcome of the load.
    lib.Unload();
    SetProgramLibraryFolderForTesting(dir.Path());
    EXPECT_EQ(lib.LoadLibrary(), CQunhdlLib::kLibraryMissing);
    // Download tries the load itself and passes its result on. A failed load is not final: once
    // the folder is right again, the same call loads the library and succeeds.
    EXPECT_EQ(Download(server.Url("/bytes/10")), CQunhdlLib::kLibraryMissing);
    EXPECT_FALSE(lib.IsLoaded());
    SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
    EXPECT_EQ(Download(server.Url("/bytes/10")), CQunhdlLib::kOk);
    EXPECT_TRUE(lib.IsLoaded());
}

}  // namespace
