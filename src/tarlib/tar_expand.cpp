// Expanding an archive below a folder. Archives come from printers and
// downloaded packages: the whole archive is read and every member checked
// before the first byte is written, and everything is written through a
// confined folder, so no member name and no link leads outside the target.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/confined_folder.h"
#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "src/tarlib/tar_io.h"

namespace tarlib {

namespace {

namespace fs = std::filesystem;

// What expanding needs of a member. Its header is read for these and not
// kept: a set of many members would otherwise carry a block each.
struct Member {
    std::string name;
    bool isDirectory = false;
    unsigned char typeflag = 0;
    std::optional<int64_t> mtime;
    uint64_t size = 0;
    uint64_t dataOffset = 0;
    std::string extension;  // only when the caller asks for the list
    int64_t lastWriteTime = 0;
};
using MemberList = std::vector<Member>;

int checkDirectoryPath(const std::string& directoryPath)
{
    std::error_code error;
    const fs::file_status status = fs::status(directoryPath, error);
    if (error || !fs::exists(status)) {
        const int result = error ? io::LookupResult(error.value(), kTarFailure) : kTarNotFound;
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "FindFirstFile() failed. directoryPath[%s].",
                   directoryPath.c_str());
        return result;
    }
    if (!fs::is_directory(status)) return kTarNotAFolder;
    return kTarOk;
}

// Only names below the target, only files and folders, and a time that can
// be set.
int checkMembers(MemberList& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        Member& entry = list[i];
        const std::string& name = entry.name;
        if (!IsSafeMemberName(name, entry.isDirectory)) {
            COMLIB_LOG(L'e', 11, "member name leads outside the target folder. targetFileInfoList[%zu].name[%s]", i,
                       name.c_str());
            return kTarCannotCreate;
        }
        const unsigned char typeflag = entry.typeflag;
        if (!header::IsFileOrFolderType(typeflag)) {
            COMLIB_LOG(L'e', 11, "member is neither file nor folder. targetFileInfoList[%zu].name[%s] typeflag[%u]", i,
                       name.c_str(), static_cast<unsigned>(typeflag));
            return kTarCannotCreate;
        }
        if (!entry.mtime) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "strtol() failed.");
            return kTarFailure;
        }
        entry.lastWriteTime = *entry.mtime;
    }
    return kTarOk;
}

// Sets the last modification time to `seconds` since 1970 (UTC); the
// access time stays.
bool SetTime(int fd, int64_t seconds)
{
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    return ::futimens(fd, times) == 0;
}

int TimeFailure(const Member& info, int error)
{
    COMLIB_LOG(L'e', static_cast<uint32_t>(error), "SetFileTime() failed. targetFileInfo.archiveInfo.fullpath[%s]. mtime[%lld]",
               info.name.c_str(), static_cast<long long>(info.lastWriteTime));
    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "SetLastWriteTime() failed.");
    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "setFileConfig() failed. option[%u]", 0u);
    return kTarFailure;
}

// The member's data goes from the archive straight into the file (in the
// kernel where it can), without a pass through this process.
int writeTarData(std::FILE* tar, const Member& entry, int out, unsigned char* buffer)
{
    if (entry.dataOffset > static_cast<uint64_t>(INT64_MAX)) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fseek() failed.");
        return kTarFailure;
    }
    int64_t offset = static_cast<int64_t>(entry.dataOffset);
    if (!io::CopyBytes(fileno(tar), &offset, out, entry.size, buffer)) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", size_t{0});
        return kTarFailure;
    }
    return kTarOk;
}

