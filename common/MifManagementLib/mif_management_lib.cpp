/*
 * Installs a media package as a model's folder in the data folder, and later answers queries from
 * what the install left there. An install copies the package to a work folder, transforms the
 * copy, checks its type and product id, unpacks it into a staging folder and only then swaps that
 * in for the model folder. The queries depend on two things the install prepares: the list of
 * archived file names, and the reference set whose files carry substituted names. The work paths
 * and the data folder path are kept in the object between calls until they are released.
 */
#include "common/MifManagementLib/mif_management_lib.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "common/foundation/compressed_file.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "common/model/file_name_substitution.h"
#include "common/model/reference_pop.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Package expansions read the type text into the work folder's own
// subfolder, so no member of the package can replace the working archive.
constexpr const char* kPackageInfoFolderName = "PackageInfo";
// Unpacking searches for this plain name. After the install the file bears the substituted form,
// which PrepareReferencePop has to compute before it can find it.
constexpr const char* kCalibrationListName = "cal_pat_id.csv";

// Only presence is checked, so a field with empty text passes. Callers read the map with
// operator[] afterwards, which would silently make empty entries for missing keys without this
// check.
bool HasPackageFields(const std::map<int32_t, std::string>& fields)
{
    for (int32_t key : {MINIPOP_FIELD_TYPE, MINIPOP_FIELD_USB_PRODUCT_ID, MINIPOP_FIELD_VERSION,
                        MINIPOP_FIELD_FORMAT_VERSION, MINIPOP_FIELD_TYPE_TEXT}) {
        if (fields.count(key) == 0) return false;
    }
    return true;
}

// The first path whose part below `base` contains `fragment`: the store's
// own folder names must not count as a match.
std::optional<std::string> FirstContaining(const std::vector<std::string>& paths, const std::string& base,
                                           const std::string& fragment)
{
    for (const std::string& path : paths) {
        // The cut is by length alone, so each path has to start with base. With base "/d/refPOP-1"
        // and path "/d/refPOP-1/a.txt", just "/a.txt" is searched and "refPOP" does not match. A
        // path no longer than base yields empty text.
        const std::string below = path.size() > base.size() ? path.substr(base.size()) : std::string();
        if (below.find(fragment) != std::string::npos) return path;
    }
    return std::nullopt;
}


}  // namespace

// The type text is obtained by expanding the archive into a scratch folder and keeping only the
// fields. The caller's info is filled on success alone.
int32_t ReadPackageInfo(MifWorkPaths& paths, const std::string& archivePath, PackageInfo* info)
{
    if (archivePath.empty() || info == nullptr) return MIF_ERR_ARGUMENT;
    std::string work;
    if (paths.GetMediaAdminTempDir(work) != MIF_OK) return CMifManagementLib::kPackageInfo;
    std::string target;
    if (!paths.MakeFreshFolder(work, kPackageInfoFolderName, &target)) return CMifManagementLib::kPackageInfo;
    std::map<int32_t, std::string> fields;
    const int32_t spread = SpreadMiniPopFiles(archivePath, target, fields);
    // The scratch folder is deleted before the result is looked at, so it goes on failure as well.
    paths.DeleteDirectory(target, true);
    if (spread != 0 || !HasPackageFields(fields)) return CMifManagementLib::kPackageInfo;
    info->type = fields[MINIPOP_FIELD_TYPE];
    info->productId = fields[MINIPOP_FIELD_USB_PRODUCT_ID];
    info->formatVersion = fields[MINIPOP_FIELD_FORMAT_VERSION];
    return MIF_OK;
}

int32_t DecodeMediaPackageFile(const std::string& path)
{
    if (path.empty()) return CMifManagementLib::kDecode;
    return TransformPackageForReading(path) == PackageTransformOutcome::Done ? MIF_OK : CMifManagementLib::kDecode;
}

