/*
 * Converts text between eight-bit code pages and the program's wide text, which is held here as
 * UTF-8 but measured in UTF-16 units, and adds helpers for numbers, replacement and CSV lines. The
 * code page is picked by locale name, by language id or by number. The locale and language
 * functions convert strictly and fail on text that does not convert, while the Acp functions fail
 * only on unusable arguments or too small a buffer. The Ansi functions behave like the Acp ones
 * except for the two GB numbers, which they convert strictly as GB18030.
 */
#include "common/foundation/string_conversion.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/profile.h"

using platform::CodePage;

const std::array<LanguageLocaleRow, 10> LanguageLocaleTable = {{
    {0, "ja"},
    {1, "en-us"},
    {2, "fr"},
    {3, "it"},
    {4, "de"},
    {5, "es"},
    {6, "ru"},
    {7, "zh-cn"},
    {8, "ko"},
    {9, "pt-br"},
}};

namespace {

// The locale names the program passes, with the code page the runtime gives
// each of them.
struct LocaleCodePageRow {
    std::string_view locale;
    CodePage codePage;
};
// A locale without a row here makes the conversions that name it fail; there is no fallback page.
constexpr LocaleCodePageRow kLocaleCodePages[] = {
    {"ja", CodePage::Cp932},    {"en-us", CodePage::Cp1252}, {"fr", CodePage::Cp1252},
    {"it", CodePage::Cp1252},   {"de", CodePage::Cp1252},    {"es", CodePage::Cp1252},
    {"ru", CodePage::Cp1251},   {"zh-cn", CodePage::Cp936},  {"ko", CodePage::Cp949},
    {"pt-br", CodePage::Cp1252},
};

// Only ids 0, 7 and 8 get a locale. The others get null, which LocaleCodePage reads as UTF-8: id 0
// leads to "ja" and code page 932, but id 6 leads to UTF-8 although the table lists "ru" for it.
const char* LanguageLocale(int32_t languageId)
{
    if (languageId == 0 || languageId == 7 || languageId == 8) {
        for (const auto& row : LanguageLocaleTable) {
            if (row.languageId == languageId) return row.locale;
        }
    }
    return nullptr;
}

// 20936 is not listed, so the Acp functions refuse it, while the Ansi functions catch it earlier
// through IsGbCodePage.
std::optional<CodePage> CodePageOf(unsigned number)
{
    switch (number) {
    case 932: return CodePage::Cp932;
    case 936: return CodePage::Cp936;
    case 949: return CodePage::Cp949;
    case 1251: return CodePage::Cp1251;
    case 1252: return CodePage::Cp1252;
    case 54936: return CodePage::Gb18030;
    case 65001: return CodePage::Utf8;
    default: return std::nullopt;
    }
}

bool IsGbCodePage(unsigned number)
{
    return number == 936 || number == 20936;
}

// Copies converted wide text into a caller's buffer of `*size` wide
// characters, or only reports the size needed when there is no buffer.
bool StoreWide(const std::string& wide, char* buffer, size_t* size)
{
    const size_t needed = platform::Utf16Length(wide) + 1;
    if (buffer == nullptr) {
        *size = needed;
        return true;
    }
    // Too small a size fails with buffer and *size unchanged; the caller learns the needed size
    // only by calling with a null buffer.
    if (*size < needed) return false;
    std::memcpy(buffer, wide.c_str(), wide.size() + 1);
    *size = needed;
    return true;
}

std::optional<std::string> ToWide(const char* src, const char* locale)
{
    if (src == nullptr) return std::nullopt;
    auto codePage = LocaleCodePage(locale);
    if (!codePage) return std::nullopt;
    return platform::CodePageToUtf8Strict(src, *codePage);
}

std::optional<std::string> ToEightBit(const char* src, const char* locale)
{
    if (src == nullptr) return std::nullopt;
    auto codePage = LocaleCodePage(locale);
    if (!codePage) return std::nullopt;
    return platform::Utf8ToCodePageStrict(src, *codePage);
}

// On failure the caller's string keeps its old content.
bool Assign(const std::optional<std::string>& converted, std::string& out)
{
    if (!converted) return false;
    out = *converted;
    return true;
}

}  // namespace

