// Raw captures: the printer's status or capability document written to a
// new file as XML.

#include <memory>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

namespace {

// Runs the three steps in the order they depend on: the sequence fills the filter, setup renders
// the response, and write stores the text. The path is not used until rendering has succeeded, so
// a failed query or rendering writes nothing. The first non-zero result is returned unchanged.
uint32_t CaptureRaw(const char* exportName, const PrinterConnectInfo* connect, const char* path,
                    int32_t operationId)
{
    // Checked before the trace starts, so a bad call logs only this error and has no start or end
    // entry.
    if (connect == nullptr || path == nullptr) {
        COMLIB_LOG('e', resultcode::kNullArgument, "parameter error:%p %p", static_cast<const void*>(connect),
                   static_cast<const void*>(path));
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace(exportName);
    trace.Started();
    std::unique_ptr<CSequence> sequence = CSequenceGenerator::generate(operationId);
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "CSequenceGenerator::generate failed.");
        return trace.End(resultcode::kFailure);
    }
    // The request takes its job description from the sequence, which therefore has to be generated
    // first.
    CSimpleRequest request("print", operationId, sequence->GetJobDescription(), kPhaseStart);
    CRawFilter filter;
    if (uint32_t run = sequence->startAll(&request, connect, &filter); run != 0) {
        COMLIB_LOG('e', run, "ULVO sequence startAll() failed.");
        return trace.End(run);
    }
    if (uint32_t rendered = filter.setup(); rendered != 0) {
        COMLIB_LOG('e', rendered, "RawFilter setup() failed.");
        return trace.End(rendered);
    }
    if (uint32_t written = filter.write(path); written != 0) {
        COMLIB_LOG('e', written, "RawFilter write(%s) failed.", path);
        return trace.End(written);
    }
    return trace.End(0);
}

}  // namespace

// Operation 1 is the status query, while 0 below is the capability query.
uint32_t PPGetStatusRaw(const PrinterConnectInfo* connect, const char* path)
{
    return core::Guarded([&] { return CaptureRaw("PPGetStatusRaw", connect, path, 1); });
}

uint32_t PPGetCapabilityRaw(const PrinterConnectInfo* connect, const char* path)
{
    return core::Guarded([&] { return CaptureRaw("PPGetCapabilityRaw", connect, path, 0); });
}
