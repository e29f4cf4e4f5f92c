/*
 * Binds libraries by name through LoadProgramLibrary, which uses the program's folder unless a
 * test has set another. The named loaders add only the name, so the one override moves them all.
 */
#include "common/foundation/program_libraries.h"

namespace {

std::optional<std::filesystem::path>& LibraryFolderOverride()
{
    // A function-local static is built on first use, so it is ready even if another static
    // object's constructor loads a library.
    static std::optional<std::filesystem::path> folder;
    return folder;
}

}  // namespace

platform::DynamicLibrary LoadProgramLibrary(std::string_view dllName)
{
    const std::optional<std::filesystem::path>& folder = LibraryFolderOverride();
    if (!folder) return platform::DynamicLibrary::BesideProgram(dllName);
    platform::DynamicLibrary library;
    library.Load(*folder / platform::SharedLibraryName(dllName));
    return library;
}

platform::DynamicLibrary LoadMediaLibrary() { return LoadProgramLibrary(kMediaLibraryName); }
platform::DynamicLibrary LoadPrintLibrary() { return LoadProgramLibrary(kPrintLibraryName); }
platform::DynamicLibrary LoadMaintenanceLibrary() { return LoadProgramLibrary(kMaintenanceLibraryName); }
platform::DynamicLibrary LoadDeviceLibrary() { return LoadProgramLibrary(kDeviceLibraryName); }

void SetProgramLibraryFolderForTesting(std::optional<std::filesystem::path> folder)
{
    LibraryFolderOverride() = std::move(folder);
}
