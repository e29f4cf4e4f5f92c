// A user's ICC profile installed into a custom media, the profiles it
// replaces removed, and a media's profile names reset to the printer's
// built-in profile.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_checks.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/foundation/app_log.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/foundation/operating_mode.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kArchiveBlock = 512;
constexpr int kAllPurposes = -1;

int64_t Padding(int64_t size)
{
    return size % kArchiveBlock == 0 ? 0 : kArchiveBlock - size % kArchiveBlock;
}

// The bytes one member file occupies in a media archive.
int64_t ArchivedSize(int64_t size)
{
    return kArchiveBlock + size + Padding(size);
}

bool SameFileName(const std::string& a, const std::string& b)
{
    return platform::EqualsNoCase(a, b);
}

// Names the profile in an HMI file of the media other than its first:
// read, named, written back.
bool NameProfileInHmiFile(const CMiniPOP& media, const std::string& hmiPath, const std::string& profileName,
                          std::vector<std::string>& monochromeNames, int purpose, bool onlyPurpose)
{
    CMiniPOP scratch(media.GetArchivePath(), media.GetMediaKey());
    const int32_t mode = OperatingMode::GetMode();
    if (ReadHmiData(scratch, hmiPath, &mode) != PARSE_SUCCESS) return false;
    if (!SetIccProfileNameInHmi(scratch.GetHmiData(), profileName, &monochromeNames, purpose, onlyPurpose)) {
        return false;
    }
    return WriteHmiData(scratch, hmiPath) == PARSE_SUCCESS;
}

// The profile files that importing for `purpose` makes obsolete on a media
// of several purposes: the file the purpose named, unless another purpose
// of the media names it too.
bool FindReplacedIccProfiles(int purpose, bool fluorescence, const std::vector<std::string>& profilePaths,
                             const CMediaPresenter& presenter, const std::string& mediaId,
                             std::vector<std::string>& replaced)
{
    std::string target;
    if (!PullIccProfileName(presenter, mediaId, target, purpose, fluorescence)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot pull targetIccProfileName.");
        return false;
    }
    if (target == kDefaultIccProfileName || profilePaths.empty()) return true;
    for (const std::string& path : profilePaths) {
        std::vector<int32_t> purposes;
        if (!GetPrintPurposeList(presenter, mediaId, &purposes, nullptr)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get Purpose List.");
            return false;
        }
        bool usedElsewhere = false;
        for (int32_t other : purposes) {
            std::string name;
            if (!PullIccProfileName(presenter, mediaId, name, other, fluorescence)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot pull IccProfileName");
                return false;
            }
            if (other != purpose && SameFileName(name, target)) usedElsewhere = true;
        }
        if (SameFileName(GetFileNameFromPath(path.c_str()), target) && !usedElsewhere) replaced.push_back(path);
    }
    return true;
}

// The profile names every quality of the HMI tree gives, colour and
// monochrome alike.
std::vector<std::string> NamedProfiles(const CHmiData& hmi)
{
    std::vector<std::string> names;
    for (const auto& [modeId, mode] : hmi.GetPrintColorModes()) {
        for (const auto& [borderlessId, borderless] : mode.GetChildren()) {
            for (const auto& [purposeId, purposeItem] : borderless.GetChildren()) {
                for (const auto& [qualityId, quality] : purposeItem.GetChildren()) {
                    const auto name = quality.GetValues().find(kQualityProfileName);
                    if (name != quality.GetValues().end() && !name->second.empty()) names.push_back(name->second);
                }
            }
        }
    }
    return names;
}

// The profile files an import leaves without use. On a media of one purpose
// the new profile serves everything and replaces them all. With several
// purposes the files are judged by the names the media gives once the new
// profile is named, since naming it for one purpose can rename others too: a
// file no quality names any more goes, as does the one the new profile
// overwrites. The archive budget and the removal both use this list, so the
// budget counts exactly the files that stay.
std::vector<std::string> ProfilesLeftUnused(const CMiniPOP& media, const CHmiData& renamed, bool severalPurposes,
                                            const std::string& target)
{
    std::vector<std::string> unused;
    const std::vector<std::string> named = NamedProfiles(renamed);
    for (const auto& [path, icc] : media.GetIccDataMap()) {
        const std::string fileName = GetFileNameFromPath(path.c_str());
        const bool stillNamed = std::any_of(named.begin(), named.end(),
                                            [&](const std::string& name) { return SameFileName(name, fileName); });
        if (!severalPurposes || !stillNamed || path == target) unused.push_back(path);
    }
    return unused;
}

