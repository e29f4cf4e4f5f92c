// What the operator waits for in the main window, against printers simulated
// on loopback as the demo's set-up simulates them (each on an address of its
// own, each answering the search through an SNMP agent of its own), already
// registered as after an earlier run:
//
// - MediaShown: the whole program, `qunptvl -d NAME -i ADDRESS`, from its
//   start to the first paint of the media list filled with the printer's
//   media (the list's trace line, TVL_TRACE_MEDIA_LIST), for the demo
//   printer (WQ-4400) and for a printer holding 200 media. With `stored` 0
//   the program's stored copy of the printer's media is out of date, so it
//   reads every media from the printer, as the batch backup does; with 1 it
//   shows the stored copy. Beside it, "peer_ms": the batch backup of the
//   same printer (`qunptvl -s /backup`), the batch mode's receive of the same
//   media, run once before each window run, and "x_peer", the window's mean
//   time over the backup's.
// - CategorySwitch: the main window in this process, driven with QTest, on
//   the 200-media printer: a click on a category row until the list shows
//   that category's media, painted. Each iteration clicks the next row.
//
// The windows use the display of DISPLAY (an X server, e.g. Xvfb) or,
// without one, the offscreen platform; the benchmark says which. The
// program runs from the build's folder or from $TVL_BENCH_PROGRAM_DIR. With
// $TVL_BENCH_WIRE_LOG naming a folder, each printer's simulator writes every
// request and answer into a folder of the model's name there.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/foundation/program_libraries.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "tests/support/bench_printer_state.h"
#include "tests/support/child_process.h"
#include "tests/support/snmpd_agent.h"
#include "win/TVL/mainform/media_category_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLargeMediaCount = 200;
constexpr const char* kCommunity = "public";
constexpr const char* kTracePrefix = "tvl-trace: media-list-shown ";

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ModelIniValue(const fs::path& state, const std::string& name)
{
    const std::string text = benchsupport::ReadText(state / "model.ini");
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("(^|\n)" + name + "=([^\r\n]*)"))) {
        throw std::runtime_error("no " + name + " in " + (state / "model.ini").string());
    }
    return match[2];
}

struct BenchPrinter {
    std::string name;     // the model name the search gives and -d names
    std::string model;    // the model's short name (the device ID's MDL)
    std::string address;  // 127.0.0.x
    std::string serial;
    fs::path state;
    int media = 0;
    testsupport::ChildProcess simulator;
    std::unique_ptr<testsupport::SnmpdAgent> agent;
};

class Environment {
public:
    Environment()
    {
        try {
            SetUp();
        } catch (...) {
            TearDown();
            throw;
        }
    }
    ~Environment() { TearDown(); }

    BenchPrinter& Printer(int media) { return media == kLargeMediaCount ? printers_[1] : printers_[0]; }

    static fs::path ProgramFolder()
    {
        const char* other = std::getenv("TVL_BENCH_PROGRAM_DIR");
        return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(TVL_BINARY_DIR) / "bin";
    }

