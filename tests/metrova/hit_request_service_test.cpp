/*
 * Drives the hit queue through a fixture that replaces the network, clock and system information
 * with controllable doubles but uses a real temporary folder, so the stored files can be checked.
 * A hit goes from send() into the service, which counts it in memory and keeps its JSON as a file
 * under the folder of its id; a dispatch then hands queued hits to the fake sender. The service
 * works in the background, so a test has to settle before it reads counts, files or posts.
 * Restarting the service on the same folder plays the part of a new process. Log lines are checked
 * as well, through a log opened just before the step that should write them.
 */
#include "metrova/hit_request_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/metrova/metrova_test_support.h"
#include "tests/support/small_tmpfs.h"

namespace {

using Metrova::HitPayload;
using Metrova::HitRequestService;
using Metrova::ManualResetEvent;
using Metrova::ServiceConfig;
using metrovatest::FakeSender;
using metrovatest::FakeSystemInfo;
using metrovatest::SdkLogFile;
using namespace std::chrono_literals;

// Six characters in 15 bytes (3+3+1+3+1+4), so a conversion to another encoding or a length
// counted in characters would show up in the comparisons.
const std::string kWide = "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93 \xF0\x9F\x98\x80";  // 日本 ✓ 😀

// Members are destroyed in reverse order, so the service goes first, while the sender, clock,
// configuration and folder it was given still exist. Keep it declared last.
struct QueueFixture {
    testsupport::TempDir dir;
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    ServiceConfig config{system};
    platform::ManualClock clock;
    FakeSender sender;
    std::unique_ptr<HitRequestService> service;

    QueueFixture()
    {
        config.setCacheFolder((dir.Path() / "sdk").string());
        restart();
    }

    // A new process on the same folder.
    void restart()
    {
        // The old service has to end before the new one is built. Assigning directly would build
        // the new one first, and two services would briefly share one folder.
        service.reset();
        service = std::make_unique<HitRequestService>(config, sender, clock, 2ms);
        service->setOptOut(false);
        settle();
    }

    // Hands over ownership of the hit and returns without waiting, so a caller needs settle()
    // before looking at the result. The id picks the queue and its folder.
    void send(const std::string& json, const std::string& id = "G-TEST")
    {
        auto hit = std::make_unique<HitPayload>(id, clock);
        hit->jsonPayload = json;
        hit->measurementId = id;
        hit->apiSecret = "secret";
        service->sendPayload(std::move(hit));
    }

    // ASSERT_TRUE returns from the function it stands in and so needs a void function; that is why
    // the constructor reaches it through this helper. A timeout marks the test as failed, but the
    // caller still goes on.
    void settle() { ASSERT_TRUE(service->waitIdle(10s)); }

    // The callback writes to a local event by reference, so this must not return before the event
    // is set. The settle() afterwards covers work that is still going on once the callback has
    // run.
    void dispatchAndWait()
    {
        ManualResetEvent done;
        service->dispatch([&] { done.set(); });
        done.wait();
        settle();
    }

    std::filesystem::path folder(const std::string& id = "G-TEST") { return config.getQueueFolder(id); }

    // Names come back in text order, which matches number order as long as they have the same
    // number of digits. Subfolders are left out. The folder must exist, since directory_iterator
    // throws otherwise.
    std::vector<std::string> files(const std::string& id = "G-TEST")
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder(id)))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> postedTexts()
    {
        std::vector<std::string> texts;
        for (const auto& post : sender.posts()) texts.push_back(post.json);
        return texts;
    }
};

// The log is opened after the opt-out has settled, so the expected line can come only from the hit
// sent next. That hit must be neither counted nor written.
TEST(HitRequestServiceTest, OptedOutHitsLeaveNoTrace)
{
    QueueFixture f;
    f.service->setOptOut(true);
    f.settle();
    SdkLogFile log;
    f.send("{\"hit\":1}");
    f.settle();
    EXPECT_EQ(f.service->countAll(), 0);
    EXPECT_TRUE(f.files().empty());
    EXPECT_TRUE(log.contains("3: HitRequestService::sendPayload no send Payload reason optOut = true"));
}

