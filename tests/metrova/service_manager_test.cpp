/*
 * Drives a ServiceManager through its public calls and checks what it returns, logs and leaves in
 * its queue folders. Each fixture brings its own manager, config, clock, sender and system facts,
 * so a test can change the machine, hold a post or move time. Where log lines matter, an
 * SdkLogFile is opened after the fixture and before the call under test. Sends and switches take
 * effect in the background, so settle() has to stand between them and the checks on counts, files
 * or switch values.
 */
#include "metrova/service_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/profile.h"
#include "tests/metrova/local_sdk.h"

namespace {

using Metrova::ParameterMap;
using Metrova::ServiceManager;
using metrovatest::SdkLogFile;
using namespace std::chrono_literals;

// The destructor body runs before the base class and its members go. The log reset is a static
// call, so without it the log state of one test, such as a level fixed by an ini file, could reach
// the next.
struct ManagerFixture : metrovatest::LocalSdk {
    ~ManagerFixture() { Metrova::SdkLog::resetForTesting(); }

    // The entry has to be in the file before initialize() runs, as the tests expect the values to
    // take effect there or in the newTracker() that follows.
    void ini(const char* section, const char* key, const std::string& value)
    {
        platform::profile::Write(config.getIniFilePath(), section, key, value);
    }
};

TEST(ServiceManagerTest, GetInstanceIsOneObject)
{
    Metrova::IServiceManager* first = Metrova::IServiceManager::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Metrova::IServiceManager::getInstance(), first);
}

TEST(ServiceManagerTest, FirstTrackerInitialisesFromTheSystem)
{
    ManagerFixture f;
    SdkLogFile log;
    // No initialize() comes first: newTracker() makes that call itself, which the log line at the
    // end confirms.
    ASSERT_NE(f.manager.newTracker("secret", "G-TEST", nullptr, false), nullptr);
    // The whole map is compared, so an additional entry such as app_id would fail the test. Values
    // are held as JSON text, which is why each one carries its own quotes.
    const ParameterMap expected = {
        {"app_name", "\"Tavolin\""},
        {"app_version", "\"3.0.0\""},
        {"operating_system_name", "\"Debian GNU/Linux 12 (bookworm)\""},
        {"operating_system_version", "\"6.1.0-18-amd64\""},
        {"os_architecture", "\"x64\""},
    };
    EXPECT_EQ(f.manager.getUserProperties(), expected);
    EXPECT_TRUE(log.contains("3: ServiceManager::newTracker call initialize"));
}

TEST(ServiceManagerTest, NamesAreCutOnlyWhenTakenFromTheSystem)
{
    // 40 characters is over the limit of 36 for names read from the system. With no name given,
    // the product name is cut to 36 and then quoted; the same 40 characters given by the caller
    // are stored whole. An empty name counts as given, so the product name does not replace it.
    const std::string forty(40, 'n');
    struct Case {
        const char* given;
        std::string product;
        std::string stored;
    };
    const Case cases[] = {
        {nullptr, forty, "\"" + forty.substr(0, 36) + "\""},
        {forty.c_str(), "Tavolin", "\"" + forty + "\""},
        {"", "Tavolin", "\"\""},
    };
    for (const auto& c : cases) {
        ManagerFixture f;
        f.system->product = Metrova::ProductInfo{c.product, "1.0"};
        f.system->os = Metrova::OperatingSystemFacts{"Microsoft Windows 10 Pro", "10.0.19045", "x86_64"};
        SdkLogFile log;
        f.manager.initialize(nullptr, c.given, nullptr, nullptr, nullptr);
        auto properties = f.manager.getUserProperties();
        EXPECT_EQ(properties["app_name"], c.stored);
        // The full name has 24 characters, below the limit of 36, so this shortening is a
        // rewording of the system's name and not the cut.
        EXPECT_EQ(properties["operating_system_name"], "\"Win 10 Pro\"");
        // A null app id leaves the entry out altogether, unlike the empty app name above, which is
        // stored as an empty JSON string.
        EXPECT_EQ(properties.count("app_id"), 0u);
        EXPECT_EQ(log.contains("3: ServiceManager::setUserpropertiesString origin name:" + forty),
                  c.given == nullptr);
    }
}

