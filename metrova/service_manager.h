#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "metrova/hit_request_service.h"
#include "metrova/metrova4i.h"
#include "metrova/sdk_parameter_builder.h"
#include "metrova/service_config.h"
#include "metrova/tracker.h"
#include "platform/clock.h"

namespace Metrova {

// The SDK's entry point: the user properties sent with every hit, one
// tracker per measurement id, and the switches it hands to the hit queue.
class ServiceManager : public IServiceManager {
public:
    ServiceManager(ServiceConfig& config, HitRequestService& service, platform::Clock& clock);
    ~ServiceManager() override;

    void initialize(const char* cacheFolder, const char* appName, const char* appId, const char* appVersion,
                    const char* installerId) override;
    void setUserProperties(const ParameterMap* properties) override;
    ParameterMap getUserProperties() override;
    ITracker* newTracker(const char* apiSecret, const char* measurementId, const char* userId,
                         bool debug) override;
    void removeTracker(const char* measurementId) override;
    void dispatch(int timeoutMs) override;
    bool getOptOut() override { return optOut_.load(); }
    void setOptOut(bool optOut, const char* measurementId) override;
    void setOptOut(bool optOut) override;
    bool getDryRun() override { return dryRun_.load(); }
    void setDryRun(bool dryRun) override;
    int getDispatchInterval() override { return dispatchInterval_.load(); }
    void setDispatchInterval(int seconds) override;
    bool getLicenseAgreement() override { return licenseAgreement_.load(); }
    void setLicenseAgreement(bool agreed) override;
    int getCount(const char* measurementId) override;
    bool isSending() override;
    bool getRegion(char* buffer) override;

    // The text cut to 36 UTF-16 units, with log lines when it was longer.
    static std::string setUserpropertiesString(const std::string& text);
    // True for ids the measurement service knows: "G-" and the rest of one
    // line.
    static bool isMeasurementId(const std::string& id);

private:
    ServiceConfig& config_;
    HitRequestService& service_;
    platform::Clock& clock_;
    std::atomic<bool> optOut_{true};
    std::atomic<int> dispatchInterval_{120};
    std::atomic<bool> dryRun_{false};
    std::atomic<bool> licenseAgreement_{false};
    std::recursive_mutex trackerLock_;
    std::vector<std::unique_ptr<Tracker>> trackers_;
    std::recursive_mutex userPropertiesLock_;
    SDKParameterBuilder userProperties_;
    std::string sessionId_;     // guarded by userPropertiesLock_
    int64_t sessionStart_ = 0;  // guarded by userPropertiesLock_
    std::atomic<bool> debugView_{false};
};

}  // namespace Metrova
