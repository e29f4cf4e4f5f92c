// The ink-use amount reset of a custom media and the automatic media
// distinction values.
#include "common/custom_media/ink_use_and_distinction.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/engine_files.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

// Rewrites stored parameters of one custom media and removes files the change makes stale.
// ResetInkUseAmount first changes parameters through the presenter, then pulls the media as an
// object, trims its file and profile lists, deletes those files and hands the object back to be
// written to its archive. The `kind` tests decide which halves of both passes run.
// PutAutoDistinctionParam is independent of this and turns a small binary result file into
// parameter texts. Neither function undoes earlier steps when a later one fails.
constexpr size_t kDistinctionValues = 3;
constexpr std::streamsize kDistinctionBytes = 4 * kDistinctionValues;

constexpr CMitData::MitParamId kDistinctionValueIds[kDistinctionValues] = {
    CMitData::MitParamId(43), CMitData::MitParamId(44), CMitData::MitParamId(45)};
constexpr std::pair<CMitData::MitParamId, const char*> kDistinctionCompanions[] = {
    {CMitData::MitParamId(48), "10"},  {CMitData::MitParamId(49), "7"},   {CMitData::MitParamId(50), "100"},
    {CMitData::MitParamId(51), "200"}, {CMitData::MitParamId(52), "200"}, {CMitData::MitParamId(53), "500"}};

constexpr CMitData::MitParamId kCalibrationStamp[] = {custommit::kCalibrationYear, custommit::kCalibrationMonth,
                                                      custommit::kCalibrationDay, custommit::kCalibrationHour,
                                                      custommit::kCalibrationMinute};

// Kinds 1 and 2 pass here, kinds 0 and 2 pass ResetsProfiles. Another number such as 3 passes
// neither, so the media is only prepared and written again.
bool ResetsInkUse(int32_t kind) { return kind == kResetInkUseOnly || kind == kResetInkUseAndProfiles; }
bool ResetsProfiles(int32_t kind) { return kind == kResetProfilesOnly || kind == kResetInkUseAndProfiles; }

}  // namespace

int32_t ResetInkUseAmount(CPrinterMediaPresenter& presenter, const std::string& mediaId,
                          const std::string& photoGroupFile, const std::string& cadGroupFile,
                          const std::string& fluorescenceGroupFile, int32_t languageId, int32_t kind,
                          const std::map<int32_t, bool>& keepProfile, bool fluorescence)
{
    std::string groupId;
    if (presenter.PullMitParam(mediaId, custommit::kMediaGroupId, groupId) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    if (const uint32_t prepared = presenter.UpdateMediaGroupFiles(mediaId, groupId, photoGroupFile, cadGroupFile,
                                                                  fluorescenceGroupFile, languageId, true);
        prepared != kMediaResultOk) {
        return static_cast<int32_t>(prepared);
    }

    if (ResetsInkUse(kind)) {
        bool reset = true;
        for (CMitData::MitParamId id : kCalibrationStamp) {
            // The write stands left of `&&` so that all five stamp parts are attempted even after
            // one fails; with `reset` first, a failure would skip the rest.
            reset = presenter.PutMitParam(mediaId, id, "0") == kMediaResultOk && reset;
        }
        if (!reset || presenter.PutMitParam(mediaId, custommit::kCalibrationTargetType, "0") != kMediaResultOk) {
            return kCustomMediaFailure;
        }
    }

    // Shared by the SetDefaultIccProfileName calls and consulted again by `stays`, so it has to
    // outlive the first profile block.
    std::vector<std::string> monochromeNames;
    if (ResetsProfiles(kind)) {
        for (const auto& [purpose, keep] : keepProfile) {
            if (!keep && !SetDefaultIccProfileName(presenter, mediaId, monochromeNames, purpose, fluorescence)) {
                return kCustomMediaFailure;
            }
        }
    }

    CMiniPOP media;
    // Pulled after the parameter writes above because this object goes back through AddMiniPop;
    // one taken earlier could carry the old values.
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return kCustomMediaFailure;
    if (ResetsInkUse(kind)) {
        const std::vector<std::string> listed = media.GetFileNames();
        media.SetFileNames({});
        for (const std::string& file : listed) {
            if (!enginefiles::RemoveFileIfPresent(file)) return kCustomMediaFailure;
        }
    }
    if (ResetsProfiles(kind)) {
        // The names the kept purposes use now, read before any profile goes.
        std::vector<std::string> keptNames;
        for (const auto& [purpose, keep] : keepProfile) {
            std::string name;
            if (keep && PullIccProfileName(presenter, mediaId, name, purpose, fluorescence)) keptNames.push_back(name);
        }
        // A profile survives if either list names it. When two purposes use the same profile and
        // only one is kept, its name is in `keptNames` and the file stays.
        const auto stays = [&](const std::string& fileName) {
            return enginefiles::IsAmongProfileNames(fileName, monochromeNames) ||
                   std::find(keptNames.begin(), keptNames.end(), fileName) != keptNames.end();
        };
        std::vector<std::string> dropped;
        if (!enginefiles::DropProfiles(media, stays, dropped)) return kCustomMediaFailure;
        for (const std::string& path : dropped) {
            if (!enginefiles::RemoveFileIfPresent(path)) return kCustomMediaFailure;
        }
    }

    std::string mitMapPath;
    if (presenter.AddMiniPop(media) != kMediaResultOk || presenter.PullMitMapFilePath(mitMapPath) != kMediaResultOk ||
        presenter.WriteMiniPOP(media.GetArchivePath(), nullptr, mediaId, languageId) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    return 0;
}

bool PutAutoDistinctionParam(CMediaPresenter& presenter, const std::string& mediaId, const std::string& resultPath)
{
    std::ifstream file(resultPath, std::ios::binary);
    if (!file) return false;
    std::array<unsigned char, kDistinctionBytes> bytes{};
    // A file shorter than 12 bytes fails here, before any parameter is written; bytes past the
    // twelfth are ignored.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), kDistinctionBytes)) return false;
    for (size_t i = 0; i < kDistinctionValues; ++i) {
        // Lowest byte first, whatever the host's byte order: 2C 01 00 00 gives 44 + 256 = 300,
        // stored as "300". Widening to uint32_t before the shift keeps a high top byte out of an
        // int's sign bit.
        const uint32_t value = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 |
                               uint32_t{bytes[4 * i + 2]} << 16 | uint32_t{bytes[4 * i + 3]} << 24;
        if (presenter.PutMitParam(mediaId, kDistinctionValueIds[i], std::to_string(value)) != kMediaResultOk) {
            return false;
        }
    }
    for (const auto& [id, value] : kDistinctionCompanions) {
        if (presenter.PutMitParam(mediaId, id, value) != kMediaResultOk) return false;
    }
    return true;
}
