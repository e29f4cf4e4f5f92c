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
    EXPECT_EQ(*builder.build(), (Metrova::ParameterMap{{"Mode", "\"simple\""}, {"Count", "3"}}));

    Metrova::HitBuilders::EventBuilder event("c", "a", nullptr, &count);
    EXPECT_EQ(event.build()->size(), 4u);

    Metrova::ILogger::setLogLevel(Metrova::LogLevel::None);
    EXPECT_NE(testsupport::ReadFile(logFile).find("1: [ParameterBuilder::setParameter] parameter is null"),
              std::string::npos);
}

}  // namespace
