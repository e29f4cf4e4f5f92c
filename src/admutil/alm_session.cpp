/*
 * Merges usage operations per key in memory and, when a session ends, folds them into the
 * application's count file. The recording calls build one AlmOperation and pass it through Record
 * into the session's map, where a key holds a single merged operation. Terminate takes over the
 * session and the application's named lock; MergeLocked then picks the key-list store when keys
 * were declared and the free store otherwise. Both stores go through the same load, apply, save
 * and send steps. The session mutex guards the map, and the session is gone after Terminate.
 */
#include "src/admutil/alm_session.h"

#include <limits>
#include <memory>
#include <new>
#include <set>

#include "platform/folders.h"
#include "platform/named_lock.h"
#include "src/admutil/text_units.h"
#include "src/shared/comlib_log.h"

using admutil::AlmOperation;

namespace {

constexpr std::chrono::milliseconds kRecordWait{100};
constexpr std::chrono::milliseconds kRecordPoll{1};
constexpr std::chrono::milliseconds kTerminateWait{30000};
constexpr size_t kMaxLockNameUnits = 260;

std::string TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A null array gives an empty list whatever the count says; a null entry becomes an empty string
// and still takes its place.
std::vector<std::string> Texts(const char* const* texts, unsigned count)
{
    std::vector<std::string> out;
    if (texts == nullptr) return out;
    for (unsigned i = 0; i < count; ++i) out.push_back(TextOrEmpty(texts[i]));
    return out;
}

void AddOnce(std::vector<std::string>& names, std::set<std::string>& seen, const std::string& name)
{
    if (seen.insert(name).second) names.push_back(name);
}

}  // namespace

CAlmDifference::CAlmDifference(std::string name, std::string version, std::vector<std::string> countKeys,
                               std::vector<std::string> textKeys, platform::Clock& clock)
    : name_(std::move(name)),
      version_(std::move(version)),
      countKeys_(std::move(countKeys)),
      textKeys_(std::move(textKeys)),
      clock_(clock)
{
}

// Polls for the mutex, so a caller waits about 100 ms at most instead of blocking without limit.
// The first try comes before the clock is read, which keeps the uncontended case cheap. On true
// the caller owns the mutex and must release it.
bool CAlmDifference::Lock()
{
    if (mutex_.try_lock()) return true;
    const auto start = clock_.Now();
    while (clock_.Now() - start < kRecordWait) {
        clock_.Sleep(kRecordPoll);
        if (mutex_.try_lock()) return true;
    }
    return false;
}

int CAlmDifference::RecordOperation(const std::string& key, const AlmOperation& operation)
{
    if (!Lock()) {
        COMLIB_LOG(L'e', 1, "failed to get lock in RecordOperation().");
        return -1;
    }
    // Lock() has already taken the mutex; adopt_lock makes the guard only release it, on each
    // return below.
    std::lock_guard held(mutex_, std::adopt_lock);
    auto it = operations_.find(key);
    if (it != operations_.end()) {
        AlmOperation& recorded = it->second;
        // Different types may follow each other only when one of them is Delete. A CountUp after a
        // SetCount gives -2 and leaves the recorded operation as it was.
        if (operation.type != AlmOperation::Delete && recorded.type != AlmOperation::Delete &&
            operation.type != recorded.type) {
            COMLIB_LOG(L'e', 0, "RecordOperation received illetgal operation sequence %d -> %d.",
                       static_cast<int>(recorded.type), static_cast<int>(operation.type));
            return -2;
        }
        return Update(recorded, operation) ? 0 : -1;
    }
    if (operation.type == AlmOperation::Invalid) {
        COMLIB_LOG(L'e', 0, "RecordOperation received indeterminate operation.");
        return -1;
    }
    operations_.emplace(key, operation);
    return 0;
}

bool CAlmDifference::Update(AlmOperation& recorded, const AlmOperation& incoming)
{
    switch (incoming.type) {
    case AlmOperation::SetText: recorded = incoming; return true;
    case AlmOperation::SetCount:
        // With options 0 the last value wins. With the lowest bit set only a larger value replaces
        // the recorded one: after 5, a 3 is dropped and an 8 is taken.
        if (incoming.options == 0 || ((incoming.options & 1) != 0 && incoming.value > recorded.value))
            recorded = incoming;
        return true;
    case AlmOperation::CountUp:
        if (recorded.type == AlmOperation::Delete) {
            // Counting after a delete starts again from nothing.
            recorded.type = AlmOperation::CountUp;
            recorded.fromZero = true;
        }
        // The sum stops at the largest 64-bit value instead of wrapping; the test subtracts, so it
        // cannot overflow itself. Three CountUp calls of 1 become one operation of 3.
        recorded.value = incoming.value > std::numeric_limits<uint64_t>::max() - recorded.value
                             ? std::numeric_limits<uint64_t>::max()
                             : recorded.value + incoming.value;
        recorded.cap = incoming.cap;
        recorded.reserved = incoming.reserved;
        recorded.options = incoming.options;
        return true;
    case AlmOperation::Delete: recorded = AlmOperation{}; recorded.type = AlmOperation::Delete; return true;
    default:
        COMLIB_LOG(L'e', 0, "Update received unknown operation %d.", static_cast<int>(incoming.type));
        return false;
    }
}

