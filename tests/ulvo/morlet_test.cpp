/*
 * Drives the transport binding against a fake library, from loading it and opening a session to
 * sending a command and closing. The fake records sessions and commands and can be told what to
 * answer, while the captured log shows which path a failure took. Other tests redirect the library
 * lookup to an empty folder or to a library that lacks functions, which has to happen before the
 * binding is first used.
 */
#include "src/morlet/morlet_mng.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/ulvoseq/response_filter.h"
#include "tests/ulvo/plain_exchange.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/fake_transport/transport_location.h"

namespace {

using faketransport::CapturedLog;
using faketransport::FakeTransport;
using faketransport::TransportLocation;

// An address too long for the field is cut off by snprintf, still with its terminating null.
TransportConnectData Connect(const char* address)
{
    TransportConnectData data{};
    data.portType = 1;
    std::snprintf(data.address, sizeof data.address, "%s", address);
    return data;
}

// Codes 0 to 8 map to themselves and 9 to 13 have results of their own. A code outside that range,
// such as 14 or -1, becomes the general failure 1 and leaves a log line with the number.
TEST(MorletTest, MapsTransportCodes)
{
    CapturedLog log;
    const std::pair<int, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
        {9, 12}, {10, 27}, {11, 30}, {12, 32}, {13, 36}, {14, 1}, {-1, 1},
    };
    for (auto [code, result] : cases) EXPECT_EQ(MapMorletErrorCode(code), result) << code;
    EXPECT_TRUE(log.Contains("Illegal morletErrorCode. [14]"));
    EXPECT_TRUE(log.Contains("Illegal morletErrorCode. [-1]"));
}

// The attempt takes the low 6 bits, the extension starts at bit 6, and the source supplies the
// bits from 16 upward. For source 0x500001234, attempt 3 and extension 1, the source shrinks to
// 0x500000000, and 3 plus 1 << 6 gives 0x43, so the word is 0x500000043. An extension of 0xFFFF
// reaches up to bit 21 and so into the source's range.
TEST(MorletTest, BuildsTheOptionWord)
{
    struct Case {
        uint64_t source;
        uint32_t attempt;
        uint16_t extension;
        uint64_t word;
    };
    const Case cases[] = {
        {0x10000, 2, 0, 0x10002},
        {0x30000, 0, 0, 0x30000},
        {0, 65, 0, 1},                          // the attempt counts modulo 64
        {0, 0, 60, 60u << 6},
        {0x0000000500001234ull, 3, 1, 0x0000000500000043ull},  // low 16 bits of the source are dropped
        {0, 0, 0xFFFF, 0x3FFFC0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMorletMng::BuildOptionWord(c.source, c.attempt, c.extension), c.word) << c.attempt;
}

TEST(MorletTest, SessionLifecycle)
{
    FakeTransport fake;
    CapturedLog log;
    TransportConnectData data = Connect("192.0.2.1");
    {
        // The inner scope destroys the binding while the fake is still alive, so that the end of
        // the session can be checked afterwards.
        CMorletMng morlet;
        EXPECT_TRUE(morlet.ResponseExpected());
        // Without a session the binding answers 1 by itself, and the fake sees no command.
        EXPECT_EQ(faketransport::PlainExchange(morlet).code, 1);
        EXPECT_TRUE(fake.Commands().empty());
        EXPECT_TRUE(log.Contains("Initialize not called:hmorlet=(nil), hdll=(nil)."));

        ASSERT_TRUE(morlet.Initialize(&data, 0x20003, "print", "GetStatus"));
        // A second call on an open session succeeds and is logged, but opens nothing new: the fake
        // still counts one session.
        ASSERT_TRUE(morlet.Initialize(&data, 0x20003, "print", "GetStatus"));
        EXPECT_TRUE(log.Contains("CMorletMng::Initialize called more than once."));
        EXPECT_TRUE(log.Contains("CMorletMng::Initialize(conninfo 0X020003 print GetStatus)"));
        auto sessions = fake.Sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].connectionWord, 0x20003u);
        EXPECT_STREQ(sessions[0].connect.address, "192.0.2.1");
        EXPECT_EQ(sessions[0].operation, "GetStatus");

        cmdspec_t spec{};
        cmdspec_t* responses = nullptr;
        uint32_t count = 0;
        const TransportRetryPair retry{5, 7};
        std::snprintf(spec.operation, sizeof spec.operation, "GetStatus");
        // The scripted transport code comes back from SendCommand unchanged.
        fake.On("GetStatus", faketransport::Code(QMORLET_E_TIMEOUT));
        EXPECT_EQ(morlet.SendCommand(&data, &retry, 0x0000000900020000ull, 2, 60, &spec, nullptr, 0, nullptr,
                                     &responses, &count, nullptr, 0),
                  QMORLET_E_TIMEOUT);
        auto commands = fake.Commands();
        ASSERT_EQ(commands.size(), 1u);
        // 60 << 6 is 0xF00, so with attempt 2 the whole word is 0x900020F02.
        EXPECT_EQ(commands[0].option, 0x0000000900020000ull | 2 | (60u << 6));
        EXPECT_EQ(commands[0].retry.retryTiming, 7);
        EXPECT_EQ(commands[0].session, sessions[0].session);
        EXPECT_EQ(commands[0].responseExpectedIn, 1);
    }
    // The destructor closes the session.
    EXPECT_TRUE(fake.Sessions()[0].terminated);
}

