/*
 * Backs the ICC page: it fills the purpose list, copies a picked profile into the exchange folder,
 * hands the copy to ImportIccProfile and keeps the resulting names, paths and ink amounts for the
 * save. OnInitDialog has to succeed first, because the purposes, fluorescence state, sizes and
 * calibration target type it gathers are inputs of a later import. The working presenter is looked
 * up again for each operation instead of being held. Failing steps throw a message id, which the
 * handler that started them catches and shows.
 */
#include "common/custom_media_editor/icc_page.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media_editor/calibration_pages.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/model/hmi_data.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMsgUnexpected = 1329;

struct Raised {
    uint32_t id;
};
// Logs before throwing, so a one-line check leaves its own trace. Callers must sit inside a try
// that catches Raised.
[[noreturn]] void Raise(const char* text, uint32_t id = kMsgUnexpected)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    throw Raised{id};
}

// A purpose without a label gives 0. OnInitDialog then adds an empty text instead of skipping the
// row, which keeps list positions equal to positions in purposes_.
uint32_t PurposeLabel(int purpose)
{
    return purpose == 0 ? 1901u : purpose == 2 ? 1877u : purpose == 3 ? 1902u : 0u;
}

}  // namespace

// The message is reset first, so a false return leaves it empty. False also covers a size text
// that could not be loaded, which is why the caller looks at the result code again to choose its
// log text.
bool IccImportFailureMessage(int resultCode, int64_t excess, IccImportMessage* message)
{
    *message = IccImportMessage{};
    switch (resultCode) {
    case kIccNameTooLong: message->messageId = kIccMsgLongFileName; return true;
    case kIccNameCharacter: message->messageId = kIccMsgWrongFileName; return true;
    case kIccUnusable: message->messageId = kIccMsgWrongFileInfo; return true;
    case kIccTooLarge: {
        const std::string format = LoadUiString(kIccTextTooLarge);
        if (format.empty()) return false;
        message->text = FormatMessageText(format, {static_cast<double>(excess)});
        return true;
    }
    default: return false;
    }
}

CEditCustomIccPresenter::CEditCustomIccPresenter(CTVLDoc& document, IEditCustomIccView& view)
    : document_(document), view_(view)
{
}

// Reports failure by throwing, so callers ignore the return value. The first media of the working
// presenter is taken as the edited one.
bool CEditCustomIccPresenter::Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const
{
    std::string key;
    if (!document_.GetAddPresenterKey(&key)) Raise("fail GetCustomMediaPresenterKey");
    if (!document_.GetPrinterMediaPresenter(key, presenter)) Raise("fail GetCustomMediaPresenter");
    const std::vector<std::string> ids = (*presenter)->GetConvertedMediaIdList();
    if (ids.empty()) Raise("fail GetCustomMediaPresenter");
    *mediaId = ids.front();
    return true;
}

bool CEditCustomIccPresenter::OnInitDialog()
{
    try {
        CPrinterMediaPresenter* presenter = nullptr;
        std::string mediaId;
        Find(&presenter, &mediaId);
        purposes_.clear();
        if (!GetPrintPurposeList(*presenter, mediaId, &purposes_, nullptr)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrintPurposeList");
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
            return false;
        }
        // Purpose 3 in the list switches the page to one profile per purpose. With {0, 3} the
        // purpose list is shown; with {0, 2} it is hidden and an import counts for all purposes.
        fluorescence_ = std::find(purposes_.begin(), purposes_.end(), 3) != purposes_.end();
        document_.iccChangedText1 = "0";
        document_.iccChangedText2 = PerPurpose() ? "0" : "";
        std::vector<std::string> texts;
        for (int purpose : purposes_) {
            const uint32_t label = PurposeLabel(purpose);
            texts.push_back(label == 0 ? std::string() : LoadUiString(label));
            // Gives each purpose an entry without overwriting a path that is already there.
            shownFiles_.try_emplace(purpose);
        }
        CHmiInfoBase defaultPurpose;
        int selected = 0;
        // Not fatal: after the message the first entry stays selected and the page still opens.
        if (!PullDefaultPurpose(*presenter, mediaId, defaultPurpose)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get Defalut Print Purpose.");
            ShowErrorMessage(view_.Handle(), kMsgUnexpected);
        } else {
            for (size_t i = 0; i < purposes_.size(); ++i) {
                if (CHmiInfoBase(purposes_[i]) == defaultPurpose) {
                    selected = static_cast<int>(i);
                    break;
                }
            }
        }
        view_.FillPurposes(texts, selected, PerPurpose());
        view_.SetExplanation(PerPurpose() ? LoadUiString(1904) : std::string());

        CMiniPOP miniPop;
        if (presenter->PullMiniPop(mediaId, miniPop) != 0) Raise("fail CheckDefaultIccProfileSize");
        // Size and count of the profiles already in the media are totalled here and passed to the
        // import. Starting from zero keeps a second initialisation from adding them twice.
        presentSize_ = 0;
        presentCount_ = 0;
        for (const auto& [path, icc] : miniPop.GetIccDataMap()) {
            const int64_t size = GetFileSizeByStat(path.c_str());
            if (size < 0) Raise("fail CheckDefaultIccProfileSize");
            presentSize_ += size;
            ++presentCount_;
        }
        for (int purpose = 0; purpose <= 4; ++purpose) {
            std::string name;
            // With fewer than two purposes the lookup gets -1 instead of a purpose. A name that
            // cannot be read is stored as empty, so keys 0 to 4 exist either way.
            if (!PullIccProfileName(*presenter, mediaId, name, purposes_.size() < 2 ? -1 : purpose, fluorescence_))
                name.clear();
            profileNames_[purpose] = name;
        }
        uint32_t status = 0;
        if (presenter->CheckCalibStatus(mediaId, status) != 0) Raise("Cannot pull Mit parameter of CalibTargetType.");
        calibrationTargetType_ = static_cast<int>(status);
        OnSelchangePriority(selected);
        return true;
    } catch (const Raised& raised) {
        ShowErrorMessage(view_.Handle(), raised.id);
        return false;
    }
}

