// Archiving and expanding a media set of 200 MiniPOP folders (about 50 MiB)
// with the media library against GNU tar on the same tree in the same run:
// one archive per media (200 library calls against 200 tar processes) and
// the whole set as one archive (one call against one process). GNU tar
// reads and writes the same files: it archives the same folders and expands
// the library's archives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/launcher.h"
#include "platform/module_loader.h"
#include "src/quibmedia/qunbclMedia.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMediaCount = 200;
constexpr const char* kType = "010100A40102";

struct Library {
    platform::DynamicLibrary library = platform::DynamicLibrary::BesideProgram("qunbclMedia.dll");
    decltype(&::ArchiveMiniPOP) archive = library.Function<decltype(::ArchiveMiniPOP)>("ArchiveMiniPOP");
    decltype(&::SpreadMiniPOP) spread = library.Function<decltype(::SpreadMiniPOP)>("SpreadMiniPOP");
};

Library& Media()
{
    static Library library;
    return library;
}

struct Folder {
    fs::path path = platform::MakeUniqueTempFolder("tvl-bench-minipop-").value_or(fs::path{});
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& Work()
{
    static Folder folder;
    return folder.path;
}

std::string MediaName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    return name;
}

void WriteBytes(const fs::path& file, size_t size, uint32_t seed, bool text)
{
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = text ? "<param id=\"MIT_\">0123456789</param>\n"[(state >> 16) % 36] : static_cast<char>(state >> 16);
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// set/media_NNN/miniPOP_NNN/{MIT.bin, HMI1-3.xml, HMN.xml, lut.bin}:
// 256 KiB per media.
const fs::path& MediaSet()
{
    static const fs::path set = [] {
        const fs::path root = Work() / "set";
        for (int i = 0; i < kMediaCount; ++i) {
            const fs::path folder = root / ("media_" + MediaName(i)) / ("miniPOP_" + MediaName(i));
            fs::create_directories(folder);
            const uint32_t seed = static_cast<uint32_t>(i) * 7919u;
            WriteBytes(folder / "MIT.bin", 61440, seed + 1, false);
            WriteBytes(folder / "HMI1.xml", 32768, seed + 2, true);
            WriteBytes(folder / "HMI2.xml", 24576, seed + 3, true);
            WriteBytes(folder / "HMI3.xml", 16384, seed + 4, true);
            WriteBytes(folder / "HMN.xml", 8192, seed + 5, true);
            WriteBytes(folder / "lut.bin", 118784, seed + 6, false);
        }
        return root;
    }();
    return set;
}

fs::path MediaFolder(int i)
{
    return MediaSet() / ("media_" + MediaName(i));
}

fs::path Archive(const fs::path& folder, int i)
{
    return folder / ("miniPOP_" + MediaName(i) + ".tar");
}

bool Tar(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"tar"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = platform::DefaultLauncher().Launch(argv, true);
    return result.started && result.exitCode == 0;
}

void FreshFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// The library's archives of every media, for both expanders.
const fs::path& OurArchives()
{
    static const fs::path folder = [] {
        const fs::path out = Work() / "ours";
        FreshFolder(out);
        for (int i = 0; i < kMediaCount; ++i) {
            Media().archive(MediaFolder(i).c_str(), Archive(out, i).c_str(), kType);
        }
        Media().archive(MediaSet().c_str(), (out / "set.tar").c_str(), kType);
        return out;
    }();
    return folder;
}

int64_t SetSize()
{
    static const int64_t size = static_cast<int64_t>(fs::file_size(OurArchives() / "set.tar"));
    return size;
}

// Each run writes into a fresh folder, as the program packs and unpacks
// into new folders; emptying it is not timed. (Rewriting files in place
// would mostly time the file system's flush of truncated files.)
//
// GNU tar's rows run first; each library row then prints its mean time over
// tar's for the same work as "x_tar".
std::map<std::string, double>& TarSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

template <class Body>
void Runs(benchmark::State& state, const std::string& work, bool tar, const fs::path& out, Body&& body)
{
    std::map<std::string, double>& tarSeconds = TarSeconds();
    MediaSet();
    OurArchives();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolder(out);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError("failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * SetSize());
    const double mean = seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (tar) {
        tarSeconds[work] = mean;
    } else if (const auto peer = tarSeconds.find(work); peer != tarSeconds.end() && peer->second > 0) {
        state.counters["x_tar"] = benchmark::Counter(mean / peer->second);
    }
}

void BM_ArchivePerMedia_Library(benchmark::State& state)
{
    const fs::path out = Work() / "archive-lib";
    Runs(state, "ArchivePerMedia", false, out, [&] {
        for (int i = 0; i < kMediaCount; ++i) {
            if (Media().archive(MediaFolder(i).c_str(), Archive(out, i).c_str(), kType) != 0) return false;
        }
        return true;
    });
}

void BM_ArchivePerMedia_GnuTar(benchmark::State& state)
{
    const fs::path out = Work() / "archive-gnu";
    Runs(state, "ArchivePerMedia", true, out, [&] {
        for (int i = 0; i < kMediaCount; ++i) {
            if (!Tar({"--format=ustar", "-cf", Archive(out, i).string(), "-C", MediaFolder(i).string(),
                      "miniPOP_" + MediaName(i)})) {
                return false;
            }
        }
        return true;
    });
}

void BM_ArchiveWholeSet_Library(benchmark::State& state)
{
    const fs::path out = Work() / "archive-lib";
    Runs(state, "ArchiveWholeSet", false, out,
         [&] { return Media().archive(MediaSet().c_str(), (out / "set.tar").c_str(), kType) == 0; });
}

void BM_ArchiveWholeSet_GnuTar(benchmark::State& state)
{
    const fs::path out = Work() / "archive-gnu";
    std::vector<std::string> arguments = {"--format=ustar", "-cf", (out / "set.tar").string(), "-C",
                                          MediaSet().string()};
    for (int i = 0; i < kMediaCount; ++i) arguments.push_back("media_" + MediaName(i));
    Runs(state, "ArchiveWholeSet", true, out, [&] { return Tar(arguments); });
}

void BM_ExpandPerMedia_Library(benchmark::State& state)
{
    const fs::path out = Work() / "expand-lib";
    Runs(state, "ExpandPerMedia", false, out, [&] {
        for (int i = 0; i < kMediaCount; ++i) {
            const fs::path target = out / MediaName(i);
            fs::create_directory(target);
            if (Media().spread(Archive(OurArchives(), i).c_str(), target.c_str()) != 0) return false;
        }
        return true;
    });
}

void BM_ExpandPerMedia_GnuTar(benchmark::State& state)
{
    const fs::path out = Work() / "expand-gnu";
    Runs(state, "ExpandPerMedia", true, out, [&] {
        for (int i = 0; i < kMediaCount; ++i) {
            const fs::path target = out / MediaName(i);
            fs::create_directory(target);
            if (!Tar({"-xf", Archive(OurArchives(), i).string(), "-C", target.string()})) return false;
        }
        return true;
    });
}

void BM_ExpandWholeSet_Library(benchmark::State& state)
{
    const fs::path out = Work() / "expand-lib";
    Runs(state, "ExpandWholeSet", false, out,
         [&] { return Media().spread((OurArchives() / "set.tar").c_str(), out.c_str()) == 0; });
}

void BM_ExpandWholeSet_GnuTar(benchmark::State& state)
{
    const fs::path out = Work() / "expand-gnu";
    Runs(state, "ExpandWholeSet", true, out,
         [&] { return Tar({"-xf", (OurArchives() / "set.tar").string(), "-C", out.string()}); });
}

#define TVL_MINIPOP_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

TVL_MINIPOP_BENCHMARK(BM_ArchivePerMedia_GnuTar);
TVL_MINIPOP_BENCHMARK(BM_ArchivePerMedia_Library);
TVL_MINIPOP_BENCHMARK(BM_ArchiveWholeSet_GnuTar);
TVL_MINIPOP_BENCHMARK(BM_ArchiveWholeSet_Library);
TVL_MINIPOP_BENCHMARK(BM_ExpandPerMedia_GnuTar);
TVL_MINIPOP_BENCHMARK(BM_ExpandPerMedia_Library);
TVL_MINIPOP_BENCHMARK(BM_ExpandWholeSet_GnuTar);
TVL_MINIPOP_BENCHMARK(BM_ExpandWholeSet_Library);

}  // namespace

BENCHMARK_MAIN();
