#pragma once

// Conversions between the program's "wide" texts and "8-bit" texts, and a
// few small text utilities.
//
// Both kinds of text are UTF-8 `std::string`s inside the program. What a
// conversion changes is the character set of the 8-bit side: a runtime
// locale ("ja" stores CP932 bytes, "zh-cn" CP936, "ko" CP949), the ANSI code
// page, or UTF-8 for the user's default locale. The locale conversions are
// strict (a character the 8-bit side cannot hold fails the conversion, as
// the C runtime's wcstombs does); the ANSI ones replace what they cannot
// convert, except under the GB18030 rule.
//
// Wide buffers: a caller's buffer of N wide characters is a `char` array of
// 3 × N bytes (as in the records), and every size in characters counts
// UTF-16 units including the terminator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/file_name_substitution.h"  // SubstituteChars
#include "platform/text.h"

// Bytes of a caller's wide buffer per wide character.
inline constexpr size_t kWideCharBytes = 3;

struct LanguageLocaleRow {
    int32_t languageId;
    const char* locale;
};
// UI language id -> runtime locale name. Only ids 0, 7 and 8 are consulted;
// every other language converts in the user's default locale.
extern const std::array<LanguageLocaleRow, 10> LanguageLocaleTable;

// The code page of a runtime locale name; null or "" is the user's default
// locale (UTF-8). nullopt for a name the runtime does not know.
std::optional<platform::CodePage> LocaleCodePage(const char* locale);

// The ANSI code page of the system (GetACP). UTF-8 on this platform.
unsigned AnsiCodePage();

// --- through a runtime locale -------------------------------------------------
bool ParseStringToWCharArray(const char* src, char* buffer, size_t* size, const char* locale = nullptr);
bool StringToWString(const char* src, std::string& out, const char* locale = nullptr);
bool StringToWString(const std::string& src, std::string& out, const char* locale = nullptr);
bool WStringToString(const char* src, std::string& out, const char* locale = nullptr);
bool WStringToString(const std::string& src, std::string& out, const char* locale = nullptr);
bool StringToWStringByLanguage(const char* src, std::string& out, int32_t languageId);
bool StringToWStringByLanguage(const std::string& src, std::string& out, int32_t languageId);
bool WStringToStringByLanguage(const char* src, std::string& out, int32_t languageId);
bool WStringToStringByLanguage(const std::string& src, std::string& out, int32_t languageId);

// --- through the ANSI code page ------------------------------------------------
// The forms with a code page argument take that number as the ANSI code page;
// the others use AnsiCodePage(). An unknown code page fails.
bool WCharToAcpString(const char* src, std::string& out);
bool WCharToAcpString(const char* src, std::string& out, unsigned ansiCodePage);
bool AcpStringToWCharArray(const char* src, char* buffer, size_t* size);
bool AcpStringToWCharArray(const char* src, char* buffer, size_t* size, unsigned ansiCodePage);
// GB18030 rule: under code page 936 or 20936 the text is converted as
// GB18030 and an invalid character fails the conversion.
bool WCharToAnsiString(const char* src, std::string& out);
bool WCharToAnsiString(const char* src, std::string& out, unsigned ansiCodePage);
bool AnsiStringToWCharArray(const char* src, char* buffer, size_t* size);
bool AnsiStringToWCharArray(const char* src, char* buffer, size_t* size, unsigned ansiCodePage);

// Wide text -> UTF-8; what is no character becomes U+FFFD.
std::string WStringToUtf8(const std::string& src);

// --- utilities -----------------------------------------------------------------
// One whole number in `base`, blanks around it allowed. Numbers have the
// Windows widths (32 bits). With `unsignedOut` a leading "-" is refused and
// the value must fit 32 bits unsigned; otherwise it must fit 32 bits signed
// and goes to `signedOut`. False (nothing stored) for anything else.
bool StringToNumber(const char* text, int base, uint32_t* unsignedOut, int32_t* signedOut);

// Every occurrence of `what` replaced by `with`; inserted text is not searched
// again. An empty `what` leaves the text as it is.
std::string ReplaceAll(const std::string& src, std::string_view what, std::string_view with);

// Splits `count` bytes at the commas outside double quotes. Inside quotes a
// doubled quote is one quote character. A quote that opens or closes a
// quoted part is dropped where it stands at character 0, 1 or 2 of the line,
// next to a comma or at the end; elsewhere it is kept as a character. Always
// at least one field; a null buffer gives none.
std::vector<std::string> SplitCsvLine(const char* buffer, size_t count);
