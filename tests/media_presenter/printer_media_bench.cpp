// Receiving and backing up a 200-media database from the printer simulator
// on loopback, through the real transport, and the steps they are made of:
// the transport alone (every MiniPOP archive received), the archive work
// (each archive expanded; the backup container packed and transformed)
// and the reading of the expanded files (MIT, HMI, HMN; XML and MIT
// parsing).
//
// The whole operations stand beside their floor: what GNU tar needs to
// pack or unpack the same MiniPOP files, plus a loopback HTTP transfer
// (curl from a local server) of the same number of bytes. Each prints its
// time over that floor as "x_floor". The printer's completion check waits
// its poll interval before its first question, once for every job the
// program sends; the batch commands also print "x_floor_beyond_waits",
// their time with those waits taken out over the same floor, which is the
// part the program's own work decides. The /checksum run, which moves no
// media, stands beside the program's bare start instead. The batch
// commands run as the program itself (qunptvl), from the build's folder or
// from $TVL_BENCH_PROGRAM_DIR, so that two builds can be set side by side.
// With $TVL_BENCH_WIRE_LOG naming a folder, the simulator writes every
// request and answer there, to count what goes over the wire.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "src/shared/maker_namespace.h"
#include "tests/support/bench_printer_state.h"
#include "tests/support/child_process.h"
#include "tests/support/mit_builder.h"
#include "tests/support/sim_printer_record.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMediaCount = 200;
constexpr int32_t kEnglish = LANGUAGE_EN;

using benchsupport::BenchMediaKey;
using benchsupport::ReadText;
using benchsupport::WriteText;

