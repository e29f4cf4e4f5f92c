// Exported functions that fetch media information from a printer: single
// values, record lists and whole files. Each runs one exchange of service
// "media" and hands the answer to a media filter.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "src/quibmedia/data_item.h"
#include "src/quibmedia/media_job.h"
#include "src/quibmedia/media_quality_param.h"
#include "src/quibmedia/minipop_info.h"
#include "src/quibmedia/pop_header_answer.h"
#include "src/quibmedia/media_response_filters.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "src/tarlib/tar_archive.h"
#include "src/xmlpxd/whole_file.h"

using namespace mediajob;

namespace {

constexpr uint32_t kWriteFailed = 3001;
// Used for either of the two files that a calibration target answer is split into; the single-file
// receives report 3001 instead.
constexpr uint32_t kCalibrationWriteFailed = 3003;
constexpr uint32_t kExpandFailed = 3006;
constexpr uint32_t kNoPopHeader = 3009;
constexpr const char* kNotFoundFile = "NotFoundFile";

// Hands the result back unchanged, so an export can write its end record and return in one
// statement.
uint32_t LogEnd(const char* name, uint32_t result)
{
    COMLIB_LOG('d', result, "%s end (result = %lu)", name, static_cast<unsigned long>(result));
    return result;
}

// A receive request of the kind, naming the media when a paper type is
// given. False (logged as the export's addParam failure) when a parameter
// is refused.
bool AddKindParams(CRequest& request, const char* format, const char* paperType)
{
    // The media is named by a pair of parameters: ulvo:papertype holds the fixed kCustomPaperType
    // and ulvo:custom_papertype the caller's name. The chain stops at the first refused parameter,
    // so a request that failed here is only partly filled and must not be sent.
    const bool added =
        request.addParam("ulvo:format", format) &&
        (paperType == nullptr ||
         (request.addParam("ulvo:papertype", kCustomPaperType) && request.addParam("ulvo:custom_papertype", paperType)));
    if (added) return true;
    if (paperType == nullptr)
        COMLIB_LOG('e', 1, "fail addParam (%s = %s)", "ulvo:format", format);
    else
        COMLIB_LOG('e', 1, "fail addParam (%s = %s, %s = %s, %s = %s)", "ulvo:format", format, "ulvo:papertype",
                   kCustomPaperType, "ulvo:custom_papertype", paperType);
    return false;
}

// The application data of a successful receive, checked against the size
// the printer announced. 0 with the bytes, else the code.
uint32_t TakeData(CMediaApplicationDataFilter& filter, std::unique_ptr<char, decltype(&std::free)>& bytes,
                  uint32_t* size)
{
    char* data = nullptr;
    if (uint32_t got = filter.get(&data, size); got != 0) return got;
    // Ownership passes to bytes before the size check, so the buffer is freed by the caller's
    // Bytes even when the announced size does not match and a nonzero code is returned.
    bytes.reset(data);
    return CheckAnnouncedDataSize(filter, *size);
}

using Bytes = std::unique_ptr<char, decltype(&std::free)>;

// The texts in which the members of the receive family differ.
struct ReceiveTexts {
    const char* name;        // export name, for the start and end records
    const char* filterText;  // "fail filter ..."
    const char* writeText;   // "fail write ..."
};

// The receive family: one kind into a file at outPath, replacing it.
uint32_t ReceiveFile(const PrinterConnectInfo* connect, const char* outPath, const char* format,
                     const char* paperType, bool namesMedia, const ReceiveTexts& texts, bool endAfterFailedRun = true)
{
    // A missing paperType is an error only for kinds that name a media. This return comes before
    // the start record, so a refused call leaves no end record either.
    if (connect == nullptr || outPath == nullptr || (namesMedia && paperType == nullptr)) return ParameterError();
    if (namesMedia)
        COMLIB_LOG('d', 0, "%s sequence start success (PaperType = %s)", texts.name, paperType);
    else
        COMLIB_LOG('d', 0, "%s sequence start success", texts.name);
    CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
    // paperType is passed on only when namesMedia is set; otherwise null makes AddKindParams send
    // the format alone.
    if (!AddKindParams(request, format, namesMedia ? paperType : nullptr)) return LogEnd(texts.name, 1);
    CMediaApplicationDataFilter filter;
    if (uint32_t run = RunExchange(Exchange::Receive, request, connect, filter); run != 0) {
        COMLIB_LOG('e', run, "fail sequence start");
        // With endAfterFailedRun false, a failed exchange returns its code without the end record.
        // The other exits after the start record still write one.
        return endAfterFailedRun ? LogEnd(texts.name, run) : run;
    }
    Bytes bytes(nullptr, &std::free);
    uint32_t size = 0;
    if (uint32_t taken = TakeData(filter, bytes, &size); taken != 0) {
        COMLIB_LOG('e', taken, "%s", texts.filterText);
        return LogEnd(texts.name, taken);
    }
    // Reached only after the exchange succeeded and the size was checked, so an earlier failure
    // leaves whatever is at outPath as it was.
    if (!WriteBufferToFile(outPath, bytes.get(), size)) {
        COMLIB_LOG('e', kWriteFailed, "%s", texts.writeText);
        return LogEnd(texts.name, kWriteFailed);
    }
    return LogEnd(texts.name, 0);
}

// A query of the whole media capability (or of one kind), for the
// single-value exports.
uint32_t RunCapabilityQuery(const PrinterConnectInfo* connect, CResponseFilter& filter, bool* allocated = nullptr)
{
    // No format is added here, so the answer covers the whole capability and the filter passed in
    // decides which value is taken from it. The optional allocated flag lets a caller log a
    // sequence that could not be generated apart from one that failed while running.
    CSimpleRequest request(kService, kOpGetCapability, "", kPhaseStart);
    return RunExchange(Exchange::Query, request, connect, filter, allocated);
}

}  // namespace

