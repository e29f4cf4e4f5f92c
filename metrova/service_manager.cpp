/*
 * Holds what goes with each hit and passes sending work on to the hit queue. Initialization points
 * the configuration at its folder, settles debug view and log level, then fills the user
 * properties and draws one session id. Asking for a tracker initializes first if that has not
 * happened, then finds or makes the one for the measurement id and fills it with the session. The
 * switches are kept here as atomics for the getters and handed to the queue, which acts on them.
 * Trackers and user properties have a lock each; where both are needed, the tracker lock is taken
 * first.
 */
#include "metrova/service_manager.h"

#include <algorithm>
#include <cstring>

#include "metrova/sdk_log.h"
#include "platform/random.h"
#include "platform/text.h"

namespace Metrova {

namespace {

// Counted in UTF-16 units, not bytes or characters: a character beyond U+FFFF uses two of them.
constexpr size_t kUserPropertyLength = 36;

std::string Digit(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

// The three objects are held by reference and not owned, so they must outlive the manager.
ServiceManager::ServiceManager(ServiceConfig& config, HitRequestService& service, platform::Clock& clock)
    : config_(config), service_(service), clock_(clock)
{
}

ServiceManager::~ServiceManager() = default;

std::string ServiceManager::setUserpropertiesString(const std::string& text)
{
    // Text of exactly 36 units is still returned as it is. Past this check there are at least 37
    // units, so the index used below is in range.
    if (platform::Utf16Length(text) <= kUserPropertyLength) return text;
    Log(kLogInfo, "ServiceManager::setUserpropertiesString origin name:", text);
    std::u16string units = platform::Utf8ToUtf16(text);
    // Example: when the 36th unit (index 35) is the first half of a pair, its second half would
    // fall outside the cut, so only 35 units are kept.
    size_t keep = kUserPropertyLength;
    // Never split a character of two units.
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
    std::string cut = platform::Utf16ToUtf8(units.substr(0, keep));
    Log(kLogInfo, "ServiceManager::setUserpropertiesString changed name:", cut);
    return cut;
}

// The prefix must stand at the very start and be upper case, while the rest may be empty: "G-"
// alone passes, "g-1" and "XG-1" do not.
bool ServiceManager::isMeasurementId(const std::string& id)
{
    // "^G-.*$" matched as a whole: "." takes any character but the line
    // terminators.
    if (!id.starts_with("G-")) return false;
    if (id.find_first_of("\r\n") != std::string::npos) return false;
    // These are the UTF-8 bytes of U+2028 and U+2029, the line and paragraph separators, which
    // count as line terminators besides CR and LF.
    return id.find("\xE2\x80\xA8") == std::string::npos && id.find("\xE2\x80\xA9") == std::string::npos;
}

void ServiceManager::initialize(const char* cacheFolder, const char* appName, const char* appId,
                                const char* appVersion, const char* installerId)
{
    // The folder comes first because the INI file lives in it; settings read before this step
    // would come from the previous folder.
    if (cacheFolder != nullptr) config_.setCacheFolder(cacheFolder);
    debugView_.store(config_.readDebugView());

    // The names are matched with their case. Any other text, the empty one included, leaves the
    // log level as it was.
    const std::string level = config_.readLogLevel();
    if (level == "Error") {
        SdkLog::fixLevel(LogLevel::Error);
    } else if (level == "Info") {
        SdkLog::fixLevel(LogLevel::Info);
    } else if (level == "Warn") {
        SdkLog::fixLevel(LogLevel::Warn);
    } else if (level == "Verbose") {
        SdkLog::fixLevel(LogLevel::Verbose);
    }

    if (cacheFolder != nullptr) Log(kLogInfo, "ServiceManager::initialize change cache folder:", cacheFolder);

    AppConfig app;
    // The host's product information is asked for only when the caller left out the name or the
    // version, and then it fills only the missing one.
    if (appName == nullptr || appVersion == nullptr) config_.readProductInfo(app.productName, app.productVersion);

    // Held to the end of the method, so other threads see the properties and the session of one
    // initialization together.
    std::lock_guard guard(userPropertiesLock_);
    const std::string name = appName != nullptr ? appName : setUserpropertiesString(app.productName);
    Log(kLogInfo, "ServiceManager::initialize App name:", name);
    userProperties_.set("app_name", name);

    if (appId != nullptr) {
        Log(kLogInfo, "ServiceManager::initialize id:", appId);
        userProperties_.set("app_id", appId);
    }

    const std::string version = appVersion != nullptr ? appVersion : setUserpropertiesString(app.productVersion);
    Log(kLogInfo, "ServiceManager::initialize version:", version);
    userProperties_.set("app_version", version);

    if (installerId != nullptr) {
        Log(kLogInfo, "ServiceManager::initialize installer id:", installerId);
        userProperties_.set("app_installer_id", installerId);
    }

    std::string osName = config_.getOsName();
    static constexpr std::string_view windowsName = "Microsoft Windows";
    // "Microsoft Windows 11 Pro" becomes "Win 11 Pro". This happens before the cut to 36 units, so
    // more of the edition text survives.
    if (size_t at = osName.find(windowsName); at != std::string::npos) {
        Log(kLogInfo, "ServiceManager::initialize replace os name:", osName);
        osName.replace(at, windowsName.size(), "Win");
    }
    osName = setUserpropertiesString(osName);
    Log(kLogInfo, "ServiceManager::initialize operating_system_name:", osName);
    userProperties_.set("operating_system_name", osName);

    const std::string osVersion = setUserpropertiesString(config_.getOsVersion());
    Log(kLogInfo, "ServiceManager::initialize operating_system_version:", osVersion);
    userProperties_.set("operating_system_version", osVersion);

    const std::string architecture = setUserpropertiesString(config_.getArchitecture());
    Log(kLogInfo, "ServiceManager::initialize ", "os_architecture", " :", architecture);
    userProperties_.set("os_architecture", architecture);

    // Drawn once per manager: a second initialization may change the properties, but the session
    // id and its start stay the same.
    if (sessionId_.empty()) {
        // The remainder by 2 to the power of 31 gives 0 to 2147483647, which fits a signed 32-bit
        // number.
        sessionId_ = std::to_string(platform::RandomUint64() % 2147483648u);
        Log(kLogInfo, "ServiceManager::initialize sesionid:", sessionId_);
        sessionStart_ =
            std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch()).count();
        Log(kLogInfo, "ServiceManager::initialize sesion time:", std::to_string(sessionStart_));
    }
}

void ServiceManager::setUserProperties(const ParameterMap* properties)
{
    if (properties == nullptr) return;
    std::lock_guard guard(userPropertiesLock_);
    userProperties_.set(*properties);
}

ParameterMap ServiceManager::getUserProperties()
{
    std::lock_guard guard(userPropertiesLock_);
    // The map is copied while the lock is held, so the caller can read the result freely
    // afterwards.
    return *userProperties_.build();
}

ITracker* ServiceManager::newTracker(const char* apiSecret, const char* measurementId, const char* userId,
                                     bool debug)
{
    bool initialised = false;
    {
        std::lock_guard guard(userPropertiesLock_);
        // The presence of app_name serves as the mark that initialization has run; there is no
        // separate flag. The lock is released again before initialize is called.
        initialised = userProperties_.build()->count("app_name") != 0;
    }
    if (!initialised) {
        initialize(nullptr, nullptr, nullptr, nullptr, nullptr);
        Log(kLogInfo, "ServiceManager::newTracker call initialize");
    }
    // Checked after the initialization above, so even a call refused here leaves the SDK
    // initialized.
    if (apiSecret == nullptr || measurementId == nullptr) {
        Log(kLogError, "ServiceManager::newTracker parameter error");
        return nullptr;
    }
    // Covers the search, the insertion and the filling, so two threads asking for the same id
    // cannot make two trackers. Code that holds userPropertiesLock_ must not take this lock, or it
    // could deadlock with the nested lock below.
    std::lock_guard guard(trackerLock_);
    Tracker* tracker = nullptr;
    try {
        const std::string id = measurementId;
        // The id itself stays out of the log; its digest names its queue
        // folder and is enough to tell ids apart.
        if (!isMeasurementId(id)) {
            Log(kLogError, "ServiceManager::newTracker regex_match error, mesaurementid : ", config_.getDigest(id));
            return nullptr;
        }
        // Asking again for a known id yields the same tracker, which is then filled anew with the
        // secret, user and debug flag of this call.
        auto found = std::find_if(trackers_.begin(), trackers_.end(),
                                  [&](const auto& t) { return t->measurementId() == id; });
        if (found != trackers_.end()) {
            tracker = found->get();
        } else {
            // The manager owns the tracker. The vector holds pointers, so growing it does not move
            // trackers already handed out.
            trackers_.push_back(std::make_unique<Tracker>(*this, service_, config_, clock_));
            tracker = trackers_.back().get();
        }
        std::string sessionId;
        int64_t sessionStart = 0;
        {
            std::lock_guard sessionGuard(userPropertiesLock_);
            sessionId = sessionId_;
            sessionStart = sessionStart_;
        }
        // Loaded once, so the value given to the tracker and the log line below agree.
        const bool fromIni = debugView_.load();
        tracker->fill(apiSecret, id, userId, sessionId, sessionStart, fromIni || debug);
        Log(kLogInfo, "ServiceManager::newTracker mesaurementid : ", config_.getDigest(id));
        if (userId != nullptr) Log(kLogInfo, "ServiceManager::newTracker userid : ", userId);
        Log(kLogInfo, fromIni ? "ServiceManager::newTracker bDebugView from ini"
                              : "ServiceManager::newTracker bDebugView from parameter");
    } catch (...) {
        Log(kLogError, "ServiceManager::newTracker Exception");
    }
    return tracker;
}

void ServiceManager::removeTracker(const char* measurementId)
{
    if (measurementId == nullptr) return;
    std::lock_guard guard(trackerLock_);
    // Erasing destroys the tracker, so pointers newTracker returned for this id must not be used
    // afterwards. An unknown id changes nothing.
    auto found = std::find_if(trackers_.begin(), trackers_.end(),
                              [&](const auto& t) { return t->measurementId() == measurementId; });
    if (found != trackers_.end()) trackers_.erase(found);
}

void ServiceManager::dispatch(int timeoutMs)
{
    // The continuation holds its own reference to the event, so a dispatch
    // that finishes after this call stopped waiting signals nothing freed.
    auto done = std::make_shared<ManualResetEvent>();
    service_.dispatch([done] {
        Log(kLogInfo, "ServiceManager::dispatch completed");
        done->set();
    });
    // Zero and negative timeouts mean waiting without limit until the queue reports completion.
    if (timeoutMs < 1) {
        done->wait();
        return;
    }
    // The deadline is fixed once, so uneven sleeps do not add up. Waiting goes through clock_ in
    // steps of at most 10 ms: a timeout of 25 ideally sleeps 10, 10 and 5. Less than a whole
    // millisecond left counts as run out.
    const auto deadline = clock_.Now() + std::chrono::milliseconds{timeoutMs};
    while (!done->isSet()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.Now());
        if (left.count() <= 0) {
            Log(kLogInfo, "ServiceManager::dispatch timeout");
            return;
        }
        clock_.Sleep(std::min(left, std::chrono::milliseconds{10}));
    }
}

void ServiceManager::setOptOut(bool optOut)
{
    // Only the log line depends on a change; the value is stored and passed to the queue on every
    // call.
    if (optOut != optOut_.load()) Log(kLogInfo, "ServiceManager::setOptOut : change optout : ", Digit(optOut));
    optOut_.store(optOut);
    service_.setOptOut(optOut);
}

void ServiceManager::setOptOut(bool optOut, const char* measurementId)
{
    // Null is ignored and not taken to mean all ids; the overload without an id is for that.
    if (measurementId == nullptr) return;
    if (optOut != optOut_.load()) {
        Log(kLogInfo, "ServiceManager::setOptOut : change optout : ", Digit(optOut), " with mesaurementid = ",
            config_.getDigest(measurementId));
    }
    optOut_.store(optOut);
    service_.setOptOut(optOut, measurementId);
}

void ServiceManager::setDryRun(bool dryRun)
{
    if (dryRun != dryRun_.load()) Log(kLogInfo, "ServiceManager::setDryRun : change dryrun : ", Digit(dryRun));
    dryRun_.store(dryRun);
    service_.setDryRun(dryRun);
}

void ServiceManager::setDispatchInterval(int seconds)
{
    if (seconds != dispatchInterval_.load()) {
        Log(kLogInfo, "ServiceManager::setDispatchInterval : change dispatchinterval : ", std::to_string(seconds));
    }
    dispatchInterval_.store(seconds);
    // Compared with the queue's own interval, not the value kept here, so repeating the current
    // setting does not disturb a running timer. The new interval is set before the timer is
    // started.
    if (service_.dispatchInterval() != seconds) {
        service_.setDispatchInterval(seconds);
        service_.startTimer(true);
    }
}

void ServiceManager::setLicenseAgreement(bool agreed)
{
    if (agreed != licenseAgreement_.load()) {
        Log(kLogInfo, "ServiceManager::setLicenseAgreement : change agreement : ", Digit(agreed));
    }
    licenseAgreement_.store(agreed);
    service_.setLicenseAgreement(agreed);
}

int ServiceManager::getCount(const char* measurementId)
{
    // Null asks for the count over all ids.
    const int count = measurementId == nullptr ? service_.countAll() : service_.countFor(measurementId);
    Log(kLogInfo, "ServiceManager::getCount ", std::to_string(count));
    return count;
}

bool ServiceManager::isSending()
{
    return service_.isBusy();
}

bool ServiceManager::getRegion(char* buffer)
{
    if (buffer == nullptr) {
        Log(kLogError, "ServiceManager::getRegion parameter error");
        return false;
    }
    // A configuration object keeps the locale it has read, so a new one is made over the same
    // system source to see the present locale.
    ServiceConfig fresh(config_.systemInfo());
    std::string region = fresh.getLocaleName();
    // The caller's buffer holds the longest locale name there is; a longer
    // text from the environment is cut to fit.
    region = std::string(platform::Utf8PrefixByBytes(region, kRegionBufferSize - 1));
    // The caller must provide kRegionBufferSize bytes. The cut above left one of them for the
    // terminating zero, which the added 1 copies along.
    std::memcpy(buffer, region.c_str(), region.size() + 1);
    Log(kLogInfo, "ServiceManager::getRegion region : ", region);
    return true;
}

// The library's one SDK, on the running machine. The log and the
// configuration are made first so that they outlive it at unload.
namespace {

// Members are built in the order declared and destroyed in reverse: the manager goes before the
// queue it refers to, and the queue before its sender. Keep that order.
struct ProcessSdk {
    ProcessSdk()
        : logReady((SdkLog::enabled(0), true)),
          sender(EndpointSettings::fromSettings(), ServiceConfig::process()),
          service(ServiceConfig::process(), sender, platform::SystemClock()),
          manager(ServiceConfig::process(), service, platform::SystemClock())
    {
    }
    // Exists for its initializer: the comma expression calls into the log first, discards the
    // result and stores true.
    bool logReady;
    HttpsHitSender sender;
    HitRequestService service;
    ServiceManager manager;
};

}  // namespace

IServiceManager* IServiceManager::getInstance()
{
    // Built on the first call, and only once even when threads race for it. The pointer returned
    // stays the library's; callers must not delete it.
    static ProcessSdk sdk;
    return &sdk.manager;
}

// Defaulted outside the class, so these members are compiled here and not inline in each user of
// the interface.
IServiceManager::IServiceManager() = default;
IServiceManager::IServiceManager(const IServiceManager&) = default;
IServiceManager& IServiceManager::operator=(const IServiceManager&) = default;
IServiceManager::~IServiceManager() = default;

ITracker::ITracker() = default;
ITracker::ITracker(const ITracker&) = default;
ITracker& ITracker::operator=(const ITracker&) = default;
ITracker::~ITracker() = default;

}  // namespace Metrova
