#pragma once

// A simulator state folder holding many media, for the benchmarks that need
// a printer with a large media database (bench_printer_media,
// bench_main_window). Each media is the test fixtures' MIT, HMI and HMN
// files under a GUID of its own, packed as the printer keeps it. Compile
// bench_printer_state.cpp into the benchmark and link tvl_media_presenter,
// mit_builder and core_shared.

#include <filesystem>
#include <string>

class CPopHeader;

namespace benchsupport {

// The product id of the printer's model.
inline constexpr int kBenchProductId = 0x9B0A;

// The media key of media `index`.
std::string BenchMediaKey(int index);
// The GUID part of that key.
std::string BenchMediaGuid(int index);

void WriteText(const std::filesystem::path& file, const std::string& text);
std::string ReadText(const std::filesystem::path& file);

// Media `index`: its files in a folder of its GUID under `sources`, packed
// into its MiniPOP archive `archive`.
void MakeBenchMedia(int index, const std::filesystem::path& sources, const std::filesystem::path& archive);
// A header (of the model, room for 300 media) listing no media yet.
CPopHeader BenchPopHeader();
// Lists media `index` in `header`.
void ListBenchMedia(CPopHeader& header, int index);
// Writes `header` as a POP header file.
void WriteBenchIndex(const CPopHeader& header, const std::filesystem::path& index);

// A state folder `state` (the simulator's default state, MIT format version
// 3) of a printer named `modelName` with serial number `serial` holding
// media 0 to count-1, whose files stay under `sources`.
void MakeBenchPrinterState(const std::filesystem::path& state, const std::filesystem::path& sources, int count,
                           const std::string& modelName, const std::string& serial);

}  // namespace benchsupport
