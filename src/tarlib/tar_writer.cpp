// Writing a new archive from files and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "src/tarlib/tar_io.h"

namespace tarlib {

namespace {

struct UniqueFd {
    int fd = -1;
    UniqueFd() = default;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Exactly `count` bytes; false when the file ends before them or a read fails.
bool ReadAll(int in, unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t read = ::read(in, bytes, count);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        bytes += read;
        count -= static_cast<size_t>(read);
    }
    return true;
}

int LookupFailure(const std::error_code& error, const std::string& path, const char* format)
{
    const int result = io::LookupResult(error.value(), kTarFailure);
    COMLIB_LOG(L'e', static_cast<uint32_t>(result), format, path.c_str());
    return result;
}

// The entry's type, size and last-write time from one look-up (a link is
// followed); the time as seconds since 1970 in UTC, which is what the
// ustar mtime field holds.
void TakeFacts(const struct stat& facts, ArchiveInfo& info)
{
    info.isDirectory = S_ISDIR(facts.st_mode);
    info.lastWriteTime = static_cast<int64_t>(facts.st_mtim.tv_sec);
    info.isRegularFile = S_ISREG(facts.st_mode);
    info.fileSize = info.isRegularFile ? static_cast<uint64_t>(facts.st_size) : 0;
}

// The names in the open folder `fd` without "." and "..", read straight
// from the folder: a folder stream would look the folder up once more.
// 0 or errno.
int ReadNames(int fd, std::vector<std::string>& names)
{
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t read = ::getdents64(fd, buffer, sizeof buffer);
        if (read < 0) return errno;
        if (read == 0) return 0;
        for (ssize_t offset = 0; offset < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            names.emplace_back(name);
        }
    }
}

// Appends the entries below `folder` in name order, each folder followed at
// once by its content; `headerPath` is the folder's member name without its
// trailing '/'. The folder is opened as `name` within `parentFd` (a link
// is followed, as for the folder given). A folder without any entry gives
// 6. Each entry is looked up by its name in the open folder: one look-up
// gives its type, size and time, and the path is not walked again for
// every file of a large set.
int searchDirectory(int parentFd, const char* name, const std::string& folder, const std::string& headerPath,
                    std::vector<ArchiveInfo>& list)
{
    if (folder.empty()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter inputPath is empty.");
        return kTarFailure;
    }
    UniqueFd opened;
    opened.fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd < 0)
        return LookupFailure(std::error_code(errno, std::system_category()), folder,
                             "FindFirstFile() failed. inputPath[%s].");
    // Sorted, so that the same tree always gives the same archive.
    std::vector<std::string> names;
    if (int error = ReadNames(opened.fd, names); error != 0)
        return LookupFailure(std::error_code(error, std::system_category()), folder,
                             "FindNextFile() failed. findFileData.cFileName[%s].");
    if (names.empty()) {
        COMLIB_LOG(L'e', 6, "directory is empty. directory path is [%s]", folder.c_str());
        return kTarEmptyFolder;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& entryName : names) {
        struct stat facts {};
        // A link is followed, as for the folder given.
        if (::fstatat(opened.fd, entryName.c_str(), &facts, 0) != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "GetLastWriteTime() failed.");
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "SetFileInfo() failed.");
            return kTarFailure;
        }
        ArchiveInfo info;
        TakeFacts(facts, info);
        const bool isDirectory = info.isDirectory;
        info.fullpath = folder + "/" + entryName;
        info.pathForHeader = headerPath + "/" + entryName + (isDirectory ? "/" : "");
        const std::string childPath = isDirectory ? info.fullpath : std::string();
        list.push_back(std::move(info));
        if (isDirectory) {
            if (int result = searchDirectory(opened.fd, entryName.c_str(), childPath, headerPath + "/" + entryName, list);
                result != kTarOk)
                return result;
        }
    }
    return kTarOk;
}

int createArchiveInfo(std::string inputPath, std::vector<ArchiveInfo>& list)
{
    if (inputPath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter inputPath is empty.");
        return kTarEmptyParameter;
    }
    if (inputPath.size() > 1 && inputPath.back() == '/') inputPath.pop_back();
    struct stat facts {};
    if (::stat(inputPath.c_str(), &facts) != 0) {
        return LookupFailure(std::error_code(errno, std::system_category()), inputPath,
                             "FindFirstFile() failed. inputPath[%s].");
    }
    ArchiveInfo info;
    TakeFacts(facts, info);
    info.fullpath = inputPath;
    const std::string headerPath = GetLastPathElement(inputPath);
    info.pathForHeader = headerPath + (info.isDirectory ? "/" : "");
    const bool isDirectory = info.isDirectory;
    list.push_back(std::move(info));
    if (isDirectory) {
        if (int result = searchDirectory(AT_FDCWD, inputPath.c_str(), inputPath, headerPath, list);
            result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "searchDirectory() failed.");
            return result;
        }
    }
    return kTarOk;
}

int GetTargetFileSize(const ArchiveInfo& info, uint64_t& size)
{
    // Only regular files have a size to copy; a pipe or device would block
    // or never end.
    if (!info.isRegularFile) {
        COMLIB_LOG(L'e', 255, "GetFileSizeEx() failed. fileSize[%lld]", 0ll);
        return kTarFileSystemError;
    }
    size = info.fileSize;
    return kTarOk;
}

