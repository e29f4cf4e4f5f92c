// Whether a new panel or driver name of a media can be used: not taken by
// another media of the set, short enough for where it is shown, and made of
// characters the panel or the driver can show in the name's language.
#include <string_view>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/media_presenter/media_presenter.h"
#include "platform/text.h"

namespace {

// The wide buffer the names are converted into holds 64 UTF-16 units,
// terminator included.
constexpr size_t kNameBufferUnits = 64;
// Counted in display columns, not characters: DisplayWidth gives each character one or two, so
// twenty Latin letters or ten kanji fill the limit.
constexpr int kPanelWidthLimit = 20;
// Counted in UTF-16 units, so a character written as a surrogate pair uses two of the 32.
constexpr size_t kDriverCharacterLimit = 32;
// Counted in the UI language's 8-bit encoding and checked along with the unit limit: 27 three-byte
// characters make 81 bytes and are too long, although they are only 27 units.
constexpr size_t kDriverByteLimit = 80;

struct Range {
    char32_t first;
    char32_t last;
};

// The half-width katakana range must stay the first entry, because kJapaneseDriver leaves it out
// by starting at the second. U+4EDD falls between the last two ranges and is refused.
constexpr Range kJapanesePanel[] = {{0xFF66, 0xFF9F}, {0x3000, 0x3000}, {0x3041, 0x3093}, {0x30A1, 0x30FA},
                                    {0x30FC, 0x30FC}, {0x4E00, 0x4EDC}, {0x4EDE, 0x9FA0}};
// Without the half-width katakana, which the driver cannot show.
constexpr std::basic_string_view<Range> kJapaneseDriver(kJapanesePanel + 1, std::size(kJapanesePanel) - 1);
constexpr Range kChinesePanel[] = {{0x3000, 0x3000}, {0x3400, 0x4DB5}, {0x2F01, 0x2FDF}, {0x4E00, 0x9FA5},
                                   {0xF92C, 0xFA29}};
// Not a superset of the panel's table: U+2F00 is accepted here but not on the panel, while U+2FD6
// is accepted on the panel but not here.
constexpr Range kChineseDriver[] = {{0x3000, 0x3000}, {0x3400, 0x4DB5}, {0x2F00, 0x2FD5},
                                    {0x4E00, 0x9FBB}, {0xF900, 0xFA2D}, {0xFA30, 0xFA6A}};
constexpr Range kKorean[] = {{0x3000, 0x3000}, {0x3131, 0x318E}, {0xAC00, 0xD7A3}};
constexpr Range kWesternPanel[] = {{0x00A0, 0x0192}, {0x0401, 0x0491}};

bool InRanges(char32_t c, std::basic_string_view<Range> ranges)
{
    for (const Range& range : ranges) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

// Passes the array's length along, since the tables end without a terminating entry that a view
// built from the pointer alone would need.
template <size_t N>
bool InRanges(char32_t c, const Range (&ranges)[N])
{
    return InRanges(c, std::basic_string_view<Range>(ranges, N));
}

// The run from '+' to '9' also takes in the comma, hyphen, full stop and slash. Control characters
// and signs such as '*', ':' and '&' are refused.
bool IsAllowedAscii(char32_t c)
{
    return c == ' ' || c == '%' || c == '(' || c == ')' || (c >= '+' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           c == '[' || c == ']' || c == '_' || (c >= 'a' && c <= 'z');
}

// ASCII is settled first and alike for all languages and both modes, so even the default case
// below cannot let a '*' through. The language tables decide about the rest.
bool IsAllowed(char32_t c, bool driver, int32_t languageId)
{
    if (c < 0x80) return IsAllowedAscii(c);
    switch (languageId) {
    case LANGUAGE_JP: return driver ? InRanges(c, kJapaneseDriver) : InRanges(c, kJapanesePanel);
    case LANGUAGE_SC: return driver ? InRanges(c, kChineseDriver) : InRanges(c, kChinesePanel);
    case LANGUAGE_KO: return InRanges(c, kKorean);
    // An English driver name is limited to the allowed ASCII characters. The panel also takes the
    // Western ranges.
    case LANGUAGE_EN: return !driver && InRanges(c, kWesternPanel);
    case LANGUAGE_FR:
    case LANGUAGE_IT:
    case LANGUAGE_DE:
    case LANGUAGE_ES:
    case LANGUAGE_RU:
    // For these languages a driver name may hold any character beyond ASCII; the table limits
    // panel names alone.
    case LANGUAGE_PT_BR: return driver || InRanges(c, kWesternPanel);
    default: return true;  // no language of names: nothing to refuse
    }
}

// One character of a converted name: its code point and its text.
struct Character {
    char32_t point;
    std::string text;
};

// Splits by code point, so that a surrogate pair is judged and reported as one character. A
// surrogate without its partner becomes an entry of its own.
std::vector<Character> Characters(std::string_view utf8)
{
    const std::u16string units = platform::Utf8ToUtf16(utf8);
    std::vector<Character> characters;
    for (size_t i = 0; i < units.size();) {
        char32_t c = units[i];
        size_t length = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            length = 2;
        }
        characters.push_back({c, platform::Utf16ToUtf8(std::u16string_view(units).substr(i, length))});
        i += length;
    }
    return characters;
}

// Latin up to U+0237, Cyrillic and half-width katakana take one column; whatever is outside these
// ranges takes two.
int DisplayWidth(char32_t c)
{
    const bool narrow = c <= 0x0237 || (c >= 0x0400 && c <= 0x052F) || (c >= 0xFF66 && c <= 0xFF9F);
    return narrow ? 1 : 2;
}

// Whether the name starts with a character of the UI language's 8-bit
// encoding (a character there is at most four bytes long).
bool StartsWithValidCharacter(const std::string& name, int32_t uiLanguageId)
{
    std::string wide;
    // Tries the first byte, then two, three and four, until a prefix converts. An empty name never
    // enters the loop and fails.
    for (size_t length = 1; length <= 4 && length <= name.size(); ++length) {
        if (StringToWStringByLanguage(name.substr(0, length), wide, uiLanguageId)) return true;
    }
    return false;
}

}  // namespace

// The name is read in the encoding of languageId. The offending text is written only when a
// character is refused, not when the conversion or the buffer check fails, so a caller should
// clear it beforehand.
uint32_t CheckProhibitedCharacters(const std::string& name, int32_t mode, int32_t languageId,
                                   std::string* offending)
{
    std::string wide;
    if (!StringToWStringByLanguage(name, wide, languageId)) return kMediaResultEmptyPath;
    // The added one is the terminator: 63 units fit, 64 do not.
    if (platform::Utf16Length(wide) + 1 > kNameBufferUnits) return kMediaResultEmptyPath;
    const bool driver = mode == kNameModeDriver;
    for (const Character& c : Characters(wide)) {
        if (IsAllowed(c.point, driver, languageId)) continue;
        if (offending != nullptr) {
            std::string character;
            // The character is handed back in the UI language's encoding, as it is meant for a
            // message there. If that encoding lacks it, the text is empty but the name is still
            // refused.
            if (!WStringToStringByLanguage(c.text, character, GetCurrentUiLanguageId())) character.clear();
            *offending = character;
        }
        return kMediaResultEmptyPath;
    }
    return kMediaResultOk;
}

// Measures the name in the UI language's encoding. Driver names are held to a unit and a byte
// limit, panel names to a display width.
uint32_t CheckMediaNameLength(const std::string& name, int32_t mode)
{
    if (name.empty()) return kMediaResultEmptyPath;
    const int32_t uiLanguageId = GetCurrentUiLanguageId();
    if (mode == kNameModeDriver) {
        std::string wide;
        if (!StringToWStringByLanguage(name, wide, uiLanguageId)) return kMediaResultEmptyPath;
        std::string eightBit;
        if (!WStringToStringByLanguage(wide, eightBit, uiLanguageId)) return kMediaResultOther;
        const bool tooLong = platform::Utf16Length(wide) > kDriverCharacterLimit || eightBit.size() > kDriverByteLimit;
        return tooLong ? kMediaResultNameTooLong : kMediaResultOk;
    }
    if (!StartsWithValidCharacter(name, uiLanguageId)) return kMediaResultOther;
    std::string wide;
    if (!StringToWStringByLanguage(name, wide, uiLanguageId)) return kMediaResultEmptyPath;
    int width = 0;
    for (const Character& c : Characters(wide)) {
        width += DisplayWidth(c.point);
        // Ten kanji give 20 and pass; one more letter gives 21 and ends the loop.
        if (width > kPanelWidthLimit) return kMediaResultNameTooLong;
    }
    return kMediaResultOk;
}

uint32_t CMediaPresenter::CheckMediaName(const std::string& editedKey, const std::string& name, int32_t languageId,
                                         int32_t mode, bool againstBothNames, std::string* offending) const
{
    const std::vector<std::string> order = store_.GetPopHeader().GetMediaOrder();
    for (const std::string& key : order) {
        // The edited media is skipped, so keeping its present name does not count as taken.
        if (key == editedKey) continue;
        std::string panelName;
        std::string driverName;
        // A key that the header lists but the store lacks stops the whole check here, before the
        // name itself is looked at.
        if (GetMediaNamebyMediaID(key, panelName, driverName, languageId) != kMediaResultOk) {
            return kMediaResultEditRefused;
        }
        // Names are compared byte for byte, so a difference in case makes another name.
        const bool taken = mode == kNameModeDriver ? name == driverName
                                                   : name == panelName || (againstBothNames && name == driverName);
        if (taken) return kMediaResultNameTaken;
    }
    // Any failure of the length check is reported as too long, an empty name or one that does not
    // convert included.
    if (CheckMediaNameLength(name, mode) != kMediaResultOk) return kMediaResultNameTooLong;
    if (CheckProhibitedCharacters(name, mode, languageId, offending) != kMediaResultOk) {
        return kMediaResultNameProhibited;
    }
    return kMediaResultOk;
}

uint32_t CMediaPresenter::CheckPanelMediaName(const std::string& editedKey, const std::string& name,
                                              int32_t languageId, std::string* offending) const
{
    return CheckMediaName(editedKey, name, languageId, kNameModePanel, false, offending);
}

uint32_t CMediaPresenter::CheckDriverMediaName(const std::string& editedKey, const std::string& name,
                                               int32_t languageId, std::string* offending) const
{
    return CheckMediaName(editedKey, name, languageId, kNameModeDriver, false, offending);
}

uint32_t CMediaPresenter::CheckPanelEnMediaName(const std::string& editedKey, const std::string& name,
                                                std::string* offending) const
{
    // Compares with the English driver names as well as the panel names, unlike the two checks
    // above.
    return CheckMediaName(editedKey, name, LANGUAGE_EN, kNameModePanel, true, offending);
}
