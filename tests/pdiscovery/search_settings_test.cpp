// The search targets that an administrator sets: an empty list turns a
// family's whole-network search off (the demo and the tests rely on that to
// send nothing beyond loopback); only a missing value keeps the default.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "outside/idsd/search_settings.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

namespace {

TEST(SearchSettings, TargetsOfTheMachineSettings)
{
    struct Case {
        std::optional<std::string> value;
        std::vector<std::string> targets;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {"ff02::1"}},
        {"::1, fe80::1%lo ,", {"::1", "fe80::1%lo"}},
        {"", {}},
        {" , ", {}},
    };
    testsupport::TempDir dir;
    testsupport::ScopedEnv machine("TVL_MACHINE_CONFIG_DIR", dir.Path().string());
    const platform::SettingsStore store = platform::SettingsStore::Default();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(missing)"));
        store.DeleteValue(platform::Hive::LocalMachine, idsd::kSettingsKey, "IPv6Targets");
        if (c.value) store.WriteString(platform::Hive::LocalMachine, idsd::kSettingsKey, "IPv6Targets", *c.value);
        const idsd::SearchSettings settings = idsd::ReadSearchSettings();
        EXPECT_EQ(settings.ipv6Targets, c.targets);
        EXPECT_EQ(settings.ipv4Targets, std::vector<std::string>{"255.255.255.255"});
    }
}

}  // namespace
