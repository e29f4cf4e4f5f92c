#pragma once

// Where the media package store lives and the folder services its
// operations share: the data folder (model folders and printer slots), the
// work folders "mediaAdminTemp-XXXXXX" and the folder walks, copies and deletions.
//
// Paths are UTF-8 texts with '/' separators. The data folder is the
// program's common data folder (platform::CommonDataFolder, moved by
// TVL_COMMON_DATA_DIR) or the folder a test sets. Every folder the store
// makes is private to its owner and group, never open to other users.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Results shared by the store's operations.
inline constexpr int32_t MIF_OK = 0;
inline constexpr int32_t MIF_ERR_ARGUMENT = 2;
inline constexpr int32_t MIF_ERR_WORK_FOLDER = 7;
inline constexpr int32_t MIF_ERR_DELETE = 11;
inline constexpr int32_t MIF_ERR_DATA_FOLDER = 29;

inline constexpr const char* kWorkFolderName = "mediaAdminTemp";
inline constexpr const char* kWorkingArchiveName = "MIF.tar";

// The work paths of one store object, made on its first operation.
struct MifWorkPaths {
    MifWorkPaths() = default;
    // Removes the work folder this object made.
    ~MifWorkPaths();
    MifWorkPaths(const MifWorkPaths&) = delete;
    MifWorkPaths& operator=(const MifWorkPaths&) = delete;

    std::string workFolder;
    std::string workingArchive;

    // Makes this object's own work folder "mediaAdminTemp-XXXXXX" in the
    // temporary folder (a new unique name, private to the user) when it has
    // none yet or an operation removed it, and sets `out` and workFolder to
    // it. 0, or 7 when it cannot be made. Each operation has a folder of its
    // own: programs working at the same time never meet in one folder.
    int32_t GetMediaAdminTempDir(std::string& out);
    // Every file below the folder, depth first; a subfolder's files come
    // at the subfolder's place. Links are listed as files, never followed.
    std::vector<std::string> ListAllFiles(const std::string& folder) const;
    // 0; 2 for an empty path; 11 when the deletion fails.
    int32_t DeleteDirectory(const std::string& folder, bool removeRoot) const;
    // The folder `name` below `parent`, created, or emptied when it exists.
    bool MakeFreshFolder(const std::string& parent, const std::string& name, std::string* out) const;
    // Deletes everything in the folder and, with `removeRoot`, the folder.
    // False for a missing folder or the first part that cannot be deleted.
    bool RemoveDirectoryAndFile(const std::string& folder, bool removeRoot) const;
};

// The data folder's path, or empty when it cannot be had; creates nothing.
std::string GetDataFolderPath();
// Creates the data folder when missing. 0; 2 no out argument; 29.
int32_t GetOrCreateDataFolder(std::string* out);
// True when `relative` names a file or folder below the data folder; `out`
// is set only then. The relative path must stay below the data folder.
bool ExistsInDataFolder(const std::string& relative, std::string& out);

// True when something is at the path (a link counts, it is not followed).
bool ExistsNoLink(const std::string& path);
// True when every text is valid UTF-8, the one form a path or key can be
// converted from.
bool AllValidText(std::initializer_list<const std::string*> texts);

std::string CombinePath(const std::string& folder, const std::string& name);
// The text after the last '/', or the whole text.
std::string GetFileNameFromPath(const std::string& path);
// Copies the file into the folder under `name`, replacing a file of that
// name as a whole (a failed copy leaves the old one). False for an empty
// argument, a name that is not one plain file name, or a failed copy.
bool CopyFileToFolder(const std::string& source, const std::string& folder, const std::string& name);
// Creates every missing folder of the path; the result is that of the last
// creation made (false when nothing had to be made).
bool CreateDirectoryPath(const std::string& path);

// A new, empty folder "<prefix>XXXXXX" in `parent` with the store's mode,
// where an operation builds a model folder or slot before it replaces the
// old one; nullopt when it cannot be made.
std::optional<std::string> MakeStagingFolder(const std::string& parent, const char* prefix);
// Puts the finished `staging` folder in the place of `target` (made or
// replaced) and deletes the old contents. When the swap fails, `target`
// is as it was. False on failure; `staging` is left for the caller.
bool ReplaceFolder(const std::string& staging, const std::string& target);

// Tests: the data folder to use (nullopt: the common data folder again).
void SetDataFolderForTesting(std::optional<std::filesystem::path> folder);
