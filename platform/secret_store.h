#pragma once

// Secrets of the user (access words of the printers' management data) in
// the desktop's secret service, over its D-Bus interface. Each secret is
// named by a value name and bound to the user's settings file, so a
// program run on other settings (a test's) never sees another's secrets.
// Without a session bus or a secret service every call answers
// `Unavailable` at once, and the caller keeps the value in the user's
// settings file instead.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class SecretResult { Done, NotFound, Unavailable };

SecretResult StoreSecret(std::string_view name, std::string_view value);
SecretResult LookupSecret(std::string_view name, std::string* value);
SecretResult ClearSecret(std::string_view name);

}  // namespace platform
