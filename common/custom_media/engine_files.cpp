// File steps shared by the engine's operations.
#include "common/custom_media/engine_files.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/profile.h"

namespace enginefiles {

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    // The source is read in full before the target is touched, so an unreadable source returns
    // false and leaves the target as it was.
    const std::optional<std::string> bytes = platform::ReadWholeFile(source);
    return bytes.has_value() && platform::WriteFileAtomically(target, *bytes);
}

bool RemoveFileIfPresent(const std::string& path)
{
    std::error_code error;
    // The return value is false both for a missing file and for a failure, so only the error code
    // tells them apart.
    std::filesystem::remove(path, error);
    return !error;
}

bool DropProfiles(CMiniPOP& media, const std::function<bool(const std::string& fileName)>& keep,
                  std::vector<std::string>& dropped)
{
    // The loop walks a copy because RemoveIccData changes the media's own map.
    const std::map<std::string, CIccData> profiles = media.GetIccDataMap();
    for (const auto& [path, icc] : profiles) {
        if (keep(std::filesystem::path(path).filename().string())) continue;
        // A failure here stops midway: profiles already taken out stay out of the record and stay
        // listed in dropped.
        if (!media.RemoveIccData(path)) return false;
        dropped.push_back(path);
    }
    return true;
}

bool IsAmongProfileNames(const std::string& name, const std::vector<std::string>& names)
{
    // An empty list gives false.
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& other) { return platform::EqualsNoCase(other, name); });
}

}  // namespace enginefiles
