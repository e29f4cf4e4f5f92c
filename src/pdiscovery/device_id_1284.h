#pragma once

// IEEE 1284 device IDs: "key:value;" fields, the model, serial number and
// command set they name, and the key list handed to callers.

#include <map>
#include <string>

#include "src/pdiscovery/qunbclPDiscovery.h"

namespace pdiscovery {

// Orders keys by their UTF-16 code units, as the key list is ordered.
struct Utf16KeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using DeviceIdMap = std::map<std::string, std::string, Utf16KeyLess>;

class CDeviceID1284 {
public:
    virtual ~CDeviceID1284() = default;

    // Fields end at ";" (text after the last one is ignored); the key is the
    // text before the first ":" and must not be empty; nothing is trimmed;
    // a repeated key keeps its last value. A null text gives no fields.
    void Parse(const char* text);

    std::string GetModel() const;         // "MODEL", else "MDL"
    std::string GetSerialNumber() const;  // "SERIALNUMBER", else "PSE"
    std::string GetCommandSet() const;    // "COMMAND SET", else "CMD"
    // The command set lists "ULVO" in any case (pieces between commas, not
    // trimmed).
    bool IsUlvoPrinter() const;

    const DeviceIdMap& Fields() const { return map_; }

private:
    std::string ValueOf(const char* key, const char* fallbackKey) const;

    DeviceIdMap map_;
};

// Null when the map is empty or memory runs out.
DeviceIdKeyList* BuildDeviceIdKeyList(const DeviceIdMap& map);
// Frees the list and sets *list to null; null and a null list are accepted.
void FreeDeviceIdKeyList(DeviceIdKeyList** list);

// The bits of PDParseDeviceId.
int ParseDeviceIdFlags(const DeviceIdKeyList* list);

}  // namespace pdiscovery
