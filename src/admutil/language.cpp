/*
 * Chooses the user's language, remembers the choice in the settings store, and translates language
 * identifiers into short codes. LanguageEnvironment::FromSystem collects the inputs (settings,
 * resource library, display language), which GetLangID and GetSupportedLanguages then receive as a
 * parameter. GetLangID weighs the stored values against the resource files present and writes its
 * result back, so each call influences the next. Identifiers are stored as four hex digits,
 * written by Hex4 and read by ReadLanguage.
 */
#include "src/admutil/language.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "outside/lidrsc/qunbcllidrsc.h"
#include "platform/text.h"
#include "src/admutil/display_language.h"
#include "src/admutil/language_resources.h"
#include "src/admutil/number_text.h"
#include "src/admutil/text_units.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace admutil {

namespace {

using platform::Hive;

constexpr LANGID kEnglishUs = 1033;
constexpr const char* kResourceLibrary = "qunbcllidrsc.dll";
// A string of the language resources is read with at most 511 characters.
constexpr size_t kMaxStringUnits = 511;

// match holds a whole identifier in the Chinese and manual tables, but only a primary language in
// kPrimaryCodes; the lookup must mask its argument accordingly.
struct CodeRow {
    LANGID match;
    const char* code;
};

// Matched whole; everything else by primary language.
constexpr CodeRow kChineseCodes[] = {
    {1028, "CHT"}, {3076, "CHT"}, {5124, "CHT"}, {2052, "CHS"}, {4100, "CHS"},
};

// Chinese (4) has no row, so a Chinese identifier outside kChineseCodes has no three-letter code.
// Croatian (26) and Vietnamese (42) appear only in the manual table, and LanguageResourceExists is
// therefore false for them.
constexpr CodeRow kPrimaryCodes[] = {
    {1, "ARA"},  {2, "BGR"},  {5, "CSY"},  {6, "DAN"},  {7, "DEU"},  {8, "ELL"},  {9, "ENU"},  {10, "ESP"},
    {11, "FIN"}, {12, "FRA"}, {14, "HUN"}, {16, "ITA"}, {17, "JPN"}, {18, "KOR"}, {19, "NLD"}, {20, "NOR"},
    {21, "PLK"}, {22, "PTB"}, {24, "ROM"}, {25, "RUS"}, {27, "SKY"}, {29, "SVE"}, {30, "THA"}, {31, "TRK"},
    {33, "IND"}, {34, "UKR"}, {36, "SLV"}, {37, "ETI"}, {38, "LVI"}, {39, "LTH"},
};

// Looked up by the whole identifier first, then by primary language in this
// order. Chinese (Taiwan) has a row of its own; other Chinese identifiers
// take the first Chinese row.
constexpr CodeRow kManualCodes[] = {
    {2052, "SC"}, {1028, "TC"}, {3076, "TC"}, {5124, "TC"}, {4100, "SC"},
    {1033, "EN"}, {1036, "FR"}, {1031, "DE"}, {1040, "IT"},
    {1034, "ES"}, {1046, "PT"}, {1043, "NL"}, {1045, "PL"},
    {1049, "RU"}, {1038, "HU"}, {1029, "CS"}, {1042, "KO"},
    {1030, "DA"}, {1044, "NO"}, {1053, "SV"}, {1035, "FI"},
    {1032, "EL"}, {1055, "TR"}, {1025, "AR"}, {1054, "TH"},
    {1057, "ID"}, {1041, "JP"}, {1051, "SK"}, {1061, "ET"},
    {1062, "LV"}, {1063, "LT"}, {1060, "SL"}, {1058, "UK"},
    {1048, "RO"}, {1026, "BG"}, {1050, "HR"}, {1066, "VI"},
};

// The low ten bits name the language without its region: 3084 (0x0C0C) gives 12, French.
LANGID Primary(LANGID lang)
{
    return static_cast<LANGID>(lang & 0x3FF);
}

std::string Hex4(LANGID lang)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", lang);
    return text;
}

