// What a printer can do with paper: PPGetCapabilityInfo, PPGetCapabilities
// and the release function of the capability record.

#include <cstdlib>
#include <memory>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/output_holders.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/quibprint/tagged_texts.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

namespace {

using Filter = CResponsePrintGetCapabilityFilter;

// One row of the capability table. The bit selects the row, step fills its part of the record from
// the filter, and apply takes the step's result together with the caller's flag word and returns
// the result that counts. The failure text is logged when that final result is not 0.
struct CapabilityStep {
    uint32_t bit;
    uint32_t (*step)(Filter&, CAPABILITY_INFO*, uint32_t requested);
    uint32_t (*apply)(uint32_t result, uint32_t* flags);
    const char* failure;
};

// Makes a new Holder for each call, so holder types with the same Apply shape fit one plain
// function pointer in the table.
template <class Holder>
uint32_t ApplyWith(uint32_t result, uint32_t* flags)
{
    return Holder().Apply(result, flags);
}

// Adapts a getter of the filter to the table's signature. The requested flags are dropped here,
// because these getters have no variants.
template <uint32_t (Filter::*Step)(CAPABILITY_INFO*)>
uint32_t Run(Filter& filter, CAPABILITY_INFO* record, uint32_t)
{
    return (filter.*Step)(record);
}

// The manual bin flag has no row of its own. It is looked at only here, where it changes which
// sizes the paper size step lists.
uint32_t RunPaperSize(Filter& filter, CAPABILITY_INFO* record, uint32_t requested)
{
    return filter.get_papersize(record, (requested & PP_GET_CAPABILITY_PAPERSIZE_MANUALBIN) != 0);
}

// Rows run from top to bottom, and the first one whose apply returns a failure ends the run. Each
// getter must stay paired with the holder of the same capability.
const CapabilityStep kCapabilitySteps[] = {
    {PP_GET_CAPABILITY_BINCAP_INPUTBIN, &Run<&Filter::get_inputbin>, &ApplyWith<CInputbinOutputInfo>,
     "fail PP_GET_CAPABILITY_BINCAP_INPUTBIN"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN, &Run<&Filter::get_physicalinputbin>,
     &ApplyWith<CPhysicalInputbinOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN"},
    {PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME, &Run<&Filter::get_inputbin_logical_name>,
     &ApplyWith<CInputbinLogicalNameOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME, &Run<&Filter::get_physicalinputbin_logical_name>,
     &ApplyWith<CPhysicalInputbinLogicalNameOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBIN_LOGICALNAME"},
    {PP_GET_CAPABILITY_BINCAP_INPUTBINID, &Run<&Filter::get_inputbinid>, &ApplyWith<CInputbinIdOutputInfo>,
     "fail PP_GET_CAPABILITY_BINCAP_INPUTBINID"},
    {PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID, &Run<&Filter::get_physicalinputbinid>,
     &ApplyWith<CPhysicalInputbinIdOutputInfo>, "fail PP_GET_CAPABILITY_BINCAP_PHYSICALINPUTBINID"},
    {PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA, &Run<&Filter::get_roll_media_width>,
     &ApplyWith<CRollMediaWidthOutputInfo>, "fail PP_GET_CAPABILITY_MEDIACAP_SUPPORTROLLMEDIA"},
    {PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE, &RunPaperSize, &ApplyWith<CPaperSizeOutputInfo>,
     "fail PP_GET_CAPABILITY_MEDIACAP_SUPPORTPAPERSIZE"},
};

// The keys use bits 33 to 36, beyond what one 32-bit word can hold, hence the 64-bit constants.
const TaggedElement kCapabilityElementTable[] = {
    {0x0000000200000000ull, "vxn:jobprogress_spec_01"},
    {0x0000000400000000ull, "vxn:catalog_throughput"},
    {0x0000000800000000ull, "ulvo:dryingtime_between_pages"},
    {0x0000001000000000ull, "ulvo:dryingtime_between_scans"},
};

// Also used on records that were only partly filled: fields of steps that did not run are still
// null with count 0 from calloc. The record must not be null, and its lists have to go before the
// record that points to them.
void ReleaseCapabilityInfo(CAPABILITY_INFO* record)
{
    FreeBinValues(record->inputBinIds, record->inputBinIdCount);
    FreeBinValues(record->physicalInputBinIds, record->physicalInputBinIdCount);
    FreeBinValues(record->inputBinLogicalNames, record->inputBinLogicalNameCount);
    FreeBinValues(record->physicalInputBinLogicalNames, record->physicalInputBinLogicalNameCount);
    FreeStringList(record->rollMediaWidths);
    FreeStringList(record->paperSizes);
    FreeStringList(record->inputBins);
    FreeStringList(record->physicalInputBins);
    std::free(record);
}

// The flag word is both input and output: it names the wanted capabilities on entry and is rebuilt
// by the steps that ran. The outcome is all or nothing: a failed start or step hands back a null
// record and flags of 0.
uint32_t GetCapabilityInfo(const PrinterConnectInfo* connect, CAPABILITY_INFO** out, uint32_t* requestFlags)
{
    if (connect == nullptr || out == nullptr || requestFlags == nullptr || *requestFlags == 0) {
        COMLIB_LOG('e', resultcode::kNullArgument, "parameter error");
        return resultcode::kNullArgument;
    }
    std::unique_ptr<CSequence> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "fail generate sequence");
        return resultcode::kFailure;
    }
    // Zeroed memory is required, since a failure part way through releases every list of the
    // record, filled or not.
    auto* record = static_cast<CAPABILITY_INFO*>(std::calloc(1, sizeof(CAPABILITY_INFO)));
    *out = record;
    if (record == nullptr) {
        COMLIB_LOG('e', resultcode::kNoMemory, "fail memory allocation");
        return resultcode::kNoMemory;
    }

    // Kept apart because the caller's word is cleared before the loop and then collects the output
    // flags.
    const uint32_t requested = *requestFlags;
    uint32_t result = 0;
    CSimpleRequest request("print", 0, sequence->GetJobDescription(), kPhaseStart);
    Filter filter;
    // The response has to pass through the filter here before the getters in the table can read
    // anything from it.
    if (uint32_t run = sequence->startAll(&request, connect, &filter); run != 0) {
        COMLIB_LOG('e', run, "fail sequence start");
        result = run;
    } else {
        COMLIB_LOG('i', 0, "PPGetCapabilityInfo sequence start success (RequestFlag = %#x)", requested);
        *requestFlags = 0;
        for (const CapabilityStep& step : kCapabilitySteps) {
            if ((requested & step.bit) == 0) continue;
            // The loop judges what apply returns, not the step's own result, so the holder decides
            // whether a getter's code ends the call.
            result = step.apply(step.step(filter, record, requested), requestFlags);
            if (result != 0) {
                COMLIB_LOG('e', result, "%s", step.failure);
                break;
            }
        }
    }
    sequence.reset();
    // Lists read by earlier steps are discarded too: if the first requested step succeeds and the
    // second fails, the caller gets neither.
    if (result != 0) {
        ReleaseCapabilityInfo(record);
        *out = nullptr;
        *requestFlags = 0;
        COMLIB_LOG('i', result, "PPGeCapabilityInfo end (result = %lu, flag = %#x)",
                   static_cast<unsigned long>(result), 0u);
        return result;
    }
    COMLIB_LOG('i', 0, "PPGeCapabilityInfo end (result = %lu, flag = %#x)", 0ul, *requestFlags);
    return 0;
}

}  // namespace

uint32_t PPGetCapabilityInfo(const PrinterConnectInfo* connect, CAPABILITY_INFO** out, uint32_t* requestFlags)
{
    return core::Guarded([&] { return GetCapabilityInfo(connect, out, requestFlags); });
}

// Takes a record from PPGetCapabilityInfo and frees its lists with it, so no pointer read from the
// record may be used afterwards. Null is accepted, and the result is 0 either way.
uint32_t PPReleaseCapabilityInfo(CAPABILITY_INFO* record)
{
    if (record != nullptr) ReleaseCapabilityInfo(record);
    return 0;
}

// Does not use the capability record: the four elements of the table above are picked by mask and
// come back as strings with a count.
uint32_t PPGetCapabilities(const PrinterConnectInfo* connect, uint32_t mask[2], IString** out, uint32_t* count)
{
    return core::Guarded([&] {
        return GetTaggedTexts(connect, 0, kCapabilityElementTable, std::size(kCapabilityElementTable), mask, out,
                              count, "PPGetCapabilities");
    });
}
