#include "tests/support/tinyproxy.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

bool TinyProxy::Available()
{
    return HaveCommand("tinyproxy");
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password) : port_(FreeLoopbackPort())
{
    const std::filesystem::path config = dir_ / "tinyproxy.conf";
    std::ofstream out(config);
    out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n";
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    out << "LogLevel Info\nLogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\n"
        << "PidFile \"" << (dir_ / "tinyproxy.pid").string() << "\"\n";
    out.close();
    // In the foreground, so that the child is tinyproxy itself.
    if (!process_.Start({"tinyproxy", "-d", "-c", config.string()}, false)) {
        throw std::runtime_error("cannot start tinyproxy");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!AcceptsConnections(port_)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("tinyproxy does not listen");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string TinyProxy::Log() const
{
    std::error_code error;
    if (!std::filesystem::exists(dir_ / "tinyproxy.log", error)) return {};
    return ReadFile(dir_ / "tinyproxy.log");
}

}  // namespace testsupport