// A language value of the settings store: hexadecimal text; missing, empty
// or unreadable counts as absent.
std::optional<LANGID> ReadLanguage(const platform::SettingsStore& registry, Hive hive, const char* key,
                                   const char* name)
{
    auto text = registry.ReadString(hive, key != nullptr ? key : "", name);
    // The range test comes before the cast, which would otherwise turn 0x10409 into 0x0409. A
    // stored zero is returned as a value, not as absent, so callers have to deal with it.
    uint32_t value = 0;
    if (!text || text->empty() || !admbase::string10_to_uint32(text->c_str(), 16, &value) || value > 0xFFFF)
        return std::nullopt;
    return static_cast<LANGID>(value);
}

std::optional<LanguageResources> OpenResources(const std::filesystem::path& file)
{
    int error = 0;
    auto resources = LanguageResources::Open(file, error);
    if (!resources)
        COMLIB_LOG(L'e', static_cast<uint32_t>(error), "LoadLibraryEx(%s) failed", file.c_str());
    return resources;
}

// The default language: string 10001 of the language resources in the copy
// that suits the display language, else English (United States).
LANGID DefaultLanguage(const LanguageEnvironment& environment)
{
    // A failure at any step ends in English (United States), so the callers need no error path for
    // a missing library or string.
    if (!environment.resourceLibrary) return kEnglishUs;
    auto resources = OpenResources(*environment.resourceLibrary);
    if (!resources) return kEnglishUs;
    auto text = resources->LoadString(LIDRSC_DEFAULT_LANGID, environment.displayLanguage);
    if (!text) {
        COMLIB_LOG(L'e', ENOMSG, "LoadString(%d) failed", LIDRSC_DEFAULT_LANGID);
        return kEnglishUs;
    }
    uint32_t value = 0;
    // Four hex digits cannot exceed 0xFFFF, so the later cast loses nothing: "0411" gives 1041.
    // Text after the fourth character is ignored.
    const std::string digits = text->substr(0, 4);
    if (!admbase::string10_to_uint32(digits.c_str(), 16, &value) || value == 0) return kEnglishUs;
    return static_cast<LANGID>(value);
}

}  // namespace

LanguageEnvironment LanguageEnvironment::FromSystem()
{
    LanguageEnvironment environment{platform::SettingsStore::Default(), std::nullopt, UserDisplayLanguage()};
    std::filesystem::path library;
    // When the library is not found the field stays empty: DefaultLanguage then gives English and
    // GetSupportedLanguages fails with AU_FAILED.
    if (admbase::getLibPath(kResourceLibrary, library)) environment.resourceLibrary = library;
    return environment;
}

// Chinese is tested by whole identifier first because its variants share primary language 4 but
// need different codes: 1028 gives "CHT" and 2052 "CHS". Other languages ignore the region, so
// 3084 gives "FRA". The view points at a string literal and stays valid after the call.
std::optional<std::string_view> GetLanguageCode(LANGID lang)
{
    for (const CodeRow& row : kChineseCodes) {
        if (row.match == lang) return row.code;
    }
    for (const CodeRow& row : kPrimaryCodes) {
        if (row.match == Primary(lang)) return row.code;
    }
    return std::nullopt;
}

// Two passes keep an exact row ahead of a related one: 1028 finds "TC", although the row for 2052
// with the same primary language comes earlier. 3084 has no row and gets "FR" from 1036 in the
// second pass. Unlike GetLanguageCode, an unknown language still gets a code.
std::string_view GetManualLanguageCode(LANGID lang)
{
    for (const CodeRow& row : kManualCodes) {
        if (row.match == lang) return row.code;
    }
    for (const CodeRow& row : kManualCodes) {
        if (Primary(row.match) == Primary(lang)) return row.code;
    }
    return "EN";
}

bool LanguageResourceExists(LANGID lang, const char* resourceFolder, const char* resourcePattern)
{
    auto code = GetLanguageCode(lang);
    if (!code || resourceFolder == nullptr || resourcePattern == nullptr) return false;
    // Only "%s" is filled in; the pattern never reaches a format function.
    std::string name = resourcePattern;
    // Only the first "%s" is replaced: "res%s.dll" with 1041 gives "resJPN.dll". A pattern without
    // it names the same file for every language.
    if (size_t at = name.find("%s"); at != std::string::npos) name.replace(at, 2, *code);
    std::error_code error;
    // The overload with an error code returns false for a missing or unreachable path instead of
    // throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(resourceFolder) / name, error);
}

