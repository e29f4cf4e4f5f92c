#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "metrova/hit_payload.h"
#include "metrova/metrova4i.h"
#include "metrova/sdk_parameter_builder.h"
#include "platform/clock.h"

namespace Metrova {

class HitRequestService;
class ServiceConfig;
class ServiceManager;

// Limits a tracker to bursts of 59 hits, then one hit per two seconds.
// Refills count whole seconds of wall-clock time since the last refill.
class TokenBucket {
public:
    explicit TokenBucket(platform::Clock& clock);
    virtual ~TokenBucket();

    bool consume(double cost);
    double refill();

private:
    int64_t nowTicks();  // 100-ns units since 1970

    platform::Clock& clock_;
    std::recursive_mutex lock_;
    double capacity_ = 60.0;
    double tokens_ = 60.0;
    double refillRate_ = 0.5;
    int64_t lastRefill_ = 0;
};

// Bucket (0 to 9999) of a client id: 32-bit FNV-1a over its UTF-16
// little-endian bytes, modulo 10000.
uint32_t SamplingBucket(const std::string& clientId);

class Tracker : public ITracker {
public:
    Tracker(ServiceManager& manager, HitRequestService& service, ServiceConfig& config, platform::Clock& clock);
    ~Tracker() override;

    bool send(const ParameterMap* eventParameters, const ParameterMap* userProperties) override;
    void setSampleRate(double percent) override;

    // What newTracker fills in. A null user id keeps the one set before.
    void fill(const std::string& apiSecret, const std::string& measurementId, const char* userId,
              const std::string& sessionId, int64_t sessionStart, bool debug);
    std::string measurementId();

private:
    struct Identity {
        std::string measurementId;
        std::string apiSecret;
        std::string userId;
        std::string sessionId;
        int64_t sessionStart = 0;
        bool debug = false;
    };

    bool isSampledOut();
    void makeCommonPayload(HitPayload& payload, const Identity& identity);
    void makeUserPayload(HitPayload& payload, const ParameterMap* extra);
    void makePayload(HitPayload& payload, const ParameterMap& events, const Identity& identity);

    ServiceManager& manager_;
    HitRequestService& service_;
    ServiceConfig& config_;
    platform::Clock& clock_;
    TokenBucket bucket_;
    SDKParameterBuilder common_;
    std::mutex identityLock_;
    Identity identity_;
    double sampleRate_ = 100.0;
};

}  // namespace Metrova
