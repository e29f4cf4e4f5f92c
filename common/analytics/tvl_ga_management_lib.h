#pragma once

// The program's analytics object and the vocabulary of everything the
// program reports: twelve events, their forty-four parameters and three user
// properties, all addressed by number through AnalyticsNameTable so that
// the texts sent exist in one place.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "common/analytics/ga_sdk_wrapper.h"
#include "common/foundation/message_box.h"

// 0–2 user properties, 3 "name", 4–15 events 1–12, 16 none, 17–60
// parameters 0–43.
extern const std::array<const char*, 61> AnalyticsNameTable;

enum AnalyticsEvent : int {
    kEventUpdateMedia = 1,
    kEventImportMedia = 2,
    kEventExportMedia = 3,
    kEventBackupMedia = 4,
    kEventRestoreMedia = 5,
    kEventDeleteMedia = 6,
    kEventMediaViewChange = 7,
    kEventStartHelp = 8,
    kEventLoadMedia = 9,
    kEventSetting = 10,
    kEventRunMode = 11,
    kEventErrorMessage = 12,
};
inline constexpr int kFirstAnalyticsEvent = kEventUpdateMedia;
inline constexpr int kLastAnalyticsEvent = kEventErrorMessage;

// Parameter numbers 0 "Mode" … 43 "ErrorID"; the senders' named ones.
enum AnalyticsParam : int {
    kParamMode = 0,
    kParamBaseMediaId = 1,
    kParamMediaId = 2,
    kParamPrinterModel = 4,
    kParamResult = 31,
    kParamMediaNum = 34,
    kParamScreen = 39,
    kParamLanguage = 41,
    kParamAllowInternetAccess = 42,
    kParamErrorId = 43,
};
inline constexpr int kLastAnalyticsParam = 43;

enum AnalyticsUserProperty : int {
    kUserPropertySelectedPrinter = 0,
    kUserPropertyActiveMode = 1,
    kUserPropertyCcMode = 2,
};
inline constexpr int kLastAnalyticsUserProperty = kUserPropertyCcMode;

class CTVLGaManagementLib : public GaSdkWrapper {
public:
    // The program's one object, made on first use over the process's SDK;
    // it checks the stop condition beside the start-up.
    static CTVLGaManagementLib& GetInstance();

    explicit CTVLGaManagementLib(Metrova::IServiceManager* sdk = nullptr, std::string productVersion = {});
    ~CTVLGaManagementLib() override;

    // While stopped these return at once: 0, nothing called or written.
    int SetConsent(bool accept) override;
    int GetConsent(int* state) override;
    void RemoveTracker() override;

    // Init with GetDataFolder() and the application name "Tavolin".
    virtual int InitDefault();
    // Waits at most a second for queued hits to be posted. 0 when stopped.
    virtual int Shutdown();
    virtual void SetSelectedPrinter(const std::string& name);
    virtual void SetFunction(const int* function);
    // Launch modes 0–5 are kept, anything else is -1.
    virtual void SetOperatingMode(int mode);
    virtual int GetOperatingMode();
    virtual std::string GetSelectedPrinter();
    virtual std::string GetFunctionName();
    virtual std::string GetOperatingModeName();
    // <per-user data folder>/Metrova4 (created); empty when it cannot be had.
    virtual std::string GetDataFolder();

    // Sends event `event` (1–12) with each parameter named by its number
    // (0–43); a value is cut to 100 characters. 0 sent or dropped by a
    // stopped or uninitialised program, or kept while the stop condition is
    // awaited (see CheckStopConditionBeside); kBadArgument for an event or
    // parameter number outside its table (nothing sent); kNotInitialised
    // when no tracker could be had.
    int SendEvent(int event, std::map<int, std::string> parameters);
    // User properties 0–2 for the hits that follow; kBadArgument for a
    // number outside 0–2 (nothing set).
    int SetUserProperties(std::map<int, std::string> properties);
    // "StartHelp" with "Screen".
    void SendStartHelpEvent(const std::string& screen);

    // The seam through which the message boxes report their errors.
    IUsageEventSender& UsageEventSender() { return sender_; }

private:
    class Sender : public IUsageEventSender {
    public:
        explicit Sender(CTVLGaManagementLib& owner) : owner_(owner) {}
        void SendEvent(int eventNumber, const std::map<int, std::string>& parameters) override
        {
            owner_.SendEvent(eventNumber, parameters);
        }

    private:
        CTVLGaManagementLib& owner_;
    };

    std::string selectedPrinter_;
    int currentFunction_ = -1;
    int operatingMode_ = -1;
    std::map<int, std::string> functionNames_;
    std::map<int, std::string> modeNames_;
    Sender sender_{*this};
};

// printf-style formatting into a new string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
