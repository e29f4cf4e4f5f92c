/*
 * Turns one send call into a payload and hands it to the request service, unless a rate limit, a
 * missing client id or sampling stops it. The token bucket is asked first, then the identity set
 * by fill is copied, and the client id goes into the common parameters, where the sampling test
 * reads it back. The common, user and event parts are then filled in turn before the JSON is made.
 * The common parameters live in the tracker from one hit to the next, while the other two parts
 * are built anew.
 */
#include "metrova/tracker.h"

#include "metrova/hit_request_service.h"
#include "metrova/sdk_log.h"
#include "metrova/service_config.h"
#include "metrova/service_manager.h"
#include "platform/text.h"

namespace Metrova {

namespace {

// Matches nowTicks, which divides nanoseconds by 100.
constexpr int64_t kTicksPerSecond = 10'000'000;

int64_t WallSeconds(platform::Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::seconds>(clock.WallNow().time_since_epoch()).count();
}

}  // namespace

// lastRefill_ is read through clock_, so clock_ must stay declared before it.
TokenBucket::TokenBucket(platform::Clock& clock) : clock_(clock), lastRefill_(nowTicks()) {}

TokenBucket::~TokenBucket()
{
    Log(kLogInfo, "delete TokenBucket");
}

int64_t TokenBucket::nowTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.WallNow().time_since_epoch()).count() / 100;
}

double TokenBucket::refill()
{
    std::lock_guard guard(lock_);
    if (tokens_ < capacity_) {
        const int64_t now = nowTicks();
        // A clock set back adds nothing rather than taking tokens away.
        const int64_t seconds = now > lastRefill_ ? (now - lastRefill_) / kTicksPerSecond : 0;
        // Five whole seconds add 2.5 tokens at the rate of 0.5, and the cap below keeps a long
        // pause from saving up more than capacity_.
        tokens_ += static_cast<double>(seconds) * refillRate_;
        if (tokens_ > capacity_) tokens_ = capacity_;
        lastRefill_ = now;
    }
    return tokens_;
}

bool TokenBucket::consume(double cost)
{
    std::lock_guard guard(lock_);
    // refill takes the same lock again, which is why the mutex is recursive.
    refill();
    // The balance must stay above zero, not merely reach it. From 60 tokens at cost 1, the 59th
    // call leaves 1, and the next is refused because 1 - 1 is not greater than 0.
    const bool taken = tokens_ - cost > 0;
    if (taken) tokens_ -= cost;
    Log(kLogInfo, "tokens: ", DoubleValue(tokens_));
    return taken;
}

uint32_t SamplingBucket(const std::string& clientId)
{
    // The low byte of each unit is mixed in before the high one, and the unsigned product wraps at
    // 32 bits. Changing the constants or the byte order would move clients to other buckets and so
    // change who is sampled.
    uint32_t hash = 2166136261u;
    for (char16_t unit : platform::Utf8ToUtf16(clientId)) {
        for (unsigned char byte : {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)}) {
            hash ^= byte;
            hash *= 16777619u;
        }
    }
    return hash % 10000;
}

Tracker::Tracker(ServiceManager& manager, HitRequestService& service, ServiceConfig& config,
                 platform::Clock& clock)
    : manager_(manager), service_(service), config_(config), clock_(clock), bucket_(clock)
{
    Log(kLogInfo, "new Tracker");
}

Tracker::~Tracker()
{
    Log(kLogInfo, "delete Tracker");
}

void Tracker::fill(const std::string& apiSecret, const std::string& measurementId, const char* userId,
                   const std::string& sessionId, int64_t sessionStart, bool debug)
{
    // The lock keeps send from copying an identity that is only half replaced.
    std::lock_guard guard(identityLock_);
    identity_.apiSecret = apiSecret;
    identity_.measurementId = measurementId;
    if (userId != nullptr) identity_.userId = userId;
    identity_.sessionId = sessionId;
    identity_.sessionStart = sessionStart;
    identity_.debug = debug;
}

std::string Tracker::measurementId()
{
    std::lock_guard guard(identityLock_);
    return identity_.measurementId;
}

void Tracker::setSampleRate(double percent)
{
    if (percent != sampleRate_) Log(kLogInfo, "Tracker::setSampleRate : change samplerate : ", DoubleValue(percent));
    sampleRate_ = percent;
}

bool Tracker::isSampledOut()
{
    if (sampleRate_ <= 0.0) return true;
    if (sampleRate_ >= 100.0) return false;
    // Needs client_id in common_, so send must set it before asking.
    const std::string clientId(Unquote(common_.build()->at("client_id")));
    const uint32_t bucket = SamplingBucket(clientId);
    // The rate is a percentage and the buckets are hundredths of a percent, hence the factor 100.
    // A rate of 25 gives the limit 2500: buckets 0 to 2499 are sent and 2500 to 9999 are dropped.
    // The same id keeps the same answer while the rate is unchanged.
    const bool out = bucket >= sampleRate_ * 100.0;
    Log(kLogInfo, "hash: ", std::to_string(bucket), ", result = ", out ? "1" : "0");
    return out;
}

