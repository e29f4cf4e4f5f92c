#pragma once

// tinyproxy on loopback, started by a test from a configuration of its own
// and stopped with the object: the proxy a user would put between the
// program and the internet.

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace testsupport {

class TinyProxy {
public:
    // False when tinyproxy is not installed.
    static bool Available();
    // With a user name the proxy asks for Basic authentication: it answers a
    // request without credentials with 407 and one with wrong credentials
    // with 401, for a tunnel as for a forwarded request. Without one it is
    // open: it forwards and tunnels for anyone. Throws when it cannot start.
    TinyProxy(const std::string& user = {}, const std::string& password = {});
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Its log so far (it names each request it got, "CONNECT localhost:…").
    std::string Log() const;

private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

}  // namespace testsupport
