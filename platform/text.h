#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text inside the system is UTF-8. These convert at the edges: UTF-16 where
// bytes of a file are UTF-16 or a length is counted in UTF-16 units, and the
// legacy Windows code pages where a byte count in that code page matters.

// Ill-formed input becomes U+FFFD, one per maximal ill-formed subpart.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// UTF-16 units the text takes (2 for characters above U+FFFF).
size_t Utf16Length(std::string_view utf8);
bool IsValidUtf8(std::string_view text);
// The longest prefix of at most `maxBytes` bytes that ends on a character
// boundary.
std::string_view Utf8PrefixByBytes(std::string_view utf8, size_t maxBytes);
// The longest prefix of at most `maxUnits` UTF-16 units that ends on a
// character boundary (a text that fits comes back unchanged).
std::string Utf8PrefixByUtf16Units(std::string_view utf8, size_t maxUnits);

enum class CodePage : unsigned {
    Cp932 = 932,       // Japanese (Shift_JIS, Windows variant)
    Cp936 = 936,       // Simplified Chinese (GBK)
    Cp949 = 949,       // Korean
    Cp1251 = 1251,     // Cyrillic
    Cp1252 = 1252,     // Western
    Gb18030 = 54936,   // Simplified Chinese, full
    Utf8 = 65001,
};

// Like WideCharToMultiByte without flags: characters the code page lacks
// become '?', and `lossy` (when given) tells whether that happened.
std::string Utf8ToCodePage(std::string_view utf8, CodePage codePage, bool* lossy = nullptr);
// Like MultiByteToWideChar without flags: invalid bytes become U+FFFD.
std::string CodePageToUtf8(std::string_view bytes, CodePage codePage, bool* lossy = nullptr);
// Strict forms: nullopt when any character or byte does not convert.
std::optional<std::string> Utf8ToCodePageStrict(std::string_view utf8, CodePage codePage);
std::optional<std::string> CodePageToUtf8Strict(std::string_view bytes, CodePage codePage);

}  // namespace platform
