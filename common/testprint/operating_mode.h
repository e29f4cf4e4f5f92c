#pragma once

// The program's operating mode (0 or 1), fixed at start-up by the
// application; mode 1 prints the longer caption layout and adds the colour
// intent and temporary-buffer switches to test-print jobs.

namespace OperatingMode {

int GetMode();
// Called once at start-up (and by tests).
void SetMode(int mode);

}  // namespace OperatingMode
