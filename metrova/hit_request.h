#pragma once

#include <atomic>
#include <string>

namespace Metrova {

class ServiceConfig;

// Result of a post whose status was outside 200 to 299, or whose request
// could not be prepared.
inline constexpr int kResultFail = static_cast<int>(0x80004005u);

// Where hits go.
struct EndpointSettings {
    // Host of the measurement service, with ":port" when not 443.
    std::string collectionHost;
    // Trust anchors (PEM); empty for the system's store. The peer and its
    // name are always verified.
    std::string caFile;

    // The machine setting "CollectionHost" under "Software\Oxlen\Metrova4",
    // or the built-in host when it is not set.
    static EndpointSettings fromSettings();
    static constexpr const char* kSettingsKey = "Software\\Oxlen\\Metrova4";
    static constexpr const char* kHostValue = "CollectionHost";
    static constexpr const char* kDefaultHost = "collect.metrova.invalid";
};

// Posts the JSON text of one hit over HTTPS (TLS 1.2 or newer) and reports
// one result: 0 when the service answered 2xx, the transfer's error code
// when no answer came, kResultFail for any other status.
class HitRequest {
public:
    // `cancel`, when given, ends the transfer early once it becomes true.
    HitRequest(const EndpointSettings& endpoint, ServiceConfig& config, bool debug,
               const std::atomic<bool>* cancel = nullptr);

    int post(const std::string& json, const std::string& measurementId, const std::string& apiSecret);
    // The HTTP status of the answer; 0 when none came.
    int statusCode() const { return statusCode_; }

private:
    const EndpointSettings& endpoint_;
    ServiceConfig& config_;
    int statusCode_ = 0;
    bool debug_;
    const std::atomic<bool>* cancel_;
};

struct PostOutcome {
    int result = 0;
    int status = 0;
};

// What the hit queue posts through; tests put their own in its place.
class IHitSender {
public:
    virtual ~IHitSender() = default;
    virtual PostOutcome post(const std::string& json, const std::string& measurementId,
                             const std::string& apiSecret, bool dryRun) = 0;
    // Ends the posts under way as soon as possible (the library unloads).
    virtual void cancelAll() = 0;
};

class HttpsHitSender : public IHitSender {
public:
    HttpsHitSender(EndpointSettings endpoint, ServiceConfig& config);
    PostOutcome post(const std::string& json, const std::string& measurementId, const std::string& apiSecret,
                     bool dryRun) override;
    void cancelAll() override { cancel_.store(true); }

private:
    EndpointSettings endpoint_;
    ServiceConfig& config_;
    std::atomic<bool> cancel_{false};
};

}  // namespace Metrova
