// The companion library that, lying beside the program, switches it to
// operating mode 1 (the colour-matching edition). The program loads it once
// at start-up, asks the two exports and frees it again; nothing else of the
// library is ever used.

#include <cstdint>
#include <cstring>

#include "common/foundation/operating_mode.h"
#include "platform/export.h"

TVL_C_EXPORT int TvlCompanionIdentify(char* buffer, uint32_t capacity, uint32_t, uint32_t, uint32_t, uint32_t)
{
    // The identifier and its terminating zero, or nothing at all: a cut
    // identifier would only fail the program's check later.
    if (buffer == nullptr || capacity <= std::strlen(kCompanionIdentifier)) return 1;
    std::strcpy(buffer, kCompanionIdentifier);
    return 0;
}

TVL_C_EXPORT uint32_t TvlCompanionQuery(uint32_t, uint32_t, uint32_t* flag, uint32_t, uint32_t, uint32_t)
{
    if (flag == nullptr) return 0;
    *flag = 1;
    return kCompanionAnswerCode;
}
