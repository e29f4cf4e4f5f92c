#pragma once

// What one batch run shares, for as long as it runs, with the signal
// handlers, the printer calls and the terminal: the cancel that SIGINT or
// SIGTERM asks for, the failures of the link to the printer, and the
// progress line.
//
// A signal sets the cancel flag and nothing else (it is all a handler may
// do). Every printer call of the process asks that flag (the connector's
// process-wide stop flag), so the exchange under way ends at once, a job
// the printer opened is cancelled, and the operation fails at its next
// step; the operation's own clean-up then removes its work folders. A second
// signal ends the process at once.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/quit_signals.h"

// Where the progress of a run goes.
class IBatchProgressSink {
public:
    virtual ~IBatchProgressSink() = default;
    // `total` 0: a step without a count.
    virtual void Show(const std::string& step, size_t done, size_t total) = 0;
};

// The progress line on a terminal: one line, rewritten in place, no longer
// than the terminal is wide; Clear leaves the line empty for what follows.
class TerminalProgressLine final : public IBatchProgressSink {
public:
    // `prefix` heads every line ("qunptvl: /backup: "). `columns` 0: as
    // wide as the terminal of `out` says (80 when it does not).
    TerminalProgressLine(std::FILE* out, std::string prefix, size_t columns = 0);
    ~TerminalProgressLine() override;
    void Show(const std::string& step, size_t done, size_t total) override;
    void Clear();

private:
    std::FILE* out_;
    std::string prefix_;
    size_t columns_;
    std::string shown_;
};

// One run: installs the SIGINT and SIGTERM handlers and the printer-call
// hooks, and takes them away again when it goes. One at a time.
class BatchRunScope {
public:
    // `progress` may be null (standard error is no terminal, tests).
    explicit BatchRunScope(IBatchProgressSink* progress = nullptr);
    ~BatchRunScope();
    BatchRunScope(const BatchRunScope&) = delete;
    BatchRunScope& operator=(const BatchRunScope&) = delete;

    // The transport codes of the link failures seen, each once, in the
    // order they first came.
    std::vector<int> LinkFailures() const;

private:
    static void OnLinkFailure(void* scope, int transportCode);

    IBatchProgressSink* progress_;
    mutable std::mutex mutex_;
    std::vector<int> linkFailures_;
    std::optional<platform::QuitHandlers> handlers_;
};

// The cancel of the run: set by the signal handler (or by a test).
const std::atomic<bool>& BatchCancelFlag();
bool BatchCancelRequested();
// The signal that asked for it; 0 when none did.
int BatchCancelSignal();
// Async-signal-safe: what the handler does with the first signal.
void RequestBatchCancel(int signal);
// Tests: a new run starts without a cancel.
void ResetBatchCancel();
// Ends the process as `signal` does by default (after a run it cancelled
// has cleaned up).
[[noreturn]] void EndProcessBySignal(int signal);

// The progress of the run's current step; nothing outside a run or without
// a sink.
void BatchProgressStep(const std::string& step);
void BatchProgressCount(size_t done, size_t total);