TEST(HitRequestServiceTest, HitsAreStoredAsUtf8AndCappedAtFiftyPerId)
{
    QueueFixture f;
    const std::string first = "{\"text\":\"" + kWide + "\"}";
    f.send(first);
    // With the first hit this makes 1 + 50 = 51 for one id, one over the cap. The other id has its
    // own count, so the total is 50 + 1 = 51.
    for (int i = 1; i < 51; ++i) f.send("{\"hit\":" + std::to_string(i) + "}");
    f.send("{\"other\":1}", "G-OTHER");
    f.settle();
    EXPECT_EQ(f.service->countFor("G-TEST"), 50);
    EXPECT_EQ(f.service->countFor("G-OTHER"), 1);
    EXPECT_EQ(f.service->countAll(), 51);
    const auto files = f.files();
    ASSERT_EQ(files.size(), 50u);
    // The first hit is still the front file, so reaching the cap does not push out the oldest hit;
    // a later one is lost instead. The comparison is byte for byte.
    EXPECT_EQ(testsupport::ReadFile(f.folder() / files.front()), first);
    EXPECT_EQ(f.files("G-OTHER").size(), 1u);
}

// A hit that meets a full disk is kept in memory only: no cut file is left
// for the next process to post.
TEST(HitRequestServiceTest, FullDiskLeavesNoCutHitFile)
{
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    // Declared after the disk so that it is destroyed before it, while the folder on the disk
    // still exists.
    QueueFixture f;
    f.config.setCacheFolder((disk / "sdk").string());
    // The fixture's constructor has already started a service on the ordinary folder; this one
    // starts with the folder on the small disk.
    f.restart();
    f.send("{\"hit\":0}");
    f.settle();
    // Shows that writing works before the disk is filled. This file is also the one expected to
    // remain at the end.
    ASSERT_EQ(f.files().size(), 1u);
    ASSERT_TRUE(disk.FillUp());
    // The text is 8 + 8000 + 2 = 8010 bytes long, so that a write could stop part of the way
    // through. The short hit after it checks that a small one leaves no file either.
    f.send("{\"hit\":\"" + std::string(8000, 'x') + "\"}");
    f.send("{\"hit\":2}");
    f.settle();
    // Memory holds three hits while the folder holds one file: a failed write does not drop the
    // hit from the queue.
    EXPECT_EQ(f.service->countAll(), 3);
    disk.Free();
    const auto files = f.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(f.folder() / files.front()), "{\"hit\":0}");
    f.service.reset();
}

