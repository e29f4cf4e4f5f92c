#include "common/foundation/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/model/keyword_tables.h"
#include "platform/atomic_file.h"

namespace {

// Deletes the folder `name` below the open folder `parent` (AT_FDCWD: a
// path). Working through descriptors keeps a link swapped in meanwhile from
// redirecting the deletion.
bool DeleteRecursiveAt(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        if (fd >= 0) ::close(fd);
        TVL_APP_LOG(APP_LOG_ERROR, errno, "fail FindFirstFile");
        return false;
    }
    bool deleted = true;
    while (deleted) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        struct stat info {};
        const bool isFolder = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        if (isFolder) {
            if (!DeleteRecursiveAt(fd, entry->d_name)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail DeleteRecursive");
                deleted = false;
            }
        } else if (::unlinkat(fd, entry->d_name, 0) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, errno, "fail DeleteFile");
            deleted = false;
        }
    }
    ::closedir(folder);
    if (!deleted) return false;
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, errno, "fail RemoveDirectory");
        return false;
    }
    return true;
}

}  // namespace

bool DeleteRecursive(const char* path)
{
    if (path == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParameterError");
        return false;
    }
    return DeleteRecursiveAt(AT_FDCWD, path);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

bool ReadTextFile(const std::string& path, std::string& out)
{
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes || bytes->empty()) return false;
    // Text mode turns each CR LF into one character and stops at Ctrl-Z, so
    // the read comes out shorter than the file and fails.
    if (bytes->find("\r\n") != std::string::npos || bytes->find('\x1A') != std::string::npos) return false;
    out = bytes->substr(0, bytes->find('\0'));
    return true;
}

std::string GetMediaPackageListUrl(const char* folder)
{
    if (folder != nullptr && *folder != '\0') {
        const std::string path = (std::filesystem::path(folder) / MediaPackageUrlFileName).string();
        std::string text;
        if (path.size() < PATH_MAX && ReadTextFile(path, text)) {
            // Files written on this platform end in a line break.
            text.erase(text.find_last_not_of(" \t\n") + 1);
            if (!text.empty()) return text;
        }
    }
    return DownloadServiceUrl(MediaPackageListPath);
}
