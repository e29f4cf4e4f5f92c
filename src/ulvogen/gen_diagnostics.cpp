/*
 * Writes the generator's messages as printf-style text to the two streams the caller supplies,
 * with one fixed layout for memory and internal failures.
 */
#include "src/ulvogen/gen_diagnostics.h"

#include <cstdarg>
#include <cstring>

namespace ulvogen {

void PrintError(const GenDiagnostics& diag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(diag.err, format, args);
    va_end(args);
}

void PrintOut(const GenDiagnostics& diag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(diag.out, format, args);
    va_end(args);
}

void PrintMemoryError(const GenDiagnostics& diag, const char* text, int errorNumber,
                      const char* sourceFile, int sourceLine)
{
    // Keeps the part after the last slash, so "src/ulvogen/gworld.cpp" is printed as "gworld.cpp".
    const char* slash = std::strrchr(sourceFile, '/');
    std::fprintf(diag.err, "ERROR! %s(%d) %s(%d)\n", text, errorNumber,
                 slash != nullptr ? slash + 1 : sourceFile, sourceLine);
}

}  // namespace ulvogen
