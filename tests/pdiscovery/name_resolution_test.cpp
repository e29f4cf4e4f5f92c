/*
 * Tests turning a printer name into address records and turning an address into the URL of its web
 * page. Name lookups run against a scripted resolver and a manual clock, so retries and failures
 * can be produced without a network or real waiting. URL cases sit in one table that is run
 * against the linked function, then against the library's export, and the good URLs are also given
 * to Python's parser. Failed calls are expected to leave the caller's outputs as they were.
 */
#include "src/pdiscovery/name_resolution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/shared/core_clock.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/scripted_names.h"
#include "tests/ulvo/service_library.h"

namespace {

using namespace pdiscovery;
using namespace std::chrono_literals;

struct Address {
    int family;
    std::string text;
    uint32_t scope;
    bool operator==(const Address&) const = default;
};

// Copies the text out of the records, so the result stays valid after ReleaseAddr. The family
// values are the interface's own, 1 for IPv4 and 2 for IPv6, not the AF_ constants.
std::vector<Address> Records(const ResolvedAddressRecord* records, int count)
{
    std::vector<Address> addresses;
    for (int i = 0; i < count; ++i) addresses.push_back({records[i].family, records[i].address, records[i].scopeId});
    return addresses;
}

class ResolveNameTest : public ::testing::Test {
protected:
    // The hooks hold pointers to members of this fixture. The destructor body clears them before
    // the members are destroyed, so no later test reaches a dead fake.
    ResolveNameTest()
    {
        iptracker::SetNameServiceForTesting(&names_);
        core::SetClockForTesting(&clock_);
    }
    ~ResolveNameTest() override
    {
        iptracker::SetNameServiceForTesting(nullptr);
        core::SetClockForTesting(nullptr);
    }

