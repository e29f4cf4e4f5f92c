#pragma once

// The environment settings: the UI language (offered and stored by the
// administrative utility library, effective at the next start) and whether
// the program may use the internet ("IsInternetAccessPermission": 2 allowed,
// 1 not; anything else counts as allowed).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/analytics/alm_admin.h"
#include "common/foundation/message_box.h"

class CEnvSettingPrinterPresenter;

inline constexpr uint32_t kInternetAllowed = 2;
inline constexpr uint32_t kInternetDenied = 1;
inline constexpr LANGID kDefaultLanguageId = 1033;

class IEnvSettingPrinterView {
public:
    virtual ~IEnvSettingPrinterView() = default;
    virtual void SetPresenter(CEnvSettingPrinterPresenter* presenter) = 0;
    virtual WindowHandle GetHwnd() = 0;
    virtual int ShowMessage(uint32_t textId, uint32_t style) = 0;
    virtual int ShowMessageBox(uint32_t textId, uint32_t style) = 0;
    // The selected entry's language; 1033 without one.
    virtual LANGID GetSelectedLanguage() = 0;
    // The first entry of the language, 0 when none.
    virtual int FindLanguageIndex(LANGID language) = 0;
    virtual void AddLanguage(const std::string& text) = 0;
    virtual void InsertLanguage(int index, const std::string& text) = 0;
    virtual void SetLanguageData(int index, LANGID language) = 0;
    virtual void SelectLanguage(int index) = 0;
    virtual uint32_t GetInternetAccess() = 0;
    virtual void SetInternetAccess(uint32_t value) = 0;
};

// 1 and 2 as they are, anything else 2.
uint32_t NormaliseInternetAccess(uint32_t stored);

class CEnvSettingPrinterPresenter {
public:
    CEnvSettingPrinterPresenter() = default;
    virtual ~CEnvSettingPrinterPresenter();
    CEnvSettingPrinterPresenter(const CEnvSettingPrinterPresenter&) = delete;
    CEnvSettingPrinterPresenter& operator=(const CEnvSettingPrinterPresenter&) = delete;

    void SetView(IEnvSettingPrinterView* view) { view_ = view; }
    virtual void InitDialog();
    virtual void ApplySettings();

    LANGID InitialLanguage() const { return initialLanguage_; }

protected:
    // Binds the library beside the program; true when bound.
    virtual bool LoadAdminUtilLibrary();
    // The folder and file pattern of the UI language tables.
    virtual std::string LanguageTableFolder();
    CAdmUtilLib& Library() { return library_; }
    bool libraryLoaded_ = false;

private:
    void FillLanguages();
    // The ISO 639 name of a language of the list ("" when unknown).
    std::string IsoLanguageName(LANGID language) const;

    IEnvSettingPrinterView* view_ = nullptr;
    CAdmUtilLib library_;
    LANGID initialLanguage_ = kDefaultLanguageId;
    std::vector<LANGINFO> languages_;
};
