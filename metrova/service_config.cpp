/*
 * Works out and caches what the SDK needs to know about its surroundings: its folders and files,
 * the client id of each measurement id, and facts about the system. The digest of a measurement id
 * names both its queue folder and its INI section, so the two stay matched. Cached values are
 * filled on first request under lock_, which must be recursive because the getters call each other
 * while holding it. Network state and INI settings are read afresh on each call. The cache folder
 * should be set before ids are requested, since the INI file is looked up in it.
 */
#include "metrova/service_config.h"

#include <openssl/evp.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "metrova/sdk_log.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/random.h"

namespace Metrova {

namespace {

// A longer stored id is cut to this many characters before use.
constexpr size_t kClientIdReadLimit = 511;

std::atomic<RandomSourceFunction> g_randomSource{nullptr};

RandomSourceFunction RandomSource()
{
    const RandomSourceFunction source = g_randomSource.load();
    return source != nullptr ? source : &platform::RandomBytes;
}

// Callers append file names and digests directly, so the separator has to be there: "/a" becomes
// "/a/", and "/a/" stays as it is.
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Two numbers of ten digits joined by ".". Each is drawn from the system's
// random source so that installations starting at the same moment do not
// share an id; without that source there is no id (empty), never a fixed
// one that every such installation would share.
std::string MakeClientId()
{
    uint32_t numbers[2] = {};
    if (!RandomSource()(numbers, sizeof numbers)) return {};
    char text[32];
    // Clearing the top bit keeps each number at or below 2147483647, and shorter ones are padded,
    // so 42 becomes "0000000042". The text is always 21 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%010" PRIu32 ".%010" PRIu32, numbers[0] & 0x7FFFFFFFu,
                  numbers[1] & 0x7FFFFFFFu);
    return text;
}

// The major and minor parts of a version ("6.1.0-18-amd64" -> "6.1").
std::string MajorMinor(const std::string& version)
{
    size_t first = version.find('.');
    if (first == std::string::npos) return version;
    size_t second = version.find('.', first + 1);
    // Without a second dot, substr runs to the end, so "6.1" comes back whole.
    return version.substr(0, second);
}

}  // namespace

void SetClientIdRandomSourceForTesting(RandomSourceFunction source)
{
    g_randomSource.store(source);
}

// The order matters: "arm64" must match before the "arm" prefix test, which is left with names
// such as "armv7l" and passes them on as the token. The i?86 test takes i386 to i686. An unknown
// machine gets an empty token, which the user agent then leaves out.
ArchitectureNames ArchitectureOf(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64") return {"x64", "x86_64"};
    if (machine == "aarch64" || machine == "arm64") return {"ARM64", "aarch64"};
    if (machine == "ia64") return {"IA64", "ia64"};
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.ends_with("86"))
        return {"x86", "i686"};
    if (machine.starts_with("arm")) return {"ARM", machine};
    return {"unknown", ""};
}

ServiceConfig::ServiceConfig(std::shared_ptr<ISystemInfo> system)
    : system_(std::move(system)),
      sdkFolder_(WithSlash((platform::UserDataFolder() / kFolderName).string()))
{
}

ServiceConfig::~ServiceConfig() = default;

ServiceConfig& ServiceConfig::process()
{
    static ServiceConfig config(std::make_shared<LinuxSystemInfo>());
    return config;
}

void ServiceConfig::setCacheFolder(const std::string& folder)
{
    std::lock_guard guard(lock_);
    sdkFolder_ = WithSlash(folder);
    // The new folder is made when next asked for; otherwise a folder set
    // after the first use (a log line written before initialize) would
    // never exist and nothing could be stored in it.
    folderCreated_ = false;
}

// Makes the folder on the first request after construction or a folder change; later calls only
// return the path.
std::string ServiceConfig::getSdkFolder()
{
    std::lock_guard guard(lock_);
    if (!folderCreated_) {
        // Private to the user: the folders hold the client ids and the
        // queued hits.
        platform::MakePrivateFolders(sdkFolder_);
        folderCreated_ = true;
    }
    return sdkFolder_;
}

std::string ServiceConfig::getIniFilePath()
{
    return getSdkFolder() + kIniFileName;
}

std::string ServiceConfig::getLogFilePath()
{
    return getSdkFolder() + kLogFileName;
}

// Creates the folder as well as naming it; queueFolderPath gives the same path without touching
// the disk. Both return an empty string when there is no digest, so callers must check before
// appending a file name.
std::string ServiceConfig::getQueueFolder(const std::string& measurementId)
{
    std::string digest = getDigest(measurementId);
    if (digest.empty()) return {};
    std::string folder = getSdkFolder() + digest + "/";
    platform::MakePrivateFolders(folder);
    return folder;
}

std::string ServiceConfig::queueFolderPath(const std::string& measurementId)
{
    std::string digest = getDigest(measurementId);
    if (digest.empty()) return {};
    std::lock_guard guard(lock_);
    return sdkFolder_ + digest + "/";
}

// Remembers only the latest id and its digest; a different id replaces both. The result is 32
// lowercase hex digits, two per MD5 byte, high half first: 0x4F gives "4f". After a failure
// digest_ stays empty, so the next call tries again.
std::string ServiceConfig::getDigest(const std::string& measurementId)
{
    std::lock_guard guard(lock_);
    if (measurementId != digestSource_) {
        digest_.clear();
        digestSource_ = measurementId;
    }
    if (digest_.empty()) {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_Digest(measurementId.data(), measurementId.size(), bytes, &size, EVP_md5(), nullptr) == 1 &&
            size == 16) {
            static const char* digits = "0123456789abcdef";
            for (unsigned int i = 0; i < size; ++i) {
                digest_ += digits[bytes[i] >> 4];
                digest_ += digits[bytes[i] & 0x0F];
            }
        }
    }
    return digest_;
}

