// The search library's request and its reading of answers, which come from
// the network: only a well-formed answer to our request counts.

#include "outside/idsd/snmp_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmp_impl.h>
// clang-format on

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "outside/idsd/printer_search.h"

namespace {

using idsd::ReadPrinterAnswer;

// The three values a request asks for. Their order matters: TheRequestAsksForTheThreeValues
// compares the names of the request with kModel, kSerial and kDeviceId in just this sequence.
const std::vector<oid> kModel = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3, 1};
const std::vector<oid> kSerial = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1};
const std::vector<oid> kDeviceId = {1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1};

struct Variable {
    std::vector<oid> name;
    u_char type;
    std::string value;
};

// The defaults make an answer that Read accepts: request ID 4242 and community "tvl" are the very
// values Read passes on. A test changes single fields, so a refusal can be put down to the changed
// field.
struct Answer {
    long version = SNMP_VERSION_2c;
    std::string community = "tvl";
    int command = SNMP_MSG_RESPONSE;
    long requestId = 4242;
    long errorStatus = 0;
    std::vector<Variable> variables = {{kModel, ASN_OCTET_STR, "Oxlen SC-P9500"},
                                       {kSerial, ASN_OCTET_STR, "X3AB001234"},
                                       {kDeviceId, ASN_OCTET_STR, "CMD:ULVO;MDL:SC-P9500;"}};
};

// An agent's message, encoded by the SNMP library itself.
std::vector<uint8_t> Encode(const Answer& answer)
{
    netsnmp_pdu* pdu = snmp_pdu_create(answer.command);
    pdu->version = answer.version;
    pdu->reqid = answer.requestId;
    pdu->msgid = answer.requestId;
    pdu->errstat = answer.errorStatus;
    // An agent's answer carries the community itself (freed with the PDU).
    pdu->community = reinterpret_cast<u_char*>(strdup(answer.community.c_str()));
    pdu->community_len = answer.community.size();
    for (const Variable& variable : answer.variables) {
        snmp_pdu_add_variable(pdu, variable.name.data(), variable.name.size(), variable.type,
                              variable.value.data(), variable.value.size());
    }
    // The session is never opened, so nothing is sent. It only hands snmp_build the version and
    // the community to encode with.
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = answer.version;
    // The session holds a plain non-const pointer, so it gets a writable copy, which has to
    // outlive the snmp_build call.
    std::string community = answer.community;
    session.community = reinterpret_cast<u_char*>(community.data());
    session.community_len = community.size();
    size_t capacity = 4096;
    // snmp_build takes the buffer and its capacity by address because it may reallocate them. The
    // buffer must therefore come from malloc and be released with free, through the pointer as it
    // stands after the call.
    auto* buffer = static_cast<u_char*>(std::malloc(capacity));
    size_t used = 0;
    std::vector<uint8_t> message;
    // The library encodes from the end of the buffer backwards, so the message is the last `used`
    // bytes: with a capacity of 4096 and 100 bytes used, it is bytes 3996 to 4095. If encoding
    // fails the result stays empty, which callers have to check.
    if (snmp_build(&buffer, &capacity, &used, &session, pdu) == 0)
        message.assign(buffer + capacity - used, buffer + capacity);
    std::free(buffer);
    snmp_free_pdu(pdu);
    return message;
}

// Reads a message as the answer to request 4242 of community "tvl". A test that needs a mismatch
// changes the message, not these two.
std::optional<idsd::PrinterAnswer> Read(const std::vector<uint8_t>& message)
{
    return ReadPrinterAnswer(message.data(), message.size(), 4242, "tvl");
}

TEST(SnmpMessageTest, ReadsTheThreeValuesOfAnAnswer)
{
    auto answer = Read(Encode(Answer()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->model, "Oxlen SC-P9500");
    EXPECT_EQ(answer->serial, "X3AB001234");
    EXPECT_EQ(answer->deviceId, "CMD:ULVO;MDL:SC-P9500;");
}

// One usable value is enough for an answer to count. A missing object, a value of the wrong type
// and a name that was not asked for leave their fields empty without spoiling the rest, and the
// values may come in another order than requested.
TEST(SnmpMessageTest, TakesWhatAnAgentHasAndCutsAtNul)
{
    // For ASN_INTEGER the library takes the bytes of a long, so the value string below is filled
    // with exactly sizeof number raw bytes.
    const long number = 1234;
    Answer partial;
    // The explicit length of 16 is 9 characters, the NUL and 6 more. Without it the string would
    // end at the NUL, and the message would carry nothing to cut.
    partial.variables = {{kDeviceId, ASN_OCTET_STR, std::string("CMD:ULVO;\0hidden", 16)},
                         {kModel, SNMP_NOSUCHOBJECT, ""},
                         {{1, 3, 6, 1, 2, 1, 1, 1, 0}, ASN_OCTET_STR, "some other value"},
                         {kSerial, ASN_INTEGER, std::string(reinterpret_cast<const char*>(&number), sizeof number)}};
    auto answer = Read(Encode(partial));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->deviceId, "CMD:ULVO;");
    EXPECT_EQ(answer->model, "");
    EXPECT_EQ(answer->serial, "");
}

