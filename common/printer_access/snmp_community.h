#pragma once

// The SNMP community of the user's network searches ("SO_SnmpCommunity").
// It opens the printers' management data to whoever knows it, so it is kept
// as a secret: in the desktop's secret service when one answers, otherwise
// in the user's settings file, which only the user may read. It is never
// written to a log.

#include <string>

// False when none is stored (the default community).
bool LoadSnmpCommunity(std::string* community);
// Stores the community; "" stands for the default one.
bool SaveSnmpCommunity(const std::string& community);
