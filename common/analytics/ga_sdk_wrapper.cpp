#include "common/analytics/ga_sdk_wrapper.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/analytics/stop_condition.h"
#include "common/foundation/filesystem.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/model/keyword_tables.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "tvl_version.h"

namespace {

// Regions where analytics never runs (ISO 3166-1 codes).
constexpr std::array<const char*, 4> kBlockedRegions = {"CN", "IR", "SY", "KP"};
constexpr const char* kUnknownRegion = "unknownRegion";
// Consent values are read as into a buffer of this many characters.
constexpr size_t kConsentValueChars = 260;
// The SDK's locale name is read as into a buffer of this many characters.
constexpr size_t kRegionBufferChars = 256;

std::string ReadMachineValue(const char* name)
{
    std::string value;
    if (!ReadRegString(platform::Hive::LocalMachine, kProductMachineKey, name, &value)) return {};
    return value;
}

// A consent value as the profile functions read it: false when the file,
// section or key is missing or the value is empty.
bool ReadConsentValue(const std::string& path, const std::string& section, std::string_view key, std::string& out)
{
    if (path.empty() || section.empty() || key.empty()) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::optional<std::string> value = platform::profile::Read(path, section, key);
    if (!value || value->empty()) return false;
    out = platform::Utf8PrefixByUtf16Units(*value, kConsentValueChars - 1);
    return true;
}

}  // namespace

GaSdkWrapper::GaSdkWrapper(Metrova::IServiceManager* sdk, std::string productVersion)
    : sdk_(sdk != nullptr ? sdk : Metrova::IServiceManager::getInstance()),
      productVersion_(productVersion.empty() ? std::string(TVL_VERSION_TEXT) : std::move(productVersion))
{
}

GaSdkWrapper::~GaSdkWrapper()
{
    FinishStopConditionCheck();
}

int GaSdkWrapper::Init(const char* dataFolder, const char* appName, const char* appId, const char* installerId)
{
    if (initialised_ != 0) return kAlreadyInitialised;
    // An empty folder would put the consent file wherever the program
    // happens to run.
    if (dataFolder == nullptr || appName == nullptr || *dataFolder == '\0') return kBadArgument;

    measurementId_ = ReadMachineValue(kRegAnalyticsMeasurementId);
    apiSecret_ = ReadMachineValue(kRegAnalyticsApiSecret);
    dataFolder_ = dataFolder;
    consentIniPath_ = (std::filesystem::path(dataFolder_) / ConsentFileName).string();
    agreementVersion_ = productVersion_.substr(0, productVersion_.find('.'));

    bool optOut = true;
    bool checkBeside = false;
    if (IsRegionAllowed()) {
        optOut = !IsConsentAccepted();
        if (beside_) {
            // Opted out until the answer allows more.
            checkBeside = true;
            optOut = true;
        } else {
            stopped_ = CheckStopCondition() ? 1 : 0;
            if (stopped_ != 0) optOut = true;
        }
    }
    sdk_->initialize(dataFolder_.c_str(), appName, appId, agreementVersion_.c_str(), installerId);
    sdk_->setOptOut(optOut, measurementId_.c_str());
    sdk_->setLicenseAgreement(consentState_ == kConsentAccepted);
    int result = kNoTracker;
    if (Metrova::ITracker* tracker = Tracker()) {
        tracker->setSampleRate(100.0);
        sdk_->setDispatchInterval(10);
        initialised_ = 1;
        result = kOk;
    }
    // Started only now: the answer changes the library's switches, which
    // must be set up first.
    if (checkBeside) {
        std::lock_guard lock(decisionMutex_);
        decided_ = false;
        open_ = false;
        checker_ = std::thread([this] { Decide(CheckStopCondition()); });
    }
    return result;
}

void GaSdkWrapper::Decide(bool stopped)
{
    std::unique_lock lock(decisionMutex_);
    stopped_ = stopped ? 1 : 0;
    if (!stopped && consentState_ == kConsentAccepted) sdk_->setOptOut(false, measurementId_.c_str());
    decided_ = true;
    decisionMade_.notify_all();
    PassOnKept(lock);
}

