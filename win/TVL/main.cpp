// qunptvl: the program. The windows live in a library of their own, loaded
// only for the launch modes that show them: a batch operation neither links
// nor starts the window toolkit and runs where there is no display stack.

#include <cstdio>
#include <string>
#include <vector>

#include "common/batch/batch_run.h"
#include "common/batch/command_line_admin.h"
#include "platform/module_loader.h"
#include "tvl_version.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"
#include "win/TVL/windows_entry.h"

namespace {

int RunWithWindows(int argc, char** argv)
{
    platform::DynamicLibrary windows = platform::DynamicLibrary::BesideProgram(kWindowsLibraryName);
    auto* run = windows.Function<TvlRunWithWindowsFunction>(kWindowsEntryName);
    if (run == nullptr) {
        std::fprintf(stderr, "qunptvl: the windows cannot be loaded: %s\n", windows.Error().c_str());
        return kExitLibraryMissing;
    }
    return run(argc, argv);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    CCommandLineAdmin commandLine(arguments);
    // Help and version before anything else: they write no settings.
    if (commandLine.Parse() && commandLine.WantsHelp()) {
        std::fputs(kCommandLineUsage, stdout);
        return kExitOk;
    }
    if (commandLine.WantsVersion()) {
        std::printf("qunptvl (Tavolin) %s\n", TVL_VERSION_TEXT);
        return kExitOk;
    }
    if (commandLine.WantsWindows()) return RunWithWindows(argc, argv);

    int exitCode = kExitOk;
    {
        StartupEnvironment environment;
        CTVLApp app(environment);
        exitCode = app.Run(arguments);
    }
    // A cancelled batch run ends as the signal would have ended it, now
    // that its work files are gone: the shell sees 130 or 143, and a script
    // that runs it stops as it would for any command Ctrl-C interrupts.
    if (const int signal = BatchCancelSignal(); signal != 0) EndProcessBySignal(signal);
    return exitCode;
}
