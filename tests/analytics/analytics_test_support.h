#pragma once

// What the analytics client tests share: private settings and data roots
// with the installation's measurement id and API secret, and the wrapper
// with its stop condition decided by the test.

#include <optional>
#include <string>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/registry_settings.h"
#include "platform/settings.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/test_support.h"

namespace analyticstest {

inline constexpr const char* kMeasurementId = "G-TESTID0001";
inline constexpr const char* kApiSecret = "secret_abcdefghijklmn1";

// The program's analytics object whose stop condition says `stop`.
class Analytics : public CTVLGaManagementLib {
public:
    Analytics(FakeServiceManager& sdk, std::string productVersion, bool stop)
        : CTVLGaManagementLib(&sdk, std::move(productVersion)), stop_(stop)
    {
    }
    bool CheckStopCondition() override
    {
        ++stopChecks;
        return stop_;
    }
    int stopChecks = 0;

private:
    bool stop_;
};

// Private roots for settings, data and temporary files.
struct AnalyticsRoots {
    testsupport::TempDir dir;
    testsupport::ScopedEnv machine{"TVL_MACHINE_CONFIG_DIR", (dir.Path() / "machine").string()};
    testsupport::ScopedEnv user{"TVL_CONFIG_HOME", (dir.Path() / "user").string()};
    testsupport::ScopedEnv data{"TVL_USER_DATA_DIR", (dir.Path() / "data").string()};
    testsupport::ScopedEnv temp{"TMPDIR", (dir.Path()).string()};

    // The two values the installation writes.
    void InstallIdentity(const char* measurementId = kMeasurementId, const char* apiSecret = kApiSecret) const
    {
        const auto store = platform::SettingsStore::Default();
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, kRegAnalyticsMeasurementId, measurementId);
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, kRegAnalyticsApiSecret, apiSecret);
    }
    void SetMachineValue(const char* key, const char* name, const std::string& value) const
    {
        platform::SettingsStore::Default().WriteString(platform::Hive::LocalMachine, key, name, value);
    }
};

}  // namespace analyticstest