void GaSdkWrapper::PassOnKept(std::unique_lock<std::mutex>& lock)
{
    // Calls kept while passing on go behind the ones already kept.
    passingOn_ = std::this_thread::get_id();
    while (!kept_.empty()) {
        std::vector<std::function<void()>> calls;
        calls.swap(kept_);
        lock.unlock();
        for (const std::function<void()>& call : calls) call();
        lock.lock();
    }
    passingOn_ = {};
    open_ = true;
}

void GaSdkWrapper::WaitUntilDecided()
{
    std::unique_lock lock(decisionMutex_);
    decisionMade_.wait(lock, [this] { return decided_; });
}

bool GaSdkWrapper::DeferUntilDecided(std::function<void()> call)
{
    std::lock_guard lock(decisionMutex_);
    if (open_ || std::this_thread::get_id() == passingOn_) return false;
    kept_.push_back(std::move(call));
    return true;
}

void GaSdkWrapper::FinishStopConditionCheck()
{
    if (checker_.joinable()) checker_.join();
}

Metrova::ITracker* GaSdkWrapper::Tracker()
{
    if (measurementId_.empty() || apiSecret_.empty()) return nullptr;
    return sdk_->newTracker(apiSecret_.c_str(), measurementId_.c_str(), nullptr, false);
}

int GaSdkWrapper::SetConsent(bool accept)
{
    if (initialised_ == 0) return kNotInitialised;
    WaitUntilDecided();
    if (stopped_ != 0) {
        sdk_->setOptOut(true, measurementId_.c_str());
        sdk_->setLicenseAgreement(false);
        return kOk;
    }
    const int state = accept ? kConsentAccepted : kConsentDeclined;
    int result = kOk;
    if (state != consentState_) {
        sdk_->setLicenseAgreement(accept);
        consentState_ = state;
        result = WriteConsent(accept);
    }
    sdk_->setOptOut(consentState_ != kConsentAccepted, measurementId_.c_str());
    return result;
}

int GaSdkWrapper::GetConsent(int* state)
{
    if (initialised_ == 0) return kNotInitialised;
    if (state == nullptr) return kBadArgument;
    WaitUntilDecided();
    *state = consentState_;
    return kOk;
}

bool GaSdkWrapper::IsEnabled()
{
    return IsRegionAllowed() && initialised_ != 0;
}

bool GaSdkWrapper::IsStopped()
{
    WaitUntilDecided();
    return stopped_ != 0;
}

bool GaSdkWrapper::ConsentUndecided()
{
    return initialised_ != 0 && consentState_ == kConsentUndecided;
}

int GaSdkWrapper::Dispatch(int milliseconds)
{
    if (initialised_ == 0) return kNotInitialised;
    sdk_->dispatch(milliseconds);
    return kOk;
}

int GaSdkWrapper::SetUserPropertiesAndFree(Metrova::HitBuilders::ParameterBuilder* builder)
{
    if (initialised_ == 0) {
        delete builder;
        return kNotInitialised;
    }
    if (builder == nullptr) return kBadArgument;
    sdk_->setUserProperties(builder->build());
    delete builder;
    return kOk;
}

int GaSdkWrapper::SendAndFree(Metrova::HitBuilders::ParameterBuilder* builder)
{
    if (initialised_ == 0) {
        delete builder;
        return kNotInitialised;
    }
    if (builder == nullptr) return kBadArgument;
    Metrova::ITracker* tracker = Tracker();
    if (tracker == nullptr) {
        delete builder;
        return kNotInitialised;
    }
    // A hit the tracker drops (rate limit, sampling, size) is not a failure
    // of the sender.
    tracker->send(builder->build(), nullptr);
    delete builder;
    return kOk;
}

void GaSdkWrapper::RemoveTracker()
{
    sdk_->removeTracker(measurementId_.c_str());
}

