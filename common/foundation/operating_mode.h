#pragma once

// The program's operating mode (0 or 1), settled once at start-up by
// probing the optional companion library; mode 1 narrows the UI languages
// to Japanese and English, prints the longer caption layout and adds the
// colour intent and temporary-buffer switches to test-print jobs.
//
// The companion library ("qunptvl.dll", libqunptvl.so beside the program)
// identifies itself in two steps through two named exports; whatever fails
// on the way leaves mode 0, silently.

#include <cstdint>
#include <filesystem>

// The companion library's two exports.
inline constexpr const char* kCompanionLibraryName = "qunptvl.dll";
inline constexpr const char* kCompanionIdentifyExport = "TvlCompanionIdentify";
inline constexpr const char* kCompanionQueryExport = "TvlCompanionQuery";
// Fills `buffer` (`capacity` characters, 37 given) with the library's
// identifier, a GUID in its 36-character text form; the four reserved
// arguments are 0.
using CompanionIdentifyFn = int(char* buffer, uint32_t capacity, uint32_t reserved1, uint32_t reserved2,
                                uint32_t reserved3, uint32_t reserved4);
// Answers kCompanionAnswerCode and sets `*flag` when the library grants
// mode 1; the five other arguments are 0.
using CompanionQueryFn = uint32_t(uint32_t reserved1, uint32_t reserved2, uint32_t* flag, uint32_t reserved3,
                                  uint32_t reserved4, uint32_t reserved5);

// The values a companion library must match, fixed for the program and any
// companion built for it.
inline constexpr const char* kCompanionIdentifier = "6f1c2a9e-3b57-4d0a-9c84-2e71b05d93f6";
inline constexpr uint32_t kCompanionAnswerCode = 0x54564C31;

namespace OperatingMode {

int GetMode();
// Called once at start-up (and by tests).
void SetMode(int mode);

// The mode the companion library at `file` grants: 1 when it loads, both
// exports resolve, its identifier equals ours as a GUID and its query
// answers our code with the flag set; 0 otherwise.
int Probe(const std::filesystem::path& file);
// Probe of the companion library beside the program.
int ProbeBesideProgram();

// 16 bytes of a GUID's text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
// (hex digits of either case); false for any other text.
bool ParseGuid(const char* text, uint8_t (&out)[16]);

}  // namespace OperatingMode
