// Writing a new archive from files and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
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

int LookupFailure(const std::error_code& error, const std::string& path, const char* format, bool report = true)
{
    const int result = io::LookupResult(error.value(), kTarFailure);
    if (report) COMLIB_LOG(L'e', static_cast<uint32_t>(result), format, path.c_str());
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
// every file of a large set. Without `report` nothing is logged: the
// listing is then done again where its failure is reported.
int searchDirectory(int parentFd, const char* name, const std::string& folder, const std::string& headerPath,
                    std::vector<ArchiveInfo>& list, bool report)
{
    if (folder.empty()) {
        if (report) COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "parameter inputPath is empty.");
        return kTarFailure;
    }
    UniqueFd opened;
    opened.fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd < 0)
        return LookupFailure(std::error_code(errno, std::system_category()), folder,
                             "FindFirstFile() failed. inputPath[%s].", report);
    // Sorted, so that the same tree always gives the same archive.
    std::vector<std::string> names;
    if (int error = ReadNames(opened.fd, names); error != 0)
        return LookupFailure(std::error_code(error, std::system_category()), folder,
                             "FindNextFile() failed. findFileData.cFileName[%s].", report);
    if (names.empty()) {
        if (report) COMLIB_LOG(L'e', 6, "directory is empty. directory path is [%s]", folder.c_str());
        return kTarEmptyFolder;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& entryName : names) {
        struct stat facts {};
        // A link is followed, as for the folder given.
        if (::fstatat(opened.fd, entryName.c_str(), &facts, 0) != 0) {
            if (report) COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "GetLastWriteTime() failed.");
            if (report) COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "SetFileInfo() failed.");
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
            if (int result = searchDirectory(opened.fd, entryName.c_str(), childPath, headerPath + "/" + entryName, list,
                                         report);
                result != kTarOk)
                return result;
        }
    }
    return kTarOk;
}

int createArchiveInfo(std::string inputPath, std::vector<ArchiveInfo>& list, bool report = true)
{
    if (inputPath.empty()) {
        if (report) COMLIB_LOG(L'e', 1, "parameter inputPath is empty.");
        return kTarEmptyParameter;
    }
    if (inputPath.size() > 1 && inputPath.back() == '/') inputPath.pop_back();
    struct stat facts {};
    if (::stat(inputPath.c_str(), &facts) != 0) {
        return LookupFailure(std::error_code(errno, std::system_category()), inputPath,
                             "FindFirstFile() failed. inputPath[%s].", report);
    }
    ArchiveInfo info;
    TakeFacts(facts, info);
    info.fullpath = inputPath;
    const std::string headerPath = GetLastPathElement(inputPath);
    info.pathForHeader = headerPath + (info.isDirectory ? "/" : "");
    const bool isDirectory = info.isDirectory;
    list.push_back(std::move(info));
    if (isDirectory) {
        if (int result = searchDirectory(AT_FDCWD, inputPath.c_str(), inputPath, headerPath, list, report);
            result != kTarOk) {
            if (report) COMLIB_LOG(L'e', static_cast<uint32_t>(result), "searchDirectory() failed.");
            return result;
        }
    }
    return kTarOk;
}

