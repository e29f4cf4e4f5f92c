// A custom media of another media set rebuilt on the target printer from
// the target's copy of its base media.
#include "common/custom_media/custom_media_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/engine_files.h"
#include "common/foundation/app_log.h"
#include "common/foundation/filesystem.h"
#include "common/foundation/string_conversion.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;
using Id = CMitData::MitParamId;

constexpr Id kParamMediaLength = CMitData::MEDIA_LENGTH;
// The time between scans is kept under one of two ids; CopyRollParameters picks 60 for a printer
// with a sheet feeder and 27 otherwise.
constexpr Id kParamDryingBetweenScans = Id(27);
constexpr Id kParamDryingBetweenScansWithSheetFeeder = Id(60);
constexpr Id kParamCutSetting = Id(58);
// The cut setting with which CopyCutLengths takes the cut lengths over.
constexpr const char* kCutSettingTakeOver = "0";
constexpr const char* kRollInputBinMark = "ROLL";

// The core parameters copied as they stand, in order, around the fixed ones.
constexpr int kCopiedBeforeLfFlag[] = {1, 2, 3};
// Neither this list nor the one before it holds the line-feed flag, which CopyCoreParameters
// writes itself.
constexpr int kCopiedAfterLfFlag[] = {7, 6, 5, 10, 11, 12, 13, 14, 18, 19, 22, 24};
constexpr int kCopiedAfterCategory[] = {20, 21};
// Copied only when the source has a value.
constexpr int kCopiedWhenSet[] = {43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 8, 9};
constexpr int kCutLengths[] = {55, 56, 57};
// Roll values of a source with a roll input bin; 41 only without a sheet
// feeder.
constexpr int kRollValues[] = {28, 30, 31, 36, 42, 37, 39, 38};
constexpr int kRollValueWithoutSheetFeeder = 41;
// Differs from the list for the other group only by parameter 17, which is copied only between
// printers on the same side of the model group.
constexpr int kRollHeadValuesSameGroup[] = {29, 17, 32, 33, 34};
constexpr int kRollHeadValuesOtherGroup[] = {29, 32, 33, 34};
// A source without a roll input bin on a printer with one.
constexpr std::pair<int, const char*> kRollDefaults[] = {{42, "0"}, {37, "1"}, {39, "1"},
                                                         {38, "1"}, {36, "0"}, {41, kRollInputBinMarks}};

// The conversion has no editor that saw the media's profiles when it
// opened: every profile the converted media holds counts as new against its
// archive, with one byte to spare. Signed, so that the budget arithmetic of
// the import subtracts -1 and never 2^32 - 1.
constexpr int64_t kConversionPresentProfilesSize = -1;
constexpr int kConversionPresentProfilesCount = 0;
constexpr int kConversionCalibrationTargetType = 0;

// The steps share the media id and the two presenters; each answers false
// at the first failure, as the whole conversion does.
class Conversion {
public:
    // The media id and both presenters are held by reference, so the object must not outlive the
    // call that made it. The same media id addresses the source record and the converted one.
    Conversion(CMediaPresenter& source, CMediaPresenter& target, const std::string& mediaId, int languageId)
        : source_(source), target_(target), mediaId_(mediaId), languageId_(languageId)
    {
    }

    bool Run(bool rollInputBin, bool sheetFeeder,
             const CPrinterDataPresenter& printerData);

private:
    bool BuildFromBase();
    bool CopyCoreParameters();
    bool CopyCutLengths(const CPrinterDataPresenter& printerData);
    bool CarryFiles();
    bool CarryProfiles();
    bool CopyDryWaitTime(const CPrinterDataPresenter& printerData);
    bool CopyRollParameters(bool rollInputBin, bool sheetFeeder);

    // Reads the copy that Run fills after BuildFromBase. Steps before that point have to ask
    // source_ directly.
    std::string Source(int id) const { return sourceMit_.GetStringParam(Id(id)); }
    bool Put(int id, const std::string& value) { return target_.PutMitParam(mediaId_, Id(id), value) == kMediaResultOk; }
    // Copies the text as it stands, an empty one too; callers that want to keep the base's value
    // must test for empty first.
    bool Copy(int id) { return Put(id, Source(id)); }
    // Copies the value when it is one of the allowed numbers.
    bool CopyWhenListed(int id, const std::vector<int32_t>& allowed, bool& copied);

    CMediaPresenter& source_;
    CMediaPresenter& target_;
    const std::string& mediaId_;
    const int languageId_;
    std::string mediaGuid_;  // the source media's MIT 0, kept by the converted media
    // Set by BuildFromBase and written again by Run as its last output.
    std::string archivePath_;
    CMiniPOP sourceMedia_;
    CMitData sourceMit_;
    CHmiData sourceHmi_;
};