TEST(ServiceManagerTest, TrackersPerMeasurementId)
{
    ManagerFixture f;
    auto* first = f.manager.newTracker("secret", "G-ONE", "user-1", false);
    ASSERT_NE(first, nullptr);
    // The measurement id alone picks the tracker: another secret and a missing user id still give
    // back the first object.
    EXPECT_EQ(f.manager.newTracker("other", "G-ONE", nullptr, false), first);
    auto* second = f.manager.newTracker("secret", "G-TWO", nullptr, false);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);

    SdkLogFile log(Metrova::LogLevel::Error);
    // UA-12345 has the wrong prefix, g-lower has it in lower case, XG-1 has it one character late,
    // and the fourth id starts well but goes on with a line break.
    for (const char* id : {"UA-12345", "g-lower", "G-\nsecond line", "XG-1", ""})
        EXPECT_EQ(f.manager.newTracker("secret", id, nullptr, false), nullptr) << id;
    EXPECT_EQ(f.manager.newTracker(nullptr, "G-ONE", nullptr, false), nullptr);
    EXPECT_EQ(f.manager.newTracker("secret", nullptr, nullptr, false), nullptr);
    EXPECT_TRUE(log.contains("1: ServiceManager::newTracker parameter error"));
    EXPECT_FALSE(log.mentions("UA-12345"));  // ids stay out of the log

    // Removing an unknown id, a null one and G-ONE must leave the tracker of G-TWO in place. The
    // pointer in first is not used after this, since its tracker has been removed.
    f.manager.removeTracker("G-unknown");
    f.manager.removeTracker(nullptr);
    f.manager.removeTracker("G-ONE");
    EXPECT_EQ(f.manager.newTracker("secret", "G-TWO", nullptr, false), second);
}

TEST(ServiceManagerTest, NullUserIdKeepsTheEarlierOne)
{
    ManagerFixture f;
    // A new manager starts opted out and would drop the hit, leaving no file to read the user id
    // from.
    f.manager.setOptOut(false);
    auto* tracker = f.manager.newTracker("secret", "G-TEST", "user-1", false);
    f.manager.newTracker("secret", "G-TEST", nullptr, false);
    const ParameterMap event{{"name", "\"Tick\""}};
    ASSERT_TRUE(tracker->send(&event, nullptr));
    f.settle();
    auto folder = f.config.getQueueFolder("G-TEST");
    std::string body;
    // One hit was sent, so the loop is expected to meet one file. With none, body stays empty and
    // the check below fails.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) body = testsupport::ReadFile(entry.path());
    EXPECT_NE(body.find("\"user_id\":\"user-1\""), std::string::npos) << body;
}

TEST(ServiceManagerTest, IniFileFixesTheLogLevelAndDebugMode)
{
    struct Case {
        const char* word;
        Metrova::LogLevel level;
    };
    // The words are matched with their case: "info" is not "Info" and falls back to Verbose, as
    // does a number.
    const Case cases[] = {{"Info", Metrova::LogLevel::Info},       {"Error", Metrova::LogLevel::Error},
                          {"Warn", Metrova::LogLevel::Warn},       {"Verbose", Metrova::LogLevel::Verbose},
                          {"info", Metrova::LogLevel::Verbose},    {"0", Metrova::LogLevel::Verbose}};
    for (const auto& c : cases) {
        ManagerFixture f;
        SdkLogFile log(Metrova::LogLevel::None);
        f.ini("DebugMode", "LogLevel", c.word);
        f.manager.initialize(nullptr, "a", nullptr, "1", nullptr);
        // A level named in the ini file outranks later calls. In the Info, Error and Warn rows
        // this request for Verbose must change nothing.
        Metrova::ILogger::setLogLevel(Metrova::LogLevel::Verbose);
        EXPECT_EQ(Metrova::SdkLog::level(), c.level) << c.word;
    }

    ManagerFixture f;
    f.ini("DebugMode", "DebugView", "1");
    SdkLogFile log;
    f.manager.initialize(nullptr, "a", nullptr, "1", nullptr);
    // The debug argument is false, so it is the DebugView entry that brings out the log line.
    f.manager.newTracker("secret", "G-TEST", nullptr, false);
    EXPECT_TRUE(log.contains("3: ServiceManager::newTracker bDebugView from ini"));
}