// Holds the session mutex while the store works, so the store must not call back into the session:
// the mutex is not recursive.
bool CAlmDifference::ApplyTo(admutil::IOperationAcceptable& store)
{
    std::lock_guard held(mutex_);
    size_t failed = 0;
    for (const auto& [key, operation] : operations_) {
        if (!store.DoOperation(key, operation)) {
            COMLIB_LOG(L'e', 0, "DoOperation failed for [%s].", key.c_str());
            ++failed;
        }
    }
    // One success is enough: 3 operations with 2 failures give true and the merge goes on to save,
    // while 3 failures give false and MergeInto stops before saving.
    return operations_.empty() || failed < operations_.size();
}

size_t CAlmDifference::OperationCount()
{
    std::lock_guard held(mutex_);
    return operations_.size();
}

void CAlmDifference::CollectKeys(std::vector<std::string>& countKeys, std::vector<std::string>& textKeys)
{
    std::lock_guard held(mutex_);
    std::set<std::string> seenCounts;
    std::set<std::string> seenTexts;
    for (const auto& key : countKeys_) AddOnce(countKeys, seenCounts, key);
    for (const auto& key : textKeys_) AddOnce(textKeys, seenTexts, key);
    for (const auto& [key, operation] : operations_) {
        if (operation.type == AlmOperation::CountUp || operation.type == AlmOperation::SetCount)
            AddOnce(countKeys, seenCounts, key);
        else if (operation.type == AlmOperation::SetText || operation.type == AlmOperation::Delete)
            AddOnce(textKeys, seenTexts, key);
    }
}

