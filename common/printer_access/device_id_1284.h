#pragma once

#include <map>
#include <string>

// An IEEE 1284 device ID ("KEY:value;" pairs) as a map, with the three
// fields discovery needs. Keys are compared as they stand (case and blanks
// included).
class CDeviceID1284 {
public:
    virtual ~CDeviceID1284() = default;

    // False for a null text. Only segments closed by ";" count; a segment
    // without ":" or with an empty key is skipped; a later key replaces an
    // earlier one.
    bool Parse(const char* text);

    std::string GetModel() const;         // "MODEL", else "MDL"
    std::string GetSerialNumber() const;  // "SERIALNUMBER", else "PSE"
    std::string GetCommandSet() const;    // "COMMAND SET", else "CMD"

    const std::map<std::string, std::string>& Fields() const { return fields_; }

private:
    std::string First(const char* key, const char* alternative) const;

    std::map<std::string, std::string> fields_;
};