// The entries of the target paths in order, each target with its content.
// Many targets are listed by two threads, the later half quietly on the
// second: looking up the entries of a large set is mostly the file system's
// name lookup, which runs side by side. When the second half fails it is
// listed once more here, so that the failure is reported as if the targets
// had been listed one after another.
int ListTargets(const std::vector<std::string>& targetPaths, std::vector<ArchiveInfo>& infos)
{
    auto listRange = [&targetPaths](size_t from, size_t to, std::vector<ArchiveInfo>& list) {
        for (size_t i = from; i < to; ++i) {
            if (int result = createArchiveInfo(targetPaths[i], list); result != kTarOk) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(result), "createArchiveInfo() failed. targetPaths[%zu]:[%s]", i,
                           targetPaths[i].c_str());
                return result;
            }
        }
        return static_cast<int>(kTarOk);
    };
    constexpr size_t kThreadFromTargets = 8;
    const size_t half = targetPaths.size() >= kThreadFromTargets ? targetPaths.size() / 2 : targetPaths.size();
    std::vector<ArchiveInfo> later;
    bool laterListed = false;
    std::thread second;
    if (half < targetPaths.size()) {
        try {
            second = std::thread([&] {
                try {
                    for (size_t i = half; i < targetPaths.size(); ++i) {
                        if (createArchiveInfo(targetPaths[i], later, false) != kTarOk) return;
                    }
                    laterListed = true;
                } catch (const std::exception&) {
                    // Listed again below, where a failure is reported.
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the later half is listed here.
        }
    }
    int result = kTarOk;
    {
        // Joined however the first half ends, an exception included.
        struct Joined {
            std::thread& thread;
            ~Joined()
            {
                if (thread.joinable()) thread.join();
            }
        } joined{second};
        result = listRange(0, half, infos);
    }
    if (result != kTarOk) return result;
    if (!laterListed) return listRange(half, targetPaths.size(), infos);
    infos.insert(infos.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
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

constexpr size_t kSmallMember = 16384;

// A file of the archive as it is opened: a small one already read and
// closed, a larger one open for its copy into the archive.
struct OpenedFile {
    enum Failure { kNone, kOpen, kRead };
    size_t index = 0;
    Failure failed = kNone;
    int fd = -1;
    std::vector<unsigned char> data;
};

// Opens the files of the list in order. In a large archive a second thread
// opens, reads and closes them while this one writes the archive: looking
// files up and opening them is work of the file system's name lookup, apart
// from moving the bytes, and the two overlap well. The archive is written
// in order by the one thread as before; the opening stops at the first file
// that fails, which the writer reaches in its turn.
class FileOpener {
public:
    // Below this many files a thread costs more than it saves.
    static constexpr size_t kThreadFromFiles = 32;

    FileOpener(const std::vector<ArchiveInfo>& list, const std::vector<uint64_t>& sizes) : list_(list), sizes_(sizes)
    {
        size_t files = 0;
        for (const ArchiveInfo& entry : list) files += entry.isDirectory ? 0 : 1;
        if (files < kThreadFromFiles) return;
        readUpTo_ = kReadInThread;
        // Handing a file over allocates nothing, so it cannot fail with the
        // file open.
        queue_.reserve(kQueueFiles);
        taking_.reserve(kQueueFiles);
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the files are opened here instead.
        }
    }
    FileOpener(const FileOpener&) = delete;
    FileOpener& operator=(const FileOpener&) = delete;
    ~FileOpener()
    {
        if (worker_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopped_ = true;
            }
            changed_.notify_all();
            worker_.join();
        }
        for (const OpenedFile& file : queue_) CloseFile(file.fd);
        for (int fd : toClose_) CloseFile(fd);
    }

    // The file of member `index`, the next file in the list.
    OpenedFile Next(size_t index)
    {
        if (!worker_.joinable()) return Open(index);
        std::unique_lock lock(mutex_);
        if (taken_ == taking_.size()) {
            taking_.clear();
            taken_ = 0;
            changed_.wait(lock, [this] { return queue_.size() >= kBatchFiles || finished_; });
            // The opening thread ended without this file (it ran out of
            // memory): taken as a file that could not be opened.
            if (queue_.empty()) return OpenedFile{index, OpenedFile::kOpen, -1, {}};
            taking_.swap(queue_);
            changed_.notify_all();
        }
        return std::move(taking_[taken_++]);
    }

    // A file whose data has been copied; it is closed on the other thread.
    void Done(int fd)
    {
        if (!worker_.joinable()) {
            CloseFile(fd);
            return;
        }
        std::lock_guard lock(mutex_);
        toClose_.push_back(fd);
    }

private:
    // Files go over in batches, so that the threads wake each other a few
    // times per batch rather than per file; each file in the queue may be
    // an open descriptor.
    static constexpr size_t kBatchFiles = 8;
    static constexpr size_t kQueueFiles = 32;
    // With the reading on this thread, files up to this size are read here
    // and reach the writer as bytes: a copy in the kernel per file costs the
    // writer more than taking the bytes over. Larger ones are copied faster
    // in the kernel than the writer takes their bytes over.
    static constexpr uint64_t kReadInThread = 65536;

    static void CloseFile(int fd)
    {
        if (fd >= 0) ::close(fd);
    }

    OpenedFile Open(size_t index)
    {
        OpenedFile file;
        file.index = index;
        const uint64_t size = sizes_[index];
        // One read costs less than a copy call and a write of its own. The
        // room for it is made before the file is open, so that running out
        // of memory leaves no file open.
        if (size <= readUpTo_) file.data.resize(static_cast<size_t>(size));
        file.fd = parent_.Open(list_[index].fullpath);
        if (file.fd < 0) {
            file.failed = OpenedFile::kOpen;
            return file;
        }
        if (size <= readUpTo_) {
            if (!ReadAll(file.fd, file.data.data(), file.data.size())) file.failed = OpenedFile::kRead;
            ::close(file.fd);
            file.fd = -1;
        }
        return file;
    }

    void Work()
    {
        try {
            OpenAll();
        } catch (const std::exception&) {
            // The writer takes the files missing as not opened.
        }
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    void OpenAll()
    {
        std::vector<int> closing;
        closing.reserve(kQueueFiles * 2);
        for (size_t i = 0; i < list_.size(); ++i) {
            if (list_[i].isDirectory) continue;
            OpenedFile file = Open(i);
            const bool failed = file.failed != OpenedFile::kNone;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return queue_.size() < kQueueFiles || stopped_; });
                if (stopped_) {
                    CloseFile(file.fd);
                    break;
                }
                queue_.push_back(std::move(file));
                closing.swap(toClose_);
                if (queue_.size() == kBatchFiles) changed_.notify_all();
            }
            for (int fd : closing) CloseFile(fd);
            closing.clear();
            if (failed) break;
        }
    }

    const std::vector<ArchiveInfo>& list_;
    const std::vector<uint64_t>& sizes_;
    ParentFolder parent_;  // used by the thread that opens
    uint64_t readUpTo_ = kSmallMember;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<OpenedFile> queue_;
    std::vector<int> toClose_;
    bool stopped_ = false;
    bool finished_ = false;  // every file handed over, or the opening failed
    // The batch the writer works through, taken from the queue at once.
    std::vector<OpenedFile> taking_;
    size_t taken_ = 0;
    std::thread worker_;
};

