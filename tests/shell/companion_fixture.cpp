// A companion library for the operating mode's probe, built in three
// variants: only the first export, both exports without the flag, and both
// exports granting mode 1.

#include <cstdint>
#include <cstring>

#include "common/foundation/operating_mode.h"

extern "C" __attribute__((visibility("default"))) int TvlCompanionIdentify(char* buffer, uint32_t capacity,
                                                                           uint32_t, uint32_t, uint32_t, uint32_t)
{
    if (capacity < 37) return 1;
    std::strcpy(buffer, "6F1C2A9E-3B57-4D0A-9C84-2E71B05D93F6");  // ours, in upper case
    return 0;
}

#if COMPANION_QUERY
extern "C" __attribute__((visibility("default"))) uint32_t TvlCompanionQuery(uint32_t, uint32_t, uint32_t* flag,
                                                                             uint32_t, uint32_t, uint32_t)
{
    *flag = COMPANION_FLAG;
    return kCompanionAnswerCode;
}
#endif
