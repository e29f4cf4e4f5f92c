#pragma once

// Usage-counter sessions. Recording only touches memory: the operations of
// one key merge in the session, and the count file is read, merged and
// written once, by Terminate, under a machine-wide lock per application.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/settings.h"
#include "src/admutil/alm_store.h"

class CAlmDifference {
public:
    CAlmDifference(std::string name, std::string version, std::vector<std::string> countKeys,
                   std::vector<std::string> textKeys, platform::Clock& clock);
    virtual ~CAlmDifference() = default;
    CAlmDifference(const CAlmDifference&) = delete;
    CAlmDifference& operator=(const CAlmDifference&) = delete;

    // 0 recorded; -1 lock not obtained within 100 ms, an invalid operation
    // or a failed merge; -2 an operation that may not follow the recorded one.
    int RecordOperation(const std::string& key, const admutil::AlmOperation& operation);
    // Applies every recorded operation in key order; false when there were
    // operations and every one of them failed.
    bool ApplyTo(admutil::IOperationAcceptable& store);
    size_t OperationCount();
    // The declared keys plus the recorded ones: counts (types 1 and 2) and
    // texts (types 3 and 4), each name once.
    void CollectKeys(std::vector<std::string>& countKeys, std::vector<std::string>& textKeys);
    // Merges a new operation into the recorded one of the same key.
    static bool Update(admutil::AlmOperation& recorded, const admutil::AlmOperation& incoming);

    const std::string& Name() const { return name_; }
    const std::string& Version() const { return version_; }
    bool HasDeclaredKeys() const { return !countKeys_.empty() || !textKeys_.empty(); }
    platform::Clock& Clock() const { return clock_; }

private:
    bool Lock();

    std::string name_;
    std::string version_;
    std::vector<std::string> countKeys_;
    std::vector<std::string> textKeys_;
    std::map<std::string, admutil::AlmOperation> operations_;
    std::mutex mutex_;
    platform::Clock& clock_;
};

namespace admutil {

// Drives the free store at the end of a session.
class CAlmProcessor {
public:
    bool OpenDataSet(const CAlmDifference& session, const std::filesystem::path& folder,
                     const platform::SettingsStore& registry);
    void CloseDataSet() { dataSet_.reset(); }
    bool Load(platform::Clock& clock) { return dataSet_ && dataSet_->Load(clock); }
    bool Save() { return dataSet_ && dataSet_->Save(); }
    bool SendAppInfo() { return dataSet_ && dataSet_->SendAppInfo(); }
    CAlmDataSet* DataSet() { return dataSet_.get(); }

private:
    std::unique_ptr<CAlmDataSet> dataSet_;
};

// Where the sessions of this process keep their count files and find the
// usage-log library.
struct AlmEnvironment {
    platform::SettingsStore registry;
    std::filesystem::path countFolder;

    static AlmEnvironment FromSystem();
};

// The machine-wide lock of an application's count file.
std::string AlmLockName(const std::string& applicationName);

int Initialize(CAlmDifference** out, const char* name, const char* version, const char* const* countKeys,
               unsigned countKeyCount, const char* const* textKeys, unsigned textKeyCount, platform::Clock& clock);
int Terminate(const AlmEnvironment& environment, CAlmDifference** session);

}  // namespace admutil

namespace admutil {

// The recording exports: they check their arguments and record one operation.
int CountUp(CAlmDifference* session, const char* key);
int SetString(CAlmDifference* session, const char* key, const char* text);
int SetCount(CAlmDifference* session, const char* key, unsigned count);
int SetCountEx(CAlmDifference* session, const char* key, unsigned count, unsigned cap, unsigned options);

}  // namespace admutil
