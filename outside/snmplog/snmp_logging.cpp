#include "outside/snmplog/snmp_logging.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <mutex>
#include <string>

#include "platform/module_loader.h"
#include "src/shared/comlib_log.h"

namespace snmplog {

namespace {

// Each library that uses net-snmp carries its own copy of this code, but
// net-snmp's state is one per process: what was set up is asked of it.
std::once_flag g_routed;

int WriteToLog(int, int, void* serverArgument, void*)
{
    const auto* message = static_cast<const snmp_log_message*>(serverArgument);
    if (message == nullptr || message->msg == nullptr) return SNMPERR_SUCCESS;
    std::string text(message->msg);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return SNMPERR_SUCCESS;
    const wchar_t level = message->priority <= LOG_ERR ? L'e' : message->priority >= LOG_DEBUG ? L'd' : L'i';
    COMLIB_LOG(level, static_cast<uint32_t>(message->priority), "net-snmp: %s", text.c_str());
    return SNMPERR_SUCCESS;
}

}  // namespace

void RouteNetSnmpMessagesToLog()
{
    std::call_once(g_routed, [] {
        // Another library of the process may have routed them already; a
        // second route would log every message twice.
        if (snmp_count_callbacks(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING) > 0) return;
        // net-snmp keeps calling this code for the rest of the process, also
        // after its library's caller has unloaded it.
        platform::PinModule(reinterpret_cast<const void*>(&WriteToLog));
        snmp_disable_log();
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, &WriteToLog, nullptr);
    });
}

}  // namespace snmplog
