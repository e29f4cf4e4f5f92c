#pragma once

// Public interface of libulvogen.so, the print-job data generator: one call
// turns a job configuration file (and the TIFF images it names) into one job
// file of ULVO documents with the printer's raster data between them.

#include <stdint.h>

#include "platform/export.h"

// `configPath` is the UTF-8 path of the job configuration file. Returns 0 on
// success or one of the generator's negative result codes. Echoes the
// parameters to standard output and writes its diagnostics to standard
// error; it keeps no state between calls and must be called by one thread at
// a time.
TVL_C_EXPORT int32_t makeULVOData(const char* configPath);
