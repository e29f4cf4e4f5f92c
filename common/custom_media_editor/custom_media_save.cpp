/*
 * Saves the edited custom media: CCustomMediaSave::Run checks the page values, has the user
 * confirm some cases, and writes the parameters and the mini POP through a store;
 * CDocumentSaveStore is the store that works on the document's presenters. The pages' copies of
 * the ink amounts are compared with the stored amounts, and a difference sends the save through
 * the ink reset before the plain parameters are put. A refusal shows a message, or follows the
 * user's own No, and returns false. CDocumentSaveStore::Open has to succeed before the other
 * calls, which use the presenter and media id it finds.
 */
#include "common/custom_media_editor/custom_media_save.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_checks.h"
#include "common/custom_media/ink_use_and_distinction.h"
#include "common/custom_media/test_print_media.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"

namespace {

// The order photo, CAD, fluorescence is shared by the amounts, copies, rows, groups and suffixes
// that Run indexes alike, so an entry moved here has to move in all of them.
constexpr int kPurposes[3] = {kSavePurposePhoto, kSavePurposeCad, kSavePurposeFluorescence};
constexpr const char* kMediaGroupStandard = "med_gr_id";
constexpr int kResultInvalidPatchSet = 43;
constexpr int kResultMediaMismatch = 16;

// The result is always false, so a caller can log, show the message and leave in one return
// statement.
bool Fail(const char* text, uint32_t messageId = kSaveMsgUnexpected)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    ShowErrorMessage(nullptr, messageId);
    return false;
}

bool FailText(const std::string& text)
{
    return Fail(text.c_str());
}

}  // namespace

// "0" gives "med_gr_id" and "3" gives "duty3"; "6" and "10" give an empty name, which Run refuses
// for a row in use.
std::string InkUseGroupName(const std::string& amount)
{
    if (amount == "0") return kMediaGroupStandard;
    if (amount.size() == 1 && amount[0] >= '1' && amount[0] <= '5') return "duty" + amount;
    return {};
}

