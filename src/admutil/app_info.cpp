#include "src/admutil/app_info.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text.h"

namespace admutil {

namespace {

// A piece is formatted into 2048 units with its NUL.
constexpr size_t kMaxPieceUnits = 2047;
constexpr size_t kMaxLibraryPathUnits = 1023;

// The code points of a UTF-8 text; ill-formed bytes become U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text)
{
    const std::u16string units = platform::Utf8ToUtf16(text);
    std::vector<char32_t> points;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        points.push_back(c);
    }
    return points;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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

// "_xHHHH_" at position i, which a reader would take for an escape.
bool LooksEscaped(const std::vector<char32_t>& name, size_t i)
{
    if (i + 7 > name.size() || name[i] != '_' || name[i + 1] != 'x' || name[i + 6] != '_') return false;
    for (size_t k = i + 2; k < i + 6; ++k) {
        if (!IsHex(name[k])) return false;
    }
    return true;
}

}  // namespace

std::string EscapeXmlText(std::string_view text)
{
    std::string out;
    for (char32_t c : CodePoints(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: AppendUtf8(out, IsXmlChar(c) ? c : 0xFFFD);
        }
    }
    return out;
}

std::string EncodeXmlName(std::string_view name)
{
    const std::vector<char32_t> points = CodePoints(name);
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        const bool allowed = i == 0 ? IsNameStart(c) : IsNameChar(c);
        if (allowed && !LooksEscaped(points, i)) {
            AppendUtf8(out, c);
            continue;
        }
        char escape[16];
        if (c <= 0xFFFF) std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
        else std::snprintf(escape, sizeof escape, "_x%08X_", static_cast<unsigned>(c));
        out += escape;
    }
    return out;
}

AppInfoBuilder::AppInfoBuilder(std::string_view applicationName, std::string_view firstTime,
                               std::string_view version)
{
    const std::string header = "<Application NAME=\"" + EscapeXmlText(applicationName) + "\">";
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
