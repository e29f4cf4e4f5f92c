/*
 * Keeps a discovered printer's texts by number and turns them into the connect record. Items stay
 * raw text until FillConnectInfo parses them, so a bad number shows up there and not in SetItem.
 * Both decimal conversions rest on ReadDecimal, which reports a missing digit and an out-of-range
 * value separately; ParseDecimalPrefix refuses both, and LenientDecimal turns both into 0.
 */
#include "common/printer_access/printer_discover_data.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "common/foundation/string_conversion.h"
#include "platform/text.h"

CPrinterDiscoverData::~CPrinterDiscoverData() = default;

bool CPrinterDiscoverData::SetItem(int index, const std::string& text)
{
    if (index > kDiscoverItemLast) return false;
    items_.emplace(index, text);
    return true;
}

std::string CPrinterDiscoverData::GetItem(int index) const
{
    auto found = items_.find(index);
    return found == items_.end() ? std::string() : found->second;
}

namespace {

// Reads [blanks][sign]digits; false when no digit follows. `overflow` tells
// that the digits left the 32-bit signed range.
bool ReadDecimal(const std::string& text, int64_t* value, bool* overflow)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    int64_t magnitude = 0;
    *overflow = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // The cap keeps the 64-bit product from overflowing however many digits follow: 9999999999
        // exceeds 4294967296 at its tenth digit, is set back to it and stays flagged.
        if (magnitude > int64_t{1} << 32) {
            *overflow = true;
            magnitude = int64_t{1} << 32;
        }
    }
    *value = negative ? -magnitude : magnitude;
    // Catches what the cap lets through: 2147483648 is flagged, while -2147483648 still fits
    // because the sign is applied first.
    if (*value > std::numeric_limits<int32_t>::max() || *value < std::numeric_limits<int32_t>::min())
        *overflow = true;
    return true;
}

}  // namespace

bool ParseDecimalPrefix(const std::string& text, int32_t* out)
{
    int64_t value = 0;
    bool overflow = false;
    if (!ReadDecimal(text, &value, &overflow) || overflow) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

int32_t LenientDecimal(const std::string& text)
{
    int32_t value = 0;
    return ParseDecimalPrefix(text, &value) ? value : 0;
}

bool FillConnectInfo(const CPrinterDiscoverData& data, PrinterConnectInfo* info)
{
    if (info == nullptr) return false;
    info->retryCount = 5;
    info->retryTiming = 5;

    std::string address;
    if (!StringToWString(data.GetItem(kDiscoverItemPort), address)) return false;
    // The record holds 256 UTF-16 units with the terminator.
    if (platform::Utf16Length(address) >= 256 || address.size() >= sizeof info->address) return false;
    std::memcpy(info->address, address.c_str(), address.size() + 1);

    int32_t portType = 0;
    // On failure the retry pair and address are already written, so callers may use the record
    // only after true.
    if (!ParseDecimalPrefix(data.GetItem(kDiscoverItemPortType), &portType)) return false;
    info->portTypeWord = static_cast<uint32_t>(portType) | data.GetFlags();
    // Unlike the port type, a missing or unreadable number becomes 0 here and does not fail the
    // call.
    info->value3 = LenientDecimal(data.GetItem(kDiscoverItemFirstNumber));
    info->value4 = LenientDecimal(data.GetItem(kDiscoverItemSecondNumber));
    return true;
}
