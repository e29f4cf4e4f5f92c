// Speed and memory of the generator on a large photograph-like RGB image,
// beside `tiffcp -c packbits` of the same image in the same run. Each run
// happens in a child process, so that its peak resident memory
// (ru_maxrss) and its CPU time are its own.
//
//   scripts/bench.sh bench_ulvogen

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/module_loader.h"

// Times two ways of processing one synthetic RGB image and reports elapsed time, CPU time, peak
// memory and output size for each. Both benchmarks take their image from one shared workspace,
// which creates it before the timed loop, so its cost is not measured. Each iteration then starts
// a child process, waits for it and turns its exit status and resource usage into counters. One
// child is a fork that loads the generator library, the other a spawned tiffcp. The workspace
// folder lives until the parent exits normally.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Stays at ok false with zero usage when the child could not be started or waited for; seconds is
// filled in even then.
struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the child, all its threads
    double peakMiB = 0;
};

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Common end of both ways to start a child. A pid of -1 means the start failed and skips the wait.
// The clock is read after the wait, so seconds covers process start as well as the work.
ChildResult Finish(pid_t pid, std::chrono::steady_clock::time_point start)
{
    ChildResult result;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Linux gives ru_maxrss in KiB, hence the single division by 1024.
        result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

ChildResult RunInChild(const std::function<int()>& body)
{
    // The child inherits a copy of the stdio buffers. Text still pending here would come out a
    // second time when the child's freopen flushes stdout.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // _exit skips static destructors. A plain exit would destroy the child's copy of the shared
    // workspace and delete the folder that the parent still uses.
    if (pid == 0) _exit(body());
    return Finish(pid, start);
}

// Looks the program up in PATH and passes on the parent's environment. The argument pointers refer
// to the strings in argv, which outlive the spawn, and the list must end with a null pointer.
ChildResult RunProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) pid = -1;
    return Finish(pid, start);
}

class Workspace {
public:
    Workspace()
    {
        auto folder = platform::MakeUniqueTempFolder("bench-ulvogen-");
        if (!folder) std::abort();
        folder_ = *folder;
    }
    ~Workspace()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder_, error);
    }

    const fs::path& Folder() const { return folder_; }

    // An uncompressed little-endian RGB TIFF, strips of 64 rows: smooth
    // gradients with sensor-like noise, white margins and flat patches.
    fs::path Image(uint32_t width, uint32_t height)
    {
        const fs::path file = folder_ / ("image-" + std::to_string(width) + "x" + std::to_string(height) + ".tif");
        // The name carries the size, so later benchmarks with the same dimensions reuse the file.
        if (fs::exists(file)) return file;
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        const uint32_t rowsPerStrip = 64;
        // Rounds up so that a shorter last strip is counted: 10000 rows give 157 strips, the last
        // with 16 rows.
        const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
        const uint64_t rowBytes = uint64_t{width} * 3;
        const uint16_t entries = 10;
        const uint32_t ifd = 8;
        // The directory takes 2 bytes for the count, 12 per entry and 4 for the next-directory
        // offset, so this is 134. For 157 strips the arrays follow at 140 and 768 and the pixels
        // at 1396. The order of the put calls below must match these offsets.
        const uint32_t bitsOffset = ifd + 2 + entries * 12 + 4;
        const uint32_t offsetsOffset = bitsOffset + 6;
        const uint32_t countsOffset = offsetsOffset + 4 * strips;
        const uint32_t dataOffset = countsOffset + 4 * strips;
        std::vector<uint8_t> head;
        const auto put16 = [&](uint32_t v) { head.push_back(static_cast<uint8_t>(v)); head.push_back(static_cast<uint8_t>(v >> 8)); };
        // Low half first, as the II byte order requires. A 16-bit value written this way also
        // lands in the first two bytes of an entry's value field, where TIFF expects it.
        const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
        const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            put16(tag);
            put16(type);
            put32(count);
            put32(value);
        };
        head = {'I', 'I', 42, 0};
        put32(ifd);
        put16(entries);
        // TIFF wants entries in ascending tag order. Three bit depths, or the strip arrays of the
        // sizes registered below, exceed the four-byte value field, so those entries hold file
        // offsets instead.
        entry(256, 4, 1, width);
        entry(257, 4, 1, height);
        entry(258, 3, 3, bitsOffset);
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 2);
        entry(273, 4, strips, offsetsOffset);
        entry(277, 3, 1, 3);
        entry(278, 4, 1, rowsPerStrip);
        entry(279, 4, strips, countsOffset);
        entry(284, 3, 1, 1);
        put32(0);
        put16(8);
        put16(8);
        put16(8);
        // The product is formed in 64 bits, but the stored offset has 32, so the image data must
        // stay below 4 GiB. The 10000 by 10000 image needs about 300 MB.
        for (uint32_t s = 0; s < strips; ++s) put32(static_cast<uint32_t>(dataOffset + uint64_t{s} * rowsPerStrip * rowBytes));
        for (uint32_t s = 0; s < strips; ++s) {
            const uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
            put32(static_cast<uint32_t>(rows * rowBytes));
        }
        std::fwrite(head.data(), 1, head.size(), out);

        std::vector<uint8_t> row(rowBytes);
        // A fixed seed makes the pixels depend on the dimensions alone, so runs can be compared.
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* pixel = row.data() + 3 * uint64_t{x};
                const bool margin = x < width / 20 || x >= width - width / 20 || y < height / 40;
                // Tiles of 700 by 700 pixels; those on every fifth diagonal are flat apart from
                // the noise.
                const bool patch = (x / 700 + y / 700) % 5 == 0;
                for (int c = 0; c < 3; ++c) {
                    if (margin) {
                        pixel[c] = 0xFF;
                        continue;
                    }
                    noise = noise * 1664525u + 1013904223u;
                    // Patches use 40, 100 and 160 for the three channels. Elsewhere, x 5000, y
                    // 5000, channel 1 of the 10000 by 10000 image gives 100 + 27 + 30 = 157. Sums
                    // above 255 wrap round, which leaves a sharp edge in the gradient.
                    const int base = patch ? 40 + 60 * c
                                           : static_cast<int>((uint64_t{x} * 200 / width + uint64_t{y} * 55 / height +
                                                               static_cast<uint64_t>(c) * 30) % 256);
                    // The top three bits give 0 to 7, so the noise shifts the base by -3 to 4.
                    const int value = base + static_cast<int>(noise >> 29) - 3;
                    pixel[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        std::fclose(out);
        return file;
    }

    // The test print's settings: one SendData document, sgrc, 8-bit RGB.
    fs::path Config(const fs::path& image, const std::string& splitDataSize)
    {
        const fs::path file = folder_ / (image.stem().string() + "-" + splitDataSize + ".cfg");
        FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr) std::abort();
        std::fprintf(out,
                     "[Global]\nOutFilePath=\"job.prn\"\n%s"
                     "[ULVO]\nStartJobXmlFile=\"tvl_xml\\1-StartJob.xml\"\n"
                     "SetJobConfigurationXmlFile=\"tvl_xml\\2-SetJobConf.xml\"\n"
                     "SetConfigurationXmlFile=\"tvl_xml\\3-SetConf.xml\"\n"
                     "SendDataXmlFile=\"tvl_xml\\5-SendData.xml\"\nEndJobXmlFile=\"tvl_xml\\6-EndJob.xml\"\n"
                     "[SGRaster]\nGraphicsResolutionH=600\nGraphicsResolutionV=600\n"
                     "[Image]\nImageFileRGB=\"%s\"\nStartingPositionX=0\nStartingPositionY=0\n"
                     "ColorSpace=2\nNumOfPlanes=3\nCompressionMode=4\nPixelDepthR=8\nPixelDepthG=8\nPixelDepthB=8\n",
                     splitDataSize.empty() ? "" : ("SplitDataSize=" + splitDataSize + "\n").c_str(),
                     image.c_str());
        std::fclose(out);
        return file;
    }

