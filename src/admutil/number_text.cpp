/*
 * Converts text to integers of a width and signedness picked at run time. StringToInt checks its
 * arguments, has the shared parser produce a 64-bit value, compares that with the limits of the
 * requested kind and only then writes to the caller's memory. A failed call therefore leaves the
 * output as it was.
 */
#include "src/admutil/number_text.h"

#include <cstring>
#include <limits>

#include "src/shared/admbase.h"

namespace admutil {

namespace {

constexpr unsigned kSigned = 0x1000;

bool KnownKind(unsigned kind)
{
    // Only the signed bit is masked off, so 0x1004 is known as 4, while 0x1000 alone or 0x2004 is
    // refused.
    switch (kind & ~kSigned) {
    case 2:
    case 4:
    case 8: return true;
    default: return false;
    }
}

template <class T>
void Store(void* out, T value)
{
    // The copy writes exactly sizeof(T) bytes and needs no particular alignment of out.
    std::memcpy(out, &value, sizeof value);
}

}  // namespace

NumberResult StringToInt(int base, unsigned kind, const char* text, void* out)
{
    if ((base != 10 && base != 16) || out == nullptr || !KnownKind(kind)) return NumberResult::BadParameter;
    const unsigned width = kind & ~kSigned;
    if (base == 16 && width != 4) return NumberResult::BadParameter;
    // Null text counts as bad text, but only after the other arguments have passed; with a wrong
    // base the answer is BadParameter.
    if (text == nullptr) return NumberResult::NotANumber;

    // The wide conversions parse 32 bits for the 16- and 32-bit kinds and 64
    // bits for the others; the 16-bit kinds then check their own range.
    if ((kind & kSigned) == 0) {
        uint64_t value = 0;
        if (!admbase::string16_to_uint64(text, base, &value, nullptr)) return NumberResult::NotANumber;
        const uint64_t limit = width == 2   ? std::numeric_limits<uint16_t>::max()
                               : width == 4 ? std::numeric_limits<uint32_t>::max()
                                            : std::numeric_limits<uint64_t>::max();
        // For kind 2 the text "70000" parses but exceeds 65535, so it is refused rather than cut
        // to 4464.
        if (value > limit) return NumberResult::NotANumber;
        if (width == 2) Store(out, static_cast<uint16_t>(value));
        else if (width == 4) Store(out, static_cast<uint32_t>(value));
        else Store(out, value);
        return NumberResult::Stored;
    }
    int64_t value = 0;
    if (!admbase::string16_to_uint64(text, base, nullptr, &value)) return NumberResult::NotANumber;
    const int64_t low = width == 2   ? std::numeric_limits<int16_t>::min()
                        : width == 4 ? std::numeric_limits<int32_t>::min()
                                     : std::numeric_limits<int64_t>::min();
    const int64_t high = width == 2   ? std::numeric_limits<int16_t>::max()
                         : width == 4 ? std::numeric_limits<int32_t>::max()
                                      : std::numeric_limits<int64_t>::max();
    // Both ends are inclusive: for kind 0x1002, "-32768" is stored and "32768" is not.
    if (value < low || value > high) return NumberResult::NotANumber;
    if (width == 2) Store(out, static_cast<int16_t>(value));
    else if (width == 4) Store(out, static_cast<int32_t>(value));
    else Store(out, value);
    return NumberResult::Stored;
}

bool string16_to_int32(const char* text, int32_t* out)
{
    // The signed range applies to hexadecimal too: 80000000 is 2147483648, one above the maximum,
    // and is refused.
    return StringToInt(16, kSigned | 4, text, out) == NumberResult::Stored;
}

}  // namespace admutil
