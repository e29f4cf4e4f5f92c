#include "outside/transport/transport_settings.h"

#include "platform/settings.h"

namespace transport {

namespace {

template <class Apply>
void ReadDword(const platform::SettingsStore& store, const char* name, uint32_t low, uint32_t high, Apply apply)
{
    if (auto value = store.ReadDword(platform::Hive::LocalMachine, kSettingsKey, name);
        value && *value >= low && *value <= high)
        apply(*value);
}

}  // namespace

TransportSettings ReadTransportSettings()
{
    TransportSettings settings;
    const platform::SettingsStore store = platform::SettingsStore::Default();
    using Ms = TransportSettings::Milliseconds;
    constexpr uint32_t kDay = 24u * 3600u * 1000u;
    ReadDword(store, "Port", 1, 65535, [&](uint32_t v) { settings.port = static_cast<uint16_t>(v); });
    ReadDword(store, "ConnectTimeoutMs", 1, kDay, [&](uint32_t v) { settings.connectTimeout = Ms(v); });
    ReadDword(store, "AnswerTimeoutMs", 1, kDay, [&](uint32_t v) { settings.answerTimeout = Ms(v); });
    ReadDword(store, "DataTimeoutMs", 1, kDay, [&](uint32_t v) { settings.dataTimeout = Ms(v); });
    ReadDword(store, "MaxDocumentBytes", 1, 1u << 30, [&](uint32_t v) { settings.maxDocumentBytes = v; });
    ReadDword(store, "MaxDataBytes", 0, UINT32_MAX, [&](uint32_t v) { settings.maxDataBytes = v; });
    ReadDword(store, "StatusRepeatCount", 0, 1000000, [&](uint32_t v) { settings.statusRepeatCount = v; });
    ReadDword(store, "StatusReportIntervalMs", 1, kDay, [&](uint32_t v) { settings.statusReportInterval = Ms(v); });
    ReadDword(store, "DeviceResyncMs", 1, 60000, [&](uint32_t v) { settings.deviceResync = Ms(v); });
    ReadDword(store, "ExchangeTimeoutMs", 1, kDay, [&](uint32_t v) { settings.exchangeLimit = Ms(v); });
    return settings;
}

}  // namespace transport