// Headers and padding gather in `pending` and go out with the next data;
// a member's data goes from its file into the archive in the kernel where
// it can. A small member is read into `pending` instead.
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
    std::vector<unsigned char> pending;
    pending.reserve(2 * kCopyBufferSize + kBlockSize);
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
    FileOpener opener(list, sizes);
    HeaderBlock header{};
    for (size_t i = 0; i < list.size(); ++i) {
        const ArchiveInfo& entry = list[i];
        if (int result = header::FormatHeader(entry, sizes[i], i == 0 ? std::string_view(type) : std::string_view(),
                                              header);
            result != kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setTarHeader() failed.");
            return result;
        }
        if (entry.isDirectory) {
            pending.insert(pending.end(), header.begin(), header.end());
        } else {
            OpenedFile file = opener.Next(i);
            if (file.failed == OpenedFile::kOpen) {
                COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                           tarFilePath.c_str());
                return kTarFailure;
            }
            pending.insert(pending.end(), header.begin(), header.end());
            const uint64_t size = sizes[i];
            if (file.fd < 0) {
                if (file.failed == OpenedFile::kRead) {
                    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", size_t{0});
                    return kTarFailure;
                }
                pending.insert(pending.end(), file.data.begin(), file.data.end());
            } else {
                UniqueFd in;
                in.fd = file.fd;
                if (!flush()) return writeFailure();
                if (!io::CopyBytes(in.fd, nullptr, out, size, buffer.get())) {
                    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fread_s() failed. returned %zu", size_t{0});
                    return kTarFailure;
                }
                opener.Done(in.fd);
                in.fd = -1;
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
    if (int result = ListTargets(targetPaths, infos); result != kTarOk) return result;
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
