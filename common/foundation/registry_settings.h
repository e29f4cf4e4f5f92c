#pragma once

// The program's values in the settings store (the registry of the original
// system): the user's settings under "Software\Oxlen\Tavolin" of the current
// user, install path and version under "SOFTWARE\Oxlen\Tavolin" of the
// machine (written by the installer, only read here).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings.h"

inline constexpr const char* kProductUserKey = "Software\\Oxlen\\Tavolin";
inline constexpr const char* kProductMachineKey = "SOFTWARE\\Oxlen\\Tavolin";

// Value names, current user.
inline constexpr const char* kRegWindowPositionLeft = "WindowPositionLeft";
inline constexpr const char* kRegWindowPositionTop = "WindowPositionTop";
inline constexpr const char* kRegWindowPositionRight = "WindowPositionRight";
inline constexpr const char* kRegWindowPositionBottom = "WindowPositionBottom";
inline constexpr const char* kRegWindowShowCmd = "WindowShowCmd";
inline constexpr const char* kRegLastUsedPrinterDeviceName = "LastUsedPrinterDeviceName";
inline constexpr const char* kRegSnmpCommunity = "SO_SnmpCommunity";
inline constexpr const char* kRegIpAddress = "IPAddress";
inline constexpr const char* kRegInternetAccessPermission = "IsInternetAccessPermission";
// Value names, local machine.
inline constexpr const char* kRegAppPath = "AppPath";
inline constexpr const char* kRegAppVersion = "Appver";
// The host of the maker's download service, "name" or "name:port".
inline constexpr const char* kRegDownloadHost = "DownloadHost";

struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Where and how the main window was last shown.
struct WindowPlacement {
    uint32_t showCmd = 0;
    WindowRect normalPosition;
};

// A text value of any key; false when a name is null or the value is not
// there or holds no text.
bool ReadRegString(platform::Hive root, const char* subKey, const char* valueName, std::string* out);
// A 32-bit value under the product key of `root`; 0 when it is missing or
// is no 32-bit value.
uint32_t ReadProductRegDword(const char* valueName, platform::Hive root = platform::Hive::CurrentUser);
// A text value under the product key of the current user.
bool WriteProductRegString(const char* valueName, const char* text);
// The five window values in the order of their names above; stops at the
// first that cannot be written.
bool SaveWindowPlacement(const WindowPlacement& placement);

// The program's version: the machine value "Appver" when it holds text,
// else the version this build was made as (an installation that writes no
// machine values still names its version).
std::string ReadAppVersion();

// The download service's host: the machine value "DownloadHost" when it is a
// host name or address with an optional port, else DefaultDownloadHost. A
// value with anything else in it (a path, user information, a blank) is
// ignored, so a setting can only ever move the host.
std::string ReadDownloadHost();
// "https://" + ReadDownloadHost() + `path` (which starts with "/").
std::string DownloadServiceUrl(std::string_view path);
