#pragma once

// What the program stamps on a media database it hands to a printer: the
// database time and the recorded checksum of each media sent. Both derive
// from the presenter's clock alone, so a test with a fixed clock gets exact
// values and two sends in one second agree, as the printer's peers expect.

#include <cstdint>
#include <string>

#include "platform/clock.h"

// The database time of a POP header: seconds since 1970, low 32 bits.
uint32_t PopDbTimeNow(platform::Clock& clock);

// The first number drawn from the checksum generator seeded with `seconds`;
// never negative.
uint32_t ChecksumAddendSeed(uint32_t seconds);

// The checksum recorded for a sent media whose archive bytes sum to
// `byteSum`: (byteSum + 1 + R mod 99) mod 65536 with R drawn for `seconds`,
// as four upper-case hexadecimal digits.
std::string SentMediaChecksumText(uint16_t byteSum, uint32_t seconds);