// ---------------------------------------------------------------- the receive family

TVL_C_EXPORT uint32_t ReceiveMiniPOP(const PrinterConnectInfo* connect, const char* outPath, const char* paperType)
{
    return core::Guarded([&] {
        return ReceiveFile(connect, outPath, kFormatMiniPop, paperType, true,
                           {"ReceiveMiniPOP", "fail filter MiniPOP", "fail write MiniPOP"});
    });
}

TVL_C_EXPORT uint32_t ReceiveHMNFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType)
{
    return core::Guarded([&] {
        return ReceiveFile(connect, outPath, kFormatMediaName, paperType, true,
                           {"ReceiveHMNFile", "fail filter HMNFile", "fail write HMNFile"});
    });
}

TVL_C_EXPORT uint32_t ReceiveMitFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType)
{
    return core::Guarded([&] {
        // The last argument drops the end record when the exchange fails, unlike the other members
        // of the family.
        return ReceiveFile(connect, outPath, kFormatMit, paperType, true,
                           {"ReceiveMitFile", "fail filter MIT file", "fail write MIT file"}, false);
    });
}

TVL_C_EXPORT uint32_t ReceiveMitMapFile(const PrinterConnectInfo* connect, const char* outPath)
{
    return core::Guarded([&] {
        return ReceiveFile(connect, outPath, kFormatMitMap, nullptr, false,
                           {"ReceiveMitMapFile", "fail filter MitMapFile", "fail write MitMapFile"});
    });
}

TVL_C_EXPORT uint32_t ReceiveLFAdjustResult(const PrinterConnectInfo* connect, const char* outPath)
{
    return core::Guarded([&] {
        return ReceiveFile(connect, outPath, kFormatLfAdjust, nullptr, false,
                           {"ReceiveLFAdjustResult", "fail filter LFAdjustResult", "fail write LFAdjustResult"});
    });
}

TVL_C_EXPORT uint32_t ReceiveBaseMediaDistinctionResult(const PrinterConnectInfo* connect, const char* outPath)
{
    return core::Guarded([&] {
        return ReceiveFile(connect, outPath, kFormatAutoDistinction, nullptr, false,
                           {"ReceiveBaseMediaDistinctionResult", "fail filter BaseMediaDistinctionResult",
                            "fail write autoDistinction"});
    });
}