// The bytes of the files, to put back when an import fails after writing
// them.
class FileBackup {
public:
    bool Keep(const std::string& path)
    {
        std::optional<std::string> bytes = platform::ReadWholeFile(path);
        if (!bytes) return false;
        kept_.emplace_back(path, std::move(*bytes));
        return true;
    }
    void Restore() const
    {
        for (const auto& [path, bytes] : kept_) {
            if (!platform::WriteFileAtomically(path, bytes)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot restore %s", path.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> kept_;
};

}  // namespace

bool RemoveReplacedIccProfile(int purpose, bool fluorescence, CMiniPOP& media,
                              const std::vector<std::string>& profilePaths, const CMediaPresenter& presenter,
                              const std::string& mediaId)
{
    std::vector<std::string> replaced;
    if (!FindReplacedIccProfiles(purpose, fluorescence, profilePaths, presenter, mediaId, replaced)) return false;
    for (const std::string& path : replaced) {
        std::error_code error;
        if (!fs::remove(path, error) || !media.RemoveIccData(path)) return false;
    }
    return true;
}

bool DropIccProfilesExcept(CMiniPOP& media, const std::vector<std::string>& keptNames,
                           std::vector<std::string>& dropped)
{
    const std::map<std::string, CIccData> profiles = media.GetIccDataMap();
    for (const auto& [path, icc] : profiles) {
        const std::string name = GetFileNameFromPath(path.c_str());
        const bool kept = std::any_of(keptNames.begin(), keptNames.end(),
                                      [&](const std::string& keptName) { return SameFileName(keptName, name); });
        if (kept) continue;
        if (!media.RemoveIccData(path)) return false;
        dropped.push_back(path);
    }
    return true;
}

bool SetDefaultIccProfileName(CMediaPresenter& presenter, const std::string& mediaId,
                              std::vector<std::string>& monochromeNames, int purpose, bool onlyPurpose)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    CHmiData hmi = media.GetHmiData();
    if (!SetIccProfileNameInHmi(hmi, kDefaultIccProfileName, &monochromeNames, purpose, onlyPurpose)) return false;
    media.GetHmiData() = hmi;
    if (presenter.AddMiniPop(media) != kMediaResultOk) return false;
    for (const std::string& hmiPath : {media.GetHmi2FilePath(), media.GetHmi3FilePath()}) {
        if (hmiPath.empty()) continue;
        if (!NameProfileInHmiFile(media, hmiPath, kDefaultIccProfileName, monochromeNames, purpose, onlyPurpose)) {
            return false;
        }
    }
    return true;
}

bool ImportIccProfile(CMediaPresenter& presenter, const std::string& mediaId, const std::string& profilePath,
                      const std::string& profileFileName, int /*languageId*/, int& resultCode, int64_t& excess,
                      int purpose, bool fluorescence, const int64_t& presentProfilesSize, int presentProfilesCount,
                      int calibrationTargetTypeAtStart)
{
    // What the media's archive will hold without the new profile.
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    int64_t used = GetFileSizeByStat(media.GetArchivePath().c_str());
    if (used < 0) return false;

    // Profiles imported since the editor opened are not in the archive yet.
    int64_t profilesSize = 0;
    for (const auto& [path, icc] : media.GetIccDataMap()) {
        const int64_t size = GetFileSizeByStat(path.c_str());
        if (size < 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get ICC Profile size.");
            return false;
        }
        profilesSize += size;
    }
    used += (static_cast<int64_t>(media.GetIccDataMap().size()) - presentProfilesCount) * kArchiveBlock -
            presentProfilesSize + profilesSize;

    const int64_t namesSize = GetFileSizeByStat(media.GetHmiData().GetMediaNames().GetKey().c_str());
    if (namesSize < 0) return false;

    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(presenter, mediaId, &purposes, nullptr)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to get Purpose List");
        return false;
    }
    std::string mediaIdText;
    if (presenter.PullMitParam(mediaId, custommit::kMediaId, mediaIdText) != kMediaResultOk || mediaIdText.empty()) {
        return false;
    }
    const std::string target =
        (fs::path(media.GetFolderPath()) / (kMiniPopNamePrefix + mediaIdText) / profileFileName).string();
    std::vector<std::string> monochromeNames;
    CHmiData renamed = media.GetHmiData();
    if (!SetIccProfileNameInHmi(renamed, profileFileName, &monochromeNames, purpose, fluorescence)) return false;
    const std::vector<std::string> obsolete = ProfilesLeftUnused(media, renamed, purposes.size() >= 2, target);

