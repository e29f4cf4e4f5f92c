// Generic media exchanges whose data kind and extra parameters the caller
// chooses: send a buffer in a media job, receive a kind into a file, read
// one capability value, and list the kinds the printer takes.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/text.h"
#include "src/quibmedia/media_job.h"
#include "src/quibmedia/media_response_filters.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

using namespace mediajob;

namespace {

// A null array is valid whatever `count` says, which is why the loops in the callers test `params`
// again. Callers run this before they use the entries, because a std::string must not be built
// from a null pointer.
bool ExtraParamsValid(const PMD_PARAM* params, uint32_t count)
{
    for (uint32_t i = 0; params != nullptr && i < count; ++i) {
        if (params[i].name == nullptr || params[i].value == nullptr) {
            COMLIB_LOG('e', static_cast<uint32_t>(errno), "invalid additional parameter. %p=%p",
                       static_cast<const void*>(params[i].name), static_cast<const void*>(params[i].value));
            return false;
        }
    }
    return true;
}

// The application data of the answer (the main documents, or the secondary
// ones when there are none), joined in document order. False when it
// cannot be had: no memory, a size beyond 32 bits, or data announced but
// not there.
bool JoinApplicationData(CResponseFilter& filter, std::string& out)
{
    // Summed in 64 bits, so that many 32-bit sizes cannot wrap round before the limit is tested.
    uint64_t total = 0;
    const uint32_t count = filter.GetResponseCount();
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = filter.GetResponseNode(i);
        // Documents without data are passed over and are no error. This first pass also refuses a
        // size without a pointer, which is why the second pass can append without testing
        // `appData`.
        if (document == nullptr || document->appDataSize == 0) continue;
        if (document->appData == nullptr) return false;
        total += document->appDataSize;
    }
    // The callers carry the length on in 32 bits, so a longer total is refused before anything is
    // copied.
    if (total > UINT32_MAX) return false;
    out.reserve(total);
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = filter.GetResponseNode(i);
        if (document != nullptr && document->appDataSize != 0)
            out.append(static_cast<const char*>(document->appData), document->appDataSize);
    }
    return true;
}

}  // namespace

TVL_C_EXPORT uint32_t pmdSendData(const PrinterConnectInfo* connect, const char* format, const void* data,
                                  uint32_t size, const PMD_PARAM* params, uint32_t count, uint32_t flags)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || format == nullptr || data == nullptr) {
            COMLIB_LOG('e', 6, "invalid parameter.");
            return 6;
        }
        // Made before the request, which takes its job description from it; the same description
        // is used again when waiting for the job.
        std::unique_ptr<CJobSeq> sequence = NewMediaJobSeq();
        if (!sequence) {
            COMLIB_LOG('e', 0, "failed to generate sequence.");
            return 1;
        }
        CSimpleRequest request(kService, kOpSendData, sequence->GetJobDescription(), kPhaseBody);

        // Ordered by name; an extra parameter replaces a default of the same
        // name, and of two equal extra names the later wins.
        std::map<std::string, std::string> table{
            {"ulvo:format", format}, {"ulvo:datasize", std::to_string(size)}, {"ulvo:continue", kContinueOff}};
        // Must come before the merge below, which turns names and values into strings.
        if (!ExtraParamsValid(params, count)) return 6;
        // Assigning by name is what makes the later value win: an extra "ulvo:format" overwrites
        // the `format` argument. With no extras the request gets ulvo:continue, ulvo:datasize and
        // ulvo:format, in that order.
        for (uint32_t i = 0; params != nullptr && i < count; ++i) table[params[i].name] = params[i].value;
        for (const auto& [name, value] : table) {
            if (!request.addParam(name.c_str(), value.c_str())) {
                COMLIB_LOG('e', 0, "failed to add parameter. [%s : %s]", name.c_str(), value.c_str());
                return 1;
            }
        }
        // With a `size` of 0 the request carries its parameters and no application data;
        // "ulvo:datasize" is then "0".
        if (size > 0 && !request.SetAppData(data, size)) {
            COMLIB_LOG('e', 0, "failed to copy application data. size[%u]", size);
            return 1;
        }
        if (uint32_t run = RunMediaJob(*sequence, request, connect); run != 0) {
            COMLIB_LOG('e', run, "failed to communicate with printer.");
            return run;
        }
        // Here 0 means that the exchange with the printer succeeded, not that the job has
        // finished.
        if ((flags & PMD_SEND_NO_WAIT) != 0) return 0;
        uint32_t status = 0;
        const uint32_t waited = CJobCompletion(connect, sequence->GetJobDescription(), request.GetJobId())
                                    .Wait(&status, kDefaultPollCount, kDefaultPollInterval);
        // Two things must hold: the wait itself ended well and the job ended in success. Either
        // failure gives 1, and the log keeps both values.
        if (waited != 0 || status != kJobSucceeded) {
            COMLIB_LOG('e', waited, "failed to wait job-completion(jobStatus = %u", status);
            return 1;
        }
        return 0;
    });
}

