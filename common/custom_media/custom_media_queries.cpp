// A media's print purposes, qualities, resolutions, profile names and
// capability marks, read from its HMI tree and MIT parameters.
#include "common/custom_media/custom_media_queries.h"

#include <algorithm>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/hmi_tree.h"
#include "common/foundation/app_log.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/foundation/operating_mode.h"
#include "common/xml_access/hmi_xml_edits.h"

namespace {

constexpr CMitData::MitParamId kParamPanelNameFirstPart = CMitData::MitParamId(35);

// Colour codes of the media library's default-quality lookup.
constexpr int32_t kColorCodeColor = 1;
constexpr int32_t kColorCodeMonochrome = 2;
// The quality that special media lose on the other model.
constexpr const char* kSpecialQuality = "5";
constexpr const char* kMediumCategoryWithSecondName = "3";

// graphics resolution code -> dpi
constexpr std::pair<int32_t, int32_t> kGraphicsResolutionTable[] = {{1, 300}, {2, 600}, {4, 1200}};

using hmitree::Child;
using hmitree::ColorMode;
using hmitree::Contains;

}  // namespace

// Each purpose has a bit of its own for the default-quality lookup; purposes not listed share bit
// 1.
int32_t PurposeMask(int32_t purpose)
{
    switch (purpose) {
    case kPurposeProof:
        return 2;
    case kPurposeCad:
        return 4;
    case kPurposeFluorescence:
        return 8;
    default:
        return 1;
    }
}

// Takes the default quality from the HMI file and the quality list from the parsed tree, going
// down from colour mode to borderless entry to purpose. Levels are not merged: the first entry
// found at each level is the one used.
bool PullSupportQualityList(const CMediaPresenter& presenter, const std::string& mediaId, int32_t purpose,
                            int32_t& defaultQuality, std::vector<int32_t>& qualities,
                            std::vector<std::pair<int32_t, int32_t>>* qualityItems)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    const CHmiData& hmi = media.GetHmiData();

    int32_t quality = 0;
    // Monochrome is asked only when the colour lookup fails, so a media without a colour default
    // still gets one.
    if (GetDefaultPrintQuality(hmi.GetPath(), kColorCodeColor, PurposeMask(purpose), quality) != PARSE_SUCCESS &&
        GetDefaultPrintQuality(hmi.GetPath(), kColorCodeMonochrome, PurposeMask(purpose), quality) != PARSE_SUCCESS) {
        return false;
    }
    // Set before the tree is walked, so it may have changed even when the call later returns
    // false.
    defaultQuality = quality;

    const CHmiInfoBase* colorMode = ColorMode(hmi, kColorModeColor);
    if (colorMode == nullptr) colorMode = ColorMode(hmi, kColorModeCommon);
    if (colorMode == nullptr) return false;
    const CHmiInfoBase* borderless = nullptr;
    // The order is the preference: entry 0, then the common one, then entry 1.
    for (int32_t id : {0, kBorderlessCommon, 1}) {
        if ((borderless = Child(*colorMode, id)) != nullptr) break;
    }
    if (borderless == nullptr) return false;
    const CHmiInfoBase* purposeItem = Child(*borderless, purpose);
    // A purpose without an entry of its own uses the common one, so success does not prove that
    // the media lists this purpose itself.
    if (purposeItem == nullptr) purposeItem = Child(*borderless, kPurposeCommon);
    if (purposeItem == nullptr) return false;

    qualities.clear();
    qualities = purposeItem->GetAllowedChildIds();
    // The levels are gathered only in operating mode 1 and only on request. They are appended,
    // unlike the quality list, which is replaced, so the caller should pass an empty vector. One
    // quality without an entry or a level fails the whole call.
    if (OperatingMode::GetMode() == 1 && qualityItems != nullptr) {
        for (int32_t id : qualities) {
            const CHmiInfoBase* item = Child(*purposeItem, id);
            if (item == nullptr) return false;
            const auto level = item->GetNumbers().find(kQualityLevel);
            if (level == item->GetNumbers().end()) return false;
            qualityItems->emplace_back(id, level->second);
        }
    }
    return true;
}