bool GaSdkWrapper::IsConsentAccepted()
{
    int accepted = 0;
    std::string version;
    if (ReadConsent(&accepted, &version) == kOk && version == agreementVersion_)
        consentState_ = accepted == 1 ? kConsentAccepted : kConsentDeclined;
    return consentState_ == kConsentAccepted;
}

int GaSdkWrapper::ReadConsent(int* accepted, std::string* version)
{
    if (accepted == nullptr || version == nullptr) return kBadArgument;
    *accepted = 0;
    std::string answer;
    const bool answerRead = ReadConsentValue(consentIniPath_, measurementId_, ConsentLicenseAgreementKey, answer);
    if (answerRead && answer == ConsentAgreed) *accepted = 1;
    const bool versionRead = ReadConsentValue(consentIniPath_, measurementId_, ConsentAgreementVersionKey, *version);
    return answerRead && versionRead ? kOk : kConsentNotRead;
}

int GaSdkWrapper::WriteConsent(bool accept)
{
    if (consentIniPath_.empty() || measurementId_.empty()) return kConsentNotWritten;
    std::error_code error;
    if (!std::filesystem::is_directory(dataFolder_, error)) std::filesystem::create_directory(dataFolder_, error);
    const bool answerWritten = platform::profile::Write(consentIniPath_, measurementId_, ConsentLicenseAgreementKey,
                                                        accept ? ConsentAgreed : ConsentNotAgreed);
    const bool versionWritten =
        !agreementVersion_.empty() &&
        platform::profile::Write(consentIniPath_, measurementId_, ConsentAgreementVersionKey, agreementVersion_);
    return answerWritten && versionWritten ? kOk : kConsentNotWritten;
}

bool GaSdkWrapper::IsRegionAllowed()
{
    if (regionChecked_ != 0) return regionAllowed_ != 0;
    const std::string region = GetRegion();
    bool allowed = region != kUnknownRegion;
    for (const char* blocked : kBlockedRegions) {
        std::string wide;
        if (!StringToWString(blocked, wide) || wide == region) allowed = false;
    }
    regionAllowed_ = allowed ? 1 : 0;
    regionChecked_ = 1;
    return allowed;
}

std::string GaSdkWrapper::GetRegion()
{
    std::vector<char> buffer(std::max<size_t>(kRegionBufferChars, Metrova::IServiceManager::kRegionBufferSize), '\0');
    if (!sdk_->getRegion(buffer.data())) return kUnknownRegion;
    const std::string locale(buffer.data());
    const size_t dash = locale.find('-');
    return dash == std::string::npos ? locale : locale.substr(dash + 1);
}

bool GaSdkWrapper::CheckStopCondition()
{
    bool stopped = true;
    if (std::optional<std::filesystem::path> folder = platform::MakeUniqueTempFolder("mGA")) {
        std::string path;
        bool allStops = false;
        std::vector<AnalyticsStopCondition> conditions;
        if (DownloadConditionFile(ConditionFileUrl(), folder->string(), kConditionFileName, &path) == 0 &&
            ParseConditionFile(path, &allStops, &conditions)) {
            const StopConditionSubject subject{GetRegion(), SystemTypeName(), GetOsVersionLabel(),
                                               productVersion_.substr(0, productVersion_.find('.'))};
            stopped = MatchStopCondition(subject, allStops, conditions);
        }
        DeleteRecursive(folder->c_str());
    }
    stopped_ = stopped ? 1 : 0;
    return stopped;
}

Metrova::HitBuilders::ParameterBuilder* GaSdkWrapper::NewParameterBuilder()
{
    if (initialised_ == 0) return nullptr;
    return new Metrova::HitBuilders::ParameterBuilder();
}

int GaSdkWrapper::SetParamString(Metrova::HitBuilders::ParameterBuilder* builder, const char* name, const char* value)
{
    if (initialised_ == 0) return kNotInitialised;
    if (builder == nullptr || name == nullptr || value == nullptr) return kBadArgument;
    builder->setParamString(name, platform::Utf8PrefixByUtf16Units(value, kMaxParamValueChars).c_str());
    return kOk;
}
