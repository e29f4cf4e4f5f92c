#include "outside/transport/transport_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sim_process.h"

namespace {

// Each session takes the values as they stand when it opens, though the
// file is only read again once it changed.
TEST(TransportSettingsTest, SessionsFollowTheFile)
{
    {
        testsupport::TransportSettingsScope scope(1234);
        EXPECT_EQ(transport::ReadTransportSettings().port, 1234);
        EXPECT_EQ(transport::ReadTransportSettings().port, 1234);
        scope.Set("Port", 4321);
        scope.Set("ConnectTimeoutMs", 0);  // out of range: the default
        const transport::TransportSettings changed = transport::ReadTransportSettings();
        EXPECT_EQ(changed.port, 4321);
        EXPECT_EQ(changed.connectTimeout, transport::TransportSettings{}.connectTimeout);
        std::filesystem::remove(scope.Folder() / "machine.ini");
        EXPECT_EQ(transport::ReadTransportSettings().port, transport::TransportSettings{}.port);
    }
    // Another settings folder, another file.
    testsupport::TransportSettingsScope other(2345);
    EXPECT_EQ(transport::ReadTransportSettings().port, 2345);
}

}  // namespace
