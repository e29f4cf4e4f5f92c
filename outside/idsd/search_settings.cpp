#include "outside/idsd/search_settings.h"

#include <string_view>

#include "platform/settings.h"

namespace idsd {

namespace {

// The pieces of a comma-separated list without blanks around them. A value
// that names no target turns the family's whole-network search off: a
// machine kept off a network (or a test kept on loopback) says so with an
// empty list, while an absent value keeps the default.
void ReadTargets(const platform::SettingsStore& store, const char* name, std::vector<std::string>& targets)
{
    auto value = store.ReadString(platform::Hive::LocalMachine, kSettingsKey, name);
    if (!value) return;
    std::vector<std::string> pieces;
    std::string_view rest = *value;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (!piece.empty()) pieces.emplace_back(piece);
    }
    targets = std::move(pieces);
}

}  // namespace

SearchSettings ReadSearchSettings()
{
    SearchSettings settings;
    const platform::SettingsStore store = platform::SettingsStore::Default();
    if (auto port = store.ReadDword(platform::Hive::LocalMachine, kSettingsKey, "Port"); port && *port >= 1 &&
        *port <= 65535)
        settings.port = static_cast<uint16_t>(*port);
    ReadTargets(store, "IPv4Targets", settings.ipv4Targets);
    ReadTargets(store, "IPv6Targets", settings.ipv6Targets);
    return settings;
}

std::optional<std::string> ReadSettingsCommunity()
{
    auto value = platform::SettingsStore::Default().ReadString(platform::Hive::LocalMachine, kSettingsKey,
                                                               "Community");
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace idsd
