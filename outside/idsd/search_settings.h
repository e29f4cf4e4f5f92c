#pragma once

// The search library's settings: machine values under
// "Software\Oxlen\Tavolin\Discovery", read at every search.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace idsd {

inline constexpr const char* kSettingsKey = "Software\\Oxlen\\Tavolin\\Discovery";
inline constexpr const char* kDefaultCommunity = "public";

struct SearchSettings {
    uint16_t port = 161;                                     // "Port"
    // "IPv4Targets" and "IPv6Targets", comma-separated; absent: the
    // default, set but naming no target: no whole-network search of that
    // family.
    std::vector<std::string> ipv4Targets{"255.255.255.255"};
    std::vector<std::string> ipv6Targets{"ff02::1"};
};

SearchSettings ReadSearchSettings();

// "Community"; nullopt when the value is absent or empty.
std::optional<std::string> ReadSettingsCommunity();

}  // namespace idsd
