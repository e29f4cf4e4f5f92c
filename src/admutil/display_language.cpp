/*
 * Maps the process's locale settings to a Windows language identifier. UserDisplayLanguage takes
 * the first locale variable with a value and passes it to LangIdFromLocaleName, which splits off
 * language and region and searches a fixed table. Comparison is case-sensitive, and both functions
 * return English (United States) when they find nothing.
 */
#include "src/admutil/display_language.h"

#include <cstdlib>
#include <string>

namespace admutil {

namespace {

constexpr uint16_t kEnglishUs = 0x0409;

// The low ten bits of langId are the primary language and the upper six the regional variant:
// 0x0c07 is variant 3 of language 7.
struct LocaleRow {
    const char* language;
    const char* region;  // nullptr: the language's default identifier
    uint16_t langId;
};

// The languages the three-letter and manual tables know, with the regions
// whose identifiers differ from the language's default.
constexpr LocaleRow kLocales[] = {
    {"ar", nullptr, 0x0401}, {"ar", "SA", 0x0401}, {"ar", "EG", 0x0c01},
    {"bg", nullptr, 0x0402},
    {"cs", nullptr, 0x0405},
    {"da", nullptr, 0x0406},
    {"de", nullptr, 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0c07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", nullptr, 0x0408},
    {"en", nullptr, 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0c09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1c09}, {"en", "IN", 0x4009}, {"en", "SG", 0x4809},
    {"es", nullptr, 0x0c0a}, {"es", "MX", 0x080a}, {"es", "AR", 0x2c0a}, {"es", "CO", 0x240a}, {"es", "US", 0x540a},
    {"et", nullptr, 0x0425},
    {"fi", nullptr, 0x040b},
    {"fr", nullptr, 0x040c}, {"fr", "BE", 0x080c}, {"fr", "CA", 0x0c0c}, {"fr", "CH", 0x100c}, {"fr", "LU", 0x140c},
    {"hr", nullptr, 0x041a},
    {"hu", nullptr, 0x040e},
    {"id", nullptr, 0x0421},
    {"it", nullptr, 0x0410}, {"it", "CH", 0x0810},
    {"ja", nullptr, 0x0411},
    {"ko", nullptr, 0x0412},
    {"lt", nullptr, 0x0427},
    {"lv", nullptr, 0x0426},
    {"nb", nullptr, 0x0414}, {"no", nullptr, 0x0414}, {"nn", nullptr, 0x0814},
    {"nl", nullptr, 0x0413}, {"nl", "BE", 0x0813},
    {"pl", nullptr, 0x0415},
    {"pt", nullptr, 0x0416}, {"pt", "PT", 0x0816},
    {"ro", nullptr, 0x0418},
    {"ru", nullptr, 0x0419},
    {"sk", nullptr, 0x041b},
    {"sl", nullptr, 0x0424},
    {"sv", nullptr, 0x041d}, {"sv", "FI", 0x081d},
    {"th", nullptr, 0x041e},
    {"tr", nullptr, 0x041f},
    {"uk", nullptr, 0x0422},
    {"vi", nullptr, 0x042a},
    {"zh", nullptr, 0x0804}, {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0c04},
    {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404},
};

}  // namespace

uint16_t LangIdFromLocaleName(std::string_view locale)
{
    // language[_REGION][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Without an underscore the position is npos, so language takes the whole remaining name and
    // region stays empty.
    const size_t underscore = locale.find('_');
    const std::string language(locale.substr(0, underscore));
    const std::string region(underscore == std::string_view::npos ? std::string_view{} : locale.substr(underscore + 1));

    // Zero can mark "language not seen yet" because no row uses it as an identifier.
    uint16_t fallback = 0;
    // An exact region ends the search, while the default row is only remembered. "de_AT" notes
    // 0x0407 first and then returns 0x0c07; "de_DE" matches no region row and ends with 0x0407.
    for (const LocaleRow& row : kLocales) {
        if (language != row.language) continue;
        if (row.region == nullptr) {
            if (fallback == 0) fallback = row.langId;
        } else if (region == row.region) {
            return row.langId;
        }
    }
    return fallback != 0 ? fallback : kEnglishUs;
}

uint16_t UserDisplayLanguage()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but the first one with a value decides even if its
        // language is unknown: LC_ALL=C with LANG=de_DE gives 0x0409.
        if (value != nullptr && value[0] != '\0') return LangIdFromLocaleName(value);
    }
    return kEnglishUs;
}

}  // namespace admutil