using enginefiles::CopyFileReplacing;
using enginefiles::RemoveFileIfPresent;

// Takes the target's copy of the base media, repacks its archive under the source media's id and
// adds the result to the target under mediaId_. The base's own archive is only copied from. A
// target without the base media cannot take the conversion, and the answer is false.
bool Conversion::BuildFromBase()
{
    std::string baseGuid;
    CMiniPOP base;
    if (source_.PullMitParam(mediaId_, custommit::kBaseMediaId, baseGuid) != kMediaResultOk ||
        target_.PullMiniPop(kCustomMediaKeyPrefix + baseGuid, base) != kMediaResultOk) {
        return false;
    }
    if (source_.PullMitParam(mediaId_, custommit::kMediaId, mediaGuid_) != kMediaResultOk) return false;
    // Built from the id the target's base media carries itself, because the folder inside the
    // unpacked archive is looked up by this name for the renaming.
    const std::string baseFolderName = kMiniPopNamePrefix + base.GetMitData().GetStringParam(custommit::kMediaId);
    // Both ids come with the media set: each must stay one name inside the
    // target's work folder.
    if (!platform::IsPlainFileName(MediaArchiveFileName(mediaGuid_)) || !platform::IsPlainFileName(baseFolderName)) {
        return false;
    }

    const std::string workFolder = target_.GetMediaFolder();
    archivePath_ = MediaArchivePath(workFolder, mediaGuid_);
    std::error_code error;
    // The answer is not tested, since create_directories also gives false for a folder that
    // already exists.
    fs::create_directories(fs::path(archivePath_).parent_path(), error);
    if (!RemoveFileIfPresent(archivePath_) || !CopyFileReplacing(base.GetArchivePath(), archivePath_)) return false;

    const std::string unpackFolder = MediaUnpackFolder(workFolder, mediaGuid_);
    // Leftovers of an earlier run must go: they would mix with the unpacked files, and
    // create_directories below counts an existing folder as a failure.
    if (fs::is_directory(unpackFolder, error) && !DeleteRecursive(unpackFolder.c_str())) return false;
    std::map<int32_t, std::string> fields;
    if (!fs::create_directories(unpackFolder, error) ||
        SpreadMiniPopFiles(archivePath_, unpackFolder, fields) != PARSE_SUCCESS) {
        return false;
    }
    // The packed folder carries the media's id in its name, so it takes the new id before it is
    // archived again.
    fs::rename(fs::path(unpackFolder) / baseFolderName, fs::path(unpackFolder) / (kMiniPopNamePrefix + mediaGuid_),
               error);
    // The order matters: the rename is checked before the copied archive is removed, the new
    // archive is packed in its place, and the unpacked files go only once packing has succeeded.
    if (error || !RemoveFileIfPresent(archivePath_) ||
        ArchiveMiniPopFiles(unpackFolder, archivePath_, base.GetMiniPopPrefix(), true) != PARSE_SUCCESS ||
        !DeleteRecursive(unpackFolder.c_str())) {
        return false;
    }

    std::string mitMapPath;
    // The new archive is read back with the target's own MIT map, so the record added below comes
    // from the repacked file and not from the base's record.
    CMiniPOP converted(archivePath_, "");
    if (target_.PullMitMapFilePath(mitMapPath) != kMediaResultOk ||
        target_.ReadMiniPOP(archivePath_, mitMapPath, converted, languageId_) != kMediaResultOk) {
        return false;
    }
    // The key must be set before the media is added, because the later steps address the record by
    // mediaId_.
    converted.SetMediaKey(mediaId_);
    return target_.AddMiniPop(converted) == kMediaResultOk;
}

// After the first failed write `copied` stays false and the remaining writes are skipped by
// short-circuit, though the loops run on.
bool Conversion::CopyCoreParameters()
{
    // The record was built from the base media, so the source media's id is put in before its
    // values.
    bool copied = Put(custommit::kMediaId, mediaGuid_);
    for (int id : kCopiedBeforeLfFlag) copied = copied && Copy(id);
    // The adjustment counts as not done on the target: CheckDoneLfAdjust answers
    // kCompletionNoLfAdjust for this value. CopyRollParameters may bring the adjustment result
    // over later but leaves the flag alone.
    copied = copied && Put(custommit::kLfAdjustDone, "0");
    for (int id : kCopiedAfterLfFlag) copied = copied && Copy(id);
    copied = copied && target_.PutHmiParam(mediaId_, 0, kCustomMediumCategory) == kMediaResultOk;
    for (int id : kCopiedAfterCategory) copied = copied && Copy(id);
    if (!copied) return false;

    // strtol gives 0 for empty or non-numeric text, so just a positive length is copied. For "0"
    // or "" the target keeps the length of its base media.
    if (std::strtol(Source(kParamMediaLength).c_str(), nullptr, 10) > 0 && !Copy(kParamMediaLength)) return false;
    for (int id : kCopiedWhenSet) {
        if (!Source(id).empty() && !Copy(id)) return false;
    }
    return true;
}

