#pragma once

// Result codes, failure raising and the diagnostic streams of the generator.
// The generator has no log file: it echoes what it uses to standard output
// and reports failures on standard error; tests hand it other streams.

#include <cstdint>
#include <cstdio>

namespace ulvogen {

struct GenDiagnostics {
    FILE* out = stdout;
    FILE* err = stderr;
};

// A failure raised as one of the generator's result codes. It never leaves
// the library: the export turns it into its return value.
struct GenFailure {
    int32_t code;
};

[[noreturn]] inline void RaiseCode(int32_t code)
{
    throw GenFailure{code};
}

// printf-style line on the error stream.
void PrintError(const GenDiagnostics& diag, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void PrintOut(const GenDiagnostics& diag, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The one form of memory and internal failures:
// "ERROR! <text>(<errno>) <source file>(<source line>)".
void PrintMemoryError(const GenDiagnostics& diag, const char* text, int errorNumber,
                      const char* sourceFile, int sourceLine);

#define ULVOGEN_MEMORY_ERROR(diag, text, errorNumber) \
    ::ulvogen::PrintMemoryError((diag), (text), (errorNumber), __FILE__, __LINE__)

// Result codes that several modules share.
enum ResultCode : int32_t {
    kOk = 0,
    kOtherFailure = -96,
};

}  // namespace ulvogen
