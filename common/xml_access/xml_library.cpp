/*
 * Decides which file the XML library is loaded from: a process-wide override guarded by a mutex
 * when one is set, otherwise the library beside the program.
 */
#include "common/xml_access/xml_library.h"

#include <mutex>
#include <utility>

namespace {

struct LibraryOverride {
    std::mutex mutex;
    std::optional<std::filesystem::path> file;
};

LibraryOverride& Override()
{
    static LibraryOverride instance;
    return instance;
}

}  // namespace

platform::DynamicLibrary LoadXmlLibrary()
{
    // Copied out under the lock, so the load itself runs without holding it.
    std::optional<std::filesystem::path> file;
    {
        std::lock_guard lock(Override().mutex);
        file = Override().file;
    }
    if (!file) return platform::DynamicLibrary::BesideProgram(kXmlLibraryName);
    platform::DynamicLibrary library;
    library.Load(*file);
    return library;
}

void SetXmlLibraryFileForTesting(std::optional<std::filesystem::path> file)
{
    std::lock_guard lock(Override().mutex);
    Override().file = std::move(file);
}
