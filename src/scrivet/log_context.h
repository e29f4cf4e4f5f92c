#pragma once

#include <string>

#include "platform/clock.h"

namespace scrivet {

// What a logger call takes from its surroundings. The exported functions use
// SystemContext(); tests hand in their own clock, process identity and
// self-log file so that records and waits are predictable.
struct LoggerContext {
    platform::Clock& clock;
    unsigned long processId = 0;
    std::string programName;  // executable's file name; empty reads "unknown"
    std::string selfLogPath;  // the logger's own diagnostic log
};

// The running process, the machine's clock and "ScrivetDF.log" in the
// current folder.
LoggerContext SystemContext();

}  // namespace scrivet
