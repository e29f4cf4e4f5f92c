#pragma once

// What the analytics client tests share: private settings and data roots
// with the installation's measurement id and API secret, and the wrapper
// with its stop condition decided by the test.

#include <future>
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

// The program's analytics object checking its stop condition beside the
// start-up, as the program's does; the condition answers `stop` when the
// test says so.
class AnswersWhenTold : public CTVLGaManagementLib {
public:
    AnswersWhenTold(FakeServiceManager& sdk, bool stop) : CTVLGaManagementLib(&sdk, "3.0"), stop_(stop)
    {
        CheckStopConditionBeside(true);
    }
    ~AnswersWhenTold() override
    {
        Answer();
        FinishStopConditionCheck();
    }
    bool CheckStopCondition() override
    {
        gate_.wait();
        return stop_;
    }
    void Answer()
    {
        if (!answered_) opener_.set_value();
        answered_ = true;
    }
    bool KeepsCalls() { return DeferUntilDecided([] {}); }

private:
    bool stop_;
    bool answered_ = false;
    std::promise<void> opener_;
    std::shared_future<void> gate_ = opener_.get_future().share();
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
