// Small file helpers shared by the presenter's readers and writers.
#include <filesystem>
#include <system_error>

#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/folders.h"

bool DeleteFilesBelow(const std::string& folder)
{
    for (const std::string& file : ListFilesRecursive(folder)) {
        std::error_code error;
        if (!std::filesystem::remove(file, error)) return false;
    }
    return true;
}

bool EnsureFolder(const std::string& folder)
{
    if (folder.empty()) return false;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

bool MediaArchiveName(const std::string& mediaKey, std::string& name)
{
    const std::string_view prefix = kMediaKeyPrefix;
    if (mediaKey.compare(0, prefix.size(), prefix) != 0) return false;
    std::string built = kCustomMediaArchivePrefix + mediaKey.substr(prefix.size()) + kMediaArchiveExtension;
    // The key comes from a printer or a package: it must not lead the name
    // out of the folder it is joined to.
    if (!platform::IsPlainFileName(built)) return false;
    name = std::move(built);
    return true;
}

std::string PathBelow(const std::string& path, const std::string& folder)
{
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.generic_string();
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

bool RemoveOldFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool SameMediaDatabase(const CPopHeader& a, const CPopHeader& b)
{
    return a.GetPopDbTime() == b.GetPopDbTime() && a.GetMediaOrder() == b.GetMediaOrder() &&
           a.GetHiddenFlags() == b.GetHiddenFlags() && a.GetChecksums() == b.GetChecksums();
}

bool VersionNumber(const std::string& text, long& value)
{
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    value = number;
    return true;
}
