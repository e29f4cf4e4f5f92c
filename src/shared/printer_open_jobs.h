#pragma once

// What a run keeps of a printer's open jobs between its jobs (version 6 of
// the connect record's extension). The job sequence lists the open jobs
// before a start so that, should the start's answer be lost, it can tell
// the job that start opened as the one new job. Within a run, a job that
// started, carried its body and ended cleanly leaves the printer's open
// jobs as the list before it found them: the run's next start takes that
// list instead of asking again. Anything else (a failed or lost exchange, a
// cancel, a retry, another service) makes the next start ask the printer.

#include <set>
#include <string>

struct PrinterOpenJobs {
    // Whether `ids` may stand for the printer's open jobs before the next
    // start of `service`.
    bool known = false;
    std::string service;
    std::set<std::string> ids;
};
