#pragma once

// The program's binding of the administrative utility library
// (libqunbcladmutil.so) and its usage-counter client. The client never
// holds a binding nor opens a session in this system, so every count is
// skipped: nothing is counted or written.

#include <filesystem>

#include "platform/module_loader.h"
#include "src/admutil/qunbcladmutil.h"

class CAdmUtilLib {
public:
    CAdmUtilLib() = default;
    virtual ~CAdmUtilLib();
    CAdmUtilLib(const CAdmUtilLib&) = delete;
    CAdmUtilLib& operator=(const CAdmUtilLib&) = delete;

    // Loads the library at `libraryPath` (after unloading what is loaded)
    // and binds its eleven functions; false, with nothing loaded, when the
    // library or any function is missing. A null path gives false.
    bool Load(const char* libraryPath);
    void Unload();

    PFN_GetLanguageTla GetLanguageTla = nullptr;
    PFN_WriteLanguageID WriteLanguageID = nullptr;
    PFN_GetLangID GetLangID = nullptr;
    PFN_GetSupportedLanguages GetSupportedLanguages = nullptr;
    PFN_auAddACE auAddACE = nullptr;
    PFN_StartWebManual StartWebManual = nullptr;
    PFN_ALM_Initialize ALM_Initialize = nullptr;
    PFN_ALM_Terminate ALM_Terminate = nullptr;
    PFN_ALM_CountUp ALM_CountUp = nullptr;
    PFN_ALM_SetString ALM_SetString = nullptr;
    PFN_ALM_SetCount ALM_SetCount = nullptr;

private:
    platform::DynamicLibrary module_;
};

class CAlmAdmin {
public:
    static CAlmAdmin& GetInstance();

    CAlmAdmin() = default;
    virtual ~CAlmAdmin();
    CAlmAdmin(const CAlmAdmin&) = delete;
    CAlmAdmin& operator=(const CAlmAdmin&) = delete;

    // The binding counts go through; start-up sets none.
    void SetBinding(CAdmUtilLib* binding) { binding_ = binding; }
    // The bound ALM_CountUp's result; -1 (nothing done) without a binding
    // or a name.
    int CountUp(const char* counterName);
    // Ends the session when there is one.
    void Terminate();

private:
    CAdmUtilLib* binding_ = nullptr;
    CAlmDifference* session_ = nullptr;
};
