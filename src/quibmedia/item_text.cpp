// Code-page conversions of the string items. Code page 1252 keeps the
// Windows mapping of all 256 bytes (platform text), and the default
// multibyte code page is UTF-8 on this system.
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/text.h"
#include "src/quibmedia/data_item.h"
#include "src/quibmedia/text_compare.h"
#include "src/shared/comlib_log.h"

namespace dataitem {

namespace {

constexpr unsigned kCodePage1252 = 1252;
constexpr unsigned kCodePageUtf8 = 65001;

// Code page 0, the default one, is taken as UTF-8. An unlisted page gives nullopt, which makes
// both conversions below return 0.
std::optional<platform::CodePage> ToPlatform(unsigned codePage)
{
    switch (codePage) {
    case kCodePage1252: return platform::CodePage::Cp1252;
    case 0:
    case kCodePageUtf8: return platform::CodePage::Utf8;
    default: return std::nullopt;
    }
}

}  // namespace

// Null and unknown encodings give 0, which the conversions then treat as UTF-8.
unsigned EncodingToCodePage(const char* encoding)
{
    if (encoding == nullptr) return 0;
    if (mediatext::EqualIgnoringCase(encoding, "ascii")) return kCodePage1252;
    if (mediatext::EqualIgnoringCase(encoding, "utf-8")) return kCodePageUtf8;
    return 0;
}

// Returns the number of UTF-16 units, or 0 on failure with out unchanged.
int MultiByteToWide(const char* bytes, int byteCount, unsigned codePage, std::string& out)
{
    const auto page = ToPlatform(codePage);
    if (bytes == nullptr || byteCount <= 0 || !page) return 0;
    std::string text = platform::CodePageToUtf8(std::string_view(bytes, static_cast<size_t>(byteCount)), *page);
    // Counted before the cut at the first NUL, so the result can exceed what out holds: the four
    // bytes A, B, NUL, C in code page 1252 return 4 and leave "AB".
    const size_t units = platform::Utf16Length(text);
    if (units == 0 || units > INT_MAX) return 0;
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    out = std::move(text);
    return static_cast<int>(units);
}

// Here length counts bytes of the UTF-8 text, and the result counts bytes in the target code page.
int WideToMultiByte(const char* text, int length, unsigned codePage, std::string& out)
{
    if (text == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return 0;
    }
    const auto page = ToPlatform(codePage);
    std::string bytes;
    if (length > 0 && page) bytes = platform::Utf8ToCodePage(std::string_view(text, static_cast<size_t>(length)), *page);
    // A length of 0 or less and an unlisted code page leave bytes empty, so they end here too.
    if (bytes.empty() || bytes.size() > INT_MAX) {
        COMLIB_LOG(L'e', EINVAL, "failed to get the buffer size for the conversion. wcsLength[%d] codepage[%u]",
                   length, codePage);
        return 0;
    }
    // Taken before the cut, as in MultiByteToWide.
    const int produced = static_cast<int>(bytes.size());
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    out = std::move(bytes);
    return produced;
}

}  // namespace dataitem