TEST(HitRequestServiceTest, StoredHitsArePostedWithTheFirstNewOne)
{
    QueueFixture f;
    // A subfolder among the hit files must be passed over: the counts below are 4, three files and
    // one new hit, and not 5.
    std::filesystem::create_directories(f.folder() / "sub");
    testsupport::WriteFile(f.folder() / "2000", "{\"stored\":2,\"t\":\"" + kWide + "\"}");
    // The line break at the end is not part of the text expected in the post, so loading has to
    // strip it.
    testsupport::WriteFile(f.folder() / "1000", "{\"stored\":1}\n");
    testsupport::WriteFile(f.folder() / "3000", "{\"stored\":3}");
    f.send("{\"new\":1}");
    f.settle();
    // The files were written after the service had started, and nothing is counted for them until
    // a hit with the same id is sent. Then 3 stored + 1 new = 4.
    EXPECT_EQ(f.service->countFor("G-TEST"), 4);
    EXPECT_EQ(f.service->hitQueueSize(), 4u);

    f.service->setLicenseAgreement(true);
    f.dispatchAndWait();
    // All hits of one dispatch are posted at the same time, each on its own
    // task, so they may arrive in any order.
    auto posted = f.postedTexts();
    std::sort(posted.begin(), posted.end());
    std::vector<std::string> expected{"{\"new\":1}", "{\"stored\":1}", "{\"stored\":2,\"t\":\"" + kWide + "\"}",
                                      "{\"stored\":3}"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(posted, expected);
    // The files hold nothing but JSON, so the stored hits have to take the secret from the new hit
    // that caused them to load.
    for (const auto& post : f.sender.posts()) EXPECT_EQ(post.apiSecret, "secret");
    EXPECT_EQ(f.service->countFor("G-TEST"), 0);
    EXPECT_TRUE(f.files().empty());
}

TEST(HitRequestServiceTest, FileNameWithoutDigitsIsLoadedAsIdZero)
{
    QueueFixture f;
    testsupport::WriteFile(f.folder() / "abc", "{\"stored\":1}");
    f.send("{\"new\":1}");
    f.settle();
    // The file counts as a hit although its name gives no usable number; the difference shows only
    // when its text is read for the post.
    EXPECT_EQ(f.service->countFor("G-TEST"), 2);
    f.service->setLicenseAgreement(true);
    f.dispatchAndWait();
    // Its text is looked for under "0", so it is not sent, and its file is
    // loaded again by the next process.
    EXPECT_EQ(f.postedTexts(), std::vector<std::string>{"{\"new\":1}"});
    EXPECT_EQ(f.service->countFor("G-TEST"), 0);
    EXPECT_EQ(f.files(), std::vector<std::string>{"abc"});
}

// Each status gets its own fixture, so no hit is carried over from one case to the next. Kept hits
// must show in three places alike: the count, the retry queue and the file.
TEST(HitRequestServiceTest, AnswerDecidesWhetherAHitIsKept)
{
    struct Case {
        int status;  // 0: no answer
        bool kept;
    };
    // Success, redirects and most client errors drop the hit, since sending it again would bring
    // the same answer. Server errors, no answer, 408 and 429 may pass, so these keep it.
    const Case cases[] = {{204, false}, {200, false}, {400, false}, {404, false}, {302, false},
                          {500, true},  {503, true},  {0, true},    {408, true},  {429, true}};
    for (const auto& c : cases) {
        QueueFixture f;
        f.sender.status = [&](const std::string&) { return c.status; };
        f.service->setLicenseAgreement(true);
        f.send("{\"hit\":1}");
        f.settle();
        f.dispatchAndWait();
        EXPECT_EQ(f.service->countFor("G-TEST"), c.kept ? 1 : 0) << c.status;
        EXPECT_EQ(f.service->retryQueueSize(), c.kept ? 1u : 0u) << c.status;
        EXPECT_EQ(f.files().size(), c.kept ? 1u : 0u) << c.status;

        f.dispatchAndWait();  // a kept hit is posted again
        // With 503 the second dispatch posts the kept hit again, making 2 posts. With 204 nothing
        // is left to send, and the number stays at 1.
        EXPECT_EQ(f.sender.posts().size(), c.kept ? 2u : 1u) << c.status;
    }
}

TEST(HitRequestServiceTest, AcceptedAndFailedHitsOfOneDispatch)
{
    QueueFixture f;
    // The answer depends on the text of the hit and not on the order of posts, because hits of one
    // dispatch can arrive in any order.
    f.sender.status = [](const std::string& json) { return json.find("fail") != std::string::npos ? 500 : 204; };
    f.service->setLicenseAgreement(true);
    f.send("{\"ok\":1}");
    f.send("{\"fail\":1}");
    f.settle();
    const auto stored = f.files();
    f.dispatchAndWait();
    EXPECT_EQ(f.service->countFor("G-TEST"), 1);
    EXPECT_EQ(f.service->retryQueueSize(), 1u);
    ASSERT_EQ(f.files().size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(f.folder() / f.files().front()), "{\"fail\":1}");

    SdkLogFile log;
    f.dispatchAndWait();
    // No new hit has been sent since the failure, so the two queues hold one hit between them, the
    // one waiting for its retry.
    EXPECT_TRUE(log.contains("3: mergeQue queSize src/dst: 0/1"));
    EXPECT_EQ(f.sender.posts().back().json, "{\"fail\":1}");
}

// A refused dispatch must leave the hits untouched, in memory and on disk. It must also still call
// its callback, or dispatchAndWait() would block for good.
TEST(HitRequestServiceTest, DispatchSendsNothingWithoutConsentOrNetwork)
{
    struct Case {
        bool consent;
        Metrova::NetworkState network;
        const char* line;
    };
    const Case cases[] = {
        {false, Metrova::NetworkState::Lan, "3: HitRequestService::dispatch don't agree"},
        {true, Metrova::NetworkState::NotAlive, "3: HitRequestService::dispatch network no alive"},
    };
    for (const auto& c : cases) {
        QueueFixture f;
        f.system->networkState = c.network;
        f.service->setLicenseAgreement(c.consent);
        for (int i = 0; i < 5; ++i) f.send("{\"hit\":" + std::to_string(i) + "}");
        f.settle();
        SdkLogFile log;
        f.dispatchAndWait();
        EXPECT_TRUE(log.contains(c.line)) << c.line;
        EXPECT_TRUE(f.sender.posts().empty());
        EXPECT_EQ(f.service->countFor("G-TEST"), 5);
        EXPECT_EQ(f.files().size(), 5u);
    }

    QueueFixture empty;
    // Consent is given so that the dispatch gets past that check and reaches the one for an empty
    // queue.
    empty.service->setLicenseAgreement(true);
    SdkLogFile log;
    empty.dispatchAndWait();
    EXPECT_TRUE(log.contains("3: HitRequestService::dispatch hit queue empty"));
}

TEST(HitRequestServiceTest, OptOutWithAnIdPurgesEveryQueueAndThatIdsFolder)
{
    QueueFixture f;
    f.send("{\"a\":1}", "G-A");
    f.send("{\"a\":2}", "G-A");
    // These two hits exist as files only: no hit with this id is ever sent, so they are not
    // loaded. The opt-out has to clear the folder itself and not just what the queue knows.
    testsupport::WriteFile(f.folder("G-B") / "111", "{\"b\":1}");
    testsupport::WriteFile(f.folder("G-B") / "222", "{\"b\":2}");
    f.settle();
    ASSERT_EQ(f.files("G-A").size(), 2u);

    f.service->setOptOut(true, "G-B");
    f.settle();
    EXPECT_EQ(f.service->hitQueueSize(), 0u);
    EXPECT_EQ(f.service->countAll(), 0);
    // The opt-out named the other id, yet these files go too, because their hits were in the queue
    // that was purged.
    EXPECT_TRUE(f.files("G-A").empty());
    EXPECT_TRUE(f.files("G-B").empty());
}

TEST(HitRequestServiceTest, TimerPostsEveryIntervalAndNeedsOneSecondAtLeast)
{
    QueueFixture f;
    f.service->setDispatchInterval(10);
    f.service->setLicenseAgreement(true);
    f.send("{\"hit\":1}");
    f.settle();
    EXPECT_TRUE(f.service->hasTimer());
    // The manual clock has not moved yet, so no timed post may have happened. Advancing it by the
    // full interval, 10 seconds, sets the post off.
    EXPECT_TRUE(f.sender.posts().empty());
    f.clock.Advance(10s);
    EXPECT_TRUE(f.sender.waitForPosts(1));

    QueueFixture none;
    none.service->setDispatchInterval(0);
    none.send("{\"hit\":1}");
    none.settle();
    EXPECT_FALSE(none.service->hasTimer());

    SdkLogFile log;
    // The interval is given in seconds and logged in milliseconds: 2,000,000 * 1000 =
    // 2,000,000,000. Exceeding the limit is reported, but a timer is still started.
    none.service->setDispatchInterval(2'000'000);
    none.service->startTimer(true);
    EXPECT_TRUE(log.contains("3: HitRequestService::startTimer interval value is upper limit exceeded : "
                             "2000000000msec, Limit Value : 1000000"));
    EXPECT_TRUE(none.service->hasTimer());
}

TEST(HitRequestServiceTest, UnloadEndsPostsAndKeepsTheirFiles)
{
    QueueFixture f;
    f.service->setLicenseAgreement(true);
    f.send("{\"hit\":1}");
    f.settle();
    f.sender.hold();
    // dispatchAndWait() cannot be used here: the sender holds the post back, so the wait would not
    // end. The callback captures nothing because it may run at any later time.
    f.service->dispatch([] {});
    ASSERT_TRUE(f.sender.waitForPosts(1));
    f.service.reset();  // the post under way is cancelled
    EXPECT_EQ(f.files().size(), 1u);

    // Without the release the posts of the next service would be held as well.
    f.sender.release();
    f.restart();
    f.service->setLicenseAgreement(true);
    f.send("{\"hit\":2}");
    f.settle();
    f.dispatchAndWait();
    // One post was cancelled; after the restart the stored hit and the new one are both sent, so 1
    // + 2 = 3.
    EXPECT_EQ(f.sender.posts().size(), 3u);
}

}  // namespace
