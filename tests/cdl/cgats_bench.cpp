// Reading a 10,000-patch spectral CGATS file: our reader against lcms2's
// parser on the same file in the same run.

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/cdl/libs/qunicdl.h"

namespace {

// Times two parsers on one generated measurement file. Both benchmarks fetch the path before their
// timed loop, so the first call writes the file outside the measurement and the later one reuses
// it. An iteration covers a whole load plus the release of its result, and a failed load marks the
// run as an error instead of reporting a short time.
constexpr int kPatches = 10000;

const std::string& SpectralFile()
{
    static const std::string path = [] {
        std::string file = (std::filesystem::temp_directory_path() /
                            ("tvl-bench-cgats-" + std::to_string(::getpid()) + ".txt"))
                               .string();
        std::ofstream out(file, std::ios::binary);
        // The 45 fields are SAMPLE_ID, three Lab values and 41 wavelengths, (780 - 380) / 10 + 1;
        // a changed loop below needs a changed number here.
        out << "CGATS.17\r\nORIGINATOR\t\"bench\"\r\nNUMBER_OF_FIELDS\t45\r\nBEGIN_DATA_FORMAT\r\n"
               "SAMPLE_ID\tLAB_L\tLAB_A\tLAB_B";
        for (int w = 380; w <= 780; w += 10) out << "\tSPECTRAL_" << w;
        out << "\r\nEND_DATA_FORMAT\r\nNUMBER_OF_SETS\t" << kPatches << "\r\nBEGIN_DATA\r\n";
        unsigned seed = 7;
        char number[32];
        for (int i = 1; i <= kPatches; ++i) {
            out << i;
            // The fixed seed and the defined wrap of unsigned arithmetic give the same file in
            // each run: the first patch has Lab 70.77, 32.35, 73.17.
            seed = seed * 1103515245u + 12345u;
            std::snprintf(number, sizeof number, "\t%.2f\t%.2f\t%.2f", (seed >> 8) % 10000 / 100.0,
                          ((seed >> 4) % 20000) / 100.0 - 100.0, ((seed >> 12) % 20000) / 100.0 - 100.0);
            out << number;
            for (int w = 380; w <= 780; w += 10) {
                seed = seed * 1103515245u + 12345u;
                std::snprintf(number, sizeof number, "\t%.4f", (seed >> 8) % 10000 / 10000.0);
                out << number;
            }
            out << "\r\n";
        }
        out << "END_DATA\r\n";
        std::atexit([] { std::filesystem::remove(SpectralFile()); });
        // Leaving the lambda destroys out, which flushes and closes the file before a reader opens
        // it.
        return file;
    }();
    return path;
}

void BM_ReadCgats(benchmark::State& state)
{
    const std::string& file = SpectralFile();
    for (auto _ : state) {
        // A fresh instance per iteration, since one that has read a file refuses a second read.
        void* handle = VRXCDL_CreateCGATSInstance();
        uint32_t result = VRXCDL_ReadCGATS(handle, file.c_str(), VRXCDL_KIND_LAB | VRXCDL_KIND_SPECTRAL);
        if (result != 0) state.SkipWithError("read failed");
        VRXCDL_DeleteCGATSInstance(handle);
    }
}
BENCHMARK(BM_ReadCgats)->Unit(benchmark::kMillisecond);

void BM_Lcms2IT8Load(benchmark::State& state)
{
    const std::string& file = SpectralFile();
    for (auto _ : state) {
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, file.c_str());
        if (it8 == nullptr || cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS") != kPatches)
            state.SkipWithError("lcms2 refused the file");
        if (it8) cmsIT8Free(it8);
    }
}
BENCHMARK(BM_Lcms2IT8Load)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
