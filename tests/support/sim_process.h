#pragma once

// The printer simulator (tvl-printer-sim) as a child process of a test, and
// the transport settings that point this process at it. A test that uses
// them lists `sim_process` in LIBS and `tvl-printer-sim qunbclmorlet` in
// DEPENDS of tvl_add_gtest.
//
//   testsupport::SimProcess printer;                  // default state, TCP
//   ASSERT_TRUE(printer.Started()) << printer.StartError();
//   testsupport::TransportSettingsScope settings(printer.Port());
//   PrinterConnectInfo connect = printer.Connect();
//   ... run service functions or sequences against `connect` ...
//   printer.SetFaults({"SendData ng Suspended times=1"});

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/shared/printer_connect_info.h"
#include "tests/support/test_support.h"

namespace testsupport {

struct SimOptions {
    // State folder the printer uses and writes to; empty: a private copy of
    // the default state (sim/default_state), see SimProcess::State().
    std::filesystem::path state;
    bool pty = false;                       // a pseudo-terminal instead of TCP
    std::string bind = "127.0.0.1";         // TCP address ("::1" for IPv6)
    std::vector<std::string> faults;        // --fault rules, fixed for the run
    bool wireLog = false;                   // keep every document (WireLog())
    std::vector<std::string> extraArguments;
};

class SimProcess {
public:
    // Starts the printer and waits (up to 10 s) until it listens.
    explicit SimProcess(SimOptions options = {});
    // Stops it (SIGTERM; SIGKILL when it does not end within 5 s).
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& StartError() const { return error_; }
    uint16_t Port() const { return port_; }
    const std::string& Device() const { return device_; }       // with pty
    const std::string& Address() const { return options_.bind; }
    const std::filesystem::path& State() const { return state_; }
    std::filesystem::path WireLog() const { return logDir_->Path() / "wire"; }

    // Replaces the rules of the printer's control file; they apply from the
    // next request on.
    void SetFaults(const std::vector<std::string>& rules) const;
    void Stop();

    // A connect record for this printer: port type 1 or 2 for TCP, 3 for the
    // pseudo-terminal; retry count 0.
    PrinterConnectInfo Connect() const;

    static std::filesystem::path Program();       // build/bin/tvl-printer-sim
    static std::filesystem::path DefaultState();  // sim/default_state in the source tree
    // Copies the default state into `folder` (created when missing).
    static void CopyDefaultState(const std::filesystem::path& folder);

private:
    SimOptions options_;
    std::unique_ptr<TempDir> ownState_;
    std::unique_ptr<TempDir> logDir_;
    std::filesystem::path state_;
    int pid_ = -1;
    int stdinFd_ = -1;
    uint16_t port_ = 0;
    std::string device_;
    std::string error_;
};

// Points this process's transport at `port` with short waits, through a
// private machine settings file (TVL_MACHINE_CONFIG_DIR) for the object's
// lifetime. Defaults here: connect 2000 ms, answer and data 5000 ms, device
// resync 300 ms.
class TransportSettingsScope {
public:
    explicit TransportSettingsScope(uint16_t port);
    // Any other transport setting ("AnswerTimeoutMs", "MaxDataBytes", ...).
    void Set(const std::string& name, uint32_t value) const;
    // The folder of the private settings files, for a test that sets more
    // than the transport's values in them.
    const std::filesystem::path& Folder() const { return dir_.Path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace testsupport
