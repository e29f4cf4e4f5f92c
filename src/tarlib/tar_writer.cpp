// Writing a new archive from files and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "src/tarlib/tar_io.h"

namespace tarlib {

namespace {

namespace fs = std::filesystem;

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

// The entry's last-write time as seconds since 1970 in UTC, which is what
// the ustar mtime field holds, with its type and size from the same look-up
// (a link is followed).
int SetFileInfo(ArchiveInfo& info)
{
    struct stat facts {};
    if (::stat(info.fullpath.c_str(), &facts) != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "GetLastWriteTime() failed.");
        return kTarFailure;
    }
    info.lastWriteTime = static_cast<int64_t>(facts.st_mtim.tv_sec);
    info.isRegularFile = S_ISREG(facts.st_mode);
    info.fileSize = info.isRegularFile ? static_cast<uint64_t>(facts.st_size) : 0;
    return kTarOk;
}

int LookupFailure(const std::error_code& error, const std::string& path, const char* format)
{
    const int result = io::LookupResult(error.value(), kTarFailure);
    COMLIB_LOG(L'e', static_cast<uint32_t>(result), format, path.c_str());
    return result;
}

int AddEntry(ArchiveInfo info, std::vector<ArchiveInfo>& list)
{
    if (int result = SetFileInfo(info); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "SetFileInfo() failed.");
        return result;
    }
    list.push_back(std::move(info));
    return kTarOk;
}

// An open folder, closed when the listing leaves it.
struct UniqueDir {
    DIR* dir = nullptr;
    UniqueDir() = default;
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;
    ~UniqueDir()
    {
        if (dir != nullptr) ::closedir(dir);
    }
};

// Appends the entries below `folder` in name order, each folder followed at
// once by its content; `headerPath` is the folder's member name without its
// trailing '/'. A folder without any entry gives 6. Each entry is looked up
// by its name in the open folder: one look-up gives its type, size and time,
// and the path is not walked again for every file of a large set.
int searchDirectory(const std::string& folder, const std::string& headerPath, std::vector<ArchiveInfo>& list)
{
    if (folder.empty()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter inputPath is empty.");
        return kTarFailure;
    }
    UniqueDir opened;
    opened.dir = ::opendir(folder.c_str());
    if (opened.dir == nullptr)
        return LookupFailure(std::error_code(errno, std::system_category()), folder,
                             "FindFirstFile() failed. inputPath[%s].");
    // Sorted, so that the same tree always gives the same archive.
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(opened.dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        names.emplace_back(name);
    }
    if (errno != 0)
        return LookupFailure(std::error_code(errno, std::system_category()), folder,
                             "FindNextFile() failed. findFileData.cFileName[%s].");
    if (names.empty()) {
        COMLIB_LOG(L'e', 6, "directory is empty. directory path is [%s]", folder.c_str());
        return kTarEmptyFolder;
    }
    std::sort(names.begin(), names.end());
    const int folderFd = ::dirfd(opened.dir);
    for (const std::string& name : names) {
        struct stat facts {};
        // A link is followed, as for the folder given.
        if (::fstatat(folderFd, name.c_str(), &facts, 0) != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "GetLastWriteTime() failed.");
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "SetFileInfo() failed.");
            return kTarFailure;
        }
        const bool isDirectory = S_ISDIR(facts.st_mode);
        ArchiveInfo info;
        info.fullpath = folder + "/" + name;
        info.pathForHeader = headerPath + "/" + name + (isDirectory ? "/" : "");
        info.isDirectory = isDirectory;
        info.lastWriteTime = static_cast<int64_t>(facts.st_mtim.tv_sec);
        info.isRegularFile = S_ISREG(facts.st_mode);
        info.fileSize = info.isRegularFile ? static_cast<uint64_t>(facts.st_size) : 0;
        const std::string childPath = info.fullpath;
        list.push_back(std::move(info));
        if (isDirectory) {
            if (int result = searchDirectory(childPath, headerPath + "/" + name, list); result != kTarOk)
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
    std::error_code error;
    const fs::file_status status = fs::status(inputPath, error);
    if (error || !fs::exists(status)) {
        const std::error_code missing = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
        return LookupFailure(missing, inputPath, "FindFirstFile() failed. inputPath[%s].");
    }
    ArchiveInfo info;
    info.fullpath = inputPath;
    info.isDirectory = fs::is_directory(status);
    info.pathForHeader = GetLastPathElement(inputPath) + (info.isDirectory ? "/" : "");
    const std::string headerPath = GetLastPathElement(inputPath);
    if (int result = AddEntry(std::move(info), list); result != kTarOk) return result;
    if (fs::is_directory(status)) {
        if (int result = searchDirectory(inputPath, headerPath, list); result != kTarOk) {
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

int setTarHeader(const std::string& type, TargetFileInfo& entry)
{
    entry.size = 0;
    if (!entry.archiveInfo.isDirectory) {
        if (int result = GetTargetFileSize(entry.archiveInfo, entry.size); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result),
                       "GetTargetFileSize() failed. targetFileInfo->archiveInfo.fullpath[%s]",
                       entry.archiveInfo.fullpath.c_str());
            return result;
        }
        if (entry.size >= kFileSizeLimit) {
            COMLIB_LOG(L'e', 7, "targetFileSize is over maximum size.");
            return kTarFileTooLarge;
        }
    }
    return header::FormatHeader(entry.archiveInfo, entry.size, type, entry.header);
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
int createTarFile(const TargetFileInfoList& list, const std::string& tarFilePath)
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
    for (const TargetFileInfo& entry : list) {
        UniqueFd in;
        if (!entry.archiveInfo.isDirectory) {
            in.fd = parent.Open(entry.archiveInfo.fullpath);
            if (in.fd < 0) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                           tarFilePath.c_str());
                return kTarFailure;
            }
        }
        pending.insert(pending.end(), entry.header.begin(), entry.header.end());
        if (in.fd >= 0) {
            const uint64_t size = entry.size;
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
    TargetFileInfoList list(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
        list[i].archiveInfo = std::move(infos[i]);
        if (int result = setTarHeader(i == 0 ? minipopType : std::string(), list[i]); result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setTarHeader() failed.");
            return result;
        }
    }
    if (int result = createTarFile(list, tarFilePath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "createTarFile() failed. tarFilePath[%s]", tarFilePath.c_str());
        return result;
    }
    COMLIB_LOG(L'd', 0, "archiveTarFile() end.");
    return kTarOk;
}

}  // namespace tarlib