private:
    fs::path folder_;
};

Workspace& TheWorkspace()
{
    // Built on first use and shared by both benchmarks, so they read the very same image file.
    static Workspace workspace;
    return workspace;
}

void Report(benchmark::State& state, const ChildResult& result, const fs::path& output, uint32_t width,
            uint32_t height)
{
    if (!result.ok) state.SkipWithError("the run failed");
    // The benchmarks are registered with UseManualTime, so this value is the reported time. Times
    // add up over the iterations, while the counters are overwritten and show the last one.
    state.SetIterationTime(result.seconds);
    state.counters["peak_MiB"] = result.peakMiB;
    // The wall time depends on how busy the machine is; the CPU time much
    // less, so the two programs stay comparable on a shared machine.
    state.counters["cpu_s"] = result.cpuSeconds;
    state.counters["image_MiB"] = static_cast<double>(uint64_t{width} * height * 3) / (1 << 20);
    std::error_code error;
    state.counters["output_MiB"] = static_cast<double>(fs::file_size(output, error)) / (1 << 20);
}

// Args: width, height, SplitDataSize (-1: not given).
void BM_Generator(benchmark::State& state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const std::string split = state.range(2) < 0 ? "" : std::to_string(state.range(2));
    Workspace& workspace = TheWorkspace();
    const fs::path config = workspace.Config(workspace.Image(width, height), split);
    const std::string library = (platform::ProgramFolder() / "libulvogen.so").string();
    for (auto _ : state) {
        const auto result = RunInChild([&] {
            // Loading happens in the child, so every iteration starts with a freshly loaded
            // library and its load time counts. Each failure below has its own exit code, and any
            // nonzero code marks the run as failed.
            void* handle = ::dlopen(library.c_str(), RTLD_NOW);
            if (handle == nullptr) return 2;
            auto* make = reinterpret_cast<int32_t (*)(const char*)>(::dlsym(handle, "makeULVOData"));
            if (make == nullptr) return 3;
            // The generator echoes its parameters; keep the report readable.
            if (std::freopen("/dev/null", "w", stdout) == nullptr) return 4;
            // An exit status keeps only the low eight bits, so the negative result codes are
            // reduced to 1 rather than passed through.
            return make(config.c_str()) == 0 ? 0 : 1;
        });
        Report(state, result, workspace.Folder() / "job.prn", width, height);
    }
}

void BM_TiffcpPackbits(benchmark::State& state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    Workspace& workspace = TheWorkspace();
    const fs::path image = workspace.Image(width, height);
    const fs::path output = workspace.Folder() / "packbits.tif";
    for (auto _ : state) {
        // The image is stored uncompressed, so tiffcp reads plain rows and spends its effort on
        // PackBits encoding and file output.
        const auto result = RunProgram({"tiffcp", "-c", "packbits", image.string(), output.string()});
        Report(state, result, output, width, height);
    }
}

// The first two cases differ only in the split setting, 0 against not given. The other two cut the
// height or the width, which shows how time and memory follow each dimension.
BENCHMARK(BM_Generator)
    ->ArgNames({"width", "height", "split"})
    ->Args({10000, 10000, 0})
    ->Args({10000, 10000, -1})
    ->Args({10000, 1000, 0})
    ->Args({2000, 10000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_TiffcpPackbits)
    ->ArgNames({"width", "height"})
    ->Args({10000, 10000})
    ->Args({10000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
