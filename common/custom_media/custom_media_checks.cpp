// Completion checks of a custom media, ICC profile names in the HMI tree and
// the ICC facts of the usage report.
#include "common/custom_media/custom_media_checks.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/hmi_tree.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/media_presenter.h"
#include "platform/profile.h"

namespace {

// Stands for a profile file that none of the four specific purposes names. CheckIccProfileState
// starts each file with it, so a match by the common purpose alone is not taken for sharing.
constexpr int32_t kNoOwnPurpose = kPurposeCommon;
// With this value no single purpose is asked for, and the common purpose item loses its special
// treatment in SetIccProfileNameInHmi.
constexpr int32_t kAnyPurpose = -1;

// Not owned: it is set through SetCustomMediaDocument, nothing here deletes it, and it is null
// until a document is registered.
ICustomMediaDocument* g_document = nullptr;

std::string LastPathElement(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The item with another id, everything else kept.
CHmiInfoBase WithId(const CHmiInfoBase& item, int32_t id)
{
    // The id is given at construction, so the item is rebuilt and its four collections copied one
    // by one. A collection added to CHmiInfoBase later has to be copied here too, or the split
    // colour modes lose it.
    CHmiInfoBase copy(id);
    copy.GetChildren() = item.GetChildren();
    copy.GetValues() = item.GetValues();
    copy.GetNumbers() = item.GetNumbers();
    copy.GetAllowedChildIds() = item.GetAllowedChildIds();
    return copy;
}

// The HMI data without the colour-mode item of the id.
CHmiData WithoutColorMode(const CHmiData& hmi, int32_t id)
{
    // Rebuilds the data around the mode to leave out. The list of colour mode ids is copied
    // unchanged: only the item goes, so the media still offers the same modes after the split.
    CHmiData rebuilt(hmi.GetPath());
    rebuilt.GetMediaNames() = hmi.GetMediaNames();
    rebuilt.SetHeaderItems(hmi.GetHeaderItems());
    rebuilt.SetInputBinList(hmi.GetInputBinList());
    rebuilt.SetColorModeIds(hmi.GetColorModeIds());
    for (const auto& [modeId, mode] : hmi.GetPrintColorModes()) {
        if (modeId != id) rebuilt.SetPrintColorMode(mode);
    }
    return rebuilt;
}

using hmitree::Contains;
using hmitree::WithCommon;

// Names the qualities of one purpose item; see SetIccProfileNameInHmi.
void NameQualities(CHmiInfoBase& purposeItem, bool monochrome, const std::string& profileName,
                   std::vector<std::string>* monochromeNames, bool rename)
{
    // Follows the allowed ids, not the children present: an allowed id without a child is skipped,
    // and a child that is not allowed keeps its name.
    for (int32_t qualityId : purposeItem.GetAllowedChildIds()) {
        const auto quality = purposeItem.GetChildren().find(qualityId);
        if (quality == purposeItem.GetChildren().end()) continue;
        std::map<int32_t, std::string>& values = quality->second.GetValues();
        const auto current = values.find(kQualityProfileName);
        // Monochrome qualities leave the loop before the renaming, whatever `rename` says. Their
        // names are collected even for purposes that are not renamed; empty names are left out and
        // repeated ones are kept.
        if (monochrome) {
            if (current != values.end() && !current->second.empty() && monochromeNames != nullptr) {
                monochromeNames->push_back(current->second);
            }
            continue;
        }
        // A missing name is logged but does not stop the work: with `rename` set, the
        // insert_or_assign below creates the entry.
        if (current == values.end()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get IccProfileName. (failed to find it)");
        }
        if (rename) values.insert_or_assign(kQualityProfileName, profileName);
    }
}

}  // namespace

// Answers null, after logging, while no document is registered, so callers have to test the
// result.
ICustomMediaDocument* GetCustomMediaDocument()
{
    if (g_document == nullptr) TVL_APP_LOG(APP_LOG_ERROR, 0, "no custom media document registered");
    return g_document;
}

// Keeps the bare pointer and replaces the one before it. The document must outlive its
// registration; passing null ends it.
void SetCustomMediaDocument(ICustomMediaDocument* document) { g_document = document; }

// The first result other than kCompletionOk wins. A media with both a shared profile and no
// line-feed adjustment is therefore reported as kCompletionSharedProfile, not
// kCompletionNoLfAdjust. `fluorescence` must not be null, since its value is passed on to the
// profile check.
int32_t CheckCustomMediaCompletion(const CMediaPresenter& presenter, const std::string& mediaId, bool* fluorescence)
{
    // The fluorescence question logs the same failures this check does.
    if (!CheckSupportFluorescence(presenter, mediaId, fluorescence)) return kCompletionFailed;
    if (const int32_t state = CheckIccProfileState(presenter, mediaId, *fluorescence); state != kCompletionOk) {
        return state;
    }
    return CheckDoneLfAdjust(presenter, mediaId);
}

// Only the exact text "0" means not adjusted. Any other text that could be read, an empty one
// included, passes as done.
int32_t CheckDoneLfAdjust(const CMediaPresenter& presenter, const std::string& mediaId)
{
    std::string done;
    if (presenter.PullMitParam(mediaId, custommit::kLfAdjustDone, done) != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to Get DoneLfAdjustFlag.");
        return kCompletionFailed;
    }
    return done == "0" ? kCompletionNoLfAdjust : kCompletionOk;
}

// Finds for each profile file the purpose that owns it, then looks for a second purpose with the
// same file name, ignoring case. With the flag set, photo naming "a.icc" and proof naming "A.ICC"
// gives photo as owner and proof as the second user, so the result is kCompletionSharedProfile. A
// media without profiles passes with kCompletionOk.
int32_t CheckIccProfileState(const CMediaPresenter& presenter, const std::string& mediaId, bool fluorescence)
{
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get MiniPOP.");
        return kCompletionFailed;
    }
    for (const auto& [path, icc] : media.GetIccDataMap()) {
        const std::string fileName = LastPathElement(path);
        int32_t ownPurpose = kNoOwnPurpose;
        // The first match in this order becomes the owner. A purpose whose name cannot be pulled
        // is passed over here, as the media need not offer all four; below, where the purposes
        // come from the media's own list, the same failure ends the check.
        for (int32_t purpose : {kPurposePhoto, kPurposeProof, kPurposeCad, kPurposeFluorescence}) {
            std::string name;
            if (PullIccProfileName(presenter, mediaId, name, purpose, fluorescence) && platform::EqualsNoCase(name, fileName)) {
                ownPurpose = purpose;
                break;
            }
        }
        std::vector<int32_t> purposes;
        if (!GetPrintPurposeList(presenter, mediaId, &purposes, nullptr)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get Purpose List.");
            return kCompletionFailed;
        }
        // Keyed by purpose, so a purpose listed twice is compared once.
        std::map<int32_t, std::string> names;  // ascending purpose order
        for (int32_t purpose : purposes) {
            std::string name;
            if (!PullIccProfileName(presenter, mediaId, name, purpose, fluorescence)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot pull IccProfileName");
                return kCompletionFailed;
            }
            names[purpose] = name;
        }
        for (const auto& [purpose, name] : names) {
            if (purpose == ownPurpose || !platform::EqualsNoCase(name, fileName)) continue;
            // Without the fluorescence flag a shared file is allowed. The break ends the search
            // for this file only; the next files are still gone through, and a purpose list or
            // name that cannot be read still gives kCompletionFailed.
            if (fluorescence) return kCompletionSharedProfile;
            break;
        }
    }
    return kCompletionOk;
}

