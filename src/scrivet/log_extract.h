#pragma once

#include <cstdint>

#include "src/scrivet/log_context.h"
#include "src/scrivet/qunbclLogger.h"

namespace scrivet {

enum ExtractResult : int { kExtracted = 0, kExtractFailed = 2, kExtractNoSettings = 3, kExtractLockBusy = 4 };

// Seconds since 1970-01-01T00:00:00Z of the time at the start of `text`
// ("2023-09-27T13:04:59+09:00", fraction and "Z" allowed), or -1 after a
// self-log record naming what could not be read. Fields out of range roll
// over into the next unit; what follows the offset is not examined.
int64_t from_rfc3339(const LoggerContext& context, const char16_t* text);

// The work of alExtract.
int ExtractLog(const LoggerContext& context, const LOGGERINFO* info, const char* levels, int64_t from, int64_t to,
               int* count, LOGGER_EXTRACT_CALLBACK callback, void* user);

}  // namespace scrivet
