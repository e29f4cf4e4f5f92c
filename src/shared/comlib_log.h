#pragma once

// The logging client of the service libraries. Every trace line goes through
// WriteLogMessage, which fills a fresh logger settings record from built-in
// defaults, the section "logging" of "admbase.ini" beside the running program
// and the variable OXLEN_WQ_BRINDLES_COMLIB_LOGGING ("levels,file,program,…"),
// and writes one record through the logger library. The settings file and
// the bound logger are kept for the process and read again once a file they
// came from changes; the variable is read for every record. The log lies in
// the user's state folder unless the settings name another file: a folder
// that every user shares would let others read it or put a link in its
// place. Nothing is
// reported back: a record that cannot be written is dropped, and the next
// record tries to bind the logger again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/scrivet/qunbclLogger.h"

namespace comlib {

inline constexpr const char* kLoggingVariable = "OXLEN_WQ_BRINDLES_COMLIB_LOGGING";
inline constexpr const char* kDefaultLogFileName = "oxlen_wq_brindles_comlib.log";
inline constexpr uint64_t kDefaultMaxSize = 26214400;
inline constexpr int32_t kDefaultRotation = 2;
// The longest message that is written, in UTF-16 units; longer ones are
// dropped, not cut.
inline constexpr size_t kMaxMessageUnits = 1024;

// level: 'e' error, 'd' debug, 'i' information (the logger filters).
void WriteLogMessage(const char* sourceFile, int line, wchar_t level, uint32_t code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void WriteLogRecord(const char* sourceFile, int line, wchar_t level, uint32_t code, const char* message);

// Applies the section "logging" of the settings file to `info`. False when a
// value does not fit its field; a missing file leaves `info` as it is.
bool ReadLoggingSettings(const std::filesystem::path& settingsFile, LOGGERINFO& info);

// The comma-separated fields of the variable; false when it is not set.
bool ReadLoggingEnvironment(std::vector<std::string>& fields);

// The logger's runtime-level provider: field 1 of the variable into `out`.
int GetRuntimeLogLevel(char* out, int capacity);

// Puts the log file named by `value` into `path`: a bare file name goes to
// the user's state folder (where the log lies by default), anything else is
// taken whole.
bool ResolveLogPath(char (&path)[LOGGERINFO_PATH_SIZE], const std::string& value);

// File name of the module holding `moduleAddress` (the program when null),
// without its extension when asked.
bool GetModuleFileBaseName(const void* moduleAddress, std::string& out, bool dropExtension);

// File name of the module that carries this client, taken when it was
// loaded; empty when unknown.
const char* ThisModuleName();

}  // namespace comlib

#define COMLIB_LOG(level, code, ...) ::comlib::WriteLogMessage(__FILE__, __LINE__, level, code, __VA_ARGS__)
