/*
 * Hands the configuration path to the job generator with default diagnostics.
 */
#include "src/ulvogen/ulvogen.h"

#include "src/ulvogen/job_driver.h"

int32_t makeULVOData(const char* configPath)
{
    return ulvogen::GenerateJob(configPath, ulvogen::GenDiagnostics{});
}
