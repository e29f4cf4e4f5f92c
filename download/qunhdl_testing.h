#pragma once

// Seams of libQUNHDL.so for its tests; the program never calls them. Each
// takes effect for transfers started afterwards.

namespace platform {
class Clock;
}

extern "C" {

// The clock behind every wait of the library: retry pauses and the
// connect, send and receive time-outs (null: the system's).
void QUNHDL_SetClockForTesting(platform::Clock* clock);
typedef void (*PFN_QUNHDL_SetClockForTesting)(platform::Clock*);

// A file of trusted certificates that replaces the system's store for
// servers and proxies (null: the system's store).
void QUNHDL_SetTrustedCertificatesForTesting(const char* caFile);
typedef void (*PFN_QUNHDL_SetTrustedCertificatesForTesting)(const char*);

// Receives the library's diagnostic lines, which otherwise go nowhere (the
// debugger output of the original system); null removes it.
typedef void (*QUNHDL_DIAGNOSTIC_SINK)(const char* text);
void QUNHDL_SetDiagnosticSinkForTesting(QUNHDL_DIAGNOSTIC_SINK sink);
typedef void (*PFN_QUNHDL_SetDiagnosticSinkForTesting)(QUNHDL_DIAGNOSTIC_SINK);
}