// Walks colour mode, borderless, purpose and quality, taking at the first three levels the allowed
// ids together with that level's common id and skipping those without an item. The answer is true
// even when nothing was renamed. `monochromeNames` may be null, and the names are then not
// collected.
bool SetIccProfileNameInHmi(CHmiData& hmi, const std::string& profileName, std::vector<std::string>* monochromeNames,
                            int32_t purpose, bool onlyPurpose)
{
    const std::vector<int32_t>& modes = hmi.GetColorModeIds();
    // With monochrome as the sole mode, the common colour item holds monochrome qualities and must
    // keep its names. With colour alone, the common item is named like a colour one.
    const bool monochromeOnly = modes.size() == 1 && modes[0] == kColorModeMonochrome;
    const bool both =
        modes.size() == 2 && Contains(modes, kColorModeColor) && Contains(modes, kColorModeMonochrome);
    const auto common = hmi.GetPrintColorModes().find(kColorModeCommon);
    if (common != hmi.GetPrintColorModes().end() && both) {
        // One item serving both modes cannot carry a colour profile without
        // giving it to monochrome too: each mode gets its own copy, and the
        // colour copy is named below like any other colour mode.
        const CHmiInfoBase shared = common->second;
        // The common item has to be gone before the walk below, which also visits the common id
        // and would treat it as a third, colour item.
        CHmiData split = WithoutColorMode(hmi, kColorModeCommon);
        split.SetPrintColorMode(WithId(shared, kColorModeColor));
        split.SetPrintColorMode(WithId(shared, kColorModeMonochrome));
        // Replaces the tree that `common` points into, which is why the item was copied to
        // `shared` first. Neither `common` nor `modes` may be used after this.
        hmi = split;
    }

    for (int32_t modeId : WithCommon(hmi.GetColorModeIds(), kColorModeCommon)) {
        const auto modeFound = hmi.GetPrintColorModes().find(modeId);
        if (modeFound == hmi.GetPrintColorModes().end()) continue;
        // A working copy: the changes below reach the tree only through SetPrintColorMode at the
        // end of the round.
        CHmiInfoBase mode = modeFound->second;
        const bool monochrome =
            modeId == kColorModeMonochrome || (modeId == kColorModeCommon && monochromeOnly);
        for (int32_t borderlessId : WithCommon(mode.GetAllowedChildIds(), kBorderlessCommon)) {
            const auto borderless = mode.GetChildren().find(borderlessId);
            if (borderless == mode.GetChildren().end()) continue;
            CHmiInfoBase& borderlessItem = borderless->second;
            for (int32_t purposeId : WithCommon(borderlessItem.GetAllowedChildIds(), kPurposeCommon)) {
                const auto purposeItem = borderlessItem.GetChildren().find(purposeId);
                if (purposeItem == borderlessItem.GetChildren().end()) continue;
                // Asked for photo with `onlyPurpose`, the photo and common items are renamed and
                // proof keeps its name. With -1 and `onlyPurpose` false, all are renamed; with -1
                // and `onlyPurpose` true, none is, and the walk just collects monochrome names.
                const bool rename =
                    purposeId == purpose || !onlyPurpose || (purpose != kAnyPurpose && purposeId == kPurposeCommon);
                NameQualities(purposeItem->second, monochrome, profileName, monochromeNames, rename);
            }
        }
        hmi.SetPrintColorMode(mode);
    }
    return true;
}

