// Paper sizes: one size's dimensions and margins, a bin's custom range, and
// the paper loaded in a bin.

#include <cstring>
#include <memory>
#include <string>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/quibprint/value_accessors.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

namespace {

// Capacity of a paper size text in UTF-16 units, terminator included.
constexpr size_t kPaperSizeUnits = 256;

using Filter = CResponsePrintGetCapabilityFilter;

// Runs the capability query for the paper-size functions.
uint32_t RunCapability(const PrinterConnectInfo* connect, Filter& filter)
{
    // The sequence and the request end with this function; the answer stays in the caller's
    // filter, to be read once the return value is 0.
    std::unique_ptr<CSequence> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "Failted to generate sequence");
        return resultcode::kFailure;
    }
    CSimpleRequest request("print", 0, sequence->GetJobDescription(), kPhaseStart);
    const uint32_t run = sequence->startAll(&request, connect, &filter);
    if (run != 0) COMLIB_LOG('e', run, "fail sequence start");
    return run;
}

// Runs one capability query and reads each part from the same answer. A missing or empty part is
// skipped; the call succeeds if at least one part, or a bin entry for this size, was found, and
// otherwise returns kValueMissing.
uint32_t GetPapersizeCap(const PrinterConnectInfo* connect, const char* paperSizeName, PAPERSIZE_CAP* out)
{
    if (connect == nullptr || paperSizeName == nullptr || out == nullptr || paperSizeName[0] == '\0') {
        COMLIB_LOG('e', resultcode::kNullArgument, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace("PPGetPapersizeCap");
    trace.Started();
    Filter filter;
    if (uint32_t run = RunCapability(connect, filter); run != 0) return trace.End(run);

    // Cleared only after the query, so a failed query leaves *out alone. From here on a skipped
    // part reads as zeros.
    std::memset(out, 0, sizeof *out);
    struct PairRead {
        // Pairs a reader with the array it fills, so that one loop can treat the four alike. Each
        // target must have room for two values.
        uint32_t (Filter::*read)(const char*, PAPERSIZE_VALUE*);
        uint32_t* target;
    };
    const PairRead pairs[] = {
        {&Filter::get_papersize_size, out->size},
        {&Filter::get_printarea_border, out->borderArea},
        {&Filter::get_printarea_borderless, out->borderlessArea},
        {&Filter::get_printarea_duplex, out->duplexArea},
    };
    bool found = false;
    for (const PairRead& read : pairs) {
        PAPERSIZE_VALUE work;
        const uint32_t result = (filter.*read.read)(paperSizeName, &work);
        // Missing and empty are normal for a part. Another code ends the call, with the parts read
        // before it already in *out.
        if (result == 0) {
            read.target[0] = work.pair[0];
            read.target[1] = work.pair[1];
            found = true;
        } else if (result != resultcode::kValueMissing && result != resultcode::kValueEmpty) {
            return trace.End(result);
        }
    }
    struct MarginRead {
        // The margins need their own table because they are signed and copied whole; each target
        // must hold as many bytes as work.margins.
        uint32_t (Filter::*read)(const char*, PAPERSIZE_VALUE*);
        int32_t* target;
    };
    const MarginRead margins[] = {
        {&Filter::get_margin_border, out->borderMargins},
        {&Filter::get_margin_borderless, out->borderlessMargins},
    };
    for (const MarginRead& read : margins) {
        PAPERSIZE_VALUE work;
        const uint32_t result = (filter.*read.read)(paperSizeName, &work);
        if (result == 0) {
            std::memcpy(read.target, work.margins, sizeof work.margins);
            found = true;
        } else if (result != resultcode::kValueMissing && result != resultcode::kValueEmpty) {
            return trace.End(result);
        }
    }

    // This function has to free the pairs, so between the call below and FreeBinValues the loop
    // leaves by break and no path returns.
    BIN_VALUE* bins = nullptr;
    uint32_t count = 0;
    uint32_t result = filter.get_attribute_value_pairs("ulvo:availableinputbin", "papersize", &bins, &count, true);
    if (result == 0 || result == resultcode::kValueEmpty || result == resultcode::kValueMissing) {
        // Without a part found, the outcome is kValueMissing until a matching entry turns it to 0:
        // a size known only from the bin entries is still a success.
        result = found ? 0 : resultcode::kValueMissing;
        for (uint32_t i = 0; i < count && bins != nullptr; ++i) {
            // The pairs are keyed by the papersize attribute, so bin holds a paper size here and
            // value holds the input bins for it.
            if (bins[i].bin != nullptr && std::strcmp(bins[i].bin, paperSizeName) == 0) {
                // The cut leaves one unit for the terminator. 255 units take at most 765 bytes in
                // UTF-8, 766 with the terminator, and availableInputBins must hold that many.
                const std::string text = PrefixByUnits(bins[i].value != nullptr ? bins[i].value : "",
                                                       kPaperSizeUnits - 1);
                std::memcpy(out->availableInputBins, text.c_str(), text.size() + 1);
                result = 0;
                break;
            }
        }
    }
    FreeBinValues(bins, count);
    return trace.End(result);
}

// Index 0 is the width and index 1 the height: a custom width of {100, 900} gives from[0] 100 and
// to[0] 900. The arrays are not cleared, so an entry whose value is missing keeps what the caller
// put there.
uint32_t GetCustomPapersizeRange(const PrinterConnectInfo* connect, const char* inputBinName, uint32_t from[2],
                                 uint32_t to[2])
{
    if (connect == nullptr || inputBinName == nullptr || from == nullptr || to == nullptr ||
        inputBinName[0] == '\0') {
        COMLIB_LOG('e', resultcode::kNullArgument, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace("PPGetCustomPapersizeRange");
    trace.Started();
    Filter filter;
    if (uint32_t run = RunCapability(connect, filter); run != 0) return trace.End(run);

    PAPERSIZE_VALUE width;
    bool widthMissing = false;
    uint32_t result = filter.get_papersize_custom_width(inputBinName, &width);
    if (result == 0) {
        from[0] = width.customWidth[0];
        to[0] = width.customWidth[1];
    } else if (result == resultcode::kValueMissing) {
        // A missing width is only noted, so that the height is still read and stored if present;
        // the result is then kValueMissing. An empty value, unlike in GetPapersizeCap, counts as
        // an error here.
        widthMissing = true;
    } else {
        COMLIB_LOG('e', result, "Failed to get_papersize_custom_width.");
        return trace.End(result);
    }
    PAPERSIZE_VALUE height;
    result = filter.get_papersize_custom_height(inputBinName, &height);
    if (result == 0) {
        from[1] = height.customHeight[0];
        to[1] = height.customHeight[1];
        return trace.End(widthMissing ? resultcode::kValueMissing : 0);
    }
    // The width entries may already be written at this point. A missing height is returned without
    // an error line in the log.
    if (result == resultcode::kValueMissing) return trace.End(result);
    COMLIB_LOG('e', result, "Failed to get_papersize_custom_height.");
    return trace.End(result);
}

uint32_t GetCurrentPapersizeInfo(const PrinterConnectInfo* connect, const char* physicalInputBinName,
                                 CURRENT_PAPERSIZE_INFO* out)
{
    if (connect == nullptr || physicalInputBinName == nullptr || out == nullptr) {
        COMLIB_LOG('e', resultcode::kNullArgument, "parameter error");
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace("PPGetCurrentPapersizeInfo");
    trace.Started();
    // Cleared before the request, so a failed request leaves an empty size and zeros, and a value
    // absent from the answer keeps them.
    out->paperSize[0] = '\0';
    out->width = 0;
    out->height = 0;
    CResponseFilter filter;
    if (uint32_t run = RunPrintRequest(connect, 1, &filter); run != 0) return trace.End(run);

    const char* bin = physicalInputBinName;
    // Three separate elements describe the paper in one bin, each picked by the same
    // physicalinputbin value.
    const char* size = filter.GetElementValue("ulvo:currentpapersize", "physicalinputbin", bin);
    const char* width = filter.GetElementValue("ulvo:current_papersize_width", "physicalinputbin", bin);
    const char* height = filter.GetElementValue("ulvo:current_papersize_height", "physicalinputbin", bin);
    if (size == nullptr && width == nullptr && height == nullptr) {
        COMLIB_LOG('d', 0, "not found target tag.");
        return trace.End(resultcode::kValueMissing);
    }
    // The result is kValueEmpty only when all three are present and empty. If just the size is
    // filled, the call succeeds with width and height left at 0.
    if (size != nullptr && width != nullptr && height != nullptr && size[0] == '\0' && width[0] == '\0' &&
        height[0] == '\0') {
        COMLIB_LOG('d', 0, "all value empty.");
        return trace.End(resultcode::kValueEmpty);
    }
    if (size != nullptr && !CopyToUnits(out->paperSize, kPaperSizeUnits, size)) {
        COMLIB_LOG('e', resultcode::kFailure, "wcscpy_s() failed. papersize[%s]", size);
        return trace.End(resultcode::kFailure);
    }
    // An empty width is skipped and stays 0, as it would not convert to a number; other text that
    // fails to convert gives kUnexpectedResponse.
    if (width != nullptr && width[0] != '\0' && !string10_to_uint32(width, &out->width)) {
        COMLIB_LOG('e', resultcode::kUnexpectedResponse, "string10_to_uint32() failed. papersize_width[%s]", width);
        return trace.End(resultcode::kUnexpectedResponse);
    }
    // By now paperSize and width may be set, so a bad height leaves them in *out beside the error
    // code.
    if (height != nullptr && height[0] != '\0' && !string10_to_uint32(height, &out->height)) {
        COMLIB_LOG('e', resultcode::kUnexpectedResponse, "string10_to_uint32() failed. papersize_height[%s]", height);
        return trace.End(resultcode::kUnexpectedResponse);
    }
    return trace.End(0);
}

}  // namespace

uint32_t PPGetPapersizeCap(const PrinterConnectInfo* connect, const char* paperSizeName, PAPERSIZE_CAP* out)
{
    return core::Guarded([&] { return GetPapersizeCap(connect, paperSizeName, out); });
}

uint32_t PPGetCustomPapersizeRange(const PrinterConnectInfo* connect, const char* inputBinName, uint32_t from[2],
                                   uint32_t to[2])
{
    return core::Guarded([&] { return GetCustomPapersizeRange(connect, inputBinName, from, to); });
}

uint32_t PPGetCurrentPapersizeInfo(const PrinterConnectInfo* connect, const char* physicalInputBinName,
                                   CURRENT_PAPERSIZE_INFO* out)
{
    return core::Guarded([&] { return GetCurrentPapersizeInfo(connect, physicalInputBinName, out); });
}
