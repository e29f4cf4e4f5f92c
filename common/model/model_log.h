#pragma once

#include <string>

// The media model sits below the program's log front end (which itself uses
// the model's message table), so the model cannot call it directly. The
// program installs the front end here once at start-up; until then, and in
// any process that installs nothing, model log records are dropped.
//
// level: 0 error, 1 warning, 2 debug, 3 trace, 4 information.
using ModelLogWriter = void (*)(int level, const char* sourceFile, int line, unsigned code,
                                const std::string& message);

// Replaces the writer (null turns model logging off). Safe to call from any
// thread; records already being written finish with the old writer.
void SetModelLogWriter(ModelLogWriter writer);

// Hands one record to the installed writer, if any.
void WriteModelLog(int level, const char* sourceFile, int line, unsigned code, const std::string& message);
