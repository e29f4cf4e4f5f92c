/*
 * Answers where the XML library is and passes error records on, each time asking the test hooks
 * first. The hooks are one process-wide set behind a mutex; without an override the path comes
 * from admbase and the records go to the logging client.
 */
#include "src/xmlpxd/binding_services.h"

#include <mutex>
#include <utility>

#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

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
    return admbase::getLibPath("qunbclxmlpxd.dll", out);
}

void WriteErrorRecord(const char* sourceFile, int line, uint32_t code, const char* message)
{
    {
        std::lock_guard lock(Hooks().mutex);
        if (Hooks().sink) {
            // Runs with the mutex held, so a sink must not call this namespace's functions, which
            // take the same mutex.
            Hooks().sink(code, message);
            return;
        }
    }
    comlib::WriteLogMessage(sourceFile, line, L'e', code, "%s", message);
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
