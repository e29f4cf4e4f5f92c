/*
 * Decodes a fixed-width prefix into a record: two decimal digits of type, two of version, four
 * hexadecimal digits of USB id, then optionally two decimal digits each of format version and link
 * group. The overload for MINIPOP_INFO does the parsing; the extended one runs it on a temporary
 * and copies the fields over. Parsed numbers wait in locals until each field has passed, so a
 * failed call leaves the plain record's numbers untouched. ReplaceAllText stands apart and shares
 * no state with them.
 */
#include "src/quibmedia/minipop_info.h"

#include <cstring>
#include <new>

#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace minipop {

namespace {

// Characters [start, start + count) of the prefix, cut short at its end;
// empty when it starts behind the end.
std::string Piece(std::string_view prefix, size_t start, size_t count)
{
    // substr throws std::out_of_range for a start behind the end, so a short prefix has to be
    // caught here.
    if (start >= prefix.size()) return {};
    return std::string(prefix.substr(start, count));
}

bool ParseField(std::string_view prefix, size_t start, size_t count, int base, const char* failure, uint32_t& out)
{
    if (admbase::string10_to_uint32(Piece(prefix, start, count).c_str(), base, &out)) return true;
    COMLIB_LOG(L'e', 1, "%s", failure);
    return false;
}

}  // namespace

int ConvertPrefixToMiniPopInfo(const char* text, MINIPOP_INFO* record)
{
    if (record == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return 6;
    }
    record->miniPopPrefix = nullptr;
    if (text == nullptr) {
        COMLIB_LOG(L'e', 1, "fail parse prefix");
        return 1;
    }
    const std::string_view prefix(text);
    char* copy = new (std::nothrow) char[prefix.size() + 1];
    if (copy == nullptr) {
        COMLIB_LOG(L'e', 7, "fail memory allocation prefix");
        return 7;
    }
    std::memcpy(copy, prefix.data(), prefix.size() + 1);

    uint32_t type = 0, version = 0, usbId = 0, formatVersion = 0, group = 0;
    // The first field that fails ends the chain, so one message is logged. "0102A1B20304" gives
    // type 1, version 2, usbId 0xA1B2 (41394), format version 3 and group 4.
    bool parsed = ParseField(prefix, 0, 2, 10, "fail parse type", type) &&
                  ParseField(prefix, 2, 2, 10, "fail parse minipopVersion", version) &&
                  ParseField(prefix, 4, 4, 16, "fail parse usbId", usbId);
    if (parsed) {
        // A missing optional field keeps its 0 and is no failure; a lone ninth character is
        // ignored.
        if (prefix.size() < 10) {
            COMLIB_LOG(L'd', 0, "minipopFormatVersion is empty");
        } else {
            parsed = ParseField(prefix, 8, 2, 10, "fail parse minipopFormatVersion", formatVersion);
        }
    }
    if (parsed) {
        if (prefix.size() < 12) {
            COMLIB_LOG(L'd', 0, "calibLinkGroup is empty");
        } else {
            parsed = ParseField(prefix, 10, 2, 10, "fail parse calibLinkGroup", group);
        }
    }
    if (!parsed) {
        delete[] copy;
        return 1;
    }
    record->type = static_cast<uint8_t>(type);
    record->minipopVersion = static_cast<uint8_t>(version);
    record->usbId = static_cast<uint16_t>(usbId);
    record->minipopFormatVersion = static_cast<uint16_t>(formatVersion);
    record->calibLinkGroup = static_cast<uint8_t>(group);
    record->miniPopPrefix = copy;
    return 0;
}

int ConvertPrefixToMiniPopInfo(const char* text, MINIPOP_INFO_EX* record)
{
    if (record == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return 6;
    }
    MINIPOP_INFO info{};
    // On failure the temporary's zeros and null pointer are still copied, so the extended record
    // loses its old numbers.
    const int result = ConvertPrefixToMiniPopInfo(text, &info);
    record->type = info.type;
    record->minipopVersion = info.minipopVersion;
    record->usbId = info.usbId;
    record->minipopFormatVersion = info.minipopFormatVersion;
    record->miniPopPrefix = info.miniPopPrefix;
    record->calibLinkGroup = info.calibLinkGroup;
    return result;
}

std::string ReplaceAllText(std::string_view text, std::string_view search, std::string_view replacement)
{
    std::string result;
    // An empty search would match at the same place for ever.
    if (search.empty()) return std::string(text);
    size_t from = 0;
    while (true) {
        const size_t at = text.find(search, from);
        if (at == std::string_view::npos) break;
        result.append(text.substr(from, at - from)).append(replacement);
        from = at + search.size();
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace minipop
