#include "src/xmlpxd/binding_services.h"

#include <mutex>
#include <utility>

#include "platform/module_loader.h"

namespace xmlbinding {

namespace {

struct TestHooks {
    std::mutex mutex;
    std::optional<std::filesystem::path> library;
    ErrorRecordSink sink;
};

TestHooks& Hooks()
{
    static TestHooks hooks;
    return hooks;
}

}  // namespace

bool FindXmlLibrary(std::filesystem::path& out)
{
    {
        std::lock_guard lock(Hooks().mutex);
        if (Hooks().library) {
            out = *Hooks().library;
            return true;
        }
    }
    // The library lies beside the module that carries this binding.
    static const int anchor = 0;
    std::filesystem::path folder = platform::ModuleFolder(&anchor);
    if (folder.empty()) return false;
    out = folder / platform::SharedLibraryName("qunbclxmlpxd.dll");
    return true;
}

void WriteErrorRecord(const char* /*sourceFile*/, int /*line*/, uint32_t code, const char* message)
{
    std::lock_guard lock(Hooks().mutex);
    if (Hooks().sink) Hooks().sink(code, message);
}

void SetXmlLibraryForTesting(std::optional<std::filesystem::path> file)
{
    std::lock_guard lock(Hooks().mutex);
    Hooks().library = std::move(file);
}

void SetErrorRecordSinkForTesting(ErrorRecordSink sink)
{
    std::lock_guard lock(Hooks().mutex);
    Hooks().sink = std::move(sink);
}

}  // namespace xmlbinding
