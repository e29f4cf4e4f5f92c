/*
 * Stores, finds and clears secrets through libsecret's blocking calls, once a session bus is known
 * to be there. Each item is keyed by two attributes, the value name and the path of the current
 * user's settings file, so all three calls must pass the same pair to meet the same item. A
 * libsecret error comes back as Unavailable; NotFound means the service answered without a match.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "platform/settings.h"

namespace platform {

namespace {

const SecretSchema& Schema()
{
    static const SecretSchema schema = [] {
        // Zero filling leaves the attribute entries after the second null, which ends the list.
        SecretSchema made{};
        made.name = "org.oxlen.Tavolin.Setting";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"settings", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

// Asking for a bus that is not there would start one (autolaunch): a
// process without a session bus has no secret service.
bool HaveSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

std::string SettingsFile()
{
    // FileOf refers into the temporary store, so the path is copied before the expression ends.
    return SettingsStore::Default().FileOf(Hive::CurrentUser).string();
}

}  // namespace

SecretResult StoreSecret(std::string_view name, std::string_view value)
{
    if (!HaveSessionBus()) return SecretResult::Unavailable;
    // libsecret wants zero-terminated text, which a string_view does not promise.
    const std::string key(name);
    const std::string settings = SettingsFile();
    const std::string label = "Tavolin: " + key;
    const std::string secret(value);
    GError* error = nullptr;
    // The attribute pairs end with a null pointer. An item with the same attributes is replaced.
    const gboolean stored = secret_password_store_sync(&Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.c_str(), nullptr, &error, "name", key.c_str(),
                                                       "settings", settings.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    return stored ? SecretResult::Done : SecretResult::Unavailable;
}

SecretResult LookupSecret(std::string_view name, std::string* value)
{
    if (value == nullptr || !HaveSessionBus()) return SecretResult::Unavailable;
    const std::string key(name);
    const std::string settings = SettingsFile();
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&Schema(), nullptr, &error, "name", key.c_str(), "settings",
                                               settings.c_str(), nullptr);
    // Tested first, since a null result stands for both a failure and no match.
    if (error != nullptr) {
        g_error_free(error);
        return SecretResult::Unavailable;
    }
    if (found == nullptr) return SecretResult::NotFound;
    *value = found;
    // Memory from libsecret goes back through its own function, which also wipes it.
    secret_password_free(found);
    return SecretResult::Done;
}

SecretResult ClearSecret(std::string_view name)
{
    if (!HaveSessionBus()) return SecretResult::Unavailable;
    const std::string key(name);
    const std::string settings = SettingsFile();
    GError* error = nullptr;
    const gboolean cleared =
        secret_password_clear_sync(&Schema(), nullptr, &error, "name", key.c_str(), "settings", settings.c_str(),
                                   nullptr);
    if (error != nullptr) {
        g_error_free(error);
        return SecretResult::Unavailable;
    }
    // False without an error means that no item matched.
    return cleared ? SecretResult::Done : SecretResult::NotFound;
}

}  // namespace platform
