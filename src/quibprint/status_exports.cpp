// The printer's state: PPGetStatusInfo, PPGetStatuses and their release
// functions.

#include <cstdlib>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/output_holders.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/quibprint/tagged_texts.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"
#include "src/shared/export_guard.h"

namespace {

// One selectable part of the status record: its request bit, the filter method that fills it, the
// function that judges that method's result and updates the flags, and the text logged on failure.
struct StatusStep {
    uint32_t bit;
    uint32_t (CResponsePrintGetStatusFilter::*step)(STATUS_INFO*);
    uint32_t (*apply)(uint32_t result, uint32_t* flags);
    const char* failure;
};

// Wraps a holder type in a plain function, so that holders of different types fit one table
// column. A fresh holder is made for each call, so no member state passes from one step to the
// next.
template <class Holder>
uint32_t ApplyWith(uint32_t result, uint32_t* flags)
{
    return Holder().Apply(result, flags);
}

// Parts are filled in table order, whatever the request. Bits without a row are ignored: a request
// of 0x40 alone still queries the printer, then succeeds with an empty record and flags 0.
const StatusStep kStatusSteps[] = {
    {PP_GET_STATUS_STATUS, &CResponsePrintGetStatusFilter::get_status, &ApplyWith<CStatusOutputInfo>,
     "fail PP_GET_STATUS_STATUS"},
    {PP_GET_STATUS_STATUSDETAILLIST, &CResponsePrintGetStatusFilter::get_status_detail_list,
     &ApplyWith<CStatusDetailListOutputInfo>, "fail PP_GET_STATUS_STATUSDETAILLIST"},
    {PP_GET_STATUS_MARKERINFO, &CResponsePrintGetStatusFilter::get_marker_info, &ApplyWith<CMarkerInfoOutputInfo>,
     "fail PP_GET_STATUS_MARKERINFO"},
    {PP_GET_STATUS_CURRENTPAPERTYPE, &CResponsePrintGetStatusFilter::get_currentpapertype,
     &ApplyWith<CCurrentPaperTypeOutputInfo>, "fail PP_GET_STATUS_CURRENTPAPERTYPE"},
    {PP_GET_STATUS_INPUTBINSTATUS, &CResponsePrintGetStatusFilter::get_inputbin_status,
     &ApplyWith<CInputBinStatusOutputInfo>, "fail PP_GET_STATUS_INPUTBINSTATUS"},
    {PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE, &CResponsePrintGetStatusFilter::get_current_custom_papertype,
     &ApplyWith<CCurrentCustomPaperTypeOutputInfo>, "fail PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE"},
};

// These bits belong to the mask of PPGetStatuses and are separate from the PP_GET_STATUS flags,
// although 0x1 selects the status in both.
const TaggedElement kStatusElementTable[] = {
    {0x1, "ulvo:status"},
    {0x40, "vxn:eid_attribute"},
    {0x80, "vxn:epd_attribute"},
};

// Releases the texts, the arrays and finally the record itself, which must not be null. It also
// serves half-filled records: a null array is skipped whatever its count says, and unfilled texts
// are null.
void ReleaseStatusInfo(STATUS_INFO* record)
{
    std::free(record->status);
    record->status = nullptr;
    if (record->statusDetails != nullptr) {
        for (uint32_t i = 0; i < record->statusDetailCount; ++i) {
            STATUS_DETAIL& detail = record->statusDetails[i];
            std::free(detail.summary);
            // Colours are a nested array, so each text goes first, then the array, and only later
            // the details that point to it.
            if (detail.colors != nullptr) {
                for (uint32_t c = 0; c < detail.colorCount; ++c) std::free(detail.colors[c]);
                std::free(detail.colors);
            }
        }
        std::free(record->statusDetails);
    }
    record->statusDetails = nullptr;
    record->statusDetailCount = 0;
    if (record->markers != nullptr) {
        for (uint32_t i = 0; i < record->markerCount; ++i) {
            MARKER_INFO& marker = record->markers[i];
            std::free(marker.model);
            std::free(marker.color);
            std::free(marker.icon);
            std::free(marker.tca);
        }
        std::free(record->markers);
    }
    record->markers = nullptr;
    record->markerCount = 0;
    FreeBinValues(record->currentPaperTypes, record->currentPaperTypeCount);
    if (record->inputBinStatuses != nullptr) {
        for (uint32_t i = 0; i < record->inputBinStatusCount; ++i) {
            INPUTBIN_STATUS& status = record->inputBinStatuses[i];
            std::free(status.bin);
            std::free(status.detectionPosition);
            std::free(status.detectedOrientation);
        }
        std::free(record->inputBinStatuses);
    }
    record->inputBinStatuses = nullptr;
    record->inputBinStatusCount = 0;
    FreeBinValues(record->currentCustomPaperTypes, record->currentCustomPaperTypeCount);
    std::free(record);
}

// The flags go in as the wanted parts and come back as the filled ones. Any step judged a failure
// discards the whole record, including parts already filled, and leaves *out null and the flags 0.
// Bad arguments return before either output is touched.
uint32_t GetStatusInfo(const PrinterConnectInfo* connect, STATUS_INFO** out, uint32_t* requestFlags)
{
    if (connect == nullptr || out == nullptr || requestFlags == nullptr || *requestFlags == 0) {
        COMLIB_LOG('e', resultcode::kNullArgument, "parameter error");
        return resultcode::kNullArgument;
    }
    // Zeroed, because ReleaseStatusInfo relies on null pointers for the parts that were not
    // filled.
    auto* record = static_cast<STATUS_INFO*>(std::calloc(1, sizeof(STATUS_INFO)));
    *out = record;
    if (record == nullptr) {
        COMLIB_LOG('e', resultcode::kNoMemory, "fail memory allocation");
        return resultcode::kNoMemory;
    }
    // Used only below the allocation check, since it releases the record without testing it for
    // null.
    auto fail = [&](uint32_t result) {
        ReleaseStatusInfo(record);
        *out = nullptr;
        *requestFlags = 0;
        COMLIB_LOG('i', result, "PPGetStatusInfo end (result = %lu, flag = %#x)", static_cast<unsigned long>(result),
                   0u);
        return result;
    };

    CResponsePrintGetStatusFilter filter;
    if (uint32_t run = RunPrintRequest(connect, 1, &filter); run != 0) return fail(run);

    // Saved before the reset, because the same variable now collects the filled parts.
    const uint32_t requested = *requestFlags;
    COMLIB_LOG('i', 0, "PPGetStatusInfo sequence start success (RequestFlag = %#x)", requested);
    *requestFlags = 0;
    for (const StatusStep& step : kStatusSteps) {
        if ((requested & step.bit) == 0) continue;
        // The filter method runs first and its result goes through apply; only what apply returns
        // decides whether the call goes on. With 0x5 requested, the status and marker steps run
        // and the other four are skipped.
        const uint32_t result = step.apply((filter.*step.step)(record), requestFlags);
        if (result != 0) {
            COMLIB_LOG('e', result, "%s", step.failure);
            return fail(result);
        }
    }
    COMLIB_LOG('i', 0, "PPGetStatusInfo end (result = %lu, flag = %#x)", 0ul, *requestFlags);
    return 0;
}

}  // namespace

uint32_t PPGetStatusInfo(const PrinterConnectInfo* connect, STATUS_INFO** out, uint32_t* requestFlags)
{
    return core::Guarded([&] { return GetStatusInfo(connect, out, requestFlags); });
}

// Accepts null and returns 0 in either case. The record is freed as well, so the caller's pointer
// is invalid afterwards.
uint32_t PPReleaseStatusInfo(STATUS_INFO* record)
{
    if (record != nullptr) ReleaseStatusInfo(record);
    return 0;
}

// Issues the same status query, operation 1, but selects elements through the tag table instead of
// filling a STATUS_INFO.
uint32_t PPGetStatuses(const PrinterConnectInfo* connect, uint32_t mask[2], IString** out, uint32_t* count)
{
    return core::Guarded([&] {
        return GetTaggedTexts(connect, 1, kStatusElementTable, std::size(kStatusElementTable), mask, out, count,
                              "PPGetStatuses");
    });
}

// The array does not carry its own length, so the count has to be the one handed out with it.
uint32_t PPReleaseIString(IString* array, uint32_t count)
{
    return ReleaseTaggedTexts(array, count);
}

void PPSetClockForTesting(platform::Clock* clock)
{
    core::SetClockForTesting(clock);
}
