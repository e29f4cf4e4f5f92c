// Expanding an archive below a folder. Archives come from printers and
// downloaded packages: the whole archive is read and every member checked
// before the first byte is written, and everything is written through a
// confined folder, so no member name and no link leads outside the target.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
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

// What became of one file once it was created: its data, its time and its
// closing. Filled where the file is finished, logged by the thread that
// runs the expansion, so that the records read as if the members had been
// written one after another.
struct FileOutcome {
    enum Step { kDone, kOffset, kCopy, kClose, kTime };
    Step failed = kDone;
    int error = 0;  // errno of a failed time
};

// The member's data goes from the archive straight into the file (in the
// kernel where it can), without a pass through this process; the file's
// time is set through the open file once its data is written, so nothing
// written later changes it.
FileOutcome FinishFile(int tar, const Member& entry, int out, unsigned char* buffer)
{
    FileOutcome outcome;
    // A member of size 0 is an empty file.
    if (entry.size != 0) {
        if (entry.dataOffset > static_cast<uint64_t>(INT64_MAX)) {
            outcome.failed = FileOutcome::kOffset;
        } else {
            int64_t offset = static_cast<int64_t>(entry.dataOffset);
            if (!io::CopyBytes(tar, &offset, out, entry.size, buffer)) outcome.failed = FileOutcome::kCopy;
        }
    }
    if (outcome.failed == FileOutcome::kDone && !SetTime(out, entry.lastWriteTime)) {
        outcome.failed = FileOutcome::kTime;
        outcome.error = errno;
    }
    if (::close(out) != 0 && outcome.failed == FileOutcome::kDone) outcome.failed = FileOutcome::kClose;
    return outcome;
}

int ReportFile(const Member& entry, const FileOutcome& outcome, const std::string& tarFilePath)
{
    switch (outcome.failed) {
    case FileOutcome::kDone:
        return kTarOk;
    case FileOutcome::kTime:
        return TimeFailure(entry, outcome.error);
    case FileOutcome::kOffset:
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fseek() failed.");
        break;
    case FileOutcome::kCopy:
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", size_t{0});
        break;
    case FileOutcome::kClose:
        break;
    }
    COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "writeTarData() failed. tarFilePath[%s]", tarFilePath.c_str());
    return kTarFailure;
}

// Finishes the created files. In a large archive a second thread copies the
// data, sets the times and closes the files while this one creates the next
// members: creating is mostly the file system's bookkeeping and copying
// mostly moving bytes, and the two overlap well. Files are still created in
// archive order by the one thread, so a member whose folder does not exist
// yet fails as before; a failure stops both, and the first failure in
// archive order is the one reported.
class FileFinisher {
public:
    // Below this many files a thread costs more than it saves.
    static constexpr size_t kThreadFromFiles = 32;

    FileFinisher(int tar, const MemberList& list, bool threaded) : tar_(tar), list_(list), buffer_(io::NewCopyBuffer())
    {
        if (!threaded) return;
        // Handing a file over allocates nothing, so it cannot fail with
        // the file open.
        queue_.reserve(kQueueFiles);
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the files are finished here instead.
        }
    }
    FileFinisher(const FileFinisher&) = delete;
    FileFinisher& operator=(const FileFinisher&) = delete;
    ~FileFinisher() { Wait(); }

    // Takes over the open file of member `index`. False once a file before
    // it failed: nothing further needs creating.
    bool Finish(size_t index, int out)
    {
        if (!worker_.joinable()) {
            Take(index, FinishFile(tar_, list_[index], out, buffer_.get()));
            return !failure_;
        }
        std::unique_lock lock(mutex_);
        if (failed_) {
            lock.unlock();
            ::close(out);
            return false;
        }
        // A bounded queue: every file in it is an open descriptor.
        space_.wait(lock, [this] { return queue_.size() < kQueueFiles; });
        queue_.push_back({index, out});
        if (queue_.size() >= kBatchFiles) ready_.notify_one();
        return true;
    }

    // Waits until every file handed over is finished; the first that
    // failed, in archive order.
    std::optional<std::pair<size_t, FileOutcome>> Wait()
    {
        if (worker_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                closed_ = true;
            }
            ready_.notify_one();
            worker_.join();
        }
        return failure_;
    }

private:
    // Files go over in batches, so that the threads wake each other a few
    // times per batch rather than per file.
    static constexpr size_t kBatchFiles = 8;
    static constexpr size_t kQueueFiles = 64;

    struct Handed {
        size_t index;
        int out;
    };

    void Take(size_t index, const FileOutcome& outcome)
    {
        if (outcome.failed != FileOutcome::kDone && !failure_) failure_.emplace(index, outcome);
    }

    void Work()
    {
        std::vector<Handed> batch;
        batch.reserve(kQueueFiles);
        for (;;) {
            batch.clear();
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return queue_.size() >= kBatchFiles || closed_; });
                batch.swap(queue_);
                if (batch.empty()) return;
            }
            space_.notify_one();
            for (const Handed& file : batch) {
                if (failure_) {
                    ::close(file.out);
                    continue;
                }
                Take(file.index, FinishFile(tar_, list_[file.index], file.out, buffer_.get()));
                if (failure_) {
                    std::lock_guard lock(mutex_);
                    failed_ = true;
                }
            }
        }
    }

    const int tar_;
    const MemberList& list_;
    io::CopyBuffer buffer_;
    // Written by the worker alone while it runs; read by the caller after
    // the join.
    std::optional<std::pair<size_t, FileOutcome>> failure_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::vector<Handed> queue_;
    bool closed_ = false;
    bool failed_ = false;
    std::thread worker_;
};

