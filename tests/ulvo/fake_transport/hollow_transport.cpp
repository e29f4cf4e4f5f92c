// A transport library that opens sessions but has no other function, for
// the binding's "function missing" paths.

#include <cstdint>

#include "platform/export.h"

namespace {
int g_session = 0;
}

TVL_C_EXPORT void* Initialize(const void*, uint32_t, const char*, const char*)
{
    return &g_session;
}

TVL_C_EXPORT int Terminate(void*)
{
    return 0;
}
