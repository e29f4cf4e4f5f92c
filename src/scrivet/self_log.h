#pragma once

#include <source_location>

#include "src/scrivet/log_context.h"

namespace scrivet {

// The logger's report of its own faults, written through the logger into
// the context's self-log file. Silent unless the environment variable
// "SCRIVET_DOGFOOD_LEVEL" holds the record's level letter or "*".
void SelfLog(const LoggerContext& context, const char* function, char32_t level, const char* message,
             std::source_location where = std::source_location::current());

}  // namespace scrivet
