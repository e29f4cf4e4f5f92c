/*
 * Chooses usage-counter names from a media's parameters and passes them to a dynamically loaded
 * library. The two name-choosing functions only read presenters, so a caller can count the names
 * by its own means, while CAlmAdmin sends them through its binding. CAdmUtilLib owns the loaded
 * module and keeps its function pointers either all bound or all null. CAlmAdmin merely borrows
 * such a binding and uses it again in its destructor, so the binding must outlive it or be reset
 * to null first.
 */
#include "common/analytics/alm_admin.h"

#include <cstdlib>

#include "common/media_presenter/media_presenter.h"

namespace {

using Mit = CMitData::MitParamId;
constexpr Mit kCustomFlag = CMitData::CUSTOM_MEDIA_FLAG;
constexpr Mit kBaseMediumCategory = Mit(3);
constexpr Mit kCalibrationTarget = CMitData::CALIBRATION_TARGET_TYPE;
constexpr Mit kTargetCreatable = Mit(21);

// A parameter that reads and is not "0".
bool IsSet(const CMediaPresenter& media, const std::string& id, Mit parameter)
{
    std::string value;
    // A failed read and an empty value both count as not set. The comparison is by text, so "00"
    // would count as set.
    return media.PullMitParam(id, parameter, value) == 0 && !value.empty() && value != "0";
}

bool IsPhotoCategory(const std::string& category)
{
    // Text that does not start with a number reads as 0 and so falls outside the photo group; "5"
    // and "13" are in it, "6" is not.
    const long number = std::strtol(category.c_str(), nullptr, 10);
    return (number >= 2 && number <= 5) || number == 13;
}

}  // namespace

std::vector<const char*> CustomMediaCreationCounters(int action, bool calibrationTargetSupported, bool fewMarkers,
                                                     const CMediaPresenter& media, const std::string& mediaId)
{
    std::vector<const char*> names;
    std::string custom;
    if (!calibrationTargetSupported || !fewMarkers) return names;
    if (media.PullMitParam(mediaId, kCustomFlag, custom) != 0 || custom != "1") return names;
    // Any action other than 0 is an addition. With both parameters below set, an addition yields
    // three names and a creation two, because the calibration target counter exists for additions
    // only.
    const bool created = action == 0;
    names.push_back(created ? "CreateCustomMediaForColorCalibratableCad" : "AddCustomMediaForColorCalibratableCad");
    if (IsSet(media, mediaId, kTargetCreatable)) {
        names.push_back(created ? "CreateTargetCreatableCustomMediaForColorCalibratableCad"
                                : "AddTargetCreatableCustomMediaForColorCalibratableCad");
    }
    if (!created && IsSet(media, mediaId, kCalibrationTarget))
        names.push_back("AddCustomMediaWithCalibrationTargetForColorCalibratableCad");
    return names;
}

std::vector<const char*> BasePaperSelectionCounters(const CMediaPresenter& printer, const CMediaPresenter& package,
                                                    const std::string& baseId)
{
    std::vector<const char*> names;
    bool custom = false;
    if (package.CheckCustomMedia(baseId, custom) != 0) return names;
    std::string category;
    // The category comes from a different table for each kind of paper: a MIT parameter for a
    // custom base, HMI parameter 0 for the maker's. If it cannot be read, no counter is chosen at
    // all.
    const uint32_t read = custom ? package.PullMitParam(baseId, kBaseMediumCategory, category)
                                 : package.PullHmiParam(baseId, 0, category);
    if (read != 0) return names;
    const bool photo = IsPhotoCategory(category);
    if (custom) {
        names.push_back(photo ? "SelectPhotoGroupCategoryCustomPaperForBasePaper"
                              : "SelectOthersGroupCategoryCustomPaperForBasePaper");
        return names;
    }
    names.push_back(photo ? "SelectPhotoGroupCategoryOxlenGenuinePaperForBasePaper"
                          : "SelectOthersGroupCategoryOxlenGenuinePaperForBasePaper");
    std::string paperId;
    std::vector<std::string> madeFromIt;
    // The extra counter needs a successful search that finds nothing. If the paper's id cannot be
    // read or the printer's search fails, it is left out, since it is then unknown whether custom
    // media exist.
    if (package.PullMitParam(baseId, Mit(0), paperId) == 0 &&
        printer.GetMediaIDByMitParam(CMitData::BASE_MEDIA_ID, paperId, madeFromIt) == 0 && madeFromIt.empty()) {
        names.push_back(photo ? "SelectPhotoGroupCategoryOxlenGenuinePaperForBasePaperNotCustom"
                              : "SelectOthersGroupCategoryOxlenGenuinePaperForBasePaperNotCustom");
    }
    return names;
}