TVL_C_EXPORT uint32_t ReceiveHMIFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType,
                                     uint32_t index)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceiveHMIFile";
        if (connect == nullptr || outPath == nullptr || paperType == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveHMIFile sequence start success (PaperType = %s)", paperType);
        // Index 0 asks for the first HMI file the printer has, from 1 to 4.
        for (uint32_t n = index != 0 ? index : 1;; ++n) {
            // Request and filter are built anew in each round, so neither the format nor the
            // answer of a failed attempt carries over to the next number.
            CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
            if (!request.addParam("ulvo:papertype", kCustomPaperType) ||
                !request.addParam("ulvo:custom_papertype", paperType)) {
                COMLIB_LOG('e', 1, "fail addParam (%s = %s, %s = %s)", "ulvo:papertype", kCustomPaperType,
                           "ulvo:custom_papertype", paperType);
                return LogEnd(kName, 1);
            }
            // The number is appended to the prefix as decimal text, so the third attempt of a
            // search from index 0 asks for the prefix followed by "3".
            const std::string format = kFormatHmiPrefix + std::to_string(n);
            request.addParam("ulvo:format", format.c_str());
            CMediaApplicationDataFilter filter;
            const uint32_t run = RunExchange(Exchange::Receive, request, connect, filter);
            if (run == 0) {
                Bytes bytes(nullptr, &std::free);
                uint32_t size = 0;
                if (uint32_t taken = TakeData(filter, bytes, &size); taken != 0) {
                    COMLIB_LOG('e', taken, "fail filter HMIFile");
                    return LogEnd(kName, taken);
                }
                if (!WriteBufferToFile(outPath, bytes.get(), size)) {
                    COMLIB_LOG('e', kWriteFailed, "fail write HMIFile");
                    return LogEnd(kName, kWriteFailed);
                }
                return LogEnd(kName, 0);
            }
            // The filter is asked for the detail although the exchange failed, because the detail
            // is what separates a missing file from other errors. Without a detail the code of the
            // run is returned at once.
            const char* detail = filter.GetResponseDetail();
            if (detail != nullptr && platform::EqualsNoCase(detail, kNotFoundFile)) {
                // Only a search from index 0 moves on. Misses at 1, 2 and 3 go to the next number,
                // while a miss at 4 falls through and returns the code of the run. With index 2
                // given, a miss at 2 ends the call without trying 3.
                if (index == 0 && n <= 3) continue;
            } else if (detail != nullptr) {
                COMLIB_LOG('e', run, "fail sequence start detail=%s", detail);
            }
            return LogEnd(kName, run);
        }
    });
}

// One answer from the printer is a container that holds both results. It is loaded once, the two
// items are looked up by id, and each is written to its own path.
TVL_C_EXPORT uint32_t ReceiveCreateCalibTargetResult(const PrinterConnectInfo* connect, const char* targetPath,
                                                     const char* inkSpectrumPath)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceiveCreateCalibTargetResult";
        if (connect == nullptr || targetPath == nullptr || inkSpectrumPath == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveCreateCalibTargetResult sequence start success");
        CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
        if (!AddKindParams(request, kFormatCalibrationTarget, nullptr)) return LogEnd(kName, 1);
        CMediaApplicationDataFilter filter;
        if (uint32_t run = RunExchange(Exchange::Receive, request, connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return LogEnd(kName, run);
        }
        Bytes bytes(nullptr, &std::free);
        uint32_t size = 0;
        if (uint32_t taken = TakeData(filter, bytes, &size); taken != 0) {
            COMLIB_LOG('e', taken, "fail filter CreateCalibTargetResult");
            return LogEnd(kName, taken);
        }
        dataitem::CCalibrationTarget target;
        // Code 8 covers every fault in the content: a container that does not load, and an item
        // that is absent, has no data or has size 0. The log text tells them apart.
        if (!target.Load(reinterpret_cast<const uint8_t*>(bytes.get()), size)) {
            COMLIB_LOG('e', 8, "fail read CreateCalibTargetResult");
            return LogEnd(kName, 8);
        }
        const dataitem::CDataItem* data = target.Group().GetItemById(dataitem::kCalibTargetDataId);
        if (data == nullptr || data->data == nullptr || data->size == 0) {
            COMLIB_LOG('e', 8, "fail get CreateCalibTargetResult");
            return LogEnd(kName, 8);
        }
        // Looked up before the first write, so an answer without an ink spectrum leaves both
        // target files unwritten.
        const dataitem::CDataItem* spectrum = target.Group().GetItemById(dataitem::kCalibInkSpectrumDataId);
        if (spectrum == nullptr || spectrum->data == nullptr || spectrum->size == 0) {
            COMLIB_LOG('e', 8, "fail get InkSpectrum");
            return LogEnd(kName, 8);
        }
        if (!WriteBufferToFile(targetPath, data->data, data->size)) {
            COMLIB_LOG('e', kCalibrationWriteFailed, "fail write CreateCalibTargetResult");
            return LogEnd(kName, kCalibrationWriteFailed);
        }
        // The calibration target is already on disk at this point. A caller that gets 3003 can't
        // tell from the code alone which of the two writes failed; the log text does.
        if (!WriteBufferToFile(inkSpectrumPath, spectrum->data, spectrum->size)) {
            COMLIB_LOG('e', kCalibrationWriteFailed, "fail write InkSpectrum");
            return LogEnd(kName, kCalibrationWriteFailed);
        }
        return LogEnd(kName, 0);
    });
}

