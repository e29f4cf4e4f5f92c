#pragma once

// The program's only road to the usage analytics SDK (libmetrova4i.so): it
// starts the SDK with the program's identity, decides whether analytics may
// run at all (region, the user's consent for the current agreement version,
// the remote stop condition), keeps the consent in "Metrova.ini" in the
// analytics data folder, and hands the parameter builders of the program's
// events to the tracker.
//
// The measurement id and the API secret are installation settings (machine
// values "AnalyticsMeasurementId" and "AnalyticsApiSecret" under
// "SOFTWARE\Oxlen\Tavolin"), read at Init; the program writes neither and
// never logs the secret.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "metrova/metrova4i.h"

inline constexpr const char* kRegAnalyticsMeasurementId = "AnalyticsMeasurementId";
inline constexpr const char* kRegAnalyticsApiSecret = "AnalyticsApiSecret";

class GaSdkWrapper {
public:
    // Results of the operations.
    static constexpr int kOk = 0;
    static constexpr int kNoTracker = 1;
    static constexpr int kBadArgument = 2;
    static constexpr int kNotInitialised = 3;
    static constexpr int kAlreadyInitialised = 4;
    static constexpr int kConsentNotRead = 7;
    static constexpr int kConsentNotWritten = 8;

    // Consent states.
    static constexpr int kConsentUndecided = 0;
    static constexpr int kConsentAccepted = 1;
    static constexpr int kConsentDeclined = 2;

    // Parameter values longer than this (UTF-16 units) are cut.
    static constexpr size_t kMaxParamValueChars = 100;

    // `sdk`: the SDK's service manager (null: the process's one).
    // `productVersion`: the program's product version, whose part before
    // the first "." is the agreement version.
    explicit GaSdkWrapper(Metrova::IServiceManager* sdk = nullptr, std::string productVersion = {});
    virtual ~GaSdkWrapper();
    GaSdkWrapper(const GaSdkWrapper&) = delete;
    GaSdkWrapper& operator=(const GaSdkWrapper&) = delete;

    // With `beside` (set before Init), Init leaves the stop condition's
    // download (seconds when the download service cannot be reached: a
    // retry, a connect time-out) to a thread of its own and returns. Until
    // it has answered, the library stays opted out; IsStopped, SetConsent,
    // GetConsent and Shutdown wait for the answer, and the events and user
    // properties given meanwhile are kept and passed on in their order once
    // it has answered: sent when it says "not stopped", dropped otherwise.
    void CheckStopConditionBeside(bool beside) { beside_ = beside; }

    virtual int Init(const char* dataFolder, const char* appName, const char* appId, const char* installerId);
    virtual int SetConsent(bool accept);
    virtual int GetConsent(int* state);
    virtual bool IsEnabled();
    virtual bool IsStopped();
    // The consent state that Init read is "undecided"; false before Init.
    // Unlike GetConsent it does not wait for the stop condition, so a
    // caller that shows the consent dialog only for an undecided consent
    // waits for the stop condition only then.
    virtual bool ConsentUndecided();
    virtual int Dispatch(int milliseconds);
    // Both destroy the builder (which the caller made with
    // NewParameterBuilder) whatever the outcome, except a null one.
    virtual int SetUserPropertiesAndFree(Metrova::HitBuilders::ParameterBuilder* builder);
    virtual int SendAndFree(Metrova::HitBuilders::ParameterBuilder* builder);
    virtual void RemoveTracker();
    virtual bool IsConsentAccepted();
    virtual int ReadConsent(int* accepted, std::string* version);
    virtual int WriteConsent(bool accept);
    virtual bool IsRegionAllowed();
    virtual std::string GetRegion();
    // True when analytics must stay off for this run: the condition file of
    // the download service could not be fetched or read, or one of its
    // conditions applies here.
    virtual bool CheckStopCondition();
    // Null when not initialised; otherwise owned by the caller.
    virtual Metrova::HitBuilders::ParameterBuilder* NewParameterBuilder();
    virtual int SetParamString(Metrova::HitBuilders::ParameterBuilder* builder, const char* name, const char* value);

    const std::string& GetAgreementVersion() const { return agreementVersion_; }
    const std::string& GetConsentIniPath() const { return consentIniPath_; }
    const std::string& GetMeasurementId() const { return measurementId_; }

protected:
    Metrova::IServiceManager& Sdk() const { return *sdk_; }
    bool IsInitialised() const { return initialised_ != 0; }
    // The tracker of the measurement id, made anew each time (the SDK hands
    // back the one it has); null when it cannot be made.
    Metrova::ITracker* Tracker();
    // While the stop condition's answer is awaited: keeps `call` to be made
    // after the answer, in the order given, and returns true. Otherwise
    // (and for the calls being passed on) false: the caller goes on itself.
    bool DeferUntilDecided(std::function<void()> call);
    // Waits for the stop condition's thread to end; a derived class whose
    // overrides that thread calls ends it in its destructor.
    void FinishStopConditionCheck();

private:
    void WaitUntilDecided();
    void Decide(bool stopped);
    // Passes on the kept calls; `lock` holds decisionMutex_.
    void PassOnKept(std::unique_lock<std::mutex>& lock);

    Metrova::IServiceManager* sdk_;
    std::string productVersion_;
    std::string measurementId_;
    std::string apiSecret_;
    int initialised_ = 0;
    std::string dataFolder_;
    std::string agreementVersion_;
    int regionChecked_ = 0;
    int regionAllowed_ = 0;
    int consentState_ = kConsentUndecided;
    int stopped_ = 1;
    std::string consentIniPath_;

    bool beside_ = false;
    std::mutex decisionMutex_;
    std::condition_variable decisionMade_;
    // False while the stop condition's answer is awaited.
    bool decided_ = true;
    // False while calls are kept: until the answer, and while they are
    // being passed on.
    bool open_ = true;
    std::thread::id passingOn_;
    std::vector<std::function<void()>> kept_;
    std::thread checker_;
};
