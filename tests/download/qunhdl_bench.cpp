// A 200 MiB download from a loopback server, through libQUNHDL.so and, in
// the same run, with `curl -o` of the same file. The ratio counter is the
// library's time over curl's (target: at most 1.2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "download/QUNHDL.h"
#include "platform/folders.h"
#include "platform/module_loader.h"
#include "tests/support/child_process.h"

namespace {

// 200u << 20 is 209,715,200 bytes. Both transfers are compared with this exact size, so one cut
// short throws instead of counting as a fast run.
constexpr size_t kFileSize = 200u << 20;

// Holds what both contenders share: a folder with the payload, the server over it and the file's
// URL. The payload is written before the server starts, and the URL comes last because the port is
// known only from the server's output.
struct Environment {
    std::filesystem::path folder;
    testsupport::ChildProcess server;
    std::string url;

    Environment()
    {
        folder = platform::MakeUniqueTempFolder("tvl-bench-qunhdl-").value();
        {
            std::ofstream out(folder / "payload.bin", std::ios::binary);
            std::string block(1 << 20, '\0');
            // Fills the block with bytes that vary by position: index 0 gives 0, index 1 gives
            // 2654435761 >> 13 = 324027, whose low byte is 187.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
            // 200 writes of the same 1 MiB block. The file size has to stay a multiple of the
            // block, or the last write would overshoot it and the size checks would fail.
            for (size_t written = 0; written < kFileSize; written += block.size()) out.write(block.data(), block.size());
        }
        const std::string script =
            (std::filesystem::path(TVL_SOURCE_DIR) / "tests" / "download" / "http_fixture_server.py").string();
        if (!server.Start({"python3", script, "--record", (folder / "requests.txt").string(), "--root",
                           folder.string()})) {
            throw std::runtime_error("cannot start the server");
        }
        url = "http://127.0.0.1:" + server.ReadLine().value_or("0") + "/file/payload.bin";
    }
    ~Environment()
    {
        // The server goes before the folder it serves. The error_code overload keeps a failed
        // removal from throwing out of the destructor, which would end the process.
        server.Stop();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Environment& Env()
{
    // Built on the first call, which the benchmark makes before its timed loop, and destroyed at
    // exit together with the downloaded copies in its folder.
    static Environment environment;
    return environment;
}

// The library member has to stay first: members are initialised in declaration order, and the
// three pointers are looked up through it.
struct Library {
    platform::DynamicLibrary library{std::filesystem::path(TVL_BINARY_DIR) / "bin" / "libQUNHDL.so"};
    PFN_QUNHDL_CreateInstance create =
        reinterpret_cast<PFN_QUNHDL_CreateInstance>(library.Symbol("QUNHDL_CreateInstance"));
    PFN_QUNHDL_DestroyInstance destroy =
        reinterpret_cast<PFN_QUNHDL_DestroyInstance>(library.Symbol("QUNHDL_DestroyInstance"));
    PFN_QUNHDL_StartDownload start =
        reinterpret_cast<PFN_QUNHDL_StartDownload>(library.Symbol("QUNHDL_StartDownload"));
};

// Passed to the library as the callback's context. Status 1 means still running, so it is also the
// starting value the waiter tests against.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    int status = 1;
    uint64_t received = 0;

    static void OnProgress(QUNHDL_HANDLE, void* context, uint32_t receivedLow, uint32_t receivedHigh, uint32_t,
                           uint32_t, int32_t status, int32_t)
    {
        if (status == 1) return;
        auto* self = static_cast<Completion*>(context);
        std::lock_guard lock(self->mutex);
        self->status = status;
        // The count arrives in two 32-bit halves: high 1 and low 0 make 4,294,967,296.
        self->received = (static_cast<uint64_t>(receivedHigh) << 32) | receivedLow;
        // Notified with the mutex held, so the waiter, whose stack holds this object, cannot move
        // on until notify_all has returned.
        self->done.notify_all();
    }
};

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double DownloadWithCurl(const std::filesystem::path& target)
{
    const auto start = std::chrono::steady_clock::now();
    testsupport::ChildProcess curl;
    if (!curl.Start({"curl", "-s", "-o", target.string(), Env().url}, false) || curl.Wait() != 0) {
        throw std::runtime_error("curl failed");
    }
    // The clock stops before the size check. Starting the curl process and waiting for its exit
    // are part of the time.
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (std::filesystem::file_size(target) != kFileSize) throw std::runtime_error("curl: wrong size");
    return seconds;
}

double DownloadWithLibrary(Library& hdl, const std::filesystem::path& target)
{
    const auto start = std::chrono::steady_clock::now();
    QUNHDL_HANDLE instance = hdl.create();
    Completion completion;
    if (hdl.start(instance, &completion, "Tavolin QUNHDL", Env().url.c_str(), target.c_str(),
                  &Completion::OnProgress) != QUNHDL_OK) {
        throw std::runtime_error("start failed");
    }
    {
        std::unique_lock lock(completion.mutex);
        // The predicate also covers a final callback that came before the wait began.
        completion.done.wait(lock, [&] { return completion.status != 1; });
    }
    // Creating and destroying the instance are timed too, as the counterpart of curl's process
    // start and exit.
    hdl.destroy(instance);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (completion.status != 0 || completion.received != kFileSize) throw std::runtime_error("download failed");
    return seconds;
}

void BM_Download200MiB(benchmark::State& state)
{
    Library hdl;
    // Checked before the first use of Env(), so an unusable library costs neither a payload nor a
    // server.
    if (hdl.create == nullptr || hdl.destroy == nullptr || hdl.start == nullptr) {
        state.SkipWithError("libQUNHDL.so cannot be bound");
        return;
    }
    const auto byCurl = Env().folder / "by-curl.bin";
    const auto byLibrary = Env().folder / "by-library.bin";
    double curlTotal = 0;
    double libraryTotal = 0;
    bool curlFirst = true;
    for (auto _ : state) {
        double curl = 0;
        double library = 0;
        // Alternating the order keeps the page cache from favouring one.
        if (curlFirst) {
            curl = DownloadWithCurl(byCurl);
            library = DownloadWithLibrary(hdl, byLibrary);
        } else {
            library = DownloadWithLibrary(hdl, byLibrary);
            curl = DownloadWithCurl(byCurl);
        }
        curlFirst = !curlFirst;
        // Only the library's time becomes the iteration's time; curl's shows up in the counters
        // alone.
        state.SetIterationTime(library);
        curlTotal += curl;
        libraryTotal += library;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["curl_s"] = curlTotal / iterations;
    state.counters["qunhdl_s"] = libraryTotal / iterations;
    // A ratio of totals, not a mean of ratios: library 1.2 s and 2.0 s against curl 1.0 s and 2.0
    // s gives 3.2 / 3.0 = 1.07, not 1.1.
    state.counters["ratio"] = libraryTotal / curlTotal;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// An even number of iterations lets each side go first equally often, three times out of six.
BENCHMARK(BM_Download200MiB)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