    // The stored copy of the printer's media (its slot of the package
    // store) out of date: the program reads the printer again.
    void OutdateStoredMedia(const BenchPrinter& printer) const
    {
        const std::regex time("<ulvo:pop-db-time>[0-9]*<");
        for (const auto& entry : fs::directory_iterator(folder_ / "common-data")) {
            const fs::path record = entry.path() / "printer-connect-id.xml";
            if (!fs::exists(record) || benchsupport::ReadText(record).find(printer.serial) == std::string::npos) continue;
            for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
                if (file.path().filename() != "pop-header.xml") continue;
                const std::string text = benchsupport::ReadText(file.path());
                benchsupport::WriteText(file.path(), std::regex_replace(text, time, "<ulvo:pop-db-time>1<"));
            }
        }
    }

    // Seconds from the program's start to the media list shown with the
    // printer's media; the program is ended then.
    double TimeMediaShown(const BenchPrinter& printer) const
    {
        testsupport::ChildProcess program;
        const Clock::time_point start = Clock::now();
        setenv("TVL_TRACE_MEDIA_LIST", "1", 1);
        const bool started =
            program.Start({(ProgramFolder() / "qunptvl").string(), "-d", printer.name, "-i", printer.address});
        unsetenv("TVL_TRACE_MEDIA_LIST");
        if (!started) throw std::runtime_error("cannot start qunptvl");
        for (;;) {
            const std::optional<std::string> line = program.ReadLine(std::chrono::seconds(120));
            if (!line) throw std::runtime_error("qunptvl showed no media list of " + printer.name);
            if (line->rfind(kTracePrefix, 0) != 0) continue;
            if (std::stoi(line->substr(std::char_traits<char>::length(kTracePrefix))) == 0) continue;
            return SecondsSince(start);
        }
    }

    // Seconds of the batch backup of the printer's media.
    double TimeBatchBackup(const BenchPrinter& printer) const
    {
        testsupport::ChildProcess program;
        const Clock::time_point start = Clock::now();
        const fs::path backup = folder_ / "backup.amb";
        if (!program.Start({(ProgramFolder() / "qunptvl").string(), "-s", "/backup", "-e", backup.string(), "-g",
                            (folder_ / "batch.log").string(), "-d", printer.name, "-i", printer.address},
                           false) ||
            program.Wait() != 0) {
            throw std::runtime_error("/backup failed on " + printer.name);
        }
        const double seconds = SecondsSince(start);
        fs::remove(backup);
        return seconds;
    }

