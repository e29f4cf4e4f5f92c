// Exported functions of the MiniPOP archives and of the media-quality
// parameter files, over the library's tar code.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "platform/text.h"
#include "src/quibmedia/minipop_info.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"
#include "src/tarlib/tar_archive.h"

namespace {

namespace fs = std::filesystem;

// Used before the start line is logged, so a call refused for a null argument leaves no start or
// end line.
uint32_t ParameterError()
{
    COMLIB_LOG(L'e', 6, "parameter error");
    return 6;
}

// Hands `result` back unchanged, so an exit can log and return in one statement. The cast matches
// the %lu in the format.
uint32_t End(const char* function, uint32_t result)
{
    COMLIB_LOG(L'd', 0, "%s end (result = %lu)", function, static_cast<unsigned long>(result));
    return result;
}

// The texts come from strdup and the array from calloc, so both go to free. `count` bounds the
// entries read; an entry whose path is null does no harm. The array goes last because the loop
// still reads it.
void FreeArchivedPaths(ARCHIVED_PATH* items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        std::free(items[i].path);
        items[i].path = nullptr;
    }
    std::free(items);
}

// The longest path the media-quality search builds, in UTF-16 units with
// its NUL.
constexpr size_t kMaxSearchPath = 260;

// The order of `files` is a priority: the search stops at the first name that exists.
struct FileTypeCandidates {
    uint32_t type;
    std::vector<const char*> files;
};

// Built on the first call and shared afterwards. Type 0 accepts any of the three HMI files, with
// HMI1.xml preferred, while types 1 to 3 ask for one particular file.
const std::vector<FileTypeCandidates>& SearchTable()
{
    static const std::vector<FileTypeCandidates> table = {
        {0, {"HMI1.xml", "HMI2.xml", "HMI3.xml"}},
        {1, {"HMI1.xml"}},
        {2, {"HMI2.xml"}},
        {3, {"HMI3.xml"}},
        {10, {"MIT.bin"}},
        {20, {"HMN.xml"}},
    };
    return table;
}

// `folder` joined with one plain name, within the search's path limit.
bool AppendPathElement(std::string& folder, const std::string& name)
{
    // On every false return `folder` is still what it was, because the join is built in a copy and
    // moved in at the end.
    if (!platform::IsPlainFileName(name)) return false;
    std::string joined = folder;
    // A slash is added when one is lacking, so "/a" and "/a/" both give "/a/HMN.xml". An empty
    // folder gets none, which leaves the bare name.
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    // The NUL needs one unit of the limit: a joined path of 259 units passes and one of 260 fails.
    if (platform::Utf16Length(joined) >= kMaxSearchPath) return false;
    folder = std::move(joined);
    return true;
}

}  // namespace

