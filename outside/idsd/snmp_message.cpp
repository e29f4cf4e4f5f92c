/*
 * Encodes and decodes the search's SNMPv2c messages; net-snmp does no sending here.
 * BuildPrinterRequest asks for three objects in one GET, and ReadPrinterAnswer accepts a datagram
 * only as the response to that request, so both must be given the same request id and community.
 * Both take g_snmpMutex around the library's message code, so searches on different threads can
 * use them.
 */
#include "outside/idsd/snmp_message.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmp_impl.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "outside/snmplog/snmp_logging.h"

namespace idsd {

namespace {

const oid kModelOid[] = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3, 1};
const oid kSerialOid[] = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 17, 1};
const oid kDeviceIdOid[] = {1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1};

// The library's message code keeps a little global state (id counters, its
// lazy initialisation); one search thread at a time goes through it.
std::mutex g_snmpMutex;

// Frees the PDU together with its variables on every return path.
struct PduDeleter {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};
using PduPtr = std::unique_ptr<netsnmp_pdu, PduDeleter>;

// The length counts too: a longer identifier that merely begins with the expected one does not
// match.
template <size_t N>
bool IsOid(const netsnmp_variable_list* variable, const oid (&expected)[N])
{
    return snmp_oid_compare(variable->name, variable->name_length, expected, N) == 0;
}

}  // namespace

std::vector<uint8_t> BuildPrinterRequest(int32_t requestId, std::string_view community)
{
    // A device's malformed answer makes net-snmp complain; not on the
    // standard error of the program that searches.
    snmplog::RouteNetSnmpMessagesToLog();
    std::lock_guard<std::mutex> guard(g_snmpMutex);
    PduPtr pdu(snmp_pdu_create(SNMP_MSG_GET));
    if (!pdu) return {};
    pdu->version = SNMP_VERSION_2c;
    pdu->reqid = requestId;
    pdu->msgid = requestId;
    snmp_add_null_var(pdu.get(), kModelOid, std::size(kModelOid));
    snmp_add_null_var(pdu.get(), kSerialOid, std::size(kSerialOid));
    snmp_add_null_var(pdu.get(), kDeviceIdOid, std::size(kDeviceIdOid));

    // This session is never opened; it only carries the version and community to snmp_build.
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    std::string name(community);
    session.community = reinterpret_cast<u_char*>(name.data());
    session.community_len = name.size();

    // Encoded backwards from the end of the buffer.
    size_t capacity = 512 + name.size();
    // snmp_build may reallocate the buffer, so it must come from malloc, and the pointer and
    // capacity are valid only as the call leaves them.
    auto* buffer = static_cast<u_char*>(std::malloc(capacity));
    if (buffer == nullptr) return {};
    size_t used = 0;
    std::vector<uint8_t> message;
    // The message is the last used bytes: with a capacity of 518 and 80 used, it starts at offset
    // 438. On failure the result stays empty.
    if (snmp_build(&buffer, &capacity, &used, &session, pdu.get()) == 0 && used <= capacity)
        message.assign(buffer + capacity - used, buffer + capacity);
    std::free(buffer);
    return message;
}

std::optional<PrinterAnswer> ReadPrinterAnswer(const uint8_t* message, size_t length, int32_t requestId,
                                               std::string_view community)
{
    if (message == nullptr || length == 0) return std::nullopt;
    // The parser takes writable memory, so it works on a copy of the caller's bytes.
    std::vector<u_char> data(message, message + length);
    snmplog::RouteNetSnmpMessagesToLog();
    std::lock_guard<std::mutex> guard(g_snmpMutex);

    u_char name[256];
    size_t nameLength = sizeof name;
    long version = -1;
    size_t left = data.size();
    u_char* body = snmp_comstr_parse(data.data(), &left, name, &nameLength, &version);
    if (body == nullptr || version != SNMP_VERSION_2c) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(name), nameLength) != community) return std::nullopt;

    PduPtr pdu(snmp_pdu_create(SNMP_MSG_RESPONSE));
    if (!pdu) return std::nullopt;
    pdu->version = SNMP_VERSION_2c;
    if (snmp_pdu_parse(pdu.get(), body, &left) != 0) return std::nullopt;
    // The request id keeps a late answer to an earlier search from being taken for one to this
    // search.
    if (pdu->command != SNMP_MSG_RESPONSE || pdu->reqid != requestId || pdu->errstat != SNMP_ERR_NOERROR)
        return std::nullopt;

    PrinterAnswer answer;
    bool any = false;
    for (const netsnmp_variable_list* variable = pdu->variables; variable != nullptr;
         variable = variable->next_variable) {
        // In version 2c an object the device lacks comes back as a marker of another type, so only
        // that value is skipped.
        if (variable->type != ASN_OCTET_STR || variable->val.string == nullptr) continue;
        std::string value(reinterpret_cast<const char*>(variable->val.string), variable->val_len);
        // A value ends at its first NUL, as the texts of the record do.
        value.resize(std::strlen(value.c_str()));
        std::string* target = nullptr;
        // Matched by identifier, not by position, so the order of the values does not matter.
        if (IsOid(variable, kModelOid)) target = &answer.model;
        else if (IsOid(variable, kSerialOid)) target = &answer.serial;
        else if (IsOid(variable, kDeviceIdOid)) target = &answer.deviceId;
        if (target == nullptr) continue;
        *target = std::move(value);
        any = true;
    }
    // An agent that has none of the three values, such as another kind of device reached by a
    // broadcast, is not reported.
    if (!any) return std::nullopt;
    return answer;
}

}  // namespace idsd