// The member's data size: 0 for a folder; a file must be regular and below
// the size limit.
int MemberSize(const ArchiveInfo& info, uint64_t& size)
{
    size = 0;
    if (info.isDirectory) return kTarOk;
    if (int result = GetTargetFileSize(info, size); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "GetTargetFileSize() failed. targetFileInfo->archiveInfo.fullpath[%s]",
                   info.fullpath.c_str());
        return result;
    }
    if (size >= kFileSizeLimit) {
        COMLIB_LOG(L'e', 7, "targetFileSize is over maximum size.");
        return kTarFileTooLarge;
    }
    return kTarOk;
}

// Files are opened by name in their folder, kept open while the files of
// one folder follow each other, so that a set of many small files does not
// walk the whole path for each.
class ParentFolder {
public:
    ParentFolder() = default;
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;
    ~ParentFolder() { Close(); }

    int Open(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string_view folder(path.data(), slash);
        if (fd_ < 0 || folder != path_) {
            Close();
            path_.assign(folder);
            fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd_ < 0) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return ::openat(fd_, path.c_str() + slash + 1, O_RDONLY | O_CLOEXEC);
    }

private:
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
};

// Headers and padding gather in `pending` and go out with the next data;
// a member's data goes from its file into the archive in the kernel where
// it can. A small member is read into `pending` instead: one read costs
// less than a copy call and a write of its own.
// Each header is formatted as its member comes (the type going into the
// first), from the entries and the data sizes that archiveTarFile checked.
int createTarFile(const std::vector<ArchiveInfo>& list, const std::vector<uint64_t>& sizes, const std::string& type,
                  const std::string& tarFilePath)
{
    if (tarFilePath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter tarFilePath is empty.");
        return kTarEmptyParameter;
    }
    if (list.empty()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter targetFileInfoList is empty.");
        return kTarFailure;
    }
    io::FilePtr tar = io::OpenFile(tarFilePath, "wb");
    if (!tar) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                   tarFilePath.c_str());
        return kTarFailure;
    }
    const int out = fileno(tar.get());
    constexpr size_t kSmallMember = 16384;
    std::vector<unsigned char> pending;
    pending.reserve(kCopyBufferSize + kSmallMember + kBlockSize);
    auto writeFailure = [] {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", size_t{0});
        return kTarFailure;
    };
    auto flush = [&] {
        const bool written = io::WriteAll(out, pending.data(), pending.size());
        pending.clear();
        return written;
    };
    io::CopyBuffer buffer = io::NewCopyBuffer();
    ParentFolder parent;
    HeaderBlock header{};
    for (size_t i = 0; i < list.size(); ++i) {
        const ArchiveInfo& entry = list[i];
        if (int result = header::FormatHeader(entry, sizes[i], i == 0 ? std::string_view(type) : std::string_view(),
                                              header);
            result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setTarHeader() failed.");
            return result;
        }
        UniqueFd in;
        if (!entry.isDirectory) {
            in.fd = parent.Open(entry.fullpath);
            if (in.fd < 0) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                           tarFilePath.c_str());
                return kTarFailure;
            }
        }
        pending.insert(pending.end(), header.begin(), header.end());
        if (in.fd >= 0) {
            const uint64_t size = sizes[i];
            if (size <= kSmallMember) {
                const size_t at = pending.size();
                pending.resize(at + static_cast<size_t>(size));
                if (!ReadAll(in.fd, pending.data() + at, static_cast<size_t>(size))) {
                    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", size_t{0});
                    return kTarFailure;
                }
            } else {
                if (!flush()) return writeFailure();
                if (!io::CopyBytes(in.fd, nullptr, out, size, buffer.get())) {
                    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", size_t{0});
                    return kTarFailure;
                }
            }
            if (size % kBlockSize != 0) pending.resize(pending.size() + kBlockSize - size % kBlockSize, 0);
        }
        if (pending.size() >= kCopyBufferSize && !flush()) return writeFailure();
    }
    pending.resize(pending.size() + 2 * kBlockSize, 0);
    if (!flush() || std::fclose(tar.release()) != 0) return writeFailure();
    return kTarOk;
}

}  // namespace

int archiveTarFile(const std::string& tarFilePath, const std::vector<std::string>& targetPaths,
                   const std::string& minipopType)
{
    COMLIB_LOG(L'd', 0, "archiveTarFile() start.");
    if (targetPaths.empty()) {
        COMLIB_LOG(L'e', 1, "parameter targetPaths is empty.");
        return kTarEmptyParameter;
    }
    if (tarFilePath.empty()) {
        COMLIB_LOG(L'e', 1, "parameter tarFilePath is empty.");
        return kTarEmptyParameter;
    }
    if (!minipopType.empty()) {
        if (int result = header::checkMinipopType(minipopType); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkMinipopType() failed. minipopType[%s]",
                       minipopType.c_str());
            return result;
        }
    }
    std::vector<ArchiveInfo> infos;
    for (size_t i = 0; i < targetPaths.size(); ++i) {
        if (int result = createArchiveInfo(targetPaths[i], infos); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "createArchiveInfo() failed. targetPaths[%zu]:[%s]", i,
                       targetPaths[i].c_str());
            return result;
        }
    }
    for (size_t i = 0; i < infos.size(); ++i) {
        if (int result = header::checkPath(infos[i].pathForHeader); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkPath() failed. archiveInfoList[%zu].pathForHeader:[%s]",
                       i, infos[i].pathForHeader.c_str());
            return result;
        }
    }
    // Every member's size is checked before the archive is created.
    std::vector<uint64_t> sizes(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
        if (int result = MemberSize(infos[i], sizes[i]); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setTarHeader() failed.");
            return result;
        }
    }
    if (int result = createTarFile(infos, sizes, minipopType, tarFilePath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "createTarFile() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    COMLIB_LOG(L'd', 0, "archiveTarFile() end.");
    return kTarOk;
}

}  // namespace tarlib
