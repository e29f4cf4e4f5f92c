/*
 * Builds one XML element as text and hands such text to a function found in a shared library.
 * Strings are converted from UTF-8 to UTF-16 and walked by code point, because the size limits
 * count UTF-16 units. The AppInfoBuilder constructor writes the opening tag and two header pieces,
 * AddCount and AddText append items through AddPiece, and Finish closes the element or reports
 * that the header failed. UsageLogLibrary is independent of the builder: until its Load has
 * succeeded, Send returns false.
 */
#include "src/admutil/app_info.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text.h"

namespace admutil {

namespace {

// A piece is formatted into 2048 units with its NUL.
constexpr size_t kMaxPieceUnits = 2047;
constexpr size_t kMaxLibraryPathUnits = 1023;

// The code point that starts at unit i (a surrogate pair is one), and how
// many units it takes. The text comes from Utf8ToUtf16, so every surrogate
// is paired.
char32_t CodePointAt(const std::u16string& units, size_t i, size_t& length)
{
    // A pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    const char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
        length = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    length = 1;
    return c;
}

void AppendAscii(std::u16string& out, const char* text)
{
    while (*text != '\0') out += static_cast<char16_t>(*text++);
}

// The characters of XML 1.0.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// NameStartChar of XML 1.0 (fifth edition), without ":" so that no name
// reads as a namespace prefix.
bool IsNameStart(char32_t c)
{
    // The gaps are deliberate parts of the standard's ranges: 0xD7 and 0xF7 are the multiplication
    // and division signs, 0x37E the Greek question mark. Digits, "-" and "." are accepted only
    // after the first character, by IsNameChar.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsHex(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at unit i, which a reader would take for an escape.
bool LooksEscaped(const std::u16string& name, size_t i)
{
    // The size test has to come first: it guarantees that units i to i + 6 exist before they are
    // read.
    if (i + 7 > name.size() || name[i] != u'_' || name[i + 1] != u'x' || name[i + 6] != u'_') return false;
    for (size_t k = i + 2; k < i + 6; ++k) {
        if (!IsHex(name[k])) return false;
    }
    return true;
}

}  // namespace

std::string EscapeXmlText(std::string_view text)
{
    const std::u16string units = platform::Utf8ToUtf16(text);
    std::u16string out;
    // The starting value of length is never used for a step: CodePointAt sets it before the loop
    // adds it to i.
    for (size_t i = 0, length = 1; i < units.size(); i += length) {
        const char32_t c = CodePointAt(units, i, length);
        switch (c) {
        // The result goes into a separate string, so the "&" of an entity written here is not
        // escaped again.
        case '&': AppendAscii(out, "&amp;"); break;
        case '<': AppendAscii(out, "&lt;"); break;
        case '>': AppendAscii(out, "&gt;"); break;
        case '"': AppendAscii(out, "&quot;"); break;
        case '\'': AppendAscii(out, "&apos;"); break;
        default:
            if (IsXmlChar(c)) out.append(units, i, length);
            else out += u'\uFFFD';
        }
    }
    return platform::Utf16ToUtf8(out);
}

std::string EncodeXmlName(std::string_view name)
{
    const std::u16string units = platform::Utf8ToUtf16(name);
    std::u16string out;
    for (size_t i = 0, length = 1; i < units.size(); i += length) {
        const char32_t c = CodePointAt(units, i, length);
        // The first character follows the stricter rule: "3D" becomes "_x0033_D", while "D3" stays
        // as it is.
        const bool allowed = i == 0 ? IsNameStart(c) : IsNameChar(c);
        // Escaping the underscore keeps a literal name distinct from an escape: "_x0041_" is
        // written "_x005F_x0041_", which decodes to the original text.
        if (allowed && !LooksEscaped(units, i)) {
            out.append(units, i, length);
            continue;
        }
        // The longest escape, "_x0010FFFF_", takes 11 characters and the NUL, so 16 bytes are
        // enough.
        char escape[16];
        if (c <= 0xFFFF) std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
        else std::snprintf(escape, sizeof escape, "_x%08X_", static_cast<unsigned>(c));
        AppendAscii(out, escape);
    }
    return platform::Utf16ToUtf8(out);
}

AppInfoBuilder::AppInfoBuilder(std::string_view applicationName, std::string_view firstTime,
                               std::string_view version)
{
    const std::string header = "<Application NAME=\"" + EscapeXmlText(applicationName) + "\">";
    // On failure text_ stays empty and failed_ makes AddPiece refuse everything that follows.
    if (platform::Utf16Length(header) > kMaxPieceUnits) {
        failed_ = true;
        return;
    }
    text_ = header;
    if (!AddPiece("FirstTime", EscapeXmlText(firstTime)) || !AddPiece("Version", EscapeXmlText(version)))
        failed_ = true;
}

bool AppInfoBuilder::AddPiece(std::string_view name, const std::string& escapedValue)
{
    // The limit covers both tags and the escaped value. "<Print></Print>" takes 15 units, which
    // leaves 2032 for the value, and an "&" in it uses five of them. An oversized piece is left
    // out whole, since cutting it could split a tag or an entity.
    if (failed_ || name.empty()) return false;
    const std::string element = EncodeXmlName(name);
    std::string piece = "<" + element + ">" + escapedValue + "</" + element + ">";
    if (platform::Utf16Length(piece) > kMaxPieceUnits) return false;
    text_ += piece;
    return true;
}

void AppInfoBuilder::AddCount(std::string_view name, uint64_t count)
{
    char digits[24];
    // Four digits are a minimum, not a limit: 10 gives "000A" and 65536 gives "10000". A 64-bit
    // count needs at most 16 digits, and hex digits need no XML escaping.
    std::snprintf(digits, sizeof digits, "%04" PRIX64, count);
    AddPiece(name, digits);
}

void AppInfoBuilder::AddText(std::string_view name, std::string_view value)
{
    AddPiece(name, EscapeXmlText(value));
}

std::optional<std::string> AppInfoBuilder::Finish() const
{
    if (failed_) return std::nullopt;
    return text_ + "</Application>";
}

bool UsageLogLibrary::Load(const platform::SettingsStore& registry)
{
    auto path = registry.ReadString(platform::Hive::LocalMachine, USAGE_LOG_REGISTRY_KEY, USAGE_LOG_REGISTRY_VALUE);
    // Only a full path: a bare name would make the loader search for it.
    if (!path || path->empty() || platform::Utf16Length(*path) > kMaxLibraryPathUnits ||
        !std::filesystem::path(*path).is_absolute())
        return false;
    // The library and its function are resolved in locals first, so a failed Load leaves an
    // earlier binding in place. write_ points into the library held by library_, so the two must
    // be replaced together.
    platform::DynamicLibrary library;
    if (!library.Load(*path)) return false;
    auto write = library.Function<int(const char*, const char*, const char*)>(USAGE_LOG_FUNCTION);
    if (write == nullptr) return false;
    library_ = std::move(library);
    write_ = write;
    return true;
}

bool UsageLogLibrary::Send(const std::string& name, const std::string& name2, const std::string& xml) const
{
    return write_ != nullptr && write_(name.c_str(), name2.c_str(), xml.c_str()) != 0;
}

}  // namespace admutil
