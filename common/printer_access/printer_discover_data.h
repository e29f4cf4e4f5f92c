#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "src/shared/printer_connect_info.h"

// Items of a discovered printer.
inline constexpr int kDiscoverItemDeviceName = 0;
inline constexpr int kDiscoverItemSerialNumber = 1;
inline constexpr int kDiscoverItemPort = 2;  // network address, or the port name
inline constexpr int kDiscoverItemPortType = 5;
inline constexpr int kDiscoverItemFirstNumber = 6;
inline constexpr int kDiscoverItemSecondNumber = 7;
inline constexpr int kDiscoverItemLast = 7;

// The only flag the program sets: the printer's device ID lists the
// "DRNQu" command extension, which changes the service libraries'
// pre-check for USB ports.
inline constexpr uint32_t kDiscoverFlagUsbAsOthers = CONNECT_FLAG_USB_AS_OTHERS;

// One printer as discovery, the selection dialogs or the batch mode found
// it: numbered texts (UTF-8) and a flag word. A plain value.
class CPrinterDiscoverData {
public:
    CPrinterDiscoverData() = default;
    CPrinterDiscoverData(const CPrinterDiscoverData&) = default;
    CPrinterDiscoverData& operator=(const CPrinterDiscoverData&) = default;
    virtual ~CPrinterDiscoverData();

    virtual void SetFlags(uint32_t flags) { flags_ = flags; }
    virtual uint32_t GetFlags() const { return flags_; }

    // False for an index above 7. An item keeps its first text: setting it
    // again succeeds and changes nothing.
    bool SetItem(int index, const std::string& text);
    // Empty when the item is absent.
    std::string GetItem(int index) const;

    const std::map<int32_t, std::string>& Items() const { return items_; }

private:
    std::map<int32_t, std::string> items_;
    uint32_t flags_ = 0;
};

// Fills a zeroed connect record from the printer's items: the retry pair
// (5, 5), the address (at most 255 UTF-16 units), the port type OR the
// flag word, and the two discovery numbers. False when the address is too
// long or not text, or the port type is missing or no 32-bit number.
bool FillConnectInfo(const CPrinterDiscoverData& data, PrinterConnectInfo* info);

// The decimal conversion of the C runtime: leading blanks and a sign, digits
// up to the first other character. Strict: false when no digit starts the
// text or the number leaves the 32-bit range. Lenient: 0 then.
bool ParseDecimalPrefix(const std::string& text, int32_t* out);
int32_t LenientDecimal(const std::string& text);