    faketransport::CapturedLog log_;
    faketransport::ScriptedNames names_;
    platform::ManualClock clock_;
};

TEST_F(ResolveNameTest, ListsTheAddressesInTheResolversOrder)
{
    names_.answers = {{AF_INET6, "fe80::1"}, {AF_INET, "192.0.2.1"}, {AF_INET6, "fe80::2"}};
    names_.scope = 3;
    struct Case {
        uint32_t flags;
        std::vector<Address> expected;
    };
    // Bit 0x1 asks for IPv4, 0x2 for IPv6, and 0x4 cuts the list to one address. With 0x7 the IPv4
    // address is chosen although fe80::1 came first; with 0x6 the first IPv6 address is. The scope
    // of 3 appears on IPv6 records alone, and IPv4 gets 0.
    const Case cases[] = {
        {0x3, {{2, "fe80::1", 3}, {1, "192.0.2.1", 0}, {2, "fe80::2", 3}}},
        {0x7, {{1, "192.0.2.1", 0}}},
        {0x6, {{2, "fe80::1", 3}}},
        // 0x8 and 0x40 never reach the resolver.
        {0x49, {{1, "192.0.2.1", 0}}},
    };
    for (const Case& c : cases) {
        ResolvedAddressRecord* records = nullptr;
        int count = -1;
        ASSERT_EQ(ResolveName("PRN01", c.flags, &records, &count), 0) << c.flags;
        EXPECT_EQ(Records(records, count), c.expected) << c.flags;
        // The terminating record.
        EXPECT_EQ(records[count].family, 0);
        EXPECT_EQ(records[count].address[0], '\0');
        EXPECT_EQ(records[count].port, 0);
        EXPECT_EQ(records[count].scopeId, 0u);
        ReleaseAddr(records);
    }
    ReleaseAddr(nullptr);
    EXPECT_EQ(clock_.SleepCount(), 0);
}

TEST_F(ResolveNameTest, NoConfiguredFamilyFilterWithFlag0x10)
{
    names_.answers = {{AF_INET, "192.0.2.1"}};
    ResolvedAddressRecord* records = nullptr;
    int count = 0;
    // AI_ADDRCONFIG limits answers to address families configured on the machine. Adding 0x10 to
    // the flags drops that hint.
    ASSERT_EQ(ResolveName("192.0.2.1", 0x1, &records, &count), 0);
    EXPECT_EQ(names_.lastHints.ai_flags & AI_ADDRCONFIG, AI_ADDRCONFIG);
    ReleaseAddr(records);
    ASSERT_EQ(ResolveName("192.0.2.1", 0x11, &records, &count), 0);
    EXPECT_EQ(names_.lastHints.ai_flags & AI_ADDRCONFIG, 0);
    ReleaseAddr(records);
}

TEST_F(ResolveNameTest, TryAgainThreeTimesWithTwoPauses)
{
    names_.error = EAI_AGAIN;
    // The made-up pointer is compared and not dereferenced; it shows that a failure writes
    // nothing.
    ResolvedAddressRecord* records = reinterpret_cast<ResolvedAddressRecord*>(0x1);
    int count = 77;
    EXPECT_EQ(ResolveName("PRN01", 0x3, &records, &count), 3);
    // Pauses fall between tries, so three tries have two of them. The manual clock records the
    // 1000 ms without waiting.
    EXPECT_EQ(clock_.SleepCount(), 2);
    EXPECT_EQ(clock_.TotalSlept(), 1000ms);
    EXPECT_EQ(log_.Count("PDResolveName : CNameResolver::resolve(PRN01) returned IPTRACK_E_RESOLVE_TRYAGAIN."), 3);
    // A failure leaves the outputs alone.
    EXPECT_EQ(records, reinterpret_cast<ResolvedAddressRecord*>(0x1));
    EXPECT_EQ(count, 77);
}

TEST_F(ResolveNameTest, FailuresByKind)
{
    ResolvedAddressRecord* records = nullptr;
    int count = 0;
    // An unknown name gives 2, while a resolver failure gives the general error 3.
    names_.error = EAI_NONAME;
    EXPECT_EQ(ResolveName("PRN01", 0x3, &records, &count), 2);
    names_.error = EAI_FAIL;
    EXPECT_EQ(ResolveName("PRN01", 0x3, &records, &count), 3);
    EXPECT_TRUE(log_.Contains("PDResolveName : CNameResolver::resolve(PRN01) failed."));
    // The resolver would now answer, so the error for printer.local comes from the name itself.
    names_.error = 0;
    names_.answers = {{AF_INET, "192.0.2.1"}};
    EXPECT_EQ(ResolveName("printer.local", 0x3, &records, &count), 3);
    EXPECT_TRUE(log_.Contains("splitBonjourName(printer.local) failed."));
    EXPECT_EQ(ResolveName(nullptr, 0x3, &records, &count), 3);
    EXPECT_EQ(ResolveName("PRN01", 0x3, nullptr, &count), 3);
    EXPECT_EQ(ResolveName("PRN01", 0x3, &records, nullptr), 3);
    EXPECT_EQ(log_.Count("PDResolveName : invalid parameter."), 3);
    EXPECT_EQ(records, nullptr);
}

// A null url marks a refused address, for which the buffer must keep its old text.
struct UrlCase {
    const char* address;
    int result;
    const char* url;
};

const UrlCase kUrlCases[] = {
    {"192.0.2.1", 0, "http://192.0.2.1/"},
    {"999.1.1.1", 0, "http://999.1.1.1/"},
    {"::1", 0, "http://[::1]/"},
    {"2001:db8::7", 0, "http://[2001:db8::7]/"},
    {"fe80::1%eth0", 0, "http://[fe80::1%25eth0]/"},
    {"fe80::1%3", 0, "http://[fe80::1%253]/"},
    {"PRN01", 0, "http://PRN01/"},
    {"printer1", 0, "http://printer1/"},
    {"printer.local", 3, nullptr},
    {"::ffff:192.0.2.1", 0, "http://[::ffff:192.0.2.1]/"},
    // A zone that is already encoded is not encoded again; an interface
    // number is a number.
    {"fe80::1%25eth0", 0, "http://[fe80::1%25eth0]/"},
    {"fe80::1%25", 0, "http://[fe80::1%2525]/"},
    {"drucker-b\xC3\xBCro", 0, "http://drucker-b%C3%BCro/"},
    {"pr\"n", 3, nullptr},
    {"pr'n", 3, nullptr},
    {"pr<n>", 3, nullptr},
    {"fe80::1%eth\"0", 3, nullptr},
    {"bad\xFF", 3, nullptr},
    {"", 3, nullptr},
    {"fe80::1%", 3, nullptr},
    {"fe80::1%a/b", 3, nullptr},
    {"user@host", 3, nullptr},
    {"host/path", 3, nullptr},
    {"host:8080", 3, nullptr},
    {"[::1]", 3, nullptr},
    {"two words", 3, nullptr},
};

TEST(AdminUrlTest, BracketsOnlyIpv6Literals)
{
    faketransport::CapturedLog log;
    std::string checks;
    for (const UrlCase& c : kUrlCases) {
        char url[64] = "untouched";
        EXPECT_EQ(GetAdminUrl(c.address, url, sizeof url), c.result) << c.address;
        EXPECT_STREQ(url, c.url != nullptr ? c.url : "untouched") << c.address;
        if (c.result == 0) checks += std::string(c.url) + "\n";
    }
    EXPECT_TRUE(log.Contains("splitBonjourName() failed."));
    // An outside URL parser finds the host of every URL (and, for a literal,
    // an IP address with its zone).
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
    // Python stops with an error at the first failed assertion, which shows in the exit code. The
    // raw string ends at the first closing parenthesis followed directly by a double quote, so the
    // script must not contain that pair.
    const char* script = R"(
import ipaddress, sys, urllib.parse
for line in sys.stdin.read().split():
    parts = urllib.parse.urlsplit(line)
    host = parts.hostname
    assert parts.scheme == "http" and parts.path == "/" and host, line
    assert parts.port is None and parts.username is None and not parts.query and not parts.fragment, line
    assert urllib.parse.urlunsplit(parts) == line, line
    assert urllib.parse.quote(urllib.parse.unquote(parts.netloc), safe="[]:%") == parts.netloc or "%25" in line, line
    if parts.netloc.startswith("["):
        ipaddress.ip_address(urllib.parse.unquote(parts.netloc[1:-1]))
    print("ok")
)";
    const auto result = testsupport::RunCommand({"python3", "-c", script}, checks);
    EXPECT_EQ(result.exitCode, 0);
    // One ok line per URL shows that Python read them all; an exit code of 0 alone would also fit
    // empty input.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'),
              std::count(checks.begin(), checks.end(), '\n'));
}