TVL_C_EXPORT uint32_t ArchiveMiniPOP(const char* folder, const char* archivePath, const char* minipopType)
{
    return core::Guarded([&]() -> uint32_t {
        if (folder == nullptr || archivePath == nullptr || minipopType == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "ArchiveMiniPOP sequence start success (PaperType = %s)", minipopType);
        std::string base = folder;
        // The trailing slash lets the entry names be appended directly further down.
        if (base.empty() || base.back() != '/') base += '/';
        std::error_code error;
        // With an error code this reports failure instead of throwing. A status that cannot be had
        // counts as not existing and ends in 3005 as well.
        const fs::file_status status = fs::status(base, error);
        if (!fs::exists(status)) {
            COMLIB_LOG(L'e', 3005, "fail find data");
            return End("ArchiveMiniPOP", 3005);
        }
        if (!fs::is_directory(status)) {
            COMLIB_LOG(L'e', 3005, "fail not directory");
            return End("ArchiveMiniPOP", 3005);
        }
        std::vector<std::string> names;
        // Takes the entries directly inside the folder, without going down into subfolders. A
        // failed step sets `error` and ends the loop.
        fs::directory_iterator it(base, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        // Tells a listing that broke off from one that reached its end; without it a partial list
        // of names would be archived as if it were the whole folder.
        if (error) {
            COMLIB_LOG(L'e', 3005, "fail find data");
            return End("ArchiveMiniPOP", 3005);
        }
        // In name order, so that one folder always gives the same archive.
        std::sort(names.begin(), names.end());
        std::vector<std::string> targets;
        for (const std::string& name : names) targets.push_back(base + name);
        // A tar failure gives the same 3005 as a missing folder; the log text tells them apart.
        if (tarlib::archiveTarFile(archivePath, targets, minipopType) != tarlib::kTarOk) {
            COMLIB_LOG(L'e', 3005, "fail archiveTarFile");
            return End("ArchiveMiniPOP", 3005);
        }
        return End("ArchiveMiniPOP", 0);
    });
}

TVL_C_EXPORT uint32_t SortFileOrderOnMiniPOP(const char* sourcePath, const char* destPath, uint32_t tarVersion)
{
    return core::Guarded([&]() -> uint32_t {
        if (sourcePath == nullptr || destPath == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "SortFileOrderOnMiniPOP sequence start success");
        // Version 1 is the one accepted. Any other value gives 6, the code of a null argument, but
        // with start and end lines in the log.
        if (tarVersion != 1) {
            COMLIB_LOG(L'e', 6, "fail mismatch ulvoCmdTarVersion");
            return End("SortFileOrderOnMiniPOP", 6);
        }
        static const std::vector<std::string> patterns = {"miniPOP_", "MIT", "HMI1", "HMI2", "HMI3", "HMN"};
        if (tarlib::remakeTarFile(sourcePath, destPath, patterns, 1) != tarlib::kTarOk) {
            COMLIB_LOG(L'e', 3010, "fail remakeTarFile");
            return End("SortFileOrderOnMiniPOP", 3010);
        }
        return End("SortFileOrderOnMiniPOP", 0);
    });
}

TVL_C_EXPORT uint32_t SpreadMiniPOP(const char* archivePath, const char* folder)
{
    return core::Guarded([&]() -> uint32_t {
        if (archivePath == nullptr || folder == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "SpreadMiniPOP sequence start success");
        // The tar code's own result is logged, and the caller gets 3006 whatever it was.
        if (int result = tarlib::expandTarFile(archivePath, folder); result != tarlib::kTarOk) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(result), "fail expand tar file");
            return End("SpreadMiniPOP", 3006);
        }
        return End("SpreadMiniPOP", 0);
    });
}

namespace {

// The record of a type read from an archive's first header; 0 or the
// ReadMiniPOPInfo result.
uint32_t NewMiniPopInfo(const char* function, int typeRead, const std::string& prefix, MINIPOP_INFO** out)
{
    // `typeRead` is the result of a read the caller has already done, so `prefix` is used only
    // once this test has passed.
    if (typeRead != tarlib::kTarOk) {
        COMLIB_LOG(L'e', 1, "fail get miniPopPrefix");
        return End(function, 1);
    }
    // The braces zero the record, and the nothrow form turns a lack of memory into the 7 below
    // instead of an exception.
    auto* record = new (std::nothrow) MINIPOP_INFO{};
    if (record == nullptr) {
        COMLIB_LOG(L'e', 7, "fail memory allocation miniPopInfo");
        return End(function, 7);
    }
    // Here the converter's own code is passed on to the caller. `*out` is set after this step, so
    // a failed call leaves it as it was.
    if (int result = minipop::ConvertPrefixToMiniPopInfo(prefix.c_str(), record); result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "ConvertPrefixToMiniPopInfo() failed. miniPopPrefix[%s]",
                   prefix.c_str());
        delete record;
        return End(function, static_cast<uint32_t>(result));
    }
    *out = record;
    return End(function, 0);
}

}  // namespace