// Null or empty means UTF-8, whereas an unknown name gives nullopt and so fails the conversion.
// Letter case does not matter.
std::optional<CodePage> LocaleCodePage(const char* locale)
{
    if (locale == nullptr || *locale == '\0') return CodePage::Utf8;
    for (const auto& row : kLocaleCodePages) {
        if (platform::EqualsNoCase(row.locale, locale)) return row.codePage;
    }
    return std::nullopt;
}

// The overloads that take no code page get UTF-8 from here, so they do not reach the GB18030
// branch.
unsigned AnsiCodePage()
{
    return static_cast<unsigned>(CodePage::Utf8);
}

bool ParseStringToWCharArray(const char* src, char* buffer, size_t* size, const char* locale)
{
    if (size == nullptr) return false;
    auto wide = ToWide(src, locale);
    return wide && StoreWide(*wide, buffer, size);
}

bool StringToWString(const char* src, std::string& out, const char* locale)
{
    return Assign(ToWide(src, locale), out);
}

bool StringToWString(const std::string& src, std::string& out, const char* locale)
{
    // Passing c_str() ends the text at its first NUL; anything after an embedded NUL is dropped.
    // The other std::string overloads that forward this way do the same.
    return StringToWString(src.c_str(), out, locale);
}

bool WStringToString(const char* src, std::string& out, const char* locale)
{
    return Assign(ToEightBit(src, locale), out);
}

bool WStringToString(const std::string& src, std::string& out, const char* locale)
{
    return WStringToString(src.c_str(), out, locale);
}

bool StringToWStringByLanguage(const char* src, std::string& out, int32_t languageId)
{
    return StringToWString(src, out, LanguageLocale(languageId));
}

bool StringToWStringByLanguage(const std::string& src, std::string& out, int32_t languageId)
{
    return StringToWString(src.c_str(), out, LanguageLocale(languageId));
}

bool WStringToStringByLanguage(const char* src, std::string& out, int32_t languageId)
{
    return WStringToString(src, out, LanguageLocale(languageId));
}

bool WStringToStringByLanguage(const std::string& src, std::string& out, int32_t languageId)
{
    return WStringToString(src.c_str(), out, LanguageLocale(languageId));
}

bool WCharToAcpString(const char* src, std::string& out)
{
    return WCharToAcpString(src, out, AnsiCodePage());
}

bool WCharToAcpString(const char* src, std::string& out, unsigned ansiCodePage)
{
    auto codePage = CodePageOf(ansiCodePage);
    if (src == nullptr || !codePage) return false;
    // This conversion returns a plain string and has no way to report a character it could not
    // map, so true only means that the arguments were usable.
    out = platform::Utf8ToCodePage(src, *codePage);
    return true;
}

bool AcpStringToWCharArray(const char* src, char* buffer, size_t* size)
{
    return AcpStringToWCharArray(src, buffer, size, AnsiCodePage());
}

bool AcpStringToWCharArray(const char* src, char* buffer, size_t* size, unsigned ansiCodePage)
{
    auto codePage = CodePageOf(ansiCodePage);
    if (src == nullptr || size == nullptr || !codePage) return false;
    return StoreWide(platform::CodePageToUtf8(src, *codePage), buffer, size);
}

bool WCharToAnsiString(const char* src, std::string& out)
{
    return WCharToAnsiString(src, out, AnsiCodePage());
}

bool WCharToAnsiString(const char* src, std::string& out, unsigned ansiCodePage)
{
    // 936 and 20936 take the strict GB18030 path below, where a failed conversion returns false
    // and leaves out alone; other numbers take the Acp path.
    if (!IsGbCodePage(ansiCodePage)) return WCharToAcpString(src, out, ansiCodePage);
    if (src == nullptr) return false;
    return Assign(platform::Utf8ToCodePageStrict(src, CodePage::Gb18030), out);
}

