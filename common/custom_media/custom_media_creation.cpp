// A new custom media made from a base media: the base's archive copied
// under a new id, marked as a custom media and, for a maker's base,
// cleared of what a copy must not inherit.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/foundation/app_log.h"
#include "common/foundation/filesystem.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/foundation/operating_mode.h"
#include "platform/folders.h"
#include "platform/random.h"

namespace fs = std::filesystem;

namespace {

using custommit::Id;

// Writes every value, then answers whether all were taken: the values
// belong together and a half-written set is reported as one failure.
bool PutMitParams(CMediaPresenter& presenter, const std::string& key,
                  std::initializer_list<std::pair<Id, const char*>> values)
{
    bool all = true;
    for (const auto& [id, value] : values) all = presenter.PutMitParam(key, id, value) == kMediaResultOk && all;
    return all;
}

bool RemoveFile(const std::string& path)
{
    std::error_code error;
    return fs::remove(path, error) && !error;
}

// Marks the media's second and third HMI files as a custom media's too.
bool MarkFurtherHmiFiles(const CMiniPOP& media)
{
    for (const std::string& hmiPath : {media.GetHmi2FilePath(), media.GetHmi3FilePath()}) {
        if (hmiPath.empty()) continue;
        CMiniPOP scratch(media.GetArchivePath(), media.GetMediaKey());
        const int32_t mode = OperatingMode::GetMode();
        if (ReadHmiData(scratch, hmiPath, &mode) != PARSE_SUCCESS) return false;
        if (!scratch.GetHmiData().SetMediumCategory(kCustomMediumCategory)) return false;
        if (WriteHmiData(scratch, hmiPath) != PARSE_SUCCESS) return false;
    }
    return true;
}

// The values of the printer's roll input bin; a paper tube class 2 and a
// tube size are not carried over to it.
int SetRollInputBinValues(CMediaPresenter& presenter, const std::string& key)
{
    if (!PutMitParams(presenter, key,
                      {{custommit::kRollInputBin37, "1"},
                       {custommit::kRollInputBin38, "1"},
                       {custommit::kRollInputBin39, "1"},
                       {custommit::kRollInputBin41, kRollInputBinMarks}})) {
        return kCustomMediaFailure;
    }
    std::string tubeClass;
    if (presenter.PullMitParam(key, custommit::kPaperTubeSizeClass, tubeClass) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    if (tubeClass == "2" && presenter.PutMitParam(key, custommit::kPaperTubeSizeClass, "0") != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    std::string tubeSize;
    if (presenter.PullMitParam(key, custommit::kPaperTubeOuterSize, tubeSize) == kMediaResultOk && !tubeSize.empty() &&
        presenter.PutMitParam(key, custommit::kPaperTubeOuterSize, "0") != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    return 0;
}

// Drops the member files and every ICC profile but the monochrome ones
// from the media and from its folder.
int DropInheritedFiles(CMediaPresenter& presenter, const std::string& key,
                       const std::vector<std::string>& monochromeNames)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(key, media) != kMediaResultOk) return kCustomMediaFailure;
    const std::vector<std::string> members = media.GetFileNames();
    media.SetFileNames({});
    std::vector<std::string> droppedProfiles;
    if (!DropIccProfilesExcept(media, monochromeNames, droppedProfiles)) return kCustomMediaFailure;
    if (presenter.AddMiniPop(media) != kMediaResultOk) return kCustomMediaFailure;
    for (const std::string& path : members) {
        if (!RemoveFile(path)) return kCustomMediaFailure;
    }
    for (const std::string& path : droppedProfiles) {
        if (!RemoveFile(path)) return kCustomMediaFailure;
    }
    return 0;
}

// A maker's base media: the copy becomes a custom media of its own, with
// nothing calibrated, adjusted or profiled yet.
int MarkAsNewCustomMedia(CMediaPresenter& presenter, const std::string& key, const std::string& baseId,
                         const std::string& baseMediaIdText, bool rollInputBin)
{
    if (presenter.PutMitParam(key, custommit::kBaseMediaId, baseMediaIdText) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    if (const uint32_t put = presenter.PutHmiParam(key, 0, kCustomMediumCategory); put != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, put, "Failed to put HmiParam: MediaClass.");
        return kCustomMediaFailure;
    }
    std::string baseCategory;
    if (presenter.PullHmiParam(baseId, 0, baseCategory) != kMediaResultOk ||
        presenter.PutMitParam(key, custommit::kBaseMediumCategory, baseCategory) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    CMiniPOP media;
    if (presenter.PullMiniPop(key, media) != kMediaResultOk || !MarkFurtherHmiFiles(media)) {
        return kCustomMediaFailure;
    }
    if (!PutMitParams(presenter, key,
                      {{custommit::kCustomMediaFlag, "1"},
                       {custommit::kLfAdjustDone, "0"},
                       {custommit::kCreationReset5, "0"},
                       {custommit::kCreateCustomFlag, "0"},
                       {custommit::kCreationReset24, "2"},
                       {custommit::kCreationReset42, "0"}}) ||
        !PutMitParams(presenter, key,
                      {{custommit::kCalibrationTargetType, "0"},
                       {custommit::kCalibrationYear, "0"},
                       {custommit::kCalibrationMonth, "0"},
                       {custommit::kCalibrationDay, "0"},
                       {custommit::kCalibrationHour, "0"},
                       {custommit::kCalibrationMinute, "0"}})) {
        return kCustomMediaFailure;
    }
    if (const uint32_t put = presenter.PutMitParam(key, custommit::kMediaDisplayInfoType, kCustomMediaDisplayInfoType);
        put != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, put, "Failed to put MitParam: MEDIA_DISPLAY_INFO_QEDA_TYPE.");
        return kCustomMediaFailure;
    }
    if (rollInputBin) {
        if (const int result = SetRollInputBinValues(presenter, key); result != 0) return result;
    }
    std::vector<std::string> monochromeNames;
    if (!SetDefaultIccProfileName(presenter, key, monochromeNames, -1, false)) return kCustomMediaFailure;
    return DropInheritedFiles(presenter, key, monochromeNames);
}

// The base's archive copied to `archivePath` with its media folder renamed
// to the new id.
bool CopyArchiveUnderNewId(const CMiniPOP& base, const std::string& baseMediaIdText, const std::string& uuid,
                           const std::string& archivePath, const std::string& unpackFolder)
{
    std::error_code error;
    fs::create_directories(fs::path(archivePath).parent_path(), error);
    if (!fs::copy_file(base.GetArchivePath(), archivePath, fs::copy_options::overwrite_existing, error)) return false;
    if (!fs::is_directory(unpackFolder, error) && !fs::create_directories(unpackFolder, error)) return false;
    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(archivePath, unpackFolder, fields) != PARSE_SUCCESS) return false;
    // The base's id comes from the printer: it may only name a folder of
    // the unpacked archive.
    const std::string baseFolderName = kMiniPopNamePrefix + baseMediaIdText;
    if (!platform::IsPlainFileName(baseFolderName)) return false;
    fs::rename(fs::path(unpackFolder) / baseFolderName, fs::path(unpackFolder) / (kMiniPopNamePrefix + uuid), error);
    if (error) return false;
    if (fs::exists(fs::symlink_status(archivePath, error)) && !RemoveFile(archivePath)) return false;
    if (ArchiveMiniPopFiles(unpackFolder, archivePath, base.GetMiniPopPrefix(), true) != PARSE_SUCCESS) return false;
    return DeleteRecursive(unpackFolder.c_str());
}

}  // namespace

