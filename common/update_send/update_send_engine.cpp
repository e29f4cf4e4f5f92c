/*
 * Sends media, or one backup in two phases, to a set of printers and reports a state for each row.
 * Start moves the earlier results to a coordinator thread, where Run prepares the entries, settles
 * the rows that need no sending and hands the remaining tasks to a pool of workers. Workers share
 * the entries and settings read-only, while each task belongs to one worker at a time. The result
 * map is guarded by mutex_, and running_ keeps a second run from starting. SendProgress separately
 * turns the per-row steps into one percentage.
 */
#include "common/update_send/update_send_engine.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace update_send {

namespace {

// The one non-zero send result that does not end a printer's loop: SendMediaTask counts it and
// goes on with the next media.
constexpr int32_t kResultTableFull = 19;

// Compares without regard to case, so "0A:1B" equals "0a:1b". The characters are taken as unsigned
// char because std::tolower is undefined for negative values other than EOF.
bool SameAddress(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// Several statuses can share a state: 10 and 21 both give kStateStopPrinter. An unlisted status,
// such as 5, falls to kStateFailure.
uint32_t ToResultState(int32_t connectStatus)
{
    switch (connectStatus) {
    case 0: return kStateSuccess;
    case 10:
    case 21: return kStateStopPrinter;
    case 16: return kStateMediaMismatch;
    case 17: return kStateFirmware;
    case 18:
    case 56: return kStateMediaFileVersion;
    case 19: return kStateTableFull;
    case 58: return kStateProgramVersion;
    default: return kStateFailure;
    }
}

UpdateSendEngine::UpdateSendEngine(std::vector<SendTarget*> targets, SendObserver& observer)
    : targets_(std::move(targets)), observer_(observer)
{
}

UpdateSendEngine::~UpdateSendEngine() { Wait(); }

void UpdateSendEngine::Wait()
{
    if (coordinator_.joinable()) coordinator_.join();
}

bool UpdateSendEngine::Start(const SendRunSettings& settings)
{
    // The exchange tests and sets in one step, so of two simultaneous callers just one gets
    // through.
    if (running_.exchange(true)) return false;
    // The previous coordinator has posted its end; its thread may still be
    // leaving.
    Wait();
    std::map<unsigned, uint32_t> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping leaves results_ empty, so during the run Results() holds just the rows reported
        // so far. Run uses the old map to skip successes, or puts it back when preparing fails.
        previous.swap(results_);
    }
    coordinator_ = std::thread([this, settings, previous = std::move(previous)]() mutable {
        Run(std::move(settings), std::move(previous));
    });
    return true;
}

std::map<unsigned, uint32_t> UpdateSendEngine::Results() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

void UpdateSendEngine::Report(unsigned row, uint32_t state, unsigned refused)
{
    {
        // The lock ends before the observer is told; otherwise an observer calling Results() from
        // OnRowResult would block on the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        results_[row] = state;
    }
    observer_.OnRowResult(row, state, refused);
}

void UpdateSendEngine::Run(SendRunSettings settings, std::map<unsigned, uint32_t> previous)
{
    std::vector<UpdateMediaEntry> entries;
    std::string failure;
    const bool prepared = settings.prepare ? settings.prepare(entries, failure) : true;
    if (!prepared) {
        // Nothing is sent: the rows keep what the earlier run showed.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_ = std::move(previous);
        }
        if (failure.empty()) failure = "The media could not be prepared.";
        // Cleared before the callback, so an observer that asks Running() there gets false. The
        // callback still runs on the coordinator, so a new Start must come from another thread:
        // its Wait would join this one.
        running_.store(false);
        observer_.OnRunEnded(failure);
        return;
    }

    const auto n = static_cast<unsigned>(targets_.size());
    std::vector<unsigned> counted;
    for (unsigned row = 0; row < n; ++row) {
        const auto it = previous.find(row);
        if (it != previous.end() && it->second == kStateSuccess) {
            Report(row, kStateSuccess, 0);
        } else {
            counted.push_back(row);
            observer_.OnRowWaiting(row);
        }
    }
    const auto entryCount = static_cast<unsigned>(entries.size());
    // With 3 media and 2 rows still to send, the total is 6. Rows skipped as earlier successes are
    // not part of it.
    observer_.OnProgressTotal(entryCount * static_cast<unsigned>(counted.size()));

    std::vector<Task> tasks;
    std::vector<std::string> addresses;
    for (unsigned row : counted) {
        SendTarget* target = targets_[row];
        if (target == nullptr) {
            // A row that will send nothing steps straight to its full share, or the total could
            // not be reached.
            observer_.OnProgressStep(row, entryCount);
            Report(row, kStateFailure, 0);
            continue;
        }
        std::string address;
        const bool known = target->GetMacAddress(&address) == 0;
        // The first row with an address keeps it; a later row that reaches the same printer is
        // stopped, so no two workers send to one device.
        const bool repeated = known && std::any_of(addresses.begin(), addresses.end(),
                                                   [&](const std::string& a) { return SameAddress(a, address); });
        if (!known || repeated) {
            Report(row, kStateStopPrinter, 0);
            observer_.OnProgressStep(row, entryCount);
            continue;
        }
        addresses.push_back(address);
        tasks.push_back({row, target});
    }