// Reads the number at the start and ignores what follows: "30 m" gives 30, while "m 30" and an
// empty text are refused. *value changes only on success.
bool ParseLeadingInt(const std::string& text, int* value)
{
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // An end still at the start means no digits were found; the INT limits matter where long is
    // wider than int.
    if (end == text.c_str() || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool CCustomMediaSave::Run(ICustomSaveStore& store, ICustomSavePages& pages, const Context& context)
{
    // Comes before the values are read; the rest of the save works on the one copy taken after it.
    pages.CommitInkFields();
    const InkPageValues ink = pages.InkValues();
    // Every number is read before anything is written: a text that is no
    // number refuses the save with the edited media untouched.
    int length = 0;
    // The length is stored times ten, hence the tighter bound: 214748364 still gives 2147483640,
    // and one more would overflow int.
    if (!ParseLeadingInt(ink.lengthText, &length) || length > INT_MAX / 10 || length < INT_MIN / 10) {
        return FailText("invalid media length. string is \"" + ink.lengthText + "\"");
    }
    int thickness = 0;
    if (!ParseLeadingInt(ink.thicknessText, &thickness)) {
        return FailText("invalid media thickness. string is \"" + ink.thicknessText + "\"");
    }

    bool fluorescence = false;
    // A missing line-feed adjustment is the one finding the user may accept; the others end the
    // save.
    switch (store.CheckCompletion(&fluorescence)) {
    case kCompletionOk: break;
    case kCompletionNoLfAdjust:
        if (ShowInfoMessage(nullptr, kSaveMsgNoLfAdjust) != IDYES) return false;
        break;
    case kCompletionSharedProfile: ShowErrorMessage(nullptr, kSaveMsgSameNameIcc); return false;
    default: ShowErrorMessage(nullptr, kSaveMsgUnexpected); return false;
    }

    const std::map<int, std::string> iccNames = pages.IccProfileNames();

    // Stays true only when each date part from year to minute reads "0". The loop counts through
    // the ids, so these parameters have to stay consecutive.
    bool neverCalibrated = true;
    for (int id = custommit::kCalibrationYear; id <= custommit::kCalibrationMinute; ++id) {
        std::string value;
        if (store.PullMitParam(CMitData::MitParamId(id), value) != 0) return Fail("fail PullCalibExeDateInfo");
        neverCalibrated = neverCalibrated && value == "0";
    }

    std::array<std::string, 3> amounts;
    const CMitData::MitParamId amountIds[3] = {custommit::kInkUseAmount, custommit::kInkUseAmountCad,
                                               custommit::kInkUseAmountFluorescence};
    const char* amountFailures[3] = {"fail PullInkUseAmountParam", "fail PullInkUseAmountParamCad",
                                     "fail PullInkUseAmountParamFluorescence"};
    for (size_t i = 0; i < 3; ++i) {
        if (store.PullMitParam(amountIds[i], amounts[i]) != 0) return Fail(amountFailures[i]);
    }
    // An entry that differs from the stored amount counts as a changed calibration or profile for
    // that purpose.
    const std::array<std::string, 3> calibration = pages.CalibrationCopies();
    const std::array<std::string, 3> icc = pages.IccCopies();

    const bool unchanged = calibration == amounts && icc == amounts;
    if (inkUseChanged_ || !unchanged) {
        // The flag is not cleared in this method, so a save refused further down takes the reset
        // path again next time, even if the copies match by then.
        inkUseChanged_ = true;
        bool warn = false;
        for (size_t i = 0; i < 3 && !warn; ++i) {
            const auto name = iccNames.find(kPurposes[i]);
            const bool defaultProfile = name != iccNames.end() && name->second == kDefaultIccProfileName;
            // With a stored amount of "3", a profile copy of "2" asks the question unless the
            // profile has the default name; a differing calibration copy asks only if a
            // calibration date exists. A purpose missing from iccNames counts as not having the
            // default profile.
            warn = (icc[i] != amounts[i] && !defaultProfile) || (calibration[i] != amounts[i] && !neverCalibrated);
        }
        if (warn) {
            std::string text = LoadUiString(kSaveMsgInkLevelChanged);
            if (text.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadMsg");
            if (ShowInfoText(nullptr, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
        }

        const std::array<int, 3> rows = pages.RowFlags();
        std::array<std::string, 3> groups;
        for (size_t i = 0; i < 3; ++i) {
            // A purpose skipped here keeps an empty group, which the ink-set check passes over and
            // the reset receives as it is.
            if (amounts[i].empty() || rows[i] == 0) continue;
            groups[i] = InkUseGroupName(amounts[i]);
            if (groups[i].empty()) return Fail("fail NotSupportInkAmount");
        }

        std::string failure;
        // Comes before the ink-set check because the document store's HasInkSet looks in the
        // package folder of the reference POP taken here.
        if (!store.TakeReferencePop(&failure)) return FailText(failure);
        // A duty step comes from the base package's ink set of that level:
        // one the package lacks is refused with its reason before the media
        // is touched, not as an unexpected failure halfway.
        static const char* const kSuffixes[3] = {"", "_cad", "_fluorescence"};
        for (size_t i = 0; i < 3; ++i) {
            if (groups[i].empty() || groups[i] == kMediaGroupStandard || store.HasInkSet(groups[i], kSuffixes[i]))
                continue;
            TVL_APP_LOG(APP_LOG_ERROR, 0, "no ink set %s%s in the base media's package", groups[i].c_str(),
                        kSuffixes[i]);
            ShowErrorMessage(nullptr, kSaveMsgNoInkLevelData);
            return false;
        }

        // One purpose on the standard group is enough to need the base LUT, and it is set once
        // however many there are.
        if (groups[0] == kMediaGroupStandard || groups[1] == kMediaGroupStandard || groups[2] == kMediaGroupStandard) {
            const int lut = store.SetBaseMediaLut();
            if (lut == kResultInvalidPatchSet) return Fail("fail InvalidPatchSetId", kSaveMsgInvalidMediaInfo);
            if (lut != 0) return Fail("fail SetBaseMediaLut");
        }

        bool calibrationChanged = false;
        bool iccChanged = false;
        std::map<int32_t, bool> iccStates;
        for (size_t i = 0; i < 3; ++i) {
            calibrationChanged = calibrationChanged || calibration[i] != amounts[i];
            iccChanged = iccChanged || icc[i] != amounts[i];
            // True marks a profile whose amount still matches; the reset and DropIccImports both
            // get this map.
            iccStates[kPurposes[i]] = icc[i] == amounts[i];
        }
        // If only the CAD profile copy differs, say "1" against a stored "2", the mode is
        // kResetProfilesOnly and the CAD entry of iccStates is false. Mode 3 is left for matching
        // copies that came here through inkUseChanged_.
        const int32_t mode = calibrationChanged && iccChanged ? kResetInkUseAndProfiles
                             : calibrationChanged             ? kResetInkUseOnly
                             : iccChanged                     ? kResetProfilesOnly
                                                              : 3;
        const int32_t reset = store.ResetInkUseAmount(groups[0], groups[1], groups[2], context.languageId, mode,
                                                      iccStates, fluorescence);
        if (reset == kResultInvalidPatchSet) return Fail("fail InvalidPatchSetId", kSaveMsgInvalidMediaInfo);
        if (reset == kResultMediaMismatch) return Fail("fail ResetInkUseAmount:MEDIA_MISMATCH", kSaveMsgMediaMismatch);
        if (reset != 0) return Fail("fail ResetInkUseAmount");
        // Done only after the reset has succeeded, so a failed reset leaves the pages' imports as
        // they are.
        pages.DropIccImports(iccStates);
    } else {
        std::string failure;
        // The other branch has done this already; here it lets both paths reach WriteMiniPop with
        // the reference POP taken.
        if (!store.TakeReferencePop(&failure)) return FailText(failure);
    }

    // The list size is put only when the edit field is empty; a text typed there is not stored by
    // this step.
    if (ink.hadPaperTube && ink.tubeEditText.empty() &&
        store.PutMitParam(custommit::kPaperTubeOuterSize, ink.tubeListSize) != 0) {
        return Fail("fail PutMitParam[PAPER_TUBE_OUTTER_SIZE]");
    }
    // A length text of "30" is stored as "300"; the thickness below is stored unscaled.
    if (store.PutMitParam(custommit::kMediaLength, std::to_string(length * 10)) != 0) {
        return Fail("fail PutMitParam[MEDIA_LENGTH]");
    }
    if (store.PutMitParam(custommit::kMediaThickness, std::to_string(thickness)) != 0) {
        return Fail("fail PutMitParam[MEDIA_THICKNESS]");
    }
    // Unless both conditions hold, the flag keeps its stored value.
    if (context.operatingMode == 1 && context.hasSettingLog &&
        store.PutMitParam(custommit::kCustomMediaFlag, "2") != 0) {
        return Fail("fail PutMitParam[CUSTOM_MEDIA_FLAG]");
    }
    std::string failure;
    // Comes last, so the mini POP is written after the parameters above have reached the store.
    if (!store.WriteMiniPop(context.languageId, &failure)) return FailText(failure);
    return true;
}

// ---- the document's edited custom media --------------------------------------------

bool CDocumentSaveStore::Open(std::string* failure)
{
    std::string key;
    if (!document_.GetAddPresenterKey(&key)) {
        *failure = "fail GetCustomMediaPresenterKey";
        return false;
    }
    // The ids are asked for only once the presenter was found, since that call is what fills
    // presenter_.
    const std::vector<std::string> ids =
        document_.GetPrinterMediaPresenter(key, &presenter_) ? presenter_->GetConvertedMediaIdList()
                                                              : std::vector<std::string>{};
    if (presenter_ == nullptr || ids.empty()) {
        // Cleared also when a presenter was found but lists no media, so a failed Open leaves no
        // presenter behind.
        presenter_ = nullptr;
        *failure = "fail GetCustomMediaPresenter";
        return false;
    }
    // Later calls work on this first id alone; further ids in the list are ignored.
    mediaId_ = ids.front();
    return true;
}

uint32_t CDocumentSaveStore::PullMitParam(CMitData::MitParamId id, std::string& value) const
{
    return presenter_->PullMitParam(mediaId_, id, value);
}

uint32_t CDocumentSaveStore::PutMitParam(CMitData::MitParamId id, const std::string& value)
{
    return presenter_->PutMitParam(mediaId_, id, value);
}

int32_t CDocumentSaveStore::CheckCompletion(bool* fluorescence)
{
    return CheckCustomMediaCompletion(*presenter_, mediaId_, fluorescence);
}

bool CDocumentSaveStore::TakeReferencePop(std::string* failure)
{
    std::string key;
    if (!document_.GetConvertPresenterKey(&key)) {
        *failure = "fail GetConvertPresenterKey";
        return false;
    }
    CServerMediaPresenter* base = nullptr;
    if (!document_.GetServerMediaPresenter(key, &base)) {
        *failure = "fail GetConvertPrinterPresenter";
        return false;
    }
    // A base media without a reference POP is no failure: the presenter keeps whatever it had.
    if (base->HasReferencePop()) presenter_->PutReferencePop(base->GetMediaDataStore().GetReferencePOP());
    return true;
}

bool CDocumentSaveStore::HasInkSet(const std::string& group, const std::string& suffix) const
{
    const std::string folder = presenter_->GetMediaDataStore().GetReferencePOP().GetPackageFolderKey();
    std::string mediaGroup;
    // An empty folder or an unreadable media group answers false, which makes Run refuse the ink
    // level with its own message.
    if (folder.empty() || presenter_->PullMitParam(mediaId_, custommit::kMediaGroupId, mediaGroup) != 0) return false;
    // The file list and pattern id are only places for the call to write to; the answer comes from
    // its result code.
    std::vector<std::string> files;
    std::string patternId;
    // Without a pattern id the set is there; the reset reports that itself.
    const int32_t prepared =
        CMifManagementLib().PrepareReferencePop(folder, mediaGroup, group, suffix, &files, &patternId);
    return prepared == 0 || prepared == CMifManagementLib::kNoInkFile;
}

int CDocumentSaveStore::SetBaseMediaLut()
{
    // The :: reaches the free function instead of this member of the same name, as in
    // ResetInkUseAmount below.
    return ::SetBaseMediaLut(*presenter_);
}

int32_t CDocumentSaveStore::ResetInkUseAmount(const std::string& photoGroup, const std::string& cadGroup,
                                              const std::string& fluorescenceGroup, int32_t languageId, int32_t mode,
                                              const std::map<int32_t, bool>& iccStates, bool fluorescence)
{
    // The code is passed on unchanged because Run tells 43 and 16 apart from other failures.
    return ::ResetInkUseAmount(*presenter_, mediaId_, photoGroup, cadGroup, fluorescenceGroup, languageId, mode,
                               iccStates, fluorescence);
}

bool CDocumentSaveStore::WriteMiniPop(int32_t languageId, std::string* failure)
{
    CMiniPOP media;
    // Pulled for its archive path, which the write below needs.
    if (presenter_->PullMiniPop(mediaId_, media) != 0) {
        *failure = "fail GetMiniPOP";
        return false;
    }
    std::string mitMap;
    if (presenter_->PullMitMapFilePath(mitMap) != 0) {
        *failure = "fail GetMitMapFilePath";
        return false;
    }
    if (presenter_->WriteMiniPOP(media.GetArchivePath(), nullptr, mediaId_, languageId) != 0) {
        *failure = "fail WriteMiniPOP";
        return false;
    }
    return true;
}
