#pragma once

#include <cstdint>

#include "src/ulvogen/gen_diagnostics.h"

namespace ulvogen {

// Writes the job of one configuration file; raises the result codes.
void makeULVODataImpl(const char* configPath, const GenDiagnostics& diag);

// makeULVODataImpl with every failure turned into its result code: 0 on
// success, the raised code, or -96 for any other failure.
int32_t GenerateJob(const char* configPath, const GenDiagnostics& diag) noexcept;

}  // namespace ulvogen
