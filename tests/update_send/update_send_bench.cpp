// A print shop's fleet: the demo package's media sent at once to 1, 8 and
// 32 printers of its model, each a simulator of its own on loopback, through
// the update result dialog's engine (a pool of 8 workers) as the dialog
// runs it. Each time stands beside one printer's time of the same run
// ("x_one_printer"; the targets are 1.5 for 8 printers and 5 for 32), and
// after every run each printer's database is checked to hold exactly its
// own result; a run that loses or mixes up a result fails the benchmark.
//
// Every media is a job of its own, and the printer's completion check waits
// its poll interval once per job: one printer's time is mostly those waits,
// which printers sent to at the same time wait side by side. The printers
// are started afresh (and not timed) before each run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/program_libraries.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "tests/support/child_process.h"
#include "tests/update_send/sim_fleet.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Environment {
    fs::path folder;
    fs::path binaries = fs::path(TVL_BINARY_DIR) / "bin";
    std::unique_ptr<fleet::SimFleet> printers;
    bool portWritten = false;
    std::optional<double> onePrinterSeconds;
    std::string setupFailure;  // every run fails with it when not empty

    Environment()
    {
        SetProgramLibraryFolderForTesting(binaries);
        folder = platform::MakeUniqueTempFolder("tvl-bench-update-send-").value();
        SetDataFolderForTesting(folder / "data");
        for (const auto& [name, sub] : {std::pair{"TVL_USER_DATA_DIR", "user-data"},
                                        {"TVL_COMMON_DATA_DIR", "common-data"}, {"TVL_CONFIG_HOME", "config"},
                                        {"TVL_MACHINE_CONFIG_DIR", "machine"}, {"TVL_LOCK_DIR", "locks"},
                                        {"TMPDIR", "tmp"}}) {
            fs::create_directories(folder / sub);
            setenv(name, (folder / sub).c_str(), 1);
        }
        testsupport::ChildProcess maker;
        if (!maker.Start({(binaries / "tvl-demo-media").string(), "--out", (folder / "demo").string()}, false) ||
            maker.Wait() != 0) {
            setupFailure = "tvl-demo-media did not write the demo media set";
        }
        printers = std::make_unique<fleet::SimFleet>(folder / "demo", folder / "printers", binaries);
    }
    ~Environment()
    {
        printers.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // `count` printers started on fresh states, the transport pointed at
    // their port.
    bool Start(size_t count, std::string& error)
    {
        if (!setupFailure.empty()) {
            error = setupFailure;
            return false;
        }
        const uint16_t before = printers->Port();
        if (!printers->Start(count, error)) return false;
        if (!portWritten || printers->Port() != before) {
            platform::SettingsStore settings(folder / "config" / "user.ini", folder / "machine" / "machine.ini");
            settings.WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Transport", "Port",
                                printers->Port());
            portWritten = true;
        }
        return true;
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

// CPU seconds of this process so far: the program's own work, which a busy
// machine's wall time hides.
double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct RunOutcome {
    double seconds = 0;
    double cpuSeconds = 0;
    std::string failure;  // empty when every printer holds its own result
};

// Sends the package to `count` fresh printers and checks what each holds.
RunOutcome SendOnce(size_t count, unsigned pool)
{
    RunOutcome outcome;
    if (!Env().Start(count, outcome.failure)) return outcome;
    fleet::FleetSend send(*Env().printers);
    if (!send.Prepare(outcome.failure)) return outcome;

    const double cpuBefore = OwnCpuSeconds();
    const Clock::time_point start = Clock::now();
    const std::map<unsigned, uint32_t> results = send.Run(outcome.failure, pool);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.cpuSeconds = OwnCpuSeconds() - cpuBefore;
    if (!outcome.failure.empty()) return outcome;

    if (results.size() != count) {
        outcome.failure = std::to_string(results.size()) + " results for " + std::to_string(count) + " printers";
        return outcome;
    }
    for (const auto& [row, state] : results) {
        if (state != update_send::kStateSuccess) {
            outcome.failure = "row " + std::to_string(row) + " ended with state " + std::to_string(state);
            return outcome;
        }
    }
    const std::vector<std::string> faults = send.Check();
    if (!faults.empty()) outcome.failure = faults.front() + " (" + std::to_string(faults.size()) + " faults)";
    return outcome;
}

// One printer's time, the peer of every fleet's: measured once per process.
std::optional<double> OnePrinterSeconds(benchmark::State& state)
{
    if (!Env().onePrinterSeconds) {
        const RunOutcome one = SendOnce(1, 8);
        if (!one.failure.empty()) {
            state.SkipWithError(("one printer: " + one.failure).c_str());
            return std::nullopt;
        }
        Env().onePrinterSeconds = one.seconds;
    }
    return Env().onePrinterSeconds;
}

void BM_SendToFleet(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const auto pool = static_cast<unsigned>(state.range(1));
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        const RunOutcome run = SendOnce(count, pool);
        if (!run.failure.empty()) {
            state.SkipWithError(run.failure.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        cpu += run.cpuSeconds;
        if (count == 1 && pool == 8 && !Env().onePrinterSeconds) Env().onePrinterSeconds = run.seconds;
    }
    if (state.error_occurred() || state.iterations() == 0) return;
    const double iterations = static_cast<double>(state.iterations());
    const std::optional<double> one = OnePrinterSeconds(state);
    if (!one) return;
    state.counters["printers"] = benchmark::Counter(static_cast<double>(count));
    state.counters["one_printer_ms"] = benchmark::Counter(*one * 1000);
    state.counters["x_one_printer"] = benchmark::Counter(total / iterations / *one);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000 / iterations);
    // Printers beyond the pool wait for a worker: the rounds are the floor
    // of x_one_printer.
    state.counters["pool_rounds"] = benchmark::Counter(static_cast<double>((count + pool - 1) / pool));
    if (count == 8) state.counters["target"] = benchmark::Counter(1.5);
    if (count == 32) state.counters["target"] = benchmark::Counter(5);
}
BENCHMARK(BM_SendToFleet)
    ->ArgNames({"printers", "pool"})
    ->Args({1, 8})
    ->Args({8, 8})
    ->Args({32, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