TEST(ServiceManagerTest, SwitchesReachTheQueue)
{
    ManagerFixture f;
    EXPECT_TRUE(f.manager.getOptOut());
    f.manager.setOptOut(true, nullptr);  // changes nothing
    // An explicit null id makes the call do nothing, whereas setOptOut(false) without an id, as
    // other tests use it, does lift the opt-out.
    f.manager.setOptOut(false, nullptr);
    EXPECT_TRUE(f.manager.getOptOut());

    SdkLogFile log;
    f.manager.setDispatchInterval(120);  // already the queue's interval
    EXPECT_FALSE(f.service.hasTimer());
    // The timer starts on a change of interval, here from 120 to 10; setting the value already in
    // force started none.
    f.manager.setDispatchInterval(10);
    EXPECT_TRUE(f.service.hasTimer());
    EXPECT_EQ(f.manager.getDispatchInterval(), 10);
    f.manager.setDryRun(true);
    f.manager.setLicenseAgreement(true);
    f.manager.setOptOut(false, "G-TEST");
    f.settle();
    EXPECT_TRUE(f.manager.getDryRun());
    EXPECT_TRUE(f.manager.getLicenseAgreement());
    EXPECT_FALSE(f.manager.getOptOut());
    EXPECT_TRUE(log.contains("3: ServiceManager::setDispatchInterval : change dispatchinterval : 10"));
    EXPECT_TRUE(log.contains("3: ServiceManager::setDryRun : change dryrun : 1"));
    EXPECT_TRUE(log.contains("3: ServiceManager::setLicenseAgreement : change agreement : 1"));
    // The log names the id by its digest. The spelling mesaurementid has to stay, as the check
    // compares the log text letter by letter.
    EXPECT_TRUE(log.contains("3: ServiceManager::setOptOut : change optout : 0 with mesaurementid = " +
                             f.config.getDigest("G-TEST")));
    EXPECT_FALSE(log.mentions("G-TEST"));
}

TEST(ServiceManagerTest, CountsPerIdAndInAll)
{
    ManagerFixture f;
    f.manager.setOptOut(false);
    auto* a = f.manager.newTracker("secret", "G-A", nullptr, false);
    auto* b = f.manager.newTracker("secret", "G-B", nullptr, false);
    const ParameterMap event{{"name", "\"Tick\""}};
    for (int i = 0; i < 3; ++i) a->send(&event, nullptr);
    for (int i = 0; i < 4; ++i) b->send(&event, nullptr);
    f.settle();
    EXPECT_EQ(f.manager.getCount("G-A"), 3);
    EXPECT_EQ(f.manager.getCount("G-B"), 4);
    // A null id asks for the sum over the ids, 3 + 4 = 7, while an unknown id counts as 0 and is
    // no error.
    EXPECT_EQ(f.manager.getCount(nullptr), 7);
    EXPECT_EQ(f.manager.getCount("G-unknown"), 0);
}

TEST(ServiceManagerTest, RegionIsTheLocaleNameAndFitsTheBuffer)
{
    ManagerFixture f;
    SdkLogFile log(Metrova::LogLevel::Error);
    EXPECT_FALSE(f.manager.getRegion(nullptr));
    EXPECT_TRUE(log.contains("1: ServiceManager::getRegion parameter error"));

    char buffer[Metrova::IServiceManager::kRegionBufferSize];
    EXPECT_TRUE(f.manager.getRegion(buffer));
    EXPECT_STREQ(buffer, "ja-JP");

    // A name that is too long is cut and still answers true: of 200 characters 84 arrive. The
    // buffer is cleared first so that nothing of ja-JP remains in it.
    f.system->locale = std::string(200, 'x');
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_TRUE(f.manager.getRegion(buffer));
    EXPECT_EQ(std::string(buffer), std::string(84, 'x'));
}

