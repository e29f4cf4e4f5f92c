/*
 * Checks how names and addresses are sorted into kinds, looked up and turned back into names. The
 * fixture puts a scripted name service in place of the real one, so a test sets the answers or the
 * error, calls a resolver, and then reads back the hints, flags and lengths that were passed down.
 * The last test runs without the fixture and asks the machine's own name service, so it adapts to
 * what the machine knows.
 */
#include "src/iptracker/name_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/scripted_names.h"

namespace {

using namespace iptracker;
using faketransport::CapturedLog;
using faketransport::ScriptedNames;

std::vector<std::string> Texts(const std::vector<ResolvedAddress>& addresses)
{
    std::vector<std::string> texts;
    for (const ResolvedAddress& address : addresses) texts.push_back(address.address);
    return texts;
}

TEST(NameResolverTest, ClassifiesAddresses)
{
    const std::pair<const char*, int> cases[] = {
        {"192.168.0.1", 0}, {"999.1.1.1", 0},     {"0.0.0.0", 0},         {"1.2.3", 2},
        {"1.2.3.4.5", 2},   {"1234.1.1.1", 2},    {"1.2.3.4 ", 2},        {"a.b.c.d", 2},
        {"::1", 1},         {"fe80::1%3", 1},     {"PRN01", 1},           {"", 1},
        {"printer.local", 2}, {"::ffff:192.0.2.1", 2}, {"1..2.3", 2},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(classifyAddress(text), expected) << text;
}

// The name service is a process-wide setting that points into this fixture. It is set after the
// members exist and reset before they are destroyed, so it never refers to a dead object.
class ResolveTest : public ::testing::Test {
protected:
    ResolveTest() { SetNameServiceForTesting(&names_); }
    ~ResolveTest() override { SetNameServiceForTesting(nullptr); }
    ScriptedNames names_;
    CapturedLog log_;
};

TEST_F(ResolveTest, OptionsSelectTheAnswers)
{
    const std::vector<std::pair<int, std::string>> mixed = {
        {AF_INET6, "fe80::1"}, {AF_INET, "192.0.2.1"}, {AF_INET6, "fe80::2"}, {AF_INET, "192.0.2.2"}};
    const std::vector<std::pair<int, std::string>> v6only = {{AF_INET6, "fe80::1"}, {AF_INET6, "fe80::2"}};
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> answers;
        uint32_t options;
        int result;
        std::vector<std::string> addresses;
        const char* message;
    };
    const Case cases[] = {
        {"v4 preferred", mixed, 7, 0, {"192.0.2.1"}, "V4 address data was found: ipaddress 192.0.2.1 port 0"},
        {"all in order", mixed, 3, 0, {"fe80::1", "192.0.2.1", "fe80::2", "192.0.2.2"}, nullptr},
        {"v4 only", mixed, 1, 0, {"192.0.2.1", "192.0.2.2"}, nullptr},
        {"first v6", mixed, 6, 0, {"fe80::1"}, "Leaving the top data."},
        {"no v4 at all", v6only, 7, 0, {"fe80::1"}, "Leaving the top data because V4 address data was not found."},
        {"v4 asked, v6 given", v6only, 1, 32, {}, nullptr},
        {"nothing asked", mixed, 0x10, 32, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names_.answers = c.answers;
        names_.scope = 5;
        CV6Resolver resolver;
        // Starts with a stale entry, to show that resolve replaces the content of the list instead
        // of adding to it.
        std::vector<ResolvedAddress> out = {ResolvedAddress{}};
        EXPECT_EQ(resolver.resolve("PRN01", c.options, &out), c.result);
        EXPECT_EQ(Texts(out), c.addresses);
        for (const ResolvedAddress& address : out) {
            bool v6 = address.address.find(':') != std::string::npos;
            EXPECT_EQ(address.family, v6 ? kFamilyV6 : kFamilyV4);
            // The service reports scope 5 throughout, but it may show up on IPv6 addresses alone.
            EXPECT_EQ(address.scope, v6 ? 5u : 0u);
            EXPECT_EQ(address.port, 0u);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log_.Contains(c.message));
        }
        // The lookup asks for any family whatever the options say, so the choice between families
        // is made on the answers.
        EXPECT_EQ(names_.lastHints.ai_family, AF_UNSPEC);
        EXPECT_EQ(names_.lastHints.ai_socktype, SOCK_STREAM);
        // Bit 0x10 turns off the flag that limits answers to the address families configured on
        // the machine.
        EXPECT_EQ(names_.lastHints.ai_flags, (c.options & 0x10) != 0 ? 0 : AI_ADDRCONFIG);
    }
}

TEST_F(ResolveTest, NameServiceFailures)
{
    // An unknown name and a name without data both give 32, the same result as when the options
    // filter out all answers. A temporary failure gets 31 and lack of memory 2, and the remaining
    // errors here end up as 30.
    const std::pair<int, int> cases[] = {
        {EAI_NONAME, 32}, {EAI_NODATA, 32}, {EAI_AGAIN, 31}, {EAI_MEMORY, 2}, {EAI_FAIL, 30}, {EAI_SYSTEM, 30},
    };
    for (auto [error, result] : cases) {
        names_.error = error;
        CV4Resolver resolver;
        std::vector<ResolvedAddress> out;
        EXPECT_EQ(resolver.resolve("192.0.2.1", 7, &out), result) << error;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(log_.Contains("ugetaddrinfo failed."));
    CV4Resolver resolver;
    std::vector<ResolvedAddress> out;
    // The service is still set to fail with EAI_SYSTEM, which would give 30, so the 1 comes from
    // the parameter check.
    EXPECT_EQ(resolver.resolve(nullptr, 7, &out), 1);
    EXPECT_EQ(resolver.resolve("x", 7, nullptr), 1);
    EXPECT_TRUE(log_.Contains("CNameResolver::resolve:invalid parameter."));
}

TEST_F(ResolveTest, ReverseLookups)
{
    names_.reverseName = "printer";
    CV4Resolver v4;
    EXPECT_EQ(v4.reverse("192.0.2.1", 9), "printer");
    EXPECT_EQ(names_.lastFlags, NI_NOFQDN);
    EXPECT_EQ(names_.lastLength, sizeof(sockaddr_in));
    // A text that is no dotted address is not looked up at all.
    names_.lastFlags = -1;
    // This text passes classifyAddress as a dotted address, but its first number is out of range.
    // The flag marker set above stays at -1, which proves that the service was not asked.
    EXPECT_EQ(v4.reverse("999.1.1.1", 0), "");
    EXPECT_EQ(names_.lastFlags, -1);
    EXPECT_EQ(v4.reverse(nullptr, 0), "");
    EXPECT_TRUE(log_.Contains("CNameResolver::reverse:invalid parameter."));

    CV6Resolver v6;
    // Brackets and a scope suffix are accepted in the text.
    EXPECT_EQ(v6.reverse("[fe80::1%2]", 7), "printer");
    EXPECT_EQ(names_.lastScope, 7u);  // the given scope, not the text's
    EXPECT_EQ(names_.lastLength, sizeof(sockaddr_in6));
    // A host name cannot be parsed as an address, so the answer is empty and the failure is
    // logged.
    EXPECT_EQ(v6.reverse("PRN01", 0), "");
    EXPECT_TRUE(log_.Contains("WSAStringToAddress failed."));

    // With no scripted name the lookup itself fails, which the caller sees as an empty text.
    names_.reverseName.clear();
    EXPECT_EQ(v4.reverse("192.0.2.1", 0), "");
    EXPECT_TRUE(log_.Contains("GetNameInfo failed."));

    CBonjourResolver bonjour;
    EXPECT_EQ(bonjour.reverse("192.0.2.1", 0), "");
}

TEST(NameResolverTest, ServiceNamesAreNotResolvable)
{
    CapturedLog log;
    CBonjourResolver bonjour;
    // Holds a stale entry again, which has to be gone even though the call fails.
    std::vector<ResolvedAddress> out = {ResolvedAddress{}};
    EXPECT_EQ(bonjour.resolve("printer._ipp._tcp.local", 7, &out), 30);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.Contains("splitBonjourName(printer._ipp._tcp.local) failed."));
    EXPECT_EQ(bonjour.resolve(nullptr, 7, &out), 1);
    EXPECT_TRUE(log.Contains("CBonjourResolver::resolve:invalid parameter."));

    std::string value;
    // A last argument of 0 is turned down with 1, while 1 gets as far as the service lookup and
    // fails there with 30.
    EXPECT_EQ(bonjour.LookupPrinterService("printer", &value, 0), 1);
    EXPECT_EQ(bonjour.LookupPrinterService("printer", &value, 1), 30);
    EXPECT_TRUE(log.Contains("resolveService() failed."));
}

// What the machine's own name service answers for `name` (any family).
int SystemAnswer(const char* name)
{
    // Zeroed hints mean any family. The list is released at once, since just the code is of
    // interest.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int code = ::getaddrinfo(name, nullptr, &hints, &list);
    if (list != nullptr) ::freeaddrinfo(list);
    return code;
}

// The machine's own name service.
TEST(NameResolverTest, SystemResolution)
{
    CV6Resolver resolver;
    std::vector<ResolvedAddress> out;
    CV4Resolver literal;
    ASSERT_EQ(literal.resolve("192.0.2.33", 7, &out), 0);
    EXPECT_EQ(Texts(out), std::vector<std::string>{"192.0.2.33"});
    // Without the no-addrconfig option, a machine that has IPv6 on its loopback interface alone
    // could refuse to return ::1.
    ASSERT_EQ(resolver.resolve("::1", IPTRACK_OPTION_V6 | IPTRACK_OPTION_NO_ADDRCONFIG, &out), 0);
    EXPECT_EQ(Texts(out), std::vector<std::string>{"::1"});
    EXPECT_EQ(out[0].family, kFamilyV6);

    // "localhost" comes from the hosts file; a bare system without one (a
    // freshly bootstrapped root) does not know the name, and neither may we.
    if (SystemAnswer("localhost") != 0) {
        EXPECT_NE(resolver.resolve("localhost", 7, &out), 0);
        EXPECT_TRUE(out.empty());
    } else {
        ASSERT_EQ(resolver.resolve("localhost", 7, &out), 0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].address, "127.0.0.1");
        EXPECT_EQ(out[0].family, kFamilyV4);
    }

    // RFC 6761 keeps ".invalid" unresolvable; a name service that cannot be
    // reached reports a temporary failure instead, which the oracle shows.
    if (SystemAnswer("tavolin-printer.invalid") == EAI_AGAIN) GTEST_SKIP() << "the name service is not reachable";
    // Reached when the failure is not a temporary one, so the unknown name has to come out as 32.
    CV6Resolver names;
    EXPECT_EQ(names.resolve("tavolin-printer.invalid", 7, &out), 32);
    EXPECT_TRUE(out.empty());
}

}  // namespace
