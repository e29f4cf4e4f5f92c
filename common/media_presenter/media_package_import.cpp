// A presenter's media set filled from files: a media package or backup
// container, or the maker's package that the package store keeps expanded.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/MifManagementLib/mif_store_paths.h"
#include "common/foundation/compressed_file.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/mit_map_access.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingPackageName = "mif.am1x";
constexpr const char* kReferencePopMember = "refPOP";
constexpr const char* kCalibrationListName = "cal_pat_id.csv";
// A model whose packages always belong to this calibration link group.
constexpr const char* kFixedGroupModel = "9B1E";
constexpr const char* kFixedGroup = "55";
constexpr int32_t kRebuiltHeaderCapacity = 999;

// The members of an expanded package by kind.
struct PackageMembers {
    std::string popHeader;
    std::vector<std::string> miniPops;
    std::string mitMap;
    std::string referencePop;
};

// Sorted by the name below the package folder only: the folder's own path
// (a user's data folder) may hold any of the fragments.
PackageMembers SortPackageMembers(const std::string& folder)
{
    PackageMembers members;
    for (const std::string& path : ListFilesRecursive(folder)) {
        const std::string relative = PathBelow(path, folder);
        const auto has = [&](const char* fragment) { return relative.find(fragment) != std::string::npos; };
        if (has(kPopHeaderFileName)) {
            members.popHeader = path;
        } else if (has(kCustomMediaArchivePrefix)) {
            members.miniPops.push_back(path);
        } else if (has(kMitMapFileName)) {
            members.mitMap = path;
        } else if (has(kReferencePopMember)) {
            members.referencePop = path;
        }
    }
    return members;
}

// The folder created when missing and its files deleted: 0, 11 or 54.
int32_t ClearWorkFolder(const std::string& folder)
{
    if (!EnsureFolder(folder)) return kMediaResultFolder;
    return DeleteFilesBelow(folder) ? kMediaResultOk : kMediaResultOther;
}

std::optional<long> DecimalNumber(const std::string& text)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The working copy of the container as a plain archive: 0, 11 or 54.
int32_t OpenContainer(const std::string& packagePath, const std::string& workingPath)
{
    // The package itself is never the working copy: it must stay as it is.
    std::error_code error;
    if (fs::equivalent(packagePath, workingPath, error)) return kMediaResultFolder;
    // Read into the copy a piece at a time: a backup of a full printer is
    // megabytes, which a copy, a buffer of its size and a rewrite would each
    // move again.
    switch (TransformPackageCopyForReading(packagePath, workingPath)) {
        case PackageTransformOutcome::Done: return kMediaResultOk;
        // As a copy that failed.
        case PackageTransformOutcome::CannotOpen: return kMediaResultFolder;
        case PackageTransformOutcome::CannotAllocate: return kMediaResultOther;
        case PackageTransformOutcome::Empty:
        case PackageTransformOutcome::WriteFailed: return kMediaResultFolder;
    }
    return kMediaResultFolder;
}

}  // namespace

