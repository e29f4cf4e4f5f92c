#pragma once

// The number conversions of the library: auStringToInt and the fixed-width
// members of the same family that the language list uses.

#include <cstdint>

namespace admutil {

enum class NumberResult { Stored = 0, NotANumber = 1, BadParameter = 2 };

// `kind` is the width in bytes, plus 0x1000 when signed (2, 4, 8, 0x1002,
// 0x1004, 0x1008); base 16 is allowed for the 32-bit kinds only. The text
// is trimmed; unsigned kinds refuse a leading "-"; an optional sign, and in
// base 16 an optional "0x", are accepted; the whole text must be one number
// that fits the kind. `out` receives the kind's width.
NumberResult StringToInt(int base, unsigned kind, const char* text, void* out);

// Hexadecimal text into a signed 32-bit number, by the rules above.
bool string16_to_int32(const char* text, int32_t* out);

}  // namespace admutil
