#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "metrova/system_info.h"

namespace Metrova {

// The random source of new client ids (bytes into the buffer, false when
// there are none); null puts the system's back. For tests.
using RandomSourceFunction = bool (*)(void* buffer, size_t size);
void SetClientIdRandomSourceForTesting(RandomSourceFunction source);

// Where the SDK keeps its files and what it knows of the machine: the SDK
// folder with the INI file, the log and one queue folder per measurement id,
// the persisted client ids, and the system facts sent as user properties.
// Facts are read through ISystemInfo once per object and then kept.
class ServiceConfig {
public:
    explicit ServiceConfig(std::shared_ptr<ISystemInfo> system);
    virtual ~ServiceConfig();
    ServiceConfig(const ServiceConfig&) = delete;
    ServiceConfig& operator=(const ServiceConfig&) = delete;

    // The configuration of the process, on the running machine.
    static ServiceConfig& process();

    const std::shared_ptr<ISystemInfo>& systemInfo() const { return system_; }

    // The SDK folder becomes `folder` (the host's cache folder).
    void setCacheFolder(const std::string& folder);
    // Ends with "/"; created with its parents on the first call.
    std::string getSdkFolder();
    std::string getIniFilePath();
    std::string getLogFilePath();
    // SDK folder + digest + "/", created on every call; empty when the
    // digest cannot be made.
    std::string getQueueFolder(const std::string& measurementId);
    // The same folder's path; nothing is created. For those that only look
    // at what may be there: a purge must not leave a folder behind for an
    // id that never had a tracker (an empty one, say).
    std::string queueFolderPath(const std::string& measurementId);
    // 32 lower-case hexadecimal digits of the id's MD5 digest; empty on
    // failure.
    std::string getDigest(const std::string& measurementId);
    // Made and stored in the INI file on first use; "0" when the digest
    // cannot be made; empty (nothing stored) when no random id can be made.
    std::string getClientId(const std::string& measurementId);

    std::string getLocaleName();
    std::string getLocaleNameA();
    std::string getDisplayResolution();
    std::string getTimeZone();
    std::string getUserAgent();
    std::string getOsVersion();
    std::string getOsName();
    std::string getArchitecture();
    bool isNetworkAlive();

    bool readDebugView();
    std::string readLogLevel();
    // Leaves the outputs as they are when the host has no product
    // information.
    void readProductInfo(std::string& name, std::string& version);

    static constexpr const char* kFolderName = "Metrova4";
    static constexpr const char* kLogFileName = "Metrova4.log";
    static constexpr const char* kIniFileName = "Metrova4.ini";

private:
    // Fills version, name, architecture and user agent; tried again on the
    // next use when the system cannot be asked.
    void querySystem();

    std::shared_ptr<ISystemInfo> system_;
    std::recursive_mutex lock_;
    std::string sdkFolder_;
    bool folderCreated_ = false;
    std::string localeName_;
    bool localeRead_ = false;
    std::string displayResolution_;
    std::string architecture_;
    std::string platformToken_;
    std::string osVersion_;
    std::string osName_;
    std::string timeZone_;
    std::string userAgent_;
    std::string digestSource_;
    std::string digest_;
};

// The host program's product name and version.
class AppConfig {
public:
    virtual ~AppConfig() = default;
    std::string productName;
    std::string productVersion;
    std::string extra;
};

// "x64" and its kin for a uname machine name, with the token of the user
// agent ("x86_64"; empty for "unknown").
struct ArchitectureNames {
    std::string architecture;
    std::string platformToken;
};
ArchitectureNames ArchitectureOf(const std::string& machine);

}  // namespace Metrova