// A member that could not be created: its index, whether it is a folder,
// and errno.
struct CreateFailure {
    size_t index;
    bool isDirectory;
    int error;
};

int ReportCreate(const Member& entry, const CreateFailure& failure)
{
    const std::string& name = entry.name;
    if (!failure.isDirectory) {
        COMLIB_LOG(L'e', 11, "_wfopen_s() failed. targetFileInfoListCopy[%zu].archiveInfo.fullpath[%s]", failure.index,
                   name.c_str());
        return kTarCannotCreate;
    }
    // A parent that is missing or a link is the archive's fault; anything
    // else is the file system's.
    const int error = failure.error;
    const bool noParent = error == ENOENT || error == ENOTDIR || error == ELOOP;
    const int result = noParent ? kTarCannotCreate : kTarFailure;
    COMLIB_LOG(L'e', noParent ? 3u : static_cast<uint32_t>(error), "CreateDirectory() failed. directoryPath[%s].",
               name.c_str());
    COMLIB_LOG(L'e', static_cast<uint32_t>(result),
               "createDirectoryRapper() failed. targetFileInfoListCopy[%zu].archiveInfo.fullpath[%s]", failure.index,
               name.c_str());
    return result;
}

// The member name with empty and "." components left out, as the confined
// folder resolves it: two names of the same folder give the same text.
std::string FolderKey(std::string_view name)
{
    std::string key;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!key.empty()) key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key;
}

// When each folder's time can be set: a folder's time changes only when an
// entry is made in it, so it is final once the last member directly in it
// is created, and is set then, while its parent is still open, rather than
// after all members with a second walk to every folder. Per member index,
// the folder members whose time is set behind it; a folder named by several
// members takes the time of the last of them.
std::vector<std::vector<size_t>> FolderTimesBehind(const MemberList& list)
{
    std::unordered_map<std::string, size_t> lastEntry;
    std::unordered_map<std::string, size_t> lastFolder;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string key = FolderKey(list[i].name);
        const size_t slash = key.rfind('/');
        lastEntry[slash == std::string::npos ? std::string() : key.substr(0, slash)] = i;
        if (list[i].isDirectory) {
            lastEntry[key] = i;
            lastFolder[std::move(key)] = i;
        }
    }
    std::vector<std::vector<size_t>> behind(list.size());
    for (const auto& [key, folder] : lastFolder) behind[lastEntry[key]].push_back(folder);
    for (std::vector<size_t>& folders : behind) std::sort(folders.begin(), folders.end());
    return behind;
}

int createOutFile(const std::string& tarFilePath, platform::ConfinedFolder& target, MemberList& list)
{
    io::FilePtr tar = io::OpenFile(tarFilePath, "rb");
    if (!tar) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. tarFilePath[%s]",
                   tarFilePath.c_str());
        return kTarFailure;
    }
    size_t files = 0;
    for (const Member& entry : list) files += entry.isDirectory ? 0 : 1;
    const std::vector<std::vector<size_t>> timesBehind = FolderTimesBehind(list);
    std::optional<CreateFailure> createFailure;
    std::optional<std::pair<size_t, FileOutcome>> fileFailure;
    // The first folder in archive order whose time could not be set, and
    // errno: reported only when every member was created.
    std::optional<std::pair<size_t, int>> timeFailure;
    {
        FileFinisher finisher(fileno(tar.get()), list, files >= FileFinisher::kThreadFromFiles);
        for (size_t i = 0; i < list.size(); ++i) {
            const Member& entry = list[i];
            if (entry.isDirectory) {
                if (int error = target.CreateFolder(entry.name); error != 0) {
                    createFailure = CreateFailure{i, true, error};
                    break;
                }
            } else {
                int out = -1;
                if (int error = target.CreateFile(entry.name, &out); error != 0) {
                    createFailure = CreateFailure{i, false, error};
                    break;
                }
                if (!finisher.Finish(i, out)) break;
            }
            for (size_t folder : timesBehind[i]) {
                const Member& info = list[folder];
                if (int error = target.SetModificationTime(info.name, info.lastWriteTime);
                    error != 0 && (!timeFailure || folder < timeFailure->first)) {
                    timeFailure.emplace(folder, error);
                }
            }
        }
        fileFailure = finisher.Wait();
    }
    // A file that failed before the member that could not be created would
    // have ended the expansion there.
    if (fileFailure && (!createFailure || fileFailure->first < createFailure->index)) {
        return ReportFile(list[fileFailure->first], fileFailure->second, tarFilePath);
    }
    if (createFailure) return ReportCreate(list[createFailure->index], *createFailure);
    if (timeFailure) return TimeFailure(list[timeFailure->first], timeFailure->second);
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
