/*
 * Creates folders and files and sets file times below one root folder, reporting 0 or an errno.
 * OpenParent serves all of these: it checks the relative path, walks it folder by folder through
 * descriptors without following links, and yields the parent's descriptor plus the last name for
 * the system call. The chain of the latest walk stays open in cached_, so further entries of the
 * same folder need no new walk. Open must succeed first. RemoveTree works apart from this state,
 * on a full path, and empties folders depth first.
 */
#include "platform/confined_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// With these flags a link in a folder's place fails the open instead of being followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The named components of `relative`; false for an absolute path or "..".
bool SplitRelative(std::string_view relative, std::vector<std::string_view>& parts)
{
    if (!relative.empty() && relative.front() == '/') return false;
    size_t start = 0;
    // Empty parts and "." are skipped: "a//./b/" gives "a" and "b". The parts are views into the
    // caller's text.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return true;
}

}  // namespace

ConfinedFolder::~ConfinedFolder()
{
    DropCache();
    if (root_ >= 0) ::close(root_);
}

void ConfinedFolder::DropCache()
{
    for (const OpenFolder& folder : cached_) ::close(folder.fd);
    cached_.clear();
}

int ConfinedFolder::Open(const std::filesystem::path& root)
{
    // The cached descriptors belong to the old root, so they go before it is replaced.
    DropCache();
    if (root_ >= 0) ::close(root_);
    root_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return root_ >= 0 ? 0 : errno;
}

// The descriptor in `parent` is borrowed from root_ or the cache: callers must not close it, and a
// later call may. An empty `name` means the root itself.
int ConfinedFolder::OpenParent(std::string_view relative, int& parent, std::string& name)
{
    if (root_ < 0) return EBADF;
    std::vector<std::string_view> parts;
    if (!SplitRelative(relative, parts)) return EINVAL;
    name = parts.empty() ? std::string() : std::string(parts.back());
    if (parts.size() <= 1) {
        parent = root_;
        return 0;
    }
    const size_t depth = parts.size() - 1;
    // Keeps the common start of both chains: with a, b, c cached, "a/b/x/f" keeps a and b, closes
    // c and opens x within b.
    size_t kept = 0;
    while (kept < cached_.size() && kept < depth && cached_[kept].name == parts[kept]) ++kept;
    while (cached_.size() > kept) {
        ::close(cached_.back().fd);
        cached_.pop_back();
    }
    for (size_t i = kept; i < depth; ++i) {
        const int within = cached_.empty() ? root_ : cached_.back().fd;
        const int fd = ::openat(within, std::string(parts[i]).c_str(), kFolderFlags);
        if (fd < 0) {
            // Saved first, since the closes in DropCache may change errno.
            const int error = errno;
            DropCache();
            return error;
        }
        cached_.push_back({std::string(parts[i]), fd});
    }
    parent = cached_.back().fd;
    return 0;
}

// Only the last component is created; a missing parent fails the walk.
int ConfinedFolder::CreateFolder(std::string_view relative)
{
    int parent = -1;
    std::string name;
    if (int error = OpenParent(relative, parent, name); error != 0) return error;
    if (name.empty()) return 0;  // the folder itself
    if (::mkdirat(parent, name.c_str(), 0777) == 0) return 0;
    if (errno != EEXIST) return errno;
    // The name may be taken by a file or a link; only a real folder counts as success, not a link
    // to one.
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : EEXIST;
}

// On success the stream owns the descriptor, so the caller closes only the stream.
int ConfinedFolder::CreateFile(std::string_view relative, std::FILE** out)
{
    if (out == nullptr) return EINVAL;
    int fd = -1;
    if (int error = CreateFile(relative, &fd); error != 0) return error;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    *out = file;
    return 0;
}

int ConfinedFolder::CreateFile(std::string_view relative, int* out)
{
    if (out == nullptr) return EINVAL;
    int parent = -1;
    std::string name;
    if (int error = OpenParent(relative, parent, name); error != 0) return error;
    if (name.empty()) return EISDIR;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL makes any existing entry, even a dangling link, fail with EEXIST.
    int fd = ::openat(parent, name.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Replaced rather than truncated: writing into it could reach a file
        // outside through another name of the same file.
        if (::unlinkat(parent, name.c_str(), 0) != 0) return errno;
        // Tried once more only: if the name is taken again meanwhile, the caller gets EEXIST.
        fd = ::openat(parent, name.c_str(), flags, 0666);
    }
    if (fd < 0) return errno;
    *out = fd;
    return 0;
}

int ConfinedFolder::SetModificationTime(std::string_view relative, int64_t seconds)
{
    int parent = -1;
    std::string name;
    if (int error = OpenParent(relative, parent, name); error != 0) return error;
    struct timespec times[2] {};
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    if (name.empty()) return ::futimens(parent, times) == 0 ? 0 : errno;
    // A link gets the time itself, not the file it leads to.
    return ::utimensat(parent, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

namespace {

// Removes everything in the open folder `fd`, which stays open. 0 or errno.
int EmptyFolder(int fd)
{
    // The names first: entries removed while the folder is being read may
    // make the reading skip others.
    std::vector<std::pair<std::string, bool>> entries;
    alignas(dirent64) char buffer[32768];
    while (true) {
        const ssize_t read = ::getdents64(fd, buffer, sizeof buffer);
        if (read < 0) return errno;
        if (read == 0) break;
        for (ssize_t offset = 0; offset < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            // Records vary in length, so each one tells where the next begins.
            offset += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            bool folder = entry->d_type == DT_DIR;
            // Some file systems do not report the type, so it is looked up. A link is never taken
            // for a folder and is removed as an entry.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
                folder = S_ISDIR(info.st_mode);
            }
            entries.emplace_back(entry->d_name, folder);
        }
    }
    for (const auto& [name, folder] : entries) {
        if (folder) {
            const int sub = ::openat(fd, name.c_str(), kFolderFlags);
            if (sub < 0) return errno;
            const int emptied = EmptyFolder(sub);
            ::close(sub);
            if (emptied != 0) return emptied;
        }
        // An entry that has vanished meanwhile counts as removed.
        if (::unlinkat(fd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return errno;
    }
    return 0;
}

}  // namespace

int RemoveTree(const std::filesystem::path& path)
{
    // Removes a file or a link directly; a path that does not exist is a success. A folder is
    // refused with EISDIR on Linux, EPERM under POSIX, and only these two go on to the emptying
    // below.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) return errno;
    const int emptied = EmptyFolder(fd);
    ::close(fd);
    if (emptied != 0) return emptied;
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace platform
