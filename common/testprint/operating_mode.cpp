/*
 * Holds the mode in one atomic integer; any value except 1 becomes 0.
 */
#include "common/testprint/operating_mode.h"

#include <atomic>

namespace OperatingMode {

namespace {
std::atomic<int> currentMode{0};
}

int GetMode()
{
    return currentMode.load();
}

void SetMode(int mode)
{
    currentMode.store(mode == 1 ? 1 : 0);
}

}  // namespace OperatingMode
