#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Metrova {

struct OperatingSystemFacts {
    std::string name;     // product name of the system ("Debian GNU/Linux 12 (bookworm)")
    std::string version;  // kernel release ("6.1.0-18-amd64")
    std::string machine;  // hardware name as uname gives it ("x86_64")
};

enum class NetworkState { Error, NotAlive, Lan, Wan, Unknown };

struct ScreenSize {
    int width = 0;
    int height = 0;
};

struct ProductInfo {
    std::string name;
    std::string version;
};

// The facts about the machine that the SDK reports or depends on. The SDK
// asks only this interface, so tests can give it any machine.
class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;

    // nullopt when the system cannot be asked; `error` then holds the reason.
    virtual std::optional<OperatingSystemFacts> operatingSystem(int& error) = 0;
    // Language and region joined by "-" ("ja-JP"); empty when unknown.
    virtual std::string localeName() = 0;
    // Zone name ("Europe/Berlin"); empty when unknown.
    virtual std::string timeZone() = 0;
    // 0 x 0 when no screen is known.
    virtual ScreenSize screenSize() = 0;
    virtual NetworkState network() = 0;
    // The program that loaded the SDK; nullopt when it carries no product
    // information.
    virtual std::optional<ProductInfo> hostProduct() = 0;
};

// The running Linux machine: os-release and uname, the locale variables,
// the zone configuration, the display connectors in sysfs and the network
// interfaces. The file locations can be moved for tests.
class LinuxSystemInfo : public ISystemInfo {
public:
    struct Paths {
        std::filesystem::path osRelease = "/etc/os-release";
        std::filesystem::path osReleaseFallback = "/usr/lib/os-release";
        std::filesystem::path timezoneFile = "/etc/timezone";
        std::filesystem::path localtime = "/etc/localtime";
        std::filesystem::path drmFolder = "/sys/class/drm";
    };

    LinuxSystemInfo();
    explicit LinuxSystemInfo(Paths paths);

    std::optional<OperatingSystemFacts> operatingSystem(int& error) override;
    std::string localeName() override;
    std::string timeZone() override;
    ScreenSize screenSize() override;
    NetworkState network() override;
    std::optional<ProductInfo> hostProduct() override;

    // "ja_JP.UTF-8" -> "ja-JP", "de_DE@euro" -> "de-DE", "C" -> "".
    static std::string LocaleNameFromPosix(std::string_view value);
    // PRETTY_NAME of an os-release text, else NAME with VERSION; empty when
    // neither is there.
    static std::string OsNameFromOsRelease(std::string_view text);

private:
    Paths paths_;
};

}  // namespace Metrova