private:
    void SetUp()
    {
        const fs::path binaries = fs::path(TVL_BINARY_DIR) / "bin";
        SetProgramLibraryFolderForTesting(binaries);
        folder_ = platform::MakeUniqueTempFolder("tvl-bench-main-window-").value();
        for (const auto& [name, sub] :
             {std::pair{"TVL_USER_DATA_DIR", "user-data"}, {"TVL_COMMON_DATA_DIR", "common-data"},
              {"TVL_CONFIG_HOME", "config"}, {"TVL_MACHINE_CONFIG_DIR", "machine"}, {"TVL_LOCK_DIR", "locks"},
              {"TVL_STATE_DIR", "state"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}}) {
            fs::create_directories(folder_ / sub);
            setenv(name, (folder_ / sub).c_str(), 1);
        }
        fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        SetDataFolderForTesting(folder_ / "user-data");

        // The demo media set with the maker's package filed in the package
        // store, as the demo's set-up has it: a backup of the demo printer
        // takes the mask set from there.
        testsupport::ChildProcess writer;
        if (!writer.Start({(binaries / "tvl-demo-media").string(), "--out", (folder_ / "demo").string(),
                           "--file-package"},
                          false) ||
            writer.Wait() != 0) {
            throw std::runtime_error("the demo media set was not written");
        }
        fs::create_directories(folder_ / "printers");
        fs::copy(folder_ / "demo" / "WQ-4400", folder_ / "printers" / "demo", fs::copy_options::recursive);
        AddPrinter("WQ-4400", "127.0.0.1", folder_ / "printers" / "demo", 0);
        benchsupport::MakeBenchPrinterState(folder_ / "printers" / "large", folder_ / "sources", kLargeMediaCount,
                                            "Oxlen WT-7200", "SIMT720001");
        AddPrinter("WT-7200", "127.0.0.2", folder_ / "printers" / "large", kLargeMediaCount);
        WriteSettings();
        for (BenchPrinter& printer : printers_) Register(printer);
    }

    void TearDown()
    {
        for (BenchPrinter& printer : printers_) {
            printer.simulator.Stop();
            printer.agent.reset();
        }
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    void AddPrinter(const std::string& model, const std::string& address, const fs::path& state, int media)
    {
        BenchPrinter& printer = printers_.emplace_back();
        printer.model = model;
        printer.address = address;
        printer.state = state;
        printer.name = ModelIniValue(state, "name");
        printer.serial = ModelIniValue(state, "serial");
        if (media == 0) {
            const std::string index = benchsupport::ReadText(state / "media" / "pop_header.xml");
            const std::regex key("<[A-Za-z_]*:?papertype_info[ >]");
            media = static_cast<int>(std::distance(std::sregex_iterator(index.begin(), index.end(), key),
                                                   std::sregex_iterator()));
        }
        printer.media = media;
        // Each printer a MAC address of its own.
        const fs::path device = state / "device_capability.xml";
        const std::string text = benchsupport::ReadText(device);
        benchsupport::WriteText(
            device, std::regex_replace(text, std::regex("(mac_address[^>]*>([0-9A-Fa-f]{2}:){5})[0-9A-Fa-f]{2}<"),
                                       "$01" + std::to_string(80 + static_cast<int>(printers_.size())) + "<"));
        // One port for every printer, as the program's transport has one.
        std::vector<std::string> command = {(fs::path(TVL_BINARY_DIR) / "bin" / "tvl-printer-sim").string(),
                                            "--state", state.string(), "--bind", address};
        if (transportPort_ != 0) command.insert(command.end(), {"--port", std::to_string(transportPort_)});
        // Every request and answer into a folder per printer, to compare two
        // builds' exchanges.
        if (const char* wireLog = std::getenv("TVL_BENCH_WIRE_LOG"); wireLog != nullptr && *wireLog != '\0') {
            command.insert(command.end(), {"--wire-log", (fs::path(wireLog) / model).string()});
        }
        if (!printer.simulator.Start(command)) throw std::runtime_error("cannot start the simulator");
        transportPort_ = std::stoi(printer.simulator.ReadLine().value_or("0"));
        if (transportPort_ == 0) throw std::runtime_error("the simulator of " + model + " does not listen");

        const std::string deviceId = "MFG:Oxlen;CMD:ULVO;MDL:" + model + ";CLS:PRINTER;PSE:" + printer.serial + ";";
        printer.agent = std::make_unique<testsupport::SnmpdAgent>(
            kCommunity, testsupport::SnmpdPrinter{printer.name, printer.serial, deviceId},
            testsupport::SnmpdPlace{address, snmpPort_});
        if (!printer.agent->Started()) throw std::runtime_error("snmpd: " + printer.agent->StartError());
        snmpPort_ = printer.agent->Port();
    }

    void WriteSettings() const
    {
        const platform::SettingsStore settings = platform::SettingsStore::Default();
        const auto machine = platform::Hive::LocalMachine;
        std::string targets;
        for (const BenchPrinter& printer : printers_) targets += (targets.empty() ? "" : ",") + printer.address;
        settings.WriteDword(machine, "Software\\Oxlen\\Tavolin\\Transport", "Port",
                            static_cast<uint32_t>(transportPort_));
        settings.WriteDword(machine, "Software\\Oxlen\\Tavolin\\Discovery", "Port", snmpPort_);
        settings.WriteString(machine, "Software\\Oxlen\\Tavolin\\Discovery", "IPv4Targets", targets);
        settings.WriteString(machine, "Software\\Oxlen\\Tavolin\\Discovery", "IPv6Targets", "");
        settings.WriteString(machine, "Software\\Oxlen\\Tavolin\\Discovery", "Community", kCommunity);
        // The maker's download service: a closed port of loopback.
        settings.WriteString(machine, "SOFTWARE\\Oxlen\\Tavolin", "DownloadHost",
                             "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()));
    }

    // The printer registered as a search registers it: its media read and
    // stored in the program's package store.
    void Register(const BenchPrinter& printer) const
    {
        CPrinterDiscoverData record;
        record.SetItem(kDiscoverItemDeviceName, printer.name);
        record.SetItem(kDiscoverItemSerialNumber, printer.serial);
        record.SetItem(kDiscoverItemPort, printer.address);
        record.SetItem(kDiscoverItemPortType, "1");
        const fs::path root = folder_ / "register";
        CPrinterMediaPresenter presenter(record, root.string(), (root / printer.model).string(), true, false);
        const int32_t english = LANGUAGE_EN;
        if (presenter.ReceiveLatestMediaData(&english, true) != 0 ||
            presenter.RegisterLocalPrinterMediaFile(nullptr, true, {}) != 0) {
            throw std::runtime_error("cannot register " + printer.name);
        }
    }

    fs::path folder_;
    std::deque<BenchPrinter> printers_;  // not moved: each owns its processes
    int transportPort_ = 0;
    uint16_t snmpPort_ = 0;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

const char* DisplayKind()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0' ? "x11" : "offscreen";
}

void BM_MediaShown(benchmark::State& state)
{
    const bool stored = state.range(1) != 0;
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
    double total = 0;
    double peerTotal = 0;
    try {
        const BenchPrinter& printer = Env().Printer(static_cast<int>(state.range(0)));
        // The peer runs beside each window run, so that a load that comes
        // and goes weighs on both alike.
        for (auto _ : state) {
            peerTotal += Env().TimeBatchBackup(printer);
            if (!stored) Env().OutdateStoredMedia(printer);
            total += Env().TimeMediaShown(printer);
        }
        const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        const double mean = total / iterations;
        const double peer = peerTotal / iterations;
        state.counters["shown_ms"] = benchmark::Counter(mean * 1000);
        state.counters["peer_ms"] = benchmark::Counter(peer * 1000);
        state.counters["x_peer"] = benchmark::Counter(peer > 0 ? mean / peer : 0);
        state.counters["media"] = benchmark::Counter(printer.media);
        state.SetLabel(std::string(DisplayKind()) + ", peer /backup");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_MediaShown)
    ->ArgNames({"media", "stored"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({kLargeMediaCount, 0})
    ->Args({kLargeMediaCount, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The main window of this process on the 200-media printer, its media
// shown; every category row clicked in turn.
void BM_CategorySwitch(benchmark::State& state)
{
    try {
        const BenchPrinter& printer = Env().Printer(kLargeMediaCount);
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        int argc = 1;
        char name[] = "qunptvl";
        char* argv[] = {name, nullptr};
        QtShellWindows windows(argc, argv);
        InstallPrinterWindows();
        StartupEnvironment environment;
        CTVLApp app(environment, &windows);
        if (!app.InitInstance({"qunptvl", "-d", printer.name, "-i", printer.address})) {
            throw std::runtime_error("the main window did not open");
        }
        CMainFrame* frame = windows.MainFrame();
        auto* list = frame != nullptr ? frame->findChild<CPrinterMediaListView*>("CPrinterMediaListView") : nullptr;
        auto* categories = frame != nullptr ? frame->findChild<CMediaCategoryView*>("CMediaCategoryView") : nullptr;
        if (list == nullptr || categories == nullptr) throw std::runtime_error("no media list");
        const Clock::time_point waitStart = Clock::now();
        while (list->topLevelItemCount() != kLargeMediaCount) {
            if (SecondsSince(waitStart) > 120) throw std::runtime_error("the media were not shown");
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        int row = 0;
        double longest = 0;
        double total = 0;
        for (auto _ : state) {
            row = (row + 1) % categories->topLevelItemCount();
            const QPoint centre = categories->visualItemRect(categories->topLevelItem(row)).center();
            const Clock::time_point start = Clock::now();
            QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, centre);
            // The list's new rows painted.
            QApplication::processEvents();
            const double seconds = SecondsSince(start);
            total += seconds;
            longest = std::max(longest, seconds);
        }
        const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["mean_ms"] = benchmark::Counter(total / iterations * 1000);
        state.counters["max_ms"] = benchmark::Counter(longest * 1000);
        state.counters["categories"] = benchmark::Counter(categories->topLevelItemCount());
        state.SetLabel(DisplayKind());
        frame->close();
        app.ExitInstance();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_CategorySwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