// Copies the cut lengths only for setting "0" on a printer that does not report ejecting at the
// top. True also means that there was nothing to copy, as with an empty setting or another one
// such as "1".
bool Conversion::CopyCutLengths(const CPrinterDataPresenter& printerData)
{
    const std::string cutSetting = Source(kParamCutSetting);
    if (cutSetting.empty()) return true;
    std::string wide;
    if (!StringToWString(cutSetting, wide)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot change \"%s\" to WString.", cutSetting.c_str());
        return false;
    }
    bool ejectsAtTop = false;
    // A printer whose eject information cannot be read is treated as not ejecting at the top, so
    // the lengths are still copied.
    if (wide != kCutSettingTakeOver || (printerData.GetEjectPass(&ejectsAtTop) == kPrinterDataOk && ejectsAtTop)) {
        return true;
    }
    for (int id : kCutLengths) {
        const std::string value = Source(id);
        // An empty length is skipped and keeps the target's value; the log and the failure below
        // are reached only when a write fails.
        if (value.empty() || Put(id, value)) continue;
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot put the MitParam. MediaID:%s customElement:%d customParam:%s",
                    mediaId_.c_str(), id, value.c_str());
        return false;
    }
    return true;
}

// Brings the source's name file, media files and LUT files into the converted media's folder. Each
// keeps its file name, so a file of the same name from the base media is replaced.
bool Conversion::CarryFiles()
{
    CMiniPOP converted;
    if (target_.PullMiniPop(mediaId_, converted) != kMediaResultOk) return false;
    const std::string namesPath = converted.GetHmiData().GetMediaNames().GetKey();
    // The names are read into the record before the source's file is copied over the same path;
    // swapping the two would change what is read.
    if (ReadMediaNames(converted, namesPath, languageId_) != PARSE_SUCCESS ||
        !CopyFileReplacing(sourceHmi_.GetMediaNames().GetKey(), namesPath)) {
        return false;
    }
    const fs::path folder = MiniPopFolderOf(converted);
    // Without this test an empty folder would turn the destinations below into bare file names,
    // and the copies would land in the current directory.
    if (folder.empty()) return false;

    const std::vector<std::string>& sourceFiles = sourceMedia_.GetFileNames();
    if (!sourceFiles.empty()) {
        for (const std::string& file : sourceFiles) {
            if (!CopyFileReplacing(file, (folder / fs::path(file).filename()).string())) return false;
        }
    } else {
        // A source without files must not leave the base's files in the converted media: they are
        // deleted, and the list is emptied so that the record does not name them.
        for (const std::string& file : converted.GetFileNames()) {
            if (!RemoveFileIfPresent(file)) return false;
        }
        converted.SetFileNames({});
    }
    // `converted` is a local object, so the changed file list reaches the target only by adding it
    // again.
    if (target_.AddMiniPop(converted) != kMediaResultOk) return false;

    for (const std::string& lut : sourceMedia_.GetLutData().GetFileList()) {
        if (!CopyFileReplacing(lut, (folder / fs::path(lut).filename()).string())) return false;
    }
    return true;
}

