// The line-feed adjustment result and a colour calibration stored in a
// custom media.
#include "common/custom_media/calibration_results.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/engine_files.h"
#include "common/media_presenter/media_presenter.h"

bool SetLfAdjustResult(CMediaPresenter& presenter, const std::string& mediaId, const std::string& resultPath)
{
    if (presenter.PutMitParam(mediaId, custommit::kLfAdjustDone, "1") != kMediaResultOk) return false;
    std::ifstream file(resultPath, std::ios::binary);
    if (!file) return false;
    // Reads the raw bytes to the end of the file; an empty file gives an empty block, which is
    // stored as well.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return false;
    return presenter.PutMitBinary(mediaId, 0, bytes) == kMediaResultOk;
}

bool CopyCalibrationFiles(CMediaPresenter& presenter, const std::string& mediaId, const std::string& targetPath,
                          const std::string& inkSpecificationPath, platform::Clock& clock)
{
    std::string kind;
    // The target type is written only if the kind could be read, so a failed read does not
    // overwrite it with an empty text.
    if (presenter.PullMitParam(mediaId, custommit::kColorCalibrationKind, kind) != kMediaResultOk ||
        presenter.PutMitParam(mediaId, custommit::kCalibrationTargetType, kind) != kMediaResultOk) {
        return false;
    }

    using namespace std::chrono;
    // Cut to whole seconds, then split at midnight: 14:07:59 leaves 50,879 seconds after the day's
    // start, which gives hour 14 and minute 7.
    const sys_seconds now = floor<seconds>(clock.WallNow());
    const sys_days day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    if (!date.ok()) return false;
    // The numbers are stored as plain decimal text without leading zeros, so minute 7 becomes "7".
    const std::pair<CMitData::MitParamId, long> stamp[] = {
        {custommit::kCalibrationYear, static_cast<int>(date.year())},
        {custommit::kCalibrationMonth, static_cast<unsigned>(date.month())},
        {custommit::kCalibrationDay, static_cast<unsigned>(date.day())},
        {custommit::kCalibrationHour, time.hours().count()},
        {custommit::kCalibrationMinute, time.minutes().count()},
    };
    bool stamped = true;
    for (const auto& [id, value] : stamp) {
        // The call stands left of `&& stamped` so that it runs even after an earlier failure; the
        // other way round, the remaining parameters would be skipped.
        stamped = presenter.PutMitParam(mediaId, id, std::to_string(value)) == kMediaResultOk && stamped;
    }
    // Nothing is rolled back: parameters already written stay, but no file is copied.
    if (!stamped) return false;

    CMiniPOP media;
    // Fetched only to find the folder; this copy of the media is not changed or put back.
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    const std::string folder = MiniPopFolderOf(media);
    // Without this check the files would be copied to bare names in the current directory.
    if (folder.empty()) return false;
    const bool targetCopied =
        enginefiles::CopyFileReplacing(targetPath, (std::filesystem::path(folder) / kCalibrationTargetFileName).string());
    const bool inkCopied =
        enginefiles::CopyFileReplacing(inkSpecificationPath, (std::filesystem::path(folder) / kInkSpecificationFileName).string());
    return targetCopied && inkCopied;
}
