/*
 * Turns model records into text so that tests can compare whole states and see where they differ.
 * Each Dump overload collects its text in its own stream and the larger ones embed the smaller: a
 * store writes its header, then each media record, which in turn writes its colour mode trees. The
 * helpers in the unnamed namespace write into the caller's stream instead. A member not written
 * here is invisible to every test that compares dumps, so a new member needs a line here.
 */
#include "tests/model/model_dump.h"

#include <sstream>

namespace modeltest {
namespace {

// Needs keys and values that can be streamed. The entries come in the map's own order, so equal
// ordered maps give equal text.
template <typename Map>
void DumpMap(std::ostringstream& out, const char* name, const Map& map) {
    out << name << "{";
    for (const auto& [key, value] : map) {
        out << key << "=" << value << ";";
    }
    out << "}\n";
}

// Each value is followed by a semicolon, so a list with one empty text prints as [;] and an empty
// list as [].
template <typename List>
void DumpList(std::ostringstream& out, const char* name, const List& list) {
    out << name << "[";
    for (const auto& value : list) {
        out << value << ";";
    }
    out << "]\n";
}

void DumpNames(std::ostringstream& out, const CMediaName& names) {
    out << "names key=" << names.GetKey() << "\n";
    DumpMap(out, "names", names.GetNames());
}

// Writes an item and then, two spaces deeper, its children. The recursion ends at items without
// children.
void DumpItem(std::ostringstream& out, const CHmiInfoBase& item, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out << indent << "item id=" << item.GetId() << "\n" << indent;
    DumpMap(out, "values", item.GetValues());
    out << indent;
    DumpMap(out, "numbers", item.GetNumbers());
    out << indent;
    DumpList(out, "allowed", item.GetAllowedChildIds());
    // The key in the map and the child's own id are both written, because they can differ and both
    // count when items are compared.
    for (const auto& [id, child] : item.GetChildren()) {
        out << indent << "child " << id << ":\n";
        DumpItem(out, child, depth + 1);
    }
}

}  // namespace

std::string Dump(const CPopHeader& header) {
    std::ostringstream out;
    // Numbers are written in decimal, so a product id of 0x9B01 appears as 39681.
    out << "path=" << header.GetPath() << "\nformat=" << header.GetDbFormatVer()
        << "\ntime=" << header.GetPopDbTime() << "\nproduct=" << header.GetProductId()
        << "\nmax=" << header.GetMaxMediumNum() << "\n";
    DumpList(out, "order", header.GetMediaOrder());
    DumpMap(out, "hidden", header.GetHiddenFlags());
    DumpMap(out, "checksums", header.GetChecksums());
    return out.str();
}

std::string Dump(const CHmiInfoBase& item) {
    std::ostringstream out;
    DumpItem(out, item, 0);
    return out.str();
}

std::string Dump(const CMiniPOP& miniPop) {
    std::ostringstream out;
    out << "version=" << miniPop.GetMiniPopVersion() << "\nformat=" << miniPop.GetMiniPopFormatVersion()
        << "\narchive=" << miniPop.GetArchivePath() << "\nfolder=" << miniPop.GetFolderPath()
        << "\nkey=" << miniPop.GetMediaKey() << "\nprefix=" << miniPop.GetMiniPopPrefix() << "\n";

    const CMitData& mit = miniPop.GetMitData();
    out << "mit path=" << mit.GetPath() << "\n";
    DumpNames(out, mit.GetMediaNames());
    DumpMap(out, "params", mit.GetParams());
    for (const auto& [id, bytes] : mit.GetBinaryParams()) {
        out << "binary " << id << ":";
        for (uint8_t byte : bytes) {
            // A uint8_t would be streamed as a character. The cast gives readable numbers: bytes
            // 1, 2, 3 print as " 1 2 3".
            out << " " << static_cast<int>(byte);
        }
        out << "\n";
    }

    const CHmiData& hmi = miniPop.GetHmiData();
    out << "hmi path=" << hmi.GetPath() << "\n";
    DumpNames(out, hmi.GetMediaNames());
    DumpMap(out, "header", hmi.GetHeaderItems());
    DumpList(out, "bins", hmi.GetInputBinList());
    DumpList(out, "colour ids", hmi.GetColorModeIds());
    for (const auto& [id, mode] : hmi.GetPrintColorModes()) {
        // The nested Dump starts again at depth 0, so each tree has its root at the left margin.
        out << "colour mode " << id << ":\n" << Dump(mode);
    }

    out << "hmi2=" << miniPop.GetHmi2FilePath() << "\nhmi3=" << miniPop.GetHmi3FilePath()
        << "\nlut path=" << miniPop.GetLutData().GetPath() << "\n";
    DumpList(out, "luts", miniPop.GetLutData().GetFileList());
    DumpList(out, "files", miniPop.GetFileNames());
    for (const auto& [path, icc] : miniPop.GetIccDataMap()) {
        // Path key and the profile's own path are both written, so a profile filed under another
        // path stands out.
        out << "icc " << path << "=" << icc.GetPath() << "\n";
    }
    return out.str();
}

std::string Dump(const CMediaDataStore& store) {
    std::ostringstream out;
    out << Dump(store.GetPopHeader());
    for (const auto& [key, miniPop] : store.GetMediaMap()) {
        out << "media " << key << ":\n" << Dump(miniPop);
    }
    out << "mit map=" << store.GetMitMapPath() << "\n";
    const CReferencePOP& ref = store.GetReferencePOP();
    out << "ref source=" << ref.GetSourcePath() << " archive=" << ref.GetArchivePath()
        << " folder=" << ref.GetFolderPath() << " key=" << ref.GetPackageFolderKey()
        << " table=" << ref.GetPatternIdFilePath() << "\n";
    // The values are lists, which DumpMap cannot stream, so this map is written by hand.
    for (const auto& [name, files] : ref.GetInkFiles()) {
        out << "ink " << name << ":";
        for (const std::string& file : files) {
            out << " " << file;
        }
        out << "\n";
    }
    DumpMap(out, "pattern ids", ref.GetPatternIds());
    return out.str();
}

}  // namespace modeltest