TVL_C_EXPORT uint32_t ReadMiniPOPInfo(const char* archivePath, MINIPOP_INFO** out)
{
    return core::Guarded([&]() -> uint32_t {
        if (archivePath == nullptr || out == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "ReadMiniPOPInfo sequence start success");
        std::string prefix;
        // The type read fills `prefix` while the arguments are being evaluated. That works in any
        // evaluation order because `prefix` is passed by reference and its text is read inside
        // NewMiniPopInfo.
        return NewMiniPopInfo("ReadMiniPOPInfo", tarlib::getMinipopType(archivePath, &prefix), prefix, out);
    });
}

TVL_C_EXPORT uint32_t ReadMiniPOPInfoFromMemory(const void* archive, size_t size, MINIPOP_INFO** out)
{
    return core::Guarded([&]() -> uint32_t {
        if (archive == nullptr || out == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "ReadMiniPOPInfoFromMemory sequence start success");
        std::string prefix;
        return NewMiniPopInfo("ReadMiniPOPInfoFromMemory", tarlib::getMinipopTypeFromMemory(archive, size, &prefix),
                              prefix, out);
    });
}

// The record was made with new and its prefix is released with delete[], so neither may be handed
// to free. A null prefix is fine.
TVL_C_EXPORT uint32_t ReleaseMiniPopInfo(MINIPOP_INFO* info)
{
    if (info == nullptr) return 6;
    delete[] info->miniPopPrefix;
    delete info;
    return 0;
}

// Two allocators meet in these entries: the prefix goes to delete[], while the directory name and
// the array itself go to free. Code that fills such an array must allocate the same way.
TVL_C_EXPORT void ReleaseMiniPopInfoEx(MINIPOP_INFO_EX* items, int32_t count)
{
    if (items == nullptr) {
        COMLIB_LOG(L'd', 0, "invalid parameter.");
        return;
    }
    // A `count` of zero or less skips the entries, and the array is still freed.
    for (int32_t i = 0; i < count; ++i) {
        delete[] items[i].miniPopPrefix;
        items[i].miniPopPrefix = nullptr;
        std::free(items[i].miniPopDirName);
        items[i].miniPopDirName = nullptr;
    }
    std::free(items);
}

TVL_C_EXPORT uint32_t ReadArchivedPaths(const char* archivePath, ARCHIVED_PATH** out, uint32_t* count)
{
    return core::Guarded([&]() -> uint32_t {
        if (archivePath == nullptr || out == nullptr || count == nullptr) return ParameterError();
        COMLIB_LOG(L'd', 0, "ReadArchivedPaths start (FilePath = %s)", archivePath);
        std::vector<std::string> names;
        if (int result = tarlib::getArchivedPathList(archivePath, &names); result != tarlib::kTarOk) {
            COMLIB_LOG(L'e', 0, "fail getArchivedPathList (tarFilePath = %s, ret = %u", archivePath,
                       static_cast<unsigned>(result));
            // An archive that is not there gives 31, any other tar failure 1. Neither output has
            // been written at this point; they are cleared once the list has been read.
            return End("ReadArchivedPaths", result == tarlib::kTarNotFound ? 31u : 1u);
        }
        *out = nullptr;
        *count = 0;
        // An archive without entries is 10, with a null list and a count of 0, so there is nothing
        // to release.
        if (names.empty()) {
            COMLIB_LOG(L'd', 10, "number of archived paths is 0");
            return End("ReadArchivedPaths", 10);
        }
        auto* items = static_cast<ARCHIVED_PATH*>(std::calloc(names.size(), sizeof(ARCHIVED_PATH)));
        if (items == nullptr) {
            COMLIB_LOG(L'e', 7, "fail memory allocation");
            return End("ReadArchivedPaths", 7);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            items[i].path = strdup(names[i].c_str());
            // The index is the position in the archive's list, counted from 0.
            items[i].index = static_cast<uint32_t>(i);
            items[i].reserved = 0;
            // Passing `i` frees the paths made so far and the array: when the copy for entry 3
            // fails, entries 0 to 2 are freed. `*out` stays null.
            if (items[i].path == nullptr) {
                COMLIB_LOG(L'e', 7, "fail memory allocation");
                FreeArchivedPaths(items, static_cast<uint32_t>(i));
                return End("ReadArchivedPaths", 7);
            }
        }
        *out = items;
        *count = static_cast<uint32_t>(names.size());
        return End("ReadArchivedPaths", 0);
    });
}

