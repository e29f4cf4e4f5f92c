/*
 * Builds the address of the online manual from a base address and a list of query items, then
 * hands it to the desktop to open. StartWebManual is the entry: BuildWebManualUrl checks the
 * arguments and joins the encoded items, and the launcher is reached only when that gave an
 * address.
 */
#include "src/admutil/web_manual.h"

#include "platform/profile.h"
#include "src/admutil/language.h"
#include "src/shared/comlib_log.h"

namespace admutil {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool IsWebAddress(std::string_view url)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (url.size() > scheme.size() && platform::EqualsNoCase(url.substr(0, scheme.size()), scheme)) return true;
    }
    return false;
}

}  // namespace

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned because a negative char would give a negative index into
    // kHex. The two bytes C3 A9 come out as "%C3%A9".
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string EncodeQueryItem(std::string_view item)
{
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) return PercentEncode(item);
    // Only the first "=" stays as it is; "Q=a=b" becomes "Q=a%3Db".
    return PercentEncode(item.substr(0, equals)) + "=" + PercentEncode(item.substr(equals + 1));
}

std::optional<std::string> BuildWebManualUrl(const char* baseUrl, const char* separator, const char* first,
                                             const char* text, const char* second, LANGID lang, const char* third,
                                             const char* fourth)
{
    if (baseUrl == nullptr || separator == nullptr || first == nullptr || second == nullptr || third == nullptr ||
        fourth == nullptr) {
        COMLIB_LOG(L'e', AU_E_PARAM, "StartWebManual received NULL pointer [%p,%p,%p,%p,%p,%p].",
                   static_cast<const void*>(baseUrl), static_cast<const void*>(separator),
                   static_cast<const void*>(first), static_cast<const void*>(second),
                   static_cast<const void*>(third), static_cast<const void*>(fourth));
        return std::nullopt;
    }
    // The desktop opens whatever it is handed, files and programs included;
    // only a web address may reach it.
    if (!IsWebAddress(baseUrl)) {
        COMLIB_LOG(L'e', AU_E_PARAM, "StartWebManual refused [%s]: not an http or https address.", baseUrl);
        return std::nullopt;
    }
    // baseUrl and separator go in unencoded, so the base must already end with whatever introduces
    // the query. With separator "&", null text, items A=1, B=2, C=3 and D=4 and Japanese, the part
    // after the base is "A=1&OSV=W&B=2&LNG=JP&C=3&D=4".
    std::string url = baseUrl;
    url += EncodeQueryItem(first);
    url += separator;
    // A null text leaves out its separator too, while an empty one still adds a separator.
    if (text != nullptr) {
        url += EncodeQueryItem(text);
        url += separator;
    }
    url += "OSV=W";
    url += separator;
    url += EncodeQueryItem(second);
    url += separator;
    url += "LNG=";
    url += GetManualLanguageCode(lang);
    url += separator;
    url += EncodeQueryItem(third);
    url += separator;
    url += EncodeQueryItem(fourth);
    return url;
}

int StartWebManual(platform::ProcessLauncher& launcher, const char* baseUrl, const char* separator,
                   const char* first, const char* text, const char* second, LANGID lang, const char* third,
                   const char* fourth)
{
    std::optional<std::string> url;
    // Running out of memory while the address is built is reported as 0, like a refused address.
    try {
        url = BuildWebManualUrl(baseUrl, separator, first, text, second, lang, third, fourth);
    } catch (const std::bad_alloc&) {
        COMLIB_LOG(L'e', 0, "memory allocation error.");
        return 0;
    }
    if (!url || url->empty()) return 0;
    const auto started = platform::OpenWithDesktop(*url, launcher);
    if (!started.started) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(started.error), "ShellExecute(open) in StartWebManual failed.");
        return 0;
    }
    return 1;
}

}  // namespace admutil
