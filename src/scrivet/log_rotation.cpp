/*
 * Keeps a log near its size limit, either by renaming it to a backup or by dropping its first
 * line. RotateLog and WriteRecord both go through RotateIfOverLimit, which takes the log's lock,
 * measures the file and acts by the mode. It holds the lock until it returns; rotate_mode_4 and
 * create_uniq_path take none and count on their caller for it.
 */
#include "src/scrivet/log_rotation.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/atomic_file.h"
#include "src/scrivet/log_lock.h"
#include "src/scrivet/log_record.h"
#include "src/scrivet/log_streams.h"
#include "src/scrivet/self_log.h"

namespace scrivet {

namespace {

// A write that sets off a rotation can spend this wait on top of its own.
constexpr std::chrono::milliseconds kRotateLockWait{1000};

}  // namespace

// Tries all 1000 suffixes once, starting at the clock's milliseconds and wrapping round: a seed of
// 998 gives ".998", ".999", ".000". It creates nothing, and `out` changes only on success.
bool create_uniq_path(const LoggerContext& context, const std::string& path, std::string& out)
{
    const auto seed = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.Now().time_since_epoch()).count());
    for (unsigned i = 0; i < 1000; ++i) {
        char suffix[16];
        if (std::snprintf(suffix, sizeof suffix, ".%03u", static_cast<unsigned>((seed + i) % 1000)) < 0) {
            SelfLog(context, "create_uniq_path", U'e', "failed to create unique suffix.");
            return false;
        }
        std::string candidate = path + suffix;
        if (candidate.size() >= LOGGERINFO_PATH_SIZE) {
            SelfLog(context, "create_uniq_path", U'e', "failed to copy or concatenate file path.");
            continue;
        }
        struct stat info {};
        // lstat also sees a link whose target is gone, which stat would report as a free name.
        if (::lstat(candidate.c_str(), &info) != 0) {
            out = std::move(candidate);
            return true;
        }
    }
    SelfLog(context, "create_uniq_path", U'e', "digits for unique suffix exhausted.");
    return false;
}

bool rotate_mode_4(const LoggerContext& context, const std::string& path)
{
    std::string work;
    // The work file lies in the log's own directory, as rename cannot cross file systems.
    if (!create_uniq_path(context, path, work)) return false;

    CLogReader reader(context.clock);
    if (!reader.start(path)) {
        SelfLog(context, "rotate_mode_4", U'e', "reader.start() failed.");
        return false;
    }
    // The shortened copy goes to the work file, which then replaces the log
    // in one rename: the log is whole under its name at every moment.
    platform::AtomicFileWriter writer(path);
    if (!writer.OpenAs(work)) {
        SelfLog(context, "rotate_mode_4", U'e', "writer.Init() or writer.start() failed.");
        return false;
    }
    int status = 0;
    reader.skip(status);
    // Status 1 means a line was passed over and the rest is to be copied; 0 means there was no
    // line, and the copy stays empty.
    bool copied = status >= 0;
    if (status == 1) {
        copied = reader.copyRemaining([&writer](const char* bytes, size_t size) {
                     return writer.Write(bytes, size);
                 }) == kStreamOk;
    }
    reader.stop();
    if (!copied) {
        SelfLog(context, "rotate_mode_4", U'e', "write failed or read did not reach to EOF.");
        writer.Discard();
        return false;
    }
    // From here the name leads to a new inode, a change OpenLogMutex looks for after taking a
    // file's lock.
    if (!writer.Commit()) {
        SelfLog(context, "rotate_mode_4", U'e', "rename(work -> org) failed.");
        return false;
    }
    return true;
}

int RotateIfOverLimit(const LoggerContext& context, const LOGGERINFO& info)
{
    const std::string path(FieldText(info.path));
    struct stat existing {};
    if (path.empty() || ::stat(path.c_str(), &existing) != 0) return kNothingToDo;

    std::unique_ptr<LogLock> lock;
    if (OpenLogMutex(context, path, &lock, kRotateLockWait) != kLockOwned) return kRotateFailed;
    // Another process may have rotated the log while the lock was awaited, so the size counts only
    // when read under the lock.
    struct stat current {};
    if (::stat(path.c_str(), &current) != 0) return kRotateFailed;
    const uint64_t limit = info.maxsize != 0 ? info.maxsize : kDefaultMaxSize;
    // Reaching the limit is enough: with a limit of 1000 bytes, 999 stay and 1000 are rotated.
    if (static_cast<uint64_t>(current.st_size) < limit) return kNothingToDo;

    switch (info.rotation) {
    case 2:
        // rename replaces an older backup in the same step, so a failed
        // rotation keeps both the log and its backup.
        return std::rename(path.c_str(), (path + ".bak").c_str()) == 0 ? kRotated : kRotateFailed;
    case 4: return rotate_mode_4(context, path) ? kRotated : kRotateFailed;
    default: return kRotateFailed;
    }
}

int RotateLog(const LoggerContext& context, const LOGGERINFO* info)
{
    // Rotation 0 switches rotating off.
    if (info == nullptr || info->rotation == 0) return kNothingToDo;
    return RotateIfOverLimit(context, *info);
}

}  // namespace scrivet