    const bool restore = settings.origin == SendOrigin::kRestore;
    // A restore prepares on one printer after the other: preparing reads the
    // shared backup and fills each printer's local store.
    if (restore) {
        for (Task& task : tasks) SendRestoreTask(settings, entries, task);
    }
    // Holds pointers into tasks, so tasks must not grow or shrink from here on. After a restore's
    // first phase, just the printers that prepared successfully still have secondPhase set.
    std::vector<Task*> due;
    for (Task& task : tasks) {
        if (!restore || task.secondPhase) due.push_back(&task);
    }

    // A bounded pool: any number of printers, at most maxParallel at once.
    std::atomic<size_t> next{0};
    const auto worker = [&]() {
        // The atomic increment gives each index to exactly one worker. The lambda captures locals
        // by reference, which holds because the pool is joined before Run returns.
        for (size_t i = next++; i < due.size(); i = next++) {
            if (restore) {
                SendRestoreTask(settings, entries, *due[i]);
            } else {
                SendMediaTask(settings, entries, *due[i]);
            }
        }
    };
    // A maxParallel of 0 is raised to 1, and 8 with 3 tasks due gives 3 threads. With nothing due,
    // no thread starts.
    const size_t poolSize = std::min<size_t>(std::max(1u, settings.maxParallel), due.size());
    std::vector<std::thread> pool;
    pool.reserve(poolSize);
    for (size_t i = 0; i < poolSize; ++i) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();

    running_.store(false);
    observer_.OnRunEnded(std::string());
}

void UpdateSendEngine::SendMediaTask(const SendRunSettings& settings, const std::vector<UpdateMediaEntry>& entries,
                                     Task& task)
{
    observer_.OnRowWaiting(task.row);
    const auto n = static_cast<unsigned>(entries.size());
    observer_.OnRowCount(task.row, 0, n);
    unsigned refused = 0;
    uint32_t state = kStateSuccess;
    bool failed = false;
    for (unsigned j = 0; j < n; ++j) {
        const int32_t result = task.target->SendMedia(entries[j], settings.language, settings.allowOlderVersion);
        if (result == kResultTableFull) {
            ++refused;
        } else if (result != 0) {
            // Steps are absolute positions, not increments: n closes this row's share although the
            // remaining media are not sent. Results 0, 19, 10 end with one refusal and
            // kStateStopPrinter.
            observer_.OnProgressStep(task.row, n);
            state = ToResultState(result);
            failed = true;
            break;
        } else {
            observer_.OnRowCount(task.row, j + 1, n);
            observer_.OnProgressStep(task.row, j + 1);
        }
        observer_.OnMediaSent(task.row, entries[j], result);
    }
    if (refused != 0) {
        observer_.OnProgressStep(task.row, n);
        // A later failure of another kind is what the user must act on
        // first; the refusals stay counted.
        if (!failed) state = kStateTableFull;
    }
    observer_.OnPrinterDone(task.row, state, refused);
    Report(task.row, state, refused);
}

void UpdateSendEngine::SendRestoreTask(const SendRunSettings& settings, const std::vector<UpdateMediaEntry>& entries,
                                       Task& task)
{
    observer_.OnRowWaiting(task.row);
    if (entries.empty()) {
        observer_.OnRestoreDone(task.row, task.mediaCount, kStateFailure);
        Report(task.row, kStateFailure, 0);
        return;
    }
    const std::string& backup = entries.front().mediaFilePath;
    uint32_t state;
    // The task's flag selects the phase. A successful first phase returns without a report, since
    // the row's result comes from the second; a failed one leaves the flag clear, which keeps the
    // task out of the pool.
    if (!task.secondPhase) {
        int32_t count = 0;
        const int32_t result = task.target->RestoreMedia(backup, &count, settings.language, 1);
        if (result == 0) {
            task.mediaCount = count;
            task.secondPhase = true;
            return;
        }
        state = ToResultState(result);
    } else {
        task.secondPhase = false;
        state = ToResultState(task.target->RestoreMedia(backup, nullptr, settings.language, 2));
    }
    observer_.OnRestoreDone(task.row, task.mediaCount, state);
    Report(task.row, state, 0);
}

// Keeps the latest position of each row and sums them, so repeating a step does not count twice.
// With a total of 6, rows at 3 and 1 give 4 * 100 / 6 = 66; a sum of 6 gives 100 and is held at
// 99.
int SendProgress::Step(unsigned row, unsigned done)
{
    if (total_ == 0) return -1;
    done_[row] = done;
    unsigned long long sum = 0;
    for (const auto& [r, d] : done_) sum += d;
    const unsigned long long shown = std::min<unsigned long long>(sum, total_) * 100 / total_;
    return static_cast<int>(std::min<unsigned long long>(shown, 99));
}

}  // namespace update_send
