// libqunmpu3.so: the third port library is only looked for at start-up.
// It offers no function the program calls.

#include "platform/export.h"

extern "C" TVL_EXPORT int pu3LibraryPresent(void)
{
    return 1;
}
