#pragma once

// The entry of the windows library (libqunptvlwindows.so): the program's
// start-up with its windows, for the launch modes that show them. The
// program loads the library beside itself and calls the entry with its
// command line; the library holds its own copy of the application object
// and everything the windows reach, so nothing is shared across the two
// but the process.

inline constexpr const char* kWindowsLibraryName = "qunptvlwindows.dll";
inline constexpr const char* kWindowsEntryName = "TvlRunWithWindows";

// The process exit code.
using TvlRunWithWindowsFunction = int(int argc, char** argv);