// A source without profiles gives the target its default profile names and drops the profiles that
// no monochrome quality names. Otherwise each source profile is imported for the first purpose
// that names it.
bool Conversion::CarryProfiles()
{
    const std::map<std::string, CIccData>& profiles = sourceMedia_.GetIccDataMap();
    if (profiles.empty()) {
        std::vector<std::string> monochromeNames;
        // Has to come first: it delivers the monochrome names that decide which profiles stay, and
        // the media pulled afterwards already has the new names.
        if (!SetDefaultIccProfileName(target_, mediaId_, monochromeNames, -1, false)) return false;
        CMiniPOP converted;
        if (target_.PullMiniPop(mediaId_, converted) != kMediaResultOk) return false;
        std::vector<std::string> dropped;
        if (!DropIccProfilesExcept(converted, monochromeNames, dropped) ||
            target_.AddMiniPop(converted) != kMediaResultOk) {
            return false;
        }
        // The files are deleted only after the record without them has been stored, so the stored
        // media does not point at deleted profiles.
        for (const std::string& path : dropped) {
            if (!RemoveFileIfPresent(path)) return false;
        }
        return true;
    }

    bool fluorescence = false;
    if (!CheckSupportFluorescence(source_, mediaId_, &fluorescence)) return false;
    for (const auto& [path, icc] : profiles) {
        const std::string fileName = fs::path(path).filename().string();
        int purpose = -1;
        // The first purpose with exactly this file name wins, so a file named by photo and proof
        // is imported once, for photo.
        for (int candidate : {kPurposePhoto, kPurposeProof, kPurposeCad, kPurposeFluorescence}) {
            std::string name;
            if (PullIccProfileName(source_, mediaId_, name, candidate, fluorescence) && name == fileName) {
                purpose = candidate;
                break;
            }
        }
        // A profile no purpose names is simply not carried over; its file
        // belongs to the source's media set, which the conversion only reads.
        if (purpose < 0) continue;
        int result = 0;
        int64_t excess = 0;
        if (!ImportIccProfile(target_, mediaId_, path, fileName, languageId_, result, excess, purpose, fluorescence,
                              kConversionPresentProfilesSize, kConversionPresentProfilesCount,
                              kConversionCalibrationTargetType)) {
            return false;
        }
    }
    return true;
}

// True also covers the case where nothing was copied; false means that the write failed. With 30
// and 60 allowed, "30" is copied, while "45", "" and "abc" leave the target's value as it is.
bool Conversion::CopyWhenListed(int id, const std::vector<int32_t>& allowed, bool& copied)
{
    copied = false;
    const std::string value = Source(id);
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || end == value.c_str() ||
        std::find(allowed.begin(), allowed.end(), number) == allowed.end()) {
        return true;
    }
    copied = true;
    return Copy(id);
}

bool Conversion::CopyDryWaitTime(const CPrinterDataPresenter& printerData)
{
    std::vector<int32_t> times;
    // A printer that gives no list of times is no failure: the target keeps the wait time of its
    // base media.
    if (printerData.ParseDuration(&times) != kPrinterDataOk) return true;
    bool copied = false;
    return CopyWhenListed(custommit::kDryWaitTime, times, copied);
}

// Does nothing for a target without a roll input bin. A source without one gets fixed values;
// otherwise its roll values are copied, then the drying time if the printer supports it, and last
// the values that depend on the two printer models.
bool Conversion::CopyRollParameters(bool rollInputBin, bool sheetFeeder)
{
    if (!rollInputBin) return true;
    const std::vector<std::string> bins = sourceHmi_.GetInputBinList();
    // A bin counts as a roll when its name contains the mark anywhere, in capitals.
    const bool sourceHasRoll = std::any_of(bins.begin(), bins.end(), [](const std::string& bin) {
        return bin.find(kRollInputBinMark) != std::string::npos;
    });
    if (!sourceHasRoll) {
        for (const auto& [id, value] : kRollDefaults) {
            if (!Put(id, value)) return false;
        }
        return true;
    }

    for (int id : kRollValues) {
        if (!Copy(id)) return false;
    }
    // With a sheet feeder, 41 is left at the value of the target's base media.
    if (!sheetFeeder && !Copy(kRollValueWithoutSheetFeeder)) return false;

    const int dryingId = sheetFeeder ? kParamDryingBetweenScansWithSheetFeeder : kParamDryingBetweenScans;
    std::vector<int32_t> dryTimes;
    ICustomMediaDocument* document = GetCustomMediaDocument();
    // Unlike in CopyDryWaitTime, a missing list ends the conversion here. A time that is merely
    // not in the list is skipped without failure.
    if (document == nullptr || !document->GetDryTimeValues(dryTimes)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0,
                    "Could not retrieve the list of ink drying times (between scans) supported by the connected "
                    "printer.");
        return false;
    }
    bool copied = false;
    if (!CopyWhenListed(dryingId, dryTimes, copied)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to put mit parameters. MediaID:%s MIT_PARAM:%d, customParam:%s",
                    mediaId_.c_str(), dryingId, Source(dryingId).c_str());
        return false;
    }

    std::string sourceModel;
    std::string targetModel;
    if (source_.GetUsbProductId(sourceModel) != kMediaResultOk ||
        target_.GetUsbProductId(targetModel) != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "falied to get usb product id.");
        return false;
    }
    const auto inGroup = [](const std::string& model) {
        return std::find(std::begin(kRollValueModelGroup), std::end(kRollValueModelGroup), model) !=
               std::end(kRollValueModelGroup);
    };
    // Compares membership, not the models: two printers in the group or two outside it count as
    // the same, and only one in and one out differ.
    const bool sameGroup = inGroup(sourceModel) == inGroup(targetModel);
    // Across groups without a sheet feeder the remaining values and the adjustment result are not
    // taken over, and the step still succeeds. Across groups with a sheet feeder the shorter list
    // is used.
    if (!sameGroup && !sheetFeeder) return true;
    const auto& headValues = sameGroup ? std::vector<int>(std::begin(kRollHeadValuesSameGroup),
                                                          std::end(kRollHeadValuesSameGroup))
                                       : std::vector<int>(std::begin(kRollHeadValuesOtherGroup),
                                                          std::end(kRollHeadValuesOtherGroup));
    for (int id : headValues) {
        if (!Copy(id)) return false;
    }
    const auto lfResult = sourceMit_.GetBinaryParams().find(custommit::kLfAdjustResult);
    // Once the model-dependent values are copied, the source must also have an adjustment result;
    // without one the conversion fails.
    if (lfResult == sourceMit_.GetBinaryParams().end()) return false;
    return target_.PutMitBinary(mediaId_, 0, lfResult->second) == kMediaResultOk;
}

