#pragma once

// The records of the discovery library's search interface, as the program
// hands them over and receives them (private to common/printer_access).

#include <cstdint>

namespace discovery_records {

inline constexpr int kText256 = 768;  // 256 UTF-16 units
inline constexpr int kText65 = 195;
inline constexpr int kText46 = 138;

struct DiscoverSearchParam {
    uint16_t searchType;
    uint16_t flags;            // 0x1: use communityName (bit 0x10000 of the search word)
    char ipaddr[kText256];
    int32_t isEachNotify;
    uint16_t cancelInterval;
    int32_t searchTimeout;
    int32_t ttl;
    const char* communityName;
};

struct DeviceIdKeyValue {
    char* key;
    char* value;
};

struct DeviceIdKeyList {
    DeviceIdKeyValue* entries;
    int32_t count;
};

struct DiscoveredPrinterInfo {
    char deviceName[kText256];
    char serialNumber[kText65];
    char port[kText46];
    char portName2[kText256];
    uint8_t reserved[4];
    int32_t reserved2;
    int32_t isPortType1;
    int32_t portType;
    uint32_t extraValue;
    int32_t searchValue;
    DeviceIdKeyList* deviceIdKeys;
};

using FoundCallback = void (*)(const DiscoveredPrinterInfo* printers, int count, void* userData);
using CancelCallback = void (*)(int kind, int* cancelFlag, void* userData);
using SearchPrinterFn = int(const DiscoverSearchParam*, FoundCallback, CancelCallback, void*);
using ParseDeviceIdFn = int(const DeviceIdKeyList*);

inline constexpr int kDeviceIdDrnqu = 0x20000;

}  // namespace discovery_records
