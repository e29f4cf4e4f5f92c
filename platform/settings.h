#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Stands in for the Windows registry. Each hive is one INI file whose
// sections are key paths ("Software\Oxlen\Tavolin", case-insensitive like
// registry keys) and whose entries are typed values:
//   Name=sz:<text with \\, \n, \r escaped>
//   Name=dword:<decimal>
//   Name=qword:<decimal>
// The current-user file lives in UserConfigFolder()/user.ini and the machine
// file in MachineConfigFolder()/machine.ini. Both are written with mode 0600,
// since user values may hold secrets (the SNMP community).
enum class Hive { CurrentUser, LocalMachine };

class SettingsStore {
public:
    SettingsStore(std::filesystem::path userFile, std::filesystem::path machineFile);

    // The store at the standard places (re-read from the environment on each
    // call, so tests can move the roots).
    static SettingsStore Default();

    std::optional<std::string> ReadString(Hive hive, std::string_view key, std::string_view name) const;
    std::optional<uint32_t> ReadDword(Hive hive, std::string_view key, std::string_view name) const;
    std::optional<uint64_t> ReadQword(Hive hive, std::string_view key, std::string_view name) const;
    // The DWORD values of several names of one key, in the order asked, from
    // one reading of the file: a caller that takes a set of values together
    // reads the file once and gets them from the same version of it.
    std::vector<std::optional<uint32_t>> ReadDwords(Hive hive, std::string_view key,
                                                    const std::vector<std::string_view>& names) const;

    // Writes create the file, its folder and the key.
    bool WriteString(Hive hive, std::string_view key, std::string_view name, std::string_view value) const;
    bool WriteDword(Hive hive, std::string_view key, std::string_view name, uint32_t value) const;
    bool WriteQword(Hive hive, std::string_view key, std::string_view name, uint64_t value) const;
    bool DeleteValue(Hive hive, std::string_view key, std::string_view name) const;

    bool KeyExists(Hive hive, std::string_view key) const;
    std::vector<std::string> ValueNames(Hive hive, std::string_view key) const;

    const std::filesystem::path& FileOf(Hive hive) const;

private:
    std::optional<std::string> ReadRaw(Hive hive, std::string_view key, std::string_view name) const;
    bool WriteRaw(Hive hive, std::string_view key, std::string_view name, const std::string& raw) const;

    std::filesystem::path userFile_;
    std::filesystem::path machineFile_;
};

// The user's proxy for the program's HTTP transfers (downloads and usage
// statistics alike), where Windows has the user's internet proxy settings:
// "ProxyServer" and "ProxyBypass" of "Software\Oxlen\Tavolin" in the
// user's settings. nullopt when no proxy is named there; the standard
// variables (http_proxy, https_proxy, no_proxy, …) apply then. A named
// proxy comes with its bypass list, empty when none is set: the setting is
// then the whole proxy choice, and no_proxy of the environment does not
// apply.
struct ProxySetting {
    std::string server;
    std::string bypass;
};
std::optional<ProxySetting> UserProxySetting();

}  // namespace platform
