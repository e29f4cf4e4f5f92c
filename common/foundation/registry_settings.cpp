/*
 * Reads and writes the program's values in the default settings store and fills in a usable answer
 * where one is missing. Writes go to the current user's key, while version and download host come
 * from the machine key through ReadRegString. Neither of those two reports a failure: the version
 * falls back to the built-in text, and the host to the default when it does not pass
 * IsHostAndPort.
 */
#include "common/foundation/registry_settings.h"

#include <cctype>

#include "common/model/keyword_tables.h"
#include "tvl_version.h"

using platform::Hive;
using platform::SettingsStore;

// Writes create the product key when it is missing: nothing else creates the
// user's key on this platform, so a new user's settings would never be kept.

bool ReadRegString(Hive root, const char* subKey, const char* valueName, std::string* out)
{
    if (subKey == nullptr || valueName == nullptr || out == nullptr) return false;
    auto value = SettingsStore::Default().ReadString(root, subKey, valueName);
    // A missing value leaves *out as it was. A found one is cut at its first NUL; without a NUL,
    // find gives npos and substr keeps the whole text.
    if (!value) return false;
    *out = value->substr(0, value->find('\0'));
    return true;
}

uint32_t ReadProductRegDword(const char* valueName, Hive root)
{
    if (valueName == nullptr) return 0;
    const char* key = root == Hive::CurrentUser ? kProductUserKey : kProductMachineKey;
    // A stored 0 and a missing value look the same to the caller.
    return SettingsStore::Default().ReadDword(root, key, valueName).value_or(0);
}

bool WriteProductRegString(const char* valueName, const char* text)
{
    if (valueName == nullptr || text == nullptr) return false;
    return SettingsStore::Default().WriteString(Hive::CurrentUser, kProductUserKey, valueName, text);
}

bool SaveWindowPlacement(const WindowPlacement& placement)
{
    const SettingsStore store = SettingsStore::Default();
    // Coordinates may be negative and are stored as their 32-bit pattern: left = -8 is written as
    // 4294967288, which a reader must cast back to int32_t.
    const struct {
        const char* name;
        uint32_t value;
    } values[] = {
        {kRegWindowPositionLeft, static_cast<uint32_t>(placement.normalPosition.left)},
        {kRegWindowPositionTop, static_cast<uint32_t>(placement.normalPosition.top)},
        {kRegWindowPositionRight, static_cast<uint32_t>(placement.normalPosition.right)},
        {kRegWindowPositionBottom, static_cast<uint32_t>(placement.normalPosition.bottom)},
        {kRegWindowShowCmd, placement.showCmd},
    };
    for (const auto& value : values) {
        // Values already written stay: if the third write fails, left and top are new and the rest
        // are old.
        if (!store.WriteDword(Hive::CurrentUser, kProductUserKey, value.name, value.value)) return false;
    }
    return true;
}

std::string ReadAppVersion()
{
    std::string version;
    if (ReadRegString(Hive::LocalMachine, kProductMachineKey, kRegAppVersion, &version) && !version.empty())
        return version;
    return TVL_VERSION_TEXT;
}

namespace {

bool IsHostAndPort(std::string_view text)
{
    const size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-') return false;
    if (colon == std::string_view::npos) return true;
    // Everything after the first colon counts as the port, so "name:" fails as empty and
    // "name:1:2" fails on the second colon.
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

}  // namespace

std::string ReadDownloadHost()
{
    std::string host;
    if (ReadRegString(Hive::LocalMachine, kProductMachineKey, kRegDownloadHost, &host) && IsHostAndPort(host))
        return host;
    return std::string(DefaultDownloadHost);
}

std::string DownloadServiceUrl(std::string_view path)
{
    // The path supplies the slash; without it the text would run on into the host name or port.
    return "https://" + ReadDownloadHost() + std::string(path);
}