// BuildFromBase must come first, as it adds the record that all later writes address. The source
// is then loaded, its values, files and profiles are carried over, display type, roll values and
// names follow, and the archive is written last so that it is made after every change.
bool Conversion::Run(bool rollInputBin, bool sheetFeeder,
                     const CPrinterDataPresenter& printerData)
{
    if (!BuildFromBase()) return false;
    if (source_.PullMiniPop(mediaId_, sourceMedia_) != kMediaResultOk ||
        !RemoveSpecialMediaQuality(source_, target_, mediaId_)) {
        return false;
    }
    // Filled before CopyCoreParameters, because Source reads from here and the file and roll steps
    // use the HMI data.
    sourceMit_ = sourceMedia_.GetMitData();
    sourceHmi_ = sourceMedia_.GetHmiData();
    if (!CopyCoreParameters() || !CopyCutLengths(printerData) || !CarryFiles() || !CarryProfiles()) return false;

    bool shown = false;
    // The value is not used; the call only ends the conversion when the target cannot answer for
    // the media.
    if (target_.GetShowFlag(mediaId_, shown) != kMediaResultOk) return false;
    // A media added to the store is listed as shown: the header needs no
    // further update here.

    if (!CopyDryWaitTime(printerData)) return false;
    // Set to the fixed type for custom media and not copied from the source.
    if (!Put(custommit::kMediaDisplayInfoType, kCustomMediaDisplayInfoType)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to put MitParam: MEDIA_DISPLAY_INFO_QEDA_TYPE.");
        return false;
    }
    if (!CopyRollParameters(rollInputBin, sheetFeeder)) return false;

    // The English name is handed over besides the one in the user's language. The names are set
    // after CarryFiles, which replaces the converted media's name file with the source's.
    const std::string englishPanelName = sourceMit_.GetMediaNames().GetName(LANGUAGE_EN);
    if (!SetCustomMediaName(target_, mediaId_, sourceMit_.GetMediaNames().GetName(languageId_),
                            sourceHmi_.GetMediaName(languageId_), englishPanelName, languageId_)) {
        return false;
    }

    // The result is held back until the id has joined the converted list, so the list is updated
    // whatever the write answers, and a failed write still makes the conversion answer false.
    const int32_t written = target_.WriteMiniPOP(archivePath_, nullptr, mediaId_, languageId_);
    std::vector<std::string> ids = target_.GetConvertedMediaIdList();
    ids.push_back(mediaId_);
    target_.PutConvertedMediaIdList(ids);
    // The master printer's record of earlier conversions is only read at
    // this point and changes nothing; the printer presenter does not keep
    // that record yet.
    return written == kMediaResultOk;
}

}  // namespace

// One Conversion is made for each call: it keeps references to the arguments and to its progress
// so far, so it cannot be reused for another media.
bool ConvertMediaData(CMediaPresenter& source, CPrinterMediaPresenter& /*master*/, CMediaPresenter& target,
                      const std::string& mediaId, int languageId, bool rollInputBin, bool sheetFeeder,
                      int /*supportType*/, CPrinterDataPresenter printerData)
{
    Conversion conversion(source, target, mediaId, languageId);
    return conversion.Run(rollInputBin, sheetFeeder, printerData);
}
