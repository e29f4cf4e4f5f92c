/*
 * Fills the environment settings dialog from the registry and the administrative utility library,
 * and writes the user's choices back. InitDialog binds the library, lists its languages in the
 * view and remembers the language selected at opening; ApplySettings compares against that to
 * decide whether to announce a language change. The language list read by FillLanguages is kept,
 * because the analytics event sent on apply takes its language name from it. Without the library
 * the dialog still opens, with the default language and the internet choice.
 */
#include "common/printer_select/env_setting.h"

#include <cctype>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"

namespace {

constexpr uint32_t kChangeLanguageMessage = 1786;
// The language tables beside the program, "%s" the three-letter code.
constexpr const char* kLanguageTablePattern = "%s.txt";

}  // namespace

// A stored 0 or 7, for instance, becomes 2, so the view is given one of the two known choices.
uint32_t NormaliseInternetAccess(uint32_t stored)
{
    return stored == kInternetAllowed || stored == kInternetDenied ? stored : kInternetAllowed;
}

CEnvSettingPrinterPresenter::~CEnvSettingPrinterPresenter()
{
    // The view may outlive the presenter, so its pointer back is cleared here.
    if (view_ != nullptr) view_->SetPresenter(nullptr);
    if (libraryLoaded_) library_.Unload();
}

bool CEnvSettingPrinterPresenter::LoadAdminUtilLibrary()
{
    if (libraryLoaded_) return true;
    // The probe finds the file by the program's own loading rule; its resolved path is then what
    // the function table is loaded from.
    const platform::DynamicLibrary probe = LoadProgramLibrary("qunbcladmutil.dll");
    libraryLoaded_ = probe.IsLoaded() && library_.Load(probe.File().c_str());
    return libraryLoaded_;
}

std::string CEnvSettingPrinterPresenter::LanguageTableFolder()
{
    return UiTextFolder().string();
}

void CEnvSettingPrinterPresenter::InitDialog()
{
    view_->SetInternetAccess(NormaliseInternetAccess(ReadProductRegDword(kRegInternetAccessPermission)));
    LANGID language = kDefaultLanguageId;
    if (LoadAdminUtilLibrary()) {
        FillLanguages();
        if (library_.GetLangID != nullptr) {
            const std::string folder = LanguageTableFolder();
            language = static_cast<LANGID>(
                library_.GetLangID(kProductMachineKey, kProductUserKey, folder.c_str(), kLanguageTablePattern) &
                0xFFFF);
        }
    }
    // Set before the selection: the view falls back to entry 0 for a language it does not list,
    // and ApplySettings then sees a difference from this value.
    initialLanguage_ = language;
    view_->SelectLanguage(view_->FindLanguageIndex(language));
}

void CEnvSettingPrinterPresenter::FillLanguages()
{
    languages_.clear();
    if (library_.GetSupportedLanguages == nullptr) return;
    unsigned count = 0;
    // The first call has no buffer and asks for the count, so AU_MORE_DATA is the expected answer
    // and success counts as an error.
    const int asked = library_.GetSupportedLanguages(nullptr, &count);
    if (asked != AU_MORE_DATA) {
        if (asked == AU_SUCCESS)
            TVL_APP_LOG(APP_LOG_ERROR, 0, "funcGetSupportedLanguages(AU_SUCCESS) is not expected.");
        else
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to funcGetSupportedLanguages.");
        return;
    }
    std::vector<LANGINFO> languages(count, LANGINFO{});
    if (library_.GetSupportedLanguages(languages.data(), &count) != AU_SUCCESS) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to funcGetSupportedLanguages(langNum = %u).", count);
        return;
    }
    // The second call may change the count; the smaller number keeps the loop within the filled
    // buffer.
    languages.resize(std::min<size_t>(count, languages.size()));
    for (size_t i = 0; i < languages.size(); ++i) {
        const int index = static_cast<int>(i);
        view_->InsertLanguage(index, languages[i].dispName);
        view_->SetLanguageData(index, languages[i].langId);
    }
    languages_ = std::move(languages);
}

std::string CEnvSettingPrinterPresenter::IsoLanguageName(LANGID language) const
{
    for (const LANGINFO& entry : languages_) {
        if (entry.langId != language) continue;
        std::string name;
        // Copies up to the first separator in lower case: "en-US" gives "en". An entry with an
        // empty tag is passed over and the search goes on.
        for (const char* c = entry.macBcp47; *c != '\0' && *c != '-' && *c != '_'; ++c)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        if (!name.empty()) return name;
    }
    TVL_APP_LOG(APP_LOG_ERROR, 0, "GetLocaleInfo() failed. languageID[%u]", static_cast<unsigned>(language));
    return {};
}

void CEnvSettingPrinterPresenter::ApplySettings()
{
    const LANGID language = view_->GetSelectedLanguage();
    if (LoadAdminUtilLibrary() && library_.WriteLanguageID != nullptr)
        library_.WriteLanguageID(kProductUserKey, language);
    // The language is written even when unchanged, but counted and announced only when it differs
    // from the one at opening.
    if (language != initialLanguage_) {
        CAlmAdmin::GetInstance().CountUp("SetAppLanguage");
        view_->ShowMessageBox(kChangeLanguageMessage, 0);
    }
    const uint32_t access = view_->GetInternetAccess();
    // The key is made when missing: a first run has none yet, and the
    // choice must not be lost.
    if (!platform::SettingsStore::Default().WriteDword(platform::Hive::CurrentUser, kProductUserKey,
                                                       kRegInternetAccessPermission, access))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail to store IsInternetAccessPermission");
    CTVLGaManagementLib::GetInstance().SendEvent(
        kEventSetting, {{kParamLanguage, IsoLanguageName(language)},
                        {kParamAllowInternetAccess, access == kInternetAllowed ? "True" : "False"}});
}