int32_t CMediaPresenter::ImportMediaFile(const std::string& packagePath, int32_t packageKind, int32_t languageId,
                                         const std::string& formatVersion, const std::string& usbProductId,
                                         const std::string& calibrationLinkGroup)
{
    if (packagePath.empty()) return kMediaResultEmptyPath;
    // A reference POP of an earlier package must not be looked for in this one.
    referencePopPresent_ = false;
    const fs::path mediaFolder(mediaFolder_);
    const std::string mediaFileFolder = (mediaFolder / kMediaFileFolderName).string();
    if (const int32_t cleared = ClearWorkFolder(mediaFileFolder); cleared != 0) return cleared;
    CMediaDataStore empty;
    empty.SetMitMapPath(store_.GetMitMapPath());
    store_ = empty;

    const std::string workingPath = (mediaFolder / kWorkingPackageName).string();
    if (const int32_t opened = OpenContainer(packagePath, workingPath); opened != 0) return opened;
    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(workingPath, mediaFileFolder, fields) != PARSE_SUCCESS) return kMediaResultFolder;
    for (int32_t field : {MINIPOP_FIELD_TYPE, MINIPOP_FIELD_USB_PRODUCT_ID, MINIPOP_FIELD_VERSION,
                          MINIPOP_FIELD_FORMAT_VERSION, MINIPOP_FIELD_TYPE_TEXT}) {
        if (fields.count(field) == 0) return kMediaResultFolder;
    }

    const std::string& type = fields[MINIPOP_FIELD_TYPE];
    if (packageKind == kMediaSetBackup) {
        if (type != "4") return kMediaResultFolder;
        mediaSetKind_ = kMediaSetBackup;
    } else if (type == "2" || type == "3") {
        mediaSetKind_ = type == "2" ? kMediaSetExportedPackage : kMediaSetMakerPackage;
    } else {
        return kMediaResultFolder;
    }

    usbProductId_ = fields[MINIPOP_FIELD_USB_PRODUCT_ID];
    calibrationLinkGroup_ = usbProductId_ == kFixedGroupModel ? kFixedGroup : fields[MINIPOP_FIELD_CALIBRATION_LINK_GROUP];
    if (!usbProductId.empty() && usbProductId != usbProductId_ &&
        (calibrationLinkGroup.empty() || calibrationLinkGroup != calibrationLinkGroup_)) {
        return kMediaResultWrongModel;
    }
    if (!formatVersion.empty()) {
        const std::optional<long> wanted = DecimalNumber(formatVersion);
        const std::optional<long> carried = DecimalNumber(fields[MINIPOP_FIELD_FORMAT_VERSION]);
        // Versions that are no numbers cannot be compared: the package is
        // not taken.
        if (!wanted || !carried) return kMediaResultFolder;
        if (*wanted < *carried) return kMediaResultFormatNewer;
        if (*wanted > *carried) return kMediaResultFormatOlder;
    }

    const PackageMembers members = SortPackageMembers(mediaFileFolder);
    if (!members.referencePop.empty()) referencePopPresent_ = true;
    if (!members.mitMap.empty()) store_.SetMitMapPath(members.mitMap);

    const std::string referenceFolder = (mediaFolder / kReferencePopFolderName).string();
    if (const int32_t cleared = ClearWorkFolder(referenceFolder); cleared != 0) return cleared;
    if (referencePopPresent_) {
        const std::string referenceArchive = (mediaFolder / kReferencePopArchiveName).string();
        if (ReadCompressedFile(members.referencePop, referenceArchive) != 0) return kMediaResultFolder;
        std::map<int32_t, std::string> referenceFields;
        if (SpreadMiniPopFiles(referenceArchive, referenceFolder, referenceFields) != PARSE_SUCCESS) {
            return kMediaResultFolder;
        }
        std::string calibrationList;
        for (const std::string& path : ListFilesRecursive(referenceFolder)) {
            if (PathBelow(path, referenceFolder).find(kCalibrationListName) != std::string::npos) {
                calibrationList = path;
                break;
            }
        }
        if (calibrationList.empty()) return kMediaResultFolder;
        CReferencePOP reference(members.referencePop, referenceArchive, referenceFolder, {});
        if (!reference.ReadCalibrationPatternIds(calibrationList)) return kMediaResultFolder;
        store_.SetReferencePOP(reference);
    }

    if (const int32_t read = ReadPackageMedia(members.miniPops, languageId); read != 0) return read;

    CPopHeader header(members.popHeader);
    if (packageKind == kMediaSetBackup) {
        if (members.popHeader.empty()) return kMediaResultFolder;
        if (ReadPopHeader(header, members.popHeader) != PARSE_SUCCESS) return kMediaResultFolder;
        store_.SetPopHeader(header);
        return kMediaResultOk;
    }
    std::vector<std::string> memberPaths;
    if (GetArchivedPaths(workingPath, memberPaths) != PARSE_SUCCESS) return kMediaResultFolder;
    return RebuildPopHeader(header, memberPaths);
}