void CEditCustomIccPresenter::OnSelchangePriority(int purposeIndex)
{
    if (purposeIndex < 0 || purposeIndex >= static_cast<int>(purposes_.size())) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot Get Priority from ComboBox.");
        ShowErrorMessage(view_.Handle(), kMsgUnexpected);
        return;
    }
    // The subscript creates an empty entry when the purpose was dropped by
    // RemoveInvalidatedProfiles, so the field then shows blank.
    view_.SetShownFile(shownFiles_[purposes_[static_cast<size_t>(purposeIndex)]]);
}

void CEditCustomIccPresenter::OnClickedImportIcc(int purposeIndex)
{
    CAlmAdmin::GetInstance().CountUp("StartReadIccProfileUI");
    std::string source;
    const uint32_t filter[] = {kIccFilterId, 0};
    if (ShowFileDialog(FileKind::Profile, true, nullptr, filter, {}, view_.Handle(), source) != IDOK) return;
    try {
        // The copy gets a fixed name, so the picked file's own name is kept apart for the import
        // and for profileNames_.
        const std::string fileName = fs::path(source).filename().string();
        CPrinterMediaPresenter* presenter = nullptr;
        std::string mediaId;
        Find(&presenter, &mediaId);
        const fs::path folder = ExchangeFolder(presenter->GetMediaFolder());
        std::error_code error;
        // create_directories returns false for a folder that already exists, so that case has to
        // be tested first.
        if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) Raise("fail CreateCustomDir");
        const fs::path destination = folder / kImportedIccFileName;
        // symlink_status looks at the link itself, so even a link with no target is found and
        // removed before the copy.
        if (fs::exists(fs::symlink_status(destination, error)) && !fs::remove(destination, error))
            Raise("fail DeleteIccFile");
        if (!fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error)) Raise("fail CopyFile");
        if (purposeIndex < 0 || purposeIndex >= static_cast<int>(purposes_.size())) Raise("Cannot Get Priority from ComboBox.");
        const int priority = purposes_[static_cast<size_t>(purposeIndex)];

        int result = kIccImportable;
        int64_t excess = 0;
        if (!ImportIccProfile(*presenter, mediaId, destination.string(), fileName, GetCurrentUiLanguageId(), result,
                              excess, priority, fluorescence_, presentSize_, presentCount_, calibrationTargetType_)) {
            IccImportMessage message;
            // A failed check ends in one of three ways: an unknown code or unloadable text is
            // logged and raised, a message id is raised for the catch block, and the size text is
            // shown directly. The page's state is still unchanged in all three.
            if (!IccImportFailureMessage(result, excess, &message)) {
                Raise(result == kIccTooLarge ? "fail LoadString:filesize is too big." : "fail ImportIccProfile");
            }
            if (message.messageId != 0) throw Raised{message.messageId};
            ShowErrorText(view_.Handle(), message.text, 0, 0);
            return;
        }
        shownFiles_[priority] = source;
        // The three tables run in step: parameters 7, 8 and 9 belong to purposes 0, 2 and 3 and
        // land in inkUse_[0], [1] and [2], which the getters return.
        const std::pair<int, const char*> amounts[] = {{7, "fail PullInkUseAmountParam"},
                                                       {8, "fail PullInkUseAmountParamCad"},
                                                       {9, "fail PullInkUseAmountParamFluorescence"}};
        const int purposeOf[] = {0, 2, 3};
        for (size_t i = 0; i < 3; ++i) {
            // With fluorescence only the imported purpose is read again: priority 2 reads
            // parameter 8 into inkUse_[1]. Otherwise all three are read.
            if (fluorescence_ && priority != purposeOf[i]) continue;
            if (presenter->PullMitParam(mediaId, CMitData::MitParamId(amounts[i].first), inkUse_[i]) != 0)
                Raise(amounts[i].second);
        }
        imported_ = true;
        view_.SetShownFile(source);
        if (fluorescence_) {
            profileNames_[priority] = fileName;
            if (priority == 0) document_.iccChangedText1 = "1";
            if (priority == 3) document_.iccChangedText2 = "1";
        } else {
            // Without fluorescence one profile serves all purposes, so its name is entered for
            // each listed one.
            std::vector<int> purposes;
            if (!GetPrintPurposeList(*presenter, mediaId, &purposes, nullptr)) Raise("fail GetPrintPurposeList");
            for (int purpose : purposes) profileNames_[purpose] = fileName;
            document_.iccChangedText1 = "1";
        }
        document_.SetModifiedFlag();
    } catch (const Raised& raised) {
        ShowErrorMessage(view_.Handle(), raised.id);
    }
}

// Without fluorescence the purposes share one import, so a single one not kept clears all paths.
// For {0: kept, 2: not kept}, fluorescence loses only the path of 2. Profile names and ink amounts
// are left as they are.
void CEditCustomIccPresenter::RemoveInvalidatedProfiles(const std::map<int, bool>& kept)
{
    for (const auto& [purpose, keep] : kept) {
        if (keep || shownFiles_.count(purpose) == 0) continue;
        if (fluorescence_)
            shownFiles_.erase(purpose);
        else
            shownFiles_.clear();
    }
}