// Collects the dpi of the purpose's qualities over the borderless entries. Qualities that cannot
// be resolved are left out, so true with an empty map is possible; only a media that cannot be
// pulled gives false.
bool PullQualityResolutionMap(const CMediaPresenter& presenter, const std::string& mediaId, int32_t purpose,
                              std::map<int32_t, int32_t>& resolutions)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    hmitree::ForEachBorderless(media.GetHmiData(), [&](int32_t, const CHmiInfoBase& borderless) {
        const CHmiInfoBase* purposeItem = Child(borderless, purpose);
        if (purposeItem == nullptr) purposeItem = Child(borderless, kPurposeCommon);
        if (purposeItem == nullptr) return true;
        for (int32_t qualityId : purposeItem->GetAllowedChildIds()) {
            const CHmiInfoBase* quality = Child(*purposeItem, qualityId);
            // The first resolution found for a quality stays, including one the caller already had
            // in the map.
            if (quality == nullptr || resolutions.count(qualityId) != 0) continue;
            const auto code = quality->GetNumbers().find(kQualityResolutionCode);
            if (code == quality->GetNumbers().end()) continue;
            for (const auto& [tableCode, dpi] : kGraphicsResolutionTable) {
                // A code outside the table adds nothing: code 4 gives 1200 dpi, while code 3
                // leaves the quality open for a later borderless entry to fill.
                if (tableCode == code->second) resolutions.emplace(qualityId, dpi);
            }
        }
        return true;
    });
    return true;
}

// Answers from the first borderless entry alone. When the media has none, the result is false and
// both outputs stay as they were.
bool GetPrintPurposeList(const CMediaPresenter& presenter, const std::string& mediaId,
                         std::vector<int32_t>* purposes, CHmiInfoBase* borderless)
{
    if (purposes == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the Purpose List. (reference nullptr)");
        return false;
    }
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    bool found = false;
    hmitree::ForEachBorderless(media.GetHmiData(), [&](int32_t, const CHmiInfoBase& first) {
        *purposes = first.GetAllowedChildIds();
        // Copied out because the media is local to this function, and a pointer into its tree
        // could dangle after the return.
        if (borderless != nullptr) *borderless = first;
        found = true;
        return false;
    });
    if (found) return true;
    return false;
}

// The return value tells whether the question could be answered; the answer itself is in the
// output, which is not written on failure.
bool CheckSupportFluorescence(const CMediaPresenter& presenter, const std::string& mediaId, bool* supported)
{
    if (supported == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot determine a supported Purpose. (reference nullptr)");
        return false;
    }
    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(presenter, mediaId, &purposes, nullptr)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot determine a supported Purpose. Because, cannot get Purpose List.");
        return false;
    }
    *supported = Contains(purposes, kPurposeFluorescence);
    return true;
}

bool CheckColorCalibratable(const CMediaPresenter& presenter, const std::string& mediaId)
{
    std::string kind;
    // A parameter that cannot be read counts as not calibratable, so callers cannot tell the two
    // apart.
    if (presenter.PullMitParam(mediaId, custommit::kColorCalibrationKind, kind) != kMediaResultOk) return false;
    return kind == "1" || kind == "2";
}

// Combines the media's drop mark with the purposes for which a quality list can be pulled. The
// lists themselves are thrown away; only the success of each lookup counts.
bool CheckDropRankSupport(const CMediaPresenter& presenter, const std::string& mediaId)
{
    int32_t unusedDefault = 0;
    std::vector<int32_t> unusedQualities;
    const bool photo = PullSupportQualityList(presenter, mediaId, kPurposePhoto, unusedDefault, unusedQualities, nullptr);
    const bool cad = PullSupportQualityList(presenter, mediaId, kPurposeCad, unusedDefault, unusedQualities, nullptr);
    const bool fluorescence =
        PullSupportQualityList(presenter, mediaId, kPurposeFluorescence, unusedDefault, unusedQualities, nullptr);

    std::string drop;
    if (presenter.PullMitParam(mediaId, custommit::kDropRankSupport, drop) != kMediaResultOk) return false;
    // Mark 1 depends on photo alone, mark 2 on any of the three purposes. If only the CAD lookup
    // succeeds, mark 2 gives true and mark 1 gives false.
    if (drop == "1") return photo;
    if (drop == "2") return photo || cad || fluorescence;
    if (drop == "0") return false;
    // Reached by any other text, an empty one included; it is logged and treated as no support.
    TVL_APP_LOG(APP_LOG_ERROR, 0, "TVL_Drop is unexpected value. TVL_Drop=%s", drop.c_str());
    return false;
}

