#include "common/analytics/alm_admin.h"

CAdmUtilLib::~CAdmUtilLib()
{
    Unload();
}

bool CAdmUtilLib::Load(const char* libraryPath)
{
    if (libraryPath == nullptr) return false;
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
    if (GetLanguageTla && WriteLanguageID && GetLangID && GetSupportedLanguages && auAddACE && StartWebManual &&
        ALM_Initialize && ALM_Terminate && ALM_CountUp && ALM_SetString && ALM_SetCount)
        return true;
    Unload();
    return false;
}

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
    static CAlmAdmin instance;
    return instance;
}

CAlmAdmin::~CAlmAdmin()
{
    Terminate();
}

int CAlmAdmin::CountUp(const char* counterName)
{
    if (binding_ == nullptr || counterName == nullptr || binding_->ALM_CountUp == nullptr) return -1;
    return binding_->ALM_CountUp(session_, counterName);
}

void CAlmAdmin::Terminate()
{
    if (binding_ != nullptr && binding_->ALM_Terminate != nullptr && session_ != nullptr) {
        binding_->ALM_Terminate(&session_);
        session_ = nullptr;
    }
}
