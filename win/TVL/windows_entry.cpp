/*
 * Builds the window shell, installs the printer and simple-add windows, then runs the application
 * on them and returns its result.
 */
#include "win/TVL/windows_entry.h"

#include <string>
#include <type_traits>
#include <vector>

#include "platform/export.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/simpleadd/simple_add_flow.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

TVL_C_EXPORT int TvlRunWithWindows(int argc, char** argv)
{
    // Copied before the shell receives argc and argv, so later changes to either cannot alter this
    // list.
    const std::vector<std::string> arguments(argv, argv + argc);
    QtShellWindows windows(argc, argv);
    InstallPrinterWindows();
    InstallSimpleAddWindows();
    StartupEnvironment environment;
    // Declared last, so it is destroyed before the environment and shell it was given.
    CTVLApp app(environment, &windows);
    return app.Run(arguments);
}

// Stops the build if the entry's signature drifts from the type in the header.
static_assert(std::is_same_v<decltype(TvlRunWithWindows), TvlRunWithWindowsFunction>);
