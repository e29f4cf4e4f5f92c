// qunptvl: the program.

#include <string>
#include <vector>

#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/simpleadd/simple_add_flow.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    QtShellWindows windows(argc, argv);
    InstallPrinterWindows();
    InstallSimpleAddWindows();
    StartupEnvironment environment;
    CTVLApp app(environment, &windows);
    return app.Run(arguments);
}