// The work folder in paths must be set beforehand, as it is not established here. The transform
// rewrites the copy and leaves the source package alone, and the package info can be read only
// after that transform.
int32_t OpenWorkingArchive(MifWorkPaths& paths, const std::string& sourcePath, PackageInfo* info)
{
    if (!CopyFileToFolder(sourcePath, paths.workFolder, kWorkingArchiveName)) return CMifManagementLib::kCopyPackage;
    paths.workingArchive = CombinePath(paths.workFolder, kWorkingArchiveName);
    // A read-only package must not stop the transform from rewriting the copy.
    std::error_code ec;
    // Without a further option this call replaces the whole mode, so the copy ends up readable and
    // writable by its owner only.
    fs::permissions(paths.workingArchive, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec) return CMifManagementLib::kAttributes;
    if (DecodeMediaPackageFile(paths.workingArchive) != 0) return CMifManagementLib::kDecode;
    return ReadPackageInfo(paths, paths.workingArchive, info);
}

// For callers that do not need the package fields. An archive lacking them is still refused.
int32_t SpreadPackage(const std::string& archivePath, const std::string& targetFolder)
{
    PackageInfo ignored;
    return SpreadPackage(archivePath, targetFolder, &ignored);
}

int32_t SpreadPackage(const std::string& archivePath, const std::string& targetFolder, PackageInfo* info)
{
    if (archivePath.empty() || targetFolder.empty() || info == nullptr) return MIF_ERR_ARGUMENT;
    std::map<int32_t, std::string> fields;
    // Members may already lie in the target folder when this fails, and they are not removed here.
    // ReadOxlenMIF discards its whole staging folder in that case.
    if (SpreadMiniPopFiles(archivePath, targetFolder, fields) != 0 || !HasPackageFields(fields))
        return CMifManagementLib::kSpread;
    info->type = fields[MINIPOP_FIELD_TYPE];
    info->productId = fields[MINIPOP_FIELD_USB_PRODUCT_ID];
    info->formatVersion = fields[MINIPOP_FIELD_FORMAT_VERSION];
    return MIF_OK;
}

int32_t RenameWithSubstitutedName(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is gone still counts as
    // existing.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return CMifManagementLib::kRename;
    const std::string name = GetFileNameFromPath(path);
    // The buffer is one character longer than the name, 15 for the 14 of "cal_pat_id.csv", to
    // leave room for a terminator. It is cut back afterwards, since a trailing null would make the
    // comparison with the original name fail.
    std::string stored(name.size() + 1, '\0');
    if (SubstituteChars(name.size(), name.data(), stored.data()) != 0) return CMifManagementLib::kRename;
    stored.resize(name.size());
    if (stored == name) return MIF_OK;
    // The folder part keeps its separator: "/a/b.txt" less the five characters of "b.txt" leaves
    // "/a/", so the new name can simply be appended.
    const std::string folder = path.substr(0, path.size() - name.size());
    const std::string renamed = folder + stored;
    // A rename can silently replace an existing file, so a name that is already taken is refused.
    if (fs::exists(fs::symlink_status(renamed, ec))) return CMifManagementLib::kRename;
    fs::rename(path, renamed, ec);
    return ec ? CMifManagementLib::kRename : MIF_OK;
}

MifWorkPaths& CMifManagementLib::WorkPaths()
{
    if (!workPaths_) workPaths_ = std::make_unique<MifWorkPaths>();
    return *workPaths_;
}

void CMifManagementLib::ReleasePackagePathsAndName()
{
    workPaths_.reset();
    dataFolder_.clear();
}

