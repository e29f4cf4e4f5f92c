#pragma once

// The program's binding of the administrative utility library
// (libqunbcladmutil.so) and its usage-counter client. The client never
// holds a binding nor opens a session in this system, so every count is
// skipped: nothing is counted or written.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "src/admutil/qunbcladmutil.h"

class CMediaPresenter;

// The usage counters of one custom media that went to a printer: action 0
// created, any other added; counted only for a model that supports the
// calibration target and has at most five markers, and only for a media
// marked custom ("1" in MIT parameter 1). Its target type (MIT 21) and its
// calibration target (MIT 20, additions only) add counters of their own.
std::vector<const char*> CustomMediaCreationCounters(int action, bool calibrationTargetSupported, bool fewMarkers,
                                                     const CMediaPresenter& media, const std::string& mediaId);

// The usage counters of the base paper chosen for a new custom media: its
// group (photo: medium categories 2 to 5 and 13; for a custom base, those
// of the paper it was made from) and whether it is a custom or the maker's
// paper; for the maker's paper from which the printer holds no custom media
// yet, also the group's "NotCustom" counter.
std::vector<const char*> BasePaperSelectionCounters(const CMediaPresenter& printer, const CMediaPresenter& package,
                                                    const std::string& baseId);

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
    // The counters named above, each through CountUp.
    void CountCustomMediaCreation(int action, bool calibrationTargetSupported, bool fewMarkers,
                                  const CMediaPresenter& media, const std::string& mediaId);
    void CountBasePaperSelection(const CMediaPresenter& printer, const CMediaPresenter& package,
                                 const std::string& baseId);
    // Ends the session when there is one.
    void Terminate();

private:
    CAdmUtilLib* binding_ = nullptr;
    CAlmDifference* session_ = nullptr;
};
