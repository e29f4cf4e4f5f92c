// The printer's print jobs: the queued ids and the detail of given jobs.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

namespace {

constexpr uint32_t kWaitIntervalMs = 100;

// A slot filled to its last byte has no terminator, so the length search stops at PP_JOB_ID_SIZE
// instead of running into the next slot.
std::string SlotText(const char (&slot)[PP_JOB_ID_SIZE])
{
    return std::string(slot, strnlen(slot, PP_JOB_ID_SIZE));
}

// Names the wanted jobs in one request, merges the answer into records and copies those out in the
// order of jobIds. *count is the number of ids on entry and of filled records on success; details
// needs room for the entry count. An error return leaves *count as it was.
uint32_t GetJobDetail(const PrinterConnectInfo* connect, uint32_t* count, const char jobIds[][PP_JOB_ID_SIZE],
                      JOB_DETAIL* details, uint32_t flags)
{
    // Other bits are dropped here, so flags holding only unknown bits are refused just like 0.
    const uint32_t kinds = flags & (PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED);
    if (connect == nullptr || count == nullptr || jobIds == nullptr || details == nullptr || *count == 0 ||
        kinds == 0) {
        COMLIB_LOG('e', resultcode::kNullArgument, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace("PPGetJobDetail");
    trace.Started();
    std::unique_ptr<CSequence> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "failed to generate sequence.");
        return trace.End(resultcode::kFailure);
    }
    // The printer may name the jobs only once it has them all: the start
    // report waits until its answer does.
    JobListTestContext context{jobIds, *count};
    // wait points to context, and the sequence is given the addresses of wait and waitFilter, so
    // all three must stay alive while startAll runs.
    const ProgressCallbackInfo wait{&JobIdListContainsAll, &context, kWaitIntervalMs};
    CJobDetailFilter waitFilter;
    sequence->SetStartExtra(&wait, &waitFilter);
    sequence->SetMode(sequence->GetMode() | kModeOptionFlag2);

    CSimpleRequest request("print", 1, sequence->GetJobDescription(), kPhaseStart);
    for (uint32_t i = 0; i < *count; ++i) {
        const std::string id = SlotText(jobIds[i]);
        // A job gets one node for each kind asked for: 3 ids with both flags make 6 nodes. The
        // element names thus repeat from job to job, which is why AddRepeatableParamNode is used.
        for (const char* name : {"ulvo:jobinfo", "ulvo:jobcompletion_info"}) {
            const bool wanted = std::strcmp(name, "ulvo:jobinfo") == 0 ? (kinds & PP_JOB_DETAIL_QUEUED) != 0
                                                                       : (kinds & PP_JOB_DETAIL_COMPLETED) != 0;
            if (!wanted) continue;
            node_t node(name, "");
            node.SetAttribute("jobID", id);
            if (!request.AddRepeatableParamNode(node)) {
                COMLIB_LOG('e', resultcode::kFailure, "addParamAllowSameKey failed. (key=%s, %s=%s)", name, "jobID",
                           id.c_str());
                return trace.End(resultcode::kFailure);
            }
        }
    }

    CJobDetailFilter mainFilter;
    CJobDetailFilter busyFilter;
    CJobDetailFilter* answer = &mainFilter;
    uint32_t run = sequence->startAll(&request, connect, &mainFilter);
    if (run == resultcode::kBusy) {
        // The printer is working: its plain status still lists its jobs.
        sequence.reset();
        // A second filter takes this answer, so nothing left in mainFilter gets mixed in. run is
        // overwritten as well, and the check below then judges the second request.
        answer = &busyFilter;
        run = RunPrintRequest(connect, 1, &busyFilter);
    }
    if (run != 0) {
        COMLIB_LOG('e', run, "startAll() failed.");
        return trace.End(run);
    }

    // Queued details are read before completed ones into the same list, where a job found in both
    // has one record. Both kinds write jobprogress, so the completion status replaces the queued
    // progress; the other order would let the queued value win.
    std::vector<JOB_DETAIL> list;
    if (kinds & PP_JOB_DETAIL_QUEUED) {
        if (uint32_t result = answer->fetchJobDetail(&list, true); result != 0) {
            COMLIB_LOG('e', result, "fetchQueuedJobDetail() failed.");
            return trace.End(result);
        }
    }
    if (kinds & PP_JOB_DETAIL_COMPLETED) {
        if (uint32_t result = answer->fetchJobDetail(&list, false); result != 0) {
            COMLIB_LOG('e', result, "fetchCompletedJobDetail() failed.");
            return trace.End(result);
        }
    }
    // Records are packed without gaps: for ids A, B and C with B not in the answer, details[0] is
    // A, details[1] is C and *count becomes 2. With no match the call still succeeds, with *count
    // 0.
    uint32_t filled = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        const std::string id = SlotText(jobIds[i]);
        for (const JOB_DETAIL& record : list) {
            if (platform::EqualsNoCase(record.jobID, id)) {
                details[filled++] = record;
                break;
            }
        }
    }
    *count = filled;
    return trace.End(0);
}

// *count is the capacity of jobIds on entry. fetchJobIdList sets it to the number of ids, or to
// the number needed when it returns kBufferTooSmall.
uint32_t GetQueuedJobId(const PrinterConnectInfo* connect, char jobIds[][PP_JOB_ID_SIZE], uint32_t* count)
{
    if (connect == nullptr || jobIds == nullptr || count == nullptr || *count == 0) {
        COMLIB_LOG('e', resultcode::kNullArgument, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace("PPGetQueuedJobId");
    trace.Started();
    std::unique_ptr<CSequence> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "failed to generate sequence.");
        return trace.End(resultcode::kFailure);
    }
    CSimpleRequest request("print", 16, sequence->GetJobDescription(), kPhaseStart);
    CJobIdListFilter filter;
    const uint32_t run = sequence->startAll(&request, connect, &filter);
    sequence.reset();
    if (run == 0) return trace.End(filter.fetchJobIdList(jobIds, count));
    if (run == resultcode::kBusy) {
        CJobIdListFilter busyFilter;
        // When the printer is busy, the ids come from a second request read through a fresh
        // filter. If that fails too, its code is returned and jobIds is not touched.
        const uint32_t status = RunPrintRequest(connect, 1, &busyFilter);
        return trace.End(status == 0 ? busyFilter.fetchJobIdList(jobIds, count) : status);
    }
    COMLIB_LOG('e', run, "startAll() failed.");
    return trace.End(run);
}

}  // namespace

uint32_t PPGetJobDetail(const PrinterConnectInfo* connect, uint32_t* count, const char jobIds[][PP_JOB_ID_SIZE],
                        JOB_DETAIL* details, uint32_t flags)
{
    return core::Guarded([&] { return GetJobDetail(connect, count, jobIds, details, flags); });
}

uint32_t PPGetQueuedJobId(const PrinterConnectInfo* connect, char jobIds[][PP_JOB_ID_SIZE], uint32_t* count)
{
    return core::Guarded([&] { return GetQueuedJobId(connect, jobIds, count); });
}
