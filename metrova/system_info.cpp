/*
 * Reads the facts about a Linux machine from uname, environment variables, small text files, the
 * display connectors and the list of network interfaces. Each query stands alone and keeps no
 * result; only the paths are stored, and they can be replaced through the constructor. Sources are
 * tried in order of preference, and what cannot be found mostly comes back as an empty value. The
 * parsing helpers work on plain text, apart from the calls that fetch it.
 */
#include "metrova/system_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/atomic_file.h"
#include "tvl_version.h"

namespace Metrova {

namespace {

// The result points into the caller's text and must not outlive it. The casts are needed because
// isspace is undefined for negative char values.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool IsAsciiAlpha(std::string_view text)
{
    // The empty check matters: all_of is true for an empty range, which would let a missing
    // language or territory through.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool IsAsciiAlnum(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// One value of an os-release file: shell-style, optionally quoted, with
// backslash escapes inside double quotes.
std::string OsReleaseValue(std::string_view text, std::string_view key)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Requiring "=" right after the key keeps VERSION from matching a VERSION_ID line. The
        // length test comes first so that the index is valid. The first matching line wins.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
        std::string_view raw = line.substr(key.size() + 1);
        std::string value;
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
            char quote = raw.front();
            // Stops at the closing quote and drops what follows it. In double quotes a backslash
            // is skipped and the next character taken as it is, even a quote; in single quotes the
            // backslash stays.
            for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
                value += raw[i];
            }
        } else {
            value = raw;
        }
        return value;
    }
    return {};
}

std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    // A file that is missing, unreadable or empty gives the empty string, which callers treat as
    // no answer.
    if (!in || !std::getline(in, line)) return {};
    return std::string(Trim(line));
}

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin".
std::string ZoneFromPath(const std::string& path)
{
    static constexpr std::string_view marker = "zoneinfo/";
    size_t at = path.rfind(marker);
    if (at == std::string::npos) return {};
    std::string zone = path.substr(at + marker.size());
    // Both prefixes name variants of the same zone tree: "posix/Europe/Berlin" is reduced to
    // "Europe/Berlin".
    if (zone.starts_with("posix/")) zone.erase(0, 6);
    if (zone.starts_with("right/")) zone.erase(0, 6);
    return zone;
}

}  // namespace

LinuxSystemInfo::LinuxSystemInfo() = default;

LinuxSystemInfo::LinuxSystemInfo(Paths paths) : paths_(std::move(paths)) {}

std::string LinuxSystemInfo::OsNameFromOsRelease(std::string_view text)
{
    // The ready-made name is preferred. Otherwise NAME "Example" and VERSION "12" give "Example
    // 12"; a VERSION without a NAME gives nothing.
    std::string name = OsReleaseValue(text, "PRETTY_NAME");
    if (!name.empty()) return name;
    name = OsReleaseValue(text, "NAME");
    std::string version = OsReleaseValue(text, "VERSION");
    if (!name.empty() && !version.empty()) name += " " + version;
    return name;
}

std::optional<OperatingSystemFacts> LinuxSystemInfo::operatingSystem(int& error)
{
    utsname names{};
    if (::uname(&names) != 0) {
        // Written only when uname fails; on success the caller's value is left alone.
        error = errno;
        return std::nullopt;
    }
    OperatingSystemFacts facts;
    facts.version = names.release;
    facts.machine = names.machine;
    auto text = platform::ReadWholeFile(paths_.osRelease);
    // The second file is read only when the first could not be. If neither yields a name, the
    // kernel's system name stands in, so a missing file is no failure.
    if (!text) text = platform::ReadWholeFile(paths_.osReleaseFallback);
    if (text) facts.name = OsNameFromOsRelease(*text);
    if (facts.name.empty()) facts.name = names.sysname;
    return facts;
}

