// Speed of the logger's exports: writing with one and with four processes,
// extraction over a 100 MiB log against iconv | grep -c, and mode-4
// rotation of a 100 MiB log against tail -n +2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/module_loader.h"
#include "platform/text.h"
#include "src/scrivet/qunbclLogger.h"
#include "tests/scrivet/start_program.h"

namespace {

namespace fs = std::filesystem;

// 100u << 20 is 104857600 bytes. BigLog stops at the first record that reaches it, so the file
// runs over by less than one record.
constexpr size_t kBigLogBytes = 100u << 20;

// The members are initialised in the order they are declared, so library must stay first: the
// three lookups use it. The PFN types are pointers, and remove_pointer_t gives Function the plain
// function type.
struct Library {
    platform::DynamicLibrary library = platform::DynamicLibrary::BesideProgram("qunbclLogger.dll");
    PFN_alWrite write = library.Function<std::remove_pointer_t<PFN_alWrite>>("alWrite");
    PFN_alRotate rotate = library.Function<std::remove_pointer_t<PFN_alRotate>>("alRotate");
    PFN_alExtract extract = library.Function<std::remove_pointer_t<PFN_alExtract>>("alExtract");
};

// The library is loaded at the first call and stays loaded until the program ends, so the
// benchmarks share one copy.
Library& Logger()
{
    static Library library;
    return library;
}

// Owns the temporary folder. The error_code form of remove_all reports a failed removal without
// throwing, which would end the program if it left a destructor.
struct Folder {
    fs::path path = platform::MakeUniqueTempFolder("tvl-bench-logger-").value_or(fs::path{});
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& WorkFolder()
{
    static Folder folder;
    return folder.path;
}

// The braces zero the whole struct, so a benchmark sets only the fields it adds, as the rotation
// one does. snprintf cuts a text that is too long and still terminates it.
LOGGERINFO Settings(const fs::path& file)
{
    LOGGERINFO info{};
    std::snprintf(info.path, sizeof info.path, "%s", file.c_str());
    std::snprintf(info.AppId, sizeof info.AppId, "BENCH");
    std::snprintf(info.level, sizeof info.level, "*");
    return info;
}

int Run(std::vector<std::string> argv, const std::string& out = "/dev/null")
{
    return loggertest::WaitProgram(loggertest::StartProgram(std::move(argv), out));
}

// A 100 MiB log in the writer's format: five levels in turn, one second
// apart.
const fs::path& BigLog()
{
    // The lambda runs once, at the first call, and later calls return the same path. The file is
    // shared by several benchmarks, so none may change it; rotation works on a copy.
    static const fs::path file = [] {
        fs::path path = WorkFolder() / "big.log";
        std::ofstream out(path, std::ios::binary);
        const char levels[] = "ewidt";
        size_t written = 0;
        char line[256];
        for (long i = 0; written < kBigLogBytes; ++i) {
            // Only the clock fields come from t: the first record reads 04:04:59, the next
            // 04:05:00. The date is fixed, so the clock wraps at midnight onto the same day.
            const long t = 1695787499 + i;
            std::snprintf(line, sizeof line,
                          "%04ld-%02ld-%02ldT%02ld:%02ld:%02ld+09:00;%c;0x000004d2;qunptvl;TVL;ReadHmiFile;"
                          "libqunbclMedia.so;%ld;sequence start success;hmiparser.cpp;%ld\r\n",
                          2023L, 9L, 27L, t / 3600 % 24, t / 60 % 60, t % 60, levels[i % 5], i, i % 5000);
            // Each UTF-16 unit goes out low byte first and without a byte order mark, so 'e'
            // becomes 65 00. The size limit counts these bytes, not characters.
            std::string bytes;
            for (char16_t unit : platform::Utf8ToUtf16(line)) {
                bytes += static_cast<char>(unit & 0xFF);
                bytes += static_cast<char>(unit >> 8);
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            written += bytes.size();
        }
        return path;
    }();
    return file;
}

// The library may call this function several times with growing iteration counts, so the log is
// removed first and each run starts without old records.
void BM_WriteOneWriter(benchmark::State& state)
{
    const fs::path file = WorkFolder() / "one.log";
    fs::remove(file);
    LOGGERINFO info = Settings(file);
    for (auto _ : state) {
        int result = Logger().write(__FILE__, __LINE__, &info, "comlib", "libqunbclMedia.so", 0, L'e',
                                    "ReadHmiFile sequence start success");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove(file);
}
BENCHMARK(BM_WriteOneWriter);

// Processes writing 20000 records in all to one file, through the writer
// helper; the rate counts the records written.
void BM_WriteProcesses(benchmark::State& state)
{
    const int processes = static_cast<int>(state.range(0));
    // Four processes write 5000 records each. The division drops a remainder, so a process count
    // must divide 20000 for the totals to stay comparable.
    const int perProcess = 20000 / processes;
    const fs::path file = WorkFolder() / "shared.log";
    const fs::path writer = platform::ProgramFolder() / "tvl_logger_writer";
    int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
        std::vector<pid_t> pids;
        for (int p = 0; p < processes; ++p) {
            // Each helper gets an output file of its own, from which its number of written records
            // is read after the timed part.
            const std::string out = (WorkFolder() / ("out" + std::to_string(p))).string();
            const pid_t pid = loggertest::StartProgram({writer.string(), file.string(), std::to_string(perProcess),
                                                        "P" + std::to_string(p), "0", "0", "20"},
                                                       out);
            if (pid > 0) pids.push_back(pid);
        }
        // The waiting is timed too, so a measurement runs from the first process start to the last
        // exit.
        for (pid_t pid : pids) loggertest::WaitProgram(pid);
        state.PauseTiming();
        for (int p = 0; p < processes; ++p) {
            std::ifstream in(WorkFolder() / ("out" + std::to_string(p)));
            // Stays 0 when the output file is missing or empty, so those records show up as
            // dropped.
            int n = 0;
            in >> n;
            written += n;
        }
        state.ResumeTiming();
    }
    state.counters["records"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    // Records asked for less records written, over all iterations: 3 iterations of 4 times 5000
    // ask for 60000, and 59990 written would show 10.
    state.counters["dropped"] = static_cast<double>(state.iterations() * perProcess * processes - written);
    fs::remove(file);
}
// The work is done in child processes, whose processor time is not the benchmark's own, so the
// rate must rest on wall-clock time.
BENCHMARK(BM_WriteProcesses)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Extract100MiB(benchmark::State& state)
{
    LOGGERINFO info = Settings(BigLog());
    const LOGGER_EXTRACT_CALLBACK keep = [](const char*, int, void*) { return 1; };
    // Argument 0 measures counting alone, argument 1 adds a call for each record; the callback
    // returns 1 to go on to the end.
    const LOGGER_EXTRACT_CALLBACK callback = state.range(0) != 0 ? keep : nullptr;
    int count = 0;
    for (auto _ : state) {
        int result = Logger().extract(&info, "e", std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max(), &count, callback, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.counters["records"] = count;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(BigLog())));
}
BENCHMARK(BM_Extract100MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IconvGrep100MiB(benchmark::State& state)
{
    const fs::path& file = BigLog();
    const std::string counted = (WorkFolder() / "grep.out").string();
    for (auto _ : state) {
        // The second "sh" becomes $0 and the path $1, so the path needs no escaping in the script.
        // The pattern wants e as the second field, the same records that BM_Extract100MiB selects.
        Run({"sh", "-c", "iconv -f UTF-16LE -t UTF-8 \"$1\" | grep -c '^[^;]*;e;'", "sh", file.string()}, counted);
    }
    std::ifstream in(counted);
    int count = 0;
    in >> count;
    state.counters["records"] = count;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_IconvGrep100MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each rotation drops one line, so the log stays at about 100 MiB.
void BM_RotateMode4_100MiB(benchmark::State& state)
{
    const fs::path file = WorkFolder() / "rotate.log";
    // Rotation changes its file, so it gets a copy. Overwriting lets the function run again after
    // an earlier run left one.
    fs::copy_file(BigLog(), file, fs::copy_options::overwrite_existing);
    LOGGERINFO info = Settings(file);
    info.rotation = 4;
    info.maxsize = 1;
    for (auto _ : state) {
        if (Logger().rotate(&info) != 0) state.SkipWithError("rotation failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
    fs::remove(file);
}
BENCHMARK(BM_RotateMode4_100MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TailDropFirstLine100MiB(benchmark::State& state)
{
    const fs::path& file = BigLog();
    const fs::path out = WorkFolder() / "tail.out";
    // tail prints from the second line on and leaves its input alone, so it can read the shared
    // log directly. Its output goes to a real file so that writing is part of the cost.
    for (auto _ : state) Run({"tail", "-n", "+2", file.string()}, out.string());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
    fs::remove(out);
}
BENCHMARK(BM_TailDropFirstLine100MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
