// The targets of a whole-network search as the settings name them, and the
// guard that keeps the tests' searches on loopback.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "outside/idsd/printer_search.h"
#include "outside/idsd/search_settings.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

namespace {

TEST(SearchTargetsTest, AnEmptyListSearchesNoFamilyAndAnAbsentOneTheDefault)
{
    struct Case {
        const char* what;
        std::optional<std::string> ipv4, ipv6;
        std::vector<std::string> wantIpv4, wantIpv6;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt, {"255.255.255.255"}, {"ff02::1"}},
        {"empty", "", "", {}, {}},
        {"only blanks and commas", " , ", ",", {}, {}},
        {"lists", "127.0.0.1, 127.0.0.2", " ::1 ", {"127.0.0.1", "127.0.0.2"}, {"::1"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory, so a value written by one case cannot turn up in the
        // next, and an absent value really is absent.
        testsupport::TempDir settings;
        testsupport::ScopedEnv machine("TVL_MACHINE_CONFIG_DIR", settings.Path().string());
        const platform::SettingsStore store = platform::SettingsStore::Default();
        // No value leaves the key unwritten and yields the default, whereas an empty string is
        // written and yields an empty list.
        if (c.ipv4) store.WriteString(platform::Hive::LocalMachine, idsd::kSettingsKey, "IPv4Targets", *c.ipv4);
        if (c.ipv6) store.WriteString(platform::Hive::LocalMachine, idsd::kSettingsKey, "IPv6Targets", *c.ipv6);
        const idsd::SearchSettings read = idsd::ReadSearchSettings();
        EXPECT_EQ(read.ipv4Targets, c.wantIpv4) << c.what;
        EXPECT_EQ(read.ipv6Targets, c.wantIpv6) << c.what;
    }
}

// Runs one short search for a single target. The cancel signal is never raised and printers are
// ignored, so the guard and the returned code are what the tests look at.
int Search(int family, const std::string& target, bool wholeNetwork)
{
    idsd::SearchPlan plan;
    plan.family = family;
    plan.targets = {target};
    plan.wholeNetwork = wholeNetwork;
    plan.port = 9;
    plan.timeout = std::chrono::milliseconds(50);
    const idsd::CancelSignal cancel;
    return idsd::RunPrinterSearch(plan, cancel, [](const QUNNSCH_PRINTER_INFO&) {});
}

// The unspecified addresses stand for beyond loopback here: they are not
// loopback to the guard, yet what a broken guard let through would still
// stay on this machine.
TEST(LoopbackGuardDeathTest, ASearchBeyondLoopbackEndsTheProcessBeforeSending)
{
    // This style starts the test binary afresh for the child process instead of continuing from a
    // bare fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ScopedEnv guard("TVL_LOOPBACK_ONLY", "1");
    // The search runs in a child process, and its error output must match the text, so the parent
    // survives the abort.
    EXPECT_DEATH(Search(AF_INET, "0.0.0.0", true), "search target 0.0.0.0 is outside loopback");
    EXPECT_DEATH(Search(AF_INET6, "::", false), "search target :: is outside loopback");
}

TEST(LoopbackGuardTest, LoopbackTargetsPass)
{
    testsupport::ScopedEnv guard("TVL_LOOPBACK_ONLY", "1");
    EXPECT_EQ(Search(AF_INET, "127.0.0.9", true), 0);
    EXPECT_EQ(Search(AF_INET6, "::1", false), 0);
    // An IPv4 loopback address in its IPv6-mapped form counts as loopback too.
    EXPECT_EQ(Search(AF_INET6, "::ffff:127.0.0.1", false), 0);
}

}  // namespace