std::string LinuxSystemInfo::LocaleNameFromPosix(std::string_view value)
{
    // language[_territory][.codeset][@modifier]
    value = value.substr(0, value.find_first_of(".@"));
    // "de_DE.UTF-8@euro" has been cut to "de_DE" by now and ends as "de-DE"; a plain "de" stays
    // "de".
    std::string_view language = value.substr(0, value.find('_'));
    if (!IsAsciiAlpha(language) || language.size() > 8) return {};
    // These name the neutral locale, not a language, so "C.UTF-8" gives an empty result.
    if (language == "C" || language == "POSIX") return {};
    std::string name(language);
    if (size_t underscore = value.find('_'); underscore != std::string_view::npos) {
        std::string_view territory = value.substr(underscore + 1);
        // A malformed territory rejects the whole value: "en_" gives the empty string, not "en".
        if (!IsAsciiAlnum(territory) || territory.size() > 8) return {};
        name += "-";
        name += territory;
    }
    return name;
}

std::string LinuxSystemInfo::localeName()
{
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is not empty decides, even if its value yields no name: with
        // LC_ALL=C, LANG is not consulted.
        if (value != nullptr && value[0] != '\0') return LocaleNameFromPosix(value);
    }
    return {};
}

std::string LinuxSystemInfo::timeZone()
{
    if (const char* tz = std::getenv("TZ"); tz != nullptr && tz[0] != '\0') {
        // A leading colon is allowed in TZ and dropped. An absolute path is reduced to its zone
        // name; other values are returned unchanged, rule strings such as "CET-1CEST" included.
        std::string value = tz[0] == ':' ? tz + 1 : tz;
        if (!value.empty() && value.front() == '/') return ZoneFromPath(value);
        return value;
    }
    std::string zone = FirstLine(paths_.timezoneFile);
    if (!zone.empty()) return zone;
    std::error_code error;
    // Only the link's text is needed, so a relative target works too. If the path is a regular
    // file, this reports an error and the zone stays empty.
    auto target = std::filesystem::read_symlink(paths_.localtime, error);
    if (error) return {};
    return ZoneFromPath(target.string());
}

ScreenSize LinuxSystemInfo::screenSize()
{
    std::error_code error;
    std::vector<std::filesystem::path> connectors;
    // With the error argument, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the size returned is the default one.
    for (const auto& entry : std::filesystem::directory_iterator(paths_.drmFolder, error)) {
        // Connectors are named "card<N>-<type>-<index>".
        std::string name = entry.path().filename().string();
        if (name.starts_with("card") && name.find('-') != std::string::npos) connectors.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice among several connected screens
    // repeatable.
    std::sort(connectors.begin(), connectors.end());
    for (const auto& connector : connectors) {
        if (FirstLine(connector / "status") != "connected") continue;
        // The first mode is the one in use or preferred.
        std::string mode = FirstLine(connector / "modes");
        int width = 0;
        int height = 0;
        char tail = 0;
        // Two or three converted fields are accepted, so "1920x1080" and "1920x1080i" both give
        // 1920 by 1080. An empty or odd mode moves on to the next connector.
        if (std::sscanf(mode.c_str(), "%dx%d%c", &width, &height, &tail) >= 2 && width > 0 && height > 0)
            return {width, height};
    }
    return {};
}

NetworkState LinuxSystemInfo::network()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return NetworkState::Error;
    NetworkState state = NetworkState::NotAlive;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may be listed without an address, so this test must precede the read of its
        // family.
        if (entry->ifa_addr == nullptr) continue;
        int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = entry->ifa_flags;
        // One interface that is up, running and not loopback is enough. It shows a usable link,
        // not that a server can be reached.
        if ((flags & IFF_LOOPBACK) != 0 || (flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0) continue;
        state = NetworkState::Lan;
        break;
    }
    ::freeifaddrs(list);
    return state;
}

std::optional<ProductInfo> LinuxSystemInfo::hostProduct()
{
    // The SDK ships with the program that loads it, so the program's product
    // information is the build's.
    return ProductInfo{"Tavolin", TVL_VERSION_TEXT};
}

}  // namespace Metrova