// Returns "0" without a digest, and an empty string when no random number could be drawn. In the
// second case nothing is stored, so a later call can still make an id. lock_ is released before
// Update starts, so this method does not hold it during file work.
std::string ServiceConfig::getClientId(const std::string& measurementId)
{
    std::string digest = getDigest(measurementId);
    if (digest.empty()) return "0";
    std::string clientId;
    // Read and, when missing, made and stored under the INI file's lock, so
    // two processes starting together agree on one id.
    platform::profile::Update(getIniFilePath(), [&](platform::IniDocument& document) {
        // "0" stands for no id, so a missing entry and a stored "0" both lead to a new one.
        std::string stored = document.Get(digest, "ClientId").value_or("0");
        if (stored.size() > kClientIdReadLimit) stored.resize(kClientIdReadLimit);
        if (stored != "0") {
            clientId = stored;
            return false;
        }
        clientId = MakeClientId();
        if (clientId.empty()) return false;
        document.Set(digest, "ClientId", clientId);
        return true;
    });
    return clientId;
}

std::string ServiceConfig::getLocaleName()
{
    std::lock_guard guard(lock_);
    // An empty name is not kept as an answer; the system is asked again next time.
    if (!localeRead_ || localeName_.empty()) {
        localeName_ = system_->localeName();
        localeRead_ = true;
    }
    return localeName_;
}

std::string ServiceConfig::getLocaleNameA()
{
    return getLocaleName();
}

// Gives text such as "1920x1080", kept from the first call, so a later change of screen size is
// not seen.
std::string ServiceConfig::getDisplayResolution()
{
    std::lock_guard guard(lock_);
    if (displayResolution_.empty()) {
        ScreenSize size = system_->screenSize();
        displayResolution_ = std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    return displayResolution_;
}

std::string ServiceConfig::getTimeZone()
{
    std::lock_guard guard(lock_);
    if (timeZone_.empty()) {
        timeZone_ = system_->timeZone();
        // The fallback is cached too, so a system without a zone name is asked only once.
        if (timeZone_.empty()) timeZone_ = "unknown";
    }
    return timeZone_;
}

// A filled userAgent_ marks the query as done, so it is set after the other fields. On failure all
// of them stay as they were and the next getter asks again.
void ServiceConfig::querySystem()
{
    std::lock_guard guard(lock_);
    if (!userAgent_.empty()) return;
    int error = 0;
    auto facts = system_->operatingSystem(error);
    if (!facts) {
        LogCode(kLogError, error, "uname failed!!");
        return;
    }
    osVersion_ = facts->version;
    osName_ = facts->name;
    ArchitectureNames names = ArchitectureOf(facts->machine);
    architecture_ = names.architecture;
    platformToken_ = names.platformToken;
    // Version "6.1.0-18-amd64" on "x86_64" gives "Mozilla/5.0 (X11; Linux 6.1; x86_64)".
    userAgent_ = "Mozilla/5.0 (X11; Linux " + MajorMinor(osVersion_);
    if (!platformToken_.empty()) userAgent_ += "; " + platformToken_;
    userAgent_ += ")";
    // Logging under lock_ may come back to getLogFilePath on this same thread, which works only
    // because the lock is recursive.
    Log(kLogInfo, "UserAgent: ", userAgent_);
}

std::string ServiceConfig::getUserAgent()
{
    // Held across query and read, so no other thread can change the field in between; the getters
    // below do the same.
    std::lock_guard guard(lock_);
    querySystem();
    return userAgent_;
}

std::string ServiceConfig::getOsVersion()
{
    std::lock_guard guard(lock_);
    querySystem();
    return osVersion_;
}

std::string ServiceConfig::getOsName()
{
    std::lock_guard guard(lock_);
    querySystem();
    return osName_;
}

std::string ServiceConfig::getArchitecture()
{
    std::lock_guard guard(lock_);
    querySystem();
    return architecture_;
}

bool ServiceConfig::isNetworkAlive()
{
    switch (system_->network()) {
    case NetworkState::Lan:
        Log(kLogInfo, "NETWORK_ALIVE_LAN");
        return true;
    case NetworkState::Wan:
        Log(kLogInfo, "NETWORK_ALIVE_WAN");
        return true;
    case NetworkState::Error:
    case NetworkState::NotAlive:
        Log(kLogInfo, "Network is not alive.");
        return false;
    case NetworkState::Unknown:
        // Leaves the switch for the message below, which a value outside the enumeration would
        // reach too; both count as offline.
        break;
    }
    Log(kLogInfo, "Function succeeded, but dwFlags is unknown value.");
    return false;
}

// A missing entry reads as 0, so debug view is off unless the file holds another number.
bool ServiceConfig::readDebugView()
{
    return platform::profile::GetInt(getIniFilePath(), "DebugMode", "DebugView", 0) != 0;
}

std::string ServiceConfig::readLogLevel()
{
    return platform::profile::GetString(getIniFilePath(), "DebugMode", "LogLevel", "0");
}

// Without product data both arguments keep what the caller put in them, so defaults can be set
// beforehand.
void ServiceConfig::readProductInfo(std::string& name, std::string& version)
{
    auto product = system_->hostProduct();
    if (!product) {
        Log(kLogError, "GetFileVersionInfoSize Failed!!");
        return;
    }
    name = product->name;
    version = product->version;
}

}  // namespace Metrova
