#pragma once

// The service and outside libraries the program binds for one operation,
// each by its Windows name from the program's folder; the first binding
// loads a library, which then stays loaded for the later ones. The printer connector, the media-file bindings and
// every other part of the program load them through here, so a test moves
// all of them with one folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/module_loader.h"

inline constexpr const char* kMediaLibraryName = "qunbclMedia.dll";
inline constexpr const char* kPrintLibraryName = "qunbclPrint.dll";
inline constexpr const char* kMaintenanceLibraryName = "qunbclMaintenance.dll";
inline constexpr const char* kDeviceLibraryName = "qunbclDevice.dll";
inline constexpr const char* kDiscoveryLibraryName = "qunbclPDiscovery.dll";
inline constexpr const char* kNetworkPortLibraryName = "qunmpu2.dll";
inline constexpr const char* kUsbPortLibraryName = "qunmpu.dll";

// Loads the library standing for `dllName` from the program's folder (or
// the folder set for tests). Check IsLoaded().
platform::DynamicLibrary LoadProgramLibrary(std::string_view dllName);

platform::DynamicLibrary LoadMediaLibrary();
platform::DynamicLibrary LoadPrintLibrary();
platform::DynamicLibrary LoadMaintenanceLibrary();
platform::DynamicLibrary LoadDeviceLibrary();

// Tests: the folder the libraries are loaded from instead of the program's
// (nullopt: the program's again). Not for use while operations run.
void SetProgramLibraryFolderForTesting(std::optional<std::filesystem::path> folder);
