/*
 * Loads the calibration pattern ids and the ink file lists of a reference POP and answers lookups
 * from the two resulting maps. ReadCalibrationPatternIds has to run first: it parses the table,
 * then takes the ink folder names from below the first subfolder of the POP folder and the files
 * from the folders of the same names beside the table. Both maps are keyed by text built from
 * media group and ink, the file map in its substituted form with a kind suffix. Folder listings
 * are sorted, so results do not depend on the file system.
 */
#include "common/model/reference_pop.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/model/file_name_substitution.h"

namespace fs = std::filesystem;

namespace {

// Shared by the table reader and both lookups, so the text must stay the same for all of them.
// Group "3" and ink "PK" give "med_gr3_ink_PK".
std::string PatternKey(const std::string& mediaGroup, const std::string& ink) {
    return "med_gr" + mediaGroup + "_ink_" + ink;
}

std::vector<std::string> SplitAtCommas(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            // The rest after the last comma is a field even when empty, so the result has at least
            // one field and "a," gives two. Callers may read the first field without a check.
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// A pattern id is "0" itself or any text whose leading number is not zero;
// empty cells, words and zeros written with more digits mean "no id".
bool IsPatternId(const std::string& field) {
    // "12a" counts as an id because its leading number is 12; "00" parses to 0 without being the
    // text "0" and does not.
    return field == "0" || std::strtol(field.c_str(), nullptr, 10) != 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name; adding the slash here would turn a relative name into
    // one below the root.
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct Entry {
    std::string name;
    bool isFolder;
};

// The folder's entries in name order, so that "first subfolder" and file
// order do not depend on the file system. Symbolic links to folders are
// left out: following them could loop. An empty folder text lists nothing
// (it must not mean the file-system root).
std::vector<Entry> ListFolder(const std::string& folder) {
    std::vector<Entry> entries;
    if (folder.empty()) {
        return entries;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return entries;
    }
    for (const fs::directory_entry& entry : it) {
        std::error_code statusError;
        // symlink_status looks at the link itself, so a link to a folder is not mistaken for a
        // folder and CollectFiles does not descend into it.
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError) {
            continue;
        }
        if (fs::is_directory(status)) {
            entries.push_back({entry.path().filename().string(), true});
        } else if (fs::is_symlink(status)) {
            // The link's target is examined here: a link to a file is listed as a file, one whose
            // target cannot be examined is dropped. The status call fills statusError and so has
            // to stand before the check of it.
            if (!fs::is_directory(entry.status(statusError)) && !statusError) {
                entries.push_back({entry.path().filename().string(), false});
            }
        } else {
            entries.push_back({entry.path().filename().string(), false});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

CReferencePOP::CReferencePOP(std::string sourcePath, std::string archivePath, std::string folder,
                             std::string packageFolderKey)
    : sourcePath_(std::move(sourcePath)),
      archivePath_(std::move(archivePath)),
      folder_(std::move(folder)),
      packageFolderKey_(std::move(packageFolderKey)) {}

CReferencePOP::~CReferencePOP() = default;

bool CReferencePOP::ReadCalibrationPatternIds(const std::string& patternIdFilePath) {
    patternIdFilePath_ = patternIdFilePath;

    // Read-only: nothing here writes to the table.
    std::error_code ec;
    // On some platforms a folder can be opened as a stream and would then read like an empty
    // table, so it is refused beforehand.
    if (patternIdFilePath.empty() || fs::is_directory(patternIdFilePath, ec)) {
        return false;
    }
    std::ifstream table(patternIdFilePath, std::ios::binary);
    if (!table) {
        return false;
    }

    std::vector<std::string> inks;
    bool haveHeader = false;
    std::string line;
    while (std::getline(table, line)) {
        // getline removes the line feed but not the carriage return of a CRLF table, which would
        // otherwise become part of the last ink name or id.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> fields = SplitAtCommas(line);
        if (!haveHeader) {
            inks = std::move(fields);
            haveHeader = true;
            continue;
        }
        const std::string& group = fields[0];
        // Cells beyond the header's last ink have no ink and are ignored.
        const size_t cells = std::min(fields.size(), inks.size());
        // Cell 0 holds the media group, so ids start at 1. With the header "group,PK,MK" the row
        // "3,12,0" stores 12 for med_gr3_ink_PK and 0 for med_gr3_ink_MK.
        for (size_t i = 1; i < cells; ++i) {
            std::string key = PatternKey(group, inks[i]);
            // The maps are not cleared at the start, so ids from an earlier call count as taken
            // too. A cell without an id leaves no key behind. On a duplicate the rows stored so
            // far remain.
            if (patternIds_.count(key) != 0) {
                return false;
            }
            if (IsPatternId(fields[i])) {
                patternIds_.emplace(std::move(key), fields[i]);
            }
        }
    }

    // The ink folders lie beside the table, one level below the first
    // subfolder of the reference POP folder.
    const std::vector<std::string> top = ListSubfolders(folder_);
    // A POP without subfolders is a success: the ids are usable, there are just no ink files to
    // add.
    if (top.empty()) {
        return true;
    }
    const std::string tableFolder = fs::path(patternIdFilePath).parent_path().string();
    for (const std::string& subfolder : ListSubfolders(top.front())) {
        const std::string name = fs::path(subfolder).filename().string();
        if (inkFiles_.count(name) != 0) {
            return false;
        }
        std::vector<std::string> files = CollectFiles(JoinPath(tableFolder, name));
        // An ink folder without files gets no entry, so GetInkFileList answers false for it rather
        // than true with an empty list.
        if (!files.empty()) {
            inkFiles_.emplace(name, std::move(files));
        }
    }
    return true;
}

bool CReferencePOP::GetCalibrationPatternId(const std::string& mediaGroup, const std::string& ink,
                                            std::string& patternId) const {
    auto it = patternIds_.find(PatternKey(mediaGroup, ink));
    if (it == patternIds_.end()) {
        return false;
    }
    patternId = it->second;
    return true;
}

bool CReferencePOP::GetInkFileList(const std::string& mediaGroup, const std::string& ink,
                                   const std::string& kindSuffix, std::vector<std::string>& files) const {
    const std::string key = PatternKey(mediaGroup, ink) + kindSuffix;
    std::string stored(key.size(), '\0');
    // The ink folders are stored under substituted names, so the key goes through the same
    // substitution before the lookup, into a buffer of its own length.
    if (SubstituteChars(key.size(), key.data(), stored.data()) != 0) {
        return false;
    }
    auto it = inkFiles_.find(stored);
    if (it == inkFiles_.end()) {
        return false;
    }
    // The result is built aside, so that files stays unchanged when a later path turns out to have
    // no name.
    std::vector<std::string> restored;
    restored.reserve(it->second.size());
    for (const std::string& path : it->second) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty()) {
            return false;
        }
        // Just the file name is restored; the folder part keeps its stored form. The returned path
        // can therefore differ from the one on disk, which GetInkFiles still holds.
        restored.push_back(JoinPath(folder, RestoreSubstitutedChars(name)));
    }
    files = std::move(restored);
    return true;
}

std::vector<std::string> CReferencePOP::CollectFiles(const std::string& folder) const {
    std::vector<std::string> files;
    for (const Entry& entry : ListFolder(folder)) {
        const std::string path = JoinPath(folder, entry.name);
        if (entry.isFolder) {
            std::vector<std::string> below = CollectFiles(path);
            // The files of a subfolder go in where its own name sorts: "a", folder "b" with "x",
            // and "c" give "a", "b/x", "c".
            files.insert(files.end(), below.begin(), below.end());
        } else {
            files.push_back(path);
        }
    }
    return files;
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
    std::vector<std::string> folders;
    for (const Entry& entry : ListFolder(folder)) {
        if (entry.isFolder) {
            folders.push_back(JoinPath(folder, entry.name));
        }
    }
    return folders;
}