int32_t CMediaPresenter::ReadMediaFile(const std::string& usbProductId, int32_t languageId,
                                       const std::string& calibrationLinkGroup)
{
    if (usbProductId.empty() || calibrationLinkGroup.empty()) return kMediaResultEmptyPath;
    // The id names a folder of the data folder.
    if (!platform::IsPlainFileName(usbProductId)) return kMediaResultFolder;
    const std::string dataFolder = GetDataFolderPath();
    if (dataFolder.empty()) return kMediaResultFolder;
    const std::string packageFolder = (fs::path(dataFolder) / usbProductId).string();
    const std::string mediaFileFolder = (fs::path(mediaFolder_) / kMediaFileFolderName).string();
    if (const int32_t cleared = ClearWorkFolder(mediaFileFolder); cleared != 0) return cleared;

    referencePopPresent_ = false;
    CMediaDataStore empty;
    empty.SetMitMapPath(store_.GetMitMapPath());
    store_ = empty;
    mediaSetKind_ = kMediaSetMakerPackage;
    usbProductId_ = usbProductId;
    calibrationLinkGroup_ = calibrationLinkGroup;

    const PackageMembers members = SortPackageMembers(packageFolder);
    if (!members.mitMap.empty()) store_.SetMitMapPath(members.mitMap);
    if (!members.referencePop.empty()) {
        referencePopPresent_ = true;
        store_.SetReferencePOP(CReferencePOP(members.referencePop, {},
                                             (fs::path(packageFolder) / kReferencePopFolderName).string(),
                                             usbProductId));
    }
    if (const int32_t read = ReadPackageMedia(members.miniPops, languageId); read != 0) return read;

    std::vector<std::string> names;
    if (ReadArchivedFileList(packageFolder, names) != 0) return kMediaResultFolder;
    return RebuildPopHeader(CPopHeader(members.popHeader), names);
}

int32_t CMediaPresenter::ReadPackageMedia(const std::vector<std::string>& archives, int32_t languageId)
{
    // For names alone no archive is expanded: its files would only be
    // written to be deleted again, while the archive itself is what a
    // restore sends and sums.
    const bool namesOnly = importNamesOnly_ && !media_transfer::IsConvertedCalibrationModel(usbProductId_);
    // Every media is read against the package's one map, which nothing
    // writes meanwhile (each archive expands into a folder of its own).
    const MitMapLookupsForRun mapLookups;
    for (const std::string& archive : archives) {
        if (store_.GetMitMapPath().empty()) return kMediaResultFolder;
        CMiniPOP media(archive, {});
        const int32_t read = namesOnly ? media_transfer::ReadMiniPopNamesInPlace(archive, mediaFolder_,
                                                                                 store_.GetMitMapPath(), media,
                                                                                 languageId)
                                       : ReadMiniPOP(archive, store_.GetMitMapPath(), media, languageId);
        if (read != 0) {
            return kMediaResultFolder;
        }
        if (!store_.AddMiniPOP(media.GetMediaKey(), media)) return kMediaResultEditRefused;
    }
    return kMediaResultOk;
}

int32_t CMediaPresenter::RebuildPopHeader(CPopHeader header, const std::vector<std::string>& memberPaths)
{
    const size_t prefixLength = std::string_view(kMediaKeyPrefix).size();
    for (const std::string& member : memberPaths) {
        const std::string memberName = fs::path(member).filename().string();
        for (const auto& [key, media] : store_.GetMediaMap()) {
            // A media belongs to the member named after its key, not to every
            // member whose path happens to hold its short key.
            const std::string shortKey = key.substr(std::min(prefixLength, key.size()));
            if (memberName != kCustomMediaArchivePrefix + shortKey + kMediaArchiveExtension) continue;
            header.SetMaxMediumNum(kRebuiltHeaderCapacity);
            uint16_t sum = 0;
            if (ComputeMediaChecksum(key, sum) != 0) return kMediaResultFolder;
            char checksum[8];
            std::snprintf(checksum, sizeof checksum, "%04X", static_cast<unsigned>(sum));
            if (!header.AddMediaKey(key) || !header.AddHiddenFlag(CPopHeader::kShown, key) ||
                !header.AddChecksum(key, checksum)) {
                return kMediaResultFolder;
            }
        }
    }
    if (!header.SetUsbProductId(usbProductId_)) {
        PRESENTER_LOG(0, kMediaResultOther, "Failed to set USB-ProductID(%s) against CPopHeader.",
                      usbProductId_.c_str());
        return kMediaResultOther;
    }
    store_.SetPopHeader(header);
    return kMediaResultOk;
}
