/*
 * Fetches one value from one SNMP agent and returns its bytes as the device ID. The settings are
 * read afresh on each call, then a session is opened for a single version 1 GET and closed again.
 * The call blocks for up to the time-out, and the caller's string is written only when a usable
 * octet string came back.
 */
#include "outside/device/snmp_device_id.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "outside/snmplog/snmp_logging.h"
#include "platform/settings.h"

namespace device {

namespace {

constexpr const char* kDeviceSettingsKey = "Software\\Oxlen\\Tavolin\\Device";
constexpr const char* kProductKey = "Software\\Oxlen\\Tavolin";
const oid kDeviceIdOid[] = {1, 3, 6, 1, 4, 1, 2699, 1, 2, 1, 2, 1, 1, 3, 1};

}  // namespace

bool ReadSnmpDeviceId(const std::string& address, std::string* deviceId)
{
    if (address.empty() || address.find_first_of(" /") != std::string::npos) return false;
    const platform::SettingsStore store = platform::SettingsStore::Default();
    uint32_t port = 161;
    // A value out of range is ignored, not clamped: 70000 leaves 161 in place.
    if (auto value = store.ReadDword(platform::Hive::LocalMachine, kDeviceSettingsKey, "SnmpPort");
        value && *value >= 1 && *value <= 65535)
        port = *value;
    uint32_t timeoutMs = 3000;
    if (auto value = store.ReadDword(platform::Hive::LocalMachine, kDeviceSettingsKey, "SnmpTimeoutMs");
        value && *value >= 1 && *value <= 60000)
        timeoutMs = *value;
    std::string community = "public";
    if (auto value = store.ReadString(platform::Hive::CurrentUser, kProductKey, "SO_SnmpCommunity");
        value && !value->empty())
        community = *value;

    // net-snmp is used without its initialisation of the whole library:
    // that would read MIB files (numeric identifiers need none) and report
    // each missing one on the standard error.
    snmplog::RouteNetSnmpMessagesToLog();
    const bool v6 = address.find(':') != std::string::npos;
    // The brackets keep an IPv6 address's own colons apart from the one before the port.
    const std::string peer = (v6 ? "udp6:[" + address + "]" : "udp:" + address) + ":" + std::to_string(port);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    settings.peername = const_cast<char*>(peer.c_str());
    settings.community = reinterpret_cast<u_char*>(community.data());
    settings.community_len = community.size();
    // net-snmp counts in microseconds, so 3000 ms becomes 3000000; without retries this is the
    // whole wait.
    settings.timeout = static_cast<long>(timeoutMs) * 1000;
    settings.retries = 0;
    void* session = snmp_sess_open(&settings);
    if (session == nullptr) return false;

    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(request, kDeviceIdOid, OID_LENGTH(kDeviceIdOid));
    netsnmp_pdu* response = nullptr;
    bool found = false;
    // The call takes over the request, which is why only the response is freed below.
    if (snmp_sess_synch_response(session, request, &response) == STAT_SUCCESS && response != nullptr &&
        response->errstat == SNMP_ERR_NOERROR) {
        const netsnmp_variable_list* value = response->variables;
        if (value != nullptr && value->type == ASN_OCTET_STR && value->val.string != nullptr) {
            // The length comes from val_len, as an octet string need not end in a NUL.
            deviceId->assign(reinterpret_cast<const char*>(value->val.string), value->val_len);
            found = true;
        }
    }
    if (response != nullptr) snmp_free_pdu(response);
    snmp_sess_close(session);
    return found;
}

}  // namespace device
