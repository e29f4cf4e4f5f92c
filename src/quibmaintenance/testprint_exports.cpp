// Test prints: pmTestPrint and its two wrappers, and the job id they hand
// out.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "src/quibmaintenance/maintenance_filters.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"
#include "src/shared/export_guard.h"
#include "src/ulvoseq/sequence.h"

namespace {

constexpr int32_t kTestPrintOperation = 22;

// The printer's local time as 14 digits; empty when it cannot be formatted.
std::string LocalTimeStamp()
{
    // The time comes from core::Clock and is converted to the time zone of this process.
    const std::time_t now = std::chrono::system_clock::to_time_t(core::Clock().WallNow());
    std::tm local{};
    char text[16] = {};
    // The buffer holds 14 digits and the NUL. A five-digit year would still fit as 15 characters,
    // so the length is compared with 14 exactly and such a time gives an empty string.
    if (localtime_r(&now, &local) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) != 14)
        return {};
    return text;
}

// A printer whose mismatch modes include "none" is told to skip its paper
// checks for this job; one that cannot be asked gets the job without that.
void AddMismatchJobParamsWhenSupported(const PrinterConnectInfo* conn, CSequence& sequence)
{
    // This runs a separate capability sequence ahead of the print. Each early return leaves the
    // job's configuration untouched, so the print goes on without these parameters.
    CMaintenanceCapabilityFilter capability;
    if (RunMaintenanceCapability(conn, &capability) != 0) return;
    std::string modes;
    if (capability.getMismatchMode(&modes) != 0) return;
    std::vector<std::string> pieces;
    admbase::SplitString(modes, ',', pieces);
    bool none = false;
    // Whole entries are compared without regard to case: "warn,None" sets the flag, while
    // "nonexistent" does not.
    for (const std::string& piece : pieces) none |= platform::EqualsNoCase(piece, "none");
    if (!none) return;
    sequence.SetJobConfigParams({node_t("ulvo:datetime", LocalTimeStamp()), node_t("ulvo:mismatch_mode", "none"),
                                 node_t("ulvo:paper_size_detection", "auto")});
}

// A field of the record holds text when its first byte is not NUL.
bool Filled(const char* field)
{
    return field != nullptr && field[0] != '\0';
}