bool PullRegisteredPanelName(const CMediaPresenter& presenter, const std::string& mediaId, std::string& name)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    const std::string category = media.GetHmiData().GetMediumCategory();
    const CMitData& mit = media.GetMitData();
    // The parts are joined without a separator: category "3" with parts "AB" and "CD" gives
    // "3ABCD", while category "1" stops at "1AB".
    std::string registered = category + mit.GetStringParam(kParamPanelNameFirstPart);
    if (category == kMediumCategoryWithSecondName) registered += mit.GetStringParam(custommit::kPanelNameSecondPart);
    name = registered;
    return true;
}

// The model and the base media's id come from the printer's presenter, whereas the file and record
// that change belong to the other one. Both must therefore know the media under the same id.
bool RemoveSpecialMediaQuality(const CMediaPresenter& printerPresenter, CMediaPresenter& mediaPresenter,
                               const std::string& mediaId)
{
    std::string usbProductId;
    if (mediaId.empty() || printerPresenter.GetUsbProductId(usbProductId) != kMediaResultOk) return false;
    std::string baseId;
    if (printerPresenter.PullMitParam(mediaId, custommit::kBaseMediaId, baseId) != kMediaResultOk) return false;
    // Nothing to remove counts as success, and neither file nor record is touched.
    if (!mediaPresenter.IsSpecialMediaForModel(usbProductId, baseId)) return true;

    CMiniPOP media;
    if (mediaPresenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    const std::string hmiPath = media.GetHmiData().GetPath();
    // The quality is removed from the file first, then the file is read back and the record
    // stored, so that the presenter matches the file. If reading back fails, the file has already
    // changed but the new record is not stored.
    if (RemovePrintQuality(hmiPath, kSpecialQuality) != kHmiXmlOk) return false;
    const int32_t mode = OperatingMode::GetMode();
    if (ReadHmiData(media, hmiPath, &mode) != PARSE_SUCCESS) return false;
    return mediaPresenter.AddMiniPop(media) == kMediaResultOk;
}

// Searches the first borderless entry for a quality with a profile name, purpose by purpose, and
// stops at the first one that fits the request.
bool PullIccProfileName(const CMediaPresenter& presenter, const std::string& mediaId, std::string& name,
                        int32_t purpose, bool fluorescence)
{
    std::vector<int32_t> purposes;
    CBorderlessPrint borderless(kBorderlessCommon);
    if (!GetPrintPurposeList(presenter, mediaId, &purposes, &borderless)) return false;
    // Also true for a media that lists no purpose at all.
    const bool singlePurpose = purposes.size() < 2;
    std::vector<int32_t> purposeIds = borderless.GetAllowedChildIds();
    // The common purpose is added at the end, so the purposes the media lists are searched before
    // it.
    purposeIds.push_back(kPurposeCommon);
    for (int32_t purposeId : purposeIds) {
        const CHmiInfoBase* purposeItem = Child(borderless, purposeId);
        if (purposeItem == nullptr) continue;
        for (int32_t qualityId : purposeItem->GetAllowedChildIds()) {
            const CHmiInfoBase* quality = Child(*purposeItem, qualityId);
            if (quality == nullptr) continue;
            const auto profile = quality->GetValues().find(kQualityProfileName);
            if (profile == quality->GetValues().end()) continue;
            // Assigned before the match is tested, so a false result can leave the name of another
            // purpose's profile here. Callers may use it only when the result is true.
            name = profile->second;
            // A media with fewer than two purposes accepts the first profile found, whatever
            // purpose was asked for. With the fluorescence flag set that shortcut is off and the
            // purpose must match exactly.
            if (purposeId == purpose || (!fluorescence && singlePurpose)) return true;
        }
    }
    return false;
}

bool PullDefaultPurpose(const CMediaPresenter& presenter, const std::string& mediaId, CHmiInfoBase& purpose)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    // Read from the HMI file by its path, not from the parsed tree, so changes not yet written to
    // the file are not seen.
    return ReadDefaultPrintPurpose(media.GetHmiData().GetPath(), purpose) == kHmiXmlOk;
}
