#include "tests/support/demo_setup.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// The set-up writes the media set, starts the printers and waits for their
// agents to answer.
constexpr auto kReadyTime = std::chrono::seconds(180);

}  // namespace

DemoSetup::DemoSetup(const std::filesystem::path& folder)
{
    std::vector<std::string> argv;
    // The set-up and its printers end with this process, should it die
    // without stopping them.
    if (HaveCommand("setpriv")) argv = {"setpriv", "--pdeathsig", "TERM"};
    argv.push_back((SourceFolder() / "scripts" / "demo_setup.sh").string());
    argv.insert(argv.end(), {"--build-dir", BinaryFolder().parent_path().string(), "--folder", folder.string()});
    if (!process_.Start(argv)) {
        error_ = "scripts/demo_setup.sh cannot be started";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kReadyTime;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        const std::optional<std::string> line = left.count() > 0 ? process_.ReadLine(left) : std::nullopt;
        if (!line) {
            error_ += "the set-up ended or stalled before it was ready (its errors are on the standard error)";
            process_.Stop();
            return;
        }
        if (*line == "ready") break;
        error_ += *line + "\n";
    }
    if (!ReadFiles(folder)) {
        process_.Stop();
        return;
    }
    error_.clear();
    started_ = true;
}

DemoSetup::~DemoSetup()
{
    process_.Stop();
}

bool DemoSetup::ReadFiles(const std::filesystem::path& folder)
{
    std::ifstream environment(folder / "environment");
    std::string line;
    while (std::getline(environment, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        environment_.push_back(std::make_unique<ScopedEnv>(line.substr(0, equals), line.substr(equals + 1)));
    }
    std::ifstream printers(folder / "printer-list");
    while (std::getline(printers, line)) {
        std::istringstream fields(line);
        DemoSetupPrinter printer;
        std::string state;
        fields >> printer.name >> printer.model >> printer.address >> printer.serial >> std::ws;
        std::getline(fields, state);
        printer.state = state;
        if (!state.empty()) printers_.push_back(std::move(printer));
    }
    std::ifstream package(folder / "package");
    std::getline(package, line);
    package_ = line;
    line.clear();
    std::ifstream measurements(folder / "measurements");
    std::getline(measurements, line);
    measurements_ = line;
    if (environment_.empty() || printers_.empty() || package_.empty() || measurements_.empty()) {
        error_ += "the set-up's files in " + folder.string() + " are incomplete";
        return false;
    }
    return true;
}

std::vector<const DemoSetupPrinter*> DemoSetup::PrintersOf(const std::string& model) const
{
    std::vector<const DemoSetupPrinter*> found;
    for (const DemoSetupPrinter& printer : printers_)
        if (printer.model == model) found.push_back(&printer);
    return found;
}

}  // namespace testsupport
