#pragma once

// Sends prepared media to the current printer and to the further printers
// the user chose, each printer on a worker of its own, and reports every
// printer's result. The engine owns its coordinator and workers: a window
// only observes it, and the engine lives until its run has ended (its
// destructor waits), so no worker ever writes into a closed window's data.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace update_send {

// A printer's result, as its row shows it.
enum ResultUpdateState : uint32_t {
    kStateSuccess = 0,
    kStateTableFull = 1,       // some media refused: the media table is full
    kStateStopPrinter = 2,     // printer busy or moving, no MAC, or reached twice
    kStateFirmware = 3,        // the printer's firmware is too old
    kStateMediaFileVersion = 4,
    kStateProgramVersion = 5,  // the media need a newer program
    kStateMediaMismatch = 6,
    kStateFailure = 7,
};

// A printer operation's result as a row state.
uint32_t ToResultState(int32_t connectStatus);

// What is sent: the add and edit roads send media one by one, a restore
// sends one backup in two phases (prepare on each printer in turn, then
// send on all of them at once).
enum class SendOrigin { kAddMedia = 0, kEditCustomMedia = 1, kRestore = 2 };

struct UpdateMediaEntry {
    std::string mediaFilePath;
    bool useFolder = false;
    std::string mediaId;
    std::string baseMediaId;  // empty unless a custom media
};

// One printer as the engine reaches it. Each target is used by one worker
// at a time.
class SendTarget {
public:
    virtual ~SendTarget() = default;
    // 0 with the address, else a printer result.
    virtual int32_t GetMacAddress(std::string* address) = 0;
    virtual int32_t SendMedia(const UpdateMediaEntry& entry, int32_t language, bool allowOlderVersion) = 0;
    // Phase 1 prepares and gives the backup's media count, phase 2 sends.
    virtual int32_t RestoreMedia(const std::string& backupPath, int32_t* mediaCount, int32_t language,
                                 int32_t phase) = 0;
};

// Told from the engine's threads, possibly from several at once; a window
// hands each call over to its own thread.
class SendObserver {
public:
    virtual ~SendObserver() = default;
    virtual void OnRowWaiting(unsigned row) = 0;
    virtual void OnRowCount(unsigned row, unsigned done, unsigned total) = 0;
    // `refused` counts the media the full media table refused.
    virtual void OnRowResult(unsigned row, uint32_t state, unsigned refused) = 0;
    virtual void OnProgressTotal(unsigned total) = 0;
    virtual void OnProgressStep(unsigned row, unsigned done) = 0;
    // Every media a printer took or refused for a full table (result 0 or
    // 19), after the send: the place for the media's report.
    virtual void OnMediaSent(unsigned /*row*/, const UpdateMediaEntry& /*entry*/, int32_t /*result*/) {}
    // One printer's sends have ended (add and edit roads).
    virtual void OnPrinterDone(unsigned /*row*/, uint32_t /*state*/, unsigned /*refused*/) {}
    // A restore has ended on one printer (after a failed first phase or
    // after the second).
    virtual void OnRestoreDone(unsigned /*row*/, int32_t /*mediaCount*/, uint32_t /*state*/) {}
    // The run has ended. `failure` is empty unless the media could not be
    // prepared; nothing was sent then.
    virtual void OnRunEnded(const std::string& failure) = 0;
};

struct SendRunSettings {
    SendOrigin origin = SendOrigin::kAddMedia;
    int32_t language = 0;
    bool allowOlderVersion = false;
    // Builds the media on the coordinator: false with a message ends the
    // run before anything is sent.
    std::function<bool(std::vector<UpdateMediaEntry>& entries, std::string& failure)> prepare;
    // Printers sent to at the same time, at least 1.
    unsigned maxParallel = 8;
};

class UpdateSendEngine {
public:
    // Row i sends to targets[i] (row 0: the current printer); a null target
    // fails its row. Targets and observer are borrowed and must outlive the
    // engine.
    UpdateSendEngine(std::vector<SendTarget*> targets, SendObserver& observer);
    ~UpdateSendEngine();
    UpdateSendEngine(const UpdateSendEngine&) = delete;
    UpdateSendEngine& operator=(const UpdateSendEngine&) = delete;

    // Starts a run on the coordinator; false while one runs. Rows that
    // succeeded in an earlier run are shown as success again and not sent.
    bool Start(const SendRunSettings& settings);
    bool Running() const { return running_.load(); }
    // Waits for the running run to end.
    void Wait();
    // The last result of each row that has one.
    std::map<unsigned, uint32_t> Results() const;
    size_t PrinterCount() const { return targets_.size(); }

private:
    struct Task {
        unsigned row = 0;
        SendTarget* target = nullptr;
        bool secondPhase = false;
        int32_t mediaCount = 0;
    };

    void Run(SendRunSettings settings, std::map<unsigned, uint32_t> previous);
    void SendMediaTask(const SendRunSettings& settings, const std::vector<UpdateMediaEntry>& entries, Task& task);
    void SendRestoreTask(const SendRunSettings& settings, const std::vector<UpdateMediaEntry>& entries, Task& task);
    void Report(unsigned row, uint32_t state, unsigned refused);

    std::vector<SendTarget*> targets_;
    SendObserver& observer_;
    mutable std::mutex mutex_;
    std::map<unsigned, uint32_t> results_;
    std::atomic<bool> running_{false};
    std::thread coordinator_;
};

// The run's progress bar: never full before the run has ended.
class SendProgress {
public:
    void Reset() { total_ = 0; done_.clear(); }
    void SetTotal(unsigned total) { total_ = total; }
    // The bar's position 0–99 after a printer's step; -1 when there is no
    // total yet.
    int Step(unsigned row, unsigned done);

private:
    unsigned total_ = 0;
    std::map<unsigned, unsigned> done_;
};

}  // namespace update_send
