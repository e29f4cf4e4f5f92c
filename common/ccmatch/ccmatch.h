#pragma once

// The colour-matching table engine: turns a target gamut and a device gamut
// (9x9x9 Lab grids) into the 16x16x16 RGB table that makes the device
// reproduce the target, and reads and writes the files that carry the table
// into a custom media.

#include <cstdint>
#include <string>
#include <vector>

#include "glissor/quneGlissor.h"  // CC_GAMUT, CC_TBL

// Which corners and edges get special treatment; each 0 or 1 from the
// option page.
struct CCMatchOption {
    std::int32_t keepCyan;
    std::int32_t keepMagenta;
    std::int32_t keepYellow;
    std::int32_t fitRed;
    std::int32_t fitGreen;
    std::int32_t fitBlue;
    std::int32_t fitCyan;
    std::int32_t fitMagenta;
    std::int32_t fitYellow;
    std::int32_t keepBlack;
};

// The user's bends of the result, each -50..50.
struct CCMatchAdjust {
    std::int32_t cyan;
    std::int32_t magenta;
    std::int32_t yellow;
    std::int32_t contrast;
    std::int32_t brightness;
};

// Result codes of the table build.
inline constexpr int CCMATCH_OK = 0;
inline constexpr int CCMATCH_QUALITY_WARNING = 101;
inline constexpr int CCMATCH_BAD_ARGUMENT = 1;
inline constexpr int CCMATCH_NO_MEMORY = 2;
inline constexpr int CCMATCH_DEGENERATE = 4;
inline constexpr int CCMATCH_INVALID_GAMUT = 6;

// Builds the table into `table` (count 4096, caller's storage; components
// 0..1020 on return). 0 or 101 (worse than the quality limits) on success;
// after a failed validation or build the table holds the identity, after a
// failed adjustment the unadjusted build. A missing argument or a table
// whose count is not 4096 returns 1 with the table untouched.
int CCMatch_CreateColorMatchingAdjustTBL(const CC_GAMUT* targetGamut, const CC_GAMUT* deviceGamut,
                                         const CCMatchOption* option, const CCMatchAdjust* adjust,
                                         CC_TBL* table);

// The LUT file names that the RADODA table file lists for a print condition:
// purpose 0 photo, 1 cad, 2 fluorescence; quality index 0..4. Only plain
// file-name components are returned. 0 on success, else 1, 11, 12, 14, 15,
// 16 or 17.
int PullLutFileNameFrom_RADODA(const std::string& path, int purpose, int quality,
                               std::vector<std::string>* names);

// Writes the 4096-entry table as a LUT file (24700 bytes), replacing any
// file at the path only once the whole file is written. 0 on success, else
// 1, 2, 11, 18 or 19.
int WriteLutFile(const std::string& path, const CC_TBL* table);
