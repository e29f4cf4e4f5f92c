/*
 * Splits a device ID text at its semicolons into fields_, from which the getters then look up a
 * key and, failing that, its alternative.
 */
#include "common/printer_access/device_id_1284.h"

#include <string_view>

bool CDeviceID1284::Parse(const char* text)
{
    if (text == nullptr) return false;
    fields_.clear();
    std::string_view rest(text);
    // "MDL:A1;CMD:;xx;PSE:7" gives MDL "A1" and an empty CMD; xx has no colon and PSE no closing
    // semicolon.
    for (size_t end = rest.find(';'); end != std::string_view::npos; end = rest.find(';')) {
        const std::string_view segment = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const size_t colon = segment.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        fields_[std::string(segment.substr(0, colon))] = std::string(segment.substr(colon + 1));
    }
    return true;
}

std::string CDeviceID1284::First(const char* key, const char* alternative) const
{
    // Presence decides, not content: a first key stored with an empty value still hides the
    // alternative.
    if (auto found = fields_.find(key); found != fields_.end()) return found->second;
    if (auto found = fields_.find(alternative); found != fields_.end()) return found->second;
    return {};
}

std::string CDeviceID1284::GetModel() const { return First("MODEL", "MDL"); }
std::string CDeviceID1284::GetSerialNumber() const { return First("SERIALNUMBER", "PSE"); }
std::string CDeviceID1284::GetCommandSet() const { return First("COMMAND SET", "CMD"); }
