#pragma once

// The package side of the media package store: a media-information package
// read for a printer model is checked and unpacked into the model's folder
// of the data folder, with the printer's MIT map beside it, the reference
// set unpacked into "ReferencePop" and the list of its media archives in
// "mif-archived-file-list.xml".
//
// Results are numbers, 0 for success; nothing here logs: the callers log
// the failure with the operation's name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/MifManagementLib/mif_store_paths.h"

inline constexpr const char* kArchivedFileListName = "mif-archived-file-list.xml";
inline constexpr const char* kMitMapFileName = "mit_map.xml";
inline constexpr const char* kReferencePopFolderName = "ReferencePop";
inline constexpr const char* kReferencePopArchiveName = "ReferencePop.tar";

// Package types of the archive's type text.
inline constexpr const char* kPackageTypeMediaInformation = "3";
inline constexpr const char* kPackageTypeBackup = "4";

// What the store reads of an archive's type text.
struct PackageInfo {
    std::string type;
    std::string productId;      // four upper-case hexadecimal digits
    std::string formatVersion;  // decimal
};

// Expands the archive into the work folder and reads its type text: 0; 2
// empty path or no record; 16 it cannot be expanded or a field is missing.
int32_t ReadPackageInfo(MifWorkPaths& paths, const std::string& archivePath, PackageInfo* info);
// Turns the container file at `path` back into its archive, in place: 0,
// or 14 when it cannot be read, is empty or cannot be rewritten (the file
// is then as it was).
int32_t DecodeMediaPackageFile(const std::string& path);
// Copies the package or backup into the work folder as the working archive,
// turns it back into its archive and reads its type text: 0; 8 the copy;
// 10 its attributes; 14 the byte transform; or ReadPackageInfo's code.
int32_t OpenWorkingArchive(MifWorkPaths& paths, const std::string& sourcePath, PackageInfo* info);
// Expands the archive into the folder: 0; 2 an empty argument; 28.
int32_t SpreadPackage(const std::string& archivePath, const std::string& targetFolder);
// The same, with the type text read on the way into `info` (written only on 0).
int32_t SpreadPackage(const std::string& archivePath, const std::string& targetFolder, PackageInfo* info);
// Renames the file or folder to its stored (substituted) name, never over
// an existing one: 0 or 15.
int32_t RenameWithSubstitutedName(const std::string& path);

// Writes the model folder's list of the package's media archives (member
// paths containing "miniPOP_", byte for byte, each line ended CR CR LF):
// 0, or 51 when the members cannot be listed or the file not written.
int32_t WriteArchivedFileList(const std::string& archivePath, const std::string& modelFolder);
// The media archive names of the model folder's list, each from its
// "miniPOP_" on: 0, or 51 (no file, a wrong first or second line, no name).
int32_t ReadArchivedFileList(const std::string& modelFolder, std::vector<std::string>& names);

class CMifManagementLib {
public:
    // Results of ReadOxlenMIF beyond those of mif_store_paths.h.
    enum Result : int32_t {
        kWrongModel = 4,
        kCopyPackage = 8,
        kCopyMitMap = 9,
        kAttributes = 10,
        kNotMediaPackage = 12,
        kDecode = 14,
        kPackageInfo = 16,
        kConvert = 17,
        kSpread = 28,
        kModelFolder = 30,
        kNoReferenceSet = 45,
        kReferenceFolder = 33,
        kReferenceExpand = 34,
        kReferenceSpread = 32,
        kNoCalibrationList = 46,
        kRename = 15,
        kNoInkFile = 47,
        kListFile = 51,
        kNoModelFolder = 56,
        kReference = 19,
    };

    CMifManagementLib() = default;

    // Checks the package (type 3, of the model `productId`) and unpacks it
    // with `mitMapPath` into the model folder. The new contents are built
    // beside the model folder and take its place only when complete: on
    // any failure the model folder keeps what it held.
    int32_t ReadOxlenMIF(const std::string& packagePath, const std::string& mitMapPath,
                         const std::string& productId);
    // Unpacks the packed reference set of the folder into its
    // "ReferencePop" folder and gives its ink sets and calibration list
    // their stored names.
    int32_t UnpackReferencePop(const std::string& modelFolder);

    // The archive names of the model folder (relative to the data folder).
    int32_t GetOxlenMiniPopFileList(const std::string& modelFolder, std::vector<std::string>* names);
    // The reference files of a media group and ink in the model folder's
    // reference set, and with an empty suffix the ink set's calibration
    // pattern id from the set's list (kNoInkFile when the list has none).
    int32_t PrepareReferencePop(const std::string& modelFolder, const std::string& mediaGroup,
                                const std::string& ink, const std::string& suffix,
                                std::vector<std::string>* files, std::string* patternId);

    void ReleasePackagePathsAndName();

    const std::string& DataFolder() const { return dataFolder_; }

private:
    MifWorkPaths& WorkPaths();
    int32_t UnpackIntoStaging(const std::string& staging, const std::string& mitMapPath);

    std::unique_ptr<MifWorkPaths> workPaths_;
    std::string dataFolder_;
};
