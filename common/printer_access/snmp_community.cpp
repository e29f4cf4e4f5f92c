#include "common/printer_access/snmp_community.h"

#include "common/foundation/registry_settings.h"
#include "platform/secret_store.h"
#include "platform/settings.h"

bool LoadSnmpCommunity(std::string* community)
{
    if (community == nullptr) return false;
    if (platform::LookupSecret(kRegSnmpCommunity, community) == platform::SecretResult::Done) return true;
    return ReadRegString(platform::Hive::CurrentUser, kProductUserKey, kRegSnmpCommunity, community);
}

bool SaveSnmpCommunity(const std::string& community)
{
    const platform::SettingsStore store = platform::SettingsStore::Default();
    if (!community.empty() && platform::StoreSecret(kRegSnmpCommunity, community) == platform::SecretResult::Done) {
        // No copy in clear beside the secret.
        store.DeleteValue(platform::Hive::CurrentUser, kProductUserKey, kRegSnmpCommunity);
        return true;
    }
    // The default community ("") is no secret; an own one without a secret
    // service stays in the user's settings file, which only the user reads.
    platform::ClearSecret(kRegSnmpCommunity);
    return store.WriteString(platform::Hive::CurrentUser, kProductUserKey, kRegSnmpCommunity, community);
}