CAdmUtilLib::~CAdmUtilLib()
{
    Unload();
}

bool CAdmUtilLib::Load(const char* libraryPath)
{
    if (libraryPath == nullptr) return false;
    // Comes after the null test, so a null path leaves the current library bound, whereas a path
    // that fails to load leaves nothing bound.
    Unload();
    if (!module_.Load(libraryPath)) return false;
    GetLanguageTla = reinterpret_cast<PFN_GetLanguageTla>(module_.Symbol("GetLanguageTla"));
    WriteLanguageID = reinterpret_cast<PFN_WriteLanguageID>(module_.Symbol("WriteLanguageID"));
    GetLangID = reinterpret_cast<PFN_GetLangID>(module_.Symbol("GetLangID"));
    GetSupportedLanguages = reinterpret_cast<PFN_GetSupportedLanguages>(module_.Symbol("GetSupportedLanguages"));
    auAddACE = reinterpret_cast<PFN_auAddACE>(module_.Symbol("auAddACE"));
    StartWebManual = reinterpret_cast<PFN_StartWebManual>(module_.Symbol("StartWebManual"));
    ALM_Initialize = reinterpret_cast<PFN_ALM_Initialize>(module_.Symbol("ALM_Initialize"));
    ALM_Terminate = reinterpret_cast<PFN_ALM_Terminate>(module_.Symbol("ALM_Terminate"));
    ALM_CountUp = reinterpret_cast<PFN_ALM_CountUp>(module_.Symbol("ALM_CountUp"));
    ALM_SetString = reinterpret_cast<PFN_ALM_SetString>(module_.Symbol("ALM_SetString"));
    ALM_SetCount = reinterpret_cast<PFN_ALM_SetCount>(module_.Symbol("ALM_SetCount"));
    // One missing function rejects the whole library, so after a true result callers can use any
    // pointer untested. A newly added function needs its place in the binding above, in this test
    // and in Unload.
    if (GetLanguageTla && WriteLanguageID && GetLangID && GetSupportedLanguages && auAddACE && StartWebManual &&
        ALM_Initialize && ALM_Terminate && ALM_CountUp && ALM_SetString && ALM_SetCount)
        return true;
    Unload();
    return false;
}

// The pointers lead into the module and are dangling once it is closed, so they are cleared with
// it. A session must be ended before this: with ALM_Terminate null, CAlmAdmin::Terminate does
// nothing. Calling it again, as the destructor may, only clears null pointers.
void CAdmUtilLib::Unload()
{
    module_.Close();
    GetLanguageTla = nullptr;
    WriteLanguageID = nullptr;
    GetLangID = nullptr;
    GetSupportedLanguages = nullptr;
    auAddACE = nullptr;
    StartWebManual = nullptr;
    ALM_Initialize = nullptr;
    ALM_Terminate = nullptr;
    ALM_CountUp = nullptr;
    ALM_SetString = nullptr;
    ALM_SetCount = nullptr;
}

CAlmAdmin& CAlmAdmin::GetInstance()
{
    // Built on the first call and destroyed at program exit, when its destructor may still reach
    // the binding.
    static CAlmAdmin instance;
    return instance;
}

CAlmAdmin::~CAlmAdmin()
{
    Terminate();
}

int CAlmAdmin::CountUp(const char* counterName)
{
    // The last test covers a binding that is set but holds no loaded library.
    if (binding_ == nullptr || counterName == nullptr || binding_->ALM_CountUp == nullptr) return -1;
    return binding_->ALM_CountUp(session_, counterName);
}

void CAlmAdmin::CountCustomMediaCreation(int action, bool calibrationTargetSupported, bool fewMarkers,
                                         const CMediaPresenter& media, const std::string& mediaId)
{
    // The result of each count is dropped, so a failed one does not keep the remaining names from
    // being counted.
    for (const char* name : CustomMediaCreationCounters(action, calibrationTargetSupported, fewMarkers, media, mediaId))
        CountUp(name);
}

void CAlmAdmin::CountBasePaperSelection(const CMediaPresenter& printer, const CMediaPresenter& package,
                                        const std::string& baseId)
{
    for (const char* name : BasePaperSelectionCounters(printer, package, baseId)) CountUp(name);
}

void CAlmAdmin::Terminate()
{
    // Clearing the session afterwards makes a second call do nothing, so the destructor may follow
    // an explicit Terminate.
    if (binding_ != nullptr && binding_->ALM_Terminate != nullptr && session_ != nullptr) {
        binding_->ALM_Terminate(&session_);
        session_ = nullptr;
    }
}