TEST(SnmpMessageTest, RefusesEverythingButAnAnswerToOurRequest)
{
    struct Case {
        const char* name;
        Answer answer;
    };
    // The size has to match the indexes filled in below. Each case starts as the acceptable
    // default answer and then has one field spoiled.
    std::vector<Case> cases(7);
    cases[0].name = "another request";
    cases[0].answer.requestId = 4243;
    cases[1].name = "another community";
    cases[1].answer.community = "public";
    cases[2].name = "an error status";
    cases[2].answer.errorStatus = SNMP_ERR_GENERR;
    cases[3].name = "SNMPv1";
    cases[3].answer.version = SNMP_VERSION_1;
    cases[4].name = "a request, not an answer";
    cases[4].answer.command = SNMP_MSG_GET;
    cases[5].name = "no value of ours";
    cases[5].answer.variables = {{{1, 3, 6, 1, 2, 1, 1, 1, 0}, ASN_OCTET_STR, "sysDescr"}};
    cases[6].name = "only missing values";
    // Unlike the partial answer in the test above, no variable here has a usable value, so there
    // is nothing to report.
    cases[6].answer.variables = {{kModel, SNMP_NOSUCHINSTANCE, ""}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> message = Encode(c.answer);
        // An empty message is refused too, so a failed encoding would let the case pass for the
        // wrong reason.
        ASSERT_FALSE(message.empty()) << c.name;
        EXPECT_FALSE(Read(message)) << c.name;
    }
}

// Every cut of an answer, and bytes flipped all through it, are read
// without harm (the sanitizer builds watch the reads).
TEST(SnmpMessageTest, BrokenMessagesAreRefusedSafely)
{
    const std::vector<uint8_t> whole = Encode(Answer());
    ASSERT_FALSE(whole.empty());
    for (size_t length = 0; length < whole.size(); ++length) {
        // Each cut gets a vector of its own of exactly that length, so a read past the end leaves
        // the allocation and a sanitizer can see it. The loop covers length 0 and stops one byte
        // short of the whole message.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(ReadPrinterAnswer(cut.data(), cut.size(), 4242, "tvl")) << length;
    }
    for (size_t at = 0; at < whole.size(); ++at) {
        // The result is not checked, because some replacements leave a valid answer: the error
        // status is a 0x00 byte already, and 0x7F inside the model is just another character.
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::vector<uint8_t> flipped = whole;
            flipped[at] = value;
            (void)ReadPrinterAnswer(flipped.data(), flipped.size(), 4242, "tvl");
        }
    }
    // A null pointer has to be refused even when the length claims ten bytes.
    EXPECT_FALSE(ReadPrinterAnswer(nullptr, 10, 4242, "tvl"));
}

// The request is decoded with the SNMP library's own parser in two steps: first the version and
// community, then the PDU that follows them.
TEST(SnmpMessageTest, TheRequestAsksForTheThreeValues)
{
    const std::vector<uint8_t> request = idsd::BuildPrinterRequest(77, "tvl-e2e");
    ASSERT_FALSE(request.empty());
    std::vector<u_char> data(request.begin(), request.end());
    u_char community[64];
    // Goes in as the size of the community buffer and comes back as the length of the name, which
    // is why the string below is built with a length.
    size_t communityLength = sizeof community;
    long version = -1;
    // Both parsing steps count this down, so the second gets exactly the bytes the first has left.
    size_t left = data.size();
    u_char* body = snmp_comstr_parse(data.data(), &left, community, &communityLength, &version);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(version, SNMP_VERSION_2c);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(community), communityLength), "tvl-e2e");
    // The command 0 is only a placeholder; parsing replaces it with the one found in the message.
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    ASSERT_EQ(snmp_pdu_parse(pdu, body, &left), 0);
    EXPECT_EQ(pdu->command, SNMP_MSG_GET);
    EXPECT_EQ(pdu->reqid, 77);
    std::vector<std::vector<oid>> names;
    for (netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable)
        names.emplace_back(v->name, v->name + v->name_length);
    EXPECT_THAT(names, ::testing::ElementsAre(kModel, kSerial, kDeviceId));
    snmp_free_pdu(pdu);
}

TEST(SnmpMessageTest, AnswerAddressesAreNumericWithTheirZone)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    // 0xC0, 0x00, 0x02 and 0x07 are 192, 0, 2 and 7. htonl puts them into the network order that
    // sin_addr holds.
    v4.sin_addr.s_addr = htonl(0xC0000207);
    EXPECT_EQ(idsd::AnswerAddressText(reinterpret_cast<sockaddr*>(&v4)), "192.0.2.7");
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    EXPECT_EQ(idsd::AnswerAddressText(reinterpret_cast<sockaddr*>(&v6)), "::1");
    v6.sin6_scope_id = 1;  // the loopback interface
    const std::string scoped = idsd::AnswerAddressText(reinterpret_cast<sockaddr*>(&v6));
    // The zone may be written as the interface's name or as its number, so both spellings are
    // accepted.
    EXPECT_TRUE(scoped == "::1%lo" || scoped == "::1%1") << scoped;
}

}  // namespace