TEST(AdminUrlTest, TheUrlAndItsNulMustFit)
{
    char url[32] = "untouched";
    // A buffer that is too short gives 4, unlike the 3 for a size of 0 or a null argument. The
    // real array is larger than the size passed, so writing past that size would not leave the
    // array.
    EXPECT_EQ(GetAdminUrl("192.0.2.1", url, 17), 4);  // "http://192.0.2.1/" is 17 characters
    EXPECT_STREQ(url, "untouched");
    EXPECT_EQ(GetAdminUrl("192.0.2.1", url, 18), 0);
    EXPECT_STREQ(url, "http://192.0.2.1/");
    EXPECT_EQ(GetAdminUrl("192.0.2.1", url, 0), 3);
    EXPECT_EQ(GetAdminUrl("192.0.2.1", nullptr, 18), 3);
    EXPECT_EQ(GetAdminUrl(nullptr, url, 18), 3);
}

TEST(AdminUrlTest, ExportsOfTheLibrary)
{
    faketransport::ServiceLibrary library("libqunbclPDiscovery.so");
    // The export takes an extra pointer as its second argument, which is null here.
    auto* adminUrl = library.Fn<int(const char*, void*, char*, uint32_t)>("PDGetAdminUrl");
    for (const UrlCase& c : kUrlCases) {
        char url[64] = "untouched";
        EXPECT_EQ(adminUrl(c.address, nullptr, url, sizeof url), c.result) << c.address;
        EXPECT_STREQ(url, c.url != nullptr ? c.url : "untouched") << c.address;
    }
    // The machine's own name service: localhost has an address.
    auto* resolve = library.Fn<int(const char*, uint32_t, ResolvedAddressRecord**, int*)>("PDResolveName");
    auto* release = library.Fn<void(void*)>("PDReleaseAddr");
    ResolvedAddressRecord* records = nullptr;
    int count = 0;
    // A numeric address needs no name server, and 0x10 avoids depending on which families the
    // machine has configured.
    ASSERT_EQ(resolve("127.0.0.1", 0x11, &records, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].family, 1);
    EXPECT_STREQ(records[0].address, "127.0.0.1");
    // The records come from the library, so they are given back through its own release function.
    release(records);
    release(nullptr);
}

}  // namespace
