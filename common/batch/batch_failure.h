#pragma once

// What a batch run that did not succeed tells the operator on standard
// error: one line for each failure, with its cause. The result log keeps the
// printer's words; these lines say what the log cannot (the connection was
// refused, the printer never answered, a file could not be read, the log
// itself could not be written).

#include <cstdint>
#include <string>
#include <vector>

struct BatchRunOutcome {
    std::string operation;  // "/add", "/backup", ...
    std::string address;    // the -i value
    int exitCode = 0;
    int cancelSignal = 0;   // the signal that cancelled the run; 0 none
    // Transport codes of the link failures, each once (BatchRunScope).
    std::vector<int> linkFailures;
    // The operation's overall bound in seconds, when the printer held the
    // run until it passed; 0 otherwise.
    uint32_t boundSeconds = 0;
    // The transport's port and waits, for the words of a link failure.
    uint16_t port = 80;
    uint32_t answerSeconds = 60;
    uint32_t dataSeconds = 60;
    // "cannot read the package \"x\": No such file or directory", ...
    std::vector<std::string> fileProblems;
    // Why the result log was not written; empty when it was.
    std::string logProblem;
    // The detail text of the run's summary line in the result log.
    std::string detail;
};

// The lines, each without the program's name and without a line end; none
// for a run that succeeded.
std::vector<std::string> BatchFailureLines(const BatchRunOutcome& outcome);

// An IPv4 address, or an IPv6 address when it holds a ":", as the batch
// run's printer connection takes them; names are not looked up.
bool IsAddressLiteral(const std::string& address);

// Why the file cannot be read ("cannot read the package \"x\": ..."), or
// empty when it can. `what` names the file's role.
std::string UnreadableFileProblem(const std::string& what, const std::string& path);
// Why a file cannot be written or made at `path`, or empty when it looks
// as if it could.
std::string UnwritableFileProblem(const std::string& what, const std::string& path);

// The size of the file, 0 when it does not exist: where a run's block will
// start.
uintmax_t ResultLogSize(const std::string& path);
// The detail text of the summary line in the block of the result log that
// `header` heads, looked for in what was appended after `offset`; false
// when no such block was written. `failureWord` and `successWord` are the
// operation's result words ("backup_ng", "backup_ok").
bool FindSummaryDetail(const std::string& path, uintmax_t offset, const std::string& header,
                       const std::string& failureWord, const std::string& successWord, std::string* detail);
