/*
 * Gives the loader tests one exported function and one left unexported.
 */
#include "platform/export.h"

TVL_C_EXPORT int SampleAnswer(int value)
{
    return value * 2;
}

extern "C" int SampleHidden(int value)
{
    return value + 1;
}
