#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "metrova/hit_request_service.h"
#include "metrova/service_config.h"
#include "metrova/service_manager.h"
#include "tests/metrova/metrova_test_support.h"

namespace metrovatest {

// A manager with its hit queue on a fake machine and a manual clock,
// posting through a FakeSender; its files live in a temporary folder.
struct LocalSdk {
    testsupport::TempDir dir;
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    Metrova::ServiceConfig config{system};
    platform::ManualClock clock;
    FakeSender sender;
    Metrova::HitRequestService service{config, sender, clock, std::chrono::milliseconds{2}};
    Metrova::ServiceManager manager{config, service, clock};

    LocalSdk() { config.setCacheFolder((dir.Path() / "sdk").string()); }

    void settle() { ASSERT_TRUE(service.waitIdle(std::chrono::seconds{10})); }

    // One hit of "G-TEST" queued, with consent, ready to be dispatched.
    void queueOneHit()
    {
        manager.setOptOut(false);
        manager.setLicenseAgreement(true);
        auto* tracker = manager.newTracker("secret", "G-TEST", nullptr, false);
        const Metrova::ParameterMap event{{"name", "\"Tick\""}};
        ASSERT_TRUE(tracker->send(&event, nullptr));
        settle();
    }
};

}  // namespace metrovatest