TVL_C_EXPORT uint32_t pmdReceiveData(const PrinterConnectInfo* connect, const char* format, const PMD_PARAM* params,
                                     uint32_t count, const char* outPath)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || format == nullptr || outPath == nullptr) {
            COMLIB_LOG('e', 0, "invalid parameter.");
            return 6;
        }
        // Receiving needs no job description, so an empty one is passed.
        CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
        CMediaApplicationDataFilter filter;
        if (!request.addParam("ulvo:format", format)) {
            COMLIB_LOG('e', 0, "failed to add parameter.");
            return 1;
        }
        if (!ExtraParamsValid(params, count)) return 6;
        // Unlike in pmdSendData there is no table by name: the extras are added after the format
        // in the caller's order, and a repeated name is passed to addParam again.
        for (uint32_t i = 0; params != nullptr && i < count; ++i) {
            if (!request.addParam(params[i].name, params[i].value)) {
                COMLIB_LOG('e', 0, "failed to add additional parameter. %s=%s", params[i].name, params[i].value);
                return 1;
            }
        }
        // Starts as true and serves the choice of log text alone; the caller gets `run` in both
        // cases.
        bool allocated = true;
        if (uint32_t run = RunExchange(Exchange::Receive, request, connect, filter, &allocated); run != 0) {
            if (!allocated)
                COMLIB_LOG('e', 0, "failed to generate sequence.");
            else
                COMLIB_LOG('e', run, "failed to communicate with printer.");
            return run;
        }
        std::string bytes;
        if (!JoinApplicationData(filter, bytes)) {
            COMLIB_LOG('e', 0, "failed to get application data.");
            return 1;
        }
        // An answer without data is 10, apart from the 1 of data that could not be joined. No file
        // is written in either case.
        if (bytes.empty()) {
            COMLIB_LOG('e', 0, "application data not available. format[%s]", format);
            return 10;
        }
        // Nothing is lost in the cast, because JoinApplicationData has refused anything above
        // UINT32_MAX.
        const auto size = static_cast<uint32_t>(bytes.size());
        // Checked before the write, so an answer that fails here leaves `outPath` untouched.
        if (uint32_t checked = CheckAnnouncedDataSize(filter, size); checked != 0) return checked;
        if (uint32_t written = filter.write(outPath, bytes.data(), size); written != 0) {
            COMLIB_LOG('e', written, "failed to write file. path[%s] dataSize[%u]", outPath, size);
            return written;
        }
        return 0;
    });
}

// Meant to be called twice: with a null buffer to learn the size, then with a buffer of that size.
// Both calls ask the printer, so the value may have grown in between and the second call can
// return 9 with a new size.
TVL_C_EXPORT uint32_t pmdQueryCapability(const PrinterConnectInfo* connect, const char* name, char* buffer,
                                         uint32_t* size)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || name == nullptr) {
            COMLIB_LOG('e', 0, "invalid parameter.");
            return 6;
        }
        CSimpleRequest request(kService, kOpGetCapability, "", kPhaseStart);
        CResponseFilter filter;
        if (uint32_t run = RunExchange(Exchange::Query, request, connect, filter); run != 0) {
            COMLIB_LOG('e', run, "error occurred in ULVO communication.");
            return run;
        }
        const char* value = filter.GetElementValue(name);
        // A name the answer does not hold gives 10, and `*size` is not changed.
        if (value == nullptr) return 10;
        // Counted in UTF-16 units with the NUL, so "abc" needs 4.
        const auto needed = static_cast<uint32_t>(platform::Utf16Length(value) + 1);
        if (buffer == nullptr) {
            // `size` may be null here as well; the result is still 9.
            if (size != nullptr) *size = needed;
            return 9;
        }
        if (size == nullptr) {
            COMLIB_LOG('e', 0, "invalid parameter. buffer is supplied but size of it is not supplied.");
            return 6;
        }
        // Nothing is copied when the buffer is too small, so the caller never gets a cut-off
        // value. After a successful copy `*size` keeps the caller's number.
        if (*size < needed) {
            *size = needed;
            return 9;
        }
        // The buffer holds kMediaTextUnitBytes bytes per unit of *size.
        std::memcpy(buffer, value, std::strlen(value) + 1);
        return 0;
    });
}

TVL_C_EXPORT uint32_t GetAvailableOperationFormat(const PrinterConnectInfo* connect, OPERATION_FORMAT** out,
                                                  uint32_t* count)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || out == nullptr || count == nullptr) {
            COMLIB_LOG('e', 0, "parameter error");
            return 6;
        }
        CSimpleRequest request(kService, kOpGetCapability, "", kPhaseStart);
        CMediaOperationFormatFilter filter;
        if (uint32_t run = RunExchange(Exchange::Query, request, connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return run;
        }
        // The filter builds the array from the answer the exchange put into it, so this has to
        // follow a successful RunExchange. The caller gives the array back with
        // ReleaseAvailableOperationFormat.
        if (uint32_t got = filter.get(out, count); got != 0) {
            COMLIB_LOG('e', got, "fail filter AvailableOperationFormat");
            return got;
        }
        return 0;
    });
}

// `count` must be the one that came with the array, as it is passed on to the code that frees the
// entries.
TVL_C_EXPORT void ReleaseAvailableOperationFormat(OPERATION_FORMAT* array, uint32_t count)
{
    if (array == nullptr) {
        COMLIB_LOG('e', 0, "invalid parameter.");
        return;
    }
    FreeOperationFormats(array, count);
}
