#pragma once

// The UI language: which one the program starts in, the user's choice in
// the settings store, the three-letter codes that name the UI text tables,
// the two-letter codes of the web manual, and the languages that the
// language resources offer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "src/admutil/qunbcladmutil.h"

namespace admutil {

// What the language functions depend on, so tests can give any machine.
struct LanguageEnvironment {
    platform::SettingsStore registry;
    // The language-resource library; nullopt when it cannot be located.
    std::optional<std::filesystem::path> resourceLibrary;
    // The user's display language.
    LANGID displayLanguage = 0x0409;

    // The settings store, the library found through "admbase.ini" and the
    // locale variables of this process.
    static LanguageEnvironment FromSystem();
};

LANGID GetLangID(const LanguageEnvironment& environment, const char* machineKey, const char* userKey,
                 const char* resourceFolder, const char* resourcePattern);
int WriteLanguageID(const platform::SettingsStore& registry, const char* userKey, LANGID lang);
int GetSupportedLanguages(const LanguageEnvironment& environment, LANGINFO* array, unsigned* pNumInfo);

// The three-letter code of a language ("JPN"); nullopt when it has none.
std::optional<std::string_view> GetLanguageCode(LANGID lang);
// The two-letter code of the manual's language ("JP"); "EN" when none fits.
std::string_view GetManualLanguageCode(LANGID lang);

// True when the program's UI resource of `lang` exists: the language has a
// three-letter code and resourceFolder/resourcePattern, with the code in
// place of "%s", is a file.
bool LanguageResourceExists(LANGID lang, const char* resourceFolder, const char* resourcePattern);

}  // namespace admutil
