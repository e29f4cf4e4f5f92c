#pragma once

// The demo's own set-up (scripts/demo_setup.sh) for a test: the printers of
// the demo set on loopback with their search agents, the maker's package
// filed, and the program's settings and folders of the set-up's own, as
// scripts/demo.sh opens the windows on them. Once ready, this process runs
// with the set-up's environment (settings, data, lock, runtime and
// temporary folders), so the program a test drives in-process sees what a
// newcomer's sees; the environment is restored and the printers end with
// the object. A test that uses it lists `demo_setup` in LIBS and depends on
// tvl-printer-sim and tvl-demo-media.
//
//   testsupport::DemoSetup setup(dir / "demo");
//   ASSERT_TRUE(setup.Started()) << setup.StartError();
//   const DemoSetupPrinter& master = *setup.PrintersOf("WQ-4400").front();

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace testsupport {

struct DemoSetupPrinter {
    std::string name;  // its state folder's name
    std::string model;
    std::string address;
    std::string serial;
    std::filesystem::path state;  // the simulator's state folder
};

class DemoSetup {
public:
    // Sets up in `folder` (made when missing) and waits until it is ready.
    explicit DemoSetup(const std::filesystem::path& folder);
    ~DemoSetup();
    DemoSetup(const DemoSetup&) = delete;
    DemoSetup& operator=(const DemoSetup&) = delete;

    bool Started() const { return started_; }
    // What the set-up said when it failed.
    const std::string& StartError() const { return error_; }

    const std::vector<DemoSetupPrinter>& Printers() const { return printers_; }
    // The printers of one model, in the set-up's order.
    std::vector<const DemoSetupPrinter*> PrintersOf(const std::string& model) const;
    // The maker's package, as filed in the package store.
    const std::filesystem::path& Package() const { return package_; }
    // The folder of the colour chart's measurement files (chart-source.txt,
    // chart-destination.txt).
    const std::filesystem::path& Measurements() const { return measurements_; }

private:
    bool ReadFiles(const std::filesystem::path& folder);

    ChildProcess process_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
    std::vector<DemoSetupPrinter> printers_;
    std::filesystem::path package_;
    std::filesystem::path measurements_;
    bool started_ = false;
    std::string error_;
};

}  // namespace testsupport