int32_t CMifManagementLib::ReadOxlenMIF(const std::string& packagePath, const std::string& mitMapPath,
                                        const std::string& productId)
{
    if (!AllValidText({&packagePath, &mitMapPath, &productId})) return kConvert;
    // The product id names the model folder.
    if (!productId.empty() && !platform::IsPlainFileName(productId)) return kConvert;
    MifWorkPaths& paths = WorkPaths();
    std::string work;
    // Returning directly is fine at this point because there is no staging folder yet to clean up.
    if (int32_t result = paths.GetMediaAdminTempDir(work); result != MIF_OK) return result;

    std::optional<std::string> staging;
    // Two programs installing a model's package at once would each move
    // the model folder aside: one replacement at a time.
    CNamedMutexLock storeLock;
    // The lambda turns each early return into one result, so the cleanup below runs whatever
    // happened. The staging path and the lock are declared outside it because both are needed
    // afterwards: the folder swap must still happen under the lock.
    int32_t result = [&]() -> int32_t {
        if (packagePath.empty() || work.empty()) return MIF_ERR_ARGUMENT;
        PackageInfo info;
        if (int32_t opened = OpenWorkingArchive(paths, packagePath, &info); opened != MIF_OK) return opened;
        // Type and product are checked before the lock is taken and the data folder touched, so a
        // package of the wrong kind costs only the work folder.
        if (info.type != kPackageTypeMediaInformation) return kNotMediaPackage;
        if (info.productId != productId) return kWrongModel;
        if (storeLock.Lock(kPrinterStoreMutexName, kPrinterStoreMutexWaitMs) != CNamedMutexLock::kAcquired)
            return kModelFolder;
        if (int32_t data = GetOrCreateDataFolder(&dataFolder_); data != MIF_OK) return data;
        staging = MakeStagingFolder(dataFolder_, ".mediaAdminNew-");
        if (!staging) return kModelFolder;
        return UnpackIntoStaging(*staging, mitMapPath);
    }();

    // A failed delete overrides any earlier result, even success. The swap is then skipped, the
    // old model folder stays and the staging folder is removed.
    if (paths.DeleteDirectory(work, true) != MIF_OK) result = MIF_ERR_DELETE;
    // Success is possible only after the staging folder was made, so the optional holds a value
    // here.
    if (result == MIF_OK && !ReplaceFolder(*staging, CombinePath(dataFolder_, productId))) result = kModelFolder;
    if (result != MIF_OK && staging) {
        std::error_code ec;
        // The error code is ignored on purpose of the result: a cleanup that fails does not change
        // what the caller is told.
        fs::remove_all(*staging, ec);
    }
    return result;
}

int32_t CMifManagementLib::UnpackIntoStaging(const std::string& staging, const std::string& mitMapPath)
{
    if (!CopyFileToFolder(mitMapPath, staging, kMitMapFileName)) return kCopyMitMap;
    if (int32_t spread = SpreadPackage(WorkPaths().workingArchive, staging); spread != MIF_OK) return spread;
    const std::vector<std::string> files = WorkPaths().ListAllFiles(staging);
    // The reference set is optional. A package without a "refPOP" file skips this step and still
    // installs.
    if (FirstContaining(files, staging, "refPOP")) {
        if (int32_t reference = UnpackReferencePop(staging); reference != MIF_OK) return reference;
    }
    // The names come from the working archive, so this has to run before ReadOxlenMIF deletes the
    // work folder. An archive without matching members still gets a list file, but
    // GetOxlenMiniPopFileList later reports that list as a failure because it holds no names.
    return WriteArchivedFileList(WorkPaths().workingArchive, staging);
}