// `count` must be the one ReadArchivedPaths gave, since it decides how many paths are freed.
TVL_C_EXPORT void ReleaseArchivedPaths(ARCHIVED_PATH* items, uint32_t count)
{
    if (items == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return;
    }
    FreeArchivedPaths(items, count);
}

// Builds folder, media folder and file name in turn and returns the first candidate that exists.
// With folder "/m", key "custom-media-type-oxlen-12" and type 0 it tries "/m/miniPOP_12/HMI1.xml",
// then HMI2.xml, then HMI3.xml.
TVL_C_EXPORT uint32_t SearchFileInMediaQualityParamFiles(const char* folder, const char* mediaKey, uint32_t fileType,
                                                         char* path, uint32_t* size)
{
    return core::Guarded([&]() -> uint32_t {
        if (folder == nullptr || mediaKey == nullptr || path == nullptr || size == nullptr) {
            COMLIB_LOG(L'e', 6, "parameter error");
            return 6;
        }
        std::string mediaFolder = folder;
        // `folder` may itself hold slashes, so it is measured here and not put through
        // AppendPathElement.
        if (platform::Utf16Length(mediaFolder) >= kMaxSearchPath) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(-1), "fail file path copy");
            return 1;
        }
        // The key comes from the printer or a package: it may only name a
        // folder right below `folder`.
        if (!AppendPathElement(mediaFolder, minipop::ReplaceAllText(mediaKey, "custom-media-type-oxlen-", "miniPOP_"))) {
            COMLIB_LOG(L'e', 1, "fail PathAppend");
            return 1;
        }
        const auto& table = SearchTable();
        const auto row = std::find_if(table.begin(), table.end(),
                                      [fileType](const FileTypeCandidates& entry) { return entry.type == fileType; });
        if (row == table.end()) {
            COMLIB_LOG(L'e', 6, "fail mismatch fileType. (%u)", static_cast<unsigned>(fileType));
            return 6;
        }
        // Stays 31 when no candidate exists; `path` and `*size` are then left as they came.
        uint32_t result = 31;
        for (const char* file : row->files) {
            std::string candidate = mediaFolder;
            if (!AppendPathElement(candidate, file)) {
                COMLIB_LOG(L'e', 1, "fail PathAppend");
                return 1;
            }
            std::error_code error;
            // An error while looking counts as not there, so the next name is tried.
            if (!fs::exists(candidate, error)) continue;
            // The size handed back is in bytes with the NUL, whereas the path limit above counts
            // UTF-16 units.
            const uint32_t needed = static_cast<uint32_t>(candidate.size() + 1);
            // The strict comparison leaves room for the NUL: a path of 30 bytes needs a `*size` of
            // 31, and with 30 the result is 9.
            if (candidate.size() < *size) {
                std::memcpy(path, candidate.c_str(), needed);
                result = 0;
            } else {
                COMLIB_LOG(L'i', 9, "fail too small buffer size. buffersize=%u, filepath size=%u",
                           static_cast<unsigned>(*size), static_cast<unsigned>(candidate.size()));
                result = 9;
            }
            *size = needed;
            // The first file that exists settles the search even when the buffer was too small, so
            // a second call with the returned size finds the same file if the folder has not
            // changed.
            break;
        }
        return End("SearchFileInMediaQualityParamFiles", result);
    });
}