bool Tracker::send(const ParameterMap* eventParameters, const ParameterMap* userProperties)
{
    try {
        // The token is spent before the later checks, so a call dropped for a missing client id or
        // by sampling still uses one up.
        if (!bucket_.consume(1.0)) return false;
        Identity identity;
        {
            std::lock_guard guard(identityLock_);
            // A copy lets the rest of the method work without the lock, and a fill during the call
            // cannot mix two identities in one hit.
            identity = identity_;
        }
        const std::string clientId = config_.getClientId(identity.measurementId);
        if (clientId.empty()) {
            // A hit without an id of its own would be counted with every
            // other installation's.
            Log(kLogWarn, "Tracker::send no client_id");
            return false;
        }
        common_.set("client_id", clientId);
        Log(kLogInfo, "Tracker::send client_id:", clientId);
        if (isSampledOut()) {
            Log(kLogWarn, "SampleOut");
            return false;
        }
        auto payload = std::make_unique<HitPayload>(identity.measurementId, clock_);
        payload->measurementId = identity.measurementId;
        payload->apiSecret = identity.apiSecret;
        makeCommonPayload(*payload, identity);
        makeUserPayload(*payload, userProperties);
        // Without event parameters the whole step is skipped, so session_id, the engagement time
        // and debug_mode are not added either.
        if (eventParameters != nullptr) makePayload(*payload, *eventParameters, identity);
        if (payload->makeJsonPayload() && !payload->jsonPayload.empty()) {
            Log(kLogInfo, "send: ", payload->jsonPayload);
            // Ownership of the payload passes to the service here, which is why it is logged
            // first. True means handed over, not delivered.
            service_.sendPayload(std::move(payload));
            return true;
        }
        Log(kLogError, "send : Payload.length = 0");
        return false;
    } catch (...) {
        // Whatever a step throws ends here as false, so a failed hit does not raise an exception
        // in the host program.
        Log(kLogError, "Tracker::send Exception");
        return false;
    }
}

void Tracker::makeCommonPayload(HitPayload& payload, const Identity& identity)
{
    if (!identity.userId.empty()) {
        common_.set("user_id", identity.userId);
        Log(kLogInfo, "Tracker::makeCommonPayload user_id:", identity.userId);
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.WallNow().time_since_epoch()).count();
    const std::string timestamp = std::to_string(micros);
    common_.set("timestamp_micros", timestamp);
    Log(kLogInfo, "Tracker::makeCommonPayload timestamp_micros:", timestamp);
    const bool nonPersonalized = true;
    common_.set("non_personalized_ads", &nonPersonalized);
    payload.commonParameters = *common_.build();
}

void Tracker::makeUserPayload(HitPayload& payload, const ParameterMap* extra)
{
    // The locale, zone and screen may change while the program runs, so they
    // are read afresh for every hit.
    ServiceConfig fresh(config_.systemInfo());
    SDKParameterBuilder properties;
    // The order is the manager's properties, then the machine's, then those of this call. It
    // matters wherever a later set replaces an earlier value of the same name.
    properties.set(manager_.getUserProperties());

    const std::string resolution = ServiceManager::setUserpropertiesString(fresh.getDisplayResolution());
    properties.set("display_resolution", resolution);
    Log(kLogInfo, "Tracker::makeCommonPayload ", "display_resolution", " :", resolution);

    const std::string language = ServiceManager::setUserpropertiesString(fresh.getLocaleName());
    properties.set("language", language);
    Log(kLogInfo, "Tracker::makeCommonPayload language:", language);

    const std::string zone = ServiceManager::setUserpropertiesString(fresh.getTimeZone());
    properties.set("os_timezone", zone);
    Log(kLogInfo, "Tracker::makeCommonPayload ", "os_timezone", " :", zone);

    if (extra != nullptr) {
        Log(kLogInfo, "Tracker::makeUserPayload userproperties merged adduserproperties");
        properties.set(*extra);
    }
    payload.userProperties = *properties.build();
}

void Tracker::makePayload(HitPayload& payload, const ParameterMap& events, const Identity& identity)
{
    SDKParameterBuilder parameters;
    parameters.set(events);
    parameters.set("session_id", identity.sessionId);
    Log(kLogInfo, "Tracker::makePayload session_id:", identity.sessionId);
    // sessionStart is in seconds since 1970, so the result moves in steps of 1000. A session begun
    // at 1000 and a hit at 1007 give 7000; a hit within the starting second gives 0, which is
    // raised to 1.
    int64_t elapsed = (WallSeconds(clock_) - identity.sessionStart) * 1000;
    if (elapsed == 0) elapsed = 1;
    const std::string engagement = std::to_string(elapsed);
    parameters.set("engagement_time_msec", engagement);
    Log(kLogInfo, "Tracker::makePayload engagement time:", engagement);
    // debug_mode is left out altogether when debugging is off, rather than sent as false.
    if (identity.debug) {
        Log(kLogInfo, "Tracker::makePayload set debug_mode");
        const bool debug = true;
        parameters.set("debug_mode", &debug);
    }
    payload.eventParameters = *parameters.build();
}

}  // namespace Metrova
