#pragma once

// net-snmp writes its messages (a malformed answer, a missing MIB) to the
// standard error of whatever process it runs in. A library of ours that
// uses net-snmp calls this before its first net-snmp call: from then on the
// messages go into the log of the service libraries instead, and nowhere
// else.

namespace snmplog {

void RouteNetSnmpMessagesToLog();

}  // namespace snmplog