// The packed file is decompressed to an archive in the work folder, that archive is expanded into
// the reference folder, and the names there are then substituted. The intermediate archive
// disappears with the work folder.
int32_t CMifManagementLib::UnpackReferencePop(const std::string& modelFolder)
{
    MifWorkPaths& paths = WorkPaths();
    const std::optional<std::string> packed = FirstContaining(paths.ListAllFiles(modelFolder), modelFolder, "refPOP");
    if (!packed) return kNoReferenceSet;
    std::string work;
    if (paths.GetMediaAdminTempDir(work) != MIF_OK) return kReferenceFolder;
    const std::string archive = CombinePath(work, kReferencePopArchiveName);
    const std::string target = CombinePath(modelFolder, kReferencePopFolderName);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(target, ec)) && !CreateDirectoryPath(target)) return kReferenceFolder;
    if (ReadCompressedFile(*packed, archive) != 0) return kReferenceExpand;
    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(archive, target, fields) != 0) return kReferenceSpread;

    // The search needs the plain name, so it runs before anything is renamed. A missing list is
    // reported only after the ink sets have been handled.
    const std::optional<std::string> calibrationList =
        FirstContaining(paths.ListAllFiles(target), target, kCalibrationListName);
    // A set without its top folder holds no ink sets to name: refused.
    const std::vector<std::string> top = ListSubfolders(target);
    if (top.empty()) return kReferenceSpread;
    // Only the first top folder is examined, and a subfolder must contain all three marks.
    // "med_gr1_ink_A_duty" is renamed, while "med_gr1_ink_A" is left alone.
    for (const std::string& inkSet : ListSubfolders(top.front())) {
        const std::string name = GetFileNameFromPath(inkSet);
        if (name.find("med_gr") == std::string::npos || name.find("_ink_") == std::string::npos ||
            name.find("duty") == std::string::npos)
            continue;
        // Files are renamed before their folder, because the listed paths contain the folder's old
        // name and would no longer resolve after it changed.
        for (const std::string& file : paths.ListAllFiles(inkSet)) {
            if (int32_t renamed = RenameWithSubstitutedName(file); renamed != MIF_OK) return renamed;
        }
        if (int32_t renamed = RenameWithSubstitutedName(inkSet); renamed != MIF_OK) return renamed;
    }
    if (!calibrationList) return kNoCalibrationList;
    return RenameWithSubstitutedName(*calibrationList);
}

int32_t CMifManagementLib::GetOxlenMiniPopFileList(const std::string& modelFolder, std::vector<std::string>* names)
{
    if (names == nullptr) return MIF_ERR_ARGUMENT;
    if (!platform::IsValidUtf8(modelFolder)) return kConvert;
    std::string folder;
    if (!ExistsInDataFolder(modelFolder, folder)) return kNoModelFolder;
    std::vector<std::string> read;
    // From here the caller's list is always replaced, with an empty one if the read fails. The
    // earlier returns leave it unchanged.
    const int32_t result = ReadArchivedFileList(folder, read);
    *names = result == MIF_OK ? std::move(read) : std::vector<std::string>{};
    return result;
}

int32_t CMifManagementLib::PrepareReferencePop(const std::string& modelFolder, const std::string& mediaGroup,
                                               const std::string& ink, const std::string& suffix,
                                               std::vector<std::string>* files, std::string* patternId)
{
    if (files == nullptr || patternId == nullptr) return MIF_ERR_ARGUMENT;
    if (!AllValidText({&modelFolder, &mediaGroup, &ink, &suffix})) return kReference;
    std::string folder;
    if (!ExistsInDataFolder(modelFolder, folder)) return kReference;
    const std::string referenceFolder = CombinePath(folder, kReferencePopFolderName);
    CReferencePOP reference({}, {}, referenceFolder, modelFolder);

    const std::string listName = kCalibrationListName;
    std::string storedListName(listName.size() + 1, '\0');
    // The name goes through the same substitution as at install time, so that it equals the name
    // on disk.
    if (SubstituteChars(listName.size(), listName.data(), storedListName.data()) != 0) return kRename;
    storedListName.resize(listName.size());
    const std::optional<std::string> calibrationList =
        FirstContaining(WorkPaths().ListAllFiles(referenceFolder), referenceFolder, storedListName);
    // The pattern ids must be loaded into the reference object before one can be asked for at the
    // end.
    if (!calibrationList || !reference.ReadCalibrationPatternIds(*calibrationList)) return kReference;

    std::vector<std::string> collected;
    if (!reference.GetInkFileList(mediaGroup, ink, suffix, collected)) return kReference;
    *files = collected;
    // A request with a suffix wants files only, so the pattern id is cleared and the calibration
    // list is not consulted for one.
    if (!suffix.empty()) {
        patternId->clear();
        return MIF_OK;
    }
    // What the ink set stands for in the calibration list: its pattern id,
    // which the media takes as its patch set. A set the list does not name
    // has none.
    if (!reference.GetCalibrationPatternId(mediaGroup, ink, *patternId)) return kNoInkFile;
    return MIF_OK;
}
