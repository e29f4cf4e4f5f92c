/*
 * Builds a simulator state folder whose media differ in their GUID. MakeBenchPrinterState drives
 * the rest: it copies the default state, rewrites the model and capability files, then packs one
 * archive per index and lists the same index in a header, which it writes last. GUID and key are
 * computed from the index alone, so archive names and header entries agree without being passed
 * around.
 */
#include "tests/support/bench_printer_state.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "common/model/pop_header.h"
#include "src/shared/maker_namespace.h"
#include "tests/support/mit_builder.h"

namespace benchsupport {

namespace fs = std::filesystem;

std::string BenchMediaGuid(int index)
{
    char guid[64];
    // The index appears twice, in hex in the first group and in decimal in the last: 26 gives
    // 5EED001A-0000-4000-8000-000000000026. That is 36 characters, well within the buffer.
    std::snprintf(guid, sizeof guid, "%08X-0000-4000-8000-%012d", 0x5EED0000 + index, index);
    return guid;
}

std::string BenchMediaKey(int index)
{
    return std::string(kMediaKeyPrefix) + BenchMediaGuid(index);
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
    // A file that cannot be opened gives an empty string, just as an empty file does, so a caller
    // cannot tell the two apart.
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

namespace {

mitfixture::MitBuilder WithGuid(const std::string& guid)
{
    mitfixture::MitBuilder table;
    bool replaced = false;
    const mitfixture::Item item = mitfixture::Text("MIT_MEDIA_GUID_GUID", "ascii", guid, 40);
    const mitfixture::MitBuilder full = mitfixture::FullMediaTable();
    // The items are copied one by one so that the new GUID takes the place of the old one and the
    // order of the table stays; only a table without that item gets it at the end.
    for (const mitfixture::Item& old : full.Items()) {
        replaced = replaced || old.id == item.id;
        table.Add(old.id == item.id ? item : old);
    }
    if (!replaced) table.Add(item);
    return table;
}

}  // namespace

void MakeBenchMedia(int index, const fs::path& sources, const fs::path& archive)
{
    const fs::path fixtures = fs::path(TVL_SOURCE_DIR) / "tests" / "fixtures" / "media";
    const std::string guid = BenchMediaGuid(index);
    const fs::path source = sources / guid;
    // The files go one level below the folder that is handed to ArchiveMiniPopFiles, so
    // "miniPOP_<guid>" is a subfolder of what gets packed.
    const fs::path media = source / ("miniPOP_" + guid);
    fs::create_directories(media);
    WithGuid(guid).Write(sources / "map.xml", media / "MIT.bin");
    // copy_file throws when its target exists, so `sources` must not already hold this index from
    // an earlier run.
    for (const char* hmi : {"HMI1.xml", "HMI2.xml", "HMI3.xml"}) fs::copy_file(fixtures / "hmi" / hmi, media / hmi);
    fs::copy_file(fixtures / "hmn" / "HMN.xml", media / "HMN.xml");
    fs::create_directories(archive.parent_path());
    if (ArchiveMiniPopFiles(source.string(), archive.string(), "01019B0A03", true) != 0) {
        throw std::runtime_error("cannot pack a media");
    }
}

CPopHeader BenchPopHeader()
{
    CPopHeader header;
    header.SetMaxMediumNum(300);
    header.SetProductId(kBenchProductId);
    header.SetDbFormatVer("1.02");
    header.SetPopDbTime(1700000000);
    return header;
}

void ListBenchMedia(CPopHeader& header, int index)
{
    const std::string key = BenchMediaKey(index);
    header.AddMediaKey(key);
    header.AddHiddenFlag(0, key);
    // The checksum is a constant and not worked out from the archive, so a media can be listed
    // without being packed.
    header.AddChecksum(key, "1A2B");
}

void WriteBenchIndex(const CPopHeader& header, const fs::path& index)
{
    // The bare root element has to be written first: WriteText truncates the file, so running it
    // after WritePopHeader would wipe the header.
    WriteText(index, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                         core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
    if (WritePopHeader(header, index.string()) != 0) throw std::runtime_error("cannot write the index");
}

void MakeBenchPrinterState(const fs::path& state, const fs::path& sources, int count, const std::string& modelName,
                           const std::string& serial)
{
    fs::copy(fs::path(TVL_SOURCE_DIR) / "sim" / "default_state", state, fs::copy_options::recursive);
    WriteText(state / "model.ini", "[model]\nname=" + modelName + "\nserial=" + serial + "\nproduct_id=9B0A\n");
    // MIT format version 3: a backup's type text holds two digits.
    const fs::path capability = state / "capability.xml";
    std::string text = ReadText(capability);
    // The closing "<" makes the match cover the whole value. If the text is absent, find gives
    // npos and replace throws std::out_of_range, so the setup stops instead of going on with
    // another version.
    const std::string from = "<ulvo:mit_format_version>0100<";
    text.replace(text.find(from), from.size(), "<ulvo:mit_format_version>3<");
    WriteText(capability, text);

    CPopHeader header = BenchPopHeader();
    for (int i = 0; i < count; ++i) {
        MakeBenchMedia(i, sources, state / "media" / "minipop" / (BenchMediaKey(i) + ".tar"));
        ListBenchMedia(header, i);
    }
    // Written once, after the loop, when the header lists every media from 0 to count-1; a count
    // of 0 leaves a valid call with an empty list.
    WriteBenchIndex(header, state / "media" / "pop_header.xml");
}

}  // namespace benchsupport