std::string Key(int index)
{
    return BenchMediaKey(index);
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program to its end; its exit code (-1 when it could not start).
int RunToEnd(const std::vector<std::string>& argv)
{
    testsupport::ChildProcess child;
    if (!child.Start(argv, false)) return -1;
    return child.Wait();
}

// Seconds of the fastest of three runs of `body`, which must succeed.
template <class Body>
double Fastest(Body&& body)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        if (!body()) throw std::runtime_error("a floor command failed");
        const double seconds = SecondsSince(start);
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// What the same bytes cost without this program: GNU tar packing and
// unpacking the MiniPOP files of the media, and curl fetching as many bytes
// from a local HTTP server.
struct Floor {
    double pack = 0;
    double unpack = 0;
    double transfer = 0;
    uintmax_t bytes = 0;
};

// The simulator on a state folder of 200 media, the transport pointed at it.
struct Environment {
    fs::path folder;
    testsupport::ChildProcess printer;
    testsupport::ChildProcess web;
    int webPort = 0;
    std::map<int, Floor> floors;

    Environment()
    {
        const fs::path binaries = fs::path(TVL_BINARY_DIR) / "bin";
        SetProgramLibraryFolderForTesting(binaries);
        folder = platform::MakeUniqueTempFolder("tvl-bench-printer-media-").value();
        SetDataFolderForTesting(folder / "data");
        // The program's runs keep their folders and locks here too.
        for (const auto& [name, sub] : {std::pair{"TVL_USER_DATA_DIR", "user-data"}, {"TVL_COMMON_DATA_DIR", "common-data"},
                                        {"TVL_CONFIG_HOME", "config"}, {"TVL_LOCK_DIR", "locks"}, {"TMPDIR", "tmp"}}) {
            fs::create_directories(folder / sub);
            setenv(name, (folder / sub).c_str(), 1);
        }
        const fs::path state = folder / "state";
        benchsupport::MakeBenchPrinterState(state, folder / "src", kMediaCount, "Tavolin Printer Simulator",
                                            "SIM0000001");

        std::vector<std::string> simulator = {(binaries / "tvl-printer-sim").string(), "--state", state.string()};
        // Every request and answer into a folder, to count what goes over the wire.
        if (const char* wireLog = std::getenv("TVL_BENCH_WIRE_LOG"); wireLog != nullptr && *wireLog != '\0') {
            simulator.insert(simulator.end(), {"--wire-log", wireLog});
        }
        if (!printer.Start(simulator)) {
            throw std::runtime_error("cannot start the simulator");
        }
        const std::string port = printer.ReadLine().value_or("0");
        setenv("TVL_MACHINE_CONFIG_DIR", folder.c_str(), 1);
        platform::SettingsStore settings(folder / "user.ini", folder / "machine.ini");
        settings.WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Transport", "Port",
                            static_cast<uint32_t>(std::stoul(port)));
    }
    // A maker's package of the printer's model with `count` media the
    // printer does not hold yet (the ones after its own).
    fs::path AddPackage(int count)
    {
        const fs::path package = folder / ("add-" + std::to_string(count) + ".am1x");
        if (fs::exists(package)) return package;
        const fs::path source = folder / ("package-" + std::to_string(count));
        CPopHeader header = benchsupport::BenchPopHeader();
        for (int i = kMediaCount; i < kMediaCount + count; ++i) {
            benchsupport::MakeBenchMedia(i, source / "files",
                                         source / "container" / ("miniPOP_" + benchsupport::BenchMediaGuid(i) + ".tar"));
            benchsupport::ListBenchMedia(header, i);
        }
        benchsupport::WriteBenchIndex(header, source / "container" / "pop-header.xml");
        fs::copy_file(folder / "state" / "media" / "mit_map.xml", source / "container" / "mit_map.xml");
        if (ArchiveMiniPopFiles((source / "container").string(), package.string(), "0301" "9B0A" "03" "01", false) != 0 ||
            TransformPackageForWriting(package.string()) != PackageTransformOutcome::Done) {
            throw std::runtime_error("cannot pack the package");
        }
        return package;
    }

    ~Environment()
    {
        printer.Stop();
        web.Stop();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    static fs::path ProgramFolder()
    {
        const char* other = std::getenv("TVL_BENCH_PROGRAM_DIR");
        return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(TVL_BINARY_DIR) / "bin";
    }
    // Runs the program's batch mode on the simulator; its exit code.
    int Command(const std::string& operation, const fs::path& file) const
    {
        return RunToEnd({(ProgramFolder() / "qunptvl").string(), "-s", operation, "-e", file.string(), "-g",
                         (folder / "batch.log").string(), "-d", "Tavolin Printer Simulator", "-i", "127.0.0.1"});
    }

    // The floor of the first `count` media, measured once.
    const Floor& FloorOf(int count)
    {
        if (auto found = floors.find(count); found != floors.end()) return found->second;
        Floor floor;
        const fs::path work = folder / ("floor-" + std::to_string(count));
        fs::create_directories(work);
        std::vector<std::string> pack = {"tar", "-cf", (work / "files.tar").string(), "-C", (folder / "src").string()};
        for (int i = 0; i < count; ++i) {
            const std::string guid = Key(i).substr(std::char_traits<char>::length(kMediaKeyPrefix));
            pack.push_back(guid);
            floor.bytes += fs::file_size(folder / "state" / "media" / "minipop" / (Key(i) + ".tar"));
        }
        floor.pack = Fastest([&] {
            fs::remove(work / "files.tar");
            return RunToEnd(pack) == 0;
        });
        floor.unpack = Fastest([&] {
            fs::remove_all(work / "out");
            fs::create_directories(work / "out");
            return RunToEnd({"tar", "-xf", (work / "files.tar").string(), "-C", (work / "out").string()}) == 0;
        });
        // As many bytes as the media's archives, in one file.
        const std::string blob = "blob-" + std::to_string(count);
        fs::create_directories(folder / "web");
        fs::copy_file(work / "files.tar", folder / "web" / blob, fs::copy_options::overwrite_existing);
        fs::resize_file(folder / "web" / blob, floor.bytes);
        StartWebServer();
        const std::string url = "http://127.0.0.1:" + std::to_string(webPort) + "/" + blob;
        floor.transfer = Fastest([&] { return RunToEnd({"curl", "-sf", "-o", "/dev/null", url}) == 0; });
        return floors.emplace(count, floor).first->second;
    }

    void StartWebServer()
    {
        if (web.Started()) return;
        webPort = testsupport::FreeLoopbackPort();
        const std::string command = "exec python3 -m http.server --bind 127.0.0.1 --directory '" +
                                    (folder / "web").string() + "' " + std::to_string(webPort) + " 2>/dev/null";
        if (!web.Start({"sh", "-c", command}, false)) throw std::runtime_error("cannot start the HTTP server");
        const std::string probe = "http://127.0.0.1:" + std::to_string(webPort) + "/";
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (RunToEnd({"curl", "-sf", "-o", "/dev/null", probe}) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("the HTTP server does not answer");
    }

    static CPrinterDiscoverData Printer() { return testsupport::SimPrinterRecord(); }
    CPrinterMediaPresenter Presenter(const std::string& name) const
    {
        return CPrinterMediaPresenter(Printer(), (folder / "root").string(), (folder / "root" / name).string(), true,
                                      false);
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void Require(bool condition, benchmark::State& state, const char* what)
{
    if (!condition) state.SkipWithError(what);
}

// CPU seconds of the child processes that have ended so far: the program's
// runs, whose wall time a busy machine stretches.
double ChildCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The completion check's poll interval, which the program leaves at the
// media library's default: waited once before the first status question
// of each job, and the simulator has every job done by then.
constexpr double kCompletionWaitSeconds = 2.0;
// Jobs, and so completion waits, of each command: the backup only
// receives; the restore sends its media as one list; the add sends each
// media as a job of its own.
constexpr int kBackupWaits = 0;
constexpr int kRestoreWaits = 1;

// Times each iteration of `body` and puts the mean beside the floor; with
// `waits` given, also the mean less that many completion waits.
template <class Body>
void AgainstFloor(benchmark::State& state, double floorSeconds, int media, Body&& body,
                  std::optional<int> waits = std::nullopt)
{
    double total = 0;
    const double cpuBefore = ChildCpuSeconds();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        body();
        total += SecondsSince(start);
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double mean = total / iterations;
    if (const double cpu = ChildCpuSeconds() - cpuBefore; cpu > 0) {
        state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000 / iterations);
    }
    state.counters["floor_ms"] = benchmark::Counter(floorSeconds * 1000);
    state.counters["x_floor"] = benchmark::Counter(floorSeconds > 0 ? mean / floorSeconds : 0);
    if (waits) {
        const double beyond = std::max(mean - *waits * kCompletionWaitSeconds, 0.0);
        state.counters["waits"] = benchmark::Counter(*waits);
        state.counters["x_floor_beyond_waits"] = benchmark::Counter(floorSeconds > 0 ? beyond / floorSeconds : 0);
    }
    state.counters["media/s"] = benchmark::Counter(media, benchmark::Counter::kIsIterationInvariantRate);
}

// Receiving moves every archive and expands it.
void BM_ReceiveLatestMediaData(benchmark::State& state)
{
    const Floor& floor = Env().FloorOf(kMediaCount);
    CPrinterMediaPresenter presenter = Env().Presenter("receive");
    AgainstFloor(state, floor.transfer + floor.unpack, kMediaCount, [&] {
        Require(presenter.ReceiveLatestMediaData(&kEnglish, state.range(0) != 0) == 0, state, "receive failed");
    });
}
BENCHMARK(BM_ReceiveLatestMediaData)->ArgName("quality")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backup moves every archive and packs them; kept in the presenter, each
// is expanded too.
void BM_BackupMedia(benchmark::State& state)
{
    const Floor& floor = Env().FloorOf(kMediaCount);
    const bool load = state.range(0) != 0;
    CPrinterMediaPresenter presenter = Env().Presenter("backup");
    const std::string path = (Env().folder / "printer_backup.amb").string();
    AgainstFloor(state, floor.transfer + floor.pack + (load ? floor.unpack : 0), kMediaCount, [&] {
        Require(presenter.BackupMedia(path, nullptr, nullptr, true, load) == 0, state, "backup failed");
    });
}
BENCHMARK(BM_BackupMedia)->ArgName("load")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the batch commands, as the program runs them ----

// The whole process of a /checksum run (the program's start, the printer
// looked up, a media index read and its checksum logged), beside the floor
// of the program's bare start and end (`qunptvl --version`). The bare start
// is this build's own, so that another build's run (TVL_BENCH_PROGRAM_DIR)
// stands beside the same floor, even one without the option.
void BM_Command_Checksum(benchmark::State& state)
{
    const fs::path index = Env().folder / "state" / "media" / "pop_header.xml";
    const std::string program = (fs::path(TVL_BINARY_DIR) / "bin" / "qunptvl").string();
    const double floor = Fastest([&] { return RunToEnd({program, "--version"}) == 0; });
    AgainstFloor(state, floor, 0, [&] {
        Require(Env().Command("/checksum", index) == 0, state, "/checksum failed");
    });
}
BENCHMARK(BM_Command_Checksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

fs::path CommandBackupFile()
{
    return Env().folder / "command_backup.amb";
}

void BM_Command_Backup(benchmark::State& state)
{
    const Floor& floor = Env().FloorOf(kMediaCount);
    AgainstFloor(state, floor.transfer + floor.unpack + floor.pack, kMediaCount, [&] {
        Require(Env().Command("/backup", CommandBackupFile()) == 0, state, "/backup failed");
    }, kBackupWaits);
}
BENCHMARK(BM_Command_Backup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Restoring unpacks the backup and moves every archive back.
void BM_Command_Restore(benchmark::State& state)
{
    const Floor& floor = Env().FloorOf(kMediaCount);
    if (!fs::exists(CommandBackupFile()) && Env().Command("/backup", CommandBackupFile()) != 0) {
        state.SkipWithError("no backup to restore");
        return;
    }
    AgainstFloor(state, floor.unpack + floor.transfer, kMediaCount, [&] {
        Require(Env().Command("/restore", CommandBackupFile()) == 0, state, "/restore failed");
    }, kRestoreWaits);
}
BENCHMARK(BM_Command_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Adding unpacks the package and moves its archives to the printer. Once
// added the media are the printer's: one run.
void BM_Command_Add50(benchmark::State& state)
{
    constexpr int kAdded = 50;
    const Floor& floor = Env().FloorOf(kAdded);
    const fs::path package = Env().AddPackage(kAdded);
    AgainstFloor(state, floor.unpack + floor.transfer, kAdded, [&] {
        Require(Env().Command("/add", package) == 0, state, "/add failed");
    }, kAdded);
}
BENCHMARK(BM_Command_Add50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- the steps ----

// Transport: POP header, MIT map and every MiniPOP archive received, nothing read.
void BM_Step_TransportOnly(benchmark::State& state)
{
    CPrinterMediaPresenter presenter = Env().Presenter("transport");
    const fs::path target = Env().folder / "transport";
    fs::create_directories(target);
    CPrinterConnector connector(Environment::Printer());
    for (auto _ : state) {
        Require(connector.ReceivePopHeader((target / "pop-header.xml").string(), false) == CONNECT_OK, state, "pop");
        Require(connector.ReceiveMitMapFile((target / "mit_map.xml").string()) == CONNECT_OK, state, "map");
        for (int i = 0; i < kMediaCount; ++i) {
            const fs::path file = target / ("m" + std::to_string(i) + ".tar");
            fs::remove(file);
            Require(connector.ReceiveMiniPOP(file.string(), Key(i)) == CONNECT_OK, state, "media");
        }
    }
    state.counters["media/s"] = benchmark::Counter(kMediaCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Step_TransportOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One exchange of the quality-parameter sets, expanded by the media library.
void BM_Step_QualityParameterExchange(benchmark::State& state)
{
    const fs::path target = Env().folder / "quality";
    CPrinterConnector connector(Environment::Printer());
    for (auto _ : state) {
        fs::remove_all(target);
        fs::create_directories(target);
        MediaQualityFileMap files;
        Require(connector.ReceiveMediaQualityParamFiles(target.string(), &files) == CONNECT_OK, state, "quality");
    }
}
BENCHMARK(BM_Step_QualityParameterExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Archive: every received MiniPOP archive expanded, nothing parsed.
void BM_Step_ExpandArchives(benchmark::State& state)
{
    const fs::path source = Env().folder / "state" / "media" / "minipop";
    const fs::path target = Env().folder / "expanded";
    for (auto _ : state) {
        for (int i = 0; i < kMediaCount; ++i) {
            const fs::path folder = target / std::to_string(i);
            fs::create_directories(folder);
            std::map<int32_t, std::string> fields;
            Require(SpreadMiniPopFiles((source / (Key(i) + ".tar")).string(), folder.string(), fields) == 0, state,
                    "spread");
        }
    }
    state.counters["media/s"] = benchmark::Counter(kMediaCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Step_ExpandArchives)->Unit(benchmark::kMillisecond)->UseRealTime();

// Archive plus XML: every archive expanded and its MIT, HMI and HMN files
// read into a record, as the plain receive does after each exchange.
void BM_Step_ReadMiniPops(benchmark::State& state)
{
    CPrinterMediaPresenter presenter = Env().Presenter("read");
    const fs::path source = Env().folder / "state" / "media" / "minipop";
    const std::string map = (Env().folder / "state" / "media" / "mit_map.xml").string();
    for (auto _ : state) {
        for (int i = 0; i < kMediaCount; ++i) {
            const std::string archive = (source / (Key(i) + ".tar")).string();
            CMiniPOP media(archive, {});
            Require(presenter.ReadMiniPOP(archive, map, media, kEnglish) == 0, state, "read");
        }
    }
    state.counters["media/s"] = benchmark::Counter(kMediaCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Step_ReadMiniPops)->Unit(benchmark::kMillisecond)->UseRealTime();

// Archive: the backup container of 200 archives packed and transformed.
void BM_Step_PackBackupContainer(benchmark::State& state)
{
    const fs::path source = Env().folder / "state" / "media" / "minipop";
    const std::string path = (Env().folder / "packed.amb").string();
    for (auto _ : state) {
        fs::remove(path);
        Require(ArchiveMiniPopFiles(source.string(), path, "04009B0A03", false) == 0, state, "pack");
        Require(TransformPackageForWriting(path) == PackageTransformOutcome::Done, state, "transform");
    }
}
BENCHMARK(BM_Step_PackBackupContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