// Both answers are preset to false and set only at the end, so a failure leaves them false. Either
// pointer may be null. The first id in the presenter's converted list is the media examined.
bool GetIccSupportInfo(bool* fluorescence, bool* severalProfiles)
{
    if (fluorescence != nullptr) *fluorescence = false;
    if (severalProfiles != nullptr) *severalProfiles = false;
    ICustomMediaDocument* document = GetCustomMediaDocument();
    if (document == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the TVLDocument.");
        return false;
    }
    const std::string key = document->GetAddPresenterKey();
    if (key.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get AddMediaPresenterKey.");
        return false;
    }
    const CMediaPresenter* presenter = document->GetPrinterMediaPresenter(key);
    if (presenter == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get PrinterMediaPresenter.");
        return false;
    }
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    // No converted media is a valid state, not a failure: true is returned with both answers
    // false.
    if (ids.empty()) return true;
    const std::string& mediaId = ids.front();

    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(*presenter, mediaId, &purposes, nullptr)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get PrintPurposeList.");
        return false;
    }
    // With fewer than two purposes both answers stay false, even if the media holds several
    // profiles.
    if (purposes.size() < 2) return true;
    const bool offersFluorescence =
        Contains(purposes, kPurposeFluorescence);

    CMiniPOP media;
    bool sized = presenter->PullMiniPop(mediaId, media) == kMediaResultOk;
    for (const auto& [path, icc] : media.GetIccDataMap()) {
        std::error_code error;
        // The size itself is discarded; the call only shows whether the file can be reached. The
        // error_code form reports a missing file without throwing.
        static_cast<void>(std::filesystem::file_size(path, error));
        if (!sized || error) {
            sized = false;
            break;
        }
    }
    if (!sized) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get ICC profile size and num.");
        return false;
    }
    if (fluorescence != nullptr) *fluorescence = offersFluorescence;
    if (severalProfiles != nullptr) *severalProfiles = media.GetIccDataMap().size() > 1;
    return true;
}
