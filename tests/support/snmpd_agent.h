#pragma once

// A net-snmp agent (snmpd) started by a test that answers as one printer on
// 127.0.0.1 and ::1 at an unprivileged port, with its own configuration and
// a private data folder, stopped again with the object. When the test
// process dies the agent gets SIGTERM. A test that uses it lists
// `snmpd_agent` in LIBS of tvl_add_gtest.
//
//   SnmpdAgent agent("tvl-e2e", {"Oxlen SC-P9500", "X3AB001234", "MFG:Oxlen;CMD:ULVO;MDL:SC-P9500;"});
//   if (!SnmpdAgent::Program()) GTEST_SKIP() << "snmpd is not installed";
//   ASSERT_TRUE(agent.Started()) << agent.StartError();

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testsupport {

struct SnmpdPrinter {
    std::string model;     // hrDeviceDescr.1
    std::string serial;    // prtGeneralSerialNumber.1
    std::string deviceId;  // ppmPrinterIEEE1284DeviceId.1
};

inline constexpr const char* kModelOid = ".1.3.6.1.2.1.25.3.2.1.3.1";
inline constexpr const char* kSerialOid = ".1.3.6.1.2.1.43.5.1.1.17.1";
inline constexpr const char* kDeviceIdOid = ".1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

// Where the agent listens: by default 127.0.0.1 and ::1 at a free port.
// Further agents for further printers listen on other loopback addresses
// (127.0.0.2, ...) at the first agent's port, as a search asks every
// address at one port.
struct SnmpdPlace {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: a free one
};

class SnmpdAgent {
public:
    SnmpdAgent(std::string community, SnmpdPrinter printer, SnmpdPlace place = {});
    ~SnmpdAgent();
    SnmpdAgent(const SnmpdAgent&) = delete;
    SnmpdAgent& operator=(const SnmpdAgent&) = delete;

    // The agent's program, when installed.
    static std::optional<std::string> Program();
    // Whether ::1 can be bound on this machine.
    static bool HaveIpv6Loopback();

    bool Started() const { return pid_ > 0; }
    const std::string& StartError() const { return error_; }
    uint16_t Port() const { return port_; }
    bool Ipv6() const { return ipv6_; }

    // The values snmpget reads from the agent ("-Oqv", one per OID), with
    // the private data folder for snmpget's own files.
    std::vector<std::string> Get(const std::string& host, const std::vector<std::string>& oids) const;

private:
    bool StartOnce(const std::string& program);
    void Stop();

    std::string community_;
    SnmpdPrinter printer_;
    SnmpdPlace place_;
    TempDir dir_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    bool ipv6_ = false;
    std::string error_;
};

}  // namespace testsupport
