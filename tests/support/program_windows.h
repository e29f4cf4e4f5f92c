#pragma once

// The program with its windows, as the operator starts it: the command
// line's program name, the shell's windows and the test's start-up
// environment (its analytics); with the application object in
// RunningProgram. A test that wants the application object in a scope of
// its own makes it from `environment` and `windows`.

#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/tvl_app.h"

namespace qttest {

template <class Environment>
struct ProgramWindows {
    int argc = 1;
    char name[8] = "qunptvl";
    char* argv[2] = {name, nullptr};
    QtShellWindows windows{argc, argv};
    Environment environment;
};

template <class Environment>
struct RunningProgram : ProgramWindows<Environment> {
    CTVLApp app{this->environment, &this->windows};
};

}  // namespace qttest
