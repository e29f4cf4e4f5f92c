#pragma once

// Where the program finds the XML document library: "qunbclxmlpxd.dll",
// that is libqunbclxmlpxd.so, in the program's own folder.

#include <filesystem>
#include <optional>

#include "platform/module_loader.h"

inline constexpr const char* kXmlLibraryName = "qunbclxmlpxd.dll";

// The XML library loaded from the program's folder; check IsLoaded().
platform::DynamicLibrary LoadXmlLibrary();

// Tests: load this file instead (nullopt: the program's folder again). Not
// for use while XML operations run.
void SetXmlLibraryFileForTesting(std::optional<std::filesystem::path> file);