// The copy of the InstallID tells whether the user's values belong to the present installation. If
// they do, a changed display language leads to the default, otherwise the user's own pick is used
// when its resource file exists. Failing that, or for a new installation, the machine's choice is
// tried, then the default. The default itself is not checked for a resource file.
LANGID GetLangID(const LanguageEnvironment& environment, const char* machineKey, const char* userKey,
                 const char* resourceFolder, const char* resourcePattern)
{
    const platform::SettingsStore& registry = environment.registry;
    const std::string machine = machineKey != nullptr ? machineKey : "";
    const std::string user = userKey != nullptr ? userKey : "";
    const LANGID osLang = environment.displayLanguage;
    const LANGID defaultLang = DefaultLanguage(environment);

    const std::string installId = registry.ReadString(Hive::LocalMachine, machine, "InstallID").value_or("");
    // This has to be read before the branches below overwrite OSLanguage, or a change of display
    // language would go unnoticed.
    const LANGID storedOsLang = ReadLanguage(registry, Hive::CurrentUser, user.c_str(), "OSLanguage").value_or(0);
    // The copy stays optional so that a first run, which has none, takes the reset branch even
    // when the machine holds no InstallID.
    const auto copy = registry.ReadString(Hive::CurrentUser, user, "InstallerIDCopy");

    // The machine's choice counts only if it is nonzero and its resource file exists. With a null
    // folder or pattern no file can be found, and the default is returned.
    auto installationChoice = [&]() -> LANGID {
        auto chosen = ReadLanguage(registry, Hive::LocalMachine, machine.c_str(), "Language");
        if (chosen && *chosen != 0 && LanguageResourceExists(*chosen, resourceFolder, resourcePattern))
            return *chosen;
        return defaultLang;
    };

    LANGID result = defaultLang;
    if (copy && *copy == installId) {
        registry.WriteString(Hive::CurrentUser, user, "OSLanguage", Hex4(osLang));
        // With "0409" stored and a display language of 0x0411, this call returns the default and
        // drops the earlier pick. OSLanguage is now "0411", so the next call finds them equal and
        // reads Language again.
        if (osLang != storedOsLang) {
            result = defaultLang;
        } else if (auto picked = ReadLanguage(registry, Hive::CurrentUser, user.c_str(), "Language");
                   picked && LanguageResourceExists(*picked, resourceFolder, resourcePattern)) {
            result = *picked;
        } else {
            result = installationChoice();
        }
    } else {
        // A new installation, or the first run: forget what an older one left.
        registry.DeleteValue(Hive::CurrentUser, user, "InstallerIDCopy");
        registry.DeleteValue(Hive::CurrentUser, user, "OSLanguage");
        registry.DeleteValue(Hive::CurrentUser, user, "Language");
        // Storing the copy makes the next call recognise this installation and keep the user's
        // values instead of deleting them again.
        registry.WriteString(Hive::CurrentUser, user, "InstallerIDCopy", installId);
        registry.WriteString(Hive::CurrentUser, user, "OSLanguage", Hex4(osLang));
        result = installationChoice();
    }
    // The result is stored even when it came from a fallback, so later calls treat it as the
    // user's pick while its resource file exists.
    registry.WriteString(Hive::CurrentUser, user, "Language", Hex4(result));
    return result;
}

// GetLangID honours this value only while the stored copy and OSLanguage still match and the
// resource file exists; otherwise it replaces it.
int WriteLanguageID(const platform::SettingsStore& registry, const char* userKey, LANGID lang)
{
    registry.WriteString(Hive::CurrentUser, userKey != nullptr ? userKey : "", "Language", Hex4(lang));
    return 0;
}

