// Receiving and backing up a 200-media database from the printer simulator
// on loopback, through the real transport, and the steps they are made of:
// the transport alone (every MiniPOP archive received), the archive work
// (each archive expanded; the backup container packed and transformed)
// and the reading of the expanded files (MIT, HMI, HMN; XML and MIT
// parsing).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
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
#include "tests/support/child_process.h"
#include "tests/support/mit_builder.h"
#include "tests/support/sim_printer_record.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMediaCount = 200;
constexpr int32_t kEnglish = LANGUAGE_EN;

std::string Key(int index)
{
    char guid[64];
    std::snprintf(guid, sizeof guid, "%08X-0000-4000-8000-%012d", 0x5EED0000 + index, index);
    return std::string(kMediaKeyPrefix) + guid;
}

void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

std::string ReadText(const fs::path& file)
{
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

mitfixture::MitBuilder WithGuid(const std::string& guid)
{
    mitfixture::MitBuilder table;
    bool replaced = false;
    const mitfixture::Item item = mitfixture::Text("MIT_MEDIA_GUID_GUID", "ascii", guid, 40);
    const mitfixture::MitBuilder full = mitfixture::FullMediaTable();
    for (const mitfixture::Item& old : full.Items()) {
        replaced = replaced || old.id == item.id;
        table.Add(old.id == item.id ? item : old);
    }
    if (!replaced) table.Add(item);
    return table;
}

// The simulator on a state folder of 200 media, the transport pointed at it.
struct Environment {
    fs::path folder;
    testsupport::ChildProcess printer;

    Environment()
    {
        const fs::path binaries = fs::path(TVL_BINARY_DIR) / "bin";
        SetProgramLibraryFolderForTesting(binaries);
        folder = platform::MakeUniqueTempFolder("tvl-bench-printer-media-").value();
        SetDataFolderForTesting(folder / "data");
        const fs::path state = folder / "state";
        fs::copy(fs::path(TVL_SOURCE_DIR) / "sim" / "default_state", state, fs::copy_options::recursive);
        WriteText(state / "model.ini", "[model]\nname=Tavolin Printer Simulator\nserial=SIM0000001\nproduct_id=9B0A\n");
        // MIT format version 3: a backup's type text holds two digits.
        const fs::path capability = state / "capability.xml";
        std::string text = ReadText(capability);
        const std::string from = "<ulvo:mit_format_version>0100<";
        text.replace(text.find(from), from.size(), "<ulvo:mit_format_version>3<");
        WriteText(capability, text);

        CPopHeader header;
        header.SetMaxMediumNum(300);
        header.SetProductId(0x9B0A);
        header.SetDbFormatVer("1.02");
        header.SetPopDbTime(1700000000);
        const fs::path fixtures = fs::path(TVL_SOURCE_DIR) / "tests" / "fixtures" / "media";
        for (int i = 0; i < kMediaCount; ++i) {
            const std::string key = Key(i);
            const std::string guid = key.substr(std::char_traits<char>::length(kMediaKeyPrefix));
            const fs::path source = folder / "src" / guid;
            const fs::path media = source / ("miniPOP_" + guid);
            fs::create_directories(media);
            WithGuid(guid).Write(folder / "src" / "map.xml", media / "MIT.bin");
            for (const char* hmi : {"HMI1.xml", "HMI2.xml", "HMI3.xml"}) fs::copy_file(fixtures / "hmi" / hmi, media / hmi);
            fs::copy_file(fixtures / "hmn" / "HMN.xml", media / "HMN.xml");
            const fs::path archive = state / "media" / "minipop" / (key + ".tar");
            fs::create_directories(archive.parent_path());
            if (ArchiveMiniPopFiles(source.string(), archive.string(), "01019B0A03", true) != 0) {
                throw std::runtime_error("cannot pack a media");
            }
            header.AddMediaKey(key);
            header.AddHiddenFlag(0, key);
            header.AddChecksum(key, "1A2B");
        }
        const fs::path index = state / "media" / "pop_header.xml";
        WriteText(index, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                             core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
        if (WritePopHeader(header, index.string()) != 0) throw std::runtime_error("cannot write the index");

        if (!printer.Start({(binaries / "tvl-printer-sim").string(), "--state", state.string()})) {
            throw std::runtime_error("cannot start the simulator");
        }
        const std::string port = printer.ReadLine().value_or("0");
        setenv("TVL_MACHINE_CONFIG_DIR", folder.c_str(), 1);
        platform::SettingsStore settings(folder / "user.ini", folder / "machine.ini");
        settings.WriteDword(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin\\Transport", "Port",
                            static_cast<uint32_t>(std::stoul(port)));
    }
    ~Environment()
    {
        printer.Stop();
        std::error_code error;
        fs::remove_all(folder, error);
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

void BM_ReceiveLatestMediaData(benchmark::State& state)
{
    CPrinterMediaPresenter presenter = Env().Presenter("receive");
    for (auto _ : state) {
        Require(presenter.ReceiveLatestMediaData(&kEnglish, state.range(0) != 0) == 0, state, "receive failed");
    }
    state.counters["media/s"] = benchmark::Counter(kMediaCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReceiveLatestMediaData)->ArgName("quality")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackupMedia(benchmark::State& state)
{
    CPrinterMediaPresenter presenter = Env().Presenter("backup");
    const std::string path = (Env().folder / "printer_backup.amb").string();
    for (auto _ : state) {
        Require(presenter.BackupMedia(path, nullptr, nullptr, true, state.range(0) != 0) == 0, state, "backup failed");
    }
    state.counters["media/s"] = benchmark::Counter(kMediaCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BackupMedia)->ArgName("load")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
