#pragma once

#include <string>

#include "src/scrivet/log_context.h"
#include "src/scrivet/qunbclLogger.h"

namespace scrivet {

enum RotateResult : int { kRotated = 0, kNothingToDo = 1, kRotateFailed = 2 };

// The work of alRotate.
int RotateLog(const LoggerContext& context, const LOGGERINFO* info);

// The size test shared by writing and rotating: under the log's lock,
// rotates the existing file by its mode when it has reached its limit.
int RotateIfOverLimit(const LoggerContext& context, const LOGGERINFO& info);

// A free sibling name of `path`: the path followed by "." and three digits.
bool create_uniq_path(const LoggerContext& context, const std::string& path, std::string& out);

// Rewrites the log without its first line. On false the log is as it was.
bool rotate_mode_4(const LoggerContext& context, const std::string& path);

}  // namespace scrivet