// Meant to be called twice. On entry *pNumInfo is the capacity of the array, on a return of
// AU_SUCCESS or AU_MORE_DATA it is the number of languages. A first call with 0 and a null array
// gets the number to allocate, a second one fills the array.
int GetSupportedLanguages(const LanguageEnvironment& environment, LANGINFO* array, unsigned* pNumInfo)
{
    if (pNumInfo == nullptr) {
        COMLIB_LOG(L'e', AU_E_PARAM, "GetSupportedLanguages received NULL pointer for pNumInfo.");
        return AU_E_PARAM;
    }
    if (!environment.resourceLibrary) {
        COMLIB_LOG(L'e', AU_FAILED, "admbase::getLibPath(ADMBASE_LIBNAME_LIDRSC) failed.");
        return AU_FAILED;
    }
    auto resources = OpenResources(*environment.resourceLibrary);
    // OpenResources has already logged the reason, so nothing is logged here.
    if (!resources) return AU_FAILED;

    struct List {
        uint32_t id;
        const char* name;
        std::vector<std::string> items;
    };
    // The four lists are parallel: item i of each describes the same language, and the later code
    // relies on this order of the rows.
    List lists[] = {
        {LIDRSC_SUPPORTED_IDS, "LIDRSC_SUPPORTED_IDS", {}},
        {LIDRSC_SUPPORTED_DISPNAMES, "LIDRSC_SUPPORTED_DISPNAMES", {}},
        {LIDRSC_SUPPORTED_SIMPLIFIED_NAMES, "LIDRSC_SUPPORTED_SIMPLIFIED_NAMES", {}},
        {LIDRSC_SUPPORTED_MAC_BCP47, "LIDRSC_SUPPORTED_MAC_BCP47", {}},
    };
    for (List& list : lists) {
        auto text = resources->LoadString(list.id, environment.displayLanguage);
        if (!text) {
            COMLIB_LOG(L'e', ENOMSG, "LoadString(%s) failed", list.name);
            return AU_E_RESOURCE;
        }
        // The loader's buffer keeps the first 511 characters.
        admbase::SplitString(CutToUnits(*text, kMaxStringUnits), ',', list.items);
    }
    // Unequal lengths would pair a name with the wrong identifier or read past the end of a list,
    // so nothing is returned unless all four agree.
    const size_t count = lists[0].items.size();
    if (count == 0 || lists[1].items.size() != count || lists[2].items.size() != count ||
        lists[3].items.size() != count) {
        COMLIB_LOG(L'd', 0, "size mis-match %d, %d, %d, %d", static_cast<int>(lists[0].items.size()),
                   static_cast<int>(lists[1].items.size()), static_cast<int>(lists[2].items.size()),
                   static_cast<int>(lists[3].items.size()));
        COMLIB_LOG(L'e', AU_E_RESOURCE, "language info in lidrsc is empty or invalid.");
        return AU_E_RESOURCE;
    }
    // This test must precede the null check, because a size query may pass a null array. With 3
    // languages, a capacity of 2 returns AU_MORE_DATA and sets *pNumInfo to 3.
    if (*pNumInfo < count) {
        *pNumInfo = static_cast<unsigned>(count);
        return AU_MORE_DATA;
    }
    if (array == nullptr) {
        COMLIB_LOG(L'e', AU_E_PARAM,
                   "GetSupportedLanguages received valid count-number for array but the array pointer is NULL.");
        return AU_E_PARAM;
    }
    // An unreadable identifier does not stop the loop: that entry keeps the langId the caller had
    // in it, its names and the other entries are still filled, and the call ends with AU_FAILED.
    int result = AU_SUCCESS;
    for (size_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (string16_to_int32(lists[0].items[i].c_str(), &id)) {
            array[i].langId = static_cast<LANGID>(id & 0xFFFF);
        } else {
            COMLIB_LOG(L'e', AU_FAILED, "admbase::string16_to_int32(%s) failed.", lists[0].items[i].c_str());
            result = AU_FAILED;
        }
        CopyField(array[i].dispName, lists[1].items[i], 63);
        CopyField(array[i].simplifiedName, lists[2].items[i], 2);
        CopyField(array[i].macBcp47, lists[3].items[i], 31);
    }
    *pNumInfo = static_cast<unsigned>(count);
    return result;
}

}  // namespace admutil
