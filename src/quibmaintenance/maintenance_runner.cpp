/*
 * Sends the maintenance capability request through a temporary sequence and leaves the printer's
 * answer in the caller's filter, which the caller then queries.
 */
#include <memory>
#include <new>

#include "src/quibmaintenance/maintenance_filters.h"
#include "src/shared/comlib_log.h"
#include "src/ulvoseq/sequence.h"

uint32_t RunMaintenanceCapability(const PrinterConnectInfo* conn, CResponseFilter* filter)
{
    // The maintenance library's sequences carry no job description.
    std::unique_ptr<CSimpleSeq> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "pSequence[0x%x] pRequest[0x%x]", 0u, 0u);
        return resultcode::kFailure;
    }
    // The request takes its job description from the sequence, so the null check has to come
    // first.
    CSimpleRequest request("maintenance", 0, sequence->GetJobDescription(), kPhaseStart);
    return sequence->startAll(&request, conn, filter);
}