TEST(ServiceManagerTest, DispatchWaitsNoLongerThanAskedWhileAPostHangs)
{
    ManagerFixture f;
    f.queueOneHit();
    f.sender.hold();
    SdkLogFile log;
    const auto start = f.clock.Now();
    f.manager.dispatch(1000);
    // Time is read from the fixture's clock, with 10 ms of room above the 1000 asked for.
    const auto waited = f.clock.Now() - start;
    EXPECT_GE(waited, 1000ms);
    EXPECT_LE(waited, 1010ms);
    EXPECT_TRUE(log.contains("3: ServiceManager::dispatch timeout"));
    EXPECT_TRUE(f.manager.isSending());  // the post goes on

    // Once the held post ends, the hit leaves the queue and the completion is logged, although
    // dispatch() itself returned long before.
    f.sender.release();
    f.settle();
    EXPECT_FALSE(f.manager.isSending());
    EXPECT_EQ(f.manager.getCount(nullptr), 0);
    EXPECT_TRUE(log.contains("3: ServiceManager::dispatch completed"));
}

TEST(ServiceManagerTest, DispatchBelowOneWaitsUntilTheEnd)
{
    for (int timeout : {0, -5}) {
        ManagerFixture f;
        f.queueOneHit();
        f.sender.hold();
        std::atomic<bool> returned{false};
        // dispatch() blocks here until the sender is released, so it needs a thread of its own.
        std::thread caller([&] {
            f.manager.dispatch(timeout);
            returned = true;
        });
        // The clock may move only once the post has reached the sender. Otherwise the minute could
        // pass before dispatch() began to wait, and the check would prove nothing.
        ASSERT_TRUE(f.sender.waitForPosts(1));
        f.clock.Advance(60s);
        EXPECT_FALSE(returned.load()) << timeout;
        f.sender.release();
        // Joining first makes the last checks free of races with the caller.
        caller.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(f.manager.getCount(nullptr), 0);
    }
}

TEST(ServiceManagerTest, OptOutPurgesWhatWasQueued)
{
    ManagerFixture f;
    f.manager.setOptOut(false);
    auto* tracker = f.manager.newTracker("secret", "G-TEST", nullptr, false);
    const ParameterMap event{{"name", "\"Tick\""}};
    for (int i = 0; i < 3; ++i) tracker->send(&event, nullptr);
    f.settle();
    ASSERT_EQ(f.manager.getCount(nullptr), 3);
    f.manager.setOptOut(true, "G-TEST");
    f.settle();
    EXPECT_EQ(f.manager.getCount(nullptr), 0);
    // is_empty() throws for a path that does not exist, so this also requires that the purge
    // removes the files but keeps the folder.
    EXPECT_TRUE(std::filesystem::is_empty(f.config.getQueueFolder("G-TEST")));
    EXPECT_TRUE(tracker->send(&event, nullptr));  // handed over, then dropped
    f.settle();
    EXPECT_EQ(f.manager.getCount(nullptr), 0);
}

// A queue folder is made for a measurement id once it has a tracker: the
// program's start-up opts out with its id before the tracker exists, and
// with no id configured (a build without analytics) it has none at all.
TEST(ServiceManagerTest, OptingOutMakesNoQueueFolder)
{
    ManagerFixture f;
    const std::filesystem::path sdk = f.dir.Path() / "sdk";
    for (const char* id : {"", "G-LATER"}) {
        f.manager.setOptOut(true, id);
        f.settle();
        // The path is put together from the digest, so the check does not go through the config's
        // own folder lookup.
        EXPECT_FALSE(std::filesystem::exists(sdk / f.config.getDigest(id))) << id;
    }
    f.manager.setOptOut(false);
    ASSERT_NE(f.manager.newTracker("secret", "G-LATER", nullptr, false), nullptr);
    const ParameterMap event{{"name", "\"Tick\""}};
    // This second call hands back the tracker made above. Only now, with a tracker and a hit, must
    // the folder appear.
    ASSERT_TRUE(f.manager.newTracker("secret", "G-LATER", nullptr, false)->send(&event, nullptr));
    f.settle();
    EXPECT_TRUE(std::filesystem::is_directory(sdk / f.config.getDigest("G-LATER")));
    EXPECT_FALSE(std::filesystem::exists(sdk / f.config.getDigest("")));
}

}  // namespace
