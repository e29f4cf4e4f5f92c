// "mif-archived-file-list.xml": written line by line, not through the XML
// library. Every line ends CR CR LF, the bytes the file has always had on
// disk, and the reader insists on the extra CR of the first two lines.
#include <string>
#include <string_view>
#include <vector>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/media_files/minipop_archive.h"
#include "platform/atomic_file.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kStartTag = "<mif_archived_file_name_list version=\"1.0.0\">";
constexpr std::string_view kEndTag = "</mif_archived_file_name_list>";
constexpr std::string_view kNameOpen = "<media_file_name>";
constexpr std::string_view kNameClose = "</media_file_name>";
constexpr std::string_view kLineEnd = "\r\r\n";
constexpr std::string_view kMediaArchiveMark = "miniPOP_";

// The lines as a text-mode reader sees them: CR LF read as LF, split at LF.
std::vector<std::string> TextModeLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (bytes[i] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(bytes[i]);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string WithCr(std::string_view text)
{
    return std::string(text) + '\r';
}

}  // namespace

int32_t WriteArchivedFileList(const std::string& archivePath, const std::string& modelFolder)
{
    std::vector<std::string> members;
    if (archivePath.empty() || modelFolder.empty() || GetArchivedPaths(archivePath, members) != 0)
        return CMifManagementLib::kListFile;
    std::string text;
    text.append(kDeclaration).append(kLineEnd);
    text.append(kStartTag).append(kLineEnd);
    for (const std::string& member : members) {
        if (member.size() <= 7 || member.find(kMediaArchiveMark) == std::string::npos) continue;
        text.append("\t").append(kNameOpen).append(member).append(kNameClose).append(kLineEnd);
    }
    text.append(kEndTag).append(kLineEnd);
    // A list that cannot be written is a failure now rather than an empty
    // media list later.
    if (!platform::WriteFileAtomically(CombinePath(modelFolder, kArchivedFileListName), text, 0660))
        return CMifManagementLib::kListFile;
    return MIF_OK;
}

int32_t ReadArchivedFileList(const std::string& modelFolder, std::vector<std::string>& names)
{
    if (modelFolder.empty()) return CMifManagementLib::kListFile;
    const std::optional<std::string> bytes = platform::ReadWholeFile(CombinePath(modelFolder, kArchivedFileListName));
    if (!bytes) return CMifManagementLib::kListFile;
    const std::vector<std::string> lines = TextModeLines(*bytes);
    if (lines.size() < 2 || lines[0] != WithCr(kDeclaration) || lines[1] != WithCr(kStartTag))
        return CMifManagementLib::kListFile;
    const std::string endLine = WithCr(kEndTag);
    const std::string closing = WithCr(kNameClose);
    std::vector<std::string> found;
    for (size_t i = 2; i < lines.size() && lines[i] != endLine; ++i) {
        const size_t open = lines[i].find(kNameOpen);
        if (open == std::string::npos) continue;
        const std::string text = lines[i].substr(open + kNameOpen.size());
        const size_t mark = text.find(kMediaArchiveMark);
        if (text.size() <= 7 || mark == std::string::npos) continue;
        const size_t close = text.find(closing, mark);
        if (close == std::string::npos) continue;
        found.push_back(text.substr(mark, close - mark));
    }
    if (found.empty()) return CMifManagementLib::kListFile;
    names = std::move(found);
    return MIF_OK;
}
