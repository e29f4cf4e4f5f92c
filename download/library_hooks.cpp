/*
 * Keeps three process-wide replacements that the exported setters store and the transfers' worker
 * threads read: sink and clock as atomic pointers, the certificate path under a mutex. Unset,
 * diagnostics are dropped and the system clock runs.
 */
#include "download/library_hooks.h"

#include <atomic>
#include <mutex>
#include <new>

#include "download/qunhdl_testing.h"
#include "platform/clock.h"
#include "platform/export.h"

namespace qunhdl {

namespace {

std::atomic<QUNHDL_DIAGNOSTIC_SINK> g_sink{nullptr};
std::atomic<platform::Clock*> g_clock{nullptr};

std::mutex& CaFileMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& CaFile()
{
    static std::string file;
    return file;
}

}  // namespace

void DebugOutput(std::string_view text) noexcept
{
    QUNHDL_DIAGNOSTIC_SINK sink = g_sink.load();
    if (sink == nullptr) return;
    try {
        // The view need not end in NUL, so the sink gets a copy, valid only during the call.
        std::string line(text);
        sink(line.c_str());
    } catch (const std::bad_alloc&) {
        // A diagnostic line is not worth a failed transfer.
    }
}

platform::Clock& LibraryClock()
{
    platform::Clock* clock = g_clock.load();
    // CurlTransfer keeps this reference, so a replaced clock must outlive the transfers using it.
    return clock != nullptr ? *clock : platform::SystemClock();
}

std::string TrustedCertificatesFile()
{
    std::lock_guard lock(CaFileMutex());
    // Copied under the lock, so a later setter cannot change the caller's text.
    return CaFile();
}

}  // namespace qunhdl

TVL_C_EXPORT void QUNHDL_SetClockForTesting(platform::Clock* clock)
{
    qunhdl::g_clock.store(clock);
}

TVL_C_EXPORT void QUNHDL_SetTrustedCertificatesForTesting(const char* caFile)
{
    std::lock_guard lock(qunhdl::CaFileMutex());
    qunhdl::CaFile() = caFile != nullptr ? caFile : "";
}

TVL_C_EXPORT void QUNHDL_SetDiagnosticSinkForTesting(QUNHDL_DIAGNOSTIC_SINK sink)
{
    qunhdl::g_sink.store(sink);
}
