/*
 * Finds the store's folders and does the file system work beneath its operations. The data folder
 * comes from the platform or from a test's override, which is the one piece of state shared here
 * and sits behind a mutex. A work folder belongs to its MifWorkPaths object and goes away with it.
 * Contents meant for the store are built in a folder from MakeStagingFolder and then put in place
 * by ReplaceFolder through renames, so both folders should lie on one file system. Folder and
 * existence checks look at the entry itself, so a link to a folder is not walked as a folder.
 */
#include "common/MifManagementLib/mif_store_paths.h"

#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Guards only the override below; the platform's lookup in GetDataFolderPath runs after the lock
// is released.
std::mutex g_dataFolderMutex;
std::optional<fs::path> g_dataFolderForTesting;

// Store folders are shared by the users of an installed store through its
// group; others get nothing.
constexpr fs::perms kStoreFolderPerms = fs::perms::owner_all | fs::perms::group_all;

// False for a link to a folder and for an entry whose status cannot be read.
// RemoveDirectoryAndFile depends on this to refuse a linked folder.
bool IsFolderNoLink(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec)) && !ec;
}

// Depth first, in the order the folder lists its entries.
void CollectFiles(const fs::path& folder, std::vector<std::string>& out)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened adds nothing: the caller gets a shorter list, not an error.
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        std::error_code statusError;
        // An entry whose status cannot be read is listed as a file and not entered.
        if (fs::is_directory(entry.symlink_status(statusError)) && !statusError)
            CollectFiles(entry.path(), out);
        else
            out.push_back(entry.path().string());
    }
}

}  // namespace

void SetDataFolderForTesting(std::optional<fs::path> folder)
{
    std::lock_guard lock(g_dataFolderMutex);
    g_dataFolderForTesting = std::move(folder);
}

std::string GetDataFolderPath()
{
    {
        std::lock_guard lock(g_dataFolderMutex);
        if (g_dataFolderForTesting) return g_dataFolderForTesting->string();
    }
    return platform::CommonDataFolder().string();
}

int32_t GetOrCreateDataFolder(std::string* out)
{
    if (out == nullptr) return MIF_ERR_ARGUMENT;
    const std::string folder = GetDataFolderPath();
    if (folder.empty()) return MIF_ERR_DATA_FOLDER;
    if (!IsFolderNoLink(folder) && !CreateDirectoryPath(folder)) return MIF_ERR_DATA_FOLDER;
    // Looked at again after the creation, because the path handed out must be a real folder and
    // not a link or file.
    if (!IsFolderNoLink(folder)) return MIF_ERR_DATA_FOLDER;
    *out = folder;
    return MIF_OK;
}

bool ExistsInDataFolder(const std::string& relative, std::string& out)
{
    // Checked before the join, so a path that leads out of the data folder is refused before
    // anything is looked up on disk.
    if (relative.empty() || !platform::IsSafeRelativePath(relative)) return false;
    const std::string folder = GetDataFolderPath();
    if (folder.empty()) return false;
    const std::string full = CombinePath(folder, relative);
    if (!ExistsNoLink(full)) return false;
    out = full;
    return true;
}

bool ExistsNoLink(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool AllValidText(std::initializer_list<const std::string*> texts)
{
    for (const std::string* text : texts) {
        if (!platform::IsValidUtf8(*text)) return false;
    }
    return true;
}

std::string CombinePath(const std::string& folder, const std::string& name)
{
    // Exactly one separator is added when needed: "/data" and "3" give "/data/3", and so do
    // "/data/" and "3".
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string GetFileNameFromPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CopyFileToFolder(const std::string& source, const std::string& folder, const std::string& name)
{
    if (source.empty() || folder.empty() || !platform::IsPlainFileName(name)) return false;
    std::error_code ec;
    // This check follows links, so a link to a file is copied as the contents it leads to, while a
    // folder is refused.
    if (!fs::is_regular_file(source, ec)) return false;
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    platform::AtomicFileWriter writer(CombinePath(folder, name), 0660);
    if (!writer.Open()) return false;
    char buffer[64 * 1024];
    // The last read normally comes up short and ends the loop, so the count from gcount is
    // written, not the buffer size. An empty source writes nothing and is still committed as an
    // empty file.
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got > 0 && !writer.Write(buffer, static_cast<size_t>(got))) return false;
    }
    // Reaching the end also stops the loop; only bad() marks a real read error, and a partial copy
    // must not replace the old file.
    if (in.bad()) {
        writer.Discard();
        return false;
    }
    return writer.Commit();
}