TVL_C_EXPORT uint32_t ReceiveIccProfile(const PrinterConnectInfo* connect, const char* outPath,
                                        const char* paperType, const char* iccName)
{
    // This export writes no start or end record. Its exits return the code directly, and some
    // failures are logged with 0 while the caller gets 6 or 1.
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || outPath == nullptr || paperType == nullptr || iccName == nullptr) {
            COMLIB_LOG('e', 0, "parameter error:%p %p %p %p", static_cast<const void*>(connect),
                       static_cast<const void*>(outPath), static_cast<const void*>(paperType),
                       static_cast<const void*>(iccName));
            return 6;
        }
        CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
        if (!request.addParam("ulvo:format", kFormatIccProfile) ||
            !request.addParam("ulvo:papertype", kCustomPaperType) ||
            !request.addParam("ulvo:custom_papertype", paperType) || !request.addParam("ulvo:icc_name", iccName)) {
            COMLIB_LOG('e', 0, "addParam() failed.(%s=%s, %s=%s, %s=%s, %s=%s)", "ulvo:format", kFormatIccProfile,
                       "ulvo:papertype", kCustomPaperType, "ulvo:custom_papertype", paperType, "ulvo:icc_name",
                       iccName);
            return 1;
        }
        CMediaApplicationDataFilter filter;
        // Starts as true, so a failed run is logged as a sequence failure unless RunExchange
        // clears the flag to say the sequence was never generated.
        bool allocated = true;
        if (uint32_t run = RunExchange(Exchange::Receive, request, connect, filter, &allocated); run != 0) {
            if (!allocated)
                COMLIB_LOG('e', 0, "CSequenceGenerator::generate failed.");
            else
                COMLIB_LOG('e', run, "ULVO sequence startAll() failed.");
            return run;
        }
        Bytes bytes(nullptr, &std::free);
        uint32_t size = 0;
        if (uint32_t taken = TakeData(filter, bytes, &size); taken != 0) {
            COMLIB_LOG('e', taken, "MediaApplicationDataFilter get() failed.");
            return taken;
        }
        // The file is written through the filter, and its own code goes back to the caller. The
        // rest of the receive exports use WriteBufferToFile and map a failure to a fixed code.
        if (uint32_t written = filter.write(outPath, bytes.get(), size); written != 0) {
            COMLIB_LOG('e', written, "MediaApplicationDataFilter write(%s) failed.", outPath);
            return written;
        }
        return 0;
    });
}

// ---------------------------------------------------------------- queries

