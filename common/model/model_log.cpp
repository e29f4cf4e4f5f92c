/*
 * Forwards log records through one process-wide function pointer.
 */
#include "common/model/model_log.h"

#include <atomic>

namespace {
std::atomic<ModelLogWriter> g_writer{nullptr};
}  // namespace

void SetModelLogWriter(ModelLogWriter writer) {
    g_writer.store(writer, std::memory_order_release);
}

void WriteModelLog(int level, const char* sourceFile, int line, unsigned code, const std::string& message) {
    // A single load serves both test and call, so a concurrent reset to null cannot fall between
    // them.
    if (ModelLogWriter writer = g_writer.load(std::memory_order_acquire)) {
        writer(level, sourceFile, line, code, message);
    }
}
