/*
 * Builds the default logger context from platform calls, querying the process identity each time.
 */
#include "src/scrivet/log_context.h"

#include "platform/process.h"

namespace scrivet {

LoggerContext SystemContext()
{
    return LoggerContext{platform::SystemClock(), platform::CurrentProcessId(), platform::ProgramName(),
                         "ScrivetDF.log"};
}

}  // namespace scrivet