bool CreateDirectoryPath(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.empty()) return false;
    bool result = false;
    fs::path prefix;
    // For "/data/a/b" with "/data" present, the prefix grows through "/", "/data", "/data/a" and
    // "/data/a/b", and the last two are created.
    for (const fs::path& component : fs::path(trimmed)) {
        prefix /= component;
        if (ExistsNoLink(prefix.string())) continue;
        std::error_code ec;
        result = fs::create_directory(prefix, ec) && !ec;
        // Set explicitly because the mode given at creation is narrowed by the process's umask.
        if (result) fs::permissions(prefix, kStoreFolderPerms, ec);
    }
    return result;
}

MifWorkPaths::~MifWorkPaths()
{
    if (!workFolder.empty() && IsFolderNoLink(workFolder)) RemoveDirectoryAndFile(workFolder, true);
}

int32_t MifWorkPaths::GetMediaAdminTempDir(std::string& out)
{
    if (workFolder.empty() || !IsFolderNoLink(workFolder)) {
        // mkdtemp: a name nobody else holds, mode 0700, and a link lying in
        // wait under a guessed name is never followed.
        const std::optional<fs::path> folder = platform::MakeUniqueTempFolder(std::string(kWorkFolderName) + "-");
        if (!folder) return MIF_ERR_WORK_FOLDER;
        workFolder = folder->string();
        // The archive path pointed into the folder that is gone, so it must not outlive it.
        workingArchive.clear();
    }
    out = workFolder;
    return MIF_OK;
}

std::vector<std::string> MifWorkPaths::ListAllFiles(const std::string& folder) const
{
    std::vector<std::string> files;
    if (!folder.empty()) CollectFiles(folder, files);
    return files;
}

int32_t MifWorkPaths::DeleteDirectory(const std::string& folder, bool removeRoot) const
{
    if (folder.empty()) return MIF_ERR_ARGUMENT;
    return RemoveDirectoryAndFile(folder, removeRoot) ? MIF_OK : MIF_ERR_DELETE;
}

bool MifWorkPaths::RemoveDirectoryAndFile(const std::string& folder, bool removeRoot) const
{
    // A directory iterator would follow a linked folder, and the contents deleted would be those
    // of another place.
    if (folder.empty() || !IsFolderNoLink(folder)) return false;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    std::vector<fs::path> entries;
    // Gathered before the first deletion, since whether an open iterator notices removals is
    // unspecified.
    for (const fs::directory_entry& entry : it) entries.push_back(entry.path());
    for (const fs::path& entry : entries) {
        // remove_all deletes links themselves, never what they point to.
        fs::remove_all(entry, ec);
        if (ec) return false;
    }
    if (!removeRoot) return true;
    return fs::remove(folder, ec) && !ec;
}

bool MifWorkPaths::MakeFreshFolder(const std::string& parent, const std::string& name, std::string* out) const
{
    if (out == nullptr || !platform::IsPlainFileName(name)) return false;
    const std::string path = CombinePath(parent, name);
    if (IsFolderNoLink(path)) {
        if (DeleteDirectory(path, false) != MIF_OK) return false;
    } else {
        std::error_code ec;
        // A file or link at the path also gets here; it is not replaced, and the function fails
        // with it untouched.
        if (!fs::create_directory(path, ec) || ec) return false;
        fs::permissions(path, kStoreFolderPerms, ec);
        if (ec) return false;
    }
    *out = path;
    return true;
}

std::optional<std::string> MakeStagingFolder(const std::string& parent, const char* prefix)
{
    std::optional<fs::path> folder = platform::MakeUniqueTempFolder(prefix, parent);
    if (!folder) return std::nullopt;
    std::error_code ec;
    // The unique folder starts private to the user, while store folders admit the group; one that
    // cannot be opened to the group is removed again.
    fs::permissions(*folder, kStoreFolderPerms, ec);
    if (ec) {
        fs::remove(*folder, ec);
        return std::nullopt;
    }
    return folder->string();
}

bool ReplaceFolder(const std::string& staging, const std::string& target)
{
    std::error_code ec;
    if (!ExistsNoLink(target)) {
        fs::rename(staging, target, ec);
        return !ec;
    }
    // The old folder moves aside first, so the new one takes its name in
    // one rename and the old contents are deleted only once that is done.
    const fs::path parent = fs::path(target).parent_path();
    std::optional<fs::path> aside = platform::MakeUniqueTempFolder(".mediaAdminOld-", parent);
    if (!aside) return false;
    // The empty folder made above only reserves a unique name; a rename may replace an empty
    // folder.
    fs::rename(target, *aside, ec);
    if (ec) {
        fs::remove(*aside, ec);
        return false;
    }
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code back;
        fs::rename(*aside, target, back);
        return false;
    }
    // The new folder is already in place, so leftovers of the old one do not turn success into
    // failure.
    fs::remove_all(*aside, ec);
    return true;
}