namespace admutil {

namespace {

int Record(CAlmDifference* session, const char* key, const AlmOperation& operation, const char* invalidMessage)
{
    if (session == nullptr || key == nullptr) {
        COMLIB_LOG(L'e', 0, "%s", invalidMessage);
        return -1;
    }
    // Building the key string or the map entry can run out of memory; that ends as -1 rather than
    // as an exception in the caller.
    try {
        return session->RecordOperation(key, operation);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The steps of a terminate, one store or the other.
template <class Store>
int MergeInto(CAlmDifference& session, Store& store, platform::Clock& clock)
{
    // Loading comes before applying, because CountUp and a keep-the-larger SetCount need the
    // stored value as their base.
    if (!store.Load(clock)) {
        COMLIB_LOG(L'e', 0, "failed to read ALM count file.");
        return -1;
    }
    if (!session.ApplyTo(store)) return -1;
    if (!store.Save()) {
        COMLIB_LOG(L'e', 0, "failed to write ALM count file (ALM value).");
        return -1;
    }
    // Sending comes after saving, so a failed send returns -1 with the new counts already in the
    // file.
    if (!store.SendAppInfo()) {
        COMLIB_LOG(L'e', 0, "failed to write ALM count file (application info).");
        return -1;
    }
    return 0;
}

int MergeLocked(const AlmEnvironment& environment, CAlmDifference& session)
{
    const std::filesystem::path file = environment.countFolder / (session.Name() + ".ini");
    if (session.HasDeclaredKeys()) {
        std::vector<std::string> countKeys;
        std::vector<std::string> textKeys;
        // CPCInfoManager loads only the keys it is given. Recorded keys must be in the lists too,
        // or a CountUp on an undeclared key would start from 0 instead of the file's count.
        session.CollectKeys(countKeys, textKeys);
        CPCInfoManager store;
        if (!store.OpenStore(environment.registry, file, session.Name(), session.Version(), countKeys, textKeys)) {
            COMLIB_LOG(L'i', 0, "failed to initialize ALM-processor.");
            return -1;
        }
        return MergeInto(session, store, session.Clock());
    }
    CAlmProcessor processor;
    if (!processor.OpenDataSet(session, environment.countFolder, environment.registry)) {
        COMLIB_LOG(L'i', 0, "failed to initialize ALM-processor.");
        return -1;
    }
    const int result = MergeInto(session, *processor.DataSet(), session.Clock());
    processor.CloseDataSet();
    return result;
}

}  // namespace

bool CAlmProcessor::OpenDataSet(const CAlmDifference& session, const std::filesystem::path& folder,
                                const platform::SettingsStore& registry)
{
    dataSet_ = std::make_unique<CAlmDataSet>(folder / (session.Name() + ".ini"), session.Name(), session.Version());
    if (dataSet_->OpenStore(registry)) return true;
    // After a failed open this makes DataSet() return null and Load, Save and SendAppInfo return
    // false.
    dataSet_.reset();
    return false;
}

AlmEnvironment AlmEnvironment::FromSystem()
{
    return AlmEnvironment{platform::SettingsStore::Default(), CountFileFolder()};
}

std::string AlmLockName(const std::string& applicationName)
{
    const std::string name = "oxlen_wq_brindles_comlib_admutil_alm_" + applicationName;
    // The Global prefix is added after the cut and does not count towards the limit. Application
    // names that differ only past the cut share one lock: they wait for each other, but their
    // files stay guarded.
    return "Global\\" + std::string(CutToUnits(name, kMaxLockNameUnits));
}

int Initialize(CAlmDifference** out, const char* name, const char* version, const char* const* countKeys,
               unsigned countKeyCount, const char* const* textKeys, unsigned textKeyCount, platform::Clock& clock)
{
    if (out == nullptr) {
        COMLIB_LOG(L'e', 0, "ALM_Initialize: invalid parameter.");
        return -1;
    }
    *out = nullptr;
    // *out is already null here, so a failed allocation leaves no stale pointer. On success the
    // caller holds a raw pointer that Terminate later deletes.
    try {
        *out = new CAlmDifference(TextOrEmpty(name), TextOrEmpty(version), Texts(countKeys, countKeyCount),
                                  Texts(textKeys, textKeyCount), clock);
    } catch (const std::bad_alloc&) {
        COMLIB_LOG(L'e', 0, "failed to create instance in ALM_Initialize.");
        return -1;
    }
    return 0;
}

int CountUp(CAlmDifference* session, const char* key)
{
    AlmOperation operation;
    operation.type = AlmOperation::CountUp;
    operation.value = 1;
    return Record(session, key, operation, "invalid parameter : ALM_CountUp.");
}

int SetString(CAlmDifference* session, const char* key, const char* text)
{
    AlmOperation operation;
    // A null or empty text is recorded as Delete, so it removes the key from the store.
    if (text == nullptr || text[0] == '\0') {
        operation.type = AlmOperation::Delete;
    } else {
        operation.type = AlmOperation::SetText;
        operation.text = text;
    }
    return Record(session, key, operation, "invalid parameter : ALM_SetString.");
}

int SetCount(CAlmDifference* session, const char* key, unsigned count)
{
    return SetCountEx(session, key, count, kDefaultCap, 0);
}

int SetCountEx(CAlmDifference* session, const char* key, unsigned count, unsigned cap, unsigned options)
{
    AlmOperation operation;
    operation.type = AlmOperation::SetCount;
    operation.value = count;
    operation.cap = cap;
    operation.options = options;
    return Record(session, key, operation, "invalid parameter : ALM_SetCount/ALM_SetCountEx.");
}

int Terminate(const AlmEnvironment& environment, CAlmDifference** session)
{
    if (session == nullptr) {
        COMLIB_LOG(L'd', 0, "NULL pointer received in ALM_Terminate.");
        return -1;
    }
    if (*session == nullptr) {
        COMLIB_LOG(L'e', 0, "NULL pointer is pointed from double pointer in ALM_Terminate.");
        return -1;
    }
    // From here on each return destroys the session, and the caller's pointer is already null, so
    // a failed merge cannot be repeated with the same data.
    std::unique_ptr<CAlmDifference> owned(*session);
    *session = nullptr;
    if (owned->OperationCount() == 0) return 0;

    // The name becomes the count file's name: it must stay one plain name.
    if (!platform::IsPlainFileName(owned->Name() + ".ini")) {
        COMLIB_LOG(L'e', 0, "invalid application name [%s]. ALM data in this process will be discarded.",
                   owned->Name().c_str());
        return -1;
    }
    // Declared after owned, the lock is released before the session is destroyed. It spans load
    // through send: without it two processes could both read 10, add 1 and write 11, losing one
    // count.
    platform::NamedLock lock(AlmLockName(owned->Name()), owned->Clock());
    const auto locked = lock.Acquire(kTerminateWait);
    if (locked != platform::NamedLock::Result::Acquired) {
        COMLIB_LOG(L'e', locked == platform::NamedLock::Result::TimedOut ? 1 : 2,
                   "lock failed in ALM_Terminate. ALM data in this process will be discarded.");
        return -1;
    }
    try {
        return MergeLocked(environment, *owned);
    } catch (const std::bad_alloc&) {
        COMLIB_LOG(L'e', 0, "memory allocation error.");
        return -1;
    }
}

}  // namespace admutil
