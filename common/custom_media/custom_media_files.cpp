// Where a custom media's archive, folders and exchange files lie, and the
// engine's file size.
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "common/custom_media/custom_media.h"
#include "common/foundation/app_log.h"

namespace fs = std::filesystem;

std::string MediaArchiveFileName(const std::string& mediaId)
{
    return std::string(kMiniPopNamePrefix) + mediaId + ".tar";
}

std::string MediaArchivePath(const std::string& workFolder, const std::string& mediaId)
{
    return (fs::path(workFolder) / kMediaArchiveFolderName / MediaArchiveFileName(mediaId)).string();
}

std::string MediaUnpackFolder(const std::string& workFolder, const std::string& mediaId)
{
    // The folder bears the archive's file name, ".tar" included, but lies directly in the work
    // folder, so it does not collide with the archive in its subfolder.
    return (fs::path(workFolder) / MediaArchiveFileName(mediaId)).string();
}

std::string MiniPopFolderOf(const CMiniPOP& media)
{
    const std::string id = media.GetMitData().GetStringParam(custommit::kMediaId);
    // Without an id the path would end in the bare name prefix, so the answer is empty and callers
    // must check for it.
    if (id.empty()) return {};
    return (fs::path(media.GetFolderPath()) / (kMiniPopNamePrefix + id)).string();
}

std::string ExchangeFolder(const std::string& workFolder)
{
    return (fs::path(workFolder) / kExchangeFolderName).string();
}

std::string SafeNameComponent(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
        // below 0x20 and turn accented or multi-byte text into underscores.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    // Catches the empty name and names made of dots alone, which could mean a folder itself or its
    // parent: "" becomes "_" and ".." becomes "___".
    if (safe.find_first_not_of('.') == std::string::npos) safe = std::string(safe.size() + 1, '_');
    return safe;
}

int64_t GetFileSizeByStat(const char* path)
{
    if (path == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Invalid parameter");
        return -1;
    }
    struct stat status {};
    if (::stat(path, &status) != 0) {
        // Kept before logging, since the log call may change errno.
        const int error = errno;
        TVL_APP_LOG(APP_LOG_ERROR, error, "Failed to get status information on a file. %s", path);
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}