int CreateCustomMiniPOP(CMediaPresenter& presenter, CPrinterMediaPresenter& printerPresenter,
                        const std::string& baseMediaId, int languageId, bool rollInputBin)
{
    bool baseIsCustom = false;
    if (const uint32_t checked = presenter.CheckCustomMedia(baseMediaId, baseIsCustom); checked != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, checked, "Failed to check custom media.");
        return kCustomMediaFailure;
    }
    if (ICustomMediaDocument* document = GetCustomMediaDocument()) document->SetBaseMediaIsOriginal(!baseIsCustom);
    if (baseIsCustom) {
        // The printer holds the only current copy of a custom base.
        if (const uint32_t received = printerPresenter.ReceiveMiniPopFile(baseMediaId, languageId); received != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, received, "Failed to receive minipop file.");
            return static_cast<int>(received);
        }
    }
    CMiniPOP base;
    if (presenter.PullMiniPop(baseMediaId, base) != kMediaResultOk) return kCustomMediaFailure;

    std::string uuid = platform::NewUuidText();
    if (uuid.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to generate media id.");
        return kCustomMediaFailure;
    }
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string workFolder = presenter.GetMediaFolder();
    const std::string archivePath = MediaArchivePath(workFolder, uuid);

    std::string baseMediaIdText;
    if (presenter.PullMitParam(baseMediaId, custommit::kMediaId, baseMediaIdText) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    if (!CopyArchiveUnderNewId(base, baseMediaIdText, uuid, archivePath, MediaUnpackFolder(workFolder, uuid))) {
        return kCustomMediaFailure;
    }

    std::string mitMapPath;
    if (presenter.PullMitMapFilePath(mitMapPath) != kMediaResultOk) return kCustomMediaFailure;
    CMiniPOP created(archivePath, "");
    if (presenter.ReadMiniPOP(archivePath, mitMapPath, created, languageId) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    const std::string key = kCustomMediaKeyPrefix + uuid;
    created.SetMediaKey(key);
    if (presenter.AddMiniPop(created) != kMediaResultOk) return kCustomMediaFailure;
    if (const uint32_t put = presenter.PutMitParam(key, custommit::kMediaId, uuid); put != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, put, "Failed to put MitParam: MediaId.");
        return kCustomMediaFailure;
    }
    // A custom base keeps every value it had; only its ids and folders change.
    if (!baseIsCustom) {
        if (const int marked = MarkAsNewCustomMedia(presenter, key, baseMediaId, baseMediaIdText, rollInputBin);
            marked != 0) {
            return marked;
        }
    }

    // The files and the archive follow the record.
    if (presenter.WriteMiniPOP(archivePath, nullptr, key, languageId) != kMediaResultOk) return kCustomMediaFailure;
    presenter.PutConvertedMediaIdList({key});
    return 0;
}