TVL_C_EXPORT uint32_t ReceivePopHeader(const PrinterConnectInfo* connect, const char* outPath, int32_t tempBuffer)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceivePopHeader";
        if (connect == nullptr || outPath == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceivePopHeader sequence start success");
        // Any nonzero tempBuffer, negative values included, asks for "ON".
        const char* temp = tempBuffer != 0 ? "ON" : "OFF";
        CSimpleRequest request(kService, kOpGetCapability, "", kPhaseStart);
        if (!request.addParam("ulvo:format", kFormatPopHeader) || !request.addParam("ulvo:temp_buffer", temp)) {
            COMLIB_LOG('e', 1, "fail addParam (%s = %s, %s = %s)", "ulvo:format", kFormatPopHeader,
                       "ulvo:temp_buffer", temp);
            return LogEnd(kName, 1);
        }
        CMediaPopHeaderFilter filter;
        if (uint32_t run = RunExchange(Exchange::Query, request, connect, filter); run != 0) {
            if (const char* detail = filter.GetResponseDetail(); detail != nullptr) {
                // The detail "NotFoundFile", compared without regard to case, becomes 3009, so the
                // caller can tell a printer that has no POP header from a failed exchange. Any
                // other detail is logged and keeps the code of the run.
                const uint32_t result = platform::EqualsNoCase(detail, kNotFoundFile) ? kNoPopHeader : run;
                COMLIB_LOG('e', result, "fail sequence start detail=%s", detail);
                return LogEnd(kName, result);
            }
            COMLIB_LOG('e', run, "fail sequence start");
            return LogEnd(kName, run);
        }
        // An exchange can succeed and still bring no response. That is reported as 8 before the
        // filter is asked for any text.
        if (filter.GetResponseCount() == 0) {
            COMLIB_LOG('e', 8, "fail filter PopHeader");
            return LogEnd(kName, 8);
        }
        char* xml = nullptr;
        uint32_t size = 0;
        if (uint32_t got = filter.get(&xml, &size); got != 0) {
            COMLIB_LOG('e', got, "fail filter PopHeader");
            return LogEnd(kName, got);
        }
        // Takes over the text from the filter, so it is freed on return whatever SaveAnswer
        // reports.
        Bytes text(xml, &std::free);
        // The answer is not written to outPath as received bytes here: SaveAnswer gets the text,
        // its size and the path, and its code becomes the result of the export.
        const uint32_t result = popheader::SaveAnswer(text.get(), size, outPath);
        return LogEnd(kName, result);
    });
}

TVL_C_EXPORT uint32_t ReceiveCalibrationInfo(const PrinterConnectInfo* connect, CALIBRATION_INFO** out,
                                             int32_t* count)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceiveCalibrationInfo";
        if (connect == nullptr || out == nullptr || count == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveCalibrationInfo sequence start success)");
        CSimpleRequest request(kService, kOpGetStatus, "", kPhaseStart);
        if (!request.addParam("ulvo:calibration_info", "")) {
            COMLIB_LOG('e', 1, "fail addParam (%s = %s)", "ulvo:calibration_info", "");
            return LogEnd(kName, 1);
        }
        CMediaCalibrationInfoFilter filter;
        if (uint32_t run = RunExchange(Exchange::Query, request, connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return LogEnd(kName, run);
        }
        // The filter fills the caller's array pointer and count directly. The array is given back
        // through ReleaseCalibrationInfo, together with the same count.
        return LogEnd(kName, filter.get(out, count));
    });
}

TVL_C_EXPORT uint32_t ReleaseCalibrationInfo(CALIBRATION_INFO* array, int32_t count)
{
    if (array == nullptr) return 6;
    // A negative count is taken as 0. Cast directly, -1 would become 4294967295 and the release
    // would walk far past the array.
    FreeCalibrationInfo(array, count > 0 ? static_cast<uint32_t>(count) : 0);
    return 0;
}

TVL_C_EXPORT uint32_t ReceiveCapMediaInfo(const PrinterConnectInfo* connect, capmediainfo** out, int32_t* count)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceiveCapMediaInfo";
        if (connect == nullptr || out == nullptr || count == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveCapMediaInfo sequence start success");
        CSimpleRequest request(kService, kOpGetCapability, "", kPhaseStart);
        if (!request.addParam("ulvo:format", kFormatMediaInfo)) {
            COMLIB_LOG('e', 1, "fail addParam (%s = %s)", "ulvo:format", kFormatMediaInfo);
            return LogEnd(kName, 1);
        }
        CMediaCapMediaInfoFilter filter;
        if (uint32_t run = RunExchange(Exchange::Query, request, connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return LogEnd(kName, run);
        }
        // The filter counts in an unsigned value while the export hands out a signed one, so the
        // count goes through a local. The caller's count is set only on success and keeps its old
        // value otherwise.
        uint32_t found = 0;
        const uint32_t got = filter.get(out, &found);
        if (got == 0) *count = static_cast<int32_t>(found);
        return LogEnd(kName, got);
    });
}

