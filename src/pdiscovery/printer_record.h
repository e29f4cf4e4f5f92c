#pragma once

// Filling and tracing the DiscoveredPrinterInfo records of both back-ends.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "src/pdiscovery/qunbclPDiscovery.h"

namespace pdiscovery {

// Copies the text into a field of N/3 UTF-16 units; false, leaving the
// field as it was, when the text and its NUL do not fit.
template <size_t N>
bool CopyToField(std::string_view text, char (&field)[N])
{
    static_assert(N % 3 == 0, "a text field holds 3 bytes per UTF-16 unit");
    if (platform::Utf16Length(text) >= N / 3 || text.size() >= N) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// The "Searched Printer Info" lines of one printer.
void LogPrinterInfo(const DiscoveredPrinterInfo& info, const std::string& deviceId);

}  // namespace pdiscovery
