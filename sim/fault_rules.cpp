/*
 * Turns rule lines into fault rules and hands them out per exchange. Take picks a rule, Carried
 * records what the printer has done, and WaitCarried blocks a held exchange; they share the rule
 * lists and counts under one mutex. The control file is checked whenever Take or Carried runs, and
 * its lines go through ParseFaultRule. For a held exchange, Take must come first: the
 * carriedBefore it returns is the `seen` that WaitCarried compares against.
 */
#include "sim/fault_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/atomic_file.h"

namespace sim {

namespace {

// The argument limits count only the words between the action's name and the trailing skip, times
// and after options.
struct ActionName {
    const char* name;
    FaultAction action;
    int minArguments;
    int maxArguments;
};

constexpr ActionName kActions[] = {
    {"delay", FaultAction::kDelay, 1, 1},       {"drop", FaultAction::kDrop, 0, 0},
    {"busy", FaultAction::kBusy, 0, 0},         {"ng", FaultAction::kNg, 0, 1},
    {"cut", FaultAction::kCut, 1, 1},           {"malformed", FaultAction::kMalformed, 0, 0},
    {"stall", FaultAction::kStall, 0, 0},       {"reports", FaultAction::kReports, 1, 2},
    {"complete", FaultAction::kComplete, 1, 2}, {"oversize", FaultAction::kOversize, 0, 0},
    {"ignore", FaultAction::kIgnore, 0, 0},     {"trickle", FaultAction::kTrickle, 1, 1},
    {"stray", FaultAction::kStray, 1, 2},       {"datasize", FaultAction::kDataSize, 1, 1},
    {"hold", FaultAction::kHold, 1, 2},
};

// How long a held exchange waits at most when the rule names no limit.
constexpr int64_t kDefaultHoldMs = 60000;

// Takes digits only, so a rule cannot spell out times=-1. Twelve digits at most keep the value far
// below the int64_t limit. On failure `out` stays unchanged.
bool ParseCount(const std::string& text, int64_t& out)
{
    if (text.empty() || text.size() > 12) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

bool FaultRule::Matches(std::string_view serviceName, std::string_view operationName) const
{
    // Zero means used up; the unlimited -1 passes this test.
    if (times == 0 || !awake) return false;
    if (!service.empty() && service != serviceName) return false;
    return operation == "*" || operation == operationName;
}

bool ParseFaultRule(std::string_view line, FaultRule& out, std::string& error)
{
    std::istringstream words{std::string(line)};
    std::vector<std::string> tokens;
    for (std::string token; words >> token;) tokens.push_back(token);
    // Clears values left from an earlier parse. After a failure `out` may be partly filled.
    out = FaultRule{};
    // The counts and the awakening stand last, in any order.
    while (!tokens.empty()) {
        // Refers into the vector, so it must not be used once pop_back has run.
        const std::string& last = tokens.back();
        if (last.rfind("after=", 0) == 0) {
            out.after = last.substr(6);
            // An empty name after "after=" leaves the rule awake.
            out.awake = out.after.empty();
            tokens.pop_back();
            continue;
        }
        // Options are peeled off from the back: "print delay 500 skip=2 times=1" loses times, then
        // skip, and stops at 500, leaving one argument. An option written before an argument is
        // not recognised. If one is repeated, the leftmost wins, being parsed last.
        int64_t* count = last.rfind("times=", 0) == 0 ? &out.times : last.rfind("skip=", 0) == 0 ? &out.skip : nullptr;
        if (count == nullptr) break;
        if (!ParseCount(last.substr(last.find('=') + 1), *count)) {
            error = last.substr(0, last.find('=') + 1) + " needs a number";
            return false;
        }
        tokens.pop_back();
    }
    if (tokens.size() < 2) {
        error = "a rule names an operation and an action";
        return false;
    }
    const std::string& target = tokens[0];
    // Only the first slash splits, and "/print" gives an empty service, which matches any.
    if (size_t slash = target.find('/'); slash != std::string::npos) {
        out.service = target.substr(0, slash);
        out.operation = target.substr(slash + 1);
    } else {
        out.operation = target;
    }
    const ActionName* action = nullptr;
    for (const ActionName& candidate : kActions)
        if (tokens[1] == candidate.name) action = &candidate;
    const int arguments = static_cast<int>(tokens.size()) - 2;
    // The null test must stay ahead of the limits, which are read through the pointer.
    if (action == nullptr || out.operation.empty() || arguments < action->minArguments ||
        arguments > action->maxArguments) {
        error = "unknown action or wrong number of arguments: " + tokens[1];
        return false;
    }
    out.action = action->action;
    switch (out.action) {
    case FaultAction::kDelay:
    case FaultAction::kCut:
    case FaultAction::kReports:
    case FaultAction::kTrickle:
    case FaultAction::kStray:
    case FaultAction::kDataSize:
        // The second number is read only for actions whose table entry allows two arguments;
        // otherwise pause stays 0.
        if (!ParseCount(tokens[2], out.number) || (arguments == 2 && !ParseCount(tokens[3], out.pause))) {
            error = tokens[1] + " needs numbers";
            return false;
        }
        break;
    case FaultAction::kNg:
        // Keeps "ng" without a detail apart from "ng" with an empty one, since both leave the text
        // empty.
        out.hasDetail = arguments == 1;
        // "" stands for an empty detail text.
        if (out.hasDetail) out.text = tokens[2] == "\"\"" ? "" : tokens[2];
        break;
    case FaultAction::kHold:
        out.text = tokens[2];
        out.number = kDefaultHoldMs;
        if (arguments == 2 && !ParseCount(tokens[3], out.number)) {
            error = "hold needs an operation and a number of milliseconds";
            return false;
        }
        break;
    case FaultAction::kComplete:
        out.text = tokens[2];
        if (arguments == 2 && !ParseCount(tokens[3], out.number)) {
            error = "complete needs a number of status queries";
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

FaultBook::FaultBook(std::vector<FaultRule> fixed, std::filesystem::path controlFile)
    : fixed_(std::move(fixed)), controlFile_(std::move(controlFile))
{
}

// Callers must hold mutex_. A file that disappears yields an empty stamp, which drops its rules.
void FaultBook::ReloadIfChanged()
{
    if (controlFile_.empty()) return;
    struct stat info {};
    std::string stamp;
    if (::stat(controlFile_.c_str(), &info) == 0) {
        // The inode reveals a file replaced by renaming; size and nanosecond time reveal an edit
        // in place.
        stamp = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    if (stamp == stamp_) return;
    stamp_ = stamp;
    // Reloading starts every control rule afresh, with its full skip and times and asleep again if
    // it has `after`. The fixed rules and carriedCounts_ are kept.
    controlled_.clear();
    auto bytes = stamp.empty() ? std::nullopt : platform::ReadWholeFile(controlFile_);
    if (!bytes) return;
    std::istringstream lines(*bytes);
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        FaultRule rule;
        std::string error;
        // A bad line is reported and left out; the other lines still apply.
        if (ParseFaultRule(line, rule, error))
            controlled_.push_back(rule);
        else
            std::fprintf(stderr, "tvl-printer-sim: control file: %s: %s\n", error.c_str(), line.c_str());
    }
}

std::optional<FaultRule> FaultBook::Take(std::string_view service, std::string_view operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ReloadIfChanged();
    for (std::vector<FaultRule>* rules : {&controlled_, &fixed_}) {
        for (FaultRule& rule : *rules) {
            if (!rule.Matches(service, operation)) continue;
            // Skips are used up before uses: with skip=2 times=1, two exchanges pass, the third
            // takes the rule, and later ones no longer match.
            if (rule.skip > 0) {
                --rule.skip;
                continue;
            }
            if (rule.times > 0) --rule.times;
            FaultRule taken = rule;
            if (taken.action == FaultAction::kHold) {
                // Read under the same lock as the choice of rule, so an operation carried out
                // before WaitCarried starts still raises the count above this value and is not
                // missed.
                const auto counted = carriedCounts_.find(taken.text);
                taken.carriedBefore = counted == carriedCounts_.end() ? 0 : counted->second;
            }
            return taken;
        }
    }
    return std::nullopt;
}

void FaultBook::Carried(std::string_view operation)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reloading first lets a rule just added to the file be woken by this very operation.
        ReloadIfChanged();
        for (std::vector<FaultRule>* rules : {&controlled_, &fixed_})
            for (FaultRule& rule : *rules)
                if (!rule.awake && rule.after == operation) rule.awake = true;
        auto counted = carriedCounts_.find(operation);
        if (counted == carriedCounts_.end()) counted = carriedCounts_.emplace(std::string(operation), 0).first;
        ++counted->second;
    }
    // Notified after the lock is released, so a woken waiter need not block on it again.
    carried_.notify_all();
}

void FaultBook::WaitCarried(const std::string& operation, uint64_t seen, std::chrono::milliseconds limit,
                            const std::atomic<bool>& stop)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock(mutex_);
    // The stop flag is no part of the condition's state: the wait wakes in
    // slices to see it.
    constexpr std::chrono::milliseconds kSlice{100};
    while (!stop && std::chrono::steady_clock::now() < until) {
        // Looked up on each pass, as the entry may not exist until the first Carried. With seen=2
        // the wait ends once the count reaches 3.
        const auto counted = carriedCounts_.find(operation);
        if (counted != carriedCounts_.end() && counted->second > seen) return;
        // Releases the mutex while sleeping, which lets Carried get in. A set stop flag is noticed
        // after about 100 ms at most, and the last slice is shortened to end at the limit.
        carried_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + kSlice));
    }
}

}  // namespace sim
