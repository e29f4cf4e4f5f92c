// The printer-side job of a test print: cancelling it and asking how far it
// got; and the maintenance capabilities.

#include <cstdlib>
#include <memory>
#include <new>

#include "src/quibmaintenance/maintenance_filters.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"
#include "src/shared/export_guard.h"
#include "src/ulvoseq/sequence.h"

namespace {

constexpr int32_t kStatusOperation = 1;
constexpr int32_t kCancelJobOperation = 13;

// For log output only: a null pointer shows as 0, and on 64-bit systems the upper half is dropped.
unsigned Low32(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// Sends the cancel operation with the job ID and maps the printer's answer into *response. The
// return value tells how the exchange went, while *response stays PM_RESPONSE_NONE unless the
// printer gave a code that the filter knows.
int CancelJob(PrinterConnectInfo* conn, const char* jobId, int* response)
{
    if (conn == nullptr || jobId == nullptr || response == nullptr) return resultcode::kNullArgument;
    *response = PM_RESPONSE_NONE;
    const core::ExportTrace trace("pmCancelJob");
    trace.Started();
    // Allocation without exceptions turns a lack of memory into a null pointer, checked below. The
    // sequence comes first because the request is built from its job description.
    std::unique_ptr<CSimpleSeq> sequence(new (std::nothrow) CSimpleSeq(0, false));
    std::unique_ptr<CSimpleRequest> request;
    if (sequence)
        request.reset(new (std::nothrow) CSimpleRequest("maintenance", kCancelJobOperation,
                                                        sequence->GetJobDescription(), kPhaseStart));
    if (!sequence || !request) {
        COMLIB_LOG('e', resultcode::kFailure, "pSequence[0x%x] pRequest[0x%x]", Low32(sequence.get()),
                   Low32(request.get()));
        return static_cast<int>(trace.End(resultcode::kFailure));
    }
    if (!request->addParam("ulvo:jobID", jobId)) {
        COMLIB_LOG('e', resultcode::kFailure, "addParam failed. P1[%s] P2[%s]", "ulvo:jobID", jobId);
        return static_cast<int>(trace.End(resultcode::kFailure));
    }
    CMaintenanceBaseFilter filter;
    const uint32_t result = sequence->startAll(request.get(), conn, &filter);
    // An NG answer with a detail still tells the caller why.
    int code = 0;
    // Results 15 to 23 also let the printer's code through. For an NG answer with "IllegalJobID"
    // the filter gives 16 and *response becomes 16, while the failed result still goes to the
    // return value.
    if ((result == 0 || (result >= 15 && result <= 23)) && filter.GetMaintenanceResponseCode(&code) == 0)
        *response = MapPrinterResponse(code);
    return static_cast<int>(trace.End(result));
}

// Asks for progress and completion of one job and reduces the answer to a status and a response.
// Both outputs are set to their "unknown" values before anything is sent, so each early return
// leaves them defined.
int GetJobExecStatus(PrinterConnectInfo* conn, const char* jobId, int* status, int* response)
{
    if (conn == nullptr || jobId == nullptr || status == nullptr || response == nullptr)
        return resultcode::kNullArgument;
    *status = PM_JOB_UNKNOWN;
    *response = PM_RESPONSE_NONE;
    const core::ExportTrace trace("pmGetJobExecStatus");
    trace.Started();
    std::unique_ptr<CSimpleSeq> sequence(new (std::nothrow) CSimpleSeq(0, false));
    std::unique_ptr<CSimpleRequest> request;
    if (sequence)
        request.reset(new (std::nothrow) CSimpleRequest("maintenance", kStatusOperation,
                                                        sequence->GetJobDescription(), kPhaseStart));
    if (!sequence || !request) {
        COMLIB_LOG('e', resultcode::kFailure, "pSequence[0x%x] pRequest[0x%x]", Low32(sequence.get()),
                   Low32(request.get()));
        return static_cast<int>(trace.End(resultcode::kFailure));
    }
    // Both elements are requested in one exchange, since the caller cannot tell whether the job is
    // still running. GetJobExecState later looks at progress first and at completion second.
    for (const char* name : {"ulvo:jobinfo", "ulvo:jobcompletion_info"}) {
        node_t node(name, "");
        node.SetAttribute("jobID", jobId);
        if (!request->AddParamNode(node)) {
            COMLIB_LOG('e', resultcode::kFailure, "addParam failed. [%s][%s][%s]", "ulvo:jobID", "jobID", jobId);
            return static_cast<int>(trace.End(resultcode::kFailure));
        }
    }

    CMaintenanceProgAndCompFilter filter;
    uint32_t result = sequence->startAll(request.get(), conn, &filter);
    if (result == resultcode::kBusy) {
        // A busy printer still reports its jobs in its plain print status.
        sequence.reset();
        // The first sequence is already destroyed here, so the two are never alive together. The
        // second run feeds the same filter, which is why the evaluation below serves both paths.
        std::unique_ptr<CSimpleSeq> busy(new (std::nothrow) CSimpleSeq(0, false));
        if (!busy) {
            COMLIB_LOG('e', resultcode::kBusy, "CSequenceGenerator::generate() failed.");
            return static_cast<int>(trace.End(resultcode::kBusy));
        }
        // This name hides the status parameter inside the branch. The caller's value is written
        // only after the branch has ended.
        std::unique_ptr<CSimpleRequest> status(
            new (std::nothrow) CSimpleRequest("print", kStatusOperation, busy->GetJobDescription(), kPhaseStart));
        if (!status) {
            COMLIB_LOG('e', resultcode::kNoMemory, "new CSimpleRequest() failed.");
            return static_cast<int>(trace.End(resultcode::kNoMemory));
        }
        // The flag is added to the mode the sequence already has, and must be set before startAll
        // runs.
        busy->SetMode(busy->GetMode() | kModeOptionFlag1);
        result = busy->startAll(status.get(), conn, &filter);
        if (result != 0) {
            COMLIB_LOG('e', result, "startAll() failed.");
            return static_cast<int>(trace.End(result));
        }
    } else if (result != 0) {
        return static_cast<int>(trace.End(result));
    }

    int code = 0;
    int state = kStateNotEvaluated;
    // An exchange that worked but gave no usable answer still ends with 0. The caller recognises
    // it by PM_RESPONSE_NONE and PM_JOB_UNKNOWN, as set at the start.
    if (filter.GetJobExecState(jobId, &code, &state) != 0) return static_cast<int>(trace.End(0));
    *response = MapPrinterResponse(code);
    // The state is evaluated only for an accepted request. For an NG answer with "Suspended", code
    // is 20, so *response becomes 20 and *status stays PM_JOB_UNKNOWN.
    if (code == 0) *status = MapJobExecStatus(state);
    return static_cast<int>(trace.End(0));
}

// On entry flags names the capabilities wanted, and on return those delivered. A return of 0 does
// not promise a record: when nothing was filled, *cap is null and flags is 0.
int GetCapabilityInfo(PrinterConnectInfo* conn, MAINT_CAP** cap, uint32_t* flags)
{
    if (conn == nullptr || cap == nullptr || flags == nullptr) return resultcode::kNullArgument;
    *cap = nullptr;
    const core::ExportTrace trace("pmGetCapabilityInfo");
    trace.Started();
    CMaintenanceCapabilityFilter filter;
    if (uint32_t run = RunMaintenanceCapability(conn, &filter); run != 0) {
        *flags = 0;
        return static_cast<int>(trace.End(run));
    }
    // Zeroed memory lets pmReleaseCapabilityInfo take the record at any stage, since unfilled
    // lists are null with a count of 0.
    auto* record = static_cast<MAINT_CAP*>(std::calloc(1, sizeof(MAINT_CAP)));
    if (record == nullptr) return static_cast<int>(trace.End(resultcode::kNoMemory));
    bool filled = false;
    if ((*flags & PM_CAP_TESTPRINT) != 0) {
        int count = 0;
        filled = filter.findFirstNode(&record->testPrints, &count) == 0;
        record->testPrintCount = filled ? count : 0;
    }
    *flags = filled ? PM_CAP_TESTPRINT : 0;
    if (filled) {
        *cap = record;
    } else {
        pmReleaseCapabilityInfo(record);
    }
    return static_cast<int>(trace.End(0));
}

// Writes syncType only when the capability query succeeds; otherwise the caller's value is left
// alone.
int GetTestPrintSyncType(PrinterConnectInfo* conn, int* syncType)
{
    if (conn == nullptr || syncType == nullptr) return resultcode::kNullArgument;
    const core::ExportTrace trace("pmGetTestPrintSyncType");
    trace.Started();
    CMaintenanceCapabilityFilter filter;
    const uint32_t result = RunMaintenanceCapability(conn, &filter);
    // The masked port type selects the USB or the network entry of the printer's answer.
    if (result == 0) filter.getEndjobResponseType(static_cast<int>(conn->portTypeWord & PORT_TYPE_MASK), syncType);
    return static_cast<int>(trace.End(result));
}

// Fits the int functions above to core::Guarded, which works with uint32_t; the casts carry the
// value there and back.
template <class Body>
int Exported(Body&& body)
{
    return static_cast<int>(core::Guarded([&] { return static_cast<uint32_t>(body()); }));
}

}  // namespace

int pmCancelJob(PrinterConnectInfo* conn, const char* jobId, int* response)
{
    return Exported([&] { return CancelJob(conn, jobId, response); });
}

int pmGetJobExecStatus(PrinterConnectInfo* conn, const char* jobId, int* status, int* response)
{
    return Exported([&] { return GetJobExecStatus(conn, jobId, status, response); });
}

int pmGetCapabilityInfo(PrinterConnectInfo* conn, MAINT_CAP** cap, uint32_t* flags)
{
    return Exported([&] { return GetCapabilityInfo(conn, cap, flags); });
}

// Releases what GetCapabilityInfo handed out, and also serves as its cleanup when nothing was
// filled. The memory comes from calloc and strdup, so it must go back through free and not delete.
// Null is accepted.
void pmReleaseCapabilityInfo(MAINT_CAP* cap)
{
    if (cap == nullptr) return;
    // The texts go before the array that holds their pointers. A null list is skipped whatever its
    // count says.
    auto freeReserved = [](MAINT_RESERVED_ENTRY* list, int count) {
        for (int i = 0; list != nullptr && i < count; ++i) std::free(list[i].text);
        std::free(list);
    };
    freeReserved(cap->reservedList1, cap->reservedCount1);
    freeReserved(cap->reservedList2, cap->reservedCount2);
    FreeTestPrintCaps(cap->testPrints, cap->testPrintCount);
    std::free(cap);
}

int pmGetTestPrintSyncType(PrinterConnectInfo* conn, int* syncType)
{
    return Exported([&] { return GetTestPrintSyncType(conn, syncType); });
}

void pmSetClockForTesting(platform::Clock* clock)
{
    core::SetClockForTesting(clock);
}