bool AnsiStringToWCharArray(const char* src, char* buffer, size_t* size)
{
    return AnsiStringToWCharArray(src, buffer, size, AnsiCodePage());
}

bool AnsiStringToWCharArray(const char* src, char* buffer, size_t* size, unsigned ansiCodePage)
{
    if (!IsGbCodePage(ansiCodePage)) return AcpStringToWCharArray(src, buffer, size, ansiCodePage);
    if (src == nullptr || size == nullptr) return false;
    auto wide = platform::CodePageToUtf8Strict(src, CodePage::Gb18030);
    return wide && StoreWide(*wide, buffer, size);
}

std::string WStringToUtf8(const std::string& src)
{
    return platform::Utf8ToCodePage(src, CodePage::Utf8);
}

bool StringToNumber(const char* text, int base, uint32_t* unsignedOut, int32_t* signedOut)
{
    if (text == nullptr || (unsignedOut == nullptr && signedOut == nullptr)) return false;
    std::string_view view(text);
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front()))) view.remove_prefix(1);
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back()))) view.remove_suffix(1);
    const std::string cut(view);
    const char* start = cut.c_str();
    char* end = nullptr;
    // The conversion functions set errno on overflow but do not clear it, so an older ERANGE would
    // refuse a good number.
    errno = 0;
    // With both outputs given, only the unsigned one is filled and *signedOut stays untouched.
    if (unsignedOut != nullptr) {
        // strtoull accepts a minus sign and wraps the value, so "-18446744073709551615" would
        // otherwise come back as 1.
        if (cut.starts_with('-')) return false;
        const unsigned long long value = std::strtoull(start, &end, base);
        // The parse is 64 bits wide, so the 32-bit limit needs its own test: 4294967295 passes and
        // 4294967296 is refused.
        if (errno == ERANGE || value > std::numeric_limits<uint32_t>::max()) return false;
        // Refuses text without digits and text with a rest, such as "12x" or "12 3"; outer blanks
        // are already cut.
        if (end == start || *end != '\0') return false;
        *unsignedOut = static_cast<uint32_t>(value);
        return true;
    }
    const long long value = std::strtoll(start, &end, base);
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    if (end == start || *end != '\0') return false;
    *signedOut = static_cast<int32_t>(value);
    return true;
}

std::string ReplaceAll(const std::string& src, std::string_view what, std::string_view with)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (what.empty()) return src;
    std::string out = src;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + with.size())) {
        out.replace(at, what.size(), with);
    }
    return out;
}

std::vector<std::string> SplitCsvLine(const char* buffer, size_t count)
{
    std::vector<std::string> fields;
    if (buffer == nullptr) return fields;
    const std::string_view line(buffer, count);
    std::string field;
    bool quoted = false;
    size_t position = 0;  // in characters (UTF-16 units) of the line
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        const size_t here = position;
        // Continuation bytes add nothing, and a four-byte character counts 2, as its surrogate
        // pair does in UTF-16.
        if ((byte & 0xC0) != 0x80) position += byte >= 0xF0 ? 2 : 1;
        if (byte == '"') {
            // Inside quotes a doubled quote stands for one quote and does not end the quoting. The
            // second is skipped here and still counted in position.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
                ++position;
                continue;
            }
            quoted = !quoted;
            // A quote always toggles the quoting, but its character is dropped only at positions 0
            // to 2, next to a comma or at the end of the line. In ab"c the quote is at 2 and
            // vanishes; in abc"d it is at 3 and stays in the field.
            const bool dropped = here <= 2 || (i > 0 && line[i - 1] == ',') ||
                                 (i + 1 < line.size() && line[i + 1] == ',') || i + 1 == line.size();
            if (!dropped) field += '"';
        } else if (byte == ',' && !quoted) {
            fields.push_back(std::move(field));
            // A moved-from string has unspecified content, so it is cleared before the next field
            // is collected.
            field.clear();
        } else {
            field += line[i];
        }
    }
    // The last field has no comma behind it. An empty line therefore gives one empty field and
    // "a," gives "a" and an empty one, while a null buffer gives no fields.
    fields.push_back(std::move(field));
    return fields;
}