TVL_C_EXPORT uint32_t ReleaseCapMediaInfo(capmediainfo* array, int32_t count)
{
    if (array == nullptr) return 6;
    // The count is clamped as in ReleaseCalibrationInfo: zero or less frees no records by count,
    // and a positive value is passed on unchanged.
    FreeCapMediaInfo(array, count > 0 ? static_cast<uint32_t>(count) : 0);
    return 0;
}

TVL_C_EXPORT uint32_t ReceiveCalibrationLinkGroup(const PrinterConnectInfo* connect, uint32_t* value)
{
    return core::Guarded([&]() -> uint32_t {
        constexpr const char* kName = "ReceiveCalibrationLinkGroup";
        if (connect == nullptr || value == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveCalibrationLinkGroup sequence start success");
        // The type of the filter is what selects the value: ReceiveConversionGroup sends the same
        // query and differs in the filter it passes.
        CMediaCalibrationGroupFilter filter;
        if (uint32_t run = RunCapabilityQuery(connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return LogEnd(kName, run);
        }
        const uint32_t got = filter.get(value);
        if (got != 0) COMLIB_LOG('e', got, "fail filter CalibrationLinkGroup");
        return LogEnd(kName, got);
    });
}

TVL_C_EXPORT uint32_t ReceiveConversionGroup(const PrinterConnectInfo* connect, uint32_t* value)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || value == nullptr) {
            COMLIB_LOG('e', 0, "invalid parameter.");
            return 6;
        }
        CMediaConversionGroupFilter filter;
        // True until RunExchange says otherwise, so the log separates a sequence that could not be
        // generated from one that failed. The caller gets the code of the run in both cases.
        bool allocated = true;
        if (uint32_t run = RunCapabilityQuery(connect, filter, &allocated); run != 0) {
            if (!allocated)
                COMLIB_LOG('e', 0, "CSequenceGenerator::generate() failed.");
            else
                COMLIB_LOG('e', run, "startAll() failed.");
            return run;
        }
        const uint32_t got = filter.get(value);
        if (got != 0) COMLIB_LOG('e', got, "get() failed.");
        return got;
    });
}

