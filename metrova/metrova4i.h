#pragma once

// Public interface of libmetrova4i.so, the usage analytics SDK: builders for
// the parameters of one hit, the service manager that owns the trackers and
// the hit queue, and the SDK's own log. Texts are UTF-8; length limits are
// counted in UTF-16 units, as the measurement service counts them.

#include <string>
#include <unordered_map>

#include "platform/export.h"

namespace Metrova {

// Parameter name -> value text. Every value text is already a JSON value: a
// string between double quotes (not yet escaped), a number, true or false.
using ParameterMap = std::unordered_map<std::string, std::string>;

namespace HitBuilders {

class TVL_EXPORT DictionaryBuilder {
public:
    DictionaryBuilder();
    DictionaryBuilder(const DictionaryBuilder& other);
    DictionaryBuilder& operator=(const DictionaryBuilder& other);
    virtual ~DictionaryBuilder();

    // The builder's own map; it stays valid (and current) for the builder's
    // life.
    virtual ParameterMap* build();

protected:
    void set(const std::string& name, const std::string& value);
    // A null pointer stores nothing.
    void set(const std::string& name, const char* value);
    void set(const std::string& name, const long long* value);
    void set(const std::string& name, const double* value);
    void set(const std::string& name, const bool* value);
    // Copies every entry, value texts unchanged.
    void set(const ParameterMap& entries);

private:
    ParameterMap map_;
};

class TVL_EXPORT ParameterBuilder : public DictionaryBuilder {
public:
    ParameterBuilder();
    ParameterBuilder(const ParameterBuilder& other);
    ParameterBuilder& operator=(const ParameterBuilder& other);
    ~ParameterBuilder() override;

    virtual void setParamString(const char* name, const char* value);
    virtual void setParamNumber(const char* name, const long long* value);
    virtual void setParamBoolean(const char* name, const bool* value);
};

// "page_view" with "page_title" and "page_location".
class TVL_EXPORT ScreenViewBuilder : public DictionaryBuilder {
public:
    ScreenViewBuilder(const char* screen, const char* title);
    ScreenViewBuilder(const ScreenViewBuilder& other);
    ScreenViewBuilder& operator=(const ScreenViewBuilder& other);
    ~ScreenViewBuilder() override;
};

// "ua_event" with category, action and the optional label and value.
class TVL_EXPORT EventBuilder : public DictionaryBuilder {
public:
    EventBuilder(const char* category, const char* action, const char* label, const long long* value);
    EventBuilder(const EventBuilder& other);
    EventBuilder& operator=(const EventBuilder& other);
    ~EventBuilder() override;
};

// "ua_timing" with category, value, name and the optional label.
class TVL_EXPORT TimingBuilder : public DictionaryBuilder {
public:
    TimingBuilder(const char* category, const long long* value, const char* name, const char* label);
    TimingBuilder(const TimingBuilder& other);
    TimingBuilder& operator=(const TimingBuilder& other);
    ~TimingBuilder() override;
};

}  // namespace HitBuilders

// A line of level L is written while L is not greater than the log level.
enum class LogLevel : unsigned char { None = 0, Error = 1, Warn = 2, Info = 3, Verbose = 4 };

class TVL_EXPORT ILogger {
public:
    ILogger();
    ILogger(const ILogger& other);
    ILogger& operator=(const ILogger& other);
    virtual ~ILogger();

    // Ignored once the SDK INI file has fixed the level.
    static void setLogLevel(LogLevel level);
    // The log file is deleted once it has grown past this many bytes; 0 is
    // ignored.
    static void setLogSize(unsigned int bytes);
    // Full path of the log file; null is ignored.
    static void setLogFile(const char* path);
};

class TVL_EXPORT ITracker {
public:
    ITracker();
    ITracker(const ITracker& other);
    ITracker& operator=(const ITracker& other);
    virtual ~ITracker();

    // True when the hit was handed to the queue.
    virtual bool send(const ParameterMap* eventParameters, const ParameterMap* userProperties) = 0;
    // Percent of clients whose hits are sent.
    virtual void setSampleRate(double percent) = 0;
};

class TVL_EXPORT IServiceManager {
public:
    IServiceManager();
    IServiceManager(const IServiceManager& other);
    IServiceManager& operator=(const IServiceManager& other);
    virtual ~IServiceManager();

    // The one service manager of the process; never null.
    static IServiceManager* getInstance();

    // Every argument may be null.
    virtual void initialize(const char* cacheFolder, const char* appName, const char* appId, const char* appVersion,
                            const char* installerId) = 0;
    virtual void setUserProperties(const ParameterMap* properties) = 0;
    virtual ParameterMap getUserProperties() = 0;
    // One tracker per measurement id, owned by the manager; null on bad
    // arguments.
    virtual ITracker* newTracker(const char* apiSecret, const char* measurementId, const char* userId,
                                 bool debug) = 0;
    virtual void removeTracker(const char* measurementId) = 0;
    // Sends what is queued and waits at most timeoutMs for it (below 1: no
    // limit); the posts go on after a time-out.
    virtual void dispatch(int timeoutMs) = 0;
    virtual bool getOptOut() = 0;
    virtual void setOptOut(bool optOut, const char* measurementId) = 0;
    virtual void setOptOut(bool optOut) = 0;
    virtual bool getDryRun() = 0;
    virtual void setDryRun(bool dryRun) = 0;
    virtual int getDispatchInterval() = 0;
    virtual void setDispatchInterval(int seconds) = 0;
    virtual bool getLicenseAgreement() = 0;
    virtual void setLicenseAgreement(bool agreed) = 0;
    // Hits held for the measurement id, or for all of them with null.
    virtual int getCount(const char* measurementId) = 0;
    virtual bool isSending() = 0;
    // The user's locale name ("ja-JP") with its terminator; the buffer must
    // hold at least kRegionBufferSize characters.
    virtual bool getRegion(char* buffer) = 0;

    static constexpr int kRegionBufferSize = 85;
};

}  // namespace Metrova
