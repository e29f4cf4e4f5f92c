/*
 * Checks which local print queues are taken to belong to a printer, given its model and optionally
 * its address, and which host is read from a queue's device URI. The matching is first tried on a
 * fixed list of queues behind the queue source interface, then on queues created in a real cupsd
 * and read through the CUPS source. The second part is skipped where cupsd is not installed.
 */
#include "common/update_send/driver_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace update_send {
namespace {

// A source with a fixed list. Its driver query reports failure, so the lookup has to succeed from
// the queues alone.
class ListedQueues : public pdiscovery::PrintQueueSource {
public:
    bool Drivers(std::vector<pdiscovery::InstalledDriver>&, uint32_t&) override { return false; }
    bool Queues(std::vector<pdiscovery::LocalQueue>& out, uint32_t& error) override
    {
        // On failure the output list is left as it was and only the error is set.
        if (fail) {
            error = 1;
            return false;
        }
        out = queues;
        return true;
    }
    std::vector<pdiscovery::LocalQueue> queues;
    bool fail = false;
};

TEST(DriverQueues, QueuesOfThePrinter)
{
    ListedQueues source;
    // The queues differ from the first in one respect or another: address, model, a URI without a
    // network host, an IPv6 host in capitals, a driver name in lower case, and a foreign driver.
    source.queues = {
        {"T5100_a", "Oxlen SC-T5100 Model Driver", "ipp://192.168.0.10/ipp/print"},
        {"T5100_b", "Oxlen SC-T5100 Model Driver", "socket://192.168.0.11:9100"},
        {"T5100S", "Oxlen SC-T5100S Model Driver", "ipp://192.168.0.10/ipp/print"},
        {"T5100_usb", "Oxlen SC-T5100 Model Driver", "usb://Oxlen/SC-T5100?serial=X1"},
        {"T5100_v6", "Oxlen SC-T5100 Model Driver", "ipps://[FE80::1]:631/ipp/print"},
        {"lower", "oxlen sc-t5100 model driver", "ipp://192.168.0.10/"},
        {"Office", "Other Office", "ipp://192.168.0.10/"},
    };
    struct Case {
        const char* what;
        std::string model;
        std::string address;
        bool ok;
        std::vector<std::string> queues;
    };
    const std::vector<Case> cases = {
        {"no address: every queue of the model", "SC-T5100", "", true,
         {"T5100_a", "T5100_b", "T5100_usb", "T5100_v6"}},
        {"the address picks the queue", "SC-T5100", "192.168.0.11", true, {"T5100_b", "T5100_usb"}},
        {"IPv6 address", "SC-T5100", "fe80::1", true, {"T5100_usb", "T5100_v6"}},
        {"the S model's own queue", "SC-T5100S", "192.168.0.10", true, {"T5100S"}},
        {"no queue of the model", "SC-P9500", "", true, {}},
        {"empty model matches nothing", "", "", false, {}},
    };
    for (const Case& c : cases) {
        // The stale name must be replaced on success, also when no queue matches and the result is
        // an empty list.
        std::vector<std::string> queues{"stale"};
        EXPECT_EQ(FindPrintQueuesByDriver(c.model, c.address, source, &queues), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(queues, c.queues) << c.what;
        }
    }
    // A null output list is refused, and a source that fails makes the lookup fail.
    EXPECT_FALSE(FindPrintQueuesByDriver("SC-T5100", "", source, nullptr));
    source.fail = true;
    std::vector<std::string> queues;
    EXPECT_FALSE(FindPrintQueuesByDriver("SC-T5100", "", source, &queues));
}

TEST(DriverQueues, HostOfDeviceUri)
{
    // The host comes back in lower case without user, port or brackets, and an IPv6 zone keeps its
    // %25 escape. A USB or file URI and plain text have no network host and give an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ipp://Printer.local:631/ipp/print", "printer.local"},
        {"socket://10.0.0.5:9100", "10.0.0.5"},
        {"lpd://user@10.0.0.6/queue", "10.0.0.6"},
        {"ipps://[fe80::2%25eth0]:443/", "fe80::2%25eth0"},
        {"usb://Oxlen/SC-T5100", ""},
        {"file:///dev/null", ""},
        {"no uri", ""},
    };
    for (const auto& [uri, host] : cases) EXPECT_EQ(NetworkHostOfDeviceUri(uri), host) << uri;
}

}  // namespace
}  // namespace update_send

#include <thread>

#include "tests/support/cupsd_scheduler.h"

namespace update_send {
namespace {

// The queues as a real scheduler lists them: made by lpadmin, read back
// through the program's CUPS queue source.
TEST(DriverQueues, QueuesOfARealScheduler)
{
    if (!testsupport::CupsdScheduler::Program()) GTEST_SKIP() << "cupsd is not installed";
    testsupport::CupsdScheduler cups;
    ASSERT_TRUE(cups.Started()) << cups.StartError();
    ASSERT_TRUE(cups.AddQueue("T5100_a", "Oxlen SC-T5100 Model Driver", "ipp://192.168.0.10/ipp/print"));
    ASSERT_TRUE(cups.AddQueue("T5100_b", "Oxlen SC-T5100 Model Driver", "ipp://192.168.0.11/ipp/print"));
    ASSERT_TRUE(cups.AddQueue("T5100S", "Oxlen SC-T5100S Model Driver", "ipp://192.168.0.10/ipp/print"));

    // Set before the thread starts, so the new thread's CUPS client finds this scheduler.
    testsupport::ScopedEnv server("CUPS_SERVER", cups.Server());
    std::vector<std::string> all;
    std::vector<std::string> second;
    bool ok = false;
    // The client library keeps its server per thread: ask from a new one.
    std::thread([&] {
        auto source = pdiscovery::MakeCupsQueueSource();
        ok = FindPrintQueuesByDriver("SC-T5100", "", *source, &all) &&
             FindPrintQueuesByDriver("SC-T5100", "192.168.0.11", *source, &second);
    }).join();
    ASSERT_TRUE(ok);
    // Sorted because the order in which the scheduler lists its queues is not part of what is
    // tested.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"T5100_a", "T5100_b"}));
    EXPECT_EQ(second, std::vector<std::string>{"T5100_b"});
}

}  // namespace
}  // namespace update_send
