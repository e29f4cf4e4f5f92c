/*
 * Runs the SDK through its public header: one test builds parameter maps and logs an error, the
 * other sets up the service manager, gets a tracker and sends a hit. The log and the cache live in
 * temporary directories. The manager is one shared object, so what a test sets on it is seen by
 * whoever asks for it next.
 */
#include <gtest/gtest.h>

#include "metrova/metrova4i.h"
#include "tests/support/test_support.h"

namespace {

TEST(ExportedInterfaceTest, BuildersAndLoggerWorkThroughTheLibrary)
{
    testsupport::TempDir dir;
    const auto logFile = dir / "sdk.log";
    Metrova::ILogger::setLogFile(logFile.c_str());
    Metrova::ILogger::setLogLevel(Metrova::LogLevel::Error);

    Metrova::HitBuilders::ParameterBuilder builder;
    const long long count = 3;
    builder.setParamString("Mode", "simple");
    builder.setParamNumber("Count", &count);
    builder.setParamBoolean("Flag", nullptr);
    // The null flag leaves no entry, so two of the three calls show up here; its error line is
    // looked for at the end.
    EXPECT_EQ(*builder.build(), (Metrova::ParameterMap{{"Mode", "\"simple\""}, {"Count", "3"}}));

    Metrova::HitBuilders::EventBuilder event("c", "a", nullptr, &count);
    // name, category, action and value make four; the null label adds none.
    EXPECT_EQ(event.build()->size(), 4u);

    Metrova::ILogger::setLogLevel(Metrova::LogLevel::None);
    EXPECT_NE(testsupport::ReadFile(logFile).find("1: [ParameterBuilder::setParameter] parameter is null"),
              std::string::npos);
}

}  // namespace

namespace {

TEST(ExportedInterfaceTest, ServiceManagerAndTrackerWorkThroughTheLibrary)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv data("TVL_USER_DATA_DIR", dir.Path().string());
    Metrova::IServiceManager* manager = Metrova::IServiceManager::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Metrova::IServiceManager::getInstance(), manager);

    // Only a path is given for the cache; the last check of this test expects a directory there.
    manager->initialize((dir / "cache").c_str(), "Tavolin", nullptr, "3.0.0", nullptr);
    EXPECT_EQ(manager->getUserProperties().at("app_name"), "\"Tavolin\"");
    // The UA- id gives no tracker, while the G- id on the next line does.
    EXPECT_EQ(manager->newTracker("secret", "UA-1", nullptr, false), nullptr);
    Metrova::ITracker* tracker = manager->newTracker("secret", "G-INTERFACE", nullptr, false);
    ASSERT_NE(tracker, nullptr);

    // Opted out until told otherwise: the hit is taken and dropped.
    Metrova::HitBuilders::ParameterBuilder event;
    event.setParamString("name", "Start");
    EXPECT_TRUE(manager->getOptOut());
    EXPECT_TRUE(tracker->send(event.build(), nullptr));
    EXPECT_EQ(manager->getCount(nullptr), 0);

    char region[Metrova::IServiceManager::kRegionBufferSize];
    EXPECT_TRUE(manager->getRegion(region));
    manager->dispatch(1000);  // nothing queued: returns at once
    manager->removeTracker("G-INTERFACE");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache"));
}

}  // namespace
