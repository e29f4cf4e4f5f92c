#include "outside/transport/transport_settings.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"
#include "platform/settings.h"

namespace transport {

namespace {

TransportSettings ReadFrom(const platform::SettingsStore& store)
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
    // One reading of the file, not one per value.
    const std::vector<std::optional<uint32_t>> values =
        store.ReadDwords(platform::Hive::LocalMachine, kSettingsKey, names);
    for (size_t i = 0; i < rules.size(); ++i) {
        if (values[i] && *values[i] >= rules[i].low && *values[i] <= rules[i].high) rules[i].apply(*values[i]);
    }
    return settings;
}

// The settings as last read, with the file they came from.
struct ReadSettings {
    std::filesystem::path file;
    platform::FileStamp stamp;
    TransportSettings settings;
};

}  // namespace

TransportSettings ReadTransportSettings()
{
    // A batch opens a session for every media job; one look at the file
    // tells whether the values read for the last one still hold.
    static std::mutex mutex;
    // Never destroyed: a session may still open while the process ends.
    static auto* last = new std::optional<ReadSettings>;
    const platform::SettingsStore store = platform::SettingsStore::Default();
    const std::filesystem::path& file = store.FileOf(platform::Hive::LocalMachine);
    const platform::FileStamp stamp = platform::StampOf(file);
    {
        std::lock_guard lock(mutex);
        if (*last && (*last)->file == file && (*last)->stamp == stamp) return (*last)->settings;
    }
    const TransportSettings settings = ReadFrom(store);
    // Kept only when the file did not change while it was read.
    if (platform::StampOf(file) == stamp) {
        std::lock_guard lock(mutex);
        *last = ReadSettings{file, stamp, settings};
    }
    return settings;
}

}  // namespace transport
