#pragma once

// A print shop's fleet on loopback: printers of the demo package's model,
// each a simulator of its own at 127.0.0.<n>, all on one port (the
// transport has one port setting for every printer), each with a media
// database of its own; and the program's side of sending the package's
// media to all of them at once, as the add road's last two dialogs leave
// the document and run the engine. Shared by the fleet test and the fleet
// benchmark, which has no test framework: failures come back as text.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/update_send/update_send_engine.h"

class CTVLDoc;
class CPrinterMediaPresenter;

namespace testsupport {
class ChildProcess;
}

namespace fleet {

// The model of the demo package, and the folder of its state in the set.
inline constexpr const char* kModel = "WQ-4400";

struct FleetPrinter {
    std::string address;
    std::string serial;
    std::string mac;
    std::filesystem::path state;
    // The media database as the printer started: every printer its own
    // order and database time, so that a result sent to the wrong printer
    // shows.
    std::vector<std::string> orderBefore;
    int32_t dbTimeBefore = 0;
};

class SimFleet {
public:
    // `demoSet`: a folder written by tvl-demo-media; the printers' states
    // go into `folder`; `binaries` holds tvl-printer-sim.
    SimFleet(std::filesystem::path demoSet, std::filesystem::path folder, std::filesystem::path binaries);
    ~SimFleet();
    SimFleet(const SimFleet&) = delete;
    SimFleet& operator=(const SimFleet&) = delete;

    // Starts `count` printers (at most 200) on fresh copies of the model's
    // state, stopping any running before; false with the cause.
    bool Start(size_t count, std::string& error);
    void Stop();
    // Replaces the fault rules of printer `index` (sim/README.md); they
    // apply from its next request on.
    void SetFaults(size_t index, const std::vector<std::string>& rules) const;

    // The one port of every printer; stays the same across starts once
    // known, so the transport's setting needs writing once.
    uint16_t Port() const { return port_; }
    const std::vector<FleetPrinter>& Printers() const { return printers_; }
    std::filesystem::path Package() const;

private:
    bool StartOnce(size_t count, std::string& error);

    std::filesystem::path demoSet_;
    std::filesystem::path folder_;
    std::filesystem::path binaries_;
    uint16_t port_ = 0;
    std::vector<FleetPrinter> printers_;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> processes_;
};

// The document the update result dialog works on: the first printer read
// and current, the package's media chosen, the other printers registered
// as the update media dialog registers them. One send run at a time.
class FleetSend {
public:
    explicit FleetSend(const SimFleet& fleet);
    ~FleetSend();
    FleetSend(const FleetSend&) = delete;
    FleetSend& operator=(const FleetSend&) = delete;

    // Reads the first printer and the package; false with the cause.
    // `eachKind` 0 chooses all the package's media, else at most that many
    // the first printer lacks and as many it holds, in the package's order.
    bool Prepare(std::string& error, size_t eachKind = 0);
    // One run to its end, the engine started as the dialog starts it; the
    // rows' results, the failure the run ended with in `failure`.
    std::map<unsigned, uint32_t> Run(std::string& failure, unsigned maxParallel = 8);

    // The media sent (the package's keys, in its order).
    const std::vector<std::string>& Chosen() const { return chosen_; }
    // What is wrong with the printers' databases and the program's copies
    // of them after a run: each printer whose row succeeded must hold its
    // own media in its own order, the package's media after them (the ones
    // it held in their places), every sent archive as sent; the program's
    // copy of row i must be printer i's (`failedRows` too, whatever they
    // hold). Empty when all is right.
    std::vector<std::string> Check(const std::vector<unsigned>& failedRows = {}) const;

private:
    const SimFleet& fleet_;
    std::unique_ptr<CTVLDoc> document_;
    std::vector<std::string> chosen_;
    // Media key and the file the run sent for it, of the last run.
    std::vector<std::pair<std::string, std::string>> sent_;
};

}  // namespace fleet
