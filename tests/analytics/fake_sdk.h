#pragma once

// The analytics SDK's interfaces played by the test: every call the
// wrapper makes is recorded, nothing leaves the process.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "metrova/metrova4i.h"

namespace analyticstest {

class FakeTracker : public Metrova::ITracker {
public:
    bool send(const Metrova::ParameterMap* eventParameters, const Metrova::ParameterMap*) override
    {
        if (eventParameters != nullptr) sent.push_back(*eventParameters);
        return true;
    }
    void setSampleRate(double percent) override { sampleRate = percent; }

    std::vector<Metrova::ParameterMap> sent;
    double sampleRate = 0;
};

class FakeServiceManager : public Metrova::IServiceManager {
public:
    void initialize(const char* cacheFolder, const char* appName, const char*, const char* appVersion,
                    const char*) override
    {
        initialised = true;
        this->cacheFolder = cacheFolder != nullptr ? cacheFolder : "";
        this->appName = appName != nullptr ? appName : "";
        this->appVersion = appVersion != nullptr ? appVersion : "";
    }
    void setUserProperties(const Metrova::ParameterMap* properties) override
    {
        if (properties != nullptr) userProperties.push_back(*properties);
    }
    Metrova::ParameterMap getUserProperties() override { return {}; }
    Metrova::ITracker* newTracker(const char* apiSecret, const char* measurementId, const char*, bool) override
    {
        if (apiSecret == nullptr || measurementId == nullptr || std::string(measurementId).rfind("G-", 0) != 0)
            return nullptr;
        trackerSecret = apiSecret;
        trackerId = measurementId;
        return &tracker;
    }
    void removeTracker(const char* measurementId) override { removed.emplace_back(measurementId); }
    void dispatch(int timeoutMs) override { dispatches.push_back(timeoutMs); }
    bool getOptOut() override { return optOut.value_or(true); }
    void setOptOut(bool value, const char*) override
    {
        optOut = value;
        ++optOutCalls;
    }
    void setOptOut(bool value) override { optOut = value; }
    bool getDryRun() override { return false; }
    void setDryRun(bool) override {}
    int getDispatchInterval() override { return dispatchInterval; }
    void setDispatchInterval(int seconds) override { dispatchInterval = seconds; }
    bool getLicenseAgreement() override { return licenseAgreement.value_or(false); }
    void setLicenseAgreement(bool agreed) override { licenseAgreement = agreed; }
    int getCount(const char*) override { return 0; }
    bool isSending() override { return false; }
    bool getRegion(char* buffer) override
    {
        if (!locale) return false;
        std::string text = locale->substr(0, kRegionBufferSize - 1);
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
        return true;
    }

    std::optional<std::string> locale = std::string("en-US");
    bool initialised = false;
    std::string cacheFolder, appName, appVersion, trackerSecret, trackerId;
    std::optional<bool> optOut;
    std::optional<bool> licenseAgreement;
    int optOutCalls = 0;
    int dispatchInterval = 0;
    std::vector<int> dispatches;
    std::vector<std::string> removed;
    std::vector<Metrova::ParameterMap> userProperties;
    FakeTracker tracker;
};

}  // namespace analyticstest