TVL_C_EXPORT uint32_t ReceiveMitFormatVersion(const PrinterConnectInfo* connect, char* buffer, uint32_t* size)
{
    return core::Guarded([&]() -> uint32_t {
        auto end = [](uint32_t result) {
            COMLIB_LOG('d', result, "ReceiveMitFormatVersion end (result = %lu", static_cast<unsigned long>(result));
            return result;
        };
        if (connect == nullptr || buffer == nullptr || size == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveMitFormatVersion sequence start success");
        // A version has up to 7 characters; a smaller buffer is refused
        // before the printer is asked.
        constexpr uint32_t kSmallestBuffer = 8;
        if (*size < kSmallestBuffer) {
            *size = kSmallestBuffer;
            // size works in both directions. A caller that passes 4 gets 9 back with size set to
            // 8, and can call again with a buffer of that length; the eighth byte holds the
            // terminator after 7 characters.
            COMLIB_LOG('e', 9, "fail memory insufficient");
            return end(9);
        }
        CMediaMitFormatVersionFilter filter;
        if (uint32_t run = RunCapabilityQuery(connect, filter); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return end(run);
        }
        // The filter gets the caller's buffer together with its size, which is at least 8 here.
        const uint32_t got = filter.get(buffer, size);
        if (got != 0) COMLIB_LOG('e', got, "fail filter MitFormatVersion");
        return end(got);
    });
}

// ---------------------------------------------------------------- media-quality parameters

namespace {

// The records of the media in an expanded media-quality archive: one per
// member whose header carries an extension text (each media's miniPOP_
// folder), in archive order. 0 with the array (never null), or the code.
uint32_t QualityRecords(const std::vector<tarlib::ExpandedMember>& members, MINIPOP_INFO_EX** out, int32_t* count)
{
    // These pointers refer to elements of members, which is constant here and outlives the
    // function, so they stay valid while the records are built.
    std::vector<const tarlib::ExpandedMember*> folders;
    for (const tarlib::ExpandedMember& member : members) {
        // Members without an extension text are skipped, so count can be smaller than the number
        // of members expanded.
        if (!member.extension.empty()) folders.push_back(&member);
    }
    // At least one record is allocated, so an archive without such folders still gives a non-null
    // array with count 0. The zero fill matters for the failure paths below, which release a
    // record before all its fields are set.
    auto* array = static_cast<MINIPOP_INFO_EX*>(std::calloc(folders.empty() ? 1 : folders.size(), sizeof(MINIPOP_INFO_EX)));
    if (array == nullptr) {
        COMLIB_LOG('e', 0, "fail memory allocation MINIPOP_INFO_EX");
        return 7;
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        std::string name = folders[i]->name;
        // Folder members may end in a slash. One slash is dropped, so "miniPOP_a/" is recorded as
        // "miniPOP_a".
        if (!name.empty() && name.back() == '/') name.pop_back();
        MINIPOP_INFO_EX& record = array[i];
        // The name is copied because the record outlives both the local string and the list of
        // members.
        record.miniPopDirName = strdup(name.c_str());
        if (record.miniPopDirName == nullptr) {
            COMLIB_LOG('e', 0, "_ustrdup() failed. [%s]", name.c_str());
            // The count i + 1 includes the record in progress. A failure at i = 2 releases records
            // 0 to 2; the later ones are still zero and own nothing.
            ReleaseMiniPopInfoEx(array, static_cast<int32_t>(i + 1));
            return 7;
        }
        if (int converted = minipop::ConvertPrefixToMiniPopInfo(folders[i]->extension.c_str(), &record); converted != 0) {
            COMLIB_LOG('e', static_cast<uint32_t>(converted), "ConvertPrefixToMiniPopInfo() failed. prefix[%s]",
                       folders[i]->extension.c_str());
            // The current record already owns its directory name, so it has to be counted in the
            // release here too.
            ReleaseMiniPopInfoEx(array, static_cast<int32_t>(i + 1));
            return static_cast<uint32_t>(converted);
        }
    }
    *out = array;
    *count = static_cast<int32_t>(folders.size());
    // out and count are set together and only after the last record is complete, so a failure
    // leaves both as the caller passed them.
    return 0;
}

// Receives the set, checks it block by block, stores it as a temporary tar archive in the folder,
// expands that and deletes it. The order matters: no file is created until the whole answer has
// passed the checks. The steps return plain codes, and the calling export writes the end record.
uint32_t ReceiveMediaQuality(const PrinterConnectInfo* connect, const char* dirPath, MINIPOP_INFO_EX** out,
                             int32_t* count)
{
    constexpr const char* kInvalidData = "fail Invaild MediaQualityParamFileData";
    CSimpleRequest request(kService, kOpReceive, "", kPhaseBody);
    if (!AddKindParams(request, kFormatMediaQuality, nullptr)) return 1;
    CMediaApplicationDataFilter filter;
    if (uint32_t run = RunExchange(Exchange::Receive, request, connect, filter); run != 0) {
        COMLIB_LOG('e', run, "fail sequence start");
        return run;
    }

    // "." and ".." are resolved in the text of the folder path, as the
    // printer's data is written and expanded there.
    const std::string folder = std::filesystem::path(dirPath).lexically_normal().string();
    // PATH_MAX counts the terminating null on Linux, so a path has to be shorter than it, not
    // equal to it.
    if (folder.empty() || folder.size() >= PATH_MAX) {
        COMLIB_LOG('e', 1, "fail PathCanonicalize");
        return 1;
    }
    // Appending the archive name can push a folder path that just fitted over the limit, hence the
    // second length check.
    const std::string archive = (std::filesystem::path(folder) / mediaquality::kArchiveName).string();
    if (archive.size() >= PATH_MAX) {
        COMLIB_LOG('e', 1, "fail PathAppend");
        return 1;
    }

    Bytes bytes(nullptr, &std::free);
    uint32_t size = 0;
    if (uint32_t taken = TakeData(filter, bytes, &size); taken != 0) {
        COMLIB_LOG('e', taken, "fail filter MediaQualityParamFile");
        return taken;
    }
    // The data is a series of MiniPOP blocks, each checked within the bytes
    // received before anything is written.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.get());
    // Walks the blocks by their own lengths. With size 2560 and a first block of 1536, the second
    // is checked against the remaining 1024 bytes and has to end exactly there. A length of 0
    // would keep the loop on the same offset, and one above the remainder would make size - offset
    // wrap, so both are refused with 8. An empty answer skips the loop.
    for (uint32_t offset = 0; offset < size;) {
        uint32_t length = 0;
        if (!mediaquality::ValidateMiniPopTarBlock(data + offset, size - offset, &length) || length == 0 || length > size - offset) {
            COMLIB_LOG('e', 8, "%s", kInvalidData);
            return 8;
        }
        offset += length;
    }

    // The blocks and the two zero blocks that end a tar archive, written
    // one after the other: the whole set is not copied once more only to
    // put the end blocks behind it.
    static constexpr char kEndBlocks[1024] = {};
    // The sum is formed in 64 bits because in 32 bits it could wrap and pass the test. The largest
    // size accepted is 4294966271, which together with the 1024 end bytes gives exactly
    // UINT32_MAX.
    if (uint64_t{size} + sizeof kEndBlocks > UINT32_MAX) {
        COMLIB_LOG('e', kWriteFailed, "fail write MediaQualityParamFile");
        return kWriteFailed;
    }
    platform::AtomicFileWriter writer(archive);
    // The calls run in this order and stop at the first failure, so Commit is reached only when
    // the data and the end blocks have both been written.
    if (!writer.Open() || !writer.Write(bytes.get(), size) || !writer.Write(kEndBlocks, sizeof kEndBlocks) ||
        !writer.Commit()) {
        COMLIB_LOG('e', kWriteFailed, "fail write MediaQualityParamFile");
        return kWriteFailed;
    }
    // The received bytes are on disk now and are not used again. Freeing them here keeps a large
    // set from staying in memory during the expansion.
    bytes.reset();
    std::vector<tarlib::ExpandedMember> members;
    const int expanded = tarlib::expandTarFile(archive, dirPath, &members);
    std::error_code ignored;
    // The archive is only an intermediate step, so it is removed before the result is examined,
    // whether or not the expansion worked. The error_code overload reports a failed removal
    // without throwing, and such a failure does not change the result.
    std::filesystem::remove(archive, ignored);
    if (expanded != tarlib::kTarOk) {
        COMLIB_LOG('e', static_cast<uint32_t>(expanded), "fail expand tar file");
        // The tar library's own code appears only in the log; the caller gets 3006 for any
        // expansion failure.
        return kExpandFailed;
    }
    // Without out the call is complete once the files are expanded, and no records are built. If
    // building them fails, the expanded files stay in the folder.
    return out != nullptr ? QualityRecords(members, out, count) : 0;
}

}  // namespace

TVL_C_EXPORT uint32_t ReceiveMediaQualityParamFiles(const PrinterConnectInfo* connect, const char* dirPath,
                                                    MINIPOP_INFO_EX** out, int32_t* count)
{
    return core::Guarded([&]() -> uint32_t {
        // The record list is optional: out may be null, and count is then neither needed nor
        // touched. Once out is given, count must be given too.
        if (connect == nullptr || dirPath == nullptr || (out != nullptr && count == nullptr)) return ParameterError();
        COMLIB_LOG('d', 0, "ReceiveMediaQualityParamFiles sequence start success (pDirPath = %s)", dirPath);
        // The one end record for all outcomes of ReceiveMediaQuality, which is why that function
        // returns bare codes.
        return LogEnd("ReceiveMediaQualityParamFiles", ReceiveMediaQuality(connect, dirPath, out, count));
    });
}