    for (const auto& [path, icc] : media.GetIccDataMap()) {
        const int64_t size = GetFileSizeByStat(path.c_str());
        if (size < 0) return false;
        used += Padding(size);
        if (std::find(obsolete.begin(), obsolete.end(), path) != obsolete.end()) used -= ArchivedSize(size);
    }

    uint32_t calibrationType = 0;
    if (presenter.CheckCalibStatus(mediaId, calibrationType) != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Unable to determine media calibration target type. mediaID:%s",
                    mediaId.c_str());
        return false;
    }
    if (static_cast<int>(calibrationType) != calibrationTargetTypeAtStart) {
        // The calibration files come or go with the change of type.
        int64_t calibrationSize = 0;
        for (const std::string& path : media.GetFileNames()) {
            const int64_t size = GetFileSizeByStat(path.c_str());
            if (size < 0) return false;
            calibrationSize += ArchivedSize(size);
        }
        if (calibrationType == 0) {
            used -= calibrationSize;
        } else if (calibrationTargetTypeAtStart == 0 && (calibrationType == 2 || calibrationType == 3)) {
            used += calibrationSize;
        }
    }

    resultCode = CheckIccProfileFile(used, namesSize, profilePath, profileFileName, &excess);
    if (resultCode != kIccImportable) return false;
    // The name becomes a file of the media's folder.
    if (!platform::IsPlainFileName(profileFileName)) return false;

    // The new record: the profile named in the HMI tree, the replaced
    // profiles dropped, the new one added (a kept file of the same name
    // keeps its entry).
    CMiniPOP changed = media;
    for (const std::string& path : obsolete) {
        if (!changed.RemoveIccData(path)) return false;
    }
    changed.GetHmiData() = renamed;
    if (!changed.AddIccData(target, CIccData(target)) && purposes.size() < 2) return false;

    // Nothing of the media changes until the new profile is written beside
    // its old files; the old ones go only after everything else succeeded.
    const std::optional<std::string> profile = platform::ReadWholeFile(profilePath);
    if (!profile) return false;
    platform::AtomicFileWriter copy(target);
    if (!copy.Open() || !copy.Write(*profile)) return false;

    FileBackup backup;
    const struct {
        const std::string& path;
        int purpose;
        bool onlyPurpose;
    } furtherHmiFiles[] = {{media.GetHmi2FilePath(), purpose, fluorescence},
                           {media.GetHmi3FilePath(), kAllPurposes, false}};
    for (const auto& file : furtherHmiFiles) {
        if (file.path.empty()) continue;
        if (!backup.Keep(file.path) || !NameProfileInHmiFile(media, file.path, profileFileName, monochromeNames,
                                                             file.purpose, file.onlyPurpose)) {
            backup.Restore();
            return false;
        }
    }
    if (presenter.AddMiniPop(changed) != kMediaResultOk) {
        backup.Restore();
        return false;
    }
    if (!copy.Commit()) {
        presenter.AddMiniPop(media);
        backup.Restore();
        return false;
    }

    std::vector<std::string> undeleted;
    for (const std::string& path : obsolete) {
        if (path == target) continue;
        std::error_code error;
        if (!fs::remove(path, error) && error) {
            // The import stands; the record keeps the file it still has.
            TVL_APP_LOG(APP_LOG_ERROR, error.value(), "Cannot delete the replaced ICC profile %s", path.c_str());
            changed.AddIccData(path, CIccData(path));
            undeleted.push_back(path);
        }
    }
    if (!undeleted.empty()) presenter.AddMiniPop(changed);
    return true;
}
