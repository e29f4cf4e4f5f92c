#include "outside/transport/transport_settings.h"

#include <functional>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace transport {

TransportSettings ReadTransportSettings()
{
    TransportSettings settings;
    using Ms = TransportSettings::Milliseconds;
    constexpr uint32_t kDay = 24u * 3600u * 1000u;
    // A value out of its range keeps the default.
    struct Rule {
        std::string_view name;
        uint32_t low;
        uint32_t high;
        std::function<void(uint32_t)> apply;
    };
    const std::vector<Rule> rules = {
        {"Port", 1, 65535, [&](uint32_t v) { settings.port = static_cast<uint16_t>(v); }},
        {"ConnectTimeoutMs", 1, kDay, [&](uint32_t v) { settings.connectTimeout = Ms(v); }},
        {"AnswerTimeoutMs", 1, kDay, [&](uint32_t v) { settings.answerTimeout = Ms(v); }},
        {"DataTimeoutMs", 1, kDay, [&](uint32_t v) { settings.dataTimeout = Ms(v); }},
        {"MaxDocumentBytes", 1, 1u << 30, [&](uint32_t v) { settings.maxDocumentBytes = v; }},
        {"MaxDataBytes", 0, UINT32_MAX, [&](uint32_t v) { settings.maxDataBytes = v; }},
        {"StatusRepeatCount", 0, 1000000, [&](uint32_t v) { settings.statusRepeatCount = v; }},
        {"StatusReportIntervalMs", 1, kDay, [&](uint32_t v) { settings.statusReportInterval = Ms(v); }},
        {"DeviceResyncMs", 1, 60000, [&](uint32_t v) { settings.deviceResync = Ms(v); }},
        {"ExchangeTimeoutMs", 1, kDay, [&](uint32_t v) { settings.exchangeLimit = Ms(v); }},
    };
    std::vector<std::string_view> names;
    for (const Rule& rule : rules) names.push_back(rule.name);
    // Read for every exchange: one reading of the file, not one per value.
    const std::vector<std::optional<uint32_t>> values =
        platform::SettingsStore::Default().ReadDwords(platform::Hive::LocalMachine, kSettingsKey, names);
    for (size_t i = 0; i < rules.size(); ++i) {
        if (values[i] && *values[i] >= rules[i].low && *values[i] <= rules[i].high) rules[i].apply(*values[i]);
    }
    return settings;
}

}  // namespace transport