int createOutFile(const std::string& tarFilePath, platform::ConfinedFolder& target, MemberList& list)
{
    io::FilePtr tar = io::OpenFile(tarFilePath, "rb");
    if (!tar) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                   tarFilePath.c_str());
        return kTarFailure;
    }
    std::setvbuf(tar.get(), nullptr, _IONBF, 0);
    io::CopyBuffer buffer = io::NewCopyBuffer();
    for (size_t i = 0; i < list.size(); ++i) {
        const Member& entry = list[i];
        const std::string& name = entry.name;
        if (entry.isDirectory) {
            if (int error = target.CreateFolder(name); error != 0) {
                // A parent that is missing or a link is the archive's
                // fault; anything else is the file system's.
                const bool noParent = error == ENOENT || error == ENOTDIR || error == ELOOP;
                const int result = noParent ? kTarCannotCreate : kTarFailure;
                COMLIB_LOG(L'e', noParent ? 3u : static_cast<uint32_t>(error),
                           "CreateDirectory() failed. directoryPath[%s].", name.c_str());
                COMLIB_LOG(L'e', static_cast<uint32_t>(result),
                           "createDirectoryRapper() failed. targetFileInfoListCopy[%zu].archiveInfo.fullpath[%s]", i,
                           name.c_str());
                return result;
            }
            continue;
        }
        int out = -1;
        if (int error = target.CreateFile(name, &out); error != 0) {
            COMLIB_LOG(L'e', 11, "_wfopen_s() failed. targetFileInfoListCopy[%zu].archiveInfo.fullpath[%s]", i,
                       name.c_str());
            return kTarCannotCreate;
        }
        // A member of size 0 is an empty file.
        int result = entry.size == 0 ? kTarOk : writeTarData(tar.get(), entry, out, buffer.get());
        // A file's time is set once its data is written, through the open
        // file: nothing written later changes it.
        int timeError = 0;
        if (result == kTarOk && !SetTime(out, entry.lastWriteTime)) timeError = errno;
        if (::close(out) != 0 && result == kTarOk && timeError == 0) result = kTarFailure;
        if (timeError != 0) return TimeFailure(entry, timeError);
        if (result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "writeTarData() failed. tarFilePath[%s]",
                       tarFilePath.c_str());
            return result;
        }
    }
    // Folder times last: creating a folder's content changes the folder's
    // time.
    for (size_t i = 0; i < list.size(); ++i) {
        const Member& info = list[i];
        if (!info.isDirectory) continue;
        if (int error = target.SetModificationTime(info.name, info.lastWriteTime); error != 0) {
            return TimeFailure(info, error);
        }
    }
    return kTarOk;
}

}  // namespace

int expandTarFile(const std::string& tarFilePath, const std::string& directoryPath, std::vector<ExpandedMember>* list)
{
    COMLIB_LOG(L'd', 0, "expandTarFile() start.");
    if (tarFilePath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter tarFilePath is empty.");
        return kTarEmptyParameter;
    }
    if (directoryPath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter directoryPath is empty.");
        return kTarEmptyParameter;
    }
    if (int result = checkDirectoryPath(directoryPath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkDirectoryPath() failed. directoryPath[%s]",
                   directoryPath.c_str());
        return result;
    }
    MemberList members;
    int result = io::checkTarFile(tarFilePath);
    if (result == kTarOk) {
        result = io::ReadHeaders(tarFilePath, [&members, list](io::HeaderFacts& facts) {
            Member& member = members.emplace_back();
            member.name = std::move(facts.name);
            member.isDirectory = facts.isDirectory;
            member.typeflag = facts.header[header::kTypeflag];
            member.mtime = header::Mtime(facts.header);
            member.size = facts.size;
            member.dataOffset = facts.dataOffset;
            if (list != nullptr) member.extension = header::ExtensionText(facts.header);
            return kTarOk;
        });
    }
    if (result == kTarOk) result = checkMembers(members);
    if (result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFile() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    platform::ConfinedFolder target;
    if (int error = target.Open(directoryPath); error != 0) {
        result = error == ENOTDIR ? kTarNotAFolder : io::LookupResult(error, kTarFailure);
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkDirectoryPath() failed. directoryPath[%s]",
                   directoryPath.c_str());
        return result;
    }
    if (result = createOutFile(tarFilePath, target, members); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result),
                   "createOutFile() failed. tarFilePath[%s], directoryPath[%s], option[%u]", tarFilePath.c_str(),
                   directoryPath.c_str(), 0u);
        return result;
    }
    if (list != nullptr) {
        for (Member& entry : members) list->push_back({std::move(entry.name), std::move(entry.extension)});
    }
    COMLIB_LOG(L'd', 0, "expandTarFile() end.");
    return kTarOk;
}

}  // namespace tarlib
