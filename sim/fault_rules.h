#pragma once

// Faults the simulated printer can be told to show, given as rules on the
// command line (--fault) or in a control file that is read again whenever
// it changes. One rule per line:
//
//   [SERVICE/]OPERATION ACTION [ARGUMENT...] [skip=N] [times=N] [after=OPERATION]
//
// OPERATION "*" matches every operation; without SERVICE every service
// matches. Rules of the control file come before those of the command line;
// the first rule that matches and has uses left applies; a rule still
// skipping lets the exchange pass to the next rule and counts it; a rule
// with `after` sleeps until the printer has carried out that operation (of
// any service) once. Actions are listed in sim/README.md.

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class FaultAction {
    kDelay,      // answer after `number` milliseconds
    kDrop,       // no answer; a network link is closed
    kBusy,       // answer 503: the printer serves someone else
    kNg,         // answer NG, with `text` as detail when hasDetail
    kCut,        // stop after `number` bytes of the answer; a network link is closed
    kMalformed,  // answer a document that is not well-formed
    kStall,      // send the answer but its last part, then wait
    kReports,    // send `number` status reports before the answer, `pause` ms apart
    kComplete,   // the job ends with status `text` after `number` status queries
    kOversize,   // announce more application data than any transport takes
    kIgnore,     // answer OK without doing what was asked
    kTrickle,    // send the answer one byte every `number` milliseconds
    kStray,      // send `number` answers of other exchanges first, `pause` ms apart
    kDataSize,   // the answer announces `number` as its "ulvo:datasize"
    kHold,       // handled once the printer has carried out `text` for another exchange (at most `number` ms)
};

struct FaultRule {
    std::string service;    // empty: any
    std::string operation;  // "*": any
    FaultAction action = FaultAction::kDelay;
    std::string text;
    bool hasDetail = false;
    int64_t number = 0;
    int64_t pause = 0;      // milliseconds between repeated messages
    int64_t times = -1;     // uses left; -1 unlimited
    int64_t skip = 0;       // matching exchanges still let through
    std::string after;      // sleeps until this operation was carried out
    bool awake = true;
    uint64_t carriedBefore = 0;  // kHold: how often `text` was carried out when the rule was taken

    bool Matches(std::string_view service, std::string_view operation) const;
};

// Parses one rule; on failure `error` says why.
bool ParseFaultRule(std::string_view line, FaultRule& out, std::string& error);

class FaultBook {
public:
    FaultBook(std::vector<FaultRule> fixed, std::filesystem::path controlFile);

    // The rule for one exchange, counting one of its uses.
    std::optional<FaultRule> Take(std::string_view service, std::string_view operation);
    // The printer carried out `operation`: rules waiting for it wake up,
    // and so do exchanges held until it.
    void Carried(std::string_view operation);
    // Waits until the printer has carried out `operation` more than `seen`
    // times, `limit` has passed or `stop` is set.
    void WaitCarried(const std::string& operation, uint64_t seen, std::chrono::milliseconds limit,
                     const std::atomic<bool>& stop);

private:
    void ReloadIfChanged();

    std::mutex mutex_;
    std::condition_variable carried_;
    std::map<std::string, uint64_t, std::less<>> carriedCounts_;
    std::vector<FaultRule> fixed_;
    std::vector<FaultRule> controlled_;
    std::filesystem::path controlFile_;
    std::string stamp_;
};

}  // namespace sim