int TestPrint(PrinterConnectInfo* conn, const TESTPRINT_PARAM* param, char** jobId, int* response,
              const ProgressCallbackInfo* progress)
{
    // These pointers are checked before the first write, so a null argument leaves *response as it
    // was. From here on *response is 100 until an answer has been evaluated.
    if (param == nullptr || param->detail == nullptr || conn == nullptr || jobId == nullptr || response == nullptr)
        return resultcode::kNullArgument;
    *response = PM_RESPONSE_NONE;
    const core::ExportTrace trace("pmTestPrint");
    trace.Started();
    const TESTPRINT_PARAM_EX& detail = *param->detail;

    // The request is built from the sequence's job description, so the sequence must exist first.
    // A failure of either allocation ends in the same error return.
    std::unique_ptr<CJobSeq> sequence(new (std::nothrow) CJobSeq(0, false));
    std::unique_ptr<CSimpleRequest> request;
    if (sequence)
        request.reset(new (std::nothrow) CSimpleRequest("maintenance", kTestPrintOperation,
                                                        sequence->GetJobDescription(), kPhaseBody));
    if (!sequence || !request) {
        COMLIB_LOG('e', resultcode::kFailure, "pSequence[0x%x] pRequestTestprint[0x%x]",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(sequence.get())),
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(request.get())));
        return static_cast<int>(trace.End(resultcode::kFailure));
    }
    // The filter is handed over by address and has to stay alive while startAll runs, hence its
    // place in this scope and not inside the condition.
    CMaintenanceProgressFilter progressFilter;
    if (progress != nullptr) sequence->SetEndCallback(progress, &progressFilter);

    // An unknown type is refused before anything reaches the printer.
    const char* typeName = TestPrintTypeName(detail.type);
    if (typeName == nullptr) {
        COMLIB_LOG('e', resultcode::kFailure, "Illegal typeNo. [%d]", detail.type);
        return static_cast<int>(trace.End(resultcode::kFailure));
    }
    AddMismatchJobParamsWhenSupported(conn, *sequence);

    // The values are copied into strings, which also gives the fixed record fields a terminator.
    std::vector<std::pair<const char*, std::string>> params;
    params.emplace_back("ulvo:type", typeName);
    if (Filled(detail.papersize)) params.emplace_back("ulvo:papersize", detail.papersize);
    if (Filled(detail.papertype)) {
        // strnlen stops at the 768 bytes of the field, so a text that fills it without a NUL is
        // not read into the next field.
        params.emplace_back("ulvo:papertype", std::string(detail.papertype, strnlen(detail.papertype, PM_TEXT_256)));
        if (Filled(detail.custom_papertype))
            params.emplace_back("ulvo:custom_papertype",
                                std::string(detail.custom_papertype, strnlen(detail.custom_papertype, PM_TEXT_256)));
    }
    if (Filled(detail.inputbin))
        params.emplace_back("ulvo:inputbin", std::string(detail.inputbin, strnlen(detail.inputbin, PM_TEXT_256)));
    if (detail.temp_buffer == 0) params.emplace_back("ulvo:temp_buffer", "OFF");
    if (detail.temp_buffer == 1) params.emplace_back("ulvo:temp_buffer", "ON");
    // A refused parameter ends the call before startAll, so no test print is started with part of
    // its settings.
    for (const auto& [name, value] : params) {
        if (!request->addParam(name, value.c_str())) {
            COMLIB_LOG('e', resultcode::kFailure, "addParam failed. P1[%s] P2[%s]", name, value.c_str());
            return static_cast<int>(trace.End(resultcode::kFailure));
        }
    }

    CMaintenanceBaseFilter filter;
    const uint32_t result = sequence->startAll(request.get(), conn, &filter);
    int code = 0;
    // The answer is mapped only when the sequence succeeded and the filter could read a code;
    // otherwise *response keeps PM_RESPONSE_NONE.
    if (result == 0 && filter.GetMaintenanceResponseCode(&code) == 0) *response = MapPrinterResponse(code);

    *jobId = strdup(request->GetJobId().c_str());
    // The id is copied whatever startAll returned, so a caller can own one after a failed print.
    // Earlier returns never write *jobId. If the copy fails, kNoMemory replaces the print's own
    // result.
    if (*jobId == nullptr) {
        COMLIB_LOG('e', resultcode::kNoMemory, "memory shortage for JobId.");
        return static_cast<int>(trace.End(resultcode::kNoMemory));
    }
    return static_cast<int>(trace.End(result));
}

// The record without its paper size: only the fields up to temp_buffer.
TESTPRINT_PARAM_EX WithoutPaperSize(const TESTPRINT_PARAM_EX& param)
{
    TESTPRINT_PARAM_EX copy{};
    // Copies the type, three texts of 768 bytes and temp_buffer: 4 + 3 * 768 + 4 = 2312 bytes.
    // Nothing behind them is read, so papersize may hold any value.
    std::memcpy(&copy, &param, offsetof(TESTPRINT_PARAM_EX, temp_buffer) + sizeof param.temp_buffer);
    copy.papersize = nullptr;
    return copy;
}

}  // namespace

int pmTestPrint(PrinterConnectInfo* conn, const TESTPRINT_PARAM* param, char** jobId, int* response,
                const ProgressCallbackInfo* progress)
{
    // The work builds strings and vectors, which can throw, and this is a C entry point, so it
    // runs inside core::Guarded.
    return static_cast<int>(core::Guarded([&] { return static_cast<uint32_t>(TestPrint(conn, param, jobId, response, progress)); }));
}

int pmExecJobTestPrintS(PrinterConnectInfo* conn, const TESTPRINT_PARAM_EX* param, char** jobId, int* response,
                        const ProgressCallbackInfo* progress)
{
    // param is dereferenced below, before pmTestPrint can check anything; the other pointers are
    // left to its checks. The copy and its wrapper live on this stack frame until the call
    // returns.
    if (param == nullptr) return resultcode::kNullArgument;
    TESTPRINT_PARAM_EX detail = WithoutPaperSize(*param);
    const TESTPRINT_PARAM wrapped{0, &detail};
    return pmTestPrint(conn, &wrapped, jobId, response, progress);
}

int pmExecJobTestPrint(PrinterConnectInfo* conn, const TESTPRINT_PARAM_EX* param, char** jobId, int* response)
{
    // With a null progress no end callback is set on the sequence.
    return pmExecJobTestPrintS(conn, param, jobId, response, nullptr);
}

void pmReleaseJobID(char* jobId)
{
    // Matches the strdup in TestPrint, so only ids from these calls belong here; null is accepted.
    std::free(jobId);
}