TEST(MorletTest, FailedSessionKeepsTheLibraryForTheNextTry)
{
    FakeTransport fake;
    CapturedLog log;
    TransportConnectData data = Connect("192.0.2.1");
    CMorletMng morlet;
    // The library is found but refuses the session, which is a different failure from a missing
    // library.
    fake.state().failInitialize = true;
    EXPECT_FALSE(morlet.Initialize(&data, 1, "media", "StartJob"));
    EXPECT_TRUE(log.Contains("pInitialize() failed."));
    fake.state().failInitialize = false;
    // The same object can try again after a refused session. This succeeds, yet logs an unexpected
    // status, because the object is no longer in its first state.
    EXPECT_TRUE(morlet.Initialize(&data, 1, "media", "StartJob"));
    EXPECT_TRUE(log.Contains("CMorletMng::Initialize unexpected status."));
}

TEST(MorletTest, MissingLibraryOrFunctions)
{
    CapturedLog log;
    TransportConnectData data = Connect("192.0.2.1");
    {
        // Declared first so that it is destroyed last: the folder outlives the location setting
        // that names it, and the setting outlives the binding.
        testsupport::TempDir empty;
        TransportLocation location(empty.Path());
        CMorletMng morlet;
        EXPECT_FALSE(morlet.Initialize(&data, 1, "media", "StartJob"));
        EXPECT_TRUE(log.Contains("LoadLibrary() failed. path[" + (empty.Path() / "libqunbclmorlet.so").string() + "]"));
        uint32_t size = 0;
        cmdspec_t document{};
        // The XML call is static and needs no session, but it depends on the same library lookup
        // and fails with 1 here too.
        EXPECT_EQ(CMorletMng::CreateXMLfromCmdSpec(&document, nullptr, 0, &size, nullptr, 0), 1);
        EXPECT_TRUE(log.Contains("dll load error."));
    }
    {
        TransportLocation location(TransportLocation::Hollow());
        CMorletMng morlet;
        // Opening a session works with Initialize alone. The lack of SendCommand makes the
        // exchange fail, not the session.
        ASSERT_TRUE(morlet.Initialize(&data, 1, "media", "StartJob"));
        EXPECT_EQ(faketransport::PlainExchange(morlet).code, 1);
        EXPECT_TRUE(log.Contains("failed to get procaddress for SendCommand."));

        // Documents held through a library without freeCommandResponse are
        // let go of, with a log line.
        cmdspec_t borrowed{};
        {
            // The filter gives its documents back through the binding when it is destroyed, so it
            // sits in a scope that ends before the binding does.
            CResponseFilter filter;
            filter.AttachResponse(&borrowed, 1, &morlet);
        }
        EXPECT_TRUE(log.Contains("failed to get procaddress for freeCommandResponse."));

        uint32_t size = 0;
        // The library is there this time but the function is not, which gives the same result 1
        // with a different log line.
        EXPECT_EQ(CMorletMng::CreateXMLfromCmdSpec(&borrowed, nullptr, 0, &size, nullptr, 0), 1);
        EXPECT_TRUE(log.Contains("GetProcAddress failed:CreateXMLfromCmdSpec"));
    }
}

// Closing a binding that never loaded anything is harmless and leaves a log line.
TEST(MorletTest, TerminateWithoutLibrary)
{
    CapturedLog log;
    CMorletMng morlet;
    morlet.Terminate();
    EXPECT_TRUE(log.Contains("m_dllHandle is NULL."));
}

TEST(MorletTest, CreatesXmlThroughItsOwnLoad)
{
    FakeTransport fake;
    cmdspec_t document{};
    transport_node_t element{};
    // Gives the element a non-null attribute array while its attribute count stays 0.
    transport_node_t noAttributes[1] = {};
    element.name = const_cast<char*>("ulvo:response");
    element.value = const_cast<char*>("OK");
    element.attributes = noAttributes;
    document.params = &element;
    document.paramCount = 1;
    const TransportNamespace ns{"vxn", "http://example.invalid/ns"};
    uint32_t size = 0;
    // The first call passes no buffer and learns the size, and the second fills a buffer of that
    // size. The size leaves out a terminating null, since one more character in the buffer would
    // break the comparison below.
    ASSERT_EQ(CMorletMng::CreateXMLfromCmdSpec(&document, nullptr, 0, &size, &ns, 1), 0);
    std::string buffer(size, '\0');
    ASSERT_EQ(CMorletMng::CreateXMLfromCmdSpec(&document, buffer.data(), size, &size, &ns, 1), 0);
    EXPECT_EQ(buffer, "<cmd xmlns:vxn=\"http://example.invalid/ns\"><ulvo:response>OK</ulvo:response></cmd>");
}

}  // namespace
